#include "platform/gdi/gdi.h"

#include <gtest/gtest.h>

#include "platform/byte_io.h"
#include "platform/gdi/screen.h"
#include "platform/kernel/global_memory.h"
#include "platform/user/paint.h"
#include "platform/user/session.h"
#include "tests/support/test_paths.h"

namespace {

constexpr COLORREF BLACK = RGB(0, 0, 0);
constexpr COLORREF WHITE = RGB(255, 255, 255);

class GdiTest : public ::testing::Test {
protected:
    void SetUp() override { lv::user::reset_session(); }
    void TearDown() override {
        for (auto& [dc, bitmap, old] : made) {
            SelectObject(dc, old);
            DeleteObject(bitmap);
            DeleteDC(dc);
        }
        EXPECT_EQ(lv::gdi::live_dcs(), 0u);
        EXPECT_EQ(lv::gdi::live_objects(), 0u) << "every object made was deleted";
        lv::user::reset_session();
    }

    // A memory DC holding a new bitmap; deleted at the end of the test.
    HDC memory(INT16 w, INT16 h, bool mono) {
        HDC dc = CreateCompatibleDC(0);
        HBITMAP b = CreateBitmap(w, h, 1, mono ? 1 : 4, nullptr);
        HGDIOBJ old = SelectObject(dc, b);
        made.push_back({dc, b, old});
        return dc;
    }
    struct Made {
        HDC dc;
        HBITMAP bitmap;
        HGDIOBJ old;
    };
    std::vector<Made> made;
};

// A monochrome picture: white with a one-pixel black vertical line at column `line`.
void draw_line_picture(HDC dc, INT16 w, INT16 h, INT16 line) {
    RECT all{0, 0, w, h};
    FillRect(dc, &all, GetStockObject(WHITE_BRUSH));
    for (INT16 y = 0; y < h; ++y)
        SetPixel(dc, line, y, BLACK);
}

TEST_F(GdiTest, ShrinkingAMonochromeBitmapCombinesWhatItDrops) {
    struct Case { const char* name; INT16 mode; COLORREF at_line; };
    const Case cases[] = {{"black on white: AND keeps the thin line", BLACKONWHITE, BLACK},
                          {"white on black: OR loses it", WHITEONBLACK, WHITE},
                          {"colour on colour: the dropped column is deleted", COLORONCOLOR, WHITE}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HDC src = memory(16, 4, true);
        draw_line_picture(src, 16, 4, 5);  // column 5: the second of source columns 4..7
        HDC dst = memory(4, 4, true);
        SetStretchBltMode(dst, c.mode);
        ASSERT_TRUE(StretchBlt(dst, 0, 0, 4, 4, src, 0, 0, 16, 4, SRCCOPY));
        EXPECT_EQ(GetPixel(dst, 1, 2), c.at_line);
        EXPECT_EQ(GetPixel(dst, 0, 2), WHITE);
        EXPECT_EQ(GetPixel(dst, 3, 2), WHITE);
    }
}

TEST_F(GdiTest, StretchingUpRepeatsPixelsAndMirrors) {
    HDC src = memory(4, 1, true);
    draw_line_picture(src, 4, 1, 0);
    HDC dst = memory(8, 1, true);
    ASSERT_TRUE(StretchBlt(dst, 0, 0, 8, 1, src, 0, 0, 4, 1, SRCCOPY));
    EXPECT_EQ(GetPixel(dst, 0, 0), BLACK);
    EXPECT_EQ(GetPixel(dst, 1, 0), BLACK);
    EXPECT_EQ(GetPixel(dst, 2, 0), WHITE);
    ASSERT_TRUE(StretchBlt(dst, 7, 0, -8, 1, src, 0, 0, 4, 1, SRCCOPY));
    EXPECT_EQ(GetPixel(dst, 7, 0), BLACK) << "a negative width mirrors";
    EXPECT_EQ(GetPixel(dst, 0, 0), WHITE);
}

TEST_F(GdiTest, RasterOperationsOverEveryPixelPair) {
    // Source and destination each black or white; the result for (s, d) pairs (W,W) (W,B) (B,W) (B,B).
    struct Case { const char* name; DWORD rop; COLORREF out[4]; };
    const Case cases[] = {
        {"SRCCOPY", SRCCOPY, {WHITE, WHITE, BLACK, BLACK}},
        {"NOTSRCCOPY", NOTSRCCOPY, {BLACK, BLACK, WHITE, WHITE}},
        {"SRCAND", SRCAND, {WHITE, BLACK, BLACK, BLACK}},
        {"SRCPAINT", SRCPAINT, {WHITE, WHITE, WHITE, BLACK}},
        {"SRCINVERT", SRCINVERT, {BLACK, WHITE, WHITE, BLACK}},
        {"DSTINVERT", DSTINVERT, {BLACK, WHITE, BLACK, WHITE}},
        {"BLACKNESS", BLACKNESS, {BLACK, BLACK, BLACK, BLACK}},
        {"WHITENESS", WHITENESS, {WHITE, WHITE, WHITE, WHITE}},
    };
    HDC src = memory(4, 1, true);
    HDC dst = memory(4, 1, true);
    const COLORREF s[4] = {WHITE, WHITE, BLACK, BLACK}, d[4] = {WHITE, BLACK, WHITE, BLACK};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        for (INT16 i = 0; i < 4; ++i) {
            SetPixel(src, i, 0, s[i]);
            SetPixel(dst, i, 0, d[i]);
        }
        ASSERT_TRUE(BitBlt(dst, 0, 0, 4, 1, src, 0, 0, c.rop));
        for (INT16 i = 0; i < 4; ++i)
            EXPECT_EQ(GetPixel(dst, i, 0), c.out[i]) << "pair " << i;
    }
}

