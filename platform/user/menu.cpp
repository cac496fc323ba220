// Menus as objects: handles, items and their changes, system menu copies, the drawing of a
// menu bar, and the menus that go with a window when it is destroyed. The tracking loop is in
// menu_tracking.cpp.
#include "platform/user/menu.h"

#include <algorithm>
#include <cctype>
#include <map>

#include "platform/gdi/gdi.h"
#include "platform/gdi/system_font.h"
#include "platform/kernel/handle_table.h"
#include "platform/user/detail/menu_items.h"
#include "platform/user/detail/user_state.h"
#include "platform/user/detail/window_manager.h"
#include "platform/user/paint.h"
#include "platform/user/system_metrics.h"
#include "platform/user/window.h"

using namespace lv::user::detail;

namespace {

// Keeps all menus in one map from handle to items and carries out the menu calls on it. Handles
// come from new_menu and end in DestroyMenu, which takes the pop-ups along. Calls that name an
// item go through locate, which turns an id or position into the menu that holds it and an index
// there. Items are built by make_item, measured by item_width and item_height and drawn by
// draw_item_text, and these must agree on margins. Windows refer to menus by handle only, so a
// handle is looked up again at each use and may turn out to be gone.
struct MenuState {
    std::map<HMENU, Menu> menus;
    // The system menu made for each window. An entry can outlast its menu when the program
    // destroys the menu directly, so readers check it with find_menu.
    std::map<HWND, HMENU> system_menus;
    BarHighlight highlight;
};

// Built on first use, so it does not depend on the order in which static objects are set up.
MenuState& ms() {
    static MenuState s;
    return s;
}

// A handle that some live window still names as its menu bar is never handed out again, even
// after its menu was destroyed: that window's DestroyWindow would destroy the newcomer.
bool named_by_a_window(HMENU h) {
    // A child window's `menu` field is not taken as a menu bar, so it does not keep a handle
    // reserved.
    for (const auto& [handle, w] : state().windows)
        if (!w->destroyed && !(w->style & WS_CHILD) && w->menu == h)
            return true;
    return false;
}

HMENU new_menu(bool system = false) {
    HMENU h = lv::kernel::allocate_handle(lv::kernel::HandleKind::Menu, named_by_a_window);
    // A failed allocation gives 0 and adds no map entry, so 0 never names a menu.
    if (h)
        ms().menus[h].system = system;
    return h;
}

MenuItem make_item(const char* item, WORD id, WORD flags) {
    MenuItem it;
    // Only lasting attributes are kept. Command bits such as MF_APPEND and MF_BYPOSITION must not
    // reach the item, and MF_CHANGE has the same value as MF_HILITE.
    it.flags = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_BITMAP | MF_POPUP | MF_SEPARATOR | MF_MENUBARBREAK |
                        MF_MENUBREAK | MF_HELP);
    // A pop-up's handle goes into `popup` and not into `id`, so a search by command cannot mistake
    // it for an item id.
    if (flags & MF_POPUP)
        it.popup = id;
    else
        it.id = (flags & MF_SEPARATOR) ? 0 : id;
    // This has to be tested before the text, because the pointer then carries a bitmap handle and
    // must not be read as a string.
    if (flags & MF_BITMAP)
        it.bitmap = static_cast<HBITMAP>(reinterpret_cast<uintptr_t>(item) & 0xFFFF);
    else if (item && !(flags & MF_SEPARATOR))
        it.text = item;
    return it;
}

// Gives the label as shown, up to the tab: "Save && E&xit\tF3" becomes "Save & Exit". An ampersand
// at the very end has nothing to mark and is kept.
std::string without_ampersand(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '&' && i + 1 < s.size()) {
            out += s[++i];
            continue;
        }
        if (s[i] == '\t')
            break;
        out += s[i];
    }
    return out;
}

