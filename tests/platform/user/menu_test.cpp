#include "tests/platform/user/user_fixture.h"

namespace {

constexpr WORD ID_OPEN = 101, ID_SAVE = 102, ID_EXIT = 103, ID_HELP = 200;

std::vector<MSG>& filtered() {
    static std::vector<MSG> f;
    return f;
}

LRESULT filter_hook(INT16 code, WPARAM wParam, LPARAM lParam) {
    if (code == MSGF_MENU)
        filtered().push_back(*reinterpret_cast<MSG*>(lParam));
    return DefHookProc(code, wParam, lParam, nullptr);
}

class MenuTest : public lv::test::UserTest {
protected:
    void SetUp() override {
        UserTest::SetUp();
        filtered().clear();
        window = make_window(10, 10, 300, 200, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
        bar = CreateMenu();
        file = CreatePopupMenu();
        ChangeMenu(file, 0, "&Open", ID_OPEN, MF_APPEND);
        ChangeMenu(file, 0, nullptr, 0, MF_APPEND | MF_SEPARATOR);
        ChangeMenu(file, 0, "E&xit", ID_EXIT, MF_APPEND);
        ChangeMenu(bar, 0, "&File", file, MF_APPEND | MF_POPUP);
        ChangeMenu(bar, 0, "&Help", ID_HELP, MF_APPEND);
        ASSERT_TRUE(SetMenu(window, bar));
        SetFocus(window);
        SetWindowsHook(WH_SYSMSGFILTER, reinterpret_cast<FARPROC>(filter_hook));
        pump();
        lv::test::received().clear();
    }
    HWND window = 0;
    HMENU bar = 0, file = 0;
};

TEST_F(MenuTest, ChangeMenuAndMenuState) {
    EXPECT_TRUE(ChangeMenu(file, ID_EXIT, "&Save", ID_SAVE, MF_INSERT | MF_BYCOMMAND)) << "insert before Exit";
    EXPECT_EQ(GetMenuItemCount(file), 4);
    EXPECT_EQ(GetMenuItemID(file, 2), ID_SAVE);
    CheckMenuItem(bar, ID_SAVE, MF_CHECKED | MF_BYCOMMAND);  // found through the pop-up
    EnableMenuItem(bar, ID_OPEN, MF_GRAYED);
    struct Case { WORD item; WORD flags; WORD state; };
    const Case cases[] = {{ID_SAVE, MF_BYCOMMAND, MF_CHECKED},
                          {ID_OPEN, MF_BYCOMMAND, MF_GRAYED},
                          {ID_EXIT, MF_BYCOMMAND, 0},
                          {0, MF_BYPOSITION, static_cast<WORD>(MF_POPUP | (4 << 8))},
                          {0x2810, MF_BYCOMMAND, 0xFFFF}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.item);
        EXPECT_EQ(GetMenuState(bar, c.item, c.flags), c.state);
    }
    EXPECT_TRUE(ChangeMenu(bar, ID_SAVE, "Save &As", ID_SAVE, MF_CHANGE | MF_BYCOMMAND));
    char text[32];
    EXPECT_EQ(GetMenuString(bar, ID_SAVE, text, sizeof text, MF_BYCOMMAND), 8);
    EXPECT_STREQ(text, "Save &As");
    EXPECT_TRUE(ChangeMenu(bar, ID_SAVE, nullptr, 0, MF_DELETE | MF_BYCOMMAND));
    EXPECT_FALSE(ChangeMenu(bar, ID_SAVE, nullptr, 0, MF_DELETE | MF_BYCOMMAND)) << "gone";
    size_t before = lv::user::live_menus();
    EXPECT_TRUE(ChangeMenu(bar, 0, nullptr, 0, MF_DELETE | MF_BYPOSITION));
    EXPECT_EQ(lv::user::live_menus(), before - 1) << "deleting a pop-up item destroys the pop-up";
}

TEST_F(MenuTest, MousePickSendsSelectionThroughTheFilterAndPostsTheCommand) {
    ASSERT_TRUE(lv::user::pick_menu_item(window, ID_EXIT));
    pump();
    auto init = lv::test::received_of(WM_INITMENU);
    ASSERT_EQ(init.size(), 1u);
    EXPECT_EQ(init[0].wParam, bar);
    auto commands = lv::test::received_of(WM_COMMAND);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].wParam, ID_EXIT);
    bool filter_saw_exit = false;
    for (auto& m : filtered())
        if (m.message == WM_MENUSELECT && m.wParam == ID_EXIT)
            filter_saw_exit = true;
    EXPECT_TRUE(filter_saw_exit) << "the WH_SYSMSGFILTER hook sees each highlight";
    auto selects = lv::test::received_of(WM_MENUSELECT);
    ASSERT_FALSE(selects.empty());
    EXPECT_EQ(LOWORD(static_cast<uint32_t>(selects.back().lParam)), 0xFFFF) << "closing the menu";
    EXPECT_EQ(lv::user::open_menu(), 0);
}