TEST_F(GdiTest, MonochromeAndColourMeetThroughTheDcColours) {
    HDC mono = memory(2, 1, true);
    SetPixel(mono, 0, 0, WHITE);
    SetPixel(mono, 1, 0, BLACK);
    HDC colour = memory(2, 1, false);
    SetTextColor(colour, RGB(0xFF, 0, 0));
    SetBkColor(colour, RGB(0, 0, 0xFF));
    ASSERT_TRUE(BitBlt(colour, 0, 0, 2, 1, mono, 0, 0, SRCCOPY));
    EXPECT_EQ(GetPixel(colour, 0, 0), RGB(0, 0, 0xFF)) << "white bits take the background colour";
    EXPECT_EQ(GetPixel(colour, 1, 0), RGB(0xFF, 0, 0)) << "black bits the text colour";
    // Back: pixels of the source DC's background colour become white, all others black.
    SetBkColor(colour, RGB(0xFF, 0, 0));
    ASSERT_TRUE(BitBlt(mono, 0, 0, 2, 1, colour, 0, 0, SRCCOPY));
    EXPECT_EQ(GetPixel(mono, 0, 0), BLACK);
    EXPECT_EQ(GetPixel(mono, 1, 0), WHITE);
}

TEST_F(GdiTest, BitmapBitsRoundTripWithRowsPaddedTo16Bits) {
    // 10 pixels wide: two bytes a row; row 0 = 1010 0000 01.., row 1 all white.
    const uint8_t bits[] = {0xA0, 0x40, 0xFF, 0xC0};
    HBITMAP b = CreateBitmap(10, 2, 1, 1, bits);
    ASSERT_NE(b, 0);
    BITMAP info{};
    ASSERT_EQ(GetObject(b, sizeof info, &info), static_cast<INT16>(sizeof info));
    EXPECT_EQ(info.bmWidth, 10);
    EXPECT_EQ(info.bmWidthBytes, 2);
    EXPECT_EQ(info.bmBitsPixel, 1);
    uint8_t back[4] = {};
    EXPECT_EQ(GetBitmapBits(b, sizeof back, back), 4);
    EXPECT_EQ(back[0], 0xA0);
    EXPECT_EQ(back[1], 0x40);
    EXPECT_EQ(back[2], 0xFF);
    EXPECT_EQ(back[3], 0xC0) << "bits past the width read as 0";
    HDC dc = CreateCompatibleDC(0);
    HGDIOBJ old = SelectObject(dc, b);
    EXPECT_EQ(GetPixel(dc, 0, 0), WHITE);
    EXPECT_EQ(GetPixel(dc, 1, 0), BLACK);
    EXPECT_EQ(GetPixel(dc, 9, 0), WHITE);
    EXPECT_FALSE(DeleteObject(b)) << "still selected";
    EXPECT_FALSE(DeleteObject(GetStockObject(BLACK_BRUSH))) << "stock objects stay";
    SelectObject(dc, old);
    DeleteDC(dc);
    EXPECT_TRUE(DeleteObject(b));
    lv::gdi::fail_creation_after(1);
    EXPECT_EQ(CreateSolidBrush(WHITE), 0) << "the forced failure";
    HBRUSH brush = CreateSolidBrush(WHITE);
    EXPECT_NE(brush, 0);
    DeleteObject(brush);
}

