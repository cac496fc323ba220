// Handles over a long session: windows, menus and DCs created and destroyed by the ten
// thousand leave USER's and GDI's tables, their numbers are never 0 or HWND_BROADCAST, no two
// live objects share one, and the session still works after the numbers have wrapped round.
#include <set>

#include "platform/kernel/handle_table.h"
#include "tests/platform/user/user_fixture.h"

namespace {

using lv::test::received;
using lv::test::received_of;

class HandlesTest : public lv::test::UserTest {};

LRESULT plain_proc(HWND hwnd, WORD message, WPARAM wParam, LPARAM lParam) {
    return DefWindowProc(hwnd, message, wParam, lParam);
}

TEST_F(HandlesTest, SeventyThousandWindowsMenusAndDcsComeAndGoAndTheSessionStillWorks) {
    register_class("Plain", plain_proc);
    HWND keeper = make_window(0, 0, 100, 60);  // lives through it all
    HMENU bar = CreateMenu();
    ASSERT_TRUE(ChangeMenu(bar, 0, "&File", 1, MF_APPEND));
    const size_t live_before = lv::kernel::handles_in_use();
    std::set<WORD> seen;
    for (int i = 0; i < 70000; ++i) {
        HWND w = CreateWindow("Plain", "", WS_POPUP, 0, 0, 10, 10, 0, 0, 0, nullptr);
        HMENU m = CreatePopupMenu();
        HDC dc = GetDC(w);
        HDC mem = CreateCompatibleDC(dc);
        const WORD handles[] = {w, m, dc, mem};
        for (WORD h : handles)
            ASSERT_TRUE(h != 0 && h != HWND_BROADCAST && h != keeper && h != bar) << "round " << i << ": " << h;
        ASSERT_EQ(std::set<WORD>(std::begin(handles), std::end(handles)).size(), 4u) << "round " << i;
        seen.insert(std::begin(handles), std::end(handles));
        ASSERT_TRUE(DeleteDC(mem));
        ReleaseDC(w, dc);
        ASSERT_TRUE(DestroyMenu(m));
        ASSERT_TRUE(DestroyWindow(w));
        ASSERT_FALSE(IsWindow(w));
    }
    EXPECT_GT(seen.size(), 0xF000u);  // the numbers went all the way round
    EXPECT_EQ(lv::kernel::handles_in_use(), live_before);
    EXPECT_EQ(lv::gdi::live_dcs(), 0u);

    // Still working: a new window gets its WM_CREATE once, the old ones theirs, and menus
    // and a broadcast reach who they should.
    received().clear();
    HWND fresh = make_window(20, 20, 100, 60);
    ASSERT_NE(fresh, 0);
    EXPECT_EQ(received_of(WM_CREATE).size(), 1u);
    received().clear();
    SendMessage(HWND_BROADCAST, WM_USER, 7, 0);
    std::set<HWND> reached;
    for (auto& r : received_of(WM_USER))
        reached.insert(r.hwnd);
    EXPECT_EQ(reached, (std::set<HWND>{keeper, fresh}));
    EXPECT_TRUE(SetMenu(fresh, bar));
    EXPECT_EQ(GetMenu(fresh), bar);
    EXPECT_EQ(GetMenuItemID(bar, 0), 1);
}

TEST_F(HandlesTest, ADestroyedWindowsHandleNamesNothingAndIsNotGivenOutNext) {
    HWND first = make_window(0, 0, 50, 50);
    ASSERT_TRUE(DestroyWindow(first));
    received().clear();
    HWND second = make_window(0, 0, 50, 50);
    EXPECT_NE(second, first);
    EXPECT_FALSE(IsWindow(first));
    EXPECT_EQ(SendMessage(first, WM_USER, 0, 0), 0);
    EXPECT_FALSE(PostMessage(first, WM_USER, 0, 0));
    for (auto& r : received())
        EXPECT_NE(r.hwnd, first) << r.message;
}

}  // namespace
