// The picture routines the controls draw with: sizes from the font, icons shrunk or centred
// into row pictures, a row drawn normally or inverted, tabs in texts.
#include "controls/item_pictures.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/screen.h"
#include "platform/kernel/global_memory.h"
#include "platform/user/paint.h"
#include "platform/user/system_metrics.h"
#include "tests/controls/picture_fixture.h"
#include "tests/support/windows_harness.h"

namespace {

using lv::test::black_icon;

// Every test starts on an EGA display. A test that needs another calls start again, after
// releasing what it took from the old one.
class ItemPicturesTest : public ::testing::Test {
protected:
    void SetUp() override { start(lv::user::Display::Ega); }
    void start(lv::user::Display display) {
        // Destroys the old harness before the new one is built; assigning alone would construct
        // the new one while the old still existed.
        m_windows.reset();
        m_windows = std::make_unique<lv::test::WindowsHarness>(
            ::testing::UnitTest::GetInstance()->current_test_info()->name(), display);
    }
    static TEXTMETRIC metrics(HDC dc) {
        TEXTMETRIC tm;
        GetTextMetrics(dc, &tm);
        return tm;
    }

private:
    std::unique_ptr<lv::test::WindowsHarness> m_windows;
};

// A memory DC with a bitmap of the screen's format, filled with `paper`.
struct Canvas {
    // Members are initialised in the order written, and dc is made from screen, so screen must
    // stay first.
    HDC screen = GetDC(0);
    HDC dc = CreateCompatibleDC(screen);
    HBITMAP bitmap;
    HGDIOBJ old;
    INT16 width, height;
    Canvas(INT16 w, INT16 h, COLORREF paper) : width(w), height(h) {
        bitmap = CreateCompatibleBitmap(screen, w, h);
        old = SelectObject(dc, bitmap);
        HBRUSH brush = CreateSolidBrush(paper);
        RECT r{0, 0, w, h};
        FillRect(dc, &r, brush);
        DeleteObject(brush);
    }
    ~Canvas() {
        // A bitmap still selected into a DC cannot be deleted, so the first one goes back before
        // the clean-up.
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
        ReleaseDC(0, screen);
    }
    COLORREF at(int x, int y) const { return GetPixel(dc, static_cast<INT16>(x), static_cast<INT16>(y)); }
    // Goes row by row from the top, so pixel (x, y) is at y * width + x: in a canvas 160 wide,
    // index 325 is (5, 2).
    std::vector<COLORREF> pixels() const {
        std::vector<COLORREF> out;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x)
                out.push_back(at(x, y));
        return out;
    }
};

// With a text height of 16 and factor 12 the height is 24. The aspect is taken in tenths: a 32 x
// 16 icon gives 20 and a width of 48, a 32 x 32 icon gives 10 and a width of 24. Each division
// drops its remainder, so the order of the steps matters.
TEST_F(ItemPicturesTest, PictureSizeIsEighthsOfTheTextHeightAtTheIconsAspect) {
    struct Case {
        const char* name;
        lv::user::Display display;
        WORD factor;
    };
    const Case cases[] = {{"EGA default", lv::user::Display::Ega, 0}, {"EGA 12", lv::user::Display::Ega, 12},
                          {"EGA 8", lv::user::Display::Ega, 8},       {"EGA 20", lv::user::Display::Ega, 20},
                          {"CGA default", lv::user::Display::Cga, 0}, {"CGA 10", lv::user::Display::Cga, 10}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Must come before GetDC and the metrics, which depend on the display just started.
        start(c.display);
        HDC dc = GetDC(0);
        const int text = metrics(dc).tmHeight;
        const int cx = GetSystemMetrics(SM_CXICON), cy = GetSystemMetrics(SM_CYICON);
        const int factor = c.factor ? c.factor : 12;
        const int want_h = factor * text / 8;
        const int want_w = want_h * (10 * cx / cy) / 10;
        WORD w = 0, h = 0;
        LVFONTICONDIMENTIONS(0, 0, c.factor, &w, &h);
        EXPECT_EQ(h, want_h);
        EXPECT_EQ(w, want_w);
        // The call above passed 0 for both DC and font; naming the screen DC and the system font
        // must give the same width.
        WORD w2 = 0;
        LVFONTICONDIMENTIONS(dc, GetStockObject(SYSTEM_FONT), c.factor, &w2, nullptr);
        EXPECT_EQ(w2, w) << "a DC of the screen measures the same";
        LVFONTICONDIMENTIONS(dc, 0, c.factor, nullptr, nullptr);  // both outputs may be null
        ReleaseDC(0, dc);
    }
}

