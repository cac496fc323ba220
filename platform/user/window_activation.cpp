// Visibility, z-order, activation, focus, enabling, capture and the system-modal window.
#include <algorithm>

#include "platform/user/detail/user_state.h"
#include "platform/user/detail/window_manager.h"
#include "platform/user/message_queue.h"
#include "platform/user/window.h"

namespace lv::user::detail {

HWND top_level_of(HWND hwnd) {
    Window* w = find_window(hwnd);
    while (w && (w->style & WS_CHILD))
        w = find_window(w->parent);
    return w ? w->handle : 0;
}

void send_activate(HWND hwnd, WPARAM how, HWND other) {
    if (find_window(hwnd))
        SendMessage(hwnd, WM_ACTIVATE, how, MAKELPARAM(other, 0));
}

void raise(HWND hwnd) {
    Window* w = find_window(hwnd);
    if (!w)
        return;
    auto& list = (w->style & WS_CHILD) ? find_window(w->parent)->children : state().top_level;
    auto it = std::find(list.begin(), list.end(), hwnd);
    if (it == list.begin())
        return;
    list.erase(it);
    list.insert(list.begin(), hwnd);
    screen_layout_changed(*w);  // it now lies over what it overlaps
}

// The next window to activate when `leaving` goes away or hides: its owner when that can be
// activated, else the topmost visible, enabled top-level window.
void drop_focus() {
    auto& s = state();
    HWND old = s.focus;
    s.focus = 0;
    if (find_window(old))
        SendMessage(old, WM_KILLFOCUS, 0, 0);
}

HWND next_active(HWND leaving) {
    if (Window* w = find_window(leaving)) {
        if (Window* o = find_window(w->owner); o && is_visible(*o) && !(o->style & WS_DISABLED))
            return o->handle;
    }
    for (HWND h : state().top_level) {
        Window* w = find_window(h);
        if (h != leaving && w && is_visible(*w) && !(w->style & WS_DISABLED) && !(w->style & WS_MINIMIZE))
            return h;
    }
    return 0;
}

}  // namespace lv::user::detail

using namespace lv::user::detail;

// WM_SIZE with how the window now shows (SIZE_RESTORED, SIZEICONIC) and its client size.
static void send_size(HWND hwnd, WPARAM how) {
    RECT c;
    GetClientRect(hwnd, &c);
    SendMessage(hwnd, WM_SIZE, how, MAKELPARAM(static_cast<WORD>(c.right), static_cast<WORD>(c.bottom)));
}

BOOL ShowWindow(HWND hwnd, INT16 command) {
    Window* w = find_window(hwnd);
    if (!w)
        return FALSE16;
    auto& s = state();
    BOOL was_visible = (w->style & WS_VISIBLE) ? TRUE16 : FALSE16;
    bool was_iconic = (w->style & WS_MINIMIZE) != 0;
    const RECT before = window_rect_on_screen(*w);  // an icon when it was one
    bool top = !(w->style & WS_CHILD);
    bool activate = false;
    switch (command) {
    case SW_HIDE:
        if (!was_visible)
            return was_visible;
        w->style &= ~WS_VISIBLE;
        SendMessage(hwnd, WM_SHOWWINDOW, 0, 0);
        if (s.focus == hwnd || IsChild(hwnd, s.focus))
            drop_focus();
        screen_layout_changed(*w);
        if (s.active == hwnd) {
            s.active = 0;
            if (HWND next = next_active(hwnd))
                SetActiveWindow(next);
        }
        update_screen_layout();
        return was_visible;
    case SW_SHOWMINIMIZED:
    case SW_MINIMIZE:
    case SW_SHOWMINNOACTIVE:
        w->style |= WS_MINIMIZE;
        activate = command == SW_SHOWMINIMIZED;
        break;
    case SW_SHOWNORMAL:
    case SW_RESTORE:
        w->style &= ~(WS_MINIMIZE | WS_MAXIMIZE);
        activate = true;
        break;
    case SW_SHOWMAXIMIZED:
        w->style &= ~WS_MINIMIZE;
        w->style |= WS_MAXIMIZE;
        activate = true;
        break;
    case SW_SHOW: activate = true; break;
    case SW_SHOWNOACTIVATE: w->style &= ~WS_MINIMIZE; break;
    case SW_SHOWNA: break;
    default: return was_visible;
    }
    bool minimised = !was_iconic && (w->style & WS_MINIMIZE);
    bool restored = was_iconic && !(w->style & WS_MINIMIZE);
    // A top-level window shows as an icon in the first free slot while it stays minimised;
    // its rectangle stays the normal one it gets back.
    if (top && (w->style & WS_MINIMIZE) && w->icon_slot < 0)
        w->icon_slot = free_icon_slot(hwnd);
    else if (!(w->style & WS_MINIMIZE))
        w->icon_slot = -1;
    if (!was_visible) {
        w->style |= WS_VISIBLE;
        SendMessage(hwnd, WM_SHOWWINDOW, 1, 0);
        invalidate_client(*w, nullptr, true);
    }
    if (minimised) {
        // What was left to paint of the full window is gone with it; the icon's own part (the
        // inside of its frame, none under a class icon) becomes invalid as it shows.
        w->update.clear();
        w->erase_pending = false;
        // An icon takes no keys: they come to the active window as system keys.
        if (s.focus == hwnd || IsChild(hwnd, s.focus))
            drop_focus();
        send_size(hwnd, SIZEICONIC);
    } else if (restored) {
        send_size(hwnd, SIZE_RESTORED);
        invalidate_client(*w, nullptr, true);  // it showed as an icon: all of it is new
    }
    screen_layout_changed(*w, before);
    if (top && activate && !(w->style & WS_DISABLED))
        SetActiveWindow(hwnd);
    // Restoring the active icon gives the window the keyboard back (an inactive one gets it
    // with its activation).
    if (restored && s.active == hwnd && s.focus != hwnd && !IsChild(hwnd, s.focus) && find_window(hwnd))
        SetFocus(hwnd);
    update_screen_layout();
    return was_visible;
}

