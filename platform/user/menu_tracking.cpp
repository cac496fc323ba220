// Menu tracking: the modal loop that runs in the window's task while its menu bar, its system
// menu or a pop-up menu is open, driven by the mouse and the keyboard.
//
// The window's menu entries, left to right, are its system-menu box (a window with WS_SYSMENU)
// and the items of its menu bar. The loop is in one of two states: an entry selected with its
// pop-up open (entered by a press on the bar or the box, Alt+letter, Alt+Space), or an entry
// selected with no pop-up open (keyboard menu mode, entered by Alt pressed and released alone
// or by F10). Left and Right move from entry to entry in both; Down, Up or Enter open the
// selected entry's pop-up; Esc closes an open pop-up and goes back to the entry, and leaves
// the menu from there; Alt or F10 leaves at once. A pop-up tracked on its own (TrackPopupMenu)
// has no entries: Esc closes it.
#include <algorithm>
#include <cctype>

#include "platform/gdi/gdi.h"
#include "platform/user/detail/control_classes.h"
#include "platform/user/detail/input_queue.h"
#include "platform/user/detail/menu_items.h"
#include "platform/user/detail/modal_loop.h"
#include "platform/user/detail/user_state.h"
#include "platform/user/detail/window_manager.h"
#include "platform/user/hooks.h"
#include "platform/user/keyboard_input.h"
#include "platform/user/menu.h"
#include "platform/user/message_queue.h"
#include "platform/user/paint.h"
#include "platform/user/system_metrics.h"
#include "platform/user/window.h"

using namespace lv::user::detail;

namespace {

// The pop-up window of an open menu.
struct OpenPopup {
    HWND window = 0;
    HMENU menu = 0;
    int hilite = -1;
    std::vector<RECT> rects;  // screen rectangles of its items
};

OpenPopup* g_popup = nullptr;
HMENU g_open = 0;  // the menu of the open pop-up, for tests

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
    if (g_popup == &p) {
        g_popup = nullptr;  // the pop-up lives on the tracking loop's stack
        g_open = 0;
    }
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
    INT16 sw = static_cast<INT16>(GetSystemMetrics(SM_CXSCREEN)),
          sh = static_cast<INT16>(GetSystemMetrics(SM_CYSCREEN));
    if (at.x + width + 2 > sw)
        at.x = static_cast<INT16>(std::max(0, sw - width - 2));
    if (at.y + height + 2 > sh)
        at.y = static_cast<INT16>(std::max(0, sh - height - 2));
    p.menu = menu;
    p.hilite = -1;
    INT16 y = static_cast<INT16>(at.y + 1);
    for (const auto& it : m->items) {
        INT16 h = item_height(it);
        p.rects.push_back(
            RECT{static_cast<INT16>(at.x + 1), y, static_cast<INT16>(at.x + 1 + width), static_cast<INT16>(y + h)});
        y = static_cast<INT16>(y + h);
    }
    g_popup = &p;
    p.window = CreateWindow("#menu", "", WS_POPUP | WS_BORDER, at.x, at.y, static_cast<INT16>(width + 2),
                            static_cast<INT16>(height + 2), owner, 0, 0, nullptr);
    ShowWindow(p.window, SW_SHOWNA);
    UpdateWindow(p.window);
    g_open = menu;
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

// The system-menu box in the caption: selecting it tells the owner with the system menu as a
// pop-up item.
void select_system_box(HWND owner, HMENU sys) {
    MSG m;
    m.hwnd = owner;
    m.message = WM_MENUSELECT;
    m.wParam = sys;
    m.lParam = MAKELPARAM(static_cast<WORD>(MF_POPUP | MF_HILITE | MF_SYSMENU), sys);
    lv::user::call_hooks(WH_SYSMSGFILTER, MSGF_MENU, 0, reinterpret_cast<LPARAM>(&m));
    SendMessage(owner, WM_MENUSELECT, m.wParam, m.lParam);
}

constexpr int SYSTEM_BOX = -1;  // the entry left of the bar's first item
constexpr int NO_ENTRY = -2;

enum class Open { No, Yes, HighlightingTheFirstItem };

class Tracking {
public:
    // Tracks the window's own menus (`system_box`: its system-menu box is an entry).
    Tracking(HWND owner, HMENU bar, bool system_box)
        : m_owner(owner), m_bar(find_menu(bar) ? bar : 0), m_system_box(system_box) {
        if (Window* w = find_window(owner); w && m_bar)
            m_bar_rects = bar_layout(*w);
    }
    // Tracks one pop-up menu with no bar around it.
    explicit Tracking(HWND owner) : m_owner(owner), m_alone(true) {}