HMENU standard_system_menu() {
    // If no handle was to be had, the ChangeMenu calls find no menu and do nothing, and 0 is
    // returned.
    HMENU h = new_menu(true);
    ChangeMenu(h, 0, "&Restore", SC_RESTORE, MF_APPEND | MF_GRAYED);
    ChangeMenu(h, 0, "&Move", SC_MOVE, MF_APPEND);
    ChangeMenu(h, 0, "&Size", SC_SIZE, MF_APPEND);
    ChangeMenu(h, 0, "Mi&nimize", SC_MINIMIZE, MF_APPEND);
    ChangeMenu(h, 0, "Ma&ximize", SC_MAXIMIZE, MF_APPEND);
    ChangeMenu(h, 0, nullptr, 0, MF_APPEND | MF_SEPARATOR);
    ChangeMenu(h, 0, "&Close", SC_CLOSE, MF_APPEND);
    return h;
}

}  // namespace

namespace lv::user::detail {

// The pointer stays valid while other menus are added or destroyed, since map nodes do not move.
// It ends when this menu itself is erased.
Menu* find_menu(HMENU h) {
    auto it = ms().menus.find(h);
    return it == ms().menus.end() ? nullptr : &it->second;
}

// Finds an item by position in this menu alone, or by command id through its pop-ups as well.
// `where` and `index` are written only on success, and `where` may be a nested pop-up, so callers
// must edit that menu and not the one they passed.
bool locate(HMENU menu, WORD item, WORD flags, HMENU* where, size_t* index) {
    Menu* m = find_menu(menu);
    if (!m)
        return false;
    if (flags & MF_BYPOSITION) {
        if (item >= m->items.size())
            return false;
        *where = menu;
        *index = item;
        return true;
    }
    // The menu's own items are all tried before any pop-up, so an id here wins over the same id in
    // a pop-up that stands earlier.
    for (size_t i = 0; i < m->items.size(); ++i) {
        const MenuItem& it = m->items[i];
        if (!(it.flags & MF_POPUP) && it.id == item && !(it.flags & MF_SEPARATOR)) {
            *where = menu;
            *index = i;
            return true;
        }
    }
    for (size_t i = 0; i < m->items.size(); ++i)
        if ((m->items[i].flags & MF_POPUP) && locate(m->items[i].popup, item, flags, where, index))
            return true;
    return false;
}

// Returns the marked letter in upper case, 'A' for "Save &As", or 0 when no letter is marked.
// Writing the bound as i + 1 keeps an empty text from wrapping below zero.
char mnemonic(const std::string& s) {
    for (size_t i = 0; i + 1 < s.size(); ++i)
        if (s[i] == '&' && s[i + 1] != '&')
            return static_cast<char>(std::toupper(static_cast<unsigned char>(s[i + 1])));
    return 0;
}

bool selectable(const MenuItem& it) { return !(it.flags & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED)); }

INT16 item_width(const MenuItem& it) {
    if (it.flags & MF_BITMAP) {
        BITMAP bm;
        if (GetObject(it.bitmap, sizeof bm, &bm))
            return static_cast<INT16>(bm.bmWidth + 8);
        return 16;
    }
    // The text with 8 pixels either side; a key text after a tab goes to the right with a gap
    // of two characters, so that a pop-up made as wide as its widest item shows both apart.
    const int cw = lv::gdi::system_font().width;
    // With 8-pixel characters "&Open\tF3" takes 4 * 8 + 16 = 48 for the label and (2 + 2) * 8 = 32
    // for the key text, 80 in all.
    int width = static_cast<int>(without_ampersand(it.text).size()) * cw + 16;
    if (size_t tab = it.text.find('\t'); tab != std::string::npos)
        width += static_cast<int>(it.text.size() - tab - 1 + 2) * cw;
    return static_cast<INT16>(width);
}

