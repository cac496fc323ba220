#include <functional>
#include <optional>
#include <tuple>

#include "platform/byte_io.h"
#include "platform/gdi/screen.h"
#include "platform/kernel/global_memory.h"
#include "platform/user/system_metrics.h"
#include "tests/platform/user/user_fixture.h"

namespace {

constexpr COLORREF BLACK = RGB(0, 0, 0);
constexpr COLORREF WHITE = RGB(255, 255, 255);
constexpr COLORREF MARK = RGB(0xFF, 0, 0xFF);  // what a marking paint fills with

// A rectangle as a tuple, so that checks compare and print it whole.
std::tuple<int, int, int, int> edges(const RECT& r) { return {r.left, r.top, r.right, r.bottom}; }

bool inside(const RECT& r, int x, int y) { return x >= r.left && x < r.right && y >= r.top && y < r.bottom; }

// The rcPaint of the last BeginPaint of the painters below.
RECT& last_rc_paint() {
    static RECT r;
    return r;
}

// A window procedure that answers WM_PAINT with BeginPaint, `draw` over the whole client area
// and EndPaint; each paint is recorded, with its rcPaint.
template <void (*draw)(HDC dc, RECT all)>
LRESULT painter(HWND hwnd, WORD message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_PAINT)
        return DefWindowProc(hwnd, message, wParam, lParam);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    last_rc_paint() = ps.rcPaint;
    lv::test::received().push_back({hwnd, WM_PAINT, 0, 0});
    RECT all;
    GetClientRect(hwnd, &all);
    draw(dc, all);
    EndPaint(hwnd, &ps);
    return 0;
}

void fill_black(HDC dc, RECT all) { FillRect(dc, &all, GetStockObject(BLACK_BRUSH)); }

// A window that paints its whole client area black whenever it gets WM_PAINT.
constexpr WNDPROC black_painter = painter<fill_black>;

// Answers WM_PAINT without BeginPaint, as some procedures do.
LRESULT lazy_painter(HWND hwnd, WORD message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT)
        return 0;
    return DefWindowProc(hwnd, message, wParam, lParam);
}

class PaintTest : public lv::test::UserTest {
protected:
    void SetUp() override {
        UserTest::SetUp();
        WNDCLASS wc;
        wc.lpfnWndProc = black_painter;
        wc.hbrBackground = GetStockObject(WHITE_BRUSH);
        wc.lpszClassName = "Black";
        ASSERT_TRUE(RegisterClass(&wc));
    }
    static HWND black_window(INT16 x, INT16 y, INT16 cx, INT16 cy) {
        return CreateWindow("Black", "", WS_POPUP | WS_VISIBLE, x, y, cx, cy, 0, 0, 0, nullptr);
    }
    static int black_pixels(RECT r) {
        int n = 0;
        for (INT16 y = r.top; y < r.bottom; ++y)
            for (INT16 x = r.left; x < r.right; ++x)
                n += lv::gdi::screen_pixel(x, y) == BLACK;
        return n;
    }
};

TEST_F(PaintTest, BeginPaintIsClippedToTheInvalidArea) {
    HWND w = black_window(100, 100, 50, 40);
    pump();
    EXPECT_EQ(black_pixels(RECT{100, 100, 150, 140}), 50 * 40);
    // Whiten the window behind its back, then invalidate a 10 x 5 part only.
    HDC dc = GetDC(w);
    RECT all{0, 0, 50, 40};
    FillRect(dc, &all, GetStockObject(WHITE_BRUSH));
    ReleaseDC(w, dc);
    RECT part{5, 5, 15, 10};
    InvalidateRect(w, &part, FALSE16);
    pump();
    EXPECT_EQ(black_pixels(RECT{100, 100, 150, 140}), 10 * 5) << "the paint filled everything, the clip kept 10 x 5";
    EXPECT_EQ(lv::gdi::screen_pixel(105, 105), BLACK);
    EXPECT_EQ(lv::gdi::screen_pixel(115, 105), WHITE);
}