    int bar_items() const { return static_cast<int>(m_bar_rects.size()); }

    // Runs the loop from a selected entry; returns the chosen command (0: none).
    WORD run_from_entry(int entry, Open open) {
        if (m_system_box)
            show_window_state_in_system_menu();
        SendMessage(m_owner, WM_INITMENU, entry == SYSTEM_BOX ? system_menu() : m_bar, 0);
        select_entry(entry, open);
        return loop();
    }
    WORD run_alone(HMENU menu, POINT at) {
        SendMessage(m_owner, WM_INITMENU, menu, 0);
        open_popup(m_popup, m_owner, menu, at, 0, false);
        m_old_capture = SetCapture(m_popup.window ? m_popup.window : m_owner);
        return loop();
    }

private:
    HMENU system_menu() const { return GetSystemMenu(m_owner, FALSE16); }

    // The system menu offers what fits how the window shows: Restore for an icon or a
    // maximised window, Minimize only when it is not an icon already. Done before
    // WM_INITMENU, so the window may still change them.
    void show_window_state_in_system_menu() const {
        Window* w = find_window(m_owner);
        HMENU sys = system_menu();
        if (!w || !sys)
            return;
        bool iconic = (w->style & WS_MINIMIZE) != 0;
        EnableMenuItem(sys, SC_RESTORE, MF_BYCOMMAND | (iconic || (w->style & WS_MAXIMIZE) ? MF_ENABLED : MF_GRAYED));
        EnableMenuItem(sys, SC_MINIMIZE, MF_BYCOMMAND | (iconic ? MF_GRAYED : MF_ENABLED));
    }

    RECT system_box_rect() const {
        RECT wr{};
        if (Window* w = find_window(m_owner))
            wr = window_rect_on_screen(*w);
        INT16 box = static_cast<INT16>(GetSystemMetrics(SM_CYCAPTION));
        return RECT{wr.left, wr.top, static_cast<INT16>(wr.left + box), static_cast<INT16>(wr.top + box)};
    }

    // The entry `dir` steps (+1 right, -1 left) from the selected one, wrapping round.
    int neighbour(int dir) const {
        std::vector<int> entries;
        if (m_system_box)
            entries.push_back(SYSTEM_BOX);
        for (int i = 0; i < bar_items(); ++i)
            entries.push_back(i);
        if (entries.empty())
            return m_entry;
        int n = static_cast<int>(entries.size());
        int at = static_cast<int>(std::find(entries.begin(), entries.end(), m_entry) - entries.begin());
        if (at == n)
            return entries.front();
        return entries[static_cast<size_t>(((at + dir) % n + n) % n)];
    }

    const MenuItem* bar_item(int entry) const {
        Menu* bar = find_menu(m_bar);
        if (!bar || entry < 0 || entry >= static_cast<int>(bar->items.size()) || entry >= bar_items())
            return nullptr;
        return &bar->items[static_cast<size_t>(entry)];
    }

    void show_bar_highlight(int index) {
        BarHighlight& lit = bar_highlight();
        BarHighlight wanted{index >= 0 ? m_owner : HWND{0}, index};
        if (lit.window == wanted.window && lit.index == wanted.index)
            return;
        HWND before = lit.window;
        lit = wanted;
        for (HWND h : {before, wanted.window})
            if (Window* w = find_window(h))
                paint_non_client(*w);
    }

