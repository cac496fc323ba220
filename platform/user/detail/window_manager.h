#pragma once
// Private to platform/user: screen ownership and the drawing of window frames.
#include "platform/user/detail/user_state.h"

namespace lv::user::detail {

// Marks the screen layout changed (a window shown, hidden, moved, raised or destroyed). The
// next call to update_screen_layout() works out which window owns each screen pixel of the
// areas reported changed, paints the desktop where it shows again, and invalidates what each
// window newly shows. Without an area: the whole screen.
void screen_layout_changed();
// A change whose pixels changing hands all lie inside `area` (screen coordinates): report
// the place of each window concerned before and after the change.
void screen_layout_changed(RECT area);
// The same for a change to `w` alone (shown, hidden, destroyed, raised) that leaves it where it
// is: its window rectangle; nothing when `w` is a child of a window that does not show, for
// then neither before nor after does `w` own a pixel.
void screen_layout_changed(const Window& w);
// The same for a change that may also have moved `w` (or made it an icon, or a window again)
// from the screen rectangle `was`.
void screen_layout_changed(const Window& w, RECT was);
// The owners are known to be right as they stand (a fresh screen without windows).
void screen_layout_settled();
void update_screen_layout();
// Draws the frame, caption and menu bar of a visible window, clipped to what it owns.
void paint_non_client(Window& w);
// A group box frames the controls it surrounds and lies under them, for the screen and for
// the mouse, whatever the order of the siblings.
bool is_group_box(const Window& w);
// The window that owns a screen pixel (0: the desktop).
HWND screen_owner(INT16 x, INT16 y);
// The clip rectangle of a DC on the window: its client area (or whole window) on the screen.
RECT window_dc_area(const Window& w, bool whole_window);
// Adds a client-coordinate rectangle to a window's update area.
void invalidate_client(Window& w, const RECT* client_rect, bool erase);

// icon_area.cpp: minimised top-level windows show as icons in slots along the bottom of the
// screen, from the bottom-left corner left to right, then a row higher.
// True for a top-level window shown as an icon (WS_MINIMIZE with a slot).
inline bool shows_as_icon(const Window& w) {
    return !(w.style & WS_CHILD) && (w.style & WS_MINIMIZE) && w.icon_slot >= 0;
}
// The first slot no other iconic window holds.
INT16 free_icon_slot(HWND for_window);
// Screen rectangle of the icon picture in a slot (SM_CXICON x SM_CYICON).
RECT icon_slot_rect(INT16 slot);
// The part of an icon given to the window's client area: all of it when the class has no
// icon (the window paints itself inside a one-pixel frame the system draws), none (an empty
// rectangle at its corner) when the system draws the class icon.
RECT icon_client_rect(const Window& w);
// Draws an icon's picture (the class icon, or the frame of a class without one) and its title.
void paint_icon(Window& w);
// Draws the titles of the shown icons below them on the desktop and clears those that went
// (restored, hidden, destroyed windows); called after each screen layout change.
void refresh_icon_titles();

// window_activation.cpp: the top-level window a window belongs to; WM_ACTIVATE to a window;
// raising a window to the top of its siblings; the window to activate when `leaving` goes.
HWND top_level_of(HWND hwnd);
void send_activate(HWND hwnd, WPARAM how, HWND other);
void raise(HWND hwnd);
HWND next_active(HWND leaving);
// The focus leaves its window (going away or hidden): WM_KILLFOCUS is sent, nobody has the focus.
void drop_focus();

// Menu tracking lives in menu.cpp; DefWindowProc reaches it through these.
void track_menu_bar_with_mouse(HWND hwnd, POINT screen_point);
void track_menu_with_key(HWND hwnd, WORD key);

}  // namespace lv::user::detail
