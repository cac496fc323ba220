/*
 * Checks drawing by calling the Windows GDI functions on memory bitmaps and on the screen, then
 * reading single pixels back with GetPixel. GdiTest gives each test a fresh session, supplies
 * bitmaps through memory() and, at the end, deletes those and demands that no DC or object is
 * left; what a test makes by other means it must free itself. The display tests instead start a
 * session for each display in turn, since font, dialog units and window metrics follow from it.
 * Expected colours come from small tables of cases, or from the picture as it was before the call.
 */
#include "platform/gdi/gdi.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "platform/byte_io.h"
#include "platform/gdi/screen.h"
#include "platform/gdi/system_font.h"
#include "platform/kernel/global_memory.h"
#include "platform/kernel/resource.h"
#include "platform/ne_layout.h"
#include "platform/user/dialog.h"
#include "platform/user/paint.h"
#include "platform/user/session.h"
#include "platform/user/system_metrics.h"
#include "platform/user/window.h"
#include "tests/support/test_paths.h"
#include "tests/support/windows_harness.h"

namespace {

constexpr COLORREF BLACK = RGB(0, 0, 0);
constexpr COLORREF WHITE = RGB(255, 255, 255);

class GdiTest : public ::testing::Test {
protected:
    void SetUp() override { lv::user::reset_session(); }
    void TearDown() override {
        // The old bitmap goes back into the DC first, because DeleteObject refuses a bitmap that
        // is still selected and the object count below would then not reach 0.
        for (auto& [dc, bitmap, old] : made) {
            SelectObject(dc, old);
            DeleteObject(bitmap);
            DeleteDC(dc);
        }
        // Counted before the session is reset, so that the numbers show what the test itself left
        // behind.
        EXPECT_EQ(lv::gdi::live_dcs(), 0u);
        EXPECT_EQ(lv::gdi::live_objects(), 0u) << "every object made was deleted";
        lv::user::reset_session();
    }

