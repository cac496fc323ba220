// Where windows are: frames, window and client rectangles on the screen, coordinates, moves,
// and which window holds a point.
#include "platform/gdi/gdi.h"
#include "platform/user/detail/user_state.h"
#include "platform/user/detail/window_manager.h"
#include "platform/user/message_queue.h"
#include "platform/user/paint.h"
#include "platform/user/system_metrics.h"
#include "platform/user/window.h"

namespace lv::user::detail {
namespace {

// The frame widths of a style: left/right, top (with caption) and bottom.
struct Frame {
    INT16 x = 0, top = 0, bottom = 0;
};

// The system metrics the parts of a window are made of; they follow the display alone, and
// are read again when it changes.
struct PartMetrics {
    INT16 cx_border = 0, cy_border = 0, cy_caption = 0, cx_dlg_frame = 0, cy_dlg_frame = 0, cy_menu = 0, cx_vscroll = 0,
          cy_hscroll = 0;
};

// The `read` flag forces the first reading even when the display is Ega, the value `read_for`
// starts with. After that the metrics are fetched again only when the display differs from the one
// they were read for.
const PartMetrics& part_metrics() {
    static PartMetrics m;
    static bool read = false;
    static lv::gdi::Display read_for = lv::gdi::Display::Ega;
    if (!read || read_for != lv::gdi::display()) {
        read = true;
        read_for = lv::gdi::display();
        auto metric = [](int index) { return static_cast<INT16>(GetSystemMetrics(index)); };
        m = PartMetrics{metric(SM_CXBORDER),   metric(SM_CYBORDER), metric(SM_CYCAPTION), metric(SM_CXDLGFRAME),
                        metric(SM_CYDLGFRAME), metric(SM_CYMENU),   metric(SM_CXVSCROLL), metric(SM_CYHSCROLL)};
    }
    return m;
}

Frame frame_of(DWORD style, bool menu) {
    const PartMetrics& m = part_metrics();
    Frame f;
    // WS_CAPTION is WS_BORDER and WS_DLGFRAME together, so the whole mask is compared, and before
    // the other two; a plain bit test would take a bordered window for a captioned one.
    if ((style & WS_CAPTION) == WS_CAPTION) {
        f.x = m.cx_border;
        f.bottom = m.cy_border;
        // The caption height stands in for the top border and is not added to it.
        f.top = m.cy_caption;
    } else if (style & WS_DLGFRAME) {
        f.x = m.cx_dlg_frame;
        f.top = f.bottom = m.cy_dlg_frame;
    } else if (style & WS_BORDER) {
        f.x = m.cx_border;
        f.top = f.bottom = m.cy_border;
    }
    // The sizing band adds 3 pixels inside whatever border the style has, so a 1-pixel border
    // makes 4. paint_non_client draws its band with the same 3; the two must change together.
    if (style & WS_THICKFRAME) {
        f.x = static_cast<INT16>(f.x + 3);
        f.top = static_cast<INT16>(f.top + 3);
        f.bottom = static_cast<INT16>(f.bottom + 3);
    }
    if (menu)
        f.top = static_cast<INT16>(f.top + m.cy_menu);
    return f;
}

bool has_menu_bar(const Window& w) { return is_top_level(w) && w.menu != 0; }

}  // namespace

// Works from the frame alone, without the window's place on the screen, so no parent is looked up.
// Scroll bars do not matter here, as they take space only at the right and bottom.
POINT client_offset(const Window& w) {
    if (shows_as_icon(w)) {
        RECT icon = icon_slot_rect(w.icon_slot), client = icon_client_rect(w);
        return POINT{static_cast<INT16>(client.left - icon.left), static_cast<INT16>(client.top - icon.top)};
    }
    Frame f = frame_of(w.style, has_menu_bar(w));
    return POINT{f.x, f.top};
}

// A child's rect is relative to its parent's client area, so this and client_rect_on_screen call
// each other up to the top-level window. A child at (10, 20) in a client area that starts at (100,
// 50) lies at (110, 70).
RECT window_rect_on_screen(const Window& w) {
    if (shows_as_icon(w))
        return icon_slot_rect(w.icon_slot);
    RECT r = w.rect;
    if (!is_top_level(w)) {
        if (const Window* p = find_window(w.parent)) {
            RECT pc = client_rect_on_screen(*p);
            OffsetRect(&r, pc.left, pc.top);
        }
    }
    return r;
}

RECT client_rect_on_screen(const Window& w) {
    if (shows_as_icon(w))
        return icon_client_rect(w);
    RECT r = window_rect_on_screen(w);
    Frame f = frame_of(w.style, has_menu_bar(w));
    r.left = static_cast<INT16>(r.left + f.x);
    r.right = static_cast<INT16>(r.right - f.x);
    r.top = static_cast<INT16>(r.top + f.top);
    r.bottom = static_cast<INT16>(r.bottom - f.bottom);
    if (w.style & WS_VSCROLL)
        r.right = static_cast<INT16>(r.right - part_metrics().cx_vscroll);
    if (w.style & WS_HSCROLL)
        r.bottom = static_cast<INT16>(r.bottom - part_metrics().cy_hscroll);
    // A window smaller than its frame gets an empty client area, not an inverted one: 5 pixels
    // wide with 4 on each side gives left 4 and right 1, and right becomes 4.
    if (r.right < r.left)
        r.right = r.left;
    if (r.bottom < r.top)
        r.bottom = r.top;
    return r;
}

// A window counts as visible only if it and each parent up to the top-level window have
// WS_VISIBLE. A parent that can't be found makes it hidden.
bool is_visible(const Window& w) {
    const Window* p = &w;
    while (p) {
        if (!(p->style & WS_VISIBLE))
            return false;
        if (is_top_level(*p))
            return true;
        p = find_window(p->parent);
    }
    return false;
}

// Takes client coordinates, null meaning the whole client area, and clips to that area. If nothing
// is left, no flag is set. An erase asked for earlier stays pending when a later call passes
// false.
void invalidate_client(Window& w, const RECT* client_rect, bool erase) {
    RECT all = client_rect_on_screen(w);
    // Moves the rectangle to the origin: (100, 50, 300, 200) becomes (0, 0, 200, 150).
    OffsetRect(&all, static_cast<INT16>(-all.left), static_cast<INT16>(-all.top));
    RECT r = all;
    if (client_rect)
        IntersectRect(&r, client_rect, &all);
    if (IsRectEmpty(&r))
        return;
    w.update.add(r);
    state().paint_pending = true;
    if (erase)
        w.erase_pending = true;
}

}  // namespace lv::user::detail