TEST_F(MenuTest, KeyboardOpensMenusByMnemonicAndTheSystemMenu) {
    lv::user::press_key(33 /* F */, lv::user::ALT);
    lv::user::press_key(SCAN_DOWN);  // Open -> (separator skipped) Exit
    lv::user::press_key(SCAN_ENTER);
    pump();
    auto commands = lv::test::received_of(WM_COMMAND);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].wParam, ID_EXIT);

    lv::test::received().clear();
    filtered().clear();
    lv::user::press_key(SCAN_SPACE, lv::user::ALT);
    lv::user::press_key(1);  // Esc closes it
    pump();
    bool system_select = false;
    for (auto& m : filtered())
        if (m.message == WM_MENUSELECT && (LOWORD(static_cast<uint32_t>(m.lParam)) & MF_SYSMENU))
            system_select = true;
    EXPECT_TRUE(system_select);
    EXPECT_TRUE(lv::test::received_of(WM_SYSCOMMAND).size() == 1) << "only the SC_KEYMENU that opened it";
    EXPECT_TRUE(lv::test::received_of(WM_COMMAND).empty());
}

// A program-started tracking (the pop-up menus of the dialog controls do this) returns with the
// pick already delivered.
TEST_F(MenuTest, TrackingStartedBySendMessageDeliversThePickBeforeItReturns) {
    lv::user::release_over_menu_item(ID_EXIT);
    POINT inside_client{100, 100};  // not on the bar: tracking starts on its first entry
    SendMessage(window, WM_NCLBUTTONDOWN, HTMENU, MAKELPARAM(inside_client.x, inside_client.y));
    auto commands = lv::test::received_of(WM_COMMAND);
    ASSERT_EQ(commands.size(), 1u) << "before any message loop ran";
    EXPECT_EQ(commands[0].wParam, ID_EXIT);
    EXPECT_EQ(lv::user::open_menu(), 0);
}

TEST_F(MenuTest, SystemMenuPickPostsSysCommand) {
    HMENU sys = GetSystemMenu(window, FALSE16);
    ASSERT_NE(sys, 0);
    EXPECT_EQ(GetSystemMenu(window, FALSE16), sys) << "one copy per window";
    ChangeMenu(sys, 0, nullptr, 0x2800, MF_APPEND | MF_SEPARATOR);
    ChangeMenu(sys, 0, "C&ascade", 0x2820, MF_APPEND);
    ASSERT_TRUE(lv::user::pick_menu_item(window, 0x2820, true));
    pump();
    bool picked = false;
    for (auto& r : lv::test::received_of(WM_SYSCOMMAND))
        picked = picked || r.wParam == 0x2820;
    EXPECT_TRUE(picked);
    EXPECT_EQ(GetSystemMenu(window, TRUE16), 0);
}

}  // namespace