TEST_F(ItemPicturesTest, IconsLargerThanThePictureShrinkWithAMarginSmallerOnesAreCentred) {
    const int cx = GetSystemMetrics(SM_CXICON), cy = GetSystemMetrics(SM_CYICON);
    // The display may not show every colour exactly, so expected and read pixels are both mapped
    // to the nearest one it has.
    const COLORREF paper = lv::gdi::nearest_display_colour(RGB(255, 255, 255));
    const COLORREF ink = lv::gdi::nearest_display_colour(RGB(0, 0, 0));
    HGLOBAL icon = black_icon();
    struct Case {
        const char* name;
        int width, height;
        int left, top, right, bottom;  // the black area, right and bottom excluded
    };
    // Shrinking leaves a margin of a fourteenth of each side, rounded down: 20 / 14 is 1, so black
    // covers 1 to 18, and 42 x 28 gets margins of 3 and 2. A larger picture keeps the icon's size
    // and splits the extra evenly, 8 and 6 into 4 and 3.
    const Case cases[] = {
        {"shrunk", 20, 20, 20 / 14, 20 / 14, 20 - 20 / 14, 20 - 20 / 14},
        {"shrunk, wide", 42, 28, 42 / 14, 28 / 14, 42 - 42 / 14, 28 - 28 / 14},
        {"centred", cx + 8, cy + 6, 4, 3, 4 + cx, 3 + cy},
        {"exactly the icon", cx, cy, 0, 0, cx, cy},
    };
    HDC screen = GetDC(0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const size_t objects = lv::gdi::live_objects();
        HBITMAP picture = LVSMALLICONMEMORYBITMAP(screen, icon, static_cast<WORD>(c.width), static_cast<WORD>(c.height),
                                                  RGB(255, 255, 255));
        ASSERT_NE(picture, 0);
        EXPECT_EQ(lv::gdi::live_objects(), objects + 1) << "only the picture is left";
        BITMAP bm;
        GetObject(picture, sizeof bm, &bm);
        EXPECT_EQ(bm.bmWidth, c.width);
        EXPECT_EQ(bm.bmHeight, c.height);
        HDC dc = CreateCompatibleDC(screen);
        HGDIOBJ old = SelectObject(dc, picture);
        for (int y = 0; y < c.height; ++y)
            for (int x = 0; x < c.width; ++x) {
                bool inside = x >= c.left && x < c.right && y >= c.top && y < c.bottom;
                ASSERT_EQ(lv::gdi::nearest_display_colour(GetPixel(dc, static_cast<INT16>(x), static_cast<INT16>(y))),
                          inside ? ink : paper)
                    << x << "," << y;
            }
        SelectObject(dc, old);
        DeleteDC(dc);
        DeleteObject(picture);
    }
    EXPECT_GT(GlobalSize(icon), 0u) << "the icon is not freed";

    // Any DC, bitmap or brush that cannot be made: 0, and nothing left behind.
    const size_t objects = lv::gdi::live_objects();
    const size_t dcs = lv::gdi::live_dcs();
    // Each n makes a different creation inside the call fail. All five rounds expect 0, so
    // shrinking must create at least five things; if it comes to need fewer, the last round would
    // succeed and this bound must change.
    for (int n = 1; n <= 5; ++n) {
        SCOPED_TRACE(n);
        lv::gdi::fail_creation_after(n);
        EXPECT_EQ(LVSMALLICONMEMORYBITMAP(screen, icon, 20, 20, RGB(255, 255, 255)), 0);
        lv::gdi::fail_creation_after(0);
        EXPECT_EQ(lv::gdi::live_objects(), objects);
        EXPECT_EQ(lv::gdi::live_dcs(), dcs);
    }
    ReleaseDC(0, screen);
    GlobalFree(icon);
}

