/*
 * Turns windows into device contexts on the screen and carries each window's invalid region from
 * invalidation to painting. InvalidateRect and ScrollWindow add to a window's `update` region,
 * UpdateWindow sends WM_PAINT while that region is not empty, and BeginPaint takes the region out
 * of the window and clips the DC to it until EndPaint releases the DC. Screen positions depend on
 * the current window layout, so the calls that hand out DCs or move bits run update_screen_layout
 * before they read a rectangle. The current cursor and the paint counts live in one shared
 * PaintState, apart from the windows themselves.
 */
#include "platform/user/paint.h"

#include <algorithm>
#include <map>
#include <utility>

#include "platform/byte_io.h"
#include "platform/gdi/screen.h"
#include "platform/gdi/window_dc.h"
#include "platform/kernel/global_memory.h"
#include "platform/kernel/resource.h"
#include "platform/user/detail/user_state.h"
#include "platform/user/detail/window_manager.h"
#include "platform/user/message_queue.h"
#include "platform/user/window.h"

using namespace lv::user::detail;

namespace {

struct PaintState {
    HCURSOR cursor = 0;
    std::map<HWND, int> paints;
};

PaintState& ps_state() {
    static PaintState s;
    return s;
}

// `r` is a copy, so the caller's rectangle stays in client coordinates.
RECT to_screen(const Window& w, RECT r) {
    RECT c = client_rect_on_screen(w);
    OffsetRect(&r, c.left, c.top);
    return r;
}

// Draws a window's frame again and invalidates all of it and of its children.
void redraw_whole(HWND hwnd) {
    Window* w = find_window(hwnd);
    if (!w)
        return;
    paint_non_client(*w);
    invalidate_client(*w, nullptr, true);
    // The handles are copied and each is looked up again in the recursive call, so a child that no
    // longer exists is skipped.
    std::vector<HWND> children = w->children;
    for (HWND c : children)
        redraw_whole(c);
}

}  // namespace

namespace lv::user::detail {

void reset_paint_state() { ps_state() = PaintState{}; }

}  // namespace lv::user::detail

HDC GetDC(HWND hwnd) {
    update_screen_layout();
    // Handle 0 means the whole screen with its origin at (0, 0), while a handle that names no
    // window gives 0.
    if (hwnd == 0) {
        RECT all{0, 0, lv::gdi::screen_width(), lv::gdi::screen_height()};
        return lv::gdi::create_screen_dc(POINT{0, 0}, all, lv::gdi::ANY_OWNER);
    }
    Window* w = find_window(hwnd);
    if (!w)
        return 0;
    RECT c = client_rect_on_screen(*w);
    return lv::gdi::create_screen_dc(POINT{c.left, c.top}, c, hwnd);
}

// Unlike GetDC, an unknown handle falls back to a DC on the whole screen. The origin is the
// window's outer corner, so the frame can be drawn at coordinates from (0, 0).
HDC GetWindowDC(HWND hwnd) {
    update_screen_layout();
    Window* w = find_window(hwnd);
    if (!w)
        return GetDC(0);
    RECT r = window_rect_on_screen(*w);
    return lv::gdi::create_screen_dc(POINT{r.left, r.top}, r, hwnd);
}

// The DC alone identifies what to release; the window handle is ignored.
INT16 ReleaseDC(HWND, HDC dc) { return lv::gdi::release_screen_dc(dc) ? 1 : 0; }

HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps) {
    Window* w = find_window(hwnd);
    if (!w || !ps)
        return 0;
    update_screen_layout();
    *ps = PAINTSTRUCT{};
    RECT c = client_rect_on_screen(*w);
    // The region and the erase flag are taken out before WM_ERASEBKGND is sent below, so whatever
    // that handler invalidates stays in the window for the next paint.
    lv::gdi::Region update = std::move(w->update);
    // Cuts off parts outside the present client area. A client area at (100, 50) to (300, 200) on
    // the screen gives (0, 0, 200, 150) here.
    update.intersect(RECT{0, 0, static_cast<INT16>(c.right - c.left), static_cast<INT16>(c.bottom - c.top)});
    bool erase = w->erase_pending;
    w->update.clear();
    w->erase_pending = false;
    ++ps_state().paints[hwnd];
    // Must come before the offset below: rcPaint is in client coordinates, while the DC's clip
    // region is in screen coordinates.
    ps->rcPaint = update.bounds();
    // The DC draws on the invalid pieces themselves, not on their bounding box: what stayed
    // valid between them keeps its pixels whatever the procedure draws.
    update.offset(c.left, c.top);
    HDC dc = lv::gdi::create_screen_dc(POINT{c.left, c.top}, std::move(update), hwnd);
    ps->hdc = dc;
    // A nonzero answer means the procedure erased the background, so fErase becomes FALSE. It is
    // also FALSE when no erasing was pending or no DC could be made.
    if (erase && dc)
        ps->fErase = SendMessage(hwnd, WM_ERASEBKGND, dc, 0) ? FALSE16 : TRUE16;
    else
        ps->fErase = FALSE16;
    return dc;
}

