// A window's own scroll bars: where a press lands on them, and the drag of the thumb.
//
// Along the bar lie an arrow box at each end, each as long as the bar is wide (16 pixels), and
// between them the shaft, in which the thumb (as long as an arrow box) slides from just below
// the top arrow (the range's minimum) to one arrow box short of the bottom arrow (its maximum).
#include "platform/user/detail/scroll_bars.h"

#include <algorithm>

#include "platform/user/detail/modal_loop.h"
#include "platform/user/detail/window_manager.h"
#include "platform/user/message_queue.h"
#include "platform/user/window.h"

namespace lv::user::detail {

namespace {

constexpr int ARROW = 16;

struct BarGeometry {
    int start = 0;   // screen coordinate of the bar's first pixel along it
    int length = 0;  // its length in pixels
    int min = 0, max = 0, pos = 0;

    int range() const { return max - min; }
    // Pixels the thumb can travel.
    int travel() const { return std::max(1, length - 3 * ARROW); }
    // Offset of the thumb's first pixel from the bar's start.
    int thumb() const { return ARROW + (range() > 0 ? (pos - min) * travel() / range() : 0); }
    // The position a thumb starting at `offset` stands for, rounded to the nearest, in the range.
    int position_at(int offset) const {
        if (range() <= 0)
            return min;
        int along = std::clamp(offset - ARROW, 0, travel());
        return min + (along * range() + travel() / 2) / travel();
    }
};

BarGeometry geometry(const Window& w, bool vertical) {
    RECT c = client_rect_on_screen(w);
    int bar = vertical ? 0 : 1;
    BarGeometry g;
    g.start = vertical ? c.top : c.left;
    g.length = vertical ? c.bottom - c.top : c.right - c.left;
    g.min = std::min(w.scroll_min[bar], w.scroll_max[bar]);
    g.max = std::max(w.scroll_min[bar], w.scroll_max[bar]);
    g.pos = std::clamp<int>(w.scroll_pos[bar], g.min, g.max);
    return g;
}

// The drag of the thumb: a modal loop of the window's task with the mouse captured, until the
// left button goes up. Other input that arrives meanwhile is dropped; windows are painted.
void drag_thumb(HWND hwnd, bool vertical, const BarGeometry& g, int grab) {
    WORD message = vertical ? WM_VSCROLL : WM_HSCROLL;
    HWND old_capture = SetCapture(hwnd);
    Task& self = current_task();
    int last = g.pos;
    for (;;) {
        MSG m;
        bool input = next_modal_input(self, &m, "a scroll bar");
        if (!find_window(hwnd))
            return;
        if (!input || (m.message != WM_MOUSEMOVE && m.message != WM_LBUTTONUP))
            continue;
        int position = g.position_at((vertical ? m.pt.y : m.pt.x) - g.start - grab);
        if (m.message == WM_LBUTTONUP) {
            SendMessage(hwnd, message, SB_THUMBPOSITION, MAKELPARAM(static_cast<WORD>(position), 0));
            break;
        }
        if (position != last) {
            SendMessage(hwnd, message, SB_THUMBTRACK, MAKELPARAM(static_cast<WORD>(position), 0));
            last = position;
        }
    }
    SetCapture(old_capture);
}

}  // namespace

void press_on_scroll_bar(HWND hwnd, bool vertical, POINT at) {
    Window* w = find_window(hwnd);
    if (!w)
        return;
    BarGeometry g = geometry(*w, vertical);
    int along = (vertical ? at.y : at.x) - g.start;
    WORD message = vertical ? WM_VSCROLL : WM_HSCROLL;
    int thumb = g.thumb();
    if (along < ARROW)
        SendMessage(hwnd, message, SB_LINEUP, 0);
    else if (along >= g.length - ARROW)
        SendMessage(hwnd, message, SB_LINEDOWN, 0);
    else if (along < thumb)
        SendMessage(hwnd, message, SB_PAGEUP, 0);
    else if (along >= thumb + ARROW)
        SendMessage(hwnd, message, SB_PAGEDOWN, 0);
    else
        drag_thumb(hwnd, vertical, g, along - thumb);
    if (find_window(hwnd))
        SendMessage(hwnd, message, SB_ENDSCROLL, 0);
}

}  // namespace lv::user::detail