// A row: picture, then the text at the first multiple of the gap beyond it. NOTSRCCOPY
// draws the very same row inverted, background included.
TEST_F(ItemPicturesTest, ARowDrawnWithNotSrcCopyIsTheExactInverseAndTheTextSitsOnTheGap) {
    HDC screen = GetDC(0);
    const TEXTMETRIC tm = metrics(screen);
    HGLOBAL icon = black_icon();
    const WORD pw = 23, ph = 18;  // a width that is no multiple of the gap
    HBITMAP picture = LVSMALLICONMEMORYBITMAP(screen, icon, pw, ph, RGB(255, 255, 255));
    ASSERT_NE(picture, 0);
    const WORD gap = static_cast<WORD>(tm.tmMaxCharWidth);
    const INT16 width = 160;
    const COLORREF paper = RGB(255, 255, 255);
    // Green is neither paper nor ink. A pixel the row did not paint would stay green in both
    // canvases and break the inverse check, since the opposite of green is magenta.
    Canvas normal(width, ph, RGB(0, 255, 0)), inverted(width, ph, RGB(0, 255, 0));
    EXPECT_EQ(LVDRAWBITMAPANDTEXT(normal.dc, picture, 0, "LETTER.TXT", static_cast<WORD>(tm.tmHeight), 0, gap, 0, 0,
                                  width, ph, 0, 0, SRCCOPY, paper),
              1);
    LVDRAWBITMAPANDTEXT(inverted.dc, picture, 0, "LETTER.TXT", static_cast<WORD>(tm.tmHeight), 0, gap, 0, 0, width, ph,
                        0, 0, NOTSRCCOPY, paper);
    auto a = normal.pixels(), b = inverted.pixels();
    // The mask keeps the inverted value to its three colour bytes, so white FFFFFF becomes 0.
    for (size_t i = 0; i < a.size(); ++i)
        ASSERT_EQ(b[i], lv::gdi::nearest_display_colour(~a[i] & 0xFFFFFF)) << "pixel " << i;

    // With a gap of 8, 23 / 8 + 1 is 3 and the text starts at 24. A picture ending exactly on a
    // multiple still moves a whole gap on: 24 would give 32.
    const int tx = (pw / gap + 1) * gap;
    const COLORREF white = lv::gdi::nearest_display_colour(paper);
    // Scans column by column, so the first hit is the leftmost ink. The break leaves only the
    // inner loop; the outer one stops through its own condition. With no ink the value stays -1
    // and the first check fails.
    int first_ink = -1;
    for (int x = pw; x < width && first_ink < 0; ++x)
        for (int y = 0; y < ph; ++y)
            if (normal.at(x, y) != white) {
                first_ink = x;
                break;
            }
    EXPECT_GE(first_ink, tx) << "nothing between the picture and the text";
    EXPECT_LT(first_ink, tx + tm.tmMaxCharWidth) << "the text starts on the gap";
    EXPECT_EQ(normal.at(pw / 2, ph / 2), lv::gdi::nearest_display_colour(RGB(0, 0, 0)))
        << "the picture at the row's start";
    DeleteObject(picture);
    GlobalFree(icon);
    ReleaseDC(0, screen);
}

