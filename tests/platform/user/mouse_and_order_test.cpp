// Mouse input as windows receive it, the stacking order that decides which window a point
// belongs to, activation by the ShowWindow variants, and window texts and class names.
#include <functional>

#include "platform/gdi/screen.h"
#include "platform/user/controls.h"
#include "tests/platform/user/user_fixture.h"

namespace {

using lv::test::received;
using lv::test::received_of;

// Records a message before the default handling, so messages sent in the course of that handling
// are listed after the one that caused them.
LRESULT plain_proc(HWND hwnd, WORD message, WPARAM wParam, LPARAM lParam) {
    received().push_back({hwnd, message, wParam, lParam});
    return DefWindowProc(hwnd, message, wParam, lParam);
}

class MouseAndOrderTest : public lv::test::UserTest {
protected:
    void SetUp() override {
        // The base fixture is set up first, since the class registered next belongs to the
        // environment it prepares.
        UserTest::SetUp();
        register_class("NoDoubleClicks", plain_proc);
    }
    // Reduces the record to button messages, in order of arrival. The range runs from
    // WM_LBUTTONDOWN (0x201) to one past WM_MBUTTONUP, 0x209, the middle double click; this leaves
    // out WM_MOUSEMOVE (0x200), so movement cannot upset the comparisons. Of the non-client
    // messages it keeps only the left press.
    static std::vector<WORD> mouse_messages() {
        std::vector<WORD> out;
        for (auto& r : received())
            if ((r.message >= WM_LBUTTONDOWN && r.message <= WM_MBUTTONUP + 1) || r.message == WM_NCLBUTTONDOWN)
                out.push_back(r.message);
        return out;
    }
    // Converts a client point to the screen coordinates that the click functions take.
    static POINT screen_of(HWND w, INT16 x, INT16 y) {
        POINT p{x, y};
        ClientToScreen(w, &p);
        return p;
    }
};

TEST_F(MouseAndOrderTest, ButtonsGiveTheirMessagesWithClientPointAndModifierKeys) {
    HWND w = make_window(50, 40, 200, 100);
    pump();
    struct Case {
        const char* name;
        lv::user::Button button;
        unsigned modifiers;
        std::vector<WORD> messages;
        WPARAM keys;  // wParam of the release
    };
    const Case cases[] = {
        {"left", lv::user::Button::Left, lv::user::NO_MODIFIER, {WM_LBUTTONDOWN, WM_LBUTTONUP}, 0},
        {"right", lv::user::Button::Right, lv::user::NO_MODIFIER, {WM_RBUTTONDOWN, WM_RBUTTONUP}, 0},
        {"middle", lv::user::Button::Middle, lv::user::NO_MODIFIER, {WM_MBUTTONDOWN, WM_MBUTTONUP}, 0},
        {"shift left", lv::user::Button::Left, lv::user::SHIFT, {WM_LBUTTONDOWN, WM_LBUTTONUP}, MK_SHIFT},
        {"ctrl right", lv::user::Button::Right, lv::user::CTRL, {WM_RBUTTONDOWN, WM_RBUTTONUP}, MK_CONTROL},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        received().clear();
        // The client point (17, 23) goes in as a screen point and must come back from the window
        // as (17, 23), whatever the frame adds.
        lv::user::click_at(screen_of(w, 17, 23), k.button, k.modifiers);
        pump();
        EXPECT_EQ(mouse_messages(), k.messages);
        // The second message of each case is the release, which must arrive exactly once.
        auto up = received_of(k.messages[1]);
        ASSERT_EQ(up.size(), 1u);
        EXPECT_EQ(up[0].hwnd, w);
        EXPECT_EQ(up[0].lParam, MAKELPARAM(17, 23)) << "the point is in client coordinates";
        // Other bits of wParam are masked off; Shift and Ctrl are what the cases vary.
        EXPECT_EQ(up[0].wParam & (MK_SHIFT | MK_CONTROL), k.keys);
    }
}

TEST_F(MouseAndOrderTest, DoubleClicksOnlyForClassesThatAskForThem) {
    HWND with = make_window(10, 10, 100, 60);
    // Placed from x = 200, clear of the first window, which ends at x = 110, so that neither
    // covers the other's clicks.
    HWND without = CreateWindow("NoDoubleClicks", "", WS_POPUP | WS_VISIBLE | WS_BORDER, 200, 10, 100, 60, 0, 0, 0,
                                nullptr);
    ASSERT_TRUE(without);
    pump();
    received().clear();
    lv::user::double_click_window(with);
    pump();
    // The second press arrives as WM_LBUTTONDBLCLK in place of a WM_LBUTTONDOWN, not in addition
    // to it, and is still followed by its release.
    EXPECT_EQ(mouse_messages(), (std::vector<WORD>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_LBUTTONUP}));
    received().clear();
    lv::user::double_click_window(without);
    pump();
    EXPECT_EQ(mouse_messages(), (std::vector<WORD>{WM_LBUTTONDOWN, WM_LBUTTONUP, WM_LBUTTONDOWN, WM_LBUTTONUP}))
        << "without CS_DBLCLKS the second press is a plain press";
}