using namespace lv::user::detail;

void GetWindowRect(HWND hwnd, RECT* out) {
    Window* w = find_window(hwnd);
    if (!out)
        return;
    // A handle without a window stands for the whole screen, here and in GetClientRect.
    if (!w) {
        *out = RECT{0, 0, static_cast<INT16>(GetSystemMetrics(SM_CXSCREEN)),
                    static_cast<INT16>(GetSystemMetrics(SM_CYSCREEN))};
        return;
    }
    *out = window_rect_on_screen(*w);
}

void GetClientRect(HWND hwnd, RECT* out) {
    if (!out)
        return;
    Window* w = find_window(hwnd);
    if (!w) {
        *out = RECT{0, 0, static_cast<INT16>(GetSystemMetrics(SM_CXSCREEN)),
                    static_cast<INT16>(GetSystemMetrics(SM_CYSCREEN))};
        return;
    }
    // Left and top are always 0, so callers can read right and bottom as width and height, as the
    // WM_SIZE senders do.
    RECT r = client_rect_on_screen(*w);
    *out = RECT{0, 0, static_cast<INT16>(r.right - r.left), static_cast<INT16>(r.bottom - r.top)};
}

void ClientToScreen(HWND hwnd, POINT* p) {
    Window* w = find_window(hwnd);
    if (!w || !p)
        return;
    RECT r = client_rect_on_screen(*w);
    p->x = static_cast<INT16>(p->x + r.left);
    p->y = static_cast<INT16>(p->y + r.top);
}

void ScreenToClient(HWND hwnd, POINT* p) {
    Window* w = find_window(hwnd);
    if (!w || !p)
        return;
    RECT r = client_rect_on_screen(*w);
    p->x = static_cast<INT16>(p->x - r.left);
    p->y = static_cast<INT16>(p->y - r.top);
}