TEST_F(PaintTest, WindowsNeverDrawOverWindowsAboveThem) {
    HWND below = black_window(0, 0, 100, 100);
    pump();
    HWND above = make_window(50, 50, 100, 100, WS_POPUP | WS_VISIBLE);  // white background
    pump();
    EXPECT_EQ(lv::gdi::screen_pixel(60, 60), WHITE);
    InvalidateRect(below, nullptr, TRUE16);
    pump();
    EXPECT_EQ(lv::gdi::screen_pixel(60, 60), WHITE) << "the lower window's paint stops at the upper one";
    EXPECT_EQ(lv::gdi::screen_pixel(40, 40), BLACK);

    // Moving the upper window away hands the uncovered part to the lower window to paint.
    lv::test::received().clear();
    MoveWindow(above, 300, 200, 100, 100, TRUE16);
    pump();
    EXPECT_EQ(lv::gdi::screen_pixel(60, 60), BLACK);
    int below_paints = 0;
    for (auto& r : lv::test::received_of(WM_PAINT))
        below_paints += r.hwnd == below;
    EXPECT_EQ(below_paints, 1) << "one paint for what came into view";
    DestroyWindow(above);
    pump();
    EXPECT_EQ(lv::gdi::screen_pixel(350, 250), lv::gdi::DESKTOP_COLOUR) << "the desktop shows again";
}

TEST_F(PaintTest, ChildWindowsClipTheirParentAndUpdateWindowPaintsAtOnce) {
    HWND parent = make_window(0, 0, 200, 100, WS_POPUP | WS_VISIBLE);
    HWND child = CreateWindow("Black", "", WS_CHILD | WS_VISIBLE, 10, 10, 20, 20, parent, 1, 0, nullptr);
    UpdateWindow(parent);
    EXPECT_EQ(lv::gdi::screen_pixel(15, 15), BLACK) << "UpdateWindow painted the child without a message loop";
    InvalidateRect(parent, nullptr, TRUE16);
    pump();
    EXPECT_EQ(lv::gdi::screen_pixel(15, 15), BLACK) << "erasing the parent leaves the child alone";
    EXPECT_EQ(lv::gdi::screen_pixel(5, 5), WHITE);
    POINT p{15, 15};
    EXPECT_EQ(WindowFromPoint(p), child);
    p = POINT{5, 5};
    EXPECT_EQ(WindowFromPoint(p), parent);
}

TEST_F(PaintTest, AProcedureThatNeverValidatesDoesNotSpinItsTask) {
    WNDCLASS wc;
    wc.lpfnWndProc = lazy_painter;
    wc.lpszClassName = "Lazy";
    ASSERT_TRUE(RegisterClass(&wc));
    HWND lazy = 0;
    lv::user::start_task("lazy", [&] {
        lazy = CreateWindow("Lazy", "", WS_POPUP | WS_VISIBLE, 0, 0, 30, 30, 0, 0, 0, nullptr);
        MSG m;
        while (GetMessage(&m, 0, 0, 0))
            DispatchMessage(&m);
        return 0;
    });
    int before = lv::user::unvalidated_paints();
    lv::user::run_until_idle();  // returns: the task waits again after one WM_PAINT
    EXPECT_EQ(lv::user::unvalidated_paints(), before + 1);
    RECT r;
    EXPECT_FALSE(GetUpdateRect(lazy, &r, FALSE16));
}

