#include <algorithm>
#include <cstring>
#include <map>

#include "platform/gdi/screen.h"
#include "platform/gdi/system_font.h"
#include "platform/gdi/window_dc.h"
#include "platform/user/controls.h"
#include "platform/user/detail/scroll_bars.h"
#include "platform/user/detail/user_state.h"
#include "platform/user/detail/window_manager.h"
#include "platform/user/paint.h"
#include "platform/user/system_metrics.h"
#include "platform/user/window.h"

namespace lv::user::detail {

void draw_menu_bar(Window& w, HDC dc, RECT bar);  // menu.cpp

namespace {

// Whether a layout change was reported since the last update, and the screen area whose
// owners it may have changed (the old and new places of the windows concerned).
bool g_layout_dirty = true;
RECT g_changed{-32768, -32768, 32767, 32767};

// The new owners are worked out a band of rows at a time, the band's old owners kept aside
// to compare: a small buffer, whatever the size of the change.
constexpr size_t BAND_PIXELS = 8192;

// Four owners side by side, as one 64-bit word holds them.
uint64_t four_of(uint16_t owner) { return owner * 0x0001000100010001ull; }

void paint_owner(lv::gdi::OwnerMap& map, INT16 width, INT16 height, RECT r, HWND owner) {
    RECT all{0, 0, width, height};
    if (!IntersectRect(&r, &r, &all))
        return;
    // The first row is stored four owners at a time, the others copied from it.
    const size_t n = static_cast<size_t>(r.right - r.left);
    uint16_t* first = map.data() + static_cast<size_t>(r.top) * width + r.left;
    const uint64_t four = four_of(owner);
    size_t i = 0;
    for (; i + 4 <= n; i += 4)
        std::memcpy(first + i, &four, sizeof four);
    for (; i < n; ++i)
        first[i] = owner;
    for (int y = r.top + 1; y < r.bottom; ++y)
        std::memcpy(map.data() + static_cast<size_t>(y) * width + r.left, first, n * sizeof *first);
}

// How far from `i` (before `n`) the pixels go on changing hands to `owner`: now theirs, and
// not theirs before. Four pixels at a time while all four do.
int run_end(const uint16_t* now, const uint16_t* before, int i, int n, uint16_t owner) {
    const uint64_t four = four_of(owner), ones = four_of(1), highs = four_of(0x8000);
    for (; i + 4 <= n; i += 4) {
        uint64_t a, b;
        std::memcpy(&a, now + i, sizeof a);
        std::memcpy(&b, before + i, sizeof b);
        const uint64_t same = b ^ four;  // a zero lane where the pixel was the owner's already
        if (a != four || ((same - ones) & ~same & highs) != 0)
            break;
    }
    while (i < n && now[i] == owner && before[i] != owner)
        ++i;
    return i;
}

// Paints a window and its children (bottom child first) into the ownership map, each child
// inside its parent's client area.
void paint_tree(lv::gdi::OwnerMap& map, INT16 width, INT16 height, const Window& w, RECT limit) {
    RECT r = window_rect_on_screen(w);
    if (!IntersectRect(&r, &r, &limit))
        return;
    paint_owner(map, width, height, r, w.handle);
    if (shows_as_icon(w))
        return;  // an icon shows none of its children
    RECT client = client_rect_on_screen(w);
    IntersectRect(&client, &client, &r);
    // A group box only frames the controls it surrounds: it lies under its siblings whatever
    // their order, so the controls inside keep their pixels, and a larger box lies under a
    // smaller one (a box inside a box keeps its frame). The others go bottom first.
    std::vector<const Window*> boxes;
    for (HWND h : w.children)
        if (const Window* c = find_window(h); c && (c->style & WS_VISIBLE) && is_group_box(*c))
            boxes.push_back(c);
    auto area = [](const Window* c) {
        return static_cast<long>(c->rect.right - c->rect.left) * (c->rect.bottom - c->rect.top);
    };
    std::stable_sort(boxes.begin(), boxes.end(), [&](const Window* a, const Window* b) { return area(a) > area(b); });
    for (const Window* box : boxes)
        paint_tree(map, width, height, *box, client);
    for (auto it = w.children.rbegin(); it != w.children.rend(); ++it) {
        const Window* c = find_window(*it);
        if (c && (c->style & WS_VISIBLE) && !is_group_box(*c))
            paint_tree(map, width, height, *c, client);
    }
}

}  // namespace

bool is_group_box(const Window& w) {
    return w.cls && w.cls.get() == find_class("button") && (w.style & BS_TYPEMASK) == BS_GROUPBOX;
}

void screen_layout_changed() { screen_layout_changed(RECT{-32768, -32768, 32767, 32767}); }

void screen_layout_changed(RECT area) {
    g_layout_dirty = true;
    UnionRect(&g_changed, &g_changed, &area);
}

void screen_layout_changed(const Window& w) {
    const Window* parent = is_top_level(w) ? nullptr : find_window(w.parent);
    if (!parent || is_visible(*parent))
        screen_layout_changed(window_rect_on_screen(w));
}

void screen_layout_changed(const Window& w, RECT was) {
    const Window* parent = is_top_level(w) ? nullptr : find_window(w.parent);
    if (!parent || is_visible(*parent)) {
        screen_layout_changed(was);
        screen_layout_changed(window_rect_on_screen(w));
    }
}

void screen_layout_settled() {
    g_layout_dirty = false;
    g_changed = RECT{};
}

void update_screen_layout() {
    if (!g_layout_dirty)
        return;
    g_layout_dirty = false;
    const INT16 width = lv::gdi::screen_width(), height = lv::gdi::screen_height();
    RECT area;
    const RECT all{0, 0, width, height};
    const bool on_screen = IntersectRect(&area, &g_changed, &all);
    g_changed = RECT{};
    // Whatever a window gains it must paint; what the desktop gains is painted here, a run of
    // a row at a time. Outside `area` no pixel changes hands.
    std::map<uint16_t, RECT> gained;
    if (on_screen) {
        auto& owners = lv::gdi::screen_owners();
        const int area_width = area.right - area.left;
        const int band_rows = std::max<int>(1, static_cast<int>(BAND_PIXELS) / area_width);
        static std::vector<uint16_t> was;
        was.resize(static_cast<size_t>(band_rows) * area_width);
        const auto& top = state().top_level;
        for (int band_top = area.top; band_top < area.bottom; band_top += band_rows) {
            const RECT band{area.left, static_cast<INT16>(band_top), area.right,
                            static_cast<INT16>(std::min<int>(band_top + band_rows, area.bottom))};
            for (int y = band.top; y < band.bottom; ++y)
                std::copy_n(owners.begin() + static_cast<long>(y) * width + band.left, area_width,
                            was.begin() + static_cast<long>(y - band.top) * area_width);
            paint_owner(owners, width, height, band, 0);
            for (auto it = top.rbegin(); it != top.rend(); ++it) {
                const Window* w = find_window(*it);
                if (w && (w->style & WS_VISIBLE))
                    paint_tree(owners, width, height, *w, band);
            }
            for (INT16 y = band.top; y < band.bottom; ++y) {
                const uint16_t* now = owners.data() + static_cast<size_t>(y) * width + area.left;
                const uint16_t* before = was.data() + static_cast<size_t>(y - band.top) * area_width;
                if (std::memcmp(now, before, static_cast<size_t>(area_width) * sizeof(uint16_t)) == 0)
                    continue;  // most rows keep their owners
                for (int i = 0; i < area_width;) {
                    if (now[i] == before[i]) {
                        ++i;
                        continue;
                    }
                    // A run of pixels that change hands to the same new owner.
                    const uint16_t owner = now[i];
                    const int end = run_end(now, before, i + 1, area_width, owner);
                    RECT run{static_cast<INT16>(area.left + i), y, static_cast<INT16>(area.left + end),
                             static_cast<INT16>(y + 1)};
                    if (owner == 0) {
                        lv::gdi::set_screen_rect(run, lv::gdi::DESKTOP_COLOUR);
                    } else if (auto [it, inserted] = gained.emplace(owner, run); !inserted) {
                        UnionRect(&it->second, &it->second, &run);
                    }
                    i = end;
                }
            }
        }
    }
    for (auto& [h, r] : gained) {
        Window* w = find_window(h);
        if (!w)
            continue;
        RECT c = client_rect_on_screen(*w);
        RECT in_client;
        if (IntersectRect(&in_client, &r, &c)) {
            OffsetRect(&in_client, static_cast<INT16>(-c.left), static_cast<INT16>(-c.top));
            invalidate_client(*w, &in_client, true);
        }
        RECT wr = window_rect_on_screen(*w);
        if (!(r.left >= c.left && r.right <= c.right && r.top >= c.top && r.bottom <= c.bottom) || wr.left != c.left)
            paint_non_client(*w);
    }
    refresh_icon_titles();
}

HWND screen_owner(INT16 x, INT16 y) {
    update_screen_layout();
    if (x < 0 || y < 0 || x >= lv::gdi::screen_width() || y >= lv::gdi::screen_height())
        return 0;
    return lv::gdi::screen_owners()[static_cast<size_t>(y) * lv::gdi::screen_width() + x];
}

RECT window_dc_area(const Window& w, bool whole_window) {
    return whole_window ? window_rect_on_screen(w) : client_rect_on_screen(w);
}

void paint_non_client(Window& w) {
    if (!is_visible(w))
        return;
    if (shows_as_icon(w)) {
        paint_icon(w);
        return;
    }
    // A window without frame, caption, scroll bars or menu bar has no part to draw here.
    const DWORD parts = WS_CAPTION | WS_DLGFRAME | WS_BORDER | WS_THICKFRAME | WS_VSCROLL | WS_HSCROLL;
    if (!(w.style & parts) && ((w.style & WS_CHILD) || !w.menu))
        return;
    RECT wr = window_rect_on_screen(w);
    RECT cr = client_rect_on_screen(w);
    if (wr.left == cr.left && wr.top == cr.top && wr.right == cr.right && wr.bottom == cr.bottom)
        return;
    HDC dc = lv::gdi::create_screen_dc(POINT{wr.left, wr.top}, wr, w.handle);
    INT16 width = static_cast<INT16>(wr.right - wr.left), height = static_cast<INT16>(wr.bottom - wr.top);
    HBRUSH black = GetStockObject(BLACK_BRUSH);
    bool active = state().active == w.handle;
    RECT outer{0, 0, width, height};
    if ((w.style & WS_CAPTION) == WS_CAPTION) {
        FrameRect(dc, &outer, black);
        INT16 cap = static_cast<INT16>(GetSystemMetrics(SM_CYCAPTION));
        RECT bar{1, 1, static_cast<INT16>(width - 1), static_cast<INT16>(cap - 1)};
        HBRUSH fill = CreateSolidBrush(GetSysColor(active ? COLOR_ACTIVECAPTION : COLOR_INACTIVECAPTION));
        FillRect(dc, &bar, fill);
        DeleteObject(fill);
        RECT line{0, static_cast<INT16>(cap - 1), width, cap};
        FillRect(dc, &line, black);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, active ? GetSysColor(COLOR_CAPTIONTEXT) : RGB(0, 0, 0));
        // The title in the middle of the bar, in the display's system font.
        const lv::gdi::FontFace& font = lv::gdi::system_font();
        INT16 tx = static_cast<INT16>((width - static_cast<int>(w.text.size()) * font.width) / 2);
        TextOut(dc, std::max<INT16>(2, tx), static_cast<INT16>((cap - font.height) / 2), w.text.c_str(),
                static_cast<INT16>(w.text.size()));
    } else if (w.style & WS_DLGFRAME) {
        INT16 fx = static_cast<INT16>(GetSystemMetrics(SM_CXDLGFRAME)),
              fy = static_cast<INT16>(GetSystemMetrics(SM_CYDLGFRAME));
        HBRUSH frame = CreateSolidBrush(GetSysColor(COLOR_ACTIVECAPTION));
        // The four bands around the client area; the client area itself is the window's own.
        const RECT bands[4] = {{0, 0, width, fy},
                               {0, static_cast<INT16>(height - fy), width, height},
                               {0, 0, fx, height},
                               {static_cast<INT16>(width - fx), 0, width, height}};
        for (const RECT& band : bands)
            FillRect(dc, &band, frame);
        DeleteObject(frame);
        FrameRect(dc, &outer, black);
        RECT inner{static_cast<INT16>(fx - 1), static_cast<INT16>(fy - 1), static_cast<INT16>(width - fx + 1),
                   static_cast<INT16>(height - fy + 1)};
        FrameRect(dc, &inner, black);
    } else if (w.style & WS_BORDER) {
        FrameRect(dc, &outer, black);
    }
    if (w.style & WS_THICKFRAME) {
        // The sizing band inside the border, all round the client area (below the caption).
        const INT16 bx = static_cast<INT16>(GetSystemMetrics(SM_CXBORDER));
        const INT16 by = static_cast<INT16>(GetSystemMetrics(SM_CYBORDER));
        const INT16 top = (w.style & WS_CAPTION) == WS_CAPTION ? static_cast<INT16>(GetSystemMetrics(SM_CYCAPTION))
                                                               : by;
        const INT16 band = 3;
        HBRUSH fill = CreateSolidBrush(GetSysColor(active ? COLOR_ACTIVEBORDER : COLOR_INACTIVEBORDER));
        const RECT bands[4] = {{bx, top, static_cast<INT16>(width - bx), static_cast<INT16>(top + band)},
                               {bx, static_cast<INT16>(height - by - band), static_cast<INT16>(width - bx),
                                static_cast<INT16>(height - by)},
                               {bx, top, static_cast<INT16>(bx + band), static_cast<INT16>(height - by)},
                               {static_cast<INT16>(width - bx - band), top, static_cast<INT16>(width - bx),
                                static_cast<INT16>(height - by)}};
        for (const RECT& r : bands)
            FillRect(dc, &r, fill);
        DeleteObject(fill);
    }
    if (!(w.style & WS_CHILD) && w.menu) {
        INT16 menu_h = static_cast<INT16>(GetSystemMetrics(SM_CYMENU));
        RECT bar{static_cast<INT16>(cr.left - wr.left), static_cast<INT16>(cr.top - wr.top - menu_h),
                 static_cast<INT16>(cr.right - wr.left), static_cast<INT16>(cr.top - wr.top)};
        draw_menu_bar(w, dc, bar);
    }
    if (w.style & WS_VSCROLL) {
        RECT sb{static_cast<INT16>(cr.right - wr.left), static_cast<INT16>(cr.top - wr.top),
                static_cast<INT16>(cr.right - wr.left + GetSystemMetrics(SM_CXVSCROLL)),
                static_cast<INT16>(cr.bottom - wr.top)};
        draw_scroll_bar(dc, sb, true, GetSysColor(COLOR_SCROLLBAR), w.scroll_min[0], w.scroll_max[0], w.scroll_pos[0]);
    }
    if (w.style & WS_HSCROLL) {
        RECT sb{static_cast<INT16>(cr.left - wr.left), static_cast<INT16>(cr.bottom - wr.top),
                static_cast<INT16>(cr.right - wr.left),
                static_cast<INT16>(cr.bottom - wr.top + GetSystemMetrics(SM_CYHSCROLL))};
        draw_scroll_bar(dc, sb, false, GetSysColor(COLOR_SCROLLBAR), w.scroll_min[1], w.scroll_max[1], w.scroll_pos[1]);
    }
    lv::gdi::release_screen_dc(dc);
}

}  // namespace lv::user::detail