TEST_F(MouseAndOrderTest, FrameCaptureAndDisabledWindows) {
    HWND w = make_window(50, 40, 200, 100, WS_POPUP | WS_VISIBLE | WS_CAPTION);
    HWND other = make_window(300, 40, 100, 100);
    pump();
    RECT r;
    GetWindowRect(w, &r);
    received().clear();
    // GetWindowRect gives screen coordinates of the whole window, frame included, so 3 pixels
    // below its top edge lies in the caption and outside the client area.
    lv::user::click_at(POINT{static_cast<INT16>(r.left + 40), static_cast<INT16>(r.top + 3)});
    pump();
    auto nc = received_of(WM_NCLBUTTONDOWN);
    ASSERT_EQ(nc.size(), 1u) << "a press on the caption is a non-client press";
    EXPECT_EQ(nc[0].wParam, HTCAPTION);
    EXPECT_TRUE(received_of(WM_LBUTTONDOWN).empty());

    // While a window has the capture, presses anywhere go to it.
    SetCapture(w);
    received().clear();
    // The click falls on the other window, yet the press must be recorded for w.
    lv::user::click_window(other);
    pump();
    auto down = received_of(WM_LBUTTONDOWN);
    ASSERT_EQ(down.size(), 1u);
    EXPECT_EQ(down[0].hwnd, w);
    // The capture has to end before the next part: while it lasted, clicks on the disabled window
    // would go to w and the list of mouse messages would not be empty.
    ReleaseCapture();

    EnableWindow(other, FALSE16);
    received().clear();
    lv::user::click_window(other);
    pump();
    EXPECT_TRUE(mouse_messages().empty()) << "a disabled window hears no clicks";
    EXPECT_EQ(lv::user::pending_input(), 0u) << "and its clicks do not block the queue";
}

TEST_F(MouseAndOrderTest, StackingOrderDecidesWhichWindowAPointBelongsTo) {
    HWND below = make_window(100, 100, 200, 100);
    HWND above = make_window(150, 120, 200, 100);
    pump();
    // The windows span (100, 100) to (300, 200) and (150, 120) to (350, 220). The point (200, 150)
    // lies in both, while (110, 110) is left of the second and lies in the first alone.
    POINT shared{200, 150}, only_below{110, 110};
    EXPECT_EQ(WindowFromPoint(shared), above) << "the newer window is on top";
    EXPECT_EQ(WindowFromPoint(only_below), below);
    BringWindowToTop(below);
    EXPECT_EQ(WindowFromPoint(shared), below);
    HWND child = make_window(10, 10, 30, 30, WS_CHILD | WS_VISIBLE, below);
    EXPECT_EQ(WindowFromPoint(screen_of(child, 5, 5)), child) << "children lie on top of their parent";
    // Hiding the raised window uncovers the other one at the shared point, although the stacking
    // order was not changed back.
    ShowWindow(below, SW_HIDE);
    EXPECT_EQ(WindowFromPoint(shared), above) << "hidden windows own no points";
    EXPECT_EQ(WindowFromPoint(POINT{5, 5}), 0) << "the bare desktop";
}

