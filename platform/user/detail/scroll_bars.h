#pragma once
// Private to platform/user: the scroll bars a window has by its WS_VSCROLL and WS_HSCROLL styles.
#include "platform/user/detail/user_state.h"

namespace lv::user::detail {

// A press on a window's own scroll bar at a screen point (DefWindowProc's WM_NCLBUTTONDOWN with
// HTVSCROLL or HTHSCROLL). The arrow at either end scrolls a line (SB_LINEUP, SB_LINEDOWN), the
// shaft above or below the thumb a page (SB_PAGEUP, SB_PAGEDOWN); a press on the thumb drags it
// until the button is released: each move that changes the position it stands for sends
// SB_THUMBTRACK, the release SB_THUMBPOSITION, both with the position in lParam's low word.
// Every press ends with SB_ENDSCROLL. The window moves its own thumb (SetScrollPos) if it wants.
void press_on_scroll_bar(HWND hwnd, bool vertical, POINT at);

}  // namespace lv::user::detail
