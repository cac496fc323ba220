#include "platform/user/menu.h"

#include <algorithm>
#include <cctype>
#include <functional>
#include <map>

#include "platform/gdi/gdi.h"
#include "platform/user/detail/input_queue.h"
#include "platform/user/detail/user_state.h"
#include "platform/user/detail/window_manager.h"
#include "platform/user/hooks.h"
#include "platform/user/keyboard_input.h"
#include "platform/user/message_queue.h"
#include "platform/user/paint.h"
#include "platform/user/system_metrics.h"
#include "platform/user/window.h"

using namespace lv::user::detail;

namespace {

struct MenuItem {
    WORD flags = 0;
    WORD id = 0;
    HMENU popup = 0;
    std::string text;
    HBITMAP bitmap = 0;
};

struct Menu {
    std::vector<MenuItem> items;
    bool system = false;
};

struct MenuState {
    std::map<HMENU, Menu> menus;
    HMENU next = 0x0800;
    std::map<HWND, HMENU> system_menus;
    HMENU open = 0;
    // Scripted picks waiting for their pop-up to open: the id to release over.
    std::deque<WORD> pending_picks;
};

MenuState& ms() {
    static MenuState s;
    return s;
}

Menu* find_menu(HMENU h) {
    auto it = ms().menus.find(h);
    return it == ms().menus.end() ? nullptr : &it->second;
}

HMENU new_menu(bool system = false) {
    auto& s = ms();
    for (int tries = 0; tries < 0x10000; ++tries) {
        HMENU h = s.next++;
        if (s.next == 0)
            s.next = 0x0800;
        if (h >= 0x0800 && !s.menus.count(h)) {
            s.menus[h].system = system;
            return h;
        }
    }
    return 0;
}

// Finds an item by command (searching pop-ups) or by position; returns its menu and index.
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

MenuItem make_item(const char* item, WORD id, WORD flags) {
    MenuItem it;
    it.flags = flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_BITMAP | MF_POPUP | MF_SEPARATOR | MF_MENUBARBREAK |
                        MF_MENUBREAK | MF_HELP);
    if (flags & MF_POPUP)
        it.popup = id;
    else
        it.id = (flags & MF_SEPARATOR) ? 0 : id;
    if (flags & MF_BITMAP)
        it.bitmap = static_cast<HBITMAP>(reinterpret_cast<uintptr_t>(item) & 0xFFFF);
    else if (item && !(flags & MF_SEPARATOR))
        it.text = item;
    return it;
}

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

char mnemonic(const std::string& s) {
    for (size_t i = 0; i + 1 < s.size(); ++i)
        if (s[i] == '&' && s[i + 1] != '&')
            return static_cast<char>(std::toupper(static_cast<unsigned char>(s[i + 1])));
    return 0;
}

INT16 item_width(const MenuItem& it) {
    if (it.flags & MF_BITMAP) {
        BITMAP bm;
        if (GetObject(it.bitmap, sizeof bm, &bm))
            return static_cast<INT16>(bm.bmWidth + 8);
        return 16;
    }
    return static_cast<INT16>(without_ampersand(it.text).size() * 8 + 16);
}

