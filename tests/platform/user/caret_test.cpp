// The caret as a person sees it: the screen pixels it inverts, read back from the screen and
// compared with what the windows drew (the framebuffer).
#include <filesystem>
#include <set>
#include <utility>

#include "platform/gdi/screen.h"
#include "tests/platform/user/user_fixture.h"
#include "tests/support/test_paths.h"

namespace {

constexpr COLORREF BLACK = RGB(0, 0, 0);
constexpr COLORREF WHITE = RGB(255, 255, 255);

using Pixels = std::set<std::pair<int, int>>;  // (x, y) on the screen

// The screen pixels shown differently from how they were drawn: exactly the caret's.
Pixels overlaid_pixels() {
    Pixels out;
    const auto seen = lv::gdi::screen_pixels();
    const INT16 w = lv::gdi::screen_width(), h = lv::gdi::screen_height();
    for (INT16 y = 0; y < h; ++y)
        for (INT16 x = 0; x < w; ++x)
            if (seen[static_cast<size_t>(y) * w + x] != lv::gdi::framebuffer_pixel(x, y))
                out.insert({x, y});
    return out;
}

// The screen pixels of a client rectangle of `hwnd`.
Pixels client_block(HWND hwnd, int x, int y, int cx, int cy) {
    POINT origin{0, 0};
    ClientToScreen(hwnd, &origin);
    Pixels out;
    for (int j = 0; j < cy; ++j)
        for (int i = 0; i < cx; ++i)
            out.insert({origin.x + x + i, origin.y + y + j});
    return out;
}

class CaretTest : public lv::test::UserTest {
protected:
    // A white window with a one-pixel border, painted.
    HWND white_window(INT16 x = 100, INT16 y = 80, INT16 cx = 120, INT16 cy = 60) {
        HWND w = make_window(x, y, cx, cy);
        pump();
        return w;
    }
};

TEST_F(CaretTest, HideLevelStartsAtOneAndShowNeverTakesItBelowZero) {
    enum Op { Show, Hide, ShowOther, HideOther, ShowZero, HideZero, Recreate };
    struct Case {
        const char* name;
        std::vector<Op> ops;
        INT16 level;
    };
    const Case cases[] = {
        {"a new caret is hidden", {}, 1},
        {"one ShowCaret shows it", {Show}, 0},
        {"extra ShowCaret calls do nothing", {Show, Show, Show, Hide}, 1},
        {"hides stack up", {Show, Hide, Hide, Show}, 1},
        {"and come off one by one", {Hide, Hide, Show, Show, Show}, 0},
        {"window 0 stands for the owner", {ShowZero}, 0},
        {"HideCaret(0) hides", {Show, HideZero}, 1},
        {"another window cannot show it", {ShowOther}, 1},
        {"nor hide it", {Show, HideOther}, 0},
        {"a new caret starts hidden again", {Show, Recreate}, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HWND owner = white_window();
        HWND other = white_window(300, 200);
        ASSERT_TRUE(CreateCaret(owner, 0, 2, 10));
        SetCaretPos(5, 5);
        for (Op op : c.ops) {
            switch (op) {
            case Show: ShowCaret(owner); break;
            case Hide: HideCaret(owner); break;
            case ShowOther: ShowCaret(other); break;
            case HideOther: HideCaret(other); break;
            case ShowZero: ShowCaret(0); break;
            case HideZero: HideCaret(0); break;
            case Recreate:
                CreateCaret(owner, 0, 2, 10);
                SetCaretPos(5, 5);
                break;
            }
        }
        EXPECT_EQ(lv::user::caret().hide_level, c.level);
        EXPECT_EQ(lv::user::caret_visible(), c.level == 0);
        EXPECT_EQ(overlaid_pixels(), c.level == 0 ? client_block(owner, 5, 5, 2, 10) : Pixels{});
        DestroyWindow(owner);
        DestroyWindow(other);
    }
}

// Solid and grey blocks, with the system's sizes for 0; each pixel under the shape shows
// inverted and nothing else changes.
TEST_F(CaretTest, SolidAndGreyBlocksInvertThePixelsUnderThem) {
    struct Case {
        const char* name;
        HBITMAP kind;
        INT16 width, height;
        int expect_width, expect_height;
        bool grey;
    };
    const Case cases[] = {
        {"solid block", 0, 4, 7, 4, 7, false},
        {"line caret of the system's width and the font's height", 0, 0, 0, 1, 12, false},
        {"grey block", 1, 5, 4, 5, 4, true},
        {"grey line caret", 1, 0, 0, 1, 12, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HWND w = white_window();
        ASSERT_TRUE(CreateCaret(w, c.kind, c.width, c.height));
        SetCaretPos(10, 20);
        ShowCaret(w);
        EXPECT_EQ(lv::user::caret().width, c.expect_width);
        EXPECT_EQ(lv::user::caret().height, c.expect_height);
        Pixels expect;
        for (auto [x, y] : client_block(w, 10, 20, c.expect_width, c.expect_height)) {
            POINT o{0, 0};
            ClientToScreen(w, &o);
            if (!c.grey || (x - o.x - 10 + y - o.y - 20) % 2 == 0)
                expect.insert({x, y});
        }
        EXPECT_EQ(overlaid_pixels(), expect);
        auto [x, y] = *expect.begin();
        EXPECT_EQ(lv::gdi::screen_pixel(static_cast<INT16>(x), static_cast<INT16>(y)), BLACK) << "white turned black";
        EXPECT_EQ(lv::gdi::framebuffer_pixel(static_cast<INT16>(x), static_cast<INT16>(y)), WHITE)
            << "the window's drawing stays as it was";
        DestroyWindow(w);
    }
}

TEST_F(CaretTest, ALineCaretIsAsHighAsTheDisplaysFont) {
    for (auto [display, height] : {std::pair{lv::user::Display::Cga, 8}, std::pair{lv::user::Display::Ega, 12}}) {
        lv::user::reset_session(display);
        register_class("Recorder", lv::test::recorder_proc, CS_DBLCLKS);
        HWND w = white_window();
        ASSERT_TRUE(CreateCaret(w, 0, 0, 0));
        EXPECT_EQ(lv::user::caret().height, height);
    }
}

// A bitmap's set pixels are the shape: black ones of a monochrome bitmap, any colour but
// white of a colour one. The caret keeps its shape when the program deletes the bitmap.
TEST_F(CaretTest, ABitmapCaretInvertsWhereTheBitmapHasInk) {
    HWND w = white_window();
    // 10 x 2 monochrome (1 = white), rows padded to 16 bits: ink at x = 0, 2, 9 in row 0, x = 1 in row 1.
    const uint8_t mono_bits[] = {0x5F, 0x80, 0xBF, 0xC0};
    HBITMAP mono = CreateBitmap(10, 2, 1, 1, mono_bits);
    ASSERT_NE(mono, 0);
    ASSERT_TRUE(CreateCaret(w, mono, 99, 99));
    DeleteObject(mono);
    SetCaretPos(3, 4);
    ShowCaret(w);
    EXPECT_EQ(lv::user::caret().width, 10) << "a bitmap caret has the bitmap's size";
    EXPECT_EQ(lv::user::caret().height, 2);
    POINT o{3, 4};
    ClientToScreen(w, &o);
    EXPECT_EQ(overlaid_pixels(), (Pixels{{o.x, o.y}, {o.x + 2, o.y}, {o.x + 9, o.y}, {o.x + 1, o.y + 1}}));

    // A colour bitmap drawn like the picture list's dotted line: red and black are ink.
    HDC screen = GetDC(0);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP colour = CreateCompatibleBitmap(screen, 6, 1);
    HGDIOBJ old = SelectObject(memory, colour);
    const COLORREF row[6] = {BLACK, WHITE, RGB(255, 0, 0), WHITE, WHITE, BLACK};
    for (INT16 x = 0; x < 6; ++x)
        SetPixel(memory, x, 0, row[x]);
    SelectObject(memory, old);
    DeleteDC(memory);
    ReleaseDC(0, screen);
    ASSERT_TRUE(CreateCaret(w, colour, 0, 0));
    SetCaretPos(0, 0);
    ShowCaret(w);
    DeleteObject(colour);
    o = POINT{0, 0};
    ClientToScreen(w, &o);
    EXPECT_EQ(overlaid_pixels(), (Pixels{{o.x, o.y}, {o.x + 2, o.y}, {o.x + 5, o.y}}));

    EXPECT_FALSE(CreateCaret(w, 0x7777, 0, 0)) << "no such bitmap";
    EXPECT_EQ(lv::user::caret().owner, w) << "the caret there was stays";
    EXPECT_EQ(overlaid_pixels().size(), 3u);
}

// The position is in the owner's client coordinates and follows the window when it moves,
// and the caret is cut to the client area: the frame is never inverted.
TEST_F(CaretTest, ItSitsInTheOwnersClientAreaWhereverTheWindowIs) {
    HWND w = make_window(40, 30, 100, 70, WS_POPUP | WS_VISIBLE | WS_CAPTION);
    pump();
    CreateCaret(w, 0, 3, 6);
    SetCaretPos(7, 9);
    ShowCaret(w);
    POINT p;
    GetCaretPos(&p);
    EXPECT_EQ(p.x, 7);
    EXPECT_EQ(p.y, 9);
    EXPECT_EQ(overlaid_pixels(), client_block(w, 7, 9, 3, 6));

    MoveWindow(w, 250, 160, 100, 70, TRUE16);
    pump();
    EXPECT_EQ(overlaid_pixels(), client_block(w, 7, 9, 3, 6)) << "moved with the window, nothing left behind";

    RECT client;
    GetClientRect(w, &client);
    struct Case {
        const char* name;
        INT16 x, y;
        Pixels expect;
    };
    const Case cases[] = {
        {"over the top left corner", -2, -4, client_block(w, 0, 0, 1, 2)},
        {"over the right edge", static_cast<INT16>(client.right - 1), 0, client_block(w, client.right - 1, 0, 1, 6)},
        {"below the bottom", 0, static_cast<INT16>(client.bottom), {}},
        {"far away (no wrap-around)", 32000, 32000, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetCaretPos(c.x, c.y);
        EXPECT_EQ(overlaid_pixels(), c.expect);
    }
}

TEST_F(CaretTest, ItIsNotDrawnWhereTheOwnerDoesNotShow) {
    HWND w = white_window(100, 80, 120, 60);
    CreateCaret(w, 0, 10, 10);
    SetCaretPos(0, 0);
    ShowCaret(w);
    ASSERT_EQ(overlaid_pixels().size(), 100u);

    // A window above covers the caret's right half.
    POINT o{5, 0};
    ClientToScreen(w, &o);
    HWND above = make_window(o.x, static_cast<INT16>(o.y - 20), 60, 60);
    pump();
    EXPECT_EQ(overlaid_pixels(), client_block(w, 0, 0, 5, 10));
    DestroyWindow(above);
    pump();
    EXPECT_EQ(overlaid_pixels().size(), 100u) << "shown whole again";

    // A child of the owner over the caret covers it as well.
    HWND child = make_window(0, 0, 4, 4, WS_CHILD | WS_VISIBLE, w);
    pump();
    EXPECT_EQ(overlaid_pixels().size(), 100u - 16u);
    DestroyWindow(child);

    ShowWindow(w, SW_HIDE);
    pump();
    EXPECT_FALSE(lv::user::caret_visible());
    EXPECT_EQ(overlaid_pixels(), Pixels{}) << "hidden owner";
    ShowWindow(w, SW_SHOWNORMAL);
    pump();
    EXPECT_EQ(overlaid_pixels().size(), 100u);
    ShowWindow(w, SW_MINIMIZE);
    pump();
    EXPECT_EQ(overlaid_pixels(), Pixels{}) << "minimised owner";
}

// Whatever windows draw or scroll while the caret shows, hiding, destroying or moving it
// afterwards leaves the screen exactly as they drew it.
TEST_F(CaretTest, NoTraceIsLeftAfterPaintingUnderItThenHidingDestroyingOrMoving) {
    HWND w = white_window();
    RECT client;
    GetClientRect(w, &client);
    HDC dc = GetDC(w);
    // Black, then inverted back to white: InvertRect reads the screen back, and must read what
    // was drawn, not the caret laid over it.
    auto draw_under_caret = [&] {
        RECT r{0, 0, 20, 20};
        FillRect(dc, &r, GetStockObject(BLACK_BRUSH));
        InvertRect(dc, &r);
    };
    struct Case {
        const char* name;
        void (*end)(HWND);
    };
    const Case cases[] = {
        {"hidden", [](HWND h) { HideCaret(h); }},
        {"destroyed", [](HWND) { DestroyCaret(); }},
        {"moved away", [](HWND) { SetCaretPos(60, 30); }},
        {"replaced", [](HWND h) { CreateCaret(h, 1, 8, 8); }},
        {"scrolled under, then hidden",
         [](HWND h) {
             ScrollWindow(h, 3, -5, nullptr, nullptr);
             UpdateWindow(h);
             HideCaret(h);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CreateCaret(w, 0, 6, 12);
        SetCaretPos(4, 4);
        ShowCaret(w);
        draw_under_caret();
        const Pixels before = overlaid_pixels();
        ASSERT_EQ(before, client_block(w, 4, 4, 6, 12));
        c.end(w);
        const Pixels now = overlaid_pixels();
        EXPECT_NE(now, before);
        // The client area is the window's white but for the caret's pixels as they are now.
        int wrong = 0;
        for (auto [x, y] : client_block(w, 0, 0, client.right, client.bottom))
            wrong += lv::gdi::screen_pixel(static_cast<INT16>(x), static_cast<INT16>(y)) !=
                     (now.count({x, y}) ? BLACK : WHITE);
        EXPECT_EQ(wrong, 0);
    }
    ReleaseDC(w, dc);
}

TEST_F(CaretTest, DestroyingTheOwnerOrItsParentDestroysTheCaret) {
    HWND w = white_window();
    CreateCaret(w, 0, 2, 8);
    ShowCaret(w);
    ASSERT_FALSE(overlaid_pixels().empty());
    HWND other = white_window(300, 200);
    DestroyWindow(other);
    EXPECT_EQ(lv::user::caret().owner, w) << "another window's end leaves it";
    DestroyWindow(w);
    pump();
    EXPECT_EQ(lv::user::caret().owner, 0);
    EXPECT_EQ(overlaid_pixels(), Pixels{});

    HWND parent = white_window();
    HWND child = make_window(10, 10, 50, 30, WS_CHILD | WS_VISIBLE | WS_BORDER, parent);
    pump();
    CreateCaret(child, 0, 2, 8);
    ShowCaret(child);
    ASSERT_FALSE(overlaid_pixels().empty());
    DestroyWindow(parent);
    pump();
    EXPECT_EQ(lv::user::caret().owner, 0);
    EXPECT_EQ(overlaid_pixels(), Pixels{});
}

// There is one caret: making one for another window takes it from the first, which can then
// neither show it nor take it away by going.
TEST_F(CaretTest, ANewCaretForAnotherWindowTakesItFromTheFirst) {
    HWND first = white_window();
    HWND second = white_window(300, 200);
    CreateCaret(first, 0, 2, 8);
    ShowCaret(first);
    ASSERT_EQ(overlaid_pixels(), client_block(first, 0, 0, 2, 8));
    ASSERT_TRUE(CreateCaret(second, 1, 4, 4));
    EXPECT_EQ(lv::user::caret().owner, second);
    EXPECT_EQ(overlaid_pixels(), Pixels{}) << "the new caret starts hidden, the old one is gone";
    ShowCaret(first);
    EXPECT_EQ(overlaid_pixels(), Pixels{});
    ShowCaret(second);
    EXPECT_EQ(overlaid_pixels().size(), 8u) << "half of the grey 4 x 4 block";
    DestroyWindow(first);
    EXPECT_EQ(lv::user::caret().owner, second);
    EXPECT_EQ(overlaid_pixels().size(), 8u);
}

// The picture written out is the screen as seen, caret included.
TEST_F(CaretTest, ThePngOfTheScreenShowsTheCaret) {
    HWND w = white_window();
    CreateCaret(w, 0, 3, 5);
    SetCaretPos(2, 2);
    ShowCaret(w);
    RECT area;
    GetWindowRect(w, &area);
    auto path = lv::test::scratch_dir("png") / "caret.png";
    ASSERT_TRUE(lv::gdi::write_screen_png(path, area));
    INT16 width = 0, height = 0;
    auto png = lv::gdi::read_png(path, &width, &height);
    ASSERT_TRUE(png);
    ASSERT_EQ(width, area.right - area.left);
    ASSERT_EQ(height, area.bottom - area.top);
    const Pixels caret = client_block(w, 2, 2, 3, 5);
    int wrong = 0, caret_black = 0;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            COLORREF c = (*png)[static_cast<size_t>(y) * width + x];
            INT16 sx = static_cast<INT16>(area.left + x), sy = static_cast<INT16>(area.top + y);
            wrong += c != lv::gdi::screen_pixel(sx, sy);
            caret_black += caret.count({sx, sy}) && c == BLACK;
        }
    EXPECT_EQ(wrong, 0) << "the picture is the screen as seen";
    EXPECT_EQ(caret_black, 15) << "the caret's white pixels came out black";
}

}  // namespace
