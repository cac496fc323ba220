#pragma once
// Macros: files of recorded input that a client writes and plays back itself. The library
// knows a macro file only by its head (numbers little-endian):
//   offset 0   12 bytes  signature: "Lorvane(TM)" and a zero
//   offset 12  WORD      title length n
//   offset 14  n bytes   title, no terminator (the macro's display name)
//   then                 the recorded input, the client's business
// It keeps each application's macro list (a key list, keyboard/key_lists.h), puts a menu
// item for each in the client's macro menu, and offers the Load/Assign macro dialog (template
// 102): the macro files of a folder not yet assigned, and a key sequence for the chosen one.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "core/resource_ids.h"
#include "platform/win_types.h"

namespace lv::keyboard {

inline constexpr INT16 ID_MACRO_FILES = 912;
inline constexpr INT16 ID_MACRO_KEYSTROKE = 903;
inline constexpr INT16 ID_MACRO_KEY_TEXT = 900;
inline constexpr char MACRO_SIGNATURE[] = "Lorvane(TM)";
inline constexpr WORD MACRO_SIGNATURE_SIZE = 12;
inline constexpr WORD MACRO_TITLE_SIZE = 80;  // the title buffer: longer titles are cut

// Reads `count` bytes at `offset` of a file into `out`; the number read (0 on an error).
using MacroReader = std::function<WORD(WORD offset, uint8_t* out, WORD count)>;
// Whether the file's first 12 bytes, read as a zero-terminated text, are the signature; a
// file shorter than that has none.
bool macro_signature_ok(const MacroReader& read);
// The title, cut to MACRO_TITLE_SIZE - 1 characters; nullopt when no byte of it can be read
// (an empty title included).
std::optional<std::string> macro_title(const MacroReader& read);
// The same for a file by name or path (relative to the current folder); false when it cannot
// be opened.
bool macro_file_signature_ok(const char* path);
std::optional<std::string> macro_file_title(const char* path);

}  // namespace lv::keyboard

extern "C" {
// Adds the macro at `path` with its key data to the macro list of `number` and its menu item
// to `window`'s macro menu. 1 when the item was added; 0 when a macro of that file name is
// already assigned or the client has no macro menu.
WORD LVASSIGNMACROTOKEY(WORD number, HWND window, const char* path, WORD key_length, const BYTE* key_data);
// Runs the Load/Assign macro dialog over `owner` on the macro files of `folder`; the current
// folder is the same afterwards.
void LVASSIGNMACRODIALOG(WORD number, HWND owner, const char* folder);
BOOL LVASSIGNMACROPROC(HWND dialog, WORD message, WPARAM wParam, LPARAM lParam);
}