INT16 item_height(const MenuItem& it) {
    if (it.flags & MF_SEPARATOR)
        return 6;
    // A bitmap gets one pixel above and below but is never lower than a text item. If its size
    // cannot be read, the standard height is used.
    if (it.flags & MF_BITMAP) {
        BITMAP bm;
        if (GetObject(it.bitmap, sizeof bm, &bm))
            return std::max<INT16>(static_cast<INT16>(GetSystemMetrics(SM_CYMENU)),
                                   static_cast<INT16>(bm.bmHeight + 2));
    }
    return static_cast<INT16>(GetSystemMetrics(SM_CYMENU));
}

// Screen rectangles of the items of a window's menu bar.
std::vector<RECT> bar_layout(const Window& w) {
    std::vector<RECT> out;
    Menu* m = find_menu(w.menu);
    if (!m)
        return out;
    RECT c = client_rect_on_screen(w);
    // The bar is the strip directly above the client area, so its place follows from the client
    // rectangle.
    INT16 y0 = static_cast<INT16>(c.top - GetSystemMetrics(SM_CYMENU)), y1 = c.top;
    INT16 x = c.left;
    // One rectangle per item, in item order, which draw_menu_bar relies on when it uses one index
    // for both. All items stand in a single row.
    for (const auto& it : m->items) {
        INT16 wdt = item_width(it);
        out.push_back(RECT{x, y0, static_cast<INT16>(x + wdt), y1});
        x = static_cast<INT16>(x + wdt);
    }
    return out;
}

void draw_item_text(HDC dc, const MenuItem& it, RECT r, bool hilite) {
    bool grayed = it.flags & (MF_GRAYED | MF_DISABLED);
    HBRUSH back = GetStockObject(hilite ? BLACK_BRUSH : WHITE_BRUSH);
    FillRect(dc, &r, back);
    if (it.flags & MF_SEPARATOR) {
        // A line one pixel high across the middle: for an item from 0 to 6 it covers row 3.
        RECT line{static_cast<INT16>(r.left + 2), static_cast<INT16>((r.top + r.bottom) / 2),
                  static_cast<INT16>(r.right - 2), static_cast<INT16>((r.top + r.bottom) / 2 + 1)};
        FillRect(dc, &line, GetStockObject(BLACK_BRUSH));
        return;
    }
    if (it.flags & MF_BITMAP) {
        HDC mem = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(mem, it.bitmap);
        BITMAP bm{};
        GetObject(it.bitmap, sizeof bm, &bm);
        // The highlight is shown by copying the bitmap's colours inverted, since the black
        // background does not show behind it.
        BitBlt(dc, static_cast<INT16>(r.left + 4), static_cast<INT16>(r.top + 1), bm.bmWidth, bm.bmHeight, mem, 0, 0,
               hilite ? NOTSRCCOPY : SRCCOPY);
        // The bitmap must be taken out of the memory DC before that is deleted, because it belongs
        // to the menu's owner and will be selected again.
        SelectObject(mem, old);
        DeleteDC(mem);
        return;
    }
    SetBkMode(dc, TRANSPARENT);
    // The highlight colour wins over gray, as gray text is meant for the white background.
    SetTextColor(dc, hilite ? RGB(255, 255, 255) : grayed ? RGB(0x80, 0x80, 0x80) : RGB(0, 0, 0));
    std::string shown = without_ampersand(it.text);
    const lv::gdi::FontFace& font = lv::gdi::system_font();
    INT16 ty = static_cast<INT16>(r.top + (r.bottom - r.top - font.height) / 2);
    TextOut(dc, static_cast<INT16>(r.left + 8), ty, shown.c_str(), static_cast<INT16>(shown.size()));
    if (it.flags & MF_CHECKED) {
        COLORREF ink = hilite ? RGB(255, 255, 255) : RGB(0, 0, 0);
        const int mid = font.height / 2;  // the tick's corner, a little below the cell's middle
        // The tick is two strokes, three pixels down to the right and then four up, in columns 1
        // to 7. It therefore fits in the 8-pixel margin left of the text.
        for (int i = 0; i < 3; ++i)
            SetPixel(dc, static_cast<INT16>(r.left + 1 + i), static_cast<INT16>(ty + mid + i), ink);
        for (int i = 0; i < 4; ++i)
            SetPixel(dc, static_cast<INT16>(r.left + 4 + i), static_cast<INT16>(ty + mid + 1 - i), ink);
    }
    size_t tab = it.text.find('\t');
    if (tab != std::string::npos) {
        std::string keys = it.text.substr(tab + 1);
        // Ends 8 pixels from the right edge: with 8-pixel characters "F3" begins 24 pixels before
        // it.
        TextOut(dc, static_cast<INT16>(r.right - 8 - font.width * static_cast<int>(keys.size())), ty, keys.c_str(),
                static_cast<INT16>(keys.size()));
    }
}