INT16 item_height(const MenuItem& it) {
    if (it.flags & MF_SEPARATOR)
        return 6;
    if (it.flags & MF_BITMAP) {
        BITMAP bm;
        if (GetObject(it.bitmap, sizeof bm, &bm))
            return std::max<INT16>(static_cast<INT16>(GetSystemMetrics(SM_CYMENU)), static_cast<INT16>(bm.bmHeight + 2));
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
    INT16 y0 = static_cast<INT16>(c.top - GetSystemMetrics(SM_CYMENU)), y1 = c.top;
    INT16 x = c.left;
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
        RECT line{static_cast<INT16>(r.left + 2), static_cast<INT16>((r.top + r.bottom) / 2), static_cast<INT16>(r.right - 2),
                  static_cast<INT16>((r.top + r.bottom) / 2 + 1)};
        FillRect(dc, &line, GetStockObject(BLACK_BRUSH));
        return;
    }
    if (it.flags & MF_BITMAP) {
        HDC mem = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(mem, it.bitmap);
        BITMAP bm{};
        GetObject(it.bitmap, sizeof bm, &bm);
        BitBlt(dc, static_cast<INT16>(r.left + 4), static_cast<INT16>(r.top + 1), bm.bmWidth, bm.bmHeight, mem, 0, 0,
               hilite ? NOTSRCCOPY : SRCCOPY);
        SelectObject(mem, old);
        DeleteDC(mem);
        return;
    }
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, hilite ? RGB(255, 255, 255) : grayed ? RGB(0x80, 0x80, 0x80) : RGB(0, 0, 0));
    std::string shown = without_ampersand(it.text);
    INT16 ty = static_cast<INT16>(r.top + (r.bottom - r.top - 12) / 2);
    TextOut(dc, static_cast<INT16>(r.left + 8), ty, shown.c_str(), static_cast<INT16>(shown.size()));
    if (it.flags & MF_CHECKED) {
        COLORREF ink = hilite ? RGB(255, 255, 255) : RGB(0, 0, 0);
        for (int i = 0; i < 3; ++i)
            SetPixel(dc, static_cast<INT16>(r.left + 1 + i), static_cast<INT16>(ty + 6 + i), ink);
        for (int i = 0; i < 4; ++i)
            SetPixel(dc, static_cast<INT16>(r.left + 4 + i), static_cast<INT16>(ty + 7 - i), ink);
    }
    size_t tab = it.text.find('\t');
    if (tab != std::string::npos) {
        std::string keys = it.text.substr(tab + 1);
        TextOut(dc, static_cast<INT16>(r.right - 8 - 8 * static_cast<int>(keys.size())), ty, keys.c_str(),
                static_cast<INT16>(keys.size()));
    }
}

// The pop-up window of an open menu.
struct OpenPopup {
    HWND window = 0;
    HMENU menu = 0;
    int hilite = -1;
    std::vector<RECT> rects;  // screen rectangles of its items
};

LRESULT popup_proc(HWND hwnd, WORD message, WPARAM wParam, LPARAM lParam);

OpenPopup* g_popup = nullptr;

LRESULT popup_proc(HWND hwnd, WORD message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT && g_popup && g_popup->window == hwnd) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        Menu* m = find_menu(g_popup->menu);
        RECT c = client_rect_on_screen(*find_window(hwnd));
        for (size_t i = 0; m && i < m->items.size(); ++i) {
            RECT r = g_popup->rects[i];
            OffsetRect(&r, static_cast<INT16>(-c.left), static_cast<INT16>(-c.top));
            draw_item_text(dc, m->items[i], r, static_cast<int>(i) == g_popup->hilite);
        }
        EndPaint(hwnd, &ps);
        return 0;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// Sends WM_MENUSELECT for the highlighted item, after the message filter hooks saw it.
void menu_select(HWND owner, HMENU menu, int index, bool system) {
    MSG m;
    m.hwnd = owner;
    m.message = WM_MENUSELECT;
    Menu* mm = find_menu(menu);
    if (!mm || index < 0 || static_cast<size_t>(index) >= mm->items.size()) {
        m.wParam = 0;
        m.lParam = MAKELPARAM(0xFFFF, 0);
    } else {
        const MenuItem& it = mm->items[static_cast<size_t>(index)];
        WORD flags = static_cast<WORD>(it.flags | MF_HILITE | (system ? MF_SYSMENU : 0));
        m.wParam = (it.flags & MF_POPUP) ? it.popup : it.id;
        m.lParam = MAKELPARAM(flags, menu);
    }
    lv::user::call_hooks(WH_SYSMSGFILTER, MSGF_MENU, 0, reinterpret_cast<LPARAM>(&m));
    SendMessage(owner, WM_MENUSELECT, m.wParam, m.lParam);
}

void close_popup(OpenPopup& p) {
    HWND window = p.window;
    p = OpenPopup{};
    if (g_popup == &p)
        g_popup = nullptr;  // the pop-up lives on the tracking loop's stack
    if (window)
        DestroyWindow(window);
}