// Invalidating adds to the invalid area and validating takes away, holes included: after each
// list of steps the update rectangle is the area's bounding box and a paint that fills the whole
// client area black reaches exactly the pixels a grid of the same steps says are invalid.
TEST_F(PaintTest, TheInvalidAreaIsAUnionOfRectanglesWithHoles) {
    constexpr INT16 W = 60, H = 40;
    struct Step {
        bool invalidate;
        RECT r;
    };
    struct Case {
        const char* name;
        std::vector<Step> steps;
    };
    const Case cases[] = {
        {"two overlapping rectangles", {{true, {5, 5, 20, 20}}, {true, {15, 10, 40, 30}}}},
        {"an L of two rectangles", {{true, {0, 0, 20, 40}}, {true, {0, 30, 60, 40}}}},
        {"a hole in the middle", {{true, {0, 0, W, H}}, {false, {20, 10, 40, 30}}}},
        {"a band across splits it in two", {{true, {0, 0, W, H}}, {false, {0, 10, W, 20}}}},
        {"a hole refilled in part", {{true, {0, 0, W, H}}, {false, {10, 10, 50, 30}}, {true, {20, 15, 30, 25}}}},
        {"two holes side by side", {{true, {0, 0, W, H}}, {false, {5, 5, 15, 15}}, {false, {30, 20, 45, 35}}}},
        {"validating beside it changes nothing", {{true, {5, 5, 15, 15}}, {false, {30, 30, 50, 35}}}},
        {"validating past the edges", {{true, {5, 5, 25, 25}}, {false, {-10, -10, 15, 50}}}},
        {"validating all of it leaves nothing",
         {{true, {5, 5, 10, 10}}, {true, {40, 2, 50, 8}}, {false, {0, 0, W, H}}}},
        {"invalidating past the client area is cut to it", {{true, {50, 30, 90, 90}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HWND w = black_window(100, 100, W, H);
        pump();
        HDC dc = GetDC(w);
        RECT all{0, 0, W, H};
        FillRect(dc, &all, GetStockObject(WHITE_BRUSH));
        ReleaseDC(w, dc);
        bool grid[H][W] = {};
        RECT box{};
        for (const Step& step : c.steps) {
            if (step.invalidate)
                InvalidateRect(w, &step.r, FALSE16);
            else
                ValidateRect(w, &step.r);
            for (int y = 0; y < H; ++y)
                for (int x = 0; x < W; ++x)
                    if (inside(step.r, x, y))
                        grid[y][x] = step.invalidate;
        }
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                if (grid[y][x]) {
                    RECT px{static_cast<INT16>(x), static_cast<INT16>(y), static_cast<INT16>(x + 1),
                            static_cast<INT16>(y + 1)};
                    UnionRect(&box, &box, &px);
                }
        RECT update{1, 1, 1, 1};
        EXPECT_EQ(GetUpdateRect(w, &update, FALSE16) != 0, !IsRectEmpty(&box));
        EXPECT_EQ(edges(update), edges(box));
        int paints = lv::user::paint_count(w);
        pump();
        EXPECT_EQ(lv::user::paint_count(w), paints + (IsRectEmpty(&box) ? 0 : 1));
        if (!IsRectEmpty(&box)) {
            EXPECT_EQ(edges(last_rc_paint()), edges(box)) << "rcPaint is the bounding box";
        }
        int wrong = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x)
                wrong += (lv::gdi::screen_pixel(static_cast<INT16>(100 + x), static_cast<INT16>(100 + y)) == BLACK) !=
                         grid[y][x];
        EXPECT_EQ(wrong, 0) << "pixels painted outside the invalid area or left unpainted inside it";
        DestroyWindow(w);
        pump();
    }
}

// Drawing calls a paint may make, each asked to cover the whole client area in black.
using Draw = std::function<void(HDC dc, RECT all)>;

Draw& current_draw() {
    static Draw d;
    return d;
}

void draw_current(HDC dc, RECT all) {
    if (current_draw())
        current_draw()(dc, all);
}

// An icon in memory form, 32 x 32, all black (AND and XOR masks zero).
HICON black_icon() {
    lv::ByteBuilder b;
    for (WORD v : {0, 0, 32, 32, 4, 0})  // hot spot, width, height, bytes per row, colour word
        b.u16le(v);
    for (int i = 0; i < 2 * 4 * 32; ++i)
        b.u8(0);
    HGLOBAL icon = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(b.size()));
    if (char* p = GlobalLock(icon)) {
        std::copy(b.data().begin(), b.data().end(), p);
        GlobalUnlock(icon);
    }
    return static_cast<HICON>(icon);
}

// Every drawing call of a paint stops at the invalid region itself: with an L-shaped region
// (its bounding box is the whole window), drawing everywhere blackens the L and nothing else.
TEST_F(PaintTest, EveryDrawingCallOfAPaintStaysInsideAnLShapedRegion) {
    WNDCLASS wc;
    wc.lpfnWndProc = painter<draw_current>;
    wc.hbrBackground = GetStockObject(WHITE_BRUSH);
    wc.lpszClassName = "Drawing";
    ASSERT_TRUE(RegisterClass(&wc));
    HICON icon = black_icon();
    ASSERT_NE(icon, 0);
    HDC black_memory = CreateCompatibleDC(0);
    HBITMAP black_bits = CreateBitmap(8, 8, 1, 1, nullptr);  // starts black
    HGDIOBJ old_bits = SelectObject(black_memory, black_bits);
    struct Case {
        const char* name;
        Draw draw;
    };
    const Case cases[] = {
        {"FillRect", [](HDC dc, RECT all) { FillRect(dc, &all, GetStockObject(BLACK_BRUSH)); }},
        {"PatBlt", [](HDC dc, RECT all) { PatBlt(dc, 0, 0, all.right, all.bottom, BLACKNESS); }},
        {"Rectangle",
         [](HDC dc, RECT all) {
             SelectObject(dc, GetStockObject(BLACK_BRUSH));
             Rectangle(dc, 0, 0, all.right, all.bottom);
         }},
        {"InvertRect over white", [](HDC dc, RECT all) { InvertRect(dc, &all); }},
        {"SetPixel",
         [](HDC dc, RECT all) {
             for (INT16 y = 0; y < all.bottom; ++y)
                 for (INT16 x = 0; x < all.right; ++x)
                     SetPixel(dc, x, y, BLACK);
         }},
        {"LineTo",
         [](HDC dc, RECT all) {
             for (INT16 y = 0; y < all.bottom; ++y) {
                 MoveTo(dc, 0, y);
                 LineTo(dc, all.right, y);
             }
         }},
        {"BitBlt",
         [black_memory](HDC dc, RECT all) {
             for (INT16 y = 0; y < all.bottom; y += 8)
                 for (INT16 x = 0; x < all.right; x += 8)
                     BitBlt(dc, x, y, 8, 8, black_memory, 0, 0, SRCCOPY);
         }},
        {"StretchBlt",
         [black_memory](HDC dc, RECT all) {
             StretchBlt(dc, 0, 0, all.right, all.bottom, black_memory, 0, 0, 8, 8, SRCCOPY);
         }},
        {"TextOut with an opaque black background",
         [](HDC dc, RECT all) {
             SetBkColor(dc, BLACK);
             SetTextColor(dc, BLACK);
             const char line[] = "WWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWWW";
             for (INT16 y = -4; y < all.bottom; y += 4)
                 TextOut(dc, 0, y, line, static_cast<INT16>(sizeof line - 1));
         }},
        {"DrawIcon",
         [icon](HDC dc, RECT all) {
             INT16 cx = static_cast<INT16>(GetSystemMetrics(SM_CXICON));
             INT16 cy = static_cast<INT16>(GetSystemMetrics(SM_CYICON));
             for (INT16 y = 0; y < all.bottom; y = static_cast<INT16>(y + cy))
                 for (INT16 x = 0; x < all.right; x = static_cast<INT16>(x + cx))
                     DrawIcon(dc, x, y, icon);
         }},
    };
    constexpr INT16 X = 200, Y = 50, W = 96, H = 64;
    const RECT l_parts[2] = {{0, 0, 24, H}, {24, 40, W, H}};  // a bar down the left, a foot along the bottom
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        current_draw() = nullptr;
        HWND w = CreateWindow("Drawing", "", WS_POPUP | WS_VISIBLE, X, Y, W, H, 0, 0, 0, nullptr);
        pump();  // erased white, nothing drawn
        current_draw() = c.draw;
        for (const RECT& part : l_parts)
            InvalidateRect(w, &part, FALSE16);
        pump();
        EXPECT_EQ(edges(last_rc_paint()), edges(RECT{0, 0, W, H}));
        int outside_touched = 0, inside_missed = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                bool in_l = inside(l_parts[0], x, y) || inside(l_parts[1], x, y);
                COLORREF p = lv::gdi::screen_pixel(static_cast<INT16>(X + x), static_cast<INT16>(Y + y));
                outside_touched += !in_l && p != WHITE;
                inside_missed += in_l && p != BLACK;
            }
        EXPECT_EQ(outside_touched, 0) << "drawn outside the invalid region";
        EXPECT_EQ(inside_missed, 0) << "the region itself was not drawn";
        DestroyWindow(w);
        pump();
    }
    current_draw() = nullptr;
    SelectObject(black_memory, old_bits);
    DeleteObject(black_bits);
    DeleteDC(black_memory);
    GlobalFree(icon);
}

