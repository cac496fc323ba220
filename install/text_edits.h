#pragma once
// The edits of the system files, on whole-file texts: the PATH statement of AUTOEXEC.BAT, the
// FILES and BUFFERS lines of CONFIG.SYS and the library's sections of WIN.INI.
//
// Lines end in CR LF; a Ctrl-Z may mark the end of the text. A line is read from its start
// after spaces and tabs and ends at CR, at Ctrl-Z or at the end of the data; CR LF ends it
// after the LF. Keywords are compared case-insensitively over their own length. The texts are
// strings that grow with what is inserted, so no edit is ever cut short or written past its end.
#include <string>

namespace lv::install {

// Adds `windows_dir` and `install_dir` to the PATH statement (the first line beginning with
// "PATH", else with "SET PATH="), or appends a statement "PATH win;inst" when there is none.
// Returns false, changing nothing, when the statement already names both (in any case).
bool edit_path_statement(std::string& text, const std::string& windows_dir, const std::string& install_dir);

// Raises the numbers of the first FILES and BUFFERS lines to at least 20 and appends
// "FILES=20" / "BUFFERS=20" lines for a keyword that no line has. Returns whether a change is
// needed (a number below 20 or a missing keyword).
bool edit_files_buffers(std::string& text);

// Whether some line consists of `header` (any case) followed only by spaces.
bool has_section_header(const std::string& text, const std::string& header);

// Drops a final Ctrl-Z, adds CR LF when text remains, then `lines` and a Ctrl-Z.
void append_block(std::string& text, const std::string& lines);

// The library's two WIN.INI sections, each line ending in CR LF.
extern const char* const WIN_INI_SECTIONS;

}  // namespace lv::install
