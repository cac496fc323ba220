#pragma once
// Keystrokes and key sequences as the keyboard command system stores them.
//
// A keystroke is 16 bits: the low byte is the IBM PC keyboard scan code (1 to 83), or 84 for the
// middle and 85 for the right mouse button released; the high byte holds modifier flags.
// A key sequence is a count byte n (1 to 7) and n keystrokes, low byte first: 1 + 2n bytes.
// A command's key data is its main sequence, optionally followed by its alternate; its byte
// count is the key length: 0, 1 + 2n, or (1 + 2n) + (1 + 2m). No alternate without a main.
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/win_types.h"

namespace lv::keyboard {

inline constexpr WORD KEY_SHIFT = 0x0400;
inline constexpr WORD KEY_CTRL = 0x0800;
inline constexpr WORD KEY_ALT = 0x1000;
inline constexpr WORD KEY_NUMPAD = 0x4000;  // a keypad digit or point with Num Lock on
inline constexpr WORD KEY_CAPS = 0x8000;    // shown in texts, never recorded by the hook

inline constexpr BYTE SCAN_MOUSE_MIDDLE = 84;
inline constexpr BYTE SCAN_MOUSE_RIGHT = 85;
inline constexpr WORD KEY_ALT_SPACE = KEY_ALT | 57;  // opens the system menu, whatever the table says

inline constexpr int MAX_SEQUENCE_KEYS = 7;
inline constexpr WORD MAX_KEY_LENGTH = 2 * (1 + 2 * MAX_SEQUENCE_KEYS);  // main and alternate

// True for the scan codes the hook never records and LVTRANSLATE ignores: Ctrl, both Shifts,
// Alt, Caps Lock, Num Lock and Scroll Lock.
bool is_modifier_scan(WORD scan);

// The keystroke at position `i` of a sequence that starts at `sequence` (its count byte).
WORD keystroke_at(std::span<const uint8_t> sequence, size_t i);

// The sequences of a key data: main and alternate (each a count byte and keystrokes, empty when
// absent). A key data is well formed when it is empty, or a main sequence of 1 to 7
// keystrokes optionally followed by an alternate of 1 to 7 that ends exactly at its end.
struct KeySequences {
    std::span<const uint8_t> main, alternate;
};
bool key_data_well_formed(std::span<const uint8_t> key_data);
// The sequences of a well-formed key data; a malformed one gives none.
KeySequences key_sequences(std::span<const uint8_t> key_data);

}  // namespace lv::keyboard

// The US keyboard's character for a scan code: digits, punctuation and upper-case letters,
// shifted or not; 0 for every other scan code.
char SCANTOCHAR(WORD scan, BOOL shifted);

// The character a keystroke types, 0 if none: SCANTOCHAR with the keystroke's Shift flag; the
// space bar and the keypad's minus and plus; the keypad digits and point when the keypad flag
// is set. A letter is lower case unless Caps Lock is on or down (GetKeyState(VK_CAPITAL)), and
// Shift then swaps its case. Ctrl and Alt are ignored.
char KEYTOCHAR(WORD keystroke);

namespace lv::keyboard {
// KEYTOCHAR with Caps Lock's state given instead of read from the keyboard.
char key_to_char(WORD keystroke, bool caps_lock);
}  // namespace lv::keyboard

// Compares `n` keystrokes of `a` and `b` (native arrays of 16-bit keystrokes) word by word:
// 0 when equal, else a[i] - b[i] at the first unequal pair, as a 16-bit difference.
INT16 COMPAREKEYS(const WORD* a, const WORD* b, WORD n);