// Returns the live state and not a copy: draw_menu_bar reads the same object, and
// destroy_window_menus clears it.
BarHighlight& bar_highlight() { return ms().highlight; }

// Unlike GetSystemMenu this never creates a menu; it gives 0 when the window has none or its menu
// was destroyed.
HMENU existing_system_menu(HWND hwnd) {
    auto it = ms().system_menus.find(hwnd);
    return it != ms().system_menus.end() && find_menu(it->second) ? it->second : 0;
}

void reset_menus() {
    // The menus are dropped all at once without DestroyMenu, so their handles are released by kind
    // in the next call.
    ms() = MenuState{};
    lv::kernel::free_handles(lv::kernel::HandleKind::Menu);
    reset_menu_tracking();
}

void draw_menu_bar(Window& w, HDC dc, RECT bar) {
    FillRect(dc, &bar, GetStockObject(WHITE_BRUSH));
    RECT line{bar.left, static_cast<INT16>(bar.bottom - 1), bar.right, bar.bottom};
    FillRect(dc, &line, GetStockObject(BLACK_BRUSH));
    Menu* m = find_menu(w.menu);
    if (!m)
        return;
    RECT wr = window_rect_on_screen(w);
    auto rects = bar_layout(w);
    const BarHighlight& lit = ms().highlight;
    for (size_t i = 0; i < m->items.size(); ++i) {
        RECT r = rects[i];
        // bar_layout works in screen coordinates while this DC starts at the window's corner. For
        // a window at x 100, an item at 104 is drawn at 4.
        OffsetRect(&r, static_cast<INT16>(-wr.left), static_cast<INT16>(-wr.top));
        // Leaves the bottom row of pixels free, so that an item's background does not cover the
        // black line drawn above.
        r.bottom = static_cast<INT16>(r.bottom - 1);
        draw_item_text(dc, m->items[i], r, lit.window == w.handle && lit.index == static_cast<int>(i));
    }
}

void destroy_window_menus(Window& w) {
    if (!(w.style & WS_CHILD) && w.menu) {
        DestroyMenu(w.menu);  // gone already when the program destroyed it itself
        // Clearing the field also lets named_by_a_window release the handle for use by a new menu.
        w.menu = 0;
    }
    auto& sys = ms().system_menus;
    if (auto it = sys.find(w.handle); it != sys.end()) {
        DestroyMenu(it->second);
        sys.erase(it);
    }
    // Otherwise a later window given the same handle would draw one of its items lit.
    if (ms().highlight.window == w.handle)
        ms().highlight = BarHighlight{};
}

}  // namespace lv::user::detail

HMENU CreateMenu() { return new_menu(); }
HMENU CreatePopupMenu() { return new_menu(); }

BOOL DestroyMenu(HMENU menu) {
    Menu* m = find_menu(menu);
    if (!m)
        return FALSE16;
    // The pop-up handles are copied out first, because erasing the menu destroys its items and
    // leaves `m` dangling.
    std::vector<HMENU> popups;
    for (auto& it : m->items)
        if (it.flags & MF_POPUP)
            popups.push_back(it.popup);
    // The menu is gone before its pop-ups are visited, so a pop-up listed twice, or one leading
    // back here, is simply not found the second time.
    ms().menus.erase(menu);
    lv::kernel::free_handle(menu, lv::kernel::HandleKind::Menu);
    for (HMENU p : popups)
        DestroyMenu(p);
    return TRUE16;
}