// A change of the layout works out the owners of the area it concerns only. After each change
// below, working out the whole screen again (a style set anew does that) must find every pixel
// with its owner already, nothing to paint and nothing to invalidate.
TEST_F(MouseAndOrderTest, EachLayoutChangeLeavesTheWholeScreenAsAFullRecountMakesIt) {
    // Made before the windows under test and never shown, so giving it a new style changes nothing
    // on the screen itself.
    const HWND keeper = make_window(0, 0, 1, 1, WS_POPUP);  // hidden: its style is set anew
    HWND a = make_window(40, 30, 300, 150, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    // Filled in by the steps below, which capture these by reference; the steps that use b or
    // button must therefore come after those that create them.
    HWND b = 0, button = 0;
    HWND box = CreateWindow("button", "Box", WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 5, 5, 150, 90, a, 0, 0, nullptr);
    // Lies inside the group box's rectangle, so the two siblings compete for the same pixels.
    HWND label = CreateWindow("static", "label", WS_CHILD | WS_VISIBLE, 15, 20, 60, 10, a, 0, 0, nullptr);
    HWND nest = make_window(170, 10, 100, 80, WS_CHILD | WS_VISIBLE | WS_BORDER, a);
    ASSERT_TRUE(box && label && nest);
    // The steps run in this order on the same windows, and each starts from the layout the last
    // one left. Restoring needs the minimising before it, and nest is destroyed while it holds the
    // child made in the second step.
    const std::pair<const char*, std::function<void()>> steps[] = {
        {"an overlapping window made", [&] { b = make_window(200, 90, 250, 120); }},
        {"a child of a child made", [&] { make_window(10, 10, 40, 30, WS_CHILD | WS_VISIBLE | WS_BORDER, nest); }},
        {"a button over the box",
         [&] { button = CreateWindow("button", "OK", WS_CHILD | WS_VISIBLE, 20, 40, 50, 20, a, 0, 0, nullptr); }},
        {"moved", [&] { MoveWindow(b, 120, 60, 250, 120, TRUE16); }},
        {"raised", [&] { BringWindowToTop(a); }},
        {"hidden", [&] { ShowWindow(b, SW_HIDE); }},
        {"shown without activation", [&] { ShowWindow(b, SW_SHOWNA); }},
        {"activated", [&] { SetActiveWindow(b); }},
        {"a child moved", [&] { MoveWindow(nest, 150, 40, 120, 90, TRUE16); }},
        {"a child hidden", [&] { ShowWindow(nest, SW_HIDE); }},
        {"a child shown", [&] { ShowWindow(nest, SW_SHOW); }},
        {"the button made a group box", [&] { SendMessage(button, BM_SETSTYLE, BS_GROUPBOX, 0); }},
        {"the group box made a button", [&] { SendMessage(button, BM_SETSTYLE, BS_PUSHBUTTON, 0); }},
        {"the children scrolled", [&] { ScrollWindow(a, 7, 5, nullptr, nullptr); }},
        {"minimised", [&] { ShowWindow(a, SW_SHOWMINIMIZED); }},
        {"a child of the icon moved", [&] { MoveWindow(nest, 20, 20, 60, 40, FALSE16); }},
        {"restored", [&] { ShowWindow(a, SW_RESTORE); }},
        {"moved past the screen's corner", [&] { MoveWindow(a, -60, -20, 300, 150, TRUE16); }},
        {"a parent with a child destroyed", [&] { DestroyWindow(nest); }},
        {"the window on top destroyed", [&] { DestroyWindow(b); }},
    };
    for (const auto& [name, change] : steps) {
        SCOPED_TRACE(name);
        change();
        // Lets the paints owed by the change finish, so that what is compared is a settled screen.
        pump();
        // Owners and pixels are copied before the full recount, since the recount would overwrite
        // any mistake left by the partial one.
        const lv::gdi::OwnerMap owners = lv::gdi::screen_owners();
        const std::vector<COLORREF> pixels = lv::gdi::screen_pixels();
        // Writes back the same style, which still forces the whole layout to be worked out again.
        SetWindowLong(keeper, GWL_STYLE, GetWindowLong(keeper, GWL_STYLE));
        UpdateWindow(keeper);  // works the layout out
        EXPECT_TRUE(lv::gdi::screen_owners() == owners) << "an owner the change did not work out";
        EXPECT_TRUE(lv::gdi::screen_pixels() == pixels) << "a pixel left as it was";
        // A recount that found a difference could also leave an update region behind, so every
        // window is asked, hidden ones included.
        for (HWND h : lv::user::all_windows()) {
            RECT r;
            EXPECT_FALSE(GetUpdateRect(h, &r, FALSE16)) << "window " << h << " was owed a paint";
        }
    }
}

TEST_F(MouseAndOrderTest, ShowWindowVariantsAndActivation) {
    // Both windows are made without WS_VISIBLE and so start hidden, which leaves showing and
    // activating to the calls under test.
    HWND first = make_window(10, 10, 100, 50, WS_POPUP | WS_BORDER);
    HWND second = make_window(200, 10, 100, 50, WS_POPUP | WS_BORDER);
    ShowWindow(first, SW_SHOWNORMAL);
    ASSERT_EQ(GetActiveWindow(), first);
    struct Case {
        const char* name;
        INT16 command;
        bool activates;
    };
    const Case cases[] = {{"SW_SHOWNA", SW_SHOWNA, false},
                          {"SW_SHOWNOACTIVATE", SW_SHOWNOACTIVATE, false},
                          {"SW_SHOWNORMAL", SW_SHOWNORMAL, true}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // Each round starts with the second window hidden and the first active. Hiding comes first
        // because it may move the activation, which the next line then sets.
        ShowWindow(second, SW_HIDE);
        SetActiveWindow(first);
        // ShowWindow returns whether the window was visible before the call, not whether the call
        // succeeded.
        EXPECT_FALSE(ShowWindow(second, k.command)) << "it was hidden before";
        EXPECT_TRUE(IsWindowVisible(second));
        EXPECT_EQ(GetActiveWindow(), k.activates ? second : first);
    }
    // The last case left the window shown, so the earlier state reported here is true.
    EXPECT_TRUE(ShowWindow(second, SW_SHOWMINIMIZED)) << "visible before";
    EXPECT_TRUE(IsIconic(second));
}

TEST_F(MouseAndOrderTest, TextsAndClassNamesAreCutToTheBuffer) {
    HWND w = make_window(10, 10, 100, 50);
    SetWindowText(w, "Directory Tree");
    char buf[8];
    // Filled with a visible character so that a missing terminator or a write too far shows up.
    std::memset(buf, 'x', sizeof buf);
    // The size counts the terminator: 8 bytes hold 7 characters and the null, so "Directory Tree"
    // is cut to "Directo". The return value is the number of characters copied.
    EXPECT_EQ(GetWindowText(w, buf, sizeof buf), 7);
    EXPECT_STREQ(buf, "Directo");
    // The length is that of the full text, 14 characters, independent of any buffer.
    EXPECT_EQ(GetWindowTextLength(w), 14);
    std::memset(buf, 'x', sizeof buf);
    // A size of 5 leaves room for 4 characters, with the null in buf[4], so buf[5] must keep its
    // filler.
    EXPECT_EQ(GetClassName(w, buf, 5), 4);
    EXPECT_STREQ(buf, "Reco");
    EXPECT_EQ(buf[5], 'x') << "nothing written past the given size";
    HWND list = CreateWindow("listbox", "", WS_CHILD | WS_VISIBLE, 0, 0, 50, 30, w, 0, 0, nullptr);
    char cls[16];
    GetClassName(list, cls, sizeof cls);
    EXPECT_STREQ(cls, "listbox");
    EXPECT_EQ(GetClassName(0x7777, cls, sizeof cls), 0) << "no such window";
}

TEST_F(MouseAndOrderTest, ListBoxWithoutRedrawPaintsOnlyWhenTurnedBackOn) {
    HWND w = make_window(10, 10, 200, 150);
    HWND list = CreateWindow("listbox", "", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 10, 120, 100, w, 0, 0, nullptr);
    pump();
    SendMessage(list, WM_SETREDRAW, FALSE16, 0);
    // Counted after the first paint and after redraw is off, so a later increase can only come
    // from what follows.
    int before = lv::user::paint_count(list);
    for (const char* s : {"ALPHA", "BETA", "GAMMA"})
        SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    pump();
    EXPECT_EQ(lv::user::paint_count(list), before) << "no painting while redraw is off";
    SendMessage(list, WM_SETREDRAW, TRUE16, 0);
    pump();
    // Asks for more paints than before and not for an exact number, so the list box may paint in
    // several passes.
    EXPECT_GT(lv::user::paint_count(list), before) << "turning it on shows what was added";
    char text[16] = {};
    // LB_GETTEXT is given no buffer size, so the buffer must be large enough beforehand. Index 1
    // is the second string, which shows that the items were stored while redraw was off.
    SendMessage(list, LB_GETTEXT, 1, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, "BETA");
}

}  // namespace