    // Selects a menu entry, telling the owner, and opens its pop-up or closes the open one.
    void select_entry(int entry, Open open) {
        m_entry = entry;
        show_bar_highlight(entry);
        HMENU popup = 0;
        POINT at{};
        if (entry == SYSTEM_BOX) {
            popup = system_menu();
            select_system_box(m_owner, popup);
            RECT box = system_box_rect();
            at = POINT{box.left, box.bottom};
        } else if (const MenuItem* it = bar_item(entry)) {
            menu_select(m_owner, m_bar, entry, false);
            if (it->flags & MF_POPUP)
                popup = it->popup;
            const RECT& r = m_bar_rects[static_cast<size_t>(entry)];
            at = POINT{r.left, r.bottom};
        }
        m_popup_system = entry == SYSTEM_BOX;
        if (open != Open::No && popup)
            open_popup(m_popup, m_owner, popup, at, static_cast<INT16>(std::max(entry, 0)), m_popup_system);
        else
            close_popup(m_popup);
        if (open == Open::HighlightingTheFirstItem)
            step(1);
        HWND capture = m_popup.window ? m_popup.window : m_owner;
        HWND old = SetCapture(capture);
        if (!m_capturing) {
            m_old_capture = old;
            m_capturing = true;
        }
    }

    // Highlights the next selectable item of the open pop-up, down (+1) or up (-1), wrapping round.
    void step(int dir) {
        Menu* pm = find_menu(m_popup.menu);
        int count = pm ? static_cast<int>(pm->items.size()) : 0;
        for (int n = 1; n <= count; ++n) {
            int from = m_popup.hilite < 0 ? (dir > 0 ? -1 : 0) : m_popup.hilite;
            int i = ((from + dir * n) % count + count) % count;
            if (selectable(pm->items[static_cast<size_t>(i)])) {
                set_hilite(m_popup, i, m_owner, m_popup_system);
                return;
            }
        }
    }

    void finish(WORD id, bool system) {
        m_chosen = id;
        m_chosen_system = system;
        m_done = true;
    }

    void on_mouse(const MSG& m) {
        Menu* pm = find_menu(m_popup.menu);
        int over = -1, over_bar = -1;
        for (size_t i = 0; i < m_popup.rects.size(); ++i)
            if (PtInRect(&m_popup.rects[i], m.pt))
                over = static_cast<int>(i);
        for (size_t i = 0; i < m_bar_rects.size(); ++i)
            if (PtInRect(&m_bar_rects[i], m.pt))
                over_bar = static_cast<int>(i);
        RECT box = system_box_rect();
        bool over_box = m_system_box && PtInRect(&box, m.pt);
        if (m.message == WM_MOUSEMOVE) {
            // Moving over the items highlights them; over another bar entry, it drops that one.
            if (over >= 0)
                set_hilite(m_popup, over, m_owner, m_popup_system);
            else if (over_bar >= 0 && over_bar != m_entry && m_popup.menu)
                select_entry(over_bar, Open::Yes);
            return;
        }
        if (over >= 0 && pm) {
            set_hilite(m_popup, over, m_owner, m_popup_system);
            const MenuItem& it = pm->items[static_cast<size_t>(over)];
            if (m.message == WM_LBUTTONUP && selectable(it) && !(it.flags & MF_POPUP))
                finish(it.id, m_popup_system);
        } else if (over_bar >= 0) {
            if (over_bar != m_entry || m.message == WM_LBUTTONDOWN)
                select_entry(over_bar, Open::Yes);
            const MenuItem* it = bar_item(over_bar);
            if (m.message == WM_LBUTTONUP && it && !(it->flags & MF_POPUP) && selectable(*it))
                finish(it->id, false);
        } else if (over_box && m.message == WM_LBUTTONDOWN) {
            select_entry(SYSTEM_BOX, Open::Yes);
        } else if (m.message == WM_LBUTTONDOWN) {
            finish(0, false);
        }
        // A release away from the menus after the press that opened them keeps them open.
    }

