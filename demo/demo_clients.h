#pragma once
// Two small demo clients of the library, so that a person can see and use it: an editor that
// registers as TEXT and a file manager that registers as FILE. They are not part of the
// system; they are the kind of program the library was made for, and everything they do goes
// through the library's exports (registration, translation of keys and menu choices, the DOS
// primitives, the store, the picture controls, the dialogs).
//
// Each runs as a task of the simulated Windows with the usual client message loop: every key
// press and middle or right button release goes to LVTRANSLATE, menu choices to
// LVTRANSLATEMENUCOMMAND, and the window acts on the registered messages that come back.
#include <string>
#include <vector>

#include "platform/win_types.h"

namespace lv::demo {

// Starts the editor on `path` (a DOS path; read when it exists, written by Save). Its window
// fills the upper part of the screen.
HTASK start_text_editor(const std::string& path);
// Starts the file manager listing `folder` (a DOS path such as "C:\\"). Its window fills the
// lower part of the screen.
HTASK start_file_manager(const std::string& folder);

// What the running demos show, for their tests and for the desktop's title.
HWND text_editor_window();   // 0 when the editor is not running
HWND file_manager_window();  // 0 when the file manager is not running
std::vector<std::string> text_editor_lines();
struct TextCursor {
    size_t row = 0;
    size_t column = 0;
};
TextCursor text_editor_cursor();
bool text_editor_modified();
// The names the file manager lists, in list order ("[SUB]" for a folder), and the selected one.
std::vector<std::string> file_manager_names();
std::string file_manager_selection();
// The extended information line the file manager shows for the selected entry.
std::string file_manager_information();

// Maps a client's command index (the position in its command list, as sent with the
// registered messages) to the command number, by the command list resource of the library;
// 0 outside the list.
WORD command_number(WORD application, WORD index);

}  // namespace lv::demo
