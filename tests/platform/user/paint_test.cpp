#include "platform/gdi/screen.h"
#include "tests/platform/user/user_fixture.h"

namespace {

constexpr COLORREF BLACK = RGB(0, 0, 0);
constexpr COLORREF WHITE = RGB(255, 255, 255);

// A window that paints its whole client area black whenever it gets WM_PAINT.
LRESULT black_painter(HWND hwnd, WORD message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        lv::test::received().push_back({hwnd, WM_PAINT, 0, 0});
        RECT all;
        GetClientRect(hwnd, &all);
        FillRect(dc, &all, GetStockObject(BLACK_BRUSH));
        EndPaint(hwnd, &ps);
        return 0;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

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

}  // namespace
