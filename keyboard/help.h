#pragma once
// The Quick Reference dialog (template 105): a client's commands, the main and alternate keys
// of the one selected and up to HELP_LINES lines of its help text, read from the client's help
// file (DSHELP.HLP for FILE, TEHELP.HLP for TEXT) each time a command is shown; "By KeyStroke"
// finds the command of a typed key sequence.
//
// Help file (numbers little-endian, offsets from the start of the file):
//   offset 0  WORD      N, the number of offsets; the file holds N - 1 entries
//   offset 2  N WORDs   entry i runs from offset i to offset i + 1
//   then               the entries: runs of zero-terminated lines
// Entry i belongs to position i (from 0) of the client's command list. Offsets compare as
// signed 16-bit numbers, so a help file stays below 32 KB.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "core/resource_ids.h"
#include "platform/win_types.h"

namespace lv::keyboard {

inline constexpr WORD HELP_LINES = 13;
inline constexpr INT16 ID_HELP_FIRST_LINE = 11;  // the text lines are 11 to 23
inline constexpr INT16 ID_BY_KEYSTROKE = 903;

// Reads `count` bytes at `offset` of a help file into `out`; the number read (fewer at its
// end, 0 on an error).
using HelpReader = std::function<WORD(WORD offset, uint8_t* out, WORD count)>;

// The lines of entry `index` (at most HELP_LINES); nullopt when the file has no such entry or
// is damaged: shorter than its count or table, an entry that starts inside the table, ends
// before it starts, or runs past the end of the file.
std::optional<std::vector<std::string>> read_help_entry(const HelpReader& read, WORD index);

// Forgets the Quick Reference's pending parameter (a whole session's reset).
void forget_help_parameter();

}  // namespace lv::keyboard

extern "C" {
// Runs the Quick Reference of application `number` over `owner` with the help file `file`.
// 1 after "Ok", 0 when the dialog could not set itself up, -1 when it could not be shown.
INT16 LVHELPSYSTEM(WORD number, HWND owner, const char* file);
BOOL LVHELPPROC(HWND dialog, WORD message, WPARAM wParam, LPARAM lParam);
}