BOOL IsWindowVisible(HWND hwnd) {
    Window* w = find_window(hwnd);
    return w && is_visible(*w) ? TRUE16 : FALSE16;
}

BOOL IsIconic(HWND hwnd) {
    Window* w = find_window(hwnd);
    return w && (w->style & WS_MINIMIZE) ? TRUE16 : FALSE16;
}

BOOL OpenIcon(HWND hwnd) {
    Window* w = find_window(hwnd);
    if (!w)
        return FALSE16;
    if ((w->style & WS_MINIMIZE) && SendMessage(hwnd, WM_QUERYOPEN, 0, 0) == 0)
        return FALSE16;  // the program keeps it an icon
    ShowWindow(hwnd, SW_SHOWNORMAL);
    return TRUE16;
}

void BringWindowToTop(HWND hwnd) {
    raise(hwnd);
    update_screen_layout();
}

HWND SetActiveWindow(HWND hwnd) {
    auto& s = state();
    HWND old = s.active;
    hwnd = top_level_of(hwnd);
    Window* w = find_window(hwnd);
    if (!w || hwnd == old)
        return old;
    if (s.sys_modal && hwnd != s.sys_modal && top_level_of(s.sys_modal) != hwnd)
        return old;
    s.active = hwnd;
    send_activate(old, WA_INACTIVE, hwnd);
    raise(hwnd);
    send_activate(hwnd, WA_ACTIVE, old);
    // An active icon takes no focus, and none stays with the window left behind: keys come
    // to the icon as system keys.
    if (Window* nw = find_window(hwnd);
        nw && s.active == hwnd && shows_as_icon(*nw) && s.focus && top_level_of(s.focus) != hwnd)
        drop_focus();
    if (Window* ow = find_window(old))
        paint_non_client(*ow);
    update_screen_layout();
    if (Window* nw = find_window(hwnd))
        paint_non_client(*nw);
    return old;
}

HWND GetActiveWindow() { return state().active; }

HWND SetFocus(HWND hwnd) {
    auto& s = state();
    HWND old = s.focus;
    if (hwnd == old)
        return old;
    if (hwnd) {
        Window* w = find_window(hwnd);
        if (!w)
            return old;
        HWND top = top_level_of(hwnd);
        if (top != s.active)
            SetActiveWindow(top);
        if (s.focus != old)  // activation moved the focus already
            old = s.focus;
    }
    s.focus = hwnd;
    if (find_window(old))
        SendMessage(old, WM_KILLFOCUS, hwnd, 0);
    if (s.focus == hwnd && find_window(hwnd))
        SendMessage(hwnd, WM_SETFOCUS, old, 0);
    return old;
}

HWND GetFocus() { return state().focus; }

BOOL EnableWindow(HWND hwnd, BOOL enable) {
    Window* w = find_window(hwnd);
    if (!w)
        return FALSE16;
    BOOL was_disabled = (w->style & WS_DISABLED) ? TRUE16 : FALSE16;
    if (enable)
        w->style &= ~WS_DISABLED;
    else
        w->style |= WS_DISABLED;
    if (!enable && (state().focus == hwnd || IsChild(hwnd, state().focus)))
        SetFocus(0);
    if (static_cast<bool>(was_disabled) == static_cast<bool>(enable)) {
        SendMessage(hwnd, WM_ENABLE, enable ? 1 : 0, 0);
        if (is_visible(*w))
            invalidate_client(*w, nullptr, true);
    }
    return was_disabled;
}

BOOL IsWindowEnabled(HWND hwnd) {
    Window* w = find_window(hwnd);
    return w && !(w->style & WS_DISABLED) ? TRUE16 : FALSE16;
}

HWND SetCapture(HWND hwnd) {
    HWND old = state().capture;
    state().capture = find_window(hwnd) ? hwnd : 0;
    return old;
}

void ReleaseCapture() { state().capture = 0; }
HWND GetCapture() { return state().capture; }
HWND GetSysModalWindow() { return find_window(state().sys_modal) ? state().sys_modal : 0; }

HWND SetSysModalWindow(HWND hwnd) {
    HWND old = GetSysModalWindow();
    state().sys_modal = find_window(hwnd) ? hwnd : 0;
    return old;
}