TEST_F(ItemPicturesTest, TabsExpandToColumnsOfEight) {
    HDC screen = GetDC(0);
    const TEXTMETRIC tm = metrics(screen);
    ReleaseDC(0, screen);
    struct Case {
        const char* tabbed;
        const char* spaced;
    };
    // A tab moves to the next column divisible by 8 and is at least one space wide: after A it is
    // 7 spaces, after ABCDEFGH a full 8, and the two after AB make 6 + 8 = 14.
    const Case cases[] = {{"A\tB", "A       B"},
                          {"ABCDEFGH\tI", "ABCDEFGH        I"},
                          {"\tX", "        X"},
                          {"AB\t\tC", "AB              C"}};
    const INT16 width = 300, height = 20;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.tabbed);
        Canvas tabbed(width, height, RGB(255, 255, 255)), spaced(width, height, RGB(255, 255, 255));
        DRAWTABBEDTEXT(tabbed.dc, 2, height, c.tabbed, 0, static_cast<WORD>(tm.tmHeight));
        DRAWTABBEDTEXT(spaced.dc, 2, height, c.spaced, 0, static_cast<WORD>(tm.tmHeight));
        EXPECT_TRUE(tabbed.pixels() == spaced.pixels());
        // Two canvases left empty would also be equal, so the tabbed one must differ from a blank
        // one.
        Canvas blank(width, height, RGB(255, 255, 255));
        EXPECT_FALSE(tabbed.pixels() == blank.pixels()) << "something was drawn";
    }
    // A text longer than the copy holds is cut, not overrun.
    std::string long_text(2 * TABBED_TEXT_MAX, '\t');
    // No picture is compared here; the case rests on the call returning normally.
    Canvas canvas(width, height, RGB(255, 255, 255));
    DRAWTABBEDTEXT(canvas.dc, 0, height, long_text.c_str(), 0, static_cast<WORD>(tm.tmHeight));
}

// The entry comes back as a bitmap of its own, so it is selected into a DC to read its pixels. Its
// text follows the same gap rule as a row.
TEST_F(ItemPicturesTest, AMenuEntryPictureHoldsThePictureAndTheTextOnColour) {
    HDC screen = GetDC(0);
    const TEXTMETRIC tm = metrics(screen);
    HGLOBAL icon = black_icon();
    HBITMAP picture = LVSMALLICONMEMORYBITMAP(screen, icon, 18, 18, RGB(255, 255, 255));
    const COLORREF menu = RGB(255, 255, 255);
    const WORD gap = static_cast<WORD>(tm.tmMaxCharWidth);
    HBITMAP entry = MAKEMENUPICTURE(screen, picture, "WORK", 120, 18, gap, static_cast<WORD>(tm.tmHeight), menu);
    ASSERT_NE(entry, 0);
    BITMAP bm;
    GetObject(entry, sizeof bm, &bm);
    EXPECT_EQ(bm.bmWidth, 120);
    EXPECT_EQ(bm.bmHeight, 18);
    HDC dc = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(dc, entry);
    const COLORREF black = lv::gdi::nearest_display_colour(RGB(0, 0, 0));
    const COLORREF white = lv::gdi::nearest_display_colour(menu);
    EXPECT_EQ(GetPixel(dc, 5, 5), black) << "the picture at (0, 0)";
    // With a gap of 8, 18 / 8 + 1 is 3, so the text starts at 24 and columns 18 to 23 must stay
    // white.
    const int tx = (18 / gap + 1) * gap;
    // The flags gather over all rows: a single inked pixel before the text column fails the test,
    // and a single one after it is enough to pass.
    bool ink_before = false, ink_after = false;
    for (int y = 0; y < 18; ++y) {
        for (int x = 18; x < tx; ++x)
            ink_before = ink_before || GetPixel(dc, static_cast<INT16>(x), static_cast<INT16>(y)) != white;
        for (int x = tx; x < tx + 4 * tm.tmMaxCharWidth; ++x)
            ink_after = ink_after || GetPixel(dc, static_cast<INT16>(x), static_cast<INT16>(y)) != white;
    }
    EXPECT_FALSE(ink_before);
    EXPECT_TRUE(ink_after);
    SelectObject(dc, old);
    DeleteDC(dc);
    DeleteObject(entry);
    DeleteObject(picture);
    GlobalFree(icon);
    ReleaseDC(0, screen);
}

}  // namespace