// Grows a client rectangle by the same frame client_rect_on_screen takes off, but leaves no room
// for scroll bars.
void AdjustWindowRect(RECT* rect, DWORD style, BOOL menu) {
    if (!rect)
        return;
    Frame f = frame_of(style, menu != 0);
    rect->left = static_cast<INT16>(rect->left - f.x);
    rect->right = static_cast<INT16>(rect->right + f.x);
    rect->top = static_cast<INT16>(rect->top - f.top);
    rect->bottom = static_cast<INT16>(rect->bottom + f.bottom);
}

void MoveWindow(HWND hwnd, INT16 x, INT16 y, INT16 cx, INT16 cy, BOOL repaint) {
    Window* w = find_window(hwnd);
    if (!w)
        return;
    RECT old = w->rect;
    // Taken before the rect changes: the layout update needs the old place as well as the new,
    // since windows uncovered there must paint.
    const RECT before = window_rect_on_screen(*w);
    w->rect = RECT{x, y, static_cast<INT16>(x + cx), static_cast<INT16>(y + cy)};
    bool resized = (old.right - old.left) != cx || (old.bottom - old.top) != cy;
    if (is_visible(*w))
        screen_layout_changed(*w, before);
    if (old.left != x || old.top != y)
        SendMessage(hwnd, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)));
    if (resized) {
        RECT c;
        GetClientRect(hwnd, &c);
        SendMessage(hwnd, WM_SIZE, 0, MAKELPARAM(static_cast<WORD>(c.right), static_cast<WORD>(c.bottom)));
    }
    // Separate from the layout update, which invalidates only pixels that change owner; a window
    // that shrinks in place gains none.
    if (repaint && is_visible(*w)) {
        invalidate_client(*w, nullptr, true);
    }
    update_screen_layout();
}

namespace {

// The shown child of `parent` under screen point `p`, topmost first; a group box (the smallest
// that holds it) only where no other child is; 0 for none.
HWND child_at(const Window& parent, POINT p) {
    HWND box = 0;
    for (HWND c : parent.children) {
        Window* w = find_window(c);
        if (!w || !(w->style & WS_VISIBLE))
            continue;
        RECT r = window_rect_on_screen(*w);
        if (!PtInRect(&r, p))
            continue;
        // Children are kept topmost first, so the first one that is not a group box wins, even
        // over a box found earlier.
        if (!is_group_box(*w))
            return c;
        const Window* b = box ? find_window(box) : nullptr;
        // paint_tree orders boxes by the same area, larger ones underneath, so the two must agree.
        // Of a 200 by 100 box (20000) and a 50 by 40 box inside it (2000), the inner one is taken.
        auto area = [](const Window& x) {
            return static_cast<long>(x.rect.right - x.rect.left) * (x.rect.bottom - x.rect.top);
        };
        if (!b || area(*w) < area(*b))
            box = c;  // the smallest box holding the point lies on top
    }
    return box;
}

}  // namespace

// Looks one level down only. A point over no child gives the parent itself, even outside its
// client area; 0 means there is no such parent.
HWND ChildWindowFromPoint(HWND parent, POINT client_point) {
    Window* p = find_window(parent);
    if (!p)
        return 0;
    if (Window* top = find_window(top_level_of(parent)); top && shows_as_icon(*top))
        return parent;  // the children of an icon are not shown
    POINT screen = client_point;
    ClientToScreen(parent, &screen);
    if (HWND c = child_at(*p, screen))
        return c;
    return parent;
}

HWND WindowFromPoint(POINT p) {
    for (HWND h : state().top_level) {
        Window* w = find_window(h);
        if (!w || !is_visible(*w))
            continue;
        RECT r = window_rect_on_screen(*w);
        if (!PtInRect(&r, p))
            continue;
        // Descend into the children that hold the point (an icon shows none).
        HWND found = h;
        // `w` stays the top-level window while `found` moves down. A point on the frame, menu bar
        // or scroll bars lies outside the client area, so the descent stops at the window that has
        // them.
        while (!shows_as_icon(*w)) {
            Window* fw = find_window(found);
            RECT cr = client_rect_on_screen(*fw);
            if (!PtInRect(&cr, p))
                break;
            HWND next = child_at(*fw, p);
            if (!next)
                break;
            found = next;
        }
        return found;
    }
    // No window holds the point: it is the desktop, which the ownership map also marks with 0.
    return 0;
}
