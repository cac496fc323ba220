#pragma once
// Private to platform/user: screen ownership and the drawing of window frames.
#include "platform/user/detail/user_state.h"

namespace lv::user::detail {

// Marks the screen layout changed (a window shown, hidden, moved, raised or destroyed). The
// next call to update_screen_layout() works out which window owns each screen pixel, paints
// the desktop where it shows again, and invalidates what each window newly shows.
void screen_layout_changed();
void update_screen_layout();
// Draws the frame, caption and menu bar of a visible window, clipped to what it owns.
void paint_non_client(Window& w);
// The window that owns a screen pixel (0: the desktop).
HWND screen_owner(INT16 x, INT16 y);
// The clip rectangle of a DC on the window: its client area (or whole window) on the screen.
RECT window_dc_area(const Window& w, bool whole_window);
// Adds a client-coordinate rectangle to a window's update area.
void invalidate_client(Window& w, const RECT* client_rect, bool erase);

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