BOOL IsMenu(HMENU menu) { return find_menu(menu) ? TRUE16 : FALSE16; }

BOOL SetMenu(HWND hwnd, HMENU menu) {
    Window* w = find_window(hwnd);
    // Child windows are refused, and so is a handle without a menu; 0 is accepted. The previous
    // bar is not destroyed and remains the caller's to reuse or destroy.
    if (!w || (w->style & WS_CHILD) || (menu && !find_menu(menu)))
        return FALSE16;
    w->menu = menu;
    screen_layout_changed(*w);  // its client area moves inside its window rectangle
    if (is_visible(*w)) {
        invalidate_client(*w, nullptr, true);
        paint_non_client(*w);
    }
    return TRUE16;
}

HMENU GetMenu(HWND hwnd) {
    Window* w = find_window(hwnd);
    return w && !(w->style & WS_CHILD) ? w->menu : 0;
}

void DrawMenuBar(HWND hwnd) {
    if (Window* w = find_window(hwnd))
        paint_non_client(*w);
}

HMENU GetSubMenu(HMENU menu, INT16 position) {
    Menu* m = find_menu(menu);
    if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size())
        return 0;
    const MenuItem& it = m->items[static_cast<size_t>(position)];
    return (it.flags & MF_POPUP) ? it.popup : 0;
}

INT16 GetMenuItemCount(HMENU menu) {
    Menu* m = find_menu(menu);
    return m ? static_cast<INT16>(m->items.size()) : -1;
}

WORD GetMenuItemID(HMENU menu, INT16 position) {
    Menu* m = find_menu(menu);
    if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size())
        return 0xFFFF;
    const MenuItem& it = m->items[static_cast<size_t>(position)];
    // A separator gives 0, the id make_item stored for it.
    return (it.flags & MF_POPUP) ? 0xFFFF : it.id;
}

HMENU GetSystemMenu(HWND hwnd, BOOL revert) {
    if (!find_window(hwnd))
        return 0;
    auto& sys = ms().system_menus;
    auto it = sys.find(hwnd);
    // The copy is destroyed and forgotten, so the next call without revert builds a standard menu
    // and the program's changes are lost.
    if (revert) {
        if (it != sys.end()) {
            DestroyMenu(it->second);
            sys.erase(it);
        }
        return 0;
    }
    // An entry whose menu was destroyed meanwhile is passed over, and the new menu takes its place
    // in the map.
    if (it != sys.end() && find_menu(it->second))
        return it->second;
    HMENU h = standard_system_menu();
    sys[hwnd] = h;
    return h;
}

// The flags are tested in the order append, delete or remove, change. MF_INSERT is 0 and cannot be
// tested, so inserting is what happens when none of the others is set.
BOOL ChangeMenu(HMENU menu, WORD command, const char* item, WORD id, WORD flags) {
    Menu* m = find_menu(menu);
    if (!m)
        return FALSE16;
    WORD by = flags & MF_BYPOSITION;
    if (flags & MF_APPEND) {
        m->items.push_back(make_item(item, id, flags));
        return TRUE16;
    }
    HMENU where = 0;
    size_t index = 0;
    if (flags & (MF_DELETE | MF_REMOVE)) {
        if (!locate(menu, command, by, &where, &index))
            return FALSE16;
        Menu* wm = find_menu(where);
        // Copied before the erase, because its pop-up handle is still needed. MF_DELETE destroys
        // that pop-up, while MF_REMOVE alone leaves it alive for use elsewhere.
        MenuItem gone = wm->items[index];
        wm->items.erase(wm->items.begin() + static_cast<long>(index));
        if ((flags & MF_DELETE) && (gone.flags & MF_POPUP))
            DestroyMenu(gone.popup);
        return TRUE16;
    }
    if (flags & MF_CHANGE) {
        if (!locate(menu, command, by, &where, &index))
            return FALSE16;
        // The whole item is replaced, so a check mark or gray state is lost unless `flags` gives
        // it again.
        find_menu(where)->items[index] = make_item(item, id, flags);
        return TRUE16;
    }
    // Insert before `command`; an item not found (or position past the end) appends.
    if (locate(menu, command, by, &where, &index)) {
        Menu* wm = find_menu(where);
        // Found by command, the neighbour may be in a pop-up, and the new item then goes into that
        // pop-up.
        wm->items.insert(wm->items.begin() + static_cast<long>(index), make_item(item, id, flags));
    } else {
        m->items.push_back(make_item(item, id, flags));
    }
    return TRUE16;
}

