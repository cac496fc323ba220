// The "scrollbar" class, and the scroll-bar calls that serve it and a window's own bars alike:
// the range and position live in the window (SB_CTL keeps them in the vertical slot).
#include <algorithm>

#include "platform/user/controls.h"
#include "platform/user/detail/control_classes.h"
#include "platform/user/detail/control_helpers.h"
#include "platform/user/detail/scroll_bars.h"
#include "platform/user/detail/window_manager.h"

namespace lv::user::detail {
namespace {

// The point is packed with x in the low word and y in the high word; the INT16 casts keep negative
// coordinates negative.
void on_button_down(HWND hwnd, bool vertical, LPARAM lParam) {
    POINT at{static_cast<INT16>(LOWORD(static_cast<uint32_t>(lParam))),
             static_cast<INT16>(HIWORD(static_cast<uint32_t>(lParam)))};
    press_on_scroll_bar_control(hwnd, vertical, at);
}

// Index 0 is the slot that SB_CTL selects in the calls below.
void paint(const Window& w, bool vertical, HDC dc, RECT r) {
    draw_scroll_bar(dc, r, vertical, RGB(0xC0, 0xC0, 0xC0), w.scroll_min[0], w.scroll_max[0], w.scroll_pos[0]);
}

}  // namespace

LRESULT scroll_bar_proc(HWND hwnd, WORD message, WPARAM wParam, LPARAM lParam) {
    Window* w = find_window(hwnd);
    if (!w)
        return 0;
    bool vertical = w->style & SBS_VERT;
    switch (message) {
    // A press on the thumb runs a modal loop that may outlive the window, so `w` is not used after
    // this call.
    case WM_LBUTTONDOWN: on_button_down(hwnd, vertical, lParam); return 0;
    case WM_PAINT: paint_client(hwnd, [&](HDC dc, RECT r) { paint(*w, vertical, dc, r); }); return 0;
    default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

}  // namespace lv::user::detail

using namespace lv::user::detail;

INT16 SetScrollPos(HWND hwnd, INT16 bar, INT16 pos, BOOL redraw) {
    Window* w = find_window(hwnd);
    if (!w)
        return 0;
    int i = bar == SB_HORZ ? 1 : 0;
    INT16 old = w->scroll_pos[i];
    // The ends are sorted first because a range may be given in reverse, and std::clamp needs low
    // before high: with 100 to 0, a position of 120 is stored as 100.
    w->scroll_pos[i] = std::clamp(pos, std::min(w->scroll_min[i], w->scroll_max[i]),
                                  std::max(w->scroll_min[i], w->scroll_max[i]));
    // A control draws its bar in its client area, so that is repainted; a window's own bars belong
    // to its frame.
    if (redraw) {
        if (bar == SB_CTL)
            repaint(hwnd);
        else
            paint_non_client(*w);
    }
    return old;
}

INT16 GetScrollPos(HWND hwnd, INT16 bar) {
    Window* w = find_window(hwnd);
    return w ? w->scroll_pos[bar == SB_HORZ ? 1 : 0] : 0;
}

void SetScrollRange(HWND hwnd, INT16 bar, INT16 min, INT16 max, BOOL redraw) {
    Window* w = find_window(hwnd);
    if (!w)
        return;
    int i = bar == SB_HORZ ? 1 : 0;
    w->scroll_min[i] = min;
    w->scroll_max[i] = max;
    // Passing the present position back fits it to the new range, so 80 becomes 50 under 0 to 50,
    // and does any redrawing.
    SetScrollPos(hwnd, bar, w->scroll_pos[i], redraw);
}

// Either pointer may be null. An unknown window reports 0 for both ends.
void GetScrollRange(HWND hwnd, INT16 bar, INT16* min, INT16* max) {
    Window* w = find_window(hwnd);
    int i = bar == SB_HORZ ? 1 : 0;
    if (min)
        *min = w ? w->scroll_min[i] : 0;
    if (max)
        *max = w ? w->scroll_max[i] : 0;
}