TEST_F(GdiTest, SystemFontHasRealMetricsAndDrawsInk) {
    HDC dc = memory(64, 16, true);
    RECT all{0, 0, 64, 16};
    FillRect(dc, &all, GetStockObject(WHITE_BRUSH));
    TEXTMETRIC tm;
    ASSERT_TRUE(GetTextMetrics(dc, &tm));
    EXPECT_EQ(tm.tmHeight, tm.tmAscent + tm.tmDescent);
    EXPECT_GT(tm.tmInternalLeading, 0);
    EXPECT_EQ(tm.tmMaxCharWidth, 8);
    EXPECT_EQ(LOWORD(GetTextExtent(dc, "Lorvane", 7)), 56);
    EXPECT_EQ(HIWORD(GetTextExtent(dc, "Lorvane", 7)), tm.tmHeight);
    SetBkMode(dc, TRANSPARENT);
    ASSERT_TRUE(TextOut(dc, 0, 0, "I|", 2));
    int ink = 0;
    for (INT16 y = 0; y < 16; ++y)
        for (INT16 x = 0; x < 16; ++x)
            ink += GetPixel(dc, x, y) == BLACK;
    EXPECT_GE(ink, 7 + 7) << "each glyph draws at least a full-height stroke";
    EXPECT_EQ(GetPixel(dc, 0, 0), WHITE) << "the cell's leading stays paper";
}

TEST_F(GdiTest, IconsApplyTheirAndMaskThenTheirXorMask) {
    // A 4 x 1 icon in memory form, one pixel of each kind, drawn at the display's 32 x 32.
    lv::ByteBuilder b;
    for (WORD v : {0, 0, 4, 1, 2, 0})  // hot spot, width, height, bytes per row, colour word
        b.u16le(v);
    b.u8(0x90);  // AND: 1 0 0 1
    b.u8(0);
    b.u8(0x30);  // XOR: 0 0 1 1
    b.u8(0);
    HGLOBAL icon = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(b.size()));
    ASSERT_NE(icon, 0);
    char* p = GlobalLock(icon);
    std::copy(b.data().begin(), b.data().end(), p);
    GlobalUnlock(icon);

    const COLORREF back = RGB(0x80, 0, 0);
    HDC dc = memory(32, 32, false);
    HBRUSH brush = CreateSolidBrush(back);
    RECT all{0, 0, 32, 32};
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    ASSERT_TRUE(DrawIcon(dc, 0, 0, static_cast<HICON>(icon)));
    struct Case { const char* name; INT16 x; COLORREF colour; };
    const Case cases[] = {{"AND 1, XOR 0: the background shows", 4, back},
                          {"AND 0, XOR 0: black", 12, BLACK},
                          {"AND 0, XOR 1: white", 20, WHITE},
                          {"AND 1, XOR 1: the background inverted", 28, lv::gdi::nearest_display_colour(~back & 0xFFFFFF)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(GetPixel(dc, c.x, 16), c.colour);
    }
    // A block too short for the masks its header promises draws nothing.
    HGLOBAL broken = GlobalReAlloc(icon, 13, GMEM_MOVEABLE);
    ASSERT_NE(broken, 0);
    EXPECT_FALSE(DrawIcon(dc, 0, 0, static_cast<HICON>(broken)));
    GlobalFree(broken);
}

TEST_F(GdiTest, ScreenGoesToPngAndBack) {
    HDC dc = GetDC(0);
    RECT r{10, 10, 20, 15};
    FillRect(dc, &r, GetStockObject(BLACK_BRUSH));
    ReleaseDC(0, dc);
    auto path = lv::test::scratch_dir("gdi_png") / "screen.png";
    ASSERT_TRUE(lv::gdi::write_screen_png(path, RECT{5, 5, 25, 25}));
    INT16 w = 0, h = 0;
    auto pixels = lv::gdi::read_png(path, &w, &h);
    ASSERT_TRUE(pixels);
    EXPECT_EQ(w, 20);
    EXPECT_EQ(h, 20);
    EXPECT_EQ((*pixels)[5 * 20 + 5], BLACK);
    EXPECT_EQ((*pixels)[0], lv::gdi::DESKTOP_COLOUR);
    EXPECT_EQ(GetDeviceCaps(0, HORZRES), 0) << "no DC: nothing";
}

}  // namespace
