// Text, solid fills and icon masks store many pixels at a time; here each is judged against
// the same drawing done pixel by pixel through SetPixel, on every kind of surface and clip
// that matters.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/screen.h"
#include "platform/gdi/system_font.h"
#include "platform/gdi/window_dc.h"
#include "platform/user/session.h"

namespace {

constexpr INT16 WIDTH = 40, HEIGHT = 20;
constexpr uint16_t OWNER = 7, OTHER = 9;

enum class Kind { Colour, Mono, Screen, ScreenAnyOwner };

// TextOut drawn as single pixels: ink in the text colour, paper in the background colour when opaque.
void text_by_pixels(HDC dc, INT16 x, INT16 y, const std::string& s) {
    const lv::gdi::FontFace& font = lv::gdi::system_font();
    for (size_t i = 0; i < s.size(); ++i)
        for (int row = 0; row < font.height; ++row)
            for (int col = 0; col < font.width; ++col) {
                bool ink = font.row(static_cast<unsigned char>(s[i]), row) & (0x80 >> col);
                INT16 px = static_cast<INT16>(x + static_cast<int>(i) * font.width + col);
                INT16 py = static_cast<INT16>(y + row);
                if (ink)
                    SetPixel(dc, px, py, GetTextColor(dc));
                else if (GetBkMode(dc) == OPAQUE)
                    SetPixel(dc, px, py, GetBkColor(dc));
            }
}

void fill_by_pixels(HDC dc, RECT r, COLORREF c) {
    for (INT16 y = r.top; y < r.bottom; ++y)
        for (INT16 x = r.left; x < r.right; ++x)
            SetPixel(dc, x, y, c);
}

struct Drawing {
    const char* name;
    bool on_mono;  // false: mono surfaces dither the colour, pixel by pixel either way
    bool draws;    // false: the drawing changes no pixel
    std::function<void(HDC, bool by_pixels)> draw;
};

void text(HDC dc, bool by_pixels, INT16 mode, COLORREF ink, COLORREF paper, INT16 x, INT16 y, const std::string& s) {
    SetBkMode(dc, mode);
    SetTextColor(dc, ink);
    SetBkColor(dc, paper);
    if (by_pixels)
        text_by_pixels(dc, x, y, s);
    else
        TextOut(dc, x, y, s.c_str(), static_cast<INT16>(s.size()));
}

void fill(HDC dc, bool by_pixels, RECT r, COLORREF c) {
    HBRUSH brush = CreateSolidBrush(c);
    if (by_pixels)
        fill_by_pixels(dc, r, c);
    else
        FillRect(dc, &r, brush);
    DeleteObject(brush);
}

// A 12 x 9 picture drawn at (x, y): mask bits in stripes and blocks, all four pairs of bits.
void masks(HDC dc, bool by_pixels, INT16 x, INT16 y) {
    const INT16 w = 12, h = 9;
    std::vector<uint8_t> and_mask, xor_mask;
    for (int j = 0; j < h; ++j)
        for (int i = 0; i < w; ++i) {
            and_mask.push_back((i / 2 + j) % 3 != 0);
            xor_mask.push_back((i + j / 3) % 2);
        }
    if (!by_pixels) {
        lv::gdi::draw_masks(dc, x, y, w, h, and_mask, xor_mask);
        return;
    }
    for (INT16 j = 0; j < h; ++j)
        for (INT16 i = 0; i < w; ++i) {
            size_t bit = static_cast<size_t>(j) * w + i;
            COLORREF d = GetPixel(dc, static_cast<INT16>(x + i), static_cast<INT16>(y + j));
            SetPixel(dc, static_cast<INT16>(x + i), static_cast<INT16>(y + j),
                     (and_mask[bit] ? d : 0) ^ (xor_mask[bit] ? 0x00FFFFFF : 0));
        }
}

const Drawing DRAWINGS[] = {
    {"opaque text off the top left, in colours not on the display", true, true,
     [](HDC dc, bool p) { text(dc, p, OPAQUE, RGB(200, 10, 10), RGB(10, 10, 190), -3, -2, "Ag|\x01~ q"); }},
    {"transparent text across the pieces and past the right", true, true,
     [](HDC dc, bool p) { text(dc, p, TRANSPARENT, RGB(0, 0x80, 0), RGB(255, 255, 255), 6, 5, "WmW.,;_#@$%"); }},
    {"opaque text past the bottom", true, true,
     [](HDC dc, bool p) { text(dc, p, OPAQUE, RGB(0, 0, 0), RGB(255, 255, 255), 1, HEIGHT - 5, "gjpqy"); }},
    {"black fill reaching past every edge", true, true,
     [](HDC dc, bool p) {
         fill(dc, p, RECT{-5, -1, 70, 30}, 0);
     }},
    {"white fill inside", true, true,
     [](HDC dc, bool p) {
         fill(dc, p, RECT{3, 2, 33, 9}, RGB(255, 255, 255));
     }},
    {"a colour fill not on the display", false, true,
     [](HDC dc, bool p) {
         fill(dc, p, RECT{2, 1, 38, 17}, RGB(0x70, 9, 9));
     }},
    {"icon masks off the top left", true, true, [](HDC dc, bool p) { masks(dc, p, -4, -3); }},
    {"icon masks across the pieces and past the bottom right", true, true,
     [](HDC dc, bool p) { masks(dc, p, 27, HEIGHT - 6); }},
    {"an upside-down rectangle fills nothing", true, false,
     [](HDC dc, bool p) {
         fill(dc, p, RECT{20, 15, 5, 3}, 0);
     }},
};

class SpansTest : public ::testing::TestWithParam<Kind> {
protected:
    void SetUp() override { lv::user::reset_session(); }
    void TearDown() override {
        EXPECT_EQ(lv::gdi::live_dcs(), 0u);
        lv::user::reset_session();
    }