    void on_key(BYTE vk) {
        if (vk == VK_MENU || vk == VK_F10) {
            forget_alt_press();  // its release must not open the menus again
            finish(0, false);
            return;
        }
        if (m_popup.menu)
            on_key_in_popup(vk);
        else
            on_key_on_bar(vk);
    }

    void on_key_in_popup(BYTE vk) {
        Menu* pm = find_menu(m_popup.menu);
        int count = pm ? static_cast<int>(pm->items.size()) : 0;
        switch (vk) {
        case VK_ESCAPE:
            if (m_alone)
                finish(0, false);
            else
                select_entry(m_entry, Open::No);  // back to the entry, the pop-up closed
            return;
        case VK_DOWN:
        case VK_UP: step(vk == VK_DOWN ? 1 : -1); return;
        case VK_LEFT:
        case VK_RIGHT:
            if (!m_alone)
                select_entry(neighbour(vk == VK_RIGHT ? 1 : -1), Open::HighlightingTheFirstItem);
            return;
        case VK_RETURN:
            if (pm && m_popup.hilite >= 0 && m_popup.hilite < count) {
                const MenuItem& it = pm->items[static_cast<size_t>(m_popup.hilite)];
                if (selectable(it) && !(it.flags & MF_POPUP))
                    finish(it.id, m_popup_system);
            }
            return;
        default: break;
        }
        char c = static_cast<char>(std::toupper(static_cast<unsigned char>(lv::user::vk_to_char(vk, false, false))));
        for (int i = 0; pm && c && i < count; ++i) {
            const MenuItem& it = pm->items[static_cast<size_t>(i)];
            if (mnemonic(it.text) == c && selectable(it)) {
                set_hilite(m_popup, i, m_owner, m_popup_system);
                if (!(it.flags & MF_POPUP))
                    finish(it.id, m_popup_system);
                return;
            }
        }
    }

    // Keyboard menu mode: an entry selected, nothing dropped down.
    void on_key_on_bar(BYTE vk) {
        const MenuItem* selected = bar_item(m_entry);
        switch (vk) {
        case VK_ESCAPE: finish(0, false); return;
        case VK_LEFT:
        case VK_RIGHT: select_entry(neighbour(vk == VK_RIGHT ? 1 : -1), Open::No); return;
        case VK_DOWN:
        case VK_UP:
        case VK_RETURN:
            if (m_entry == SYSTEM_BOX || (selected && (selected->flags & MF_POPUP)))
                select_entry(m_entry, Open::HighlightingTheFirstItem);
            else if (vk == VK_RETURN && selected && selectable(*selected))
                finish(selected->id, false);
            return;
        default: break;
        }
        char c = static_cast<char>(std::toupper(static_cast<unsigned char>(lv::user::vk_to_char(vk, false, false))));
        for (int i = 0; c && i < bar_items(); ++i) {
            const MenuItem* it = bar_item(i);
            if (mnemonic(it->text) != c)
                continue;
            if (it->flags & MF_POPUP)
                select_entry(i, Open::HighlightingTheFirstItem);
            else if (selectable(*it))
                finish(it->id, false);
            return;
        }
        if (c)
            MessageBeep(0);
    }

    WORD loop() {
        Task& self = current_task();
        while (!m_done) {
            MSG m;
            if (!next_modal_input(self, &m, "a menu"))
                continue;  // a window was painted
            if (lv::user::call_hooks(WH_SYSMSGFILTER, MSGF_MENU, 0, reinterpret_cast<LPARAM>(&m)))
                continue;
            if (!find_window(m_owner)) {
                finish(0, false);  // the window went away while its menu was open
                break;
            }
            if (m.message == WM_LBUTTONDOWN || m.message == WM_LBUTTONUP || m.message == WM_LBUTTONDBLCLK ||
                m.message == WM_MOUSEMOVE)
                on_mouse(m);
            else if (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN)
                on_key(static_cast<BYTE>(m.wParam));
            if (!m_done && m_popup.window)
                SetCapture(m_popup.window);
        }
        menu_select(m_owner, 0, -1, false);
        close_popup(m_popup);
        show_bar_highlight(-1);
        g_open = 0;
        SetCapture(m_old_capture);
        // A menu command reaches its window before the tracking returns (a program that started
        // the tracking with SendMessage reads what was picked right after); system commands are
        // posted, as the hooks that watch for them expect to see them retrieved.
        if (m_chosen && find_window(m_owner)) {
            if (m_chosen_system)
                PostMessage(m_owner, WM_SYSCOMMAND, m_chosen, 0);
            else
                SendMessage(m_owner, WM_COMMAND, m_chosen, 0);
        }
        return m_chosen;
    }