// Scrolling: a window shows a pattern of many colours where every shift looks different; a
// "marking" paint fills all it is given with MARK, so after a scroll the marked pixels are
// exactly what was invalid.
bool& marking() {
    static bool m = false;
    return m;
}

COLORREF pattern_at(int x, int y) {
    unsigned h = static_cast<unsigned>(x + 1000) * 73856093u ^ static_cast<unsigned>(y + 1000) * 19349663u;
    int k = static_cast<int>((h >> 7) % 15);
    return lv::gdi::display_palette()[k >= 13 ? k + 1 : k];  // every colour but MARK
}

void draw_pattern(HDC dc, RECT all) {
    if (marking()) {
        HBRUSH mark = CreateSolidBrush(MARK);
        FillRect(dc, &all, mark);
        DeleteObject(mark);
        return;
    }
    for (INT16 y = 0; y < all.bottom; ++y)
        for (INT16 x = 0; x < all.right; ++x)
            SetPixel(dc, x, y, pattern_at(x, y));
}

class ScrollTest : public PaintTest {
protected:
    static constexpr INT16 X = 100, Y = 100, W = 80, H = 60;
    void SetUp() override {
        PaintTest::SetUp();
        marking() = false;
        WNDCLASS wc;
        wc.lpfnWndProc = painter<draw_pattern>;
        wc.hbrBackground = GetStockObject(WHITE_BRUSH);
        wc.lpszClassName = "Pattern";
        ASSERT_TRUE(RegisterClass(&wc));
    }
    HWND pattern_window() {
        marking() = false;
        HWND w = CreateWindow("Pattern", "", WS_POPUP | WS_VISIBLE, X, Y, W, H, 0, 0, 0, nullptr);
        pump();
        marking() = true;
        return w;
    }
    static COLORREF client_pixel(int x, int y) {
        return lv::gdi::screen_pixel(static_cast<INT16>(X + x), static_cast<INT16>(Y + y));
    }
};