void open_popup(OpenPopup& p, HWND owner, HMENU menu, POINT at, INT16 index_in_parent, bool system) {
    close_popup(p);
    Menu* m = find_menu(menu);
    if (!m)
        return;
    SendMessage(owner, WM_INITMENUPOPUP, menu, MAKELPARAM(static_cast<WORD>(index_in_parent), system ? 1 : 0));
    INT16 width = 0, height = 0;
    for (const auto& it : m->items) {
        width = std::max<INT16>(width, static_cast<INT16>(item_width(it) + 16));
        height = static_cast<INT16>(height + item_height(it));
    }
    width = std::max<INT16>(width, 48);
    INT16 sw = static_cast<INT16>(GetSystemMetrics(SM_CXSCREEN)), sh = static_cast<INT16>(GetSystemMetrics(SM_CYSCREEN));
    if (at.x + width + 2 > sw)
        at.x = static_cast<INT16>(std::max(0, sw - width - 2));
    if (at.y + height + 2 > sh)
        at.y = static_cast<INT16>(std::max(0, sh - height - 2));
    p.menu = menu;
    p.hilite = -1;
    INT16 y = static_cast<INT16>(at.y + 1);
    for (const auto& it : m->items) {
        INT16 h = item_height(it);
        p.rects.push_back(RECT{static_cast<INT16>(at.x + 1), y, static_cast<INT16>(at.x + 1 + width), static_cast<INT16>(y + h)});
        y = static_cast<INT16>(y + h);
    }
    g_popup = &p;
    p.window = CreateWindow("#menu", "", WS_POPUP | WS_BORDER, at.x, at.y, static_cast<INT16>(width + 2),
                            static_cast<INT16>(height + 2), owner, 0, 0, nullptr);
    ShowWindow(p.window, SW_SHOWNA);
    UpdateWindow(p.window);
    ms().open = menu;
}

void set_hilite(OpenPopup& p, int index, HWND owner, bool system) {
    if (p.hilite == index)
        return;
    p.hilite = index;
    if (p.window) {
        InvalidateRect(p.window, nullptr, FALSE16);
        UpdateWindow(p.window);
    }
    menu_select(owner, p.menu, index, system);
}

bool selectable(const MenuItem& it) { return !(it.flags & (MF_SEPARATOR | MF_GRAYED | MF_DISABLED)); }