    HWND m_owner = 0;
    HMENU m_bar = 0;
    bool m_system_box = false;
    bool m_alone = false;
    std::vector<RECT> m_bar_rects;
    int m_entry = NO_ENTRY;
    OpenPopup m_popup;
    bool m_popup_system = false;
    HWND m_old_capture = 0;
    bool m_capturing = false;
    WORD m_chosen = 0;
    bool m_chosen_system = false;
    bool m_done = false;
};

bool has_system_box(const Window& w) { return (w.style & WS_SYSMENU) && (w.style & WS_CAPTION) == WS_CAPTION; }

}  // namespace

namespace lv::user::detail {

void reset_menu_tracking() {
    g_popup = nullptr;
    g_open = 0;
}

void track_menu_bar_with_mouse(HWND hwnd, POINT screen_point) {
    Window* w = find_window(hwnd);
    if (!w)
        return;
    Tracking tracking(hwnd, w->menu, has_system_box(*w));
    auto rects = bar_layout(*w);
    for (size_t i = 0; i < rects.size(); ++i)
        if (PtInRect(&rects[i], screen_point)) {
            tracking.run_from_entry(static_cast<int>(i), Open::Yes);
            return;
        }
    RECT wr = window_rect_on_screen(*w);
    if ((w->style & WS_SYSMENU) && screen_point.y < client_rect_on_screen(*w).top &&
        screen_point.x < wr.left + GetSystemMetrics(SM_CYCAPTION))
        tracking.run_from_entry(SYSTEM_BOX, Open::Yes);
    else if (tracking.bar_items() > 0)
        tracking.run_from_entry(0, Open::Yes);  // HTMENU off the items: the first entry
}

void track_menu_with_key(HWND hwnd, WORD key) {
    Window* w = find_window(hwnd);
    if (!w)
        return;
    if (shows_as_icon(*w)) {
        // An icon shows no menu bar: its keys reach the system menu only.
        if ((key == ' ' || key == 0) && (w->style & WS_SYSMENU))
            Tracking(hwnd, 0, true).run_from_entry(SYSTEM_BOX, key == ' ' ? Open::HighlightingTheFirstItem : Open::No);
        else
            MessageBeep(0);
        return;
    }
    if (key == ' ') {
        Tracking(hwnd, w->menu, true).run_from_entry(SYSTEM_BOX, Open::HighlightingTheFirstItem);
        return;
    }
    Tracking tracking(hwnd, w->menu, has_system_box(*w));
    if (key == 0) {  // keyboard menu mode: the first entry selected, nothing dropped down
        if (tracking.bar_items() > 0)
            tracking.run_from_entry(0, Open::No);
        else if (has_system_box(*w))
            tracking.run_from_entry(SYSTEM_BOX, Open::No);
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
                tracking.run_from_entry(static_cast<int>(i), Open::HighlightingTheFirstItem);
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

BOOL TrackPopupMenu(HMENU menu, WORD, INT16 x, INT16 y, INT16, HWND owner, const RECT*) {
    if (!find_menu(menu) || !find_window(owner))
        return FALSE16;
    Tracking(owner).run_alone(menu, POINT{x, y});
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
                return POINT{static_cast<INT16>(g_popup->rects[k].left + 4),
                             static_cast<INT16>(g_popup->rects[k].top + 2)};
        return POINT{-1, -1};
    });
}

HMENU open_menu() { return g_open; }

}  // namespace lv::user
