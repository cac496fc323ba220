#pragma once
// "Tile" and "Cascade" in every window's system menu, for the file manager: a WH_GETMESSAGE
// hook adds the two items to a window's system menu when the user reaches for it (Alt and a
// key, or a press on the frame), and a WH_SYSMSGFILTER hook notes which of them is highlighted
// while the menu is tracked; when that item is chosen (the menu posts it to its window as a
// system command) the choice is posted to the file manager as message 0x414 (WM_USER + 20)
// with the item id.
#include "platform/kernel/module.h"
#include "platform/user/messages.h"

inline constexpr WORD SYSMENU_TILE = 0x2810;
inline constexpr WORD SYSMENU_CASCADE = 0x2820;
inline constexpr WORD SYSMENU_SEPARATOR = 0x2800;
inline constexpr WORD WM_FILE_ARRANGE = WM_USER + 20;

extern "C" {
// install != 0: keeps `window` as the file manager's window and installs the two hooks;
// install = 0: takes them away. Returns 0 (the result is not used).
WORD LVFILEHOOKS(WORD install, HWND window);
LRESULT LVFILEGETMESSAGEHOOK(INT16 code, WPARAM wParam, LPARAM msg);
LRESULT LVFILESYSMSGFILTERHOOK(INT16 code, WPARAM wParam, LPARAM msg);
}

namespace lv::keyboard {
// The system command waiting to be posted (0x2810, 0x2820 or 0); for tests.
WORD pending_arrange_command();
// Forgets the file manager's window and hooks without removing them (USER's hooks and
// KERNEL's procedure instances went with the session), so the next LVFILEHOOKS installs anew.
void forget_file_hooks();
}  // namespace lv::keyboard
