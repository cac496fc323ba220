#include <functional>
#include <utility>

#include "platform/gdi/screen.h"
#include "platform/gdi/system_font.h"
#include "platform/user/system_metrics.h"
#include "tests/platform/user/user_fixture.h"

namespace {

constexpr WORD ID_OPEN = 101, ID_SAVE = 102, ID_EXIT = 103, ID_HELP = 200;

std::vector<MSG>& filtered() {
    static std::vector<MSG> f;
    return f;
}

// What was open and how the bar's first item looked each time a key reached the menu loop.
struct Seen {
    BYTE vk;
    HMENU open;
    COLORREF first_item;
};
std::vector<Seen>& seen() {
    static std::vector<Seen> s;
    return s;
}
POINT g_first_item_pixel{};
// The whole screen as it was when the first key reached the menu loop.
std::vector<COLORREF>& first_key_screen() {
    static std::vector<COLORREF> pixels;
    return pixels;
}

LRESULT filter_hook(INT16 code, WPARAM wParam, LPARAM lParam) {
    if (code == MSGF_MENU) {
        const MSG& m = *reinterpret_cast<MSG*>(lParam);
        filtered().push_back(m);
        if ((m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN) && seen().empty())
            first_key_screen() = lv::gdi::screen_pixels();
        if (m.message == WM_KEYDOWN || m.message == WM_SYSKEYDOWN)
            seen().push_back({static_cast<BYTE>(m.wParam), lv::user::open_menu(),
                              lv::gdi::screen_pixel(g_first_item_pixel.x, g_first_item_pixel.y)});
    }
    return DefHookProc(code, wParam, lParam, nullptr);
}

class MenuTest : public lv::test::UserTest {
protected:
    void SetUp() override {
        UserTest::SetUp();
        filtered().clear();
        seen().clear();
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
        POINT client{0, 0};
        ClientToScreen(window, &client);
        g_first_item_pixel = POINT{static_cast<INT16>(client.x + 2), static_cast<INT16>(client.y - 4)};
    }
    // The WM_SYSCOMMAND SC_KEYMENU messages with lParam 0 (keyboard menu mode) received.
    static size_t keyboard_menu_modes() {
        size_t n = 0;
        for (auto& r : lv::test::received_of(WM_SYSCOMMAND))
            n += (r.wParam & 0xFFF0) == SC_KEYMENU && r.lParam == 0;
        return n;
    }
    static std::vector<WPARAM> commands() {
        std::vector<WPARAM> out;
        for (auto& r : lv::test::received_of(WM_COMMAND))
            out.push_back(r.wParam);
        return out;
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
    struct Case {
        WORD item;
        WORD flags;
        WORD state;
    };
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
    lv::user::press_key(SCAN_ESCAPE);  // closes the pop-up; the system-menu box stays selected
    lv::user::press_key(SCAN_ESCAPE);  // and leaves the menus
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

constexpr BYTE SCAN_F = 33, SCAN_X = 45, SCAN_F4 = 62;

struct Key {
    BYTE scan;
    unsigned modifiers = lv::user::NO_MODIFIER;
};

// Alt pressed and released alone (press_key of Alt itself) and F10 put the bar into keyboard
// menu mode: the first entry selected, nothing dropped down, until a key moves on from there.
TEST_F(MenuTest, AltTappedAloneOrF10SelectsTheBarWithoutDroppingAMenu) {
    const Key ALT_TAP{SCAN_ALT};
    struct Case {
        const char* name;
        std::vector<Key> keys;
        std::vector<WPARAM> commands;
        size_t pop_ups;  // WM_INITMENUPOPUP received
    };
    const Case cases[] = {
        {"Esc leaves", {ALT_TAP, {SCAN_ESCAPE}}, {}, 0},
        {"Alt again leaves, and its release does not come back", {ALT_TAP, ALT_TAP}, {}, 0},
        {"Right to Help, Enter picks it", {ALT_TAP, {SCAN_RIGHT}, {SCAN_ENTER}}, {ID_HELP}, 0},
        {"Down drops File with Open highlighted", {ALT_TAP, {SCAN_DOWN}, {SCAN_DOWN}, {SCAN_ENTER}}, {ID_EXIT}, 1},
        {"Enter drops File", {ALT_TAP, {SCAN_ENTER}, {SCAN_ENTER}}, {ID_OPEN}, 1},
        {"a mnemonic drops its menu, the next picks", {ALT_TAP, {SCAN_F}, {SCAN_X}}, {ID_EXIT}, 1},
        {"Left from File is the system box, then Help",
         {ALT_TAP, {SCAN_LEFT}, {SCAN_LEFT}, {SCAN_ENTER}},
         {ID_HELP},
         0},
        {"Esc from a dropped menu goes back to the bar",
         {ALT_TAP, {SCAN_DOWN}, {SCAN_ESCAPE}, {SCAN_RIGHT}, {SCAN_ENTER}},
         {ID_HELP},
         1},
        {"F10 does what the Alt tap does", {{SCAN_F10}, {SCAN_RIGHT}, {SCAN_ENTER}}, {ID_HELP}, 0},
        {"F10 leaves too", {{SCAN_F10}, {SCAN_F10}}, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lv::test::received().clear();
        seen().clear();
        for (const Key& k : c.keys)
            lv::user::press_key(k.scan, k.modifiers);
        pump();
        EXPECT_EQ(keyboard_menu_modes(), 1u);
        auto init = lv::test::received_of(WM_INITMENU);
        ASSERT_EQ(init.size(), 1u);
        EXPECT_EQ(init[0].wParam, bar);
        auto selects = lv::test::received_of(WM_MENUSELECT);
        ASSERT_GE(selects.size(), 2u);
        EXPECT_EQ(selects[0].wParam, file) << "the first entry is selected";
        EXPECT_EQ(selects[0].lParam, MAKELPARAM(MF_POPUP | MF_HILITE, bar));
        EXPECT_EQ(selects.back().lParam, MAKELPARAM(0xFFFF, 0)) << "and the menu closed at the end";
        ASSERT_FALSE(seen().empty());
        EXPECT_EQ(seen()[0].open, 0) << "nothing is dropped down by the tap itself";
        EXPECT_EQ(seen()[0].first_item, RGB(0, 0, 0)) << "the selected bar item shows inverted";
        EXPECT_EQ(lv::test::received_of(WM_INITMENUPOPUP).size(), c.pop_ups);
        EXPECT_EQ(commands(), c.commands);
        EXPECT_EQ(lv::user::open_menu(), 0);
        EXPECT_EQ(lv::gdi::screen_pixel(g_first_item_pixel.x, g_first_item_pixel.y), RGB(255, 255, 255))
            << "the bar is drawn plain again";
    }
}

TEST_F(MenuTest, AltHeldWithAnotherKeyIsNoTapAndALetterWithoutAltOpensNothing) {
    RECT client;
    GetClientRect(window, &client);
    POINT middle{static_cast<INT16>(client.right / 2), static_cast<INT16>(client.bottom / 2)};
    ClientToScreen(window, &middle);
    struct Case {
        const char* name;
        std::function<void()> input;
    };
    const Case cases[] = {
        {"Alt+F4", [] { lv::user::press_key(SCAN_F4, lv::user::ALT); }},
        {"Alt with a click",
         [&] {
             lv::user::key_down(SCAN_ALT);
             lv::user::click_at(middle);
             lv::user::key_up(SCAN_ALT);
         }},
        {"Ctrl+Alt", [] { lv::user::press_key(SCAN_ALT, lv::user::CTRL); }},
        {"Alt held, a key, and Alt again",
         [] {
             lv::user::key_down(SCAN_ALT);
             lv::user::press_key(SCAN_F4);
             lv::user::key_down(SCAN_ALT);  // the held key repeats
             lv::user::key_up(SCAN_ALT);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lv::test::received().clear();
        c.input();
        pump();
        EXPECT_EQ(keyboard_menu_modes(), 0u);
        EXPECT_TRUE(lv::test::received_of(WM_INITMENU).empty());
    }
    // A letter typed while an icon is active (nothing has the focus) comes as a system key, yet
    // without Alt it opens no menu.
    ShowWindow(window, SW_SHOWMINIMIZED);
    ASSERT_EQ(GetFocus(), 0);
    lv::test::received().clear();
    lv::user::press_key(SCAN_F);
    pump();
    EXPECT_EQ(lv::test::received_of(WM_SYSCHAR).size(), 1u);
    EXPECT_TRUE(lv::test::received_of(WM_INITMENU).empty());
    OpenIcon(window);
    pump();

    // Alt+letter still drops its menu.
    lv::test::received().clear();
    lv::user::press_key(SCAN_F, lv::user::ALT);
    lv::user::press_key(SCAN_ENTER);
    pump();
    EXPECT_EQ(commands(), std::vector<WPARAM>{ID_OPEN});
    EXPECT_EQ(keyboard_menu_modes(), 0u);
}

// With the button held, moving over a pop-up's items highlights them and moving onto another
// bar entry drops that one instead; the release decides what is picked.
TEST_F(MenuTest, MovingTheMouseHighlightsItemsAndSwitchesBarEntries) {
    POINT client{0, 0};
    ClientToScreen(window, &client);
    const INT16 bar_y = static_cast<INT16>(client.y - GetSystemMetrics(SM_CYMENU) / 2);
    const POINT file_title{static_cast<INT16>(client.x + 10), bar_y};
    const POINT help_title{static_cast<INT16>(client.x + 48 + 10), bar_y};  // "File" is 4 letters + margins wide
    // File's pop-up hangs below its title: Open, a separator, Exit.
    const POINT over_exit{static_cast<INT16>(client.x + 10),
                          static_cast<INT16>(client.y + 1 + GetSystemMetrics(SM_CYMENU) + 6 + 4)};
    const POINT away{static_cast<INT16>(client.x + 250), static_cast<INT16>(client.y + 150)};
    struct Case {
        const char* name;
        std::vector<POINT> moves;
        POINT release;
        std::vector<WPARAM> commands;
        bool exit_highlighted;
    };
    const Case cases[] = {{"over Exit and away: nothing picked", {over_exit, away}, away, {}, true},
                          {"over to Help, released there", {help_title}, help_title, {ID_HELP}, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lv::test::received().clear();
        lv::user::mouse_button(file_title, lv::user::Button::Left, true);
        for (POINT p : c.moves)
            lv::user::move_mouse(p);
        lv::user::mouse_button(c.release, lv::user::Button::Left, false);
        if (c.commands.empty()) {
            lv::user::press_key(SCAN_ESCAPE);
            lv::user::press_key(SCAN_ESCAPE);
        }
        pump();
        bool exit_lit = false;
        for (auto& r : lv::test::received_of(WM_MENUSELECT))
            exit_lit = exit_lit || r.wParam == ID_EXIT;
        EXPECT_EQ(exit_lit, c.exit_highlighted);
        EXPECT_EQ(commands(), c.commands);
        EXPECT_EQ(lv::user::open_menu(), 0);
    }
}

// In a program's own task the menu loop waits between keystrokes; whatever a closing pop-up
// uncovers is painted meanwhile, so the task goes idle in keyboard menu mode.
TEST_F(MenuTest, AProgramInMenuModeRepaintsWhatAClosedPopUpUncovered) {
    HWND w = 0;
    HMENU its_bar = CreateMenu();
    HMENU its_file = CreatePopupMenu();
    ChangeMenu(its_file, 0, "&Open", ID_OPEN, MF_APPEND);
    ChangeMenu(its_bar, 0, "&File", its_file, MF_APPEND | MF_POPUP);
    lv::user::start_task("program", [&] {
        w = make_window(200, 60, 300, 200, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
        SetMenu(w, its_bar);
        SetFocus(w);
        MSG m;
        while (GetMessage(&m, 0, 0, 0)) {
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
        return 0;
    });
    lv::user::run_until_idle();
    ASSERT_NE(w, 0);
    POINT under_popup{0, 5};  // the left edge of the File pop-up hangs here
    ClientToScreen(w, &under_popup);
    lv::user::press_key(SCAN_F, lv::user::ALT);
    lv::user::run_until_idle();
    ASSERT_EQ(lv::user::open_menu(), its_file);
    EXPECT_NE(lv::gdi::screen_pixel(under_popup.x, under_popup.y), RGB(255, 255, 255)) << "the pop-up's frame";
    lv::user::press_key(SCAN_ESCAPE);
    lv::user::run_until_idle();
    EXPECT_EQ(lv::user::open_menu(), 0) << "back on the bar";
    EXPECT_EQ(lv::gdi::screen_pixel(under_popup.x, under_popup.y), RGB(255, 255, 255)) << "the window painted again";
    lv::test::received().clear();
    lv::user::press_key(SCAN_ESCAPE);
    lv::user::run_until_idle();
    auto selects = lv::test::received_of(WM_MENUSELECT);
    ASSERT_EQ(selects.size(), 1u);
    EXPECT_EQ(selects[0].lParam, MAKELPARAM(0xFFFF, 0)) << "the second Esc left the menu";
    DestroyWindow(w);
    lv::user::run_until_idle();
}

// Without a menu bar the tap selects the system-menu box, and Down drops the system menu; a
// window with neither has no menu mode (and no loop that would wait for keys).
TEST_F(MenuTest, WithoutABarTheTapSelectsTheSystemBoxOrNothing) {
    struct Case {
        const char* name;
        DWORD style;
        bool menu_mode;
    };
    const Case cases[] = {{"caption and system menu", WS_OVERLAPPEDWINDOW | WS_VISIBLE, true},
                          {"a bordered pop-up", WS_POPUP | WS_BORDER | WS_VISIBLE, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HWND w = make_window(40, 40, 200, 100, c.style);
        SetFocus(w);
        pump();
        lv::test::received().clear();
        lv::user::press_key(SCAN_ALT);
        if (c.menu_mode) {
            lv::user::press_key(SCAN_DOWN);
            lv::user::press_key(SCAN_ESCAPE);
            lv::user::press_key(SCAN_ESCAPE);
        }
        pump();
        auto selects = lv::test::received_of(WM_MENUSELECT);
        if (!c.menu_mode) {
            EXPECT_TRUE(selects.empty());
            EXPECT_TRUE(lv::test::received_of(WM_INITMENU).empty());
            DestroyWindow(w);
            continue;
        }
        HMENU sys = GetSystemMenu(w, FALSE16);
        ASSERT_GE(selects.size(), 3u);
        EXPECT_EQ(selects[0].wParam, sys);
        EXPECT_EQ(selects[0].lParam, MAKELPARAM(MF_POPUP | MF_HILITE | MF_SYSMENU, sys)) << "the box is selected";
        auto popups = lv::test::received_of(WM_INITMENUPOPUP);
        ASSERT_EQ(popups.size(), 1u) << "Down dropped it";
        EXPECT_EQ(popups[0].wParam, sys);
        EXPECT_EQ(selects.back().lParam, MAKELPARAM(0xFFFF, 0));
        DestroyWindow(w);
    }
}

// A pop-up is wide enough for its items' texts and their key texts: the key text stands apart
// at the right, at least a character's width from the item text.
TEST_F(MenuTest, KeyTextsStandApartFromItemTexts) {
    ASSERT_TRUE(ChangeMenu(file, ID_OPEN, "&Open\tCtrl+O", ID_OPEN, MF_CHANGE | MF_BYCOMMAND));
    first_key_screen().clear();
    lv::user::press_key(SCAN_F, lv::user::ALT);
    lv::user::press_key(SCAN_ESCAPE);
    lv::user::press_key(SCAN_ESCAPE);
    pump();
    const auto& screen = first_key_screen();
    ASSERT_FALSE(screen.empty());
    const int width = lv::gdi::screen_width();
    POINT client{0, 0};
    ClientToScreen(window, &client);
    // The Open row hangs below the File title; it is highlighted (inverted), so its ink is white
    // on black. Its first row holds no text, only the frame.
    const int top = client.y + 1, rows = GetSystemMetrics(SM_CYMENU);
    auto at = [&](int x, int y) { return screen[static_cast<size_t>(y) * width + x]; };
    const COLORREF back = at(client.x + 2, top);
    std::vector<int> ink;
    for (int x = client.x + 1; x < client.x + 300; ++x) {
        if (at(x, top) != back)
            continue;  // the frame, or past the pop-up
        for (int y = top + 1; y < top + rows; ++y)
            if (at(x, y) != back) {
                ink.push_back(x);
                break;
            }
    }
    ASSERT_GE(ink.size(), 2u);
    int widest_gap = 0;
    for (size_t i = 1; i < ink.size(); ++i)
        widest_gap = std::max(widest_gap, ink[i] - ink[i - 1]);
    EXPECT_GT(widest_gap, lv::gdi::system_font().width) << "\"Open\" and \"Ctrl+O\" apart";
}

LRESULT note_retrieved_keys(INT16 code, WPARAM wParam, LPARAM lParam) {
    const MSG& m = *reinterpret_cast<MSG*>(lParam);
    if (m.message == WM_SYSKEYDOWN || m.message == WM_SYSKEYUP)  // noted beside what windows receive
        lv::test::received().push_back({0, m.message, m.wParam, m.lParam});
    return DefHookProc(code, wParam, lParam, nullptr);
}

// The WH_GETMESSAGE hooks (the library's keystroke hook among them) see Alt and F10 as they are
// retrieved, before the window's DefWindowProc turns them into menu mode.
TEST_F(MenuTest, GetMessageHooksSeeTheKeysBeforeTheMenuOpens) {
    SetWindowsHook(WH_GETMESSAGE, reinterpret_cast<FARPROC>(note_retrieved_keys));
    for (BYTE scan : {SCAN_ALT, SCAN_F10}) {
        SCOPED_TRACE(scan);
        lv::test::received().clear();
        lv::user::press_key(scan);
        lv::user::press_key(SCAN_ESCAPE);
        pump();
        const auto& log = lv::test::received();
        const WORD opening = scan == SCAN_ALT ? WM_SYSKEYUP : WM_SYSKEYDOWN;
        const BYTE vk = scan == SCAN_ALT ? VK_MENU : VK_F10;
        auto hook_saw = std::find_if(log.begin(), log.end(), [&](const lv::test::Received& r) {
            return r.hwnd == 0 && r.message == opening && r.wParam == vk;
        });
        auto menu = std::find_if(log.begin(), log.end(),
                                 [](const lv::test::Received& r) { return r.message == WM_INITMENU; });
        ASSERT_NE(hook_saw, log.end());
        ASSERT_NE(menu, log.end());
        EXPECT_LT(hook_saw - log.begin(), menu - log.begin());
    }
    UnhookWindowsHook(WH_GETMESSAGE, reinterpret_cast<FARPROC>(note_retrieved_keys));
}

// A window whose procedure keeps its system keys to itself (as the clients do, handing them to
// the library's keystroke translation) never enters menu mode: DefWindowProc does that.
TEST_F(MenuTest, OnlyDefWindowProcTurnsTheTapIntoMenuMode) {
    WNDCLASS wc;
    wc.lpfnWndProc = [](HWND hwnd, WORD message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        lv::test::received().push_back({hwnd, message, wParam, lParam});
        if (message == WM_SYSKEYDOWN || message == WM_SYSKEYUP)
            return 0;
        return DefWindowProc(hwnd, message, wParam, lParam);
    };
    wc.lpszClassName = "KeepsSystemKeys";
    ASSERT_TRUE(RegisterClass(&wc));
    HWND keeper = CreateWindow("KeepsSystemKeys", "", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 20, 20, 200, 100, 0, 0, 0,
                               nullptr);
    HMENU its_bar = CreateMenu();
    ChangeMenu(its_bar, 0, "&Go", 300, MF_APPEND);
    SetMenu(keeper, its_bar);
    SetFocus(keeper);
    pump();
    lv::test::received().clear();
    lv::user::press_key(SCAN_ALT);
    lv::user::press_key(SCAN_F10);
    pump();
    EXPECT_EQ(lv::test::received_of(WM_SYSKEYUP).size(), 2u) << "both reached the window";
    EXPECT_EQ(keyboard_menu_modes(), 0u);
    EXPECT_TRUE(lv::test::received_of(WM_INITMENU).empty());
}

// DestroyWindow takes the window's menu bar (and its pop-ups) and its system menu copy with it;
// a bar taken away first, a menu never attached, or a child's id that happens to equal a menu
// handle stay.
TEST_F(MenuTest, DestroyingAWindowDestroysTheMenusItHolds) {
    struct Case {
        const char* name;
        bool detach_first;
        bool as_child_id;
        bool survives;
    };
    const Case cases[] = {{"attached", false, false, false},
                          {"taken away with SetMenu(w, 0) first", true, false, true},
                          {"a child's id equal to the menu", false, true, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HMENU its_bar = CreateMenu();
        HMENU popup = CreatePopupMenu();
        ChangeMenu(popup, 0, "&Open", ID_OPEN, MF_APPEND);
        ChangeMenu(its_bar, 0, "&File", popup, MF_APPEND | MF_POPUP);
        HMENU loose = CreatePopupMenu();
        HWND w = 0;
        if (c.as_child_id) {
            w = CreateWindow("Recorder", "", WS_CHILD | WS_VISIBLE, 0, 0, 20, 20, window, its_bar, 0, nullptr);
        } else {
            w = make_window(40, 40, 200, 100, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
            ASSERT_TRUE(SetMenu(w, its_bar));
        }
        ASSERT_NE(w, 0);
        HMENU sys = c.as_child_id ? 0 : GetSystemMenu(w, FALSE16);
        if (c.detach_first)
            SetMenu(w, 0);
        DestroyWindow(w);
        EXPECT_EQ(IsMenu(its_bar) != 0, c.survives);
        EXPECT_EQ(IsMenu(popup) != 0, c.survives) << "the pop-up goes with its bar";
        if (sys) {
            EXPECT_FALSE(IsMenu(sys)) << "the window's system menu copy";
        }
        EXPECT_TRUE(IsMenu(loose)) << "a menu no window holds stays";
        EXPECT_TRUE(IsMenu(bar)) << "another window's bar stays";
        DestroyMenu(its_bar);
        DestroyMenu(loose);
    }
    EXPECT_EQ(lv::user::live_menus(), 2u) << "only the fixture's bar and its pop-up are left";
}

HWND g_doomed = 0;

LRESULT destroy_on_a_key(INT16 code, WPARAM wParam, LPARAM lParam) {
    const MSG& m = *reinterpret_cast<MSG*>(lParam);
    if (code == MSGF_MENU && m.message == WM_KEYDOWN && g_doomed)
        DestroyWindow(std::exchange(g_doomed, HWND{0}));
    return DefHookProc(code, wParam, lParam, nullptr);
}

// The window going away while its menu is open (here from a message filter) ends the tracking:
// its menus, the pop-up window and the capture go, and nothing is sent to it afterwards.
TEST_F(MenuTest, AWindowDestroyedWhileItsMenuIsOpenEndsTheTracking) {
    g_doomed = window;
    SetWindowsHook(WH_SYSMSGFILTER, reinterpret_cast<FARPROC>(destroy_on_a_key));
    const size_t windows_before = lv::user::all_windows().size();
    lv::user::press_key(SCAN_F, lv::user::ALT);
    lv::user::press_key(SCAN_DOWN);
    pump();
    UnhookWindowsHook(WH_SYSMSGFILTER, reinterpret_cast<FARPROC>(destroy_on_a_key));
    EXPECT_FALSE(IsWindow(window));
    EXPECT_EQ(lv::user::all_windows().size(), windows_before - 1) << "the pop-up window went with it";
    EXPECT_EQ(lv::user::open_menu(), 0);
    EXPECT_EQ(GetCapture(), 0);
    EXPECT_FALSE(IsMenu(bar));
    EXPECT_FALSE(IsMenu(file));
    EXPECT_TRUE(commands().empty());
}

// A bar destroyed by its program while still attached leaves a stale handle in the window; a
// new menu never gets that handle, so the window's end cannot destroy the newcomer.
TEST_F(MenuTest, AStaleBarHandleIsNotHandedOutAgain) {
    HWND w = make_window(40, 40, 200, 100, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    HMENU first = CreateMenu();
    SetMenu(w, first);
    DestroyMenu(first);
    std::vector<HMENU> made;
    for (int i = 0; i < 0x10000 - 0x0800; ++i) {
        HMENU h = CreateMenu();
        if (h == 0)
            break;
        ASSERT_NE(h, first);
        made.push_back(h);
        DestroyMenu(h);  // frees it again: the allocator wraps round through every handle
    }
    HMENU survivor = CreateMenu();
    DestroyWindow(w);
    EXPECT_TRUE(IsMenu(survivor));
}

}  // namespace