// The modal loop. `bar` is the window's menu bar (0 when only `first_popup` is tracked).
// Returns the chosen command id, or 0 when the menu was closed.
WORD track(HWND owner, HMENU bar, int bar_index, HMENU first_popup, POINT popup_at, bool system, bool keyboard) {
    Window* w = find_window(owner);
    if (!w)
        return 0;
    SendMessage(owner, WM_INITMENU, bar ? bar : first_popup, 0);
    OpenPopup popup;
    std::vector<RECT> bar_rects = bar ? bar_layout(*w) : std::vector<RECT>{};
    auto open_bar_item = [&](int index) -> bool {
        Menu* bm = find_menu(bar);
        if (!bm || index < 0 || static_cast<size_t>(index) >= bm->items.size())
            return false;
        bar_index = index;
        const MenuItem& it = bm->items[static_cast<size_t>(index)];
        menu_select(owner, bar, index, false);
        if (it.flags & MF_POPUP)
            open_popup(popup, owner, it.popup, POINT{bar_rects[static_cast<size_t>(index)].left, bar_rects[static_cast<size_t>(index)].bottom},
                       static_cast<INT16>(index), false);
        else
            close_popup(popup);
        return true;
    };
    if (first_popup)
        open_popup(popup, owner, first_popup, popup_at, 0, system);
    else
        open_bar_item(bar_index);
    if (keyboard && popup.menu) {
        Menu* pm = find_menu(popup.menu);
        for (size_t i = 0; pm && i < pm->items.size(); ++i)
            if (selectable(pm->items[i])) {
                set_hilite(popup, static_cast<int>(i), owner, system);
                break;
            }
    }
    HWND old_capture = SetCapture(popup.window ? popup.window : owner);
    Task& self = current_task();
    WORD chosen = 0;
    bool done = false;
    auto finish = [&](WORD id) {
        chosen = id;
        done = true;
    };
    while (!done) {
        MSG m;
        wait_for_work(self, [&] { return take_input(self, &m, false); }, "a menu");
        take_input(self, &m, true);
        m.time = ++state().tick;
        lv::user::call_hooks(WH_GETMESSAGE, HC_ACTION, 0, reinterpret_cast<LPARAM>(&m));
        if (lv::user::call_hooks(WH_SYSMSGFILTER, MSGF_MENU, 0, reinterpret_cast<LPARAM>(&m)))
            continue;
        Menu* pm = find_menu(popup.menu);
        if (m.message == WM_LBUTTONDOWN || m.message == WM_LBUTTONUP || m.message == WM_LBUTTONDBLCLK) {
            POINT pt = m.pt;
            int over = -1;
            for (size_t i = 0; i < popup.rects.size(); ++i)
                if (PtInRect(&popup.rects[i], pt))
                    over = static_cast<int>(i);
            int over_bar = -1;
            for (size_t i = 0; i < bar_rects.size(); ++i)
                if (PtInRect(&bar_rects[i], pt))
                    over_bar = static_cast<int>(i);
            if (over >= 0 && pm) {
                set_hilite(popup, over, owner, system);
                const MenuItem& it = pm->items[static_cast<size_t>(over)];
                if (m.message == WM_LBUTTONUP && selectable(it) && !(it.flags & MF_POPUP))
                    finish(it.id);
            } else if (over_bar >= 0) {
                if (over_bar != bar_index || m.message == WM_LBUTTONDOWN)
                    open_bar_item(over_bar);
                Menu* bm = find_menu(bar);
                const MenuItem& it = bm->items[static_cast<size_t>(over_bar)];
                if (m.message == WM_LBUTTONUP && !(it.flags & MF_POPUP) && selectable(it))
                    finish(it.id);
            } else if (m.message == WM_LBUTTONDOWN) {
                finish(0);
            } else if (m.message == WM_LBUTTONUP && popup.hilite < 0 && over < 0) {
                // A release away from the menu after the press that opened it keeps it open.
            }
            if (popup.window && !done)
                SetCapture(popup.window);
        } else if (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) {
            BYTE vk = static_cast<BYTE>(m.wParam);
            int count = pm ? static_cast<int>(pm->items.size()) : 0;
            auto step = [&](int dir) {
                for (int n = 1; n <= count; ++n) {
                    int i = ((popup.hilite < 0 ? (dir > 0 ? -1 : 0) : popup.hilite) + dir * n + count * 4) % count;
                    if (selectable(pm->items[static_cast<size_t>(i)])) {
                        set_hilite(popup, i, owner, system);
                        return;
                    }
                }
            };
            if (vk == VK_ESCAPE || vk == VK_MENU) {
                finish(0);
            } else if ((vk == VK_DOWN || vk == VK_UP) && count) {
                step(vk == VK_DOWN ? 1 : -1);
            } else if ((vk == VK_LEFT || vk == VK_RIGHT) && bar) {
                Menu* bm = find_menu(bar);
                int n = static_cast<int>(bm->items.size());
                if (n) {
                    open_bar_item(((bar_index + (vk == VK_RIGHT ? 1 : -1)) % n + n) % n);
                    if (popup.window)
                        SetCapture(popup.window);
                    step(1);
                }
            } else if (vk == VK_RETURN) {
                if (pm && popup.hilite >= 0 && selectable(pm->items[static_cast<size_t>(popup.hilite)]))
                    finish(pm->items[static_cast<size_t>(popup.hilite)].id);
                else if (!pm && bar)
                    finish(find_menu(bar)->items[static_cast<size_t>(bar_index)].id);
            } else {
                char c = lv::user::vk_to_char(vk, false, false);
                c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
                for (int i = 0; pm && c && i < count; ++i) {
                    const MenuItem& it = pm->items[static_cast<size_t>(i)];
                    if (mnemonic(it.text) == c && selectable(it)) {
                        set_hilite(popup, i, owner, system);
                        if (!(it.flags & MF_POPUP))
                            finish(it.id);
                        break;
                    }
                }
            }
        }
    }
    menu_select(owner, 0, -1, system);
    close_popup(popup);
    ms().open = 0;
    SetCapture(old_capture);
    // A menu command reaches its window before the tracking returns (a program that started the
    // tracking with SendMessage reads what was picked right after); system commands are posted,
    // as the hooks that watch for them expect to see them retrieved.
    if (chosen) {
        if (system)
            PostMessage(owner, WM_SYSCOMMAND, chosen, 0);
        else
            SendMessage(owner, WM_COMMAND, chosen, 0);
    }
    return chosen;
}

