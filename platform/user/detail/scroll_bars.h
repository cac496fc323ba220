#pragma once
// Private to platform/user: scroll bars, both a window's own (WS_VSCROLL, WS_HSCROLL) and the
// "scrollbar" control. Along a bar lie an arrow box at each end, each SCROLL_ARROW pixels long,
// and between them the shaft, in which the thumb (as long as an arrow box) slides from just
// past the first arrow (the range's minimum) to one arrow box short of the last (its maximum).
#include "platform/user/detail/user_state.h"

namespace lv::user::detail {

inline constexpr int SCROLL_ARROW = 16;

// Offset of the thumb's first pixel from the start of a bar `length` pixels long.
int scroll_thumb_offset(int length, int min, int max, int pos);
// Draws a bar into `bar` (DC coordinates): the shaft in `shaft`, framed in black, the arrow
// boxes with their arrows and the thumb, white and framed. A bar too short for the arrows and
// the thumb shows the shaft alone.
void draw_scroll_bar(HDC dc, RECT bar, bool vertical, COLORREF shaft, int min, int max, int pos);

// A press on a window's own scroll bar at a screen point (DefWindowProc's WM_NCLBUTTONDOWN with
// HTVSCROLL or HTHSCROLL). The arrow at either end scrolls a line (SB_LINEUP, SB_LINEDOWN), the
// shaft above or below the thumb a page (SB_PAGEUP, SB_PAGEDOWN); a press on the thumb drags it
// until the button is released: each move that changes the position it stands for sends
// SB_THUMBTRACK, the release SB_THUMBPOSITION, both with the position in lParam's low word.
// Every press ends with SB_ENDSCROLL. The window moves its own thumb (SetScrollPos) if it wants.
void press_on_scroll_bar(HWND hwnd, bool vertical, POINT at);
// The same for a press on a scroll-bar control at a point of its client area: its parent hears
// the messages, with the control in lParam's high word.
void press_on_scroll_bar_control(HWND control, bool vertical, POINT client_point);

}  // namespace lv::user::detail
