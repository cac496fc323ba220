// The caret: one for the whole system, owned by a window. It is never drawn into the
// framebuffer; the screen read-out lays it over what the windows drew (see
// lv::gdi::ScreenOverlay), inverting the pixels under its shape at the owner's client
// position. So no paint, scroll, move or destruction of a window can leave an inverted trace,
// and a window's drawing never has to hide it first. It does not blink: a blinking caret would
// make every picture of the screen depend on the time it was taken.
#include <algorithm>
#include <vector>

#include "platform/gdi/screen.h"
#include "platform/gdi/system_font.h"
#include "platform/user/detail/user_state.h"
#include "platform/user/detail/window_manager.h"
#include "platform/user/paint.h"
#include "platform/user/system_metrics.h"
#include "platform/user/window.h"

using namespace lv::user::detail;

namespace {

enum class CaretShape { Solid, Grey, Bitmap };

struct Caret {
    lv::user::CaretState seen;  // what lv::user::caret() hands out
    CaretShape shape = CaretShape::Solid;
    std::vector<bool> ink;  // Bitmap: one flag per pixel, row by row, copied when it was made
};

Caret& the_caret() {
    static Caret c;
    return c;
}

// Copies the set pixels of a bitmap (black in a monochrome one, any colour but white in a
// colour one) into `out`; false when `bitmap` is no bitmap. The caret keeps its own copy, so a
// program that deletes the bitmap while its caret is up leaves nothing dangling.
bool copy_bitmap_shape(HBITMAP bitmap, INT16* width, INT16* height, std::vector<bool>& out) {
    BITMAP bm;
    if (GetObject(bitmap, sizeof bm, &bm) != static_cast<INT16>(sizeof bm) || bm.bmWidth <= 0 || bm.bmHeight <= 0 ||
        bm.bmWidthBytes <= 0)
        return false;
    const size_t stride = static_cast<size_t>(bm.bmWidthBytes);
    std::vector<uint8_t> bits(stride * static_cast<size_t>(bm.bmHeight));
    if (GetBitmapBits(bitmap, static_cast<LONG>(bits.size()), bits.data()) != static_cast<LONG>(bits.size()))
        return false;
    const bool mono = bm.bmPlanes == 1 && bm.bmBitsPixel == 1;
    const COLORREF white = RGB(255, 255, 255);
    out.assign(static_cast<size_t>(bm.bmWidth) * static_cast<size_t>(bm.bmHeight), false);
    for (int y = 0; y < bm.bmHeight; ++y) {
        const uint8_t* row = bits.data() + static_cast<size_t>(y) * stride;
        for (int x = 0; x < bm.bmWidth; ++x) {
            bool set;
            if (mono) {
                set = !(row[x / 8] & (0x80 >> (x % 8)));  // a 1 bit is white
            } else {
                int index = (x % 2) ? (row[x / 2] & 0x0F) : (row[x / 2] >> 4);
                set = lv::gdi::display_palette()[index] != white;
            }
            out[static_cast<size_t>(y) * bm.bmWidth + x] = set;
        }
    }
    *width = bm.bmWidth;
    *height = bm.bmHeight;
    return true;
}

bool shape_has(const Caret& c, int x, int y) {
    switch (c.shape) {
    case CaretShape::Solid: return true;
    case CaretShape::Grey: return (x + y) % 2 == 0;
    case CaretShape::Bitmap: return c.ink[static_cast<size_t>(y) * c.seen.width + x];
    }
    return false;
}

// Shown: it exists, its hide level is 0, and its owner shows on the screen (the owner and its
// parents visible, neither it nor its top-level window minimised).
const Window* shown_owner(const Caret& c) {
    if (!c.seen.owner || c.seen.hide_level > 0)
        return nullptr;
    const Window* w = find_window(c.seen.owner);
    if (!w || !is_visible(*w) || (w->style & WS_MINIMIZE))
        return nullptr;
    if (const Window* top = find_window(top_level_of(w->handle)); top && (top->style & WS_MINIMIZE))
        return nullptr;
    return w;
}

// The screen overlay: the pixels of the caret's shape inside `area`, clipped to the owner's
// client area and to the pixels the owner owns on the screen, so that a window above it, or a
// child control of the owner, covers the caret.
void caret_overlay(RECT area, std::vector<POINT>& inverted) {
    const Caret& c = the_caret();
    const Window* w = shown_owner(c);
    if (!w)
        return;
    const RECT client = client_rect_on_screen(*w);
    // In int: a caret placed far outside the client area must not wrap round into it.
    const int left = client.left + c.seen.pos.x, top = client.top + c.seen.pos.y;
    const int x0 = std::max({left, static_cast<int>(client.left), static_cast<int>(area.left), 0});
    const int y0 = std::max({top, static_cast<int>(client.top), static_cast<int>(area.top), 0});
    const int x1 = std::min({left + c.seen.width, static_cast<int>(client.right), static_cast<int>(area.right),
                             static_cast<int>(lv::gdi::screen_width())});
    const int y1 = std::min({top + c.seen.height, static_cast<int>(client.bottom), static_cast<int>(area.bottom),
                             static_cast<int>(lv::gdi::screen_height())});
    const auto& owners = lv::gdi::screen_owners();
    const size_t screen_width = static_cast<size_t>(lv::gdi::screen_width());
    for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x)
            if (owners[static_cast<size_t>(y) * screen_width + x] == w->handle && shape_has(c, x - left, y - top))
                inverted.push_back(POINT{static_cast<INT16>(x), static_cast<INT16>(y)});
}

