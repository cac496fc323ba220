#pragma once
// The editor's Open and Save As dialog: a dialog of the editor's own holding the library's
// listing set 0 (drive menu, folder menu, file list, name field), which does the navigation;
// the editor only reads the chosen name when OK is pressed.
#include <optional>
#include <string>

#include "platform/win_types.h"

namespace lv::demo {

enum class FileChoice { Existing, New };

// Runs the dialog over `owner` with `title`; the full path chosen (an existing file, or for
// FileChoice::New also a new valid name), or nothing on Cancel.
std::optional<std::string> choose_file(HWND owner, const std::string& title, FileChoice choice);

}  // namespace lv::demo