struct ScrollCase {
    const char* name;
    INT16 dx, dy;
    std::optional<RECT> rect, clip;
    std::optional<RECT> pending;  // invalid before the scroll, never painted
    RECT changed;                 // where the bits may change
    std::vector<RECT> invalid;    // what is invalid afterwards
};

// After ScrollWindow and a marking paint: the invalid pixels are MARK; the others inside the
// changed area show the pattern from dx, dy before them; outside it the pattern stays.
TEST_F(ScrollTest, BitsMoveAndOnlyWhatComesIntoViewIsPainted) {
    const ScrollCase cases[] = {
        {"up", 0, -10, {}, {}, {}, {0, 0, W, H}, {{0, 50, W, H}}},
        {"down", 0, 7, {}, {}, {}, {0, 0, W, H}, {{0, 0, W, 7}}},
        {"left", -12, 0, {}, {}, {}, {0, 0, W, H}, {{68, 0, W, H}}},
        {"right", 5, 0, {}, {}, {}, {0, 0, W, H}, {{0, 0, 5, H}}},
        {"right and up: an L comes into view", 5, -3, {}, {}, {}, {0, 0, W, H}, {{0, 0, 5, H}, {0, 57, W, H}}},
        {"further than the window: all of it", 0, -70, {}, {}, {}, {0, 0, W, H}, {{0, 0, W, H}}},
        {"the invalid area moves with the bits",
         0,
         -5,
         {},
         {},
         RECT{10, 10, 20, 20},
         {0, 0, W, H},
         {{10, 5, 20, 15}, {0, 55, W, H}}},
        {"an invalid area scrolled out of the client area goes",
         0,
         -30,
         {},
         {},
         RECT{10, 10, 20, 20},
         {0, 0, W, H},
         {{0, 30, W, H}}},
        {"a band of rows: the rest stays", 0, -5, RECT{0, 10, W, 40}, {}, {}, {0, 10, W, 40}, {{0, 35, W, 40}}},
        {"a band moving down", 0, 4, RECT{0, 20, W, 50}, {}, {}, {0, 20, W, 50}, {{0, 20, W, 24}}},
        {"clipped: bits from outside the clip come in, nothing is invalid",
         0,
         -5,
         {},
         RECT{0, 0, W, 30},
         {},
         {0, 0, W, 30},
         {}},
        {"clipped at the bottom, moving up: the strip is inside the clip",
         0,
         -5,
         {},
         RECT{0, 40, W, H},
         {},
         {0, 40, W, H},
         {{0, 55, W, H}}},
        {"rect and clip together",
         6,
         0,
         RECT{10, 10, 70, 50},
         RECT{0, 0, 40, H},
         {},
         {10, 10, 40, 50},
         {{10, 10, 16, 50}}},
        {"a pending area outside the rect stays where it is",
         0,
         -5,
         RECT{0, 30, W, H},
         {},
         RECT{5, 5, 15, 15},
         {0, 30, W, H},
         {{5, 5, 15, 15}, {0, 55, W, H}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HWND w = pattern_window();
        if (c.pending)
            InvalidateRect(w, &*c.pending, FALSE16);
        int paints = lv::user::paint_count(w);
        ScrollWindow(w, c.dx, c.dy, c.rect ? &*c.rect : nullptr, c.clip ? &*c.clip : nullptr);
        RECT box{};
        for (const RECT& r : c.invalid)
            UnionRect(&box, &box, &r);
        RECT update{};
        GetUpdateRect(w, &update, FALSE16);
        EXPECT_EQ(edges(update), edges(box));
        pump();
        EXPECT_EQ(lv::user::paint_count(w), paints + (c.invalid.empty() ? 0 : 1));
        if (!c.invalid.empty()) {
            EXPECT_EQ(edges(last_rc_paint()), edges(box));
        }
        int wrong = 0;
        for (int y = 0; y < H; ++y)
            for (int x = 0; x < W; ++x) {
                bool invalid = std::any_of(c.invalid.begin(), c.invalid.end(),
                                           [&](const RECT& r) { return inside(r, x, y); });
                COLORREF want = invalid                   ? MARK
                                : inside(c.changed, x, y) ? pattern_at(x - c.dx, y - c.dy)
                                                          : pattern_at(x, y);
                if (client_pixel(x, y) != want && ++wrong <= 3)
                    ADD_FAILURE() << "pixel " << x << ", " << y << (invalid ? " should have been repainted" : "");
            }
        EXPECT_EQ(wrong, 0);
        DestroyWindow(w);
        pump();
    }
}

// A part of the source that another window covers has no bits to move: what it would have
// brought into view is invalidated too, while the covering window keeps its pixels.
TEST_F(ScrollTest, ASourceCoveredByAnotherWindowIsRepainted) {
    HWND w = pattern_window();
    ASSERT_NE(black_window(X + 50, Y + 40, 100, 100), 0);  // covers client x >= 50, y >= 40
    pump();
    ScrollWindow(w, 0, -10, nullptr, nullptr);
    pump();
    const RECT cover{50, 40, W, H};
    const RECT repainted[2] = {{50, 30, W, 40}, {0, 50, W, H}};  // under the cover's old source; the strip
    int wrong = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            COLORREF want = inside(cover, x, y)                                        ? BLACK
                            : inside(repainted[0], x, y) || inside(repainted[1], x, y) ? MARK
                                                                                       : pattern_at(x, y + 10);
            wrong += client_pixel(x, y) != want;
        }
    EXPECT_EQ(wrong, 0);
}

// Scrolling the whole client area moves the children with the contents; they are painted again
// at their new places, and what they leave is painted by the parent.
TEST_F(ScrollTest, ChildrenMoveWithTheWholeClientArea) {
    HWND w = pattern_window();
    HWND child = CreateWindow("Black", "", WS_CHILD | WS_VISIBLE, 20, 20, 10, 10, w, 1, 0, nullptr);
    UpdateWindow(w);
    ScrollWindow(w, 0, -8, nullptr, nullptr);
    pump();
    RECT r;
    GetWindowRect(child, &r);
    EXPECT_EQ(edges(r), edges(RECT{X + 20, Y + 12, X + 30, Y + 22}));
    const RECT now{20, 12, 30, 22}, left{20, 22, 30, 30};
    int wrong = 0;
    for (int y = 0; y < H; ++y)
        for (int x = 0; x < W; ++x) {
            COLORREF want = inside(now, x, y) ? BLACK : (inside(left, x, y) || y >= 52) ? MARK : pattern_at(x, y + 8);
            wrong += client_pixel(x, y) != want;
        }
    EXPECT_EQ(wrong, 0);
    // With a rectangle the children stay where they are.
    ScrollWindow(w, 0, -8, &now, nullptr);
    GetWindowRect(child, &r);
    EXPECT_EQ(edges(r), edges(RECT{X + 20, Y + 12, X + 30, Y + 22}));
}

// Children moved by a scroll are told where they are now (WM_MOVE, in the parent's client
// coordinates); a scroll of a rectangle moves none.
TEST_F(ScrollTest, MovedChildrenGetWmMove) {
    HWND w = pattern_window();
    HWND child = make_window(40, 30, 10, 10, WS_CHILD | WS_VISIBLE, w);
    lv::test::received().clear();
    ScrollWindow(w, -4, -8, nullptr, nullptr);
    auto moves = lv::test::received_of(WM_MOVE);
    ASSERT_EQ(moves.size(), 1u);
    EXPECT_EQ(moves[0].hwnd, child);
    EXPECT_EQ(moves[0].lParam, MAKELPARAM(36, 22));
    lv::test::received().clear();
    RECT part{0, 0, W, 20};
    ScrollWindow(w, 0, 5, &part, nullptr);
    EXPECT_TRUE(lv::test::received_of(WM_MOVE).empty());
}

// The window's caret moves with the bits it sits in, and stays when it is outside them.
TEST_F(ScrollTest, ACaretInTheScrolledBitsMovesWithThem) {
    HWND w = pattern_window();
    ASSERT_TRUE(CreateCaret(w, 0, 2, 10));
    struct Case {
        const char* name;
        POINT at;
        std::optional<RECT> rect;
        POINT after;
    };
    const Case cases[] = {{"inside the client area", {10, 20}, {}, {16, 15}},
                          {"outside the scrolled rectangle", {10, 20}, RECT{40, 0, W, H}, {10, 20}},
                          {"inside the scrolled rectangle", {50, 30}, RECT{40, 0, W, H}, {56, 25}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetCaretPos(c.at.x, c.at.y);
        ScrollWindow(w, 6, -5, c.rect ? &*c.rect : nullptr, nullptr);
        POINT p;
        GetCaretPos(&p);
        EXPECT_EQ(p.x, c.after.x);
        EXPECT_EQ(p.y, c.after.y);
    }
    DestroyCaret();
}

}  // namespace
