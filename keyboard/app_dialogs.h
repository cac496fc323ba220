#pragma once
// The dialogs that manage the application list: assign a program with its key sequence
// (template 101), remove programs (template 104), and the run options (template 108); and the
// removal of one program or macro without a dialog. Changes stay in memory until a client
// saves the list (LVACCESSMACROSAPPLICATIONS) and the options (LVACCESSLIBRARYOPTIONS).
#include "core/resource_ids.h"
#include "platform/win_types.h"

namespace lv::apps {

inline constexpr INT16 ID_KEYSTROKE = 903;
inline constexpr INT16 ID_KEY_TEXT = 900;
inline constexpr INT16 ID_PROGRAMS = 912;
inline constexpr INT16 ID_NAME = 915;
inline constexpr INT16 ID_OPEN_WINDOW = 10, ID_ICON = 11, ID_RETURN_TO_ACTIVE = 12, ID_CREATE_NEW = 13;

}  // namespace lv::apps

extern "C" {
// Assign application: pick a program file in the listing and press Ok to add it to the
// application list with the key sequence shown (a free one is proposed); the dialog stays
// open for more. The dialog's result: 1, 0 when it cannot set itself up, -1 when it cannot be
// shown. All menus are rebuilt when it closes after a change.
INT16 LVASSIGNAPPLICATIONTOKEY(WORD number, HWND owner);
BOOL LVASSIGNAPPLPROC(HWND dialog, WORD message, WPARAM wParam, LPARAM lParam);
// Remove application: the programs with their icons; Remove (or a double click) takes the
// selected one out. Results as above.
INT16 LVREMOVEAPPLICATIONS(WORD number, HWND owner);
BOOL LVREMOVEAPPLPROC(HWND dialog, WORD message, WPARAM wParam, LPARAM lParam);
// Removes entry `index` (from 0) of the macro list of `number` (macro != 0) or of the
// application list, with its menu item in `window` (the items behind it renumbered) or by a
// rebuild of every menu. 1 removed, 0 not.
WORD LVREMOVEHOTKEY(WORD macro, WORD number, HWND window, WORD index, WORD rebuild);
// Run options: "Open window" or "Icon", "Return to active application" or "Create new
// application", into option byte 1 on Ok.
INT16 LVRUNOPTIONS(HWND owner);
BOOL LVRUNOPTIONSPROC(HWND dialog, WORD message, WPARAM wParam, LPARAM lParam);
}