// Only releases the DC. The region was already made valid by BeginPaint, so leaving out EndPaint
// would not bring it back.
void EndPaint(HWND, const PAINTSTRUCT* ps) {
    if (ps)
        lv::gdi::release_screen_dc(ps->hdc);
}

void InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase) {
    // Handle 0 invalidates the whole client area of each existing window, whatever `rect` holds.
    if (hwnd == 0) {
        for (HWND h : lv::user::all_windows())
            if (Window* w = find_window(h))
                invalidate_client(*w, nullptr, erase != 0);
        return;
    }
    Window* w = find_window(hwnd);
    if (!w)
        return;
    invalidate_client(*w, rect, erase != 0);
    // Children lie inside their parent: the part of each under the rectangle is invalid too.
    for (HWND c : w->children) {
        Window* cw = find_window(c);
        if (!cw)
            continue;
        if (!rect) {
            InvalidateRect(c, nullptr, erase);
            continue;
        }
        // Parent and child are compared in screen coordinates, then the overlap is shifted to the
        // child's own. With the parent at (100, 100), `rect` (10, 10, 60, 60) becomes (110, 110,
        // 160, 160); a child covering (150, 150) to (200, 200) gets (0, 0, 10, 10). The recursive
        // call repeats this for grandchildren.
        RECT mine = to_screen(*w, *rect);
        RECT theirs = client_rect_on_screen(*cw);
        RECT overlap;
        if (IntersectRect(&overlap, &mine, &theirs)) {
            OffsetRect(&overlap, static_cast<INT16>(-theirs.left), static_cast<INT16>(-theirs.top));
            InvalidateRect(c, &overlap, erase);
        }
    }
}

void ValidateRect(HWND hwnd, const RECT* rect) {
    Window* w = find_window(hwnd);
    if (!w)
        return;
    if (rect)
        w->update.subtract(*rect);
    else
        w->update.clear();
    // One erase flag serves the whole region, so it is dropped only once nothing is left invalid.
    // Children keep their own regions.
    if (w->update.empty())
        w->erase_pending = false;
}

// Leaves the region as it is, so asking does not validate anything. The last argument is ignored.
BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL) {
    Window* w = find_window(hwnd);
    if (!w)
        return FALSE16;
    if (rect)
        *rect = w->update.bounds();
    return w->update.empty() ? FALSE16 : TRUE16;
}

void UpdateWindow(HWND hwnd) {
    update_screen_layout();
    Window* w = find_window(hwnd);
    // A window that is not visible ends the descent, so its children are not painted either.
    if (!w || !is_visible(*w))
        return;
    if (!w->update.empty())
        SendMessage(hwnd, WM_PAINT, 0, 0);
    std::vector<HWND> children = w->children;
    for (HWND c : children)
        UpdateWindow(c);
}

// Pixels change only inside the scrolled rectangle and the clip (`changed`). Each of them ends
// up invalid when its source lay outside the scrolled rectangle, was not on the screen, or was
// invalid itself; invalid parts outside `changed` stay where they are.
void ScrollWindow(HWND hwnd, INT16 dx, INT16 dy, const RECT* rect, const RECT* clip) {
    Window* w = find_window(hwnd);
    if (!w || (dx == 0 && dy == 0))
        return;
    update_screen_layout();
    RECT c = client_rect_on_screen(*w);
    RECT client{0, 0, static_cast<INT16>(c.right - c.left), static_cast<INT16>(c.bottom - c.top)};
    RECT scrolled = client, changed;
    // Both rectangles are limited to the client area, and a clip outside the scrolled part leaves
    // `changed` empty. Then no bits move, but the children may still be moved below.
    if (rect)
        IntersectRect(&scrolled, rect, &client);
    if (clip)
        IntersectRect(&changed, clip, &scrolled);
    else
        changed = scrolled;

    if (!IsRectEmpty(&changed)) {
        RECT source = scrolled;
        OffsetRect(&source, c.left, c.top);
        lv::gdi::Region area(changed);
        area.offset(c.left, c.top);
        lv::gdi::Region unfilled = lv::gdi::scroll_screen_bits(source, dx, dy, area, hwnd);
        unfilled.offset(-c.left, -c.top);

        // `moved` has to be computed from the old region before `changed` is subtracted from it.
        // With a client area 100 high, dy = -10 and rows 40 to 50 invalid, `moved` is rows 30 to
        // 40; rows 90 to 100, which have no source, come back in `unfilled`.
        lv::gdi::Region moved = w->update;
        moved.intersect(scrolled);
        moved.offset(dx, dy);
        moved.intersect(changed);
        w->update.subtract(changed);
        w->update.add(moved);
        w->update.add(unfilled);
        // The region was edited directly here, not through invalidate_client, so the shared
        // pending flag is raised by hand.
        if (!w->update.empty())
            state().paint_pending = true;
        if (!unfilled.empty())
            w->erase_pending = true;
        if (w->update.empty())
            w->erase_pending = false;
        // A caret in the moved bits moves with them.
        lv::user::CaretState caret = lv::user::caret();
        if (caret.owner == hwnd && PtInRect(&changed, caret.pos))
            SetCaretPos(static_cast<INT16>(caret.pos.x + dx), static_cast<INT16>(caret.pos.y + dy));
    }

    if (!rect && !w->children.empty()) {
        std::vector<HWND> children = w->children;
        // All children are shifted before the first WM_MOVE goes out, so a handler that looks at
        // its siblings finds them in their new places.
        for (HWND h : children)
            if (Window* child = find_window(h))
                OffsetRect(&child->rect, dx, dy);
        // Handles are looked up again because a WM_MOVE handler may have destroyed some of them.
        for (HWND h : children)
            if (Window* child = find_window(h))
                SendMessage(h, WM_MOVE, 0,
                            MAKELPARAM(static_cast<WORD>(child->rect.left), static_cast<WORD>(child->rect.top)));
        // The new layout gives back to the parent what the children leave (to be painted);
        // the children, whose own bits did not move, are drawn again whole with theirs.
        screen_layout_changed(client_rect_on_screen(*w));  // where the children show
        update_screen_layout();
        for (HWND h : children)
            redraw_whole(h);
    }
}