    // A memory DC holding a new bitmap; deleted at the end of the test.
    HDC memory(INT16 w, INT16 h, bool mono) {
        HDC dc = CreateCompatibleDC(0);
        // One plane, with 1 or 4 bits per pixel. No initial bits are given, so a test must paint
        // or copy over the pixels it reads.
        HBITMAP b = CreateBitmap(w, h, 1, mono ? 1 : 4, nullptr);
        HGDIOBJ old = SelectObject(dc, b);
        made.push_back({dc, b, old});
        return dc;
    }
    // What TearDown needs to undo one memory() call: the DC, its bitmap, and the bitmap that was
    // selected before.
    struct Made {
        HDC dc;
        HBITMAP bitmap;
        HGDIOBJ old;
    };
    std::vector<Made> made;
};

// A monochrome picture: white with a one-pixel black vertical line at column `line`.
void draw_line_picture(HDC dc, INT16 w, INT16 h, INT16 line) {
    // FillRect leaves out the right and bottom edges, so a rectangle to (w, h) covers exactly the
    // whole bitmap.
    RECT all{0, 0, w, h};
    FillRect(dc, &all, GetStockObject(WHITE_BRUSH));
    for (INT16 y = 0; y < h; ++y)
        SetPixel(dc, line, y, BLACK);
}

TEST_F(GdiTest, ShrinkingAMonochromeBitmapCombinesWhatItDrops) {
    struct Case {
        const char* name;
        INT16 mode;
        COLORREF at_line;
    };
    const Case cases[] = {{"black on white: AND keeps the thin line", BLACKONWHITE, BLACK},
                          {"white on black: OR loses it", WHITEONBLACK, WHITE},
                          {"colour on colour: the dropped column is deleted", COLORONCOLOR, WHITE}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both DCs are new for each case, so no stretch mode or pixel carries over; TearDown frees
        // them together.
        HDC src = memory(16, 4, true);
        draw_line_picture(src, 16, 4, 5);  // column 5: the second of source columns 4..7
        HDC dst = memory(4, 4, true);
        // The stretch mode is read from the destination DC, not from the source.
        SetStretchBltMode(dst, c.mode);
        ASSERT_TRUE(StretchBlt(dst, 0, 0, 4, 4, src, 0, 0, 16, 4, SRCCOPY));
        // Sixteen columns shrink to four, so destination column 1 stands for source columns 4 to
        // 7. The line at column 5 survives if they are ANDed (black is 0), drowns in its white
        // neighbours if they are ORed, and is lost if its column is simply dropped.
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
    // Each source column covers two destination columns, so the line at column 0 blackens 0 and 1.
    EXPECT_EQ(GetPixel(dst, 0, 0), BLACK);
    EXPECT_EQ(GetPixel(dst, 1, 0), BLACK);
    EXPECT_EQ(GetPixel(dst, 2, 0), WHITE);
    // A width of -8 from x = 7 runs leftwards over columns 7 to 0, so source column 0 now lands at
    // the right end. The call covers the whole bitmap, so nothing of the first stretch remains.
    ASSERT_TRUE(StretchBlt(dst, 7, 0, -8, 1, src, 0, 0, 4, 1, SRCCOPY));
    EXPECT_EQ(GetPixel(dst, 7, 0), BLACK) << "a negative width mirrors";
    EXPECT_EQ(GetPixel(dst, 0, 0), WHITE);
}

TEST_F(GdiTest, RasterOperationsOverEveryPixelPair) {
    // Source and destination each black or white; the result for (s, d) pairs (W,W) (W,B) (B,W) (B,B).
    struct Case {
        const char* name;
        DWORD rop;
        COLORREF out[4];
    };
    // White counts as 1 and black as 0. SRCINVERT, an exclusive or, therefore turns the pair (W,W)
    // into black and (W,B) into white.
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
    // Read column by column, the two arrays give the four pairs in the order of the results in the
    // table.
    const COLORREF s[4] = {WHITE, WHITE, BLACK, BLACK}, d[4] = {WHITE, BLACK, WHITE, BLACK};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Both bitmaps are painted again for each operation, because the one before has
        // overwritten the destination.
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
    // For a copy from monochrome to colour, the colours of the destination DC count.
    SetTextColor(colour, RGB(0xFF, 0, 0));
    SetBkColor(colour, RGB(0, 0, 0xFF));
    ASSERT_TRUE(BitBlt(colour, 0, 0, 2, 1, mono, 0, 0, SRCCOPY));
    EXPECT_EQ(GetPixel(colour, 0, 0), RGB(0, 0, 0xFF)) << "white bits take the background colour";
    EXPECT_EQ(GetPixel(colour, 1, 0), RGB(0xFF, 0, 0)) << "black bits the text colour";
    // Back: pixels of the source DC's background colour become white, all others black.
    SetBkColor(colour, RGB(0xFF, 0, 0));
    ASSERT_TRUE(BitBlt(mono, 0, 0, 2, 1, colour, 0, 0, SRCCOPY));
    // Pixel 0 is blue, which is not the source's background now, so it turns black; pixel 1 is red
    // and turns white. With red as background the first picture comes back inverted.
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
    // Ten bits round up to one 16-bit word, so a row takes 2 bytes and the two rows 4.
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
    // Pixel 9 is bit 6 of the second byte, 40h, so it is set and white.
    EXPECT_EQ(GetPixel(dc, 9, 0), WHITE);
    EXPECT_FALSE(DeleteObject(b)) << "still selected";
    EXPECT_FALSE(DeleteObject(GetStockObject(BLACK_BRUSH))) << "stock objects stay";
    // Once the old bitmap is back in the DC, the same DeleteObject that was refused above
    // succeeds.
    SelectObject(dc, old);
    DeleteDC(dc);
    EXPECT_TRUE(DeleteObject(b));
    // The failure strikes one creation and is then used up: the first brush is refused and the
    // second is made.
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
    // Seven characters of 8 pixels each make 56; the width is in the low word and the height in
    // the high word.
    EXPECT_EQ(LOWORD(GetTextExtent(dc, "Lorvane", 7)), 56);
    EXPECT_EQ(HIWORD(GetTextExtent(dc, "Lorvane", 7)), tm.tmHeight);
    SetBkMode(dc, TRANSPARENT);
    ASSERT_TRUE(TextOut(dc, 0, 0, "I|", 2));
    // Counts black pixels over columns 0 to 15, the two 8-pixel cells of "I|". The transparent
    // background leaves the paper alone, so black can only be ink.
    int ink = 0;
    for (INT16 y = 0; y < 16; ++y)
        for (INT16 x = 0; x < 16; ++x)
            ink += GetPixel(dc, x, y) == BLACK;
    EXPECT_GE(ink, 7 + 7) << "each glyph draws at least a full-height stroke";
    EXPECT_EQ(GetPixel(dc, 0, 0), WHITE) << "the cell's leading stays paper";
}

// A plain session per display, for the tests that compare the displays.
class DisplayFontTest : public ::testing::Test {
protected:
    // There is no reset in a SetUp because each test picks its display by calling
    // reset_session(display) itself; this puts the default session back for whatever runs next.
    void TearDown() override { lv::user::reset_session(); }
};

// The changed pixels' bounding box after TextOut on a colour bitmap of one colour, with an
// opaque white background: exactly the text's cells.
RECT drawn_cells(const char* text, INT16 x, INT16 y) {
    HDC dc = CreateCompatibleDC(0);
    HBITMAP bitmap = CreateBitmap(96, 40, 1, 4, nullptr);
    HGDIOBJ old = SelectObject(dc, bitmap);
    // Dark blue is neither the text colour nor the text background, so ink and paper of a cell
    // both count as changed.
    const COLORREF back = RGB(0, 0, 0x80);
    HBRUSH brush = CreateSolidBrush(back);
    RECT all{0, 0, 96, 40};
    FillRect(dc, &all, brush);
    DeleteObject(brush);
    SetBkMode(dc, OPAQUE);
    SetBkColor(dc, WHITE);
    SetTextColor(dc, BLACK);
    TextOut(dc, x, y, text, static_cast<INT16>(std::char_traits<char>::length(text)));
    // The box starts inside out, so the first changed pixel sets all four sides. If nothing was
    // drawn it stays that way, with left beyond right.
    RECT box{96, 40, 0, 0};
    for (INT16 j = 0; j < 40; ++j)
        for (INT16 i = 0; i < 96; ++i)
            if (GetPixel(dc, i, j) != back) {
                box.left = std::min(box.left, i);
                box.top = std::min(box.top, j);
                // Right and bottom lie one past the last changed pixel, as in other RECTs, so
                // right - left is the width.
                box.right = std::max<INT16>(box.right, static_cast<INT16>(i + 1));
                box.bottom = std::max<INT16>(box.bottom, static_cast<INT16>(j + 1));
            }
    SelectObject(dc, old);
    DeleteObject(bitmap);
    DeleteDC(dc);
    return box;
}

// Each display's system font, and what follows it: metrics, extents, the cells TextOut fills,
// dialog base units and the window parts that hold one line of text.
TEST_F(DisplayFontTest, TheSystemFontFollowsTheDisplay) {
    using lv::user::Display;
    struct Case {
        const char* name;
        Display display;
        INT16 height, ascent, internal_leading;
    };
    const Case cases[] = {
        {"CGA", Display::Cga, 8, 7, 1}, {"EGA", Display::Ega, 12, 9, 2}, {"VGA", Display::Vga, 12, 9, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lv::user::reset_session(c.display);
        HDC screen = GetDC(0);
        TEXTMETRIC tm;
        ASSERT_TRUE(GetTextMetrics(screen, &tm));
        EXPECT_EQ(tm.tmHeight, c.height);
        EXPECT_EQ(tm.tmAscent, c.ascent);
        EXPECT_EQ(tm.tmDescent, c.height - c.ascent);
        EXPECT_EQ(tm.tmInternalLeading, c.internal_leading);
        EXPECT_EQ(tm.tmExternalLeading, 0);
        EXPECT_EQ(tm.tmAveCharWidth, 8);
        EXPECT_EQ(tm.tmMaxCharWidth, 8);
        EXPECT_EQ(GetTextExtent(screen, "Lorvane", 7), MAKELONG(56, static_cast<WORD>(c.height)));
        // An empty string has no width but still the height of a line.
        EXPECT_EQ(GetTextExtent(screen, "", 0), MAKELONG(0, static_cast<WORD>(c.height)));
        ReleaseDC(0, screen);

        // Three cells of 8 pixels from x = 3 must cover columns 3 to 26, which gives a right edge
        // of 27.
        RECT cells = drawn_cells("Wg|", 3, 5);
        EXPECT_EQ(cells.left, 3);
        EXPECT_EQ(cells.right, 3 + 3 * 8);
        EXPECT_EQ(cells.top, 5);
        EXPECT_EQ(cells.bottom, 5 + c.height) << "TextOut fills cells as high as the metrics say";

        EXPECT_EQ(GetDialogBaseUnits(), MAKELONG(8, static_cast<WORD>(c.height)));
        // A horizontal dialog unit is a quarter of the base width and a vertical one an eighth of
        // the base height. So x 4 and 40 become 8 and 80, and y 8 and 16 become one and two line
        // heights.
        RECT r{4, 8, 40, 16};
        MapDialogRect(0, &r);
        EXPECT_EQ(r.left, 8);
        EXPECT_EQ(r.right, 80);
        EXPECT_EQ(r.top, c.height);
        EXPECT_EQ(r.bottom, 2 * c.height);

        // A caption and a menu bar hold a line with room above and below it.
        EXPECT_GE(GetSystemMetrics(SM_CYCAPTION), c.height + 2);
        EXPECT_GE(GetSystemMetrics(SM_CYMENU), c.height + 2);
        // The menu bar has an upper limit too: with the 8-pixel CGA font it must be 10 to 12
        // pixels high.
        EXPECT_LE(GetSystemMetrics(SM_CYMENU), c.height + 4);
    }
}

// Every character of each face is drawn inside its own cell: below the leading rows (lines
// never touch), right of the cell's first column (neighbours never touch), with some ink
// except the space, capitals and digits on the base line and descenders under it; no two
// characters look alike.
TEST_F(DisplayFontTest, EveryGlyphStaysInItsCellAndIsDrawn) {
    using lv::user::Display;
    for (Display d : {Display::Cga, Display::Ega}) {
        const lv::gdi::FontFace& face = lv::gdi::system_font(d);
        SCOPED_TRACE(face.height);
        EXPECT_EQ(face.misdrawn, 0) << "a glyph of the table does not fit its cell: " << face.misdrawn;
        lv::user::reset_session(d);
        // The bitmap is three cells wide and high and the character goes in the middle one, so ink
        // that strays in any direction still lands on the bitmap and is counted. An 8 x 12 cell
        // gives 24 x 36, with the text at (8, 12).
        const INT16 W = static_cast<INT16>(3 * face.width), H = static_cast<INT16>(3 * face.height);
        HDC dc = CreateCompatibleDC(0);
        HBITMAP bitmap = CreateBitmap(W, H, 1, 1, nullptr);
        HGDIOBJ old = SelectObject(dc, bitmap);
        SetBkMode(dc, TRANSPARENT);
        // Maps the pixels of a drawn cell to the first character that gave them.
        std::map<std::vector<COLORREF>, char> seen;
        for (int code = 0x20; code <= 0x7E; ++code) {
            const char ch = static_cast<char>(code);
            SCOPED_TRACE(std::string(1, ch));
            RECT all{0, 0, W, H};
            FillRect(dc, &all, GetStockObject(WHITE_BRUSH));
            const INT16 x0 = static_cast<INT16>(face.width), y0 = static_cast<INT16>(face.height);
            ASSERT_TRUE(TextOut(dc, x0, y0, &ch, 1));
            int outside = 0, in_leading = 0, in_first_column = 0, ink = 0, above_base = 0, below_base = 0;
            std::vector<COLORREF> cell;
            for (INT16 y = 0; y < H; ++y)
                for (INT16 x = 0; x < W; ++x) {
                    bool black = GetPixel(dc, x, y) == BLACK;
                    // Position relative to the cell; it is negative to the left of the cell or
                    // above it.
                    int cx = x - x0, cy = y - y0;
                    bool in_cell = cx >= 0 && cx < face.width && cy >= 0 && cy < face.height;
                    // White pixels are kept too, before the ink test below skips them, so the key
                    // describes the full cell in row order and its length is the same for each
                    // character of a face.
                    if (in_cell)
                        cell.push_back(GetPixel(dc, x, y));
                    if (!black)
                        continue;
                    outside += !in_cell;
                    if (!in_cell)
                        continue;
                    ++ink;
                    in_leading += cy < face.internal_leading;
                    in_first_column += cx == 0;
                    (cy < face.ascent ? above_base : below_base) += 1;
                }
            EXPECT_EQ(outside, 0);
            EXPECT_EQ(in_leading, 0);
            EXPECT_EQ(in_first_column, 0);
            EXPECT_EQ(ink > 0, ch != ' ') << "only the space is blank";
            // The cast matters because isupper and isdigit are undefined for negative values,
            // which a signed char can hold.
            const bool on_base = std::isupper(static_cast<unsigned char>(ch)) ||
                                 std::isdigit(static_cast<unsigned char>(ch));
            if (on_base) {
                EXPECT_EQ(below_base, 0) << "capitals and digits stand on the base line";
            }
            // strchr would also match the string's closing NUL, but the codes start at 0x20, so
            // that cannot happen here.
            if (std::strchr("gjpqy", ch)) {
                EXPECT_GT(below_base, 0) << "a descender reaches below the base line";
            }
            // emplace leaves an existing entry as it is, so for a repeated picture `at` names the
            // earlier character and the message can tell which two look alike.
            auto [at, fresh] = seen.emplace(cell, ch);
            EXPECT_TRUE(fresh) << "drawn the same as " << at->second;
        }
        SelectObject(dc, old);
        DeleteObject(bitmap);
        DeleteDC(dc);
    }
}

// The dialog templates of the library, laid out in each display's dialog units, fit its
// screen with their frames, and a static text line (9 units) and a push button (14 units) hold a
// line of the display's font.
TEST(DisplayFontDialogs, TheLibrarysDialogsFitEveryScreen) {
    using lv::user::Display;
    for (Display d : {Display::Cga, Display::Ega, Display::Vga}) {
        SCOPED_TRACE(static_cast<int>(d));
        // The harness is built anew for each display, so the library's resources are looked up in
        // a session of that display.
        lv::test::WindowsHarness windows("display_font_dialogs", d);
        for (WORD id = 99; id <= 110; ++id) {
            SCOPED_TRACE(id);
            // The identifiers 99 to 110 must be there without a gap: a missing template stops the
            // test at the assertion below.
            HRSRC found = FindResource(windows.library_instance(), MAKEINTRESOURCE(id), RT_DIALOG);
            ASSERT_NE(found, 0);
            HGLOBAL loaded = LoadResource(windows.library_instance(), found);
            const char* data = LockResource(loaded);
            ASSERT_NE(data, nullptr);
            // The reader is bounded by the resource's size, so a template too short for its header
            // fields shows up as in.ok() being false.
            lv::ByteReader in(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(data),
                                                       SizeofResource(windows.library_instance(), found)));
            DWORD style = in.u32le(lv::ne::DIALOG_STYLE);
            RECT r{0, 0, static_cast<INT16>(in.u16le(lv::ne::DIALOG_CX)),
                   static_cast<INT16>(in.u16le(lv::ne::DIALOG_CY))};
            ASSERT_TRUE(in.ok());
            // The style and size have been copied out by now, so the resource can be let go before
            // the measuring.
            UnlockResource(loaded);
            FreeResource(loaded);
            // With no dialog given, the units come from the system font of the current display.
            MapDialogRect(0, &r);
            // Grows the client rectangle by the frame and caption its style asks for, with no
            // menu. Left and top can become negative, so the checks below compare differences and
            // not the right and bottom edges alone.
            AdjustWindowRect(&r, style, FALSE16);
            EXPECT_LE(r.bottom - r.top, GetSystemMetrics(SM_CYSCREEN));
            EXPECT_LE(r.right - r.left, GetSystemMetrics(SM_CXSCREEN));
        }
        // At 8 pixels a line, 9 units are 9 pixels and 14 units are 14. At 12 pixels, 9 units come
        // to 13.5 and 14 units to 21, enough for 12 and for 12 + 4 however the half is rounded.
        RECT line{0, 0, 0, 9}, button{0, 0, 0, 14};
        MapDialogRect(0, &line);
        MapDialogRect(0, &button);
        EXPECT_GE(line.bottom, HIWORD(GetDialogBaseUnits()));
        EXPECT_GE(button.bottom, HIWORD(GetDialogBaseUnits()) + 4);
    }
}

TEST_F(GdiTest, IconsApplyTheirAndMaskThenTheirXorMask) {
    // A 4 x 1 icon in memory form, one pixel of each kind, drawn at the display's 32 x 32.
    lv::ByteBuilder b;
    for (WORD v : {0, 0, 4, 1, 2, 0})  // hot spot, width, height, bytes per row, colour word
        b.u16le(v);
    // The masks read together, pixel by pixel, give AND/XOR pairs 1/0, 0/0, 0/1 and 1/1. Each row
    // is padded to two bytes, so a zero byte follows each mask byte.
    b.u8(0x90);  // AND: 1 0 0 1
    b.u8(0);
    b.u8(0x30);  // XOR: 0 0 1 1
    b.u8(0);
    HGLOBAL icon = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(b.size()));
    ASSERT_NE(icon, 0);
    // The block is movable, so its address holds only between the lock and the unlock.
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
    struct Case {
        const char* name;
        INT16 x;
        COLORREF colour;
    };
    // Four source pixels stretched over 32 columns make strips 8 wide; x = 4, 12, 20 and 28 each
    // lie in the middle of one, away from the edges.
    const Case cases[] = {
        {"AND 1, XOR 0: the background shows", 4, back},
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
    // The rectangle from (5,5) to (25,25) gives a 20 x 20 picture whose corner is screen pixel
    // (5,5).
    ASSERT_TRUE(lv::gdi::write_screen_png(path, RECT{5, 5, 25, 25}));
    INT16 w = 0, h = 0;
    auto pixels = lv::gdi::read_png(path, &w, &h);
    ASSERT_TRUE(pixels);
    EXPECT_EQ(w, 20);
    EXPECT_EQ(h, 20);
    // The black box starts at screen (10,10), which is (5,5) in the picture, and with 20 pixels a
    // row that is index 105.
    EXPECT_EQ((*pixels)[5 * 20 + 5], BLACK);
    EXPECT_EQ((*pixels)[0], lv::gdi::DESKTOP_COLOUR);
    EXPECT_EQ(GetDeviceCaps(0, HORZRES), 0) << "no DC: nothing";
}

// InvertRect turns each pixel of the rectangle (right and bottom edges excluded) into its
// partner colour and leaves every other pixel alone; a second call gives back the picture,
// on the screen and in bitmaps of both kinds.
TEST_F(GdiTest, InvertRectInvertsExactlyItsRectangleAndTwiceRestores) {
    struct Case {
        const char* name;
        bool screen, mono;
    };
    const Case cases[] = {{"screen", true, false}, {"colour bitmap", false, false}, {"monochrome bitmap", false, true}};
    // The area is larger than the rectangle on each side, so a pixel changed just beyond any edge
    // is caught.
    constexpr INT16 W = 24, H = 16;
    const RECT r{5, 3, 17, 11};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Memory DCs are left for TearDown to delete; the screen DC is not among them and is
        // released at the end of the turn.
        HDC dc = c.screen ? GetDC(0) : memory(W, H, c.mono);
        // Columns of every display colour (black and white only in monochrome).
        for (INT16 y = 0; y < H; ++y)
            for (INT16 x = 0; x < W; ++x)
                SetPixel(dc, x, y, c.mono ? ((x + y) % 2 ? WHITE : BLACK) : lv::gdi::display_palette()[x % 16]);
        // The picture is read back rather than taken from the colours asked for, so the comparison
        // rests on what the surface really holds.
        std::vector<COLORREF> before;
        for (INT16 y = 0; y < H; ++y)
            for (INT16 x = 0; x < W; ++x)
                before.push_back(GetPixel(dc, x, y));
        InvertRect(dc, &r);
        int wrong = 0;
        for (INT16 y = 0; y < H; ++y)
            for (INT16 x = 0; x < W; ++x) {
                COLORREF was = before[static_cast<size_t>(y) * W + x], now = GetPixel(dc, x, y);
                bool in = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
                // Inside the rectangle a pixel that stayed the same is wrong, outside it one that
                // changed. The conditional is evaluated as a whole before it is added.
                wrong += in ? now == was : now != was;
                // Black and white have a known partner, each other, and are checked exactly; for
                // the other colours a change is enough here, and the second call shows that it can
                // be undone.
                if (in && (was == BLACK || was == WHITE))
                    wrong += now != (was == BLACK ? WHITE : BLACK);
            }
        EXPECT_EQ(wrong, 0) << "changed outside the rectangle or left unchanged inside it";
        InvertRect(dc, &r);
        wrong = 0;
        for (INT16 y = 0; y < H; ++y)
            for (INT16 x = 0; x < W; ++x)
                wrong += GetPixel(dc, x, y) != before[static_cast<size_t>(y) * W + x];
        EXPECT_EQ(wrong, 0) << "inverting twice gives back the picture";
        if (c.screen)
            ReleaseDC(0, dc);
    }
}

}  // namespace