HMENU standard_system_menu() {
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

void reset_menus() { ms() = MenuState{}; }

void draw_menu_bar(Window& w, HDC dc, RECT bar) {
    FillRect(dc, &bar, GetStockObject(WHITE_BRUSH));
    RECT line{bar.left, static_cast<INT16>(bar.bottom - 1), bar.right, bar.bottom};
    FillRect(dc, &line, GetStockObject(BLACK_BRUSH));
    Menu* m = find_menu(w.menu);
    if (!m)
        return;
    RECT wr = window_rect_on_screen(w);
    auto rects = bar_layout(w);
    for (size_t i = 0; i < m->items.size(); ++i) {
        RECT r = rects[i];
        OffsetRect(&r, static_cast<INT16>(-wr.left), static_cast<INT16>(-wr.top));
        r.bottom = static_cast<INT16>(r.bottom - 1);
        draw_item_text(dc, m->items[i], r, false);
    }
}

void track_menu_bar_with_mouse(HWND hwnd, POINT screen_point) {
    Window* w = find_window(hwnd);
    if (!w)
        return;
    RECT wr = window_rect_on_screen(*w);
    bool in_bar = false;
    auto rects = bar_layout(*w);
    for (size_t i = 0; i < rects.size(); ++i) {
        if (PtInRect(&rects[i], screen_point)) {
            track(hwnd, w->menu, static_cast<int>(i), 0, POINT{}, false, false);
            in_bar = true;
            break;
        }
    }
    if (in_bar)
        return;
    if ((w->style & WS_SYSMENU) && screen_point.y < client_rect_on_screen(*w).top &&
        screen_point.x < wr.left + GetSystemMetrics(SM_CYCAPTION))
        track(hwnd, 0, 0, GetSystemMenu(hwnd, FALSE16),
              POINT{wr.left, static_cast<INT16>(wr.top + GetSystemMetrics(SM_CYCAPTION))}, true, false);
    else if (find_menu(w->menu) && !rects.empty())
        track(hwnd, w->menu, 0, 0, POINT{}, false, false);  // HTMENU off the items: the first entry
}

void track_menu_with_key(HWND hwnd, WORD key) {
    Window* w = find_window(hwnd);
    if (!w)
        return;
    RECT wr = window_rect_on_screen(*w);
    if (key == ' ' || key == 0) {
        if (key == ' ' || !find_menu(w->menu)) {
            track(hwnd, 0, 0, GetSystemMenu(hwnd, FALSE16),
                  POINT{wr.left, static_cast<INT16>(client_rect_on_screen(*w).top)}, true, true);
            return;
        }
        track(hwnd, w->menu, 0, 0, POINT{}, false, true);
        return;
    }
    Menu* m = find_menu(w->menu);
    if (!m) {
        MessageBeep(0);
        return;
    }
    char c = static_cast<char>(std::toupper(static_cast<unsigned char>(key)));
    for (size_t i = 0; i < m->items.size(); ++i) {
        if (mnemonic(m->items[i].text) == c) {
            if (m->items[i].flags & MF_POPUP)
                track(hwnd, w->menu, static_cast<int>(i), 0, POINT{}, false, true);
            else if (selectable(m->items[i]))
                PostMessage(hwnd, WM_COMMAND, m->items[i].id, 0);
            return;
        }
    }
    MessageBeep(0);
}

LRESULT menu_popup_proc(HWND hwnd, WORD message, WPARAM wParam, LPARAM lParam) {
    return popup_proc(hwnd, message, wParam, lParam);
}

}  // namespace lv::user::detail

HMENU CreateMenu() { return new_menu(); }
HMENU CreatePopupMenu() { return new_menu(); }

BOOL DestroyMenu(HMENU menu) {
    Menu* m = find_menu(menu);
    if (!m)
        return FALSE16;
    std::vector<HMENU> popups;
    for (auto& it : m->items)
        if (it.flags & MF_POPUP)
            popups.push_back(it.popup);
    ms().menus.erase(menu);
    for (HMENU p : popups)
        DestroyMenu(p);
    return TRUE16;
}

BOOL IsMenu(HMENU menu) { return find_menu(menu) ? TRUE16 : FALSE16; }

BOOL SetMenu(HWND hwnd, HMENU menu) {
    Window* w = find_window(hwnd);
    if (!w || (w->style & WS_CHILD) || (menu && !find_menu(menu)))
        return FALSE16;
    w->menu = menu;
    screen_layout_changed();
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
    return (it.flags & MF_POPUP) ? 0xFFFF : it.id;
}