DWORD GetSysColor(INT16 index) {
    switch (index) {
    case COLOR_BACKGROUND:
    case COLOR_ACTIVEBORDER:
    case COLOR_INACTIVEBORDER: return lv::gdi::DESKTOP_COLOUR;
    case COLOR_ACTIVECAPTION: return RGB(0, 0, 0x80);
    case COLOR_INACTIVECAPTION: return RGB(255, 255, 255);
    case COLOR_CAPTIONTEXT: return RGB(255, 255, 255);
    case COLOR_HIGHLIGHT: return RGB(0, 0, 0);
    case COLOR_HIGHLIGHTTEXT: return RGB(255, 255, 255);
    case COLOR_BTNFACE: return RGB(255, 255, 255);
    case COLOR_BTNSHADOW: return RGB(0x80, 0x80, 0x80);
    case COLOR_GRAYTEXT: return RGB(0x80, 0x80, 0x80);
    case COLOR_SCROLLBAR: return RGB(0xC0, 0xC0, 0xC0);
    case COLOR_APPWORKSPACE: return RGB(255, 255, 255);
    case COLOR_MENU:
    case COLOR_WINDOW: return RGB(255, 255, 255);
    default: return RGB(0, 0, 0);  // frames and texts
    }
}

HCURSOR LoadCursor(HINSTANCE, const char* name) {
    // The name is a number carried in a pointer and is not read as text: 32512 gives handle 1,
    // 32514 gives 3, and anything outside 32512 to 32516 gives 0.
    auto id = reinterpret_cast<uintptr_t>(name);
    if (id >= 32512 && id <= 32516)
        return static_cast<HCURSOR>(id - 32512 + 1);
    return 0;
}

HCURSOR SetCursor(HCURSOR cursor) {
    HCURSOR old = ps_state().cursor;
    ps_state().cursor = cursor;
    return old;
}

HBITMAP LoadBitmap(HINSTANCE instance, const char* name) {
    auto data = lv::kernel::read_resource(instance, name, RT_BITMAP);
    if (!data)
        return 0;
    lv::ByteReader in(*data);
    // Sizes of 0x8000 and above turn negative in the cast and are refused by the check below.
    INT16 width = static_cast<INT16>(in.u16le(BITMAP_RES_WIDTH));
    INT16 height = static_cast<INT16>(in.u16le(BITMAP_RES_HEIGHT));
    WORD row_bytes = in.u16le(BITMAP_RES_ROW_BYTES);
    BYTE planes = in.u8(BITMAP_RES_PLANES), bits = in.u8(BITMAP_RES_BITS_PIXEL);
    if (!in.ok() || width <= 0 || height <= 0 || planes != 1 || (bits != 1 && bits != 4))
        return 0;
    // Rows are padded to whole 16-bit words: 17 pixels at 1 bit need (17 + 15) / 16 = 2 words, so
    // 4 bytes. CreateBitmap is not told the row size, so the resource must use exactly this one,
    // and its data must hold all rows: 10 such rows need 14 + 40 = 54 bytes.
    size_t needed_row = ((static_cast<size_t>(width) * bits + 15) / 16) * 2;
    if (row_bytes != needed_row || BITMAP_RES_BITS + needed_row * height > data->size())
        return 0;
    return CreateBitmap(width, height, planes, bits, data->data() + BITMAP_RES_BITS);
}

namespace lv::user {

HCURSOR current_cursor() { return ps_state().cursor; }

int paint_count(HWND hwnd) {
    // Uses find because operator[] would add an entry for each window asked about.
    auto it = ps_state().paints.find(hwnd);
    return it == ps_state().paints.end() ? 0 : it->second;
}

}  // namespace lv::user
