#pragma once
// Menus: menu bars, pop-up menus and system menus, changed with ChangeMenu, and tracked by
// mouse or keyboard in a modal loop of the window's task. While a menu is tracked every
// message of the loop passes the WH_SYSMSGFILTER hooks (code MSGF_MENU); each change of the
// highlighted item is sent to the owner as WM_MENUSELECT (wParam the item id, or the pop-up
// handle for a pop-up item; lParam low word the item's flags with MF_SYSMENU for a system
// menu, high word the menu) after the hooks have seen it. A chosen item comes to the owner as
// WM_COMMAND with the item id, sent before the tracking returns (so a program that starts the
// tracking with SendMessage(window, WM_NCLBUTTONDOWN, HTMENU, point) has it when SendMessage
// returns; a point off the bar's items starts on the first entry), or from the system menu as a
// posted WM_SYSCOMMAND.
//
// Keyboard menu mode: DefWindowProc answers Alt pressed and released alone, or F10, with
// WM_SYSCOMMAND SC_KEYMENU (lParam 0) to the top-level window, which selects the first bar
// entry without dropping its menu; Left and Right move along the bar (the system-menu box is
// the entry left of the first item), Down, Up or Enter drop the selected menu, a letter drops
// or picks the item with that mnemonic, Esc steps back from an open pop-up to the bar and
// leaves from there, Alt or F10 leaves at once.
//
// A top-level window's menu bar (with its pop-ups) and its system menu copy are destroyed with
// the window, unless the bar was taken away with SetMenu(hwnd, 0) first.
#include <string>

#include "platform/user/messages.h"

inline constexpr WORD MF_INSERT = 0x0000;
inline constexpr WORD MF_CHANGE = 0x0080;
inline constexpr WORD MF_APPEND = 0x0100;
inline constexpr WORD MF_DELETE = 0x0200;
inline constexpr WORD MF_REMOVE = 0x1000;
inline constexpr WORD MF_BYCOMMAND = 0x0000;
inline constexpr WORD MF_BYPOSITION = 0x0400;
inline constexpr WORD MF_SEPARATOR = 0x0800;
inline constexpr WORD MF_ENABLED = 0x0000;
inline constexpr WORD MF_GRAYED = 0x0001;
inline constexpr WORD MF_DISABLED = 0x0002;
inline constexpr WORD MF_UNCHECKED = 0x0000;
inline constexpr WORD MF_CHECKED = 0x0008;
inline constexpr WORD MF_STRING = 0x0000;
inline constexpr WORD MF_BITMAP = 0x0004;
inline constexpr WORD MF_POPUP = 0x0010;
inline constexpr WORD MF_MENUBARBREAK = 0x0020;
inline constexpr WORD MF_MENUBREAK = 0x0040;
inline constexpr WORD MF_HILITE = 0x0080;
inline constexpr WORD MF_SYSMENU = 0x2000;
inline constexpr WORD MF_HELP = 0x4000;
inline constexpr WORD MF_MOUSESELECT = 0x8000;

// System menu commands.
inline constexpr WORD SC_SIZE = 0xF000;
inline constexpr WORD SC_MOVE = 0xF010;
inline constexpr WORD SC_MINIMIZE = 0xF020;
inline constexpr WORD SC_MAXIMIZE = 0xF030;
inline constexpr WORD SC_TASKLIST = 0xF130;

HMENU CreateMenu();
HMENU CreatePopupMenu();
// Destroys a menu and its pop-ups; FALSE for a menu that does not exist.
BOOL DestroyMenu(HMENU menu);
BOOL IsMenu(HMENU menu);
// Gives a top-level window its menu bar (0 takes it away) and redraws the frame.
BOOL SetMenu(HWND hwnd, HMENU menu);
HMENU GetMenu(HWND hwnd);
void DrawMenuBar(HWND hwnd);
HMENU GetSubMenu(HMENU menu, INT16 position);
INT16 GetMenuItemCount(HMENU menu);
WORD GetMenuItemID(HMENU menu, INT16 position);  // 0xFFFF for a pop-up or a bad position
// The window's system menu: made (a copy of the standard one) on the first call; revert TRUE
// drops the window's copy and returns 0.
HMENU GetSystemMenu(HWND hwnd, BOOL revert);
// Adds, inserts, changes, deletes or removes one item (flags MF_APPEND, MF_INSERT before
// `command`, MF_CHANGE, MF_DELETE, MF_REMOVE; MF_BYCOMMAND looks through pop-ups too). With
// MF_BITMAP `item` carries a bitmap handle in its low 16 bits; with MF_POPUP `id` is the
// pop-up menu. FALSE when the item to change is not there.
BOOL ChangeMenu(HMENU menu, WORD command, const char* item, WORD id, WORD flags);
// The item's flags (a pop-up: its item count in the high byte), or 0xFFFF (-1) when missing.
WORD GetMenuState(HMENU menu, WORD item, WORD flags);
// Returns the previous state (MF_ENABLED/GRAYED/DISABLED, MF_CHECKED/UNCHECKED) or -1.
BOOL EnableMenuItem(HMENU menu, WORD item, WORD flags);
BOOL CheckMenuItem(HMENU menu, WORD item, WORD flags);
INT16 GetMenuString(HMENU menu, WORD item, char* buffer, INT16 max, WORD flags);
// Tracks a pop-up menu at a screen point for `owner` until an item is chosen or it is closed.
BOOL TrackPopupMenu(HMENU menu, WORD flags, INT16 x, INT16 y, INT16 reserved, HWND owner, const RECT* rect);

namespace lv::user {

// Scripted input: a press on the window's menu bar item (or its system-menu box) that holds
// `id`, and the release over item `id` once its pop-up is open. A bar item without pop-up is
// `id` itself. FALSE when no item of the window's menus has that id.
bool pick_menu_item(HWND hwnd, WORD id, bool system_menu = false);
// Scripted input: a left-button release over item `id` of the pop-up that is open when the
// release is retrieved (for a tracking started by a program rather than by a click).
void release_over_menu_item(WORD id);
// The pop-up menu dropped down in a tracking loop right now (0 when none, as on the bar in
// keyboard menu mode).
HMENU open_menu();
// Every menu that exists (tests look for leaks).
size_t live_menus();

}  // namespace lv::user
