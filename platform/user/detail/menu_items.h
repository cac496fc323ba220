#pragma once
// Private to platform/user: the menus that exist and their items, how items measure and draw,
// shared by the menu calls (menu.cpp) and the tracking loop (menu_tracking.cpp).
#include <string>
#include <vector>

#include "platform/user/detail/user_state.h"

namespace lv::user::detail {

struct MenuItem {
    WORD flags = 0;  // MF_GRAYED, MF_CHECKED, MF_POPUP, MF_SEPARATOR, MF_BITMAP, ...
    WORD id = 0;     // the command; 0 for pop-ups and separators
    HMENU popup = 0;
    std::string text;  // with its '&' and a tab before the key text
    HBITMAP bitmap = 0;
};

struct Menu {
    std::vector<MenuItem> items;
    bool system = false;  // a window's copy of the system menu
};

// The menu behind a handle; null for 0 and for menus that were destroyed.
Menu* find_menu(HMENU menu);
// Finds an item by command (searching pop-ups, depth first) or, with MF_BYPOSITION, by
// position; sets the menu that holds it and its index. False when there is none.
bool locate(HMENU menu, WORD item, WORD flags, HMENU* where, size_t* index);
// The upper-case letter after the first single '&' of an item text, or 0.
char mnemonic(const std::string& text);
// Enabled, and neither a separator nor grayed: the item can be chosen.
bool selectable(const MenuItem& item);

// Width and height of an item in pixels (bar items side by side, pop-up items one above the other).
INT16 item_width(const MenuItem& item);
INT16 item_height(const MenuItem& item);
// Draws an item into `r` of a DC, inverted when highlighted.
void draw_item_text(HDC dc, const MenuItem& item, RECT r, bool hilite);
// Screen rectangles of the items of a window's menu bar (empty when it has none).
std::vector<RECT> bar_layout(const Window& w);

// The menu-bar entry shown highlighted while a tracking loop has it selected: the window and
// the item's index (-1 for none); the bar is drawn with that item inverted.
struct BarHighlight {
    HWND window = 0;
    int index = -1;
};
BarHighlight& bar_highlight();
// The window's copy of the system menu, if it has one made (no copy is made here).
HMENU existing_system_menu(HWND hwnd);

// DestroyWindow of a top-level window: its menu bar (with its pop-ups) and its copy of the
// system menu are destroyed; a bar taken away with SetMenu(hwnd, 0) before is not its any more.
void destroy_window_menus(Window& w);

// Forgets the open pop-up of a tracking loop (a fresh session; menu_tracking.cpp).
void reset_menu_tracking();

}  // namespace lv::user::detail
