/*
 * Drives the built-in list box, edit, button and scroll bar controls with window messages and
 * simulated mouse and keyboard input, then compares their state, their notifications and the
 * pixels on the screen. Simulated input only lands in a queue, so a test pumps before it looks at
 * the result. Most tests hang their controls on one popup parent and read what it was told from
 * the fixture's shared message log. That log grows until it is cleared, so exact counts depend on
 * where a test clears it or on the control id it filters by. The row-height test has no fixture
 * and sets up each display session itself.
 */
#include "platform/gdi/screen.h"
#include "tests/platform/user/user_fixture.h"

namespace {

using lv::test::received_of;

class ControlsTest : public lv::test::UserTest {
protected:
    // The base set-up has to come first, since the parent is made inside the session it prepares.
    // A popup without border or caption at 0,0 has its client area at the screen's origin, so a
    // child's coordinates are screen coordinates too; the list box click relies on that.
    void SetUp() override {
        UserTest::SetUp();
        parent = make_window(0, 0, 400, 300, WS_POPUP | WS_VISIBLE);
    }
    // A child window has no menu, so CreateWindow takes the control id in the menu argument. That
    // id comes back as wParam of WM_COMMAND, which is how `notices` tells the controls apart.
    HWND control(const char* cls, DWORD style, INT16 id, INT16 x, INT16 y, INT16 cx, INT16 cy, const char* text = "") {
        return CreateWindow(cls, text, WS_CHILD | WS_VISIBLE | style, x, y, cx, cy, parent, static_cast<HMENU>(id), 0,
                            nullptr);
    }
    // Notifications of control `id` to the parent, as their codes.
    std::vector<WORD> notices(INT16 id) {
        std::vector<WORD> out;
        // WM_COMMAND carries the control id in wParam and, in the high word of lParam, the
        // notification code. The log is only read here, so a second call returns the earlier codes
        // again, in order of arrival.
        for (auto& r : received_of(WM_COMMAND))
            if (r.hwnd == parent && r.wParam == static_cast<WPARAM>(id))
                out.push_back(HIWORD(static_cast<uint32_t>(r.lParam)));
        return out;
    }
    HWND parent = 0;
};

TEST_F(ControlsTest, ListBoxKeepsItsItemsAndTellsSelectionChanges) {
    // Without a border, 48 pixels hold four rows of 12, so all three items show without scrolling.
    HWND sorted = control("listbox", LBS_NOTIFY | LBS_SORT, 5, 10, 10, 100, 48);
    // Without LBS_SORT and LBS_NOTIFY this list keeps the order of insertion and serves as the
    // contrast.
    HWND plain = control("listbox", 0, 6, 150, 10, 100, 48);
    for (const char* s : {"pear", "Apple", "fig"}) {
        SendMessage(sorted, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
        SendMessage(plain, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(s));
    }
    char text[16];
    struct Case {
        HWND list;
        int index;
        const char* text;
    };
    // The sorted list ends up as Apple, fig, pear; the plain one stays pear, Apple, fig. First and
    // last index together tell the two orders apart.
    const Case cases[] = {{sorted, 0, "Apple"}, {sorted, 2, "pear"}, {plain, 0, "pear"}, {plain, 2, "fig"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // LB_GETTEXT answers the length without the terminating null, 5 for "Apple". The assertion
        // stops the test before a buffer that was not filled is compared.
        ASSERT_EQ(SendMessage(c.list, LB_GETTEXT, static_cast<WPARAM>(c.index), reinterpret_cast<LPARAM>(text)),
                  static_cast<LRESULT>(std::strlen(c.text)));
        EXPECT_STREQ(text, c.text);
    }
    // The answer is the index the item got: pear, kiwi, Apple, fig. Index 9 lies beyond those
    // four, so the next call adds nothing and the count stays 4.
    EXPECT_EQ(SendMessage(plain, LB_INSERTSTRING, 1, reinterpret_cast<LPARAM>("kiwi")), 1);
    EXPECT_EQ(SendMessage(plain, LB_INSERTSTRING, 9, reinterpret_cast<LPARAM>("x")), LB_ERR) << "past the end";
    EXPECT_EQ(SendMessage(plain, LB_GETCOUNT, 0, 0), 4);
    EXPECT_EQ(SendMessage(plain, LB_GETTEXT, 7, reinterpret_cast<LPARAM>(text)), LB_ERR);
    EXPECT_EQ(SendMessage(sorted, LB_GETCURSEL, 0, 0), LB_ERR) << "nothing selected yet";
    EXPECT_EQ(SendMessage(sorted, LB_SETCURSEL, 1, 0), 1);
    EXPECT_TRUE(notices(5).empty()) << "LB_SETCURSEL from the program is not reported";

    // The user: a click on the third row, then Up.
    lv::user::click_at(POINT{static_cast<INT16>(10 + 20), static_cast<INT16>(10 + 2 * 12 + 4)});
    pump();
    EXPECT_EQ(SendMessage(sorted, LB_GETCURSEL, 0, 0), 2);
    // The click must also have moved the focus, because the Up key that follows goes to the window
    // that has it.
    EXPECT_EQ(GetFocus(), sorted);
    lv::user::press_key(SCAN_UP);
    pump();
    EXPECT_EQ(SendMessage(sorted, LB_GETCURSEL, 0, 0), 1);
    auto codes = notices(5);
    // One change from the click (row 1 to 2) and one from Up (2 to 1). Counting a single code
    // leaves room for other notices from the same list.
    EXPECT_EQ(std::count(codes.begin(), codes.end(), LBN_SELCHANGE), 2);
    SendMessage(sorted, LB_RESETCONTENT, 0, 0);
    EXPECT_EQ(SendMessage(sorted, LB_GETCOUNT, 0, 0), 0);
    EXPECT_EQ(SendMessage(sorted, LB_GETCURSEL, 0, 0), LB_ERR);
}

TEST_F(ControlsTest, EditWithoutAutoScrollRefusesWhatDoesNotFit) {
    // 36 pixels less the border: room for four characters of 8 pixels and a pixel on each side.
    HWND narrow = control("edit", WS_BORDER, 7, 10, 100, 36, 14);
    // Same size as the narrow one, so only ES_AUTOHSCROLL can account for the different result.
    HWND wide = control("edit", WS_BORDER | ES_AUTOHSCROLL, 8, 10, 130, 36, 14);
    for (HWND e : {narrow, wide}) {
        // Typed keys go to the focused window, so each edit takes the focus and has its keys
        // pumped before the next one gets its turn.
        SetFocus(e);
        lv::user::type_text("abcdefg");
        pump();
    }
    // Of seven characters four fit; e, f and g are refused, which makes the three beeps expected
    // below.
    EXPECT_EQ(lv::user::window_text(narrow), "abcd");
    EXPECT_GE(lv::user::beep_count(), 3) << "each refused character beeps";
    EXPECT_EQ(lv::user::window_text(wide), "abcdefg") << "ES_AUTOHSCROLL scrolls instead";
    auto codes = notices(8);
    // One EN_CHANGE for each character taken, also for those that scroll the text.
    EXPECT_EQ(std::count(codes.begin(), codes.end(), EN_CHANGE), 7);
}

// The name fields of the library's dialogs are worked with the mouse too: a drag selects, a
// click with Shift stretches the selection, a double click selects a word; EM_REPLACESEL and
// the modified flag serve the programs that fill them.
TEST_F(ControlsTest, EditSelectsWithTheMouseAndKnowsWhetherTheUserChangedIt) {
    HWND edit = control("edit", WS_BORDER | ES_AUTOHSCROLL, 9, 10, 160, 200, 16);
    SetWindowText(edit, "HELLO WORLD.TXT");
    EXPECT_EQ(SendMessage(edit, EM_GETMODIFY, 0, 0), 0) << "set by the program";
    // The low word of the dialog base units is the width of a system font character. The positions
    // below multiply it by an index, which holds as long as the characters are equally wide.
    const INT16 cw = static_cast<INT16>(LOWORD(GetDialogBaseUnits()));
    // Screen position of the left edge of a character, one pixel in from the client edge: with a
    // width of 8, character 5 is at client x = 41. Index 5 therefore also means the end of a
    // selection of characters 0 to 4.
    auto at = [&](int character) {
        POINT p{static_cast<INT16>(1 + character * cw), 5};
        ClientToScreen(edit, &p);
        return p;
    };
    // EM_GETSEL packs the start into the low word and the end, one past the last selected
    // character, into the high word, the same layout MAKELONG(start, end) builds.
    auto selection = [&] { return static_cast<uint32_t>(SendMessage(edit, EM_GETSEL, 0, 0)); };

    lv::user::drag(at(0), at(5));
    pump();
    EXPECT_EQ(selection(), MAKELONG(0, 5));
    EXPECT_EQ(GetCapture(), 0) << "the release lets the mouse go";
    // Typing replaces the selected HELLO: B takes its place, and Y and E follow. This is the
    // user's change that sets the modified flag.
    lv::user::type_text("BYE");
    pump();
    EXPECT_EQ(lv::user::window_text(edit), "BYE WORLD.TXT");
    EXPECT_EQ(SendMessage(edit, EM_GETMODIFY, 0, 0), 1);

    // The plain click drops the old selection and fixes the anchor at 2; the Shift click then
    // moves only the other end, to 8.
    lv::user::click_at(at(2));
    lv::user::click_at(at(8), lv::user::Button::Left, lv::user::SHIFT);
    pump();
    EXPECT_EQ(selection(), MAKELONG(2, 8));

    // In "BYE WORLD.TXT" character 6 is the R. The word runs from W at 4 to the end of the text at
    // 13, so the full stop does not split it.
    lv::user::double_click_at(at(6));
    pump();
    EXPECT_EQ(selection(), MAKELONG(4, 13)) << "the word under the pointer";
    SendMessage(edit, EM_REPLACESEL, 0, reinterpret_cast<LPARAM>("MOON.DOC"));
    EXPECT_EQ(lv::user::window_text(edit), "BYE MOON.DOC");
    // The new text starts at 4 and is 8 characters long, so the selection collapses to an empty
    // one behind it, at 12.
    EXPECT_EQ(selection(), MAKELONG(12, 12));
    SendMessage(edit, EM_SETMODIFY, 0, 0);
    EXPECT_EQ(SendMessage(edit, EM_GETMODIFY, 0, 0), 0);
}

TEST_F(ControlsTest, ButtonsCheckAndReport) {
    // BS_AUTOCHECKBOX flips its own state on each click, so the parent needs no code for the 1 and
    // then the 0 seen here.
    HWND check = control("button", BS_AUTOCHECKBOX, 20, 10, 10, 100, 16, "&Icon");
    HWND r1 = control("button", BS_RADIOBUTTON | WS_GROUP, 21, 10, 30, 100, 16, "One");
    HWND r2 = control("button", BS_RADIOBUTTON, 22, 10, 50, 100, 16, "Two");
    lv::user::click_window(check);
    pump();
    EXPECT_EQ(SendMessage(check, BM_GETCHECK, 0, 0), 1);
    // Read before the second click, since the log would hold two BN_CLICKED after it.
    EXPECT_EQ(notices(20), std::vector<WORD>{BN_CLICKED});
    lv::user::click_window(check);
    pump();
    EXPECT_EQ(SendMessage(check, BM_GETCHECK, 0, 0), 0);
    // Clears the buttons with ids 21 to 22 and checks 22. It works on the ids, so the two buttons
    // need consecutive ones.
    CheckRadioButton(parent, 21, 22, 22);
    EXPECT_EQ(IsDlgButtonChecked(parent, 21), 0);
    EXPECT_EQ(IsDlgButtonChecked(parent, 22), 1);
    lv::user::click_window(r1);
    pump();
    EXPECT_EQ(IsDlgButtonChecked(parent, 22), 1) << "a plain radio button leaves checking to its owner";
    EXPECT_EQ(notices(21), std::vector<WORD>{BN_CLICKED});
    EnableWindow(r2, FALSE16);
    lv::user::click_window(r2);
    pump();
    // This covers the whole test: setting the check through CheckRadioButton did not produce a
    // notice either.
    EXPECT_TRUE(notices(22).empty()) << "a disabled button hears no clicks";
}

TEST_F(ControlsTest, PressesOnAWindowsScrollBarScrollIt) {
    HWND w = make_window(300, 10, 100, 200, WS_POPUP | WS_VISIBLE | WS_BORDER | WS_VSCROLL);
    // Position 5 in a range of 0 to 10 puts the thumb in the middle, which leaves a page area
    // above and below it for the cases to hit.
    SetScrollRange(w, SB_VERT, 0, 10, FALSE16);
    SetScrollPos(w, SB_VERT, 5, FALSE16);
    RECT c;
    GetClientRect(w, &c);
    POINT origin{0, 0};
    ClientToScreen(w, &origin);
    // The bar is not part of the client area, so its x is reckoned from the client's right edge in
    // screen coordinates.
    INT16 x = static_cast<INT16>(origin.x + c.right + 8);  // inside the bar, right of the client area
    struct Case {
        const char* name;
        INT16 y;
        WPARAM code;
    };
    // The y values count from the top of the client area: 4 pixels from an end is on an arrow, 30
    // pixels from an end is past the arrow but short of the centred thumb.
    const Case cases[] = {{"top arrow", 4, SB_LINEUP},
                          {"bottom arrow", static_cast<INT16>(c.bottom - 4), SB_LINEDOWN},
                          {"above the thumb", 30, SB_PAGEUP},
                          {"below the thumb", static_cast<INT16>(c.bottom - 30), SB_PAGEDOWN}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        // Each case starts with an empty log, so the two messages counted below belong to its own
        // click.
        lv::test::received().clear();
        lv::user::click_at(POINT{x, static_cast<INT16>(origin.y + k.y)});
        pump();
        auto scrolls = received_of(WM_VSCROLL);
        // The press sends the scroll code and the release sends SB_ENDSCROLL. The size is asserted
        // because both entries are indexed next.
        ASSERT_EQ(scrolls.size(), 2u);
        EXPECT_EQ(scrolls[0].wParam, k.code);
        EXPECT_EQ(scrolls[1].wParam, SB_ENDSCROLL);
    }
}

TEST_F(ControlsTest, TheFocusedControlHearsItLosesTheFocusWhenItsWindowGoes) {
    HWND edit = control("edit", WS_BORDER, 9, 10, 10, 80, 14);
    SetFocus(edit);
    EXPECT_EQ(lv::user::caret().owner, edit);
    // From here on the log holds only what the destruction causes, so the first WM_DESTROY found
    // is part of it.
    lv::test::received().clear();
    DestroyWindow(parent);
    auto& log = lv::test::received();
    auto kill = std::find_if(log.begin(), log.end(), [](const lv::test::Received& r) {
        return r.message == WM_COMMAND && HIWORD(static_cast<uint32_t>(r.lParam)) == EN_KILLFOCUS;
    });
    auto destroy = std::find_if(log.begin(), log.end(),
                                [](const lv::test::Received& r) { return r.message == WM_DESTROY; });
    ASSERT_NE(kill, log.end()) << "EN_KILLFOCUS reached the parent";
    // Both iterators point into the same log, so their distances from its start give the order of
    // arrival.
    EXPECT_LT(kill - log.begin(), destroy - log.begin()) << "while the parent was still whole";
    EXPECT_EQ(GetFocus(), 0);
    EXPECT_EQ(lv::user::caret().owner, 0) << "the caret went with the focus, not left on a dead window";
}

// On every display a list box row is one line of the display's system font: clicks, Page Down
// and the inverted selection all go by it.
TEST(ListBoxRows, AreLinesOfTheDisplaysSystemFont) {
    using lv::user::Display;
    constexpr BYTE SCAN_PAGE_DOWN = 81;
    // There is no fixture here to supply a pump. This one empties the queue and returns instead of
    // waiting, and PM_NOYIELD keeps PeekMessage from handing control to other tasks.
    auto pump = [] {
        MSG m;
        while (PeekMessage(&m, 0, 0, 0, PM_REMOVE | PM_NOYIELD)) {
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
    };
    for (Display d : {Display::Cga, Display::Ega}) {
        SCOPED_TRACE(static_cast<int>(d));
        // The session has to be reset before the window is made, because the row height follows
        // the display the session starts with.
        lv::user::reset_session(d);
        HWND list = CreateWindow("listbox", "", WS_POPUP | WS_VISIBLE | WS_BORDER, 10, 10, 100, 62, 0, 0, 0, nullptr);
        ASSERT_NE(list, 0);
        // Twelve items are more than the list shows, so Page Down has rows to move to. The
        // temporary string lives until SendMessage returns, which is long enough for a call that
        // is handled at once.
        for (int i = 0; i < 12; ++i)
            SendMessage(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(("item " + std::to_string(i)).c_str()));
        // A fresh DC has the system font selected, so its metrics give the height that the rows
        // should have.
        HDC dc = GetDC(list);
        TEXTMETRIC tm;
        GetTextMetrics(dc, &tm);
        ReleaseDC(list, dc);
        const INT16 h = tm.tmHeight;
        RECT client;
        GetClientRect(list, &client);
        // The middle of the third row: with h = 12 that is 24 + 6 = 30, in a row covering 24 to
        // 35.
        POINT third{20, static_cast<INT16>(2 * h + h / 2)};
        ClientToScreen(list, &third);
        lv::user::click_at(third);
        pump();
        EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 2);
        // Paints what is still pending, since the next checks read pixels from the screen.
        UpdateWindow(list);
        POINT last_of_row{static_cast<INT16>(client.right - 3), static_cast<INT16>(3 * h - 1)};
        POINT below_row{last_of_row.x, static_cast<INT16>(3 * h)};
        ClientToScreen(list, &last_of_row);
        ClientToScreen(list, &below_row);
        EXPECT_EQ(lv::gdi::screen_pixel(last_of_row.x, last_of_row.y), RGB(0, 0, 0)) << "the selected row, inverted";
        EXPECT_EQ(lv::gdi::screen_pixel(below_row.x, below_row.y), RGB(255, 255, 255)) << "the next row";
        lv::user::press_key(SCAN_PAGE_DOWN);
        pump();
        // Integer division counts whole rows only: a client height of 60 with h = 12 gives 5, so
        // the selection goes from 2 to 7.
        EXPECT_EQ(SendMessage(list, LB_GETCURSEL, 0, 0), 2 + client.bottom / h) << "a page is the rows that show";
    }
    // Without a fixture, this test itself has to leave the display of its last round behind.
    lv::user::reset_session();
}

}  // namespace

namespace {

// A group box made before the controls it surrounds (as templates list it) lies under them:
// they keep their pixels and their clicks, and the box still draws its frame.
TEST_F(ControlsTest, GroupBoxLiesUnderTheControlsItSurrounds) {
    // Hides the fixture's member of the same name; this popup is also at 0,0 without a border, so
    // child and screen coordinates agree.
    HWND parent = make_window(0, 0, 320, 200, WS_POPUP | WS_VISIBLE);
    HWND group = CreateWindow("button", "Group", WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 10, 10, 200, 120, parent,
                              static_cast<HMENU>(1), 0, nullptr);
    HWND inside = CreateWindow("button", "Inside", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, 40, 50, 80, 24, parent,
                               static_cast<HMENU>(2), 0, nullptr);
    pump();
    // The centre of the button, 40 + 40 and 50 + 12, a point that lies within the group box as
    // well.
    EXPECT_EQ(WindowFromPoint(POINT{80, 62}), inside);
    // Still within the box, which ends at x = 209, but to the right of the button, which ends at
    // 119.
    EXPECT_EQ(WindowFromPoint(POINT{150, 100}), group) << "the box's own empty part is still the box";
    EXPECT_EQ(lv::gdi::screen_pixel(40, 60), RGB(0, 0, 0)) << "the button's frame is drawn";
    // On the left edge of the box and far below its title, which interrupts only the top line.
    EXPECT_EQ(lv::gdi::screen_pixel(10, 100), RGB(0, 0, 0)) << "the box's frame is drawn";
}

}  // namespace

namespace {

// A group box inside a larger one keeps its frame and its place, whichever was made first.
TEST_F(ControlsTest, GroupBoxInsideAGroupBoxShowsItsFrame) {
    HWND parent = make_window(0, 0, 320, 200, WS_POPUP | WS_VISIBLE);
    HWND outer = CreateWindow("button", "Outer", WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 10, 10, 280, 160, parent,
                              static_cast<HMENU>(1), 0, nullptr);
    HWND inner = CreateWindow("button", "Inner", WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 30, 40, 120, 80, parent,
                              static_cast<HMENU>(2), 0, nullptr);
    pump();
    // The point lies in both boxes and the inner one, although made second, must win. The next
    // point is to the right of the inner box, which ends at x = 149, so only the outer one is
    // there.
    EXPECT_EQ(WindowFromPoint(POINT{60, 80}), inner);
    EXPECT_EQ(WindowFromPoint(POINT{250, 80}), outer);
    EXPECT_EQ(lv::gdi::screen_pixel(30, 100), RGB(0, 0, 0)) << "the inner box's left side";
}

}  // namespace