    // A DC on the surface under test, its pixels in a known pattern (on the screen: owned in
    // rows and blocks by two windows, clipped to two pieces, one past the screen's right).
    HDC open() {
        Kind kind = GetParam();
        if (kind == Kind::Colour || kind == Kind::Mono) {
            HDC dc = CreateCompatibleDC(0);
            bitmap = CreateBitmap(WIDTH, HEIGHT, 1, kind == Kind::Mono ? 1 : 4, nullptr);
            old = SelectObject(dc, bitmap);
            for (INT16 y = 0; y < HEIGHT; ++y)
                for (INT16 x = 0; x < WIDTH; ++x)
                    SetPixel(dc, x, y, lv::gdi::display_palette()[(x * 7 + y * 3) % 16]);
            return dc;
        }
        lv::gdi::reset_screen();
        auto& owners = lv::gdi::screen_owners();
        const INT16 sw = lv::gdi::screen_width();
        for (INT16 y = 0; y < 40; ++y)
            for (INT16 x = 0; x < sw; ++x) {
                lv::gdi::set_screen_pixel(x, y, lv::gdi::display_palette()[(x * 7 + y * 3) % 16]);
                // Rows wholly the DC's window's, rows shared in blocks of three, rows all another's.
                bool other = y % 4 == 3 || (y % 4 == 1 && (x / 3) % 2);
                owners[static_cast<size_t>(y) * sw + x] = other ? OTHER : OWNER;
            }
        lv::gdi::Region clip(RECT{0, 0, 30, 12});
        clip.add(RECT{34, 4, static_cast<INT16>(sw + 20), 30});
        // The DC's (0, 0) sits at the screen's (sw - WIDTH + 4, 1): its drawings meet the right edge.
        POINT origin{static_cast<INT16>(sw - WIDTH + 4), 1};
        clip.offset(origin.x, origin.y);
        clip.add(RECT{0, 0, 8, 8});  // a piece away from every drawing
        return lv::gdi::create_screen_dc(origin, clip, kind == Kind::Screen ? OWNER : lv::gdi::ANY_OWNER);
    }
    void close(HDC dc) {
        if (bitmap) {
            SelectObject(dc, old);
            DeleteObject(bitmap);
            DeleteDC(dc);
            bitmap = 0;
        } else {
            lv::gdi::release_screen_dc(dc);
        }
    }
    std::vector<COLORREF> drawn(const Drawing& d, bool by_pixels) {
        HDC dc = open();
        d.draw(dc, by_pixels);
        std::vector<COLORREF> out;
        if (bitmap) {
            for (INT16 y = 0; y < HEIGHT; ++y)
                for (INT16 x = 0; x < WIDTH; ++x)
                    out.push_back(GetPixel(dc, x, y));
        } else {
            out = lv::gdi::screen_pixels();
        }
        close(dc);
        return out;
    }

    HBITMAP bitmap = 0;
    HGDIOBJ old = 0;
};

TEST_P(SpansTest, TextFillsAndMasksStoreWhatSinglePixelsWould) {
    for (const Drawing& d : DRAWINGS) {
        if (GetParam() == Kind::Mono && !d.on_mono)
            continue;
        SCOPED_TRACE(d.name);
        std::vector<COLORREF> before = drawn(Drawing{"nothing", true, false, [](HDC, bool) {}}, true);
        std::vector<COLORREF> fast = drawn(d, false), slow = drawn(d, true);
        EXPECT_EQ(fast != before, d.draws) << "what the drawing changes";
        EXPECT_EQ(fast, slow);
    }
}

INSTANTIATE_TEST_SUITE_P(Surfaces, SpansTest,
                         ::testing::Values(Kind::Colour, Kind::Mono, Kind::Screen, Kind::ScreenAnyOwner));

}  // namespace
