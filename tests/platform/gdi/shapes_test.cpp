// Shapes, pattern blits and what a DC tells of its device.
#include <gtest/gtest.h>

#include <cmath>

#include "platform/gdi/gdi.h"
#include "platform/gdi/screen.h"
#include "platform/user/paint.h"
#include "platform/user/session.h"
#include "platform/user/system_metrics.h"

namespace {

constexpr COLORREF BLACK = RGB(0, 0, 0);

class ShapesTest : public ::testing::Test {
protected:
    void SetUp() override {
        lv::user::reset_session();
        dc = CreateCompatibleDC(0);
        bitmap = CreateBitmap(8, 8, 1, 1, nullptr);
        old = SelectObject(dc, bitmap);
        whiten();
    }
    void TearDown() override {
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
        EXPECT_EQ(lv::gdi::live_objects(), 0u);
        lv::user::reset_session();
    }
    void whiten() {
        RECT all{0, 0, 8, 8};
        FillRect(dc, &all, GetStockObject(WHITE_BRUSH));
    }
    // The 8 x 8 picture as rows of '#' (black) and '.' (white).
    std::string picture() {
        std::string s;
        for (INT16 y = 0; y < 8; ++y) {
            for (INT16 x = 0; x < 8; ++x)
                s += GetPixel(dc, x, y) == BLACK ? '#' : '.';
            s += '\n';
        }
        return s;
    }
    HDC dc = 0;
    HBITMAP bitmap = 0;
    HGDIOBJ old = 0;
};

TEST_F(ShapesTest, RectangleOutlinesWithThePenAndFillsWithTheBrush) {
    // A black outline around a white inside; the right and bottom edges are outside the shape.
    SelectObject(dc, GetStockObject(BLACK_PEN));
    HGDIOBJ was = SelectObject(dc, GetStockObject(WHITE_BRUSH));
    ASSERT_TRUE(Rectangle(dc, 1, 1, 6, 5));
    EXPECT_EQ(picture(),
              "........\n"
              ".#####..\n"
              ".#...#..\n"
              ".#...#..\n"
              ".#####..\n"
              "........\n"
              "........\n"
              "........\n");
    // No pen: the brush alone fills the same rectangle.
    whiten();
    SelectObject(dc, GetStockObject(NULL_PEN));
    SelectObject(dc, GetStockObject(BLACK_BRUSH));
    Rectangle(dc, 1, 1, 6, 5);
    EXPECT_EQ(picture(),
              "........\n"
              ".#####..\n"
              ".#####..\n"
              ".#####..\n"
              ".#####..\n"
              "........\n"
              "........\n"
              "........\n");
    EXPECT_EQ(SelectObject(dc, was), GetStockObject(BLACK_BRUSH)) << "SelectObject gives back the one it replaces";
}

TEST_F(ShapesTest, PatternBlitsCombineTheBrushWithWhatIsThere) {
    HBRUSH black = CreateSolidBrush(BLACK);
    SelectObject(dc, black);
    ASSERT_TRUE(PatBlt(dc, 0, 0, 4, 8, PATCOPY));
    // Pixel bits: black is all zeros, white all ones, so a white pattern XOR inverts and a
    // black one changes nothing.
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    ASSERT_TRUE(PatBlt(dc, 2, 0, 4, 4, PATINVERT));
    SelectObject(dc, black);
    ASSERT_TRUE(PatBlt(dc, 0, 0, 8, 1, PATINVERT));
    ASSERT_TRUE(PatBlt(dc, 0, 6, 8, 2, DSTINVERT));
    EXPECT_EQ(picture(),
              "##..##..\n"
              "##..##..\n"
              "##..##..\n"
              "##..##..\n"
              "####....\n"
              "####....\n"
              "....####\n"
              "....####\n");
    ASSERT_TRUE(PatBlt(dc, 0, 0, 8, 8, WHITENESS));
    EXPECT_EQ(picture().find('#'), std::string::npos);
    SelectObject(dc, GetStockObject(WHITE_BRUSH));
    EXPECT_TRUE(DeleteObject(black));
}

TEST_F(ShapesTest, DeviceCapabilitiesFollowTheDisplay) {
    struct Case {
        const char* name;
        lv::user::Display display;
        INT16 width, height;
    };
    const Case cases[] = {{"CGA", lv::user::Display::Cga, 640, 200},
                          {"EGA", lv::user::Display::Ega, 640, 350},
                          {"VGA", lv::user::Display::Vga, 640, 480}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        lv::user::set_display(k.display);
        HDC screen = GetDC(0);
        EXPECT_EQ(GetDeviceCaps(screen, HORZRES), k.width);
        EXPECT_EQ(GetDeviceCaps(screen, VERTRES), k.height);
        EXPECT_EQ(GetDeviceCaps(screen, TECHNOLOGY), DT_RASDISPLAY);
        // The aspect numbers describe the pixel's shape: a picture square on the glass is
        // ASPECTY/ASPECTX times wider in pixels than high. Pixels are never wider than high
        // here, and the logical inch has no more pixels down than across.
        INT16 ax = GetDeviceCaps(screen, ASPECTX), ay = GetDeviceCaps(screen, ASPECTY);
        ASSERT_GT(ax, 0);
        EXPECT_GE(ay, ax);
        EXPECT_LE(GetDeviceCaps(screen, LOGPIXELSY), GetDeviceCaps(screen, LOGPIXELSX));
        EXPECT_EQ(GetDeviceCaps(screen, ASPECTXY), std::lround(std::hypot(ax, ay))) << "ASPECTXY is the diagonal";
        // The screen: 4 bits a pixel in one plane; a fresh memory DC is monochrome.
        EXPECT_EQ(GetDeviceCaps(screen, PLANES), 1);
        EXPECT_EQ(GetDeviceCaps(screen, BITSPIXEL), 4);
        EXPECT_EQ(GetDeviceCaps(dc, BITSPIXEL), 1);
        ReleaseDC(0, screen);
    }
}

}  // namespace
