// Scroll bars, a window's own and the scroll-bar control: where a press lands on them, and the
// drag of the thumb.
#include "platform/user/detail/scroll_bars.h"

#include <algorithm>

#include "platform/gdi/gdi.h"
#include "platform/user/detail/modal_loop.h"
#include "platform/user/detail/window_manager.h"
#include "platform/user/message_queue.h"
#include "platform/user/window.h"

namespace lv::user::detail {

namespace {

constexpr int ARROW = SCROLL_ARROW;

// One press on a bar: who hears of it, and where the bar lies along its direction.
struct BarPress {
    HWND notify = 0;   // the window that gets WM_VSCROLL/WM_HSCROLL
    HWND control = 0;  // the scroll-bar control (lParam's high word), 0 for a window's own bar
    HWND capture = 0;  // the window that holds the mouse while the thumb is dragged
    bool vertical = true;
    int start = 0;   // screen coordinate of the bar's first pixel along it
    int length = 0;  // its length in pixels
    int min = 0, max = 0, pos = 0;

    int range() const { return max - min; }
    // Pixels the thumb can travel.
    int travel() const { return std::max(1, length - 3 * ARROW); }
    int thumb() const { return scroll_thumb_offset(length, min, max, pos); }
    // The position a thumb starting at `offset` stands for, rounded to the nearest, in the range.
    int position_at(int offset) const {
        if (range() <= 0)
            return min;
        int along = std::clamp(offset - ARROW, 0, travel());
        return min + (along * range() + travel() / 2) / travel();
    }
    void send(WPARAM code, int position = 0) const {
        SendMessage(notify, vertical ? WM_VSCROLL : WM_HSCROLL, code, MAKELPARAM(static_cast<WORD>(position), control));
    }
};

void set_range(BarPress& b, const Window& w, int index) {
    b.min = std::min(w.scroll_min[index], w.scroll_max[index]);
    b.max = std::max(w.scroll_min[index], w.scroll_max[index]);
    b.pos = std::clamp<int>(w.scroll_pos[index], b.min, b.max);
}

// The drag of the thumb: a modal loop of the task with the mouse captured, until the left
// button goes up. Other input that arrives meanwhile is dropped; windows are painted.
void drag_thumb(const BarPress& b, int grab) {
    HWND old_capture = SetCapture(b.capture);
    Task& self = current_task();
    int last = b.pos;
    for (;;) {
        MSG m;
        bool input = next_modal_input(self, &m, "a scroll bar");
        if (!find_window(b.capture) || !find_window(b.notify))
            return;
        if (!input || (m.message != WM_MOUSEMOVE && m.message != WM_LBUTTONUP))
            continue;
        int position = b.position_at((b.vertical ? m.pt.y : m.pt.x) - b.start - grab);
        if (m.message == WM_LBUTTONUP) {
            b.send(SB_THUMBPOSITION, position);
            break;
        }
        if (position != last) {
            b.send(SB_THUMBTRACK, position);
            last = position;
        }
    }
    SetCapture(old_capture);
}

void press(const BarPress& b, POINT at) {
    int along = (b.vertical ? at.y : at.x) - b.start;
    int thumb = b.thumb();
    if (along < ARROW)
        b.send(SB_LINEUP);
    else if (along >= b.length - ARROW)
        b.send(SB_LINEDOWN);
    else if (along < thumb)
        b.send(SB_PAGEUP);
    else if (along >= thumb + ARROW)
        b.send(SB_PAGEDOWN);
    else
        drag_thumb(b, along - thumb);
    if (find_window(b.notify))
        b.send(SB_ENDSCROLL);
}

}  // namespace

int scroll_thumb_offset(int length, int min, int max, int pos) {
    int lo = std::min(min, max), hi = std::max(min, max);
    int travel = std::max(1, length - 3 * ARROW);
    return ARROW + (hi > lo ? (std::clamp(pos, lo, hi) - lo) * travel / (hi - lo) : 0);
}

void draw_scroll_bar(HDC dc, RECT bar, bool vertical, COLORREF shaft, int min, int max, int pos) {
    HBRUSH fill = CreateSolidBrush(shaft);
    FillRect(dc, &bar, fill);
    DeleteObject(fill);
    HBRUSH black = GetStockObject(BLACK_BRUSH);
    FrameRect(dc, &bar, black);
    const int length = vertical ? bar.bottom - bar.top : bar.right - bar.left;
    if (length < 3 * ARROW)
        return;
    // A box `from` pixels along the bar, one arrow box long, across its whole width.
    auto box = [&](int from) {
        RECT b = vertical ? RECT{bar.left, static_cast<INT16>(bar.top + from), bar.right,
                                 static_cast<INT16>(bar.top + from + ARROW)}
                          : RECT{static_cast<INT16>(bar.left + from), bar.top,
                                 static_cast<INT16>(bar.left + from + ARROW), bar.bottom};
        FillRect(dc, &b, GetStockObject(WHITE_BRUSH));
        FrameRect(dc, &b, black);
        return b;
    };
    // A small black triangle in the middle of an arrow box, pointing away from the shaft.
    auto arrow = [&](RECT b, bool towards_start) {
        const int cx = (b.left + b.right) / 2, cy = (b.top + b.bottom) / 2;
        for (int i = 0; i < 4; ++i) {
            int along = towards_start ? -2 + i : 1 - i;  // the tip first, then wider rows
            RECT row = vertical ? RECT{static_cast<INT16>(cx - i), static_cast<INT16>(cy + along),
                                       static_cast<INT16>(cx + i + 1), static_cast<INT16>(cy + along + 1)}
                                : RECT{static_cast<INT16>(cx + along), static_cast<INT16>(cy - i),
                                       static_cast<INT16>(cx + along + 1), static_cast<INT16>(cy + i + 1)};
            FillRect(dc, &row, black);
        }
    };
    arrow(box(0), true);
    arrow(box(length - ARROW), false);
    box(scroll_thumb_offset(length, min, max, pos));
}

namespace {

// A press on a bar that runs along the client area of `w` (a window's own bar lies beside it,
// a control's bar is the whole of it).
BarPress bar_along(const Window& w, bool vertical) {
    RECT c = client_rect_on_screen(w);
    BarPress b;
    b.vertical = vertical;
    b.start = vertical ? c.top : c.left;
    b.length = vertical ? c.bottom - c.top : c.right - c.left;
    return b;
}

}  // namespace

void press_on_scroll_bar(HWND hwnd, bool vertical, POINT at) {
    Window* w = find_window(hwnd);
    if (!w)
        return;
    BarPress b = bar_along(*w, vertical);
    b.notify = b.capture = hwnd;
    set_range(b, *w, vertical ? 0 : 1);
    press(b, at);
}

void press_on_scroll_bar_control(HWND control, bool vertical, POINT client_point) {
    Window* w = find_window(control);
    if (!w)
        return;
    BarPress b = bar_along(*w, vertical);
    b.notify = w->parent;
    b.control = b.capture = control;
    set_range(b, *w, 0);  // a control keeps its range in the first slot
    ClientToScreen(control, &client_point);
    press(b, client_point);
}

}  // namespace lv::user::detail
