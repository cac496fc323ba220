#pragma once
// The help files DSHELP.HLP (FILE) and TEHELP.HLP (TEXT), kept as readable text in
// resources/help/ and compiled at build time. A source holds one entry per command of the
// client's command list, in list order:
//
//     # a comment (a '#' in the first column)
//     = &Open...
//     Opens the selected file or folder.
//     ...
//
// An entry starts with "= " and the command's name exactly as the command table has it ('&'
// included); the lines up to the next entry are its text, blank lines at its end left out.
// The compiler checks each entry against the command list (the names, their order, none
// missing) and the room of the Quick Reference dialog: 1 to HELP_MAX_LINES lines of at most
// HELP_MAX_COLUMNS printable characters.
//
// The help file: a word N, a table of N offsets (entry i runs from offset i to offset i + 1,
// counted from the start of the file), then the N - 1 entries, each a run of zero-terminated
// lines. The dialog compares offsets as signed 16-bit numbers, so the file stays below 32 KB.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tools/keytables/key_source.h"

namespace lv::help {

inline constexpr size_t HELP_MAX_LINES = 13;
// The dialog's text lines are 141 dialog units wide: 35 characters of the system font.
inline constexpr size_t HELP_MAX_COLUMNS = 35;
inline constexpr size_t HELP_MAX_FILE = 0x7FFF;

struct HelpEntry {
    std::string name;  // the command's name, '&' included
    std::vector<std::string> lines;
};

template <typename T>
struct Parsed {
    std::optional<T> value;
    std::string error;  // "FILE:LINE: what" for the first fault
};

// Reads a source and checks it against a client's command list (`positions`, in list order)
// and the command names. The entries in list order.
Parsed<std::vector<HelpEntry>> parse_help(std::string_view text, std::string_view file_name,
                                          const std::vector<lv::keytables::Command>& commands,
                                          const std::vector<lv::keytables::MenuPosition>& positions);

// The help file of the entries; nullopt when it would reach 32 KB.
std::optional<std::vector<uint8_t>> encode_help(const std::vector<HelpEntry>& entries);

}  // namespace lv::help