HMENU GetSystemMenu(HWND hwnd, BOOL revert) {
    if (!find_window(hwnd))
        return 0;
    auto& sys = ms().system_menus;
    auto it = sys.find(hwnd);
    if (revert) {
        if (it != sys.end()) {
            DestroyMenu(it->second);
            sys.erase(it);
        }
        return 0;
    }
    if (it != sys.end() && find_menu(it->second))
        return it->second;
    HMENU h = standard_system_menu();
    sys[hwnd] = h;
    return h;
}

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
        MenuItem gone = wm->items[index];
        wm->items.erase(wm->items.begin() + static_cast<long>(index));
        if ((flags & MF_DELETE) && (gone.flags & MF_POPUP))
            DestroyMenu(gone.popup);
        return TRUE16;
    }
    if (flags & MF_CHANGE) {
        if (!locate(menu, command, by, &where, &index))
            return FALSE16;
        find_menu(where)->items[index] = make_item(item, id, flags);
        return TRUE16;
    }
    // Insert before `command`; an item not found (or position past the end) appends.
    if (locate(menu, command, by, &where, &index)) {
        Menu* wm = find_menu(where);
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
    it.flags = static_cast<WORD>((it.flags & ~MF_CHECKED) | (flags & MF_CHECKED));
    return old;
}

INT16 GetMenuString(HMENU menu, WORD item, char* buffer, INT16 max, WORD flags) {
    HMENU where = 0;
    size_t index = 0;
    if (!buffer || max <= 0)
        return 0;
    buffer[0] = 0;
    if (!locate(menu, item, flags & MF_BYPOSITION, &where, &index))
        return 0;
    const std::string& t = find_menu(where)->items[index].text;
    size_t n = std::min(t.size(), static_cast<size_t>(max - 1));
    std::copy(t.begin(), t.begin() + static_cast<long>(n), buffer);
    buffer[n] = 0;
    return static_cast<INT16>(n);
}

BOOL TrackPopupMenu(HMENU menu, WORD, INT16 x, INT16 y, INT16, HWND owner, const RECT*) {
    if (!find_menu(menu) || !find_window(owner))
        return FALSE16;
    track(owner, 0, 0, menu, POINT{x, y}, false, false);
    return TRUE16;
}

namespace lv::user {

bool pick_menu_item(HWND hwnd, WORD id, bool system_menu) {
    Window* w = find_window(hwnd);
    if (!w)
        return false;
    RECT wr = window_rect_on_screen(*w);
    if (system_menu) {
        HMENU sys = GetSystemMenu(hwnd, FALSE16);
        HMENU where;
        size_t index;
        if (!locate(sys, id, MF_BYCOMMAND, &where, &index))
            return false;
        POINT box{static_cast<INT16>(wr.left + 4), static_cast<INT16>(wr.top + 4)};
        mouse_button(box, Button::Left, true);
        release_over_menu_item(id);  // over the item once the pop-up shows it
        return true;
    }
    Menu* bar = find_menu(w->menu);
    if (!bar)
        return false;
    auto rects = bar_layout(*w);
    for (size_t i = 0; i < bar->items.size(); ++i) {
        const MenuItem& it = bar->items[i];
        HMENU where;
        size_t index;
        bool inside = (it.flags & MF_POPUP) && locate(it.popup, id, MF_BYCOMMAND, &where, &index);
        bool itself = !(it.flags & MF_POPUP) && it.id == id;
        if (!inside && !itself)
            continue;
        POINT title{static_cast<INT16>(rects[i].left + 4), static_cast<INT16>(rects[i].top + 2)};
        mouse_button(title, Button::Left, true);
        if (itself) {
            mouse_button(title, Button::Left, false);
            return true;
        }
        release_over_menu_item(id);
        return true;
    }
    return false;
}

void release_over_menu_item(WORD id) {
    detail::queue_deferred_release([id]() -> POINT {
        if (!g_popup)
            return POINT{-1, -1};
        Menu* m = find_menu(g_popup->menu);
        for (size_t k = 0; m && k < m->items.size(); ++k)
            if (m->items[k].id == id && !(m->items[k].flags & MF_POPUP))
                return POINT{static_cast<INT16>(g_popup->rects[k].left + 4), static_cast<INT16>(g_popup->rects[k].top + 2)};
        return POINT{-1, -1};
    });
}

HMENU open_menu() { return ms().open; }
size_t live_menus() { return ms().menus.size(); }

}  // namespace lv::user
