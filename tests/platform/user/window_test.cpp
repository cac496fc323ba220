// Windows on their own: enumeration in stacking order, icons opened again, frame sizes, the
// system-modal window, and the scroll bars of a window and of a scroll-bar control.
#include <functional>

#include "platform/gdi/screen.h"
#include "platform/user/controls.h"
#include "platform/user/message_box.h"
#include "platform/user/system_metrics.h"
#include "tests/platform/user/user_fixture.h"

namespace {

using lv::test::received;
using lv::test::received_of;

class WindowTest : public lv::test::UserTest {
protected:
    // The observer of the system-modal test captures that test's locals by reference, so it is
    // dropped first, before the base class resets the session.
    void TearDown() override {
        lv::user::set_message_box_observer(nullptr);
        lv::user::reset_message_boxes();
        UserTest::TearDown();
    }
    // The messages a window received, in order, leaving out those numbered in `ignore`.
    static std::vector<WORD> messages_of(HWND w, std::initializer_list<WORD> ignore = {}) {
        // Filtering by window matters where several windows share the recorder: activating one
        // also sends messages to the window that loses the activation.
        std::vector<WORD> out;
        for (auto& r : received())
            if (r.hwnd == w && std::find(ignore.begin(), ignore.end(), r.message) == ignore.end())
                out.push_back(r.message);
        return out;
    }
};

// Travels through EnumWindows as its address in the LPARAM, so it must stay alive until the
// enumeration returns.
struct Enumeration {
    std::vector<HWND> visited;
    size_t stop_after = 0;  // 0: never stop
    // Destroyed during the first callback, while the enumeration is under way; 0 destroys nothing.
    HWND destroy_on_first = 0;
};

BOOL enumerate(HWND hwnd, LPARAM param) {
    auto* e = reinterpret_cast<Enumeration*>(param);
    e->visited.push_back(hwnd);
    // The handle is pushed before this test, so a size of 1 means the first call and the window is
    // destroyed once only.
    if (e->visited.size() == 1 && e->destroy_on_first)
        DestroyWindow(e->destroy_on_first);
    // With stop_after 2 the first call has 1 < 2 and goes on, and the second has 2 < 2 and answers
    // FALSE16, so exactly two windows are visited.
    return e->stop_after == 0 || e->visited.size() < e->stop_after ? TRUE16 : FALSE16;
}

TEST_F(WindowTest, EnumWindowsVisitsTopLevelWindowsTopFirstUntilTheCallbackSaysStop) {
    HWND a = make_window(10, 10, 100, 60);
    HWND b = make_window(30, 30, 100, 60);
    HWND hidden = make_window(50, 50, 100, 60, WS_POPUP | WS_BORDER);
    HWND c = make_window(70, 70, 100, 60);
    make_window(5, 5, 20, 20, WS_CHILD | WS_VISIBLE, a);  // children are not enumerated
    // Each new window goes on top, so creation leaves c, hidden, b, a from the top down. Raising a
    // gives the order a, c, hidden, b expected below.
    BringWindowToTop(a);
    const std::vector<HWND> order{a, c, hidden, b};

    struct Case {
        const char* name;
        size_t stop_after;
        HWND destroy_on_first;
        BOOL result;
        std::vector<HWND> visited;
    };
    // The result is the last answer of the callback: stopping at the fourth of four windows still
    // gives FALSE16, although none was missed. The case that destroys a window stands last because
    // the ones before it need hidden alive.
    const Case cases[] = {{"all, hidden ones too", 0, 0, TRUE16, order},
                          {"stopped by the second answer", 2, 0, FALSE16, {a, c}},
                          {"stopped by the last answer", 4, 0, FALSE16, order},
                          {"a window destroyed meanwhile is not visited", 0, hidden, TRUE16, {a, c, b}}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        Enumeration e{{}, k.stop_after, k.destroy_on_first};
        EXPECT_EQ(EnumWindows(enumerate, reinterpret_cast<LPARAM>(&e)), k.result);
        EXPECT_EQ(e.visited, k.visited);
    }
}

// Records like the fixture's recorder but answers 0 to WM_QUERYOPEN, which refuses to let the icon
// be opened.
LRESULT stays_an_icon_proc(HWND hwnd, WORD message, WPARAM wParam, LPARAM lParam) {
    received().push_back({hwnd, message, wParam, lParam});
    if (message == WM_QUERYOPEN)
        return 0;
    return DefWindowProc(hwnd, message, wParam, lParam);
}

TEST_F(WindowTest, OpenIconRestoresAMinimisedWindowWithTheKeyboard) {
    HWND other = make_window(300, 10, 100, 60, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    struct Case {
        const char* name;
        INT16 minimise;
        std::vector<WORD> on_restore;  // before the repaint
    };
    // The cases differ in who is active when the icon is opened. In the first, other has been made
    // active, so the restore must send WM_ACTIVATE as well. In the second the icon itself stayed
    // active and only the focus has to come back.
    const Case cases[] = {
        {"an inactive icon is activated", SW_SHOWMINNOACTIVE, {WM_QUERYOPEN, WM_SIZE, WM_ACTIVATE, WM_SETFOCUS}},
        {"the active icon gets the focus", SW_SHOWMINIMIZED, {WM_QUERYOPEN, WM_SIZE, WM_SETFOCUS}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        HWND w = make_window(10, 10, 200, 100, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
        // The window holds the focus before it is minimised, so the later check that GetFocus
        // differs shows that minimising took it away.
        SetFocus(w);
        pump();
        received().clear();
        ShowWindow(w, k.minimise);
        EXPECT_TRUE(IsIconic(w));
        auto sizes = received_of(WM_SIZE);
        ASSERT_EQ(sizes.size(), 1u);
        EXPECT_EQ(sizes[0].wParam, SIZEICONIC);
        EXPECT_NE(GetFocus(), w) << "an icon takes no keys";
        if (k.minimise == SW_SHOWMINNOACTIVE)
            SetActiveWindow(other);
        // Emptying the queue and then the record leaves just the messages of OpenIcon itself for
        // the comparison below.
        pump();
        received().clear();

        EXPECT_TRUE(OpenIcon(w));
        EXPECT_FALSE(IsIconic(w));
        // Read before any pump, so no WM_PAINT has been dispatched yet. That is also why the
        // update rectangle checked further down is still pending.
        EXPECT_EQ(messages_of(w), k.on_restore);
        RECT client;
        GetClientRect(w, &client);
        sizes = received_of(WM_SIZE);
        ASSERT_EQ(sizes.size(), 1u);
        EXPECT_EQ(sizes[0].wParam, SIZE_RESTORED);
        // The WM_SIZE of a restore carries the new client width in the low word and the height in
        // the high word, and it must agree with what GetClientRect reports.
        EXPECT_EQ(sizes[0].lParam, MAKELPARAM(client.right, client.bottom));
        EXPECT_EQ(GetActiveWindow(), w);
        EXPECT_EQ(GetFocus(), w);
        RECT update;
        EXPECT_TRUE(GetUpdateRect(w, &update, FALSE16));
        EXPECT_EQ(update.right - update.left, client.right) << "all of it is painted again";
        EXPECT_EQ(update.bottom - update.top, client.bottom);
        DestroyWindow(w);
    }

    // The second half uses a window that refuses to open: the call must fail, the window must stay
    // an icon and other must stay active.
    WNDCLASS wc;
    wc.lpfnWndProc = stays_an_icon_proc;
    wc.lpszClassName = "StaysAnIcon";
    ASSERT_TRUE(RegisterClass(&wc));
    HWND stubborn = CreateWindow("StaysAnIcon", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 10, 10, 200, 100, 0, 0, 0,
                                 nullptr);
    ShowWindow(stubborn, SW_SHOWMINNOACTIVE);
    SetActiveWindow(other);
    EXPECT_FALSE(OpenIcon(stubborn)) << "WM_QUERYOPEN answered 0";
    EXPECT_TRUE(IsIconic(stubborn));
    EXPECT_EQ(GetActiveWindow(), other);
    EXPECT_FALSE(OpenIcon(0x7777)) << "no such window";
}

// Each case starts from a wanted client area of 160 by 120 at (100, 80), lets AdjustWindowRect
// grow it, then creates a real window of the grown size and checks that its client area lands back
// on the same spot.
TEST_F(WindowTest, AdjustWindowRectGivesTheFrameOfACreatedWindow) {
    const INT16 bx = static_cast<INT16>(GetSystemMetrics(SM_CXBORDER)),
                by = static_cast<INT16>(GetSystemMetrics(SM_CYBORDER));
    const INT16 dx = static_cast<INT16>(GetSystemMetrics(SM_CXDLGFRAME)),
                dy = static_cast<INT16>(GetSystemMetrics(SM_CYDLGFRAME));
    const INT16 cap = static_cast<INT16>(GetSystemMetrics(SM_CYCAPTION)),
                menu = static_cast<INT16>(GetSystemMetrics(SM_CYMENU));
    struct Case {
        const char* name;
        DWORD style;
        bool menu_bar;
        INT16 left, top, right, bottom;  // frame widths around the client area
    };
    // With WS_CAPTION the top is cap alone, not cap + by, so the caption metric has to count the
    // border line above it. The sides are bx, not dx: a caption is framed by the thin border and
    // not by the dialog frame.
    const Case cases[] = {
        {"no frame", WS_POPUP, false, 0, 0, 0, 0},
        {"WS_BORDER", WS_POPUP | WS_BORDER, false, bx, by, bx, by},
        {"WS_DLGFRAME", WS_POPUP | WS_DLGFRAME, false, dx, dy, dx, dy},
        {"WS_CAPTION", WS_POPUP | WS_CAPTION, false, bx, cap, bx, by},
        {"WS_CAPTION and a menu bar", WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU, true, bx, static_cast<INT16>(cap + menu),
         bx, by},
        {"a menu bar alone", WS_POPUP, true, 0, menu, 0, 0},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        RECT r{100, 80, 260, 200};
        AdjustWindowRect(&r, k.style, k.menu_bar);
        EXPECT_EQ(r.left, 100 - k.left);
        EXPECT_EQ(r.top, 80 - k.top);
        EXPECT_EQ(r.right, 260 + k.right);
        EXPECT_EQ(r.bottom, 200 + k.bottom);

        HWND w = make_window(r.left, r.top, static_cast<INT16>(r.right - r.left), static_cast<INT16>(r.bottom - r.top),
                             k.style | WS_VISIBLE);
        // SetMenu takes the height of the bar out of the client area and leaves the window
        // rectangle alone. The client origin is therefore at y = 80 only if AdjustWindowRect had
        // made room for the menu.
        if (k.menu_bar) {
            HMENU bar = CreateMenu();
            ChangeMenu(bar, 0, "&File", 1, MF_APPEND);
            ASSERT_TRUE(SetMenu(w, bar));
        }
        RECT window_rect, client;
        GetWindowRect(w, &window_rect);
        GetClientRect(w, &client);
        // Client point (0, 0) turned into screen coordinates gives the top-left corner of the
        // client area, which GetClientRect, starting at 0, cannot tell.
        POINT origin{0, 0};
        ClientToScreen(w, &origin);
        EXPECT_EQ(window_rect.left, r.left);
        EXPECT_EQ(window_rect.bottom, r.bottom);
        EXPECT_EQ(origin.x, 100) << "the client area is where it was asked for";
        EXPECT_EQ(origin.y, 80);
        EXPECT_EQ(client.right, 160);
        EXPECT_EQ(client.bottom, 120);
        DestroyWindow(w);
    }
}

TEST_F(WindowTest, GetSysModalWindowIsTheSystemModalBoxWhileItIsUp) {
    HWND w = make_window(10, 10, 200, 100, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    EXPECT_EQ(GetSysModalWindow(), 0);
    struct Case {
        const char* name;
        WORD style;
        bool system_modal;
    };
    const Case cases[] = {{"MB_SYSTEMMODAL", MB_OK | MB_ICONHAND | MB_SYSTEMMODAL, true},
                          {"application modal", MB_OK | MB_ICONHAND, false}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // modal starts as a value that is neither 0 nor the box, so the 0 expected for the
        // application-modal box can come only from the call inside the observer.
        HWND box = 0, modal = 0x7777;
        // MessageBox returns only after its box is gone, so the observer is where the test can ask
        // while the box is still up.
        lv::user::set_message_box_observer([&](HWND shown) {
            box = shown;
            modal = GetSysModalWindow();
        });
        EXPECT_EQ(MessageBox(w, "Canceled. Not enough memory", nullptr, k.style), IDOK);
        ASSERT_NE(box, 0);
        EXPECT_EQ(modal, k.system_modal ? box : 0);
        EXPECT_EQ(GetSysModalWindow(), 0) << "nothing afterwards";
        EXPECT_FALSE(IsWindow(box));
    }
}

// SetScrollPos keeps the position inside the range and returns the one before; a new range
// pulls the position into it. The same for a window's own bar and for a scroll-bar control.
TEST_F(WindowTest, ScrollPositionsStayInTheirRange) {
    HWND w = make_window(10, 10, 200, 150, WS_POPUP | WS_VISIBLE | WS_BORDER | WS_VSCROLL);
    HWND control = CreateWindow("scrollbar", "", WS_CHILD | WS_VISIBLE | SBS_VERT, 10, 10, 16, 100, w, 0, 0, nullptr);
    ASSERT_NE(control, 0);
    struct Target {
        const char* name;
        HWND hwnd;
        INT16 bar;
    };
    // The window's own bar is addressed by the window and SB_VERT, the control by its own handle
    // and SB_CTL. Both must behave alike.
    for (const Target& t : {Target{"window bar", w, SB_VERT}, Target{"control", control, SB_CTL}}) {
        SCOPED_TRACE(t.name);
        SetScrollRange(t.hwnd, t.bar, 0, 10, FALSE16);
        struct Step {
            INT16 set;
            INT16 returned;
            INT16 now;
        };
        // Each step returns the position left by the one before: 15 is cut to 10 and returns 5,
        // then -3 is raised to 0 and returns 10. The last step leaves 10, which the range 2 to 4
        // set next must pull down to 4.
        const Step steps[] = {{5, 0, 5}, {15, 5, 10}, {-3, 10, 0}, {10, 0, 10}};
        for (const Step& s : steps) {
            SCOPED_TRACE(s.set);
            EXPECT_EQ(SetScrollPos(t.hwnd, t.bar, s.set, FALSE16), s.returned);
            EXPECT_EQ(GetScrollPos(t.hwnd, t.bar), s.now);
        }
        SetScrollRange(t.hwnd, t.bar, 2, 4, FALSE16);
        EXPECT_EQ(GetScrollPos(t.hwnd, t.bar), 4) << "pulled into the new range";
        INT16 lo = 0, hi = 0;
        GetScrollRange(t.hwnd, t.bar, &lo, &hi);
        EXPECT_EQ(lo, 2);
        EXPECT_EQ(hi, 4);
    }
    // The vertical bar of the same window stands at 4 by now, so a position shared between the two
    // bars would show here.
    EXPECT_EQ(GetScrollPos(w, SB_HORZ), 0) << "the other bar is apart";
}

// The redraw flag: with FALSE the bar on the screen is left as it is, with TRUE it is drawn again.
TEST_F(WindowTest, ScrollPositionRedrawsTheBarOnlyWhenAsked) {
    HWND w = make_window(10, 10, 200, 150, WS_POPUP | WS_VISIBLE | WS_BORDER | WS_VSCROLL);
    HWND control = CreateWindow("scrollbar", "", WS_CHILD | WS_VISIBLE | SBS_VERT, 10, 10, 16, 100, w, 0, 0, nullptr);
    SetScrollRange(w, SB_VERT, 0, 10, FALSE16);
    SetScrollRange(control, SB_CTL, 0, 10, FALSE16);
    // Paints everything first: the colour sampled below must be that of a drawn bar, and the
    // control must have no update region left before the redraw flag is tried.
    pump();
    RECT client;
    GetClientRect(w, &client);
    // Eight pixels right of the client area is inside the vertical bar, and half way down is shaft
    // both at position 0 and at 3. For a client 148 high the thumb at 3 spans 16 + 3 * 100 / 10 =
    // 46 to 62, clear of the point at 74.
    POINT in_bar{static_cast<INT16>(client.right + 8), static_cast<INT16>(client.bottom / 2)};
    ClientToScreen(w, &in_bar);
    const COLORREF bar_colour = lv::gdi::screen_pixel(in_bar.x, in_bar.y);
    for (BOOL redraw : {FALSE16, TRUE16}) {
        SCOPED_TRACE(redraw);
        // The bar lies outside the client area, so the spot is painted through a window DC. Its
        // coordinates count from the window's top-left corner, hence the subtraction of wr.
        HDC dc = GetWindowDC(w);
        RECT wr;
        GetWindowRect(w, &wr);
        RECT spot{static_cast<INT16>(in_bar.x - wr.left - 2), static_cast<INT16>(in_bar.y - wr.top - 2),
                  static_cast<INT16>(in_bar.x - wr.left + 2), static_cast<INT16>(in_bar.y - wr.top + 2)};
        FillRect(dc, &spot, GetStockObject(BLACK_BRUSH));
        ReleaseDC(w, dc);
        ASSERT_NE(lv::gdi::screen_pixel(in_bar.x, in_bar.y), bar_colour);
        // The second pass sets 3 when the position is already 3, so an asked-for redraw must
        // happen even if nothing moved. The black spot then gives way to the shaft colour; without
        // the flag it stays.
        SetScrollPos(w, SB_VERT, 3, redraw);
        EXPECT_EQ(lv::gdi::screen_pixel(in_bar.x, in_bar.y) == bar_colour, redraw != 0);

        RECT update;
        SetScrollPos(control, SB_CTL, 4, redraw);
        EXPECT_EQ(GetUpdateRect(control, &update, FALSE16) != 0, redraw != 0) << "the control paints itself again";
        // Lets the control paint, which clears its update region.
        pump();
    }
    // The thumb shows the position: white in the gray shaft, just above the bottom arrow at the end.
    POINT bottom{static_cast<INT16>(client.right + 8), static_cast<INT16>(client.bottom - 16 - 8)};
    // At position 10 the thumb ends where the 16-pixel bottom arrow begins, so its middle is 16 +
    // 8 above the bottom. At position 3 the same point is still shaft.
    ClientToScreen(w, &bottom);
    EXPECT_EQ(lv::gdi::screen_pixel(bottom.x, bottom.y), bar_colour);
    SetScrollPos(w, SB_VERT, 10, TRUE16);
    EXPECT_EQ(lv::gdi::screen_pixel(bottom.x, bottom.y), RGB(255, 255, 255));
}

// The scroll messages `message` received, as (code, position) pairs.
using Scrolls = std::vector<std::pair<WPARAM, WORD>>;
// The position is in the low word of lParam. The high word, which names a scroll-bar control, is
// left out and checked separately where it matters.
Scrolls scrolls_of(WORD message) {
    Scrolls out;
    for (auto& r : received_of(message))
        out.push_back({r.wParam, LOWORD(static_cast<uint32_t>(r.lParam))});
    return out;
}

// Input on a scroll bar and the scroll messages it must give.
struct ScrollCase {
    const char* name;
    // The closures capture the test's locals by reference, so they must be run while that test is
    // still on the stack.
    std::function<void()> input;
    Scrolls expect;
};

// A press on the thumb of a window's own vertical scroll bar drags it: SB_THUMBTRACK while it
// moves to another position, SB_THUMBPOSITION where it is let go, then SB_ENDSCROLL.
TEST_F(WindowTest, DraggingTheThumbTracksAndEndsWithItsPosition) {
    HWND w = make_window(300, 10, 100, 200, WS_POPUP | WS_VISIBLE | WS_BORDER | WS_VSCROLL);
    SetScrollRange(w, SB_VERT, 0, 10, FALSE16);
    SetScrollPos(w, SB_VERT, 5, FALSE16);
    RECT c;
    GetClientRect(w, &c);
    POINT origin{0, 0};
    ClientToScreen(w, &origin);
    const INT16 x = static_cast<INT16>(origin.x + c.right + 8);
    // Two arrows and the thumb take 16 pixels each. A client 198 high leaves 150, so one position
    // is 15 pixels, and at position 5 the middle of the thumb is 16 + 75 + 8 = 99 below the
    // client's top.
    const int travel = c.bottom - 3 * 16;  // the thumb's path between the arrows
    const INT16 thumb_middle = static_cast<INT16>(origin.y + 16 + 5 * travel / 10 + 8);
    const INT16 one_step = static_cast<INT16>(travel / 10);
    auto at = [&](int y) { return POINT{x, static_cast<INT16>(y)}; };
    // SB_THUMBTRACK is expected just when the position changes, so a plain click gives none. Going
    // past the end stops at 10, and leaving the bar sideways does not break off the drag.
    const ScrollCase cases[] = {
        {"a click on the thumb",
         [&] { lv::user::click_at(at(thumb_middle)); },
         {{SB_THUMBPOSITION, 5}, {SB_ENDSCROLL, 0}}},
        {"one step down",
         [&] { lv::user::drag(at(thumb_middle), at(thumb_middle + one_step)); },
         {{SB_THUMBTRACK, 6}, {SB_THUMBPOSITION, 6}, {SB_ENDSCROLL, 0}}},
        {"far past the bottom, and sideways off the bar",
         [&] {
             lv::user::drag(at(thumb_middle), POINT{static_cast<INT16>(x + 150), static_cast<INT16>(origin.y + 400)});
         },
         {{SB_THUMBTRACK, 10}, {SB_THUMBPOSITION, 10}, {SB_ENDSCROLL, 0}}},
        {"up to the top in two moves, back where it was on release",
         [&] {
             lv::user::mouse_button(at(thumb_middle), lv::user::Button::Left, true);
             lv::user::move_mouse(at(origin.y));
             // One pixel short of the start is 74 of 150, about 4.93 of 10, and must be rounded to
             // 5, not cut to 4. The release at the starting point then finds the same position and
             // adds no further SB_THUMBTRACK.
             lv::user::move_mouse(at(thumb_middle - 1));
             lv::user::mouse_button(at(thumb_middle), lv::user::Button::Left, false);
         },
         {{SB_THUMBTRACK, 0}, {SB_THUMBTRACK, 5}, {SB_THUMBPOSITION, 5}, {SB_ENDSCROLL, 0}}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        received().clear();
        k.input();
        pump();
        EXPECT_EQ(scrolls_of(WM_VSCROLL), k.expect);
        // The recorder passes the scroll messages on and never calls SetScrollPos, so the position
        // stays 5 and each case finds the thumb where thumb_middle says.
        EXPECT_EQ(GetScrollPos(w, SB_VERT), 5) << "the window moves its thumb itself";
        EXPECT_EQ(GetCapture(), 0) << "the drag let the mouse go";
    }

    // A horizontal bar goes by the mouse's x, and says so with WM_HSCROLL.
    HWND h = make_window(10, 10, 200, 100, WS_POPUP | WS_VISIBLE | WS_BORDER | WS_HSCROLL);
    SetScrollRange(h, SB_HORZ, 0, 10, FALSE16);
    SetScrollPos(h, SB_HORZ, 5, FALSE16);
    RECT hc;
    GetClientRect(h, &hc);
    // Half the height of the bar below the client area is the middle line of the horizontal bar.
    POINT left{0, static_cast<INT16>(hc.bottom + GetSystemMetrics(SM_CYHSCROLL) / 2)};
    ClientToScreen(h, &left);
    const int h_travel = hc.right - 3 * 16;
    const INT16 h_thumb = static_cast<INT16>(left.x + 16 + 5 * h_travel / 10 + 8);
    received().clear();
    // The pointer ends 30 pixels lower, off the bar, while its x moves by one position. Only the x
    // may count, so the result is 6.
    lv::user::drag(POINT{h_thumb, left.y},
                   POINT{static_cast<INT16>(h_thumb + h_travel / 10), static_cast<INT16>(left.y + 30)});
    pump();
    EXPECT_EQ(scrolls_of(WM_HSCROLL), (Scrolls{{SB_THUMBTRACK, 6}, {SB_THUMBPOSITION, 6}, {SB_ENDSCROLL, 0}}));
    EXPECT_TRUE(received_of(WM_VSCROLL).empty());
}

// A scroll-bar control lays out as a window's bar does: arrows at the ends, the thumb where its
// position puts it (drawn there, white on the gray shaft). Its parent hears each press, with the
// control in lParam's high word.
TEST_F(WindowTest, AScrollBarControlTellsItsParentWhereItWasPressed) {
    HWND parent = make_window(10, 10, 200, 200, WS_POPUP | WS_VISIBLE | WS_BORDER);
    HWND bar = CreateWindow("scrollbar", "", WS_CHILD | WS_VISIBLE | SBS_VERT, 20, 10, 16, 148, parent, 0, 0, nullptr);
    ASSERT_NE(bar, 0);
    SetScrollRange(bar, SB_CTL, 0, 4, FALSE16);
    SetScrollPos(bar, SB_CTL, 2, TRUE16);
    pump();
    POINT top{0, 0};
    ClientToScreen(bar, &top);
    // The control is 148 high so that the travel is 100 and each of the 4 positions takes 25
    // pixels. At position 2 the thumb spans 66 to 82 and its middle is at 74.
    const int travel = 148 - 3 * 16;
    const INT16 x = static_cast<INT16>(top.x + 8);
    const INT16 thumb_middle = static_cast<INT16>(top.y + 16 + 2 * travel / 4 + 8);
    EXPECT_EQ(lv::gdi::screen_pixel(x, thumb_middle), RGB(255, 255, 255)) << "the thumb";
    // Twenty pixels above the middle is 54, which is 12 above the thumb's top edge. The same point
    // serves below as the press that pages up.
    EXPECT_EQ(lv::gdi::screen_pixel(x, static_cast<INT16>(thumb_middle - 20)), RGB(0xC0, 0xC0, 0xC0)) << "the shaft";
    auto at = [&](int y) { return POINT{x, static_cast<INT16>(y)}; };
    // The arrow and page presses carry position 0, as only the thumb messages report one. Nothing
    // here moves the thumb in answer to them, so the drag in the last case can still take hold of
    // it at position 2 and end at 1.
    const ScrollCase cases[] = {
        {"the bottom arrow", [&] { lv::user::click_at(at(top.y + 148 - 4)); }, {{SB_LINEDOWN, 0}, {SB_ENDSCROLL, 0}}},
        {"above the thumb", [&] { lv::user::click_at(at(thumb_middle - 20)); }, {{SB_PAGEUP, 0}, {SB_ENDSCROLL, 0}}},
        {"the thumb dragged a step up",
         [&] { lv::user::drag(at(thumb_middle), at(thumb_middle - travel / 4)); },
         {{SB_THUMBTRACK, 1}, {SB_THUMBPOSITION, 1}, {SB_ENDSCROLL, 0}}},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        received().clear();
        k.input();
        pump();
        for (auto& r : received_of(WM_VSCROLL)) {
            EXPECT_EQ(r.hwnd, parent);
            EXPECT_EQ(HIWORD(static_cast<uint32_t>(r.lParam)), bar) << "the control names itself";
        }
        // The loop above checks nothing if no message came; this comparison is what catches that.
        EXPECT_EQ(scrolls_of(WM_VSCROLL), k.expect);
    }
}

}  // namespace

namespace {

// A window with a sizing frame draws its band again when a pop-up that covered it goes: the
// band held what the pop-up drew.
TEST_F(WindowTest, SizingBandIsDrawnAgainWhenUncovered) {
    HWND framed = make_window(20, 20, 300, 150, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    pump();
    RECT wr;
    GetWindowRect(framed, &wr);
    // A point in the bottom band: inside the outer border, below the client area.
    const POINT band{static_cast<INT16>(wr.left + 100), static_cast<INT16>(wr.bottom - 3)};
    const POINT left_band{static_cast<INT16>(wr.left + 2), static_cast<INT16>(wr.top + 60)};
    // The framed window was just created and is active, so its band has the active border colour.
    // The same colour is expected at the end, when the cover is gone.
    const COLORREF band_colour = GetSysColor(COLOR_ACTIVEBORDER);
    ASSERT_EQ(lv::gdi::screen_pixel(band.x, band.y), band_colour);
    // The cover starts 10 pixels left of the frame and 40 below its top, and reaches 40 past its
    // bottom, so it hides both sample points.
    HWND cover = make_window(static_cast<INT16>(wr.left - 10), static_cast<INT16>(wr.top + 40), 200,
                             static_cast<INT16>(wr.bottom - wr.top), WS_POPUP | WS_VISIBLE | WS_BORDER);
    pump();
    HDC dc = GetDC(cover);
    RECT all;
    GetClientRect(cover, &all);
    FillRect(dc, &all, GetStockObject(BLACK_BRUSH));
    ReleaseDC(cover, dc);
    // Shows that the band's pixels were really overwritten; without this the checks at the end
    // could pass with nothing drawn again.
    ASSERT_EQ(lv::gdi::screen_pixel(band.x, band.y), RGB(0, 0, 0));
    DestroyWindow(cover);
    pump();
    EXPECT_EQ(lv::gdi::screen_pixel(band.x, band.y), band_colour);
    EXPECT_EQ(lv::gdi::screen_pixel(left_band.x, left_band.y), band_colour);
}

}  // namespace