WORD GetMenuState(HMENU menu, WORD item, WORD flags) {
    HMENU where = 0;
    size_t index = 0;
    if (!locate(menu, item, flags & MF_BYPOSITION, &where, &index))
        return 0xFFFF;
    const MenuItem& it = find_menu(where)->items[index];
    WORD state = it.flags;
    if (it.flags & MF_POPUP) {
        Menu* pm = find_menu(it.popup);
        // A pop-up with 3 items and no flag but MF_POPUP gives 0x0310. Its flags above the low
        // byte are dropped to make room for the count.
        state = static_cast<WORD>((state & 0xFF) | ((pm ? pm->items.size() : 0) << 8));
    }
    return state;
}

BOOL EnableMenuItem(HMENU menu, WORD item, WORD flags) {
    HMENU where = 0;
    size_t index = 0;
    if (!locate(menu, item, flags & MF_BYPOSITION, &where, &index))
        return -1;
    MenuItem& it = find_menu(where)->items[index];
    BOOL old = static_cast<BOOL>(it.flags & (MF_GRAYED | MF_DISABLED));
    // Both bits are replaced together, so MF_ENABLED, which is 0, clears them. Nothing is redrawn
    // here; a visible bar shows the change after DrawMenuBar.
    it.flags = static_cast<WORD>((it.flags & ~(MF_GRAYED | MF_DISABLED)) | (flags & (MF_GRAYED | MF_DISABLED)));
    return old;
}

BOOL CheckMenuItem(HMENU menu, WORD item, WORD flags) {
    HMENU where = 0;
    size_t index = 0;
    if (!locate(menu, item, flags & MF_BYPOSITION, &where, &index))
        return -1;
    MenuItem& it = find_menu(where)->items[index];
    BOOL old = static_cast<BOOL>(it.flags & MF_CHECKED);
    // Only the check bit changes; a call without MF_CHECKED removes the mark.
    it.flags = static_cast<WORD>((it.flags & ~MF_CHECKED) | (flags & MF_CHECKED));
    return old;
}

INT16 GetMenuString(HMENU menu, WORD item, char* buffer, INT16 max, WORD flags) {
    HMENU where = 0;
    size_t index = 0;
    if (!buffer || max <= 0)
        return 0;
    // The buffer is emptied before the search, so a missing item leaves a valid empty string.
    buffer[0] = 0;
    if (!locate(menu, item, flags & MF_BYPOSITION, &where, &index))
        return 0;
    const std::string& t = find_menu(where)->items[index].text;
    // `max` includes the terminating zero: with max 5, "&Open" is cut to "&Ope" and 4 is returned.
    // The text is the stored one, with its ampersands and key text.
    size_t n = std::min(t.size(), static_cast<size_t>(max - 1));
    std::copy(t.begin(), t.begin() + static_cast<long>(n), buffer);
    buffer[n] = 0;
    return static_cast<INT16>(n);
}

namespace lv::user {

// Pop-ups and system menu copies are counted as menus of their own.
size_t live_menus() { return ms().menus.size(); }

}  // namespace lv::user