// Show and hide act only on the owner's caret; window 0 stands for the owner.
bool addresses_caret(HWND hwnd) {
    const auto& c = the_caret().seen;
    return c.owner && (hwnd == 0 || hwnd == c.owner);
}

}  // namespace

namespace lv::user::detail {

void reset_caret_state() { the_caret() = Caret{}; }

}  // namespace lv::user::detail

BOOL CreateCaret(HWND hwnd, HBITMAP bitmap, INT16 width, INT16 height) {
    if (!find_window(hwnd))
        return FALSE16;
    Caret made;
    made.seen.owner = hwnd;
    made.seen.hide_level = 1;  // a new caret waits for its ShowCaret
    if (bitmap == 0 || bitmap == 1) {
        made.shape = bitmap == 0 ? CaretShape::Solid : CaretShape::Grey;
        made.seen.width = width > 0 ? width : static_cast<INT16>(GetSystemMetrics(SM_CXBORDER));
        made.seen.height = height > 0 ? height : static_cast<INT16>(lv::gdi::system_font().height);
    } else {
        made.shape = CaretShape::Bitmap;
        if (!copy_bitmap_shape(bitmap, &made.seen.width, &made.seen.height, made.ink))
            return FALSE16;
    }
    the_caret() = std::move(made);
    lv::gdi::set_screen_overlay(&caret_overlay);
    return TRUE16;
}

void DestroyCaret() { the_caret() = Caret{}; }

void SetCaretPos(INT16 x, INT16 y) {
    auto& c = the_caret().seen;
    if (c.owner)
        c.pos = POINT{x, y};
}

void GetCaretPos(POINT* p) {
    if (p)
        *p = the_caret().seen.pos;
}

void ShowCaret(HWND hwnd) {
    auto& c = the_caret().seen;
    if (addresses_caret(hwnd) && c.hide_level > 0)
        --c.hide_level;
}

void HideCaret(HWND hwnd) {
    auto& c = the_caret().seen;
    if (addresses_caret(hwnd) && c.hide_level < 0x7FFF)
        ++c.hide_level;
}

namespace lv::user {

CaretState caret() { return the_caret().seen; }

bool caret_visible() { return shown_owner(the_caret()) != nullptr; }

void destroy_caret_of(HWND hwnd) {
    if (hwnd && the_caret().seen.owner == hwnd)
        DestroyCaret();
}

}  // namespace lv::user
