#pragma once
// Key sequences as text, for menus, dialogs and help: each keystroke of the main sequence
// becomes its modifier prefixes (Caps, Num, Sh, ^, Alt from the string table) and its key (the
// character, "F1 " to "F9 ", or the key's name), joined without separators: Ctrl+K, B gives
// '^KB'; Shift+F5 gives 'Sh F5 '; Home, Home, Left gives 'HomeHome<-'.
//
// The strings are the library's: prefixes at entry count + 58 (Caps), + 69 (Num), + 42 (Sh),
// + 72 (^), + 56 (Alt), read with at most 4, 3, 3, 1 and 4 characters; key names at entry count
// + scan code, at most 5 characters.
#include <cstdint>
#include <span>
#include <string>

#include "platform/win_types.h"

namespace lv::keyboard {

// The display text of the main sequence of `key_data`; "" for empty or malformed key data.
std::string key_text(std::span<const uint8_t> key_data);

}  // namespace lv::keyboard

// KEYTEXT: writes the display text of the main sequence of `key_data` into `buffer` of `size`
// bytes, cut to size - 1 characters and zero-terminated (a whole sequence of seven keystrokes
// can need 140 characters, so a short buffer is cut, never overrun).
void KEYTEXT(char* buffer, WORD size, std::span<const uint8_t> key_data);
// APPENDKEYTEXT: appends a tab character and KEYTEXT of `key_data` to the text in `text`, a
// buffer of `size` bytes; what does not fit is cut. Nothing is appended when the text already
// fills the buffer.
void APPENDKEYTEXT(char* text, WORD size, std::span<const uint8_t> key_data);
