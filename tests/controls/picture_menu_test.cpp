// The picture menu button (bmenu) and its pop-up host (plain): paths, drop-downs picked with
// scripted mouse input, and what a drop-down leaves behind.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/picture_controls.h"
#include "platform/gdi/screen.h"
#include "platform/kernel/global_memory.h"
#include "platform/kernel/local_heap.h"
#include "platform/user/menu.h"
#include "platform/user/message_box.h"
#include "tests/controls/picture_fixture.h"

namespace {

using lv::test::PictureControlTest;
using PictureMenuTest = PictureControlTest;

// Menu buttons are filled with items, dropped down under scripted input, and checked for the
// picked index, the command sent to the parent, the joined path and the drawn button. The release
// or the Escape keys are scripted before the press is sent, because the press is not answered
// until the drop-down has closed. Counts of objects, menus and windows taken beforehand show that
// a drop-down leaves nothing behind, also when a creation fails. path_of() gives BLM_GETPATH a
// buffer that already holds text, and the path is added after it.
std::string path_of(HWND menu, const char* start = "") {
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, "%s", start);
    EXPECT_EQ(SendMessage(menu, BLM_GETPATH, 0, reinterpret_cast<LPARAM>(buffer)), 0);
    return buffer;
}

TEST_F(PictureMenuTest, PathJoinsAllButTheLastItemFromTheSecondLastBack) {
    struct Case {
        const char* name;
        std::vector<std::string> items;
        const char* start;
        std::string want;
    };
    // Items run from the innermost folder to the root. The root is skipped and the rest is joined
    // backwards, so LETTERS, 1990, WORK, Root adds WORK\1990\LETTERS to the starting text. With
    // only a root, or with no items, that text stays as it was.
    const Case cases[] = {
        {"folder, parent and root", {"A", "B", "Root"}, "", "B\\A"},
        {"four deep, appended", {"LETTERS", "1990", "WORK", "Root"}, "C:\\", "C:\\WORK\\1990\\LETTERS"},
        {"two items", {"DOCS", "Root"}, "", "DOCS"},
        {"only the root", {"Root"}, "C:\\", "C:\\"},
        {"empty", {}, "x", "x"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HWND menu = make_menu();
        for (const auto& text : c.items)
            add(menu, 15, text);
        EXPECT_EQ(path_of(menu, c.start), c.want);
        DestroyWindow(menu);
    }
}

TEST_F(PictureMenuTest, AMenuHasNoListStateAndGetTextAnswersZero) {
    HWND menu = make_menu();
    add(menu, 15, "WORK");
    add(menu, 15, "Root");
    char buffer[32] = "junk";
    // A menu answers 0 for a good index and for a bad one alike, so only the buffer tells them
    // apart: it is emptied when there is no such item.
    EXPECT_EQ(SendMessage(menu, BLM_GETTEXT, 1, reinterpret_cast<LPARAM>(buffer)), 0);
    EXPECT_STREQ(buffer, "Root");
    EXPECT_EQ(SendMessage(menu, BLM_GETTEXT, 5, reinterpret_cast<LPARAM>(buffer)), 0);
    EXPECT_STREQ(buffer, "");
    EXPECT_EQ(GetWindowWord(menu, PCW_PICKED), 0) << "word 14 is the picked index, not a top item";
    EXPECT_EQ(GetSysColor(COLOR_MENU), static_cast<COLORREF>(GetWindowLong(menu, PCW_COLOUR)));
}

// A click drops the menu down; a release over an entry picks it. The parent hears of it
// before the click's handling returns, and the pop-up, its pictures and its menus are gone.
TEST_F(PictureMenuTest, ClickDropsDownTheOtherItemsAndAPickIsRememberedAndSent) {
    HWND menu = make_menu();
    // Item 0 is the one on the button, and the drop-down offers the others under their own
    // indexes: entry 2 is DOCS and entry 3 is Root.
    for (const char* text : {"LETTERS", "WORK", "DOCS", "Root"})
        add(menu, 15, text);
    const size_t objects = lv::gdi::live_objects();
    const size_t menus = lv::user::live_menus();
    const size_t window_count = lv::user::all_windows().size();
    const WORD local_blocks = lv::kernel::local_heap_stats().used_blocks;

    struct Case {
        const char* name;
        WORD release_over;  // 0: released off every entry
        WORD picked;
    };
    // The case without a pick comes last on purpose of its expected 0: the drop-down before it
    // left 3, so closing without a choice has to reset the picked index.
    const Case cases[] = {{"the second entry", 2, 2}, {"the last entry", 3, 3}, {"nothing", 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        windows().clear_received();
        if (c.release_over) {
            // Must be scripted before the message below, which runs the menu's tracking and
            // returns only when that is over.
            lv::user::release_over_menu_item(c.release_over);
        } else {
            lv::user::press_key(SCAN_ESCAPE);  // closes the pop-up
            lv::user::press_key(SCAN_ESCAPE);  // and leaves the bar
        }
        EXPECT_EQ(SendMessage(menu, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 5)), 0);
        auto commands = windows().received(WM_COMMAND);
        if (c.picked) {
            ASSERT_EQ(commands.size(), 1u) << "sent while the click was handled";
            EXPECT_EQ(commands[0].wParam, 916);
            // The notification code is in the high word, as in any 16-bit WM_COMMAND from a
            // control. The low word, where controls usually put their window handle, is 0.
            EXPECT_EQ(commands[0].lParam, MAKELPARAM(0, BLN_MENUPICK));
        } else {
            EXPECT_TRUE(commands.empty());
        }
        EXPECT_EQ(SendMessage(menu, BLM_GETPICKED, 0, 0), c.picked);
        EXPECT_EQ(lv::gdi::live_objects(), objects) << "entry pictures deleted";
        EXPECT_EQ(lv::user::live_menus(), menus) << "bar and pop-up went with the host";
        EXPECT_EQ(lv::user::all_windows().size(), window_count) << "the host is gone";
        EXPECT_EQ(lv::kernel::local_heap_stats().used_blocks, local_blocks);
    }
}

// The same with the mouse itself: a press on the button, a release over the third entry.
TEST_F(PictureMenuTest, AMousePressAndAReleaseOverAnEntryPickIt) {
    HWND menu = make_menu();
    for (const char* text : {"LETTERS", "WORK", "DOCS", "Root"})
        add(menu, 15, text);
    SendMessage(menu, BLM_REDRAW, 0, 0);
    windows().clear_received();
    // The press goes in as mouse input and is handled during pump(), so the release has to be
    // scripted before pumping starts.
    lv::user::mouse_button(screen_point(menu, 30, 6), lv::user::Button::Left, true);
    lv::user::release_over_menu_item(3);
    windows().pump();
    auto commands = windows().received(WM_COMMAND);
    ASSERT_EQ(commands.size(), 1u);
    EXPECT_EQ(commands[0].lParam, MAKELPARAM(0, BLN_MENUPICK));
    EXPECT_EQ(SendMessage(menu, BLM_GETPICKED, 0, 0), 3);
    EXPECT_EQ(lv::user::open_menu(), 0) << "the tracking is over";
}

TEST_F(PictureMenuTest, OneItemDropsDownAnEmptyMenuAndNoItemsShowNothing) {
    HWND menu = make_menu();
    // Tested before any item is added and with no keys scripted, since without items no drop-down
    // opens that would use them up.
    EXPECT_EQ(SendMessage(menu, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 5)), BLM_FAILED) << "no items";
    add(menu, 15, "Root");
    // The single item is on the button, so the drop-down has no entry to pick. It still opens, and
    // these keys close it; the answer is then 0, not BLM_FAILED.
    lv::user::press_key(SCAN_ESCAPE);
    lv::user::press_key(SCAN_ESCAPE);
    EXPECT_EQ(SendMessage(menu, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 5)), 0);
    EXPECT_EQ(SendMessage(menu, BLM_GETPICKED, 0, 0), 0);
    EXPECT_TRUE(windows().received(WM_COMMAND).empty());
}

// The n-th DC or GDI object of a drop-down failing, for n = 1, 2, ... until one succeeds.
TEST_F(PictureMenuTest, AnyPictureThatCannotBeMadeShowsTheMemoryBoxAndLeavesNothing) {
    HWND menu = make_menu();
    add(menu, 15, "WORK");
    add(menu, 15, "Root");
    const size_t objects = lv::gdi::live_objects();
    const size_t dcs = lv::gdi::live_dcs();
    const size_t menus = lv::user::live_menus();
    int failures = 0;
    // Each round lets one more creation succeed before the failure, until n exceeds what a
    // drop-down needs. The limit of 40 only ends the loop if no round succeeds.
    for (int n = 1; n < 40; ++n) {
        SCOPED_TRACE(n);
        lv::user::clear_message_box_log();
        windows().clear_received();
        lv::user::release_over_menu_item(1);
        lv::gdi::fail_creation_after(n);
        LRESULT r = SendMessage(menu, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(10, 5));
        // The fault is switched off before the checks, so that it applies to the drop-down alone.
        lv::gdi::fail_creation_after(0);
        EXPECT_EQ(lv::gdi::live_objects(), objects);
        EXPECT_EQ(lv::gdi::live_dcs(), dcs);
        EXPECT_EQ(lv::user::live_menus(), menus);
        if (r == 0) {
            EXPECT_EQ(SendMessage(menu, BLM_GETPICKED, 0, 0), 1);
            break;
        }
        ++failures;
        EXPECT_EQ(r, BLM_FAILED);
        // Exactly one box for each failure; the size is asserted before the first entry is read.
        ASSERT_EQ(lv::user::message_box_log().size(), 1u);
        EXPECT_EQ(lv::user::message_box_log()[0].text, "Canceled. Not enough memory");
        EXPECT_EQ(SendMessage(menu, BLM_GETPICKED, 0, 0), 0);
        EXPECT_TRUE(windows().received(WM_COMMAND).empty());
    }
    EXPECT_GT(failures, 0) << "the drop-down makes pictures, so some creation must have failed";
}

// The button shows its first item only, indented by one character width.
TEST_F(PictureMenuTest, TheButtonShowsItsFirstItemOneCharacterIn) {
    HWND menu = make_menu();
    add(menu, 15, "LETTERS");
    add(menu, 15, "Root");
    SendMessage(menu, BLM_REDRAW, 0, 0);
    HDC dc = GetDC(menu);
    TEXTMETRIC tm;
    GetTextMetrics(dc, &tm);
    ReleaseDC(menu, dc);
    RECT c;
    GetClientRect(menu, &c);
    const COLORREF paper = lv::gdi::nearest_display_colour(GetSysColor(COLOR_MENU));
    // A column counts as blank only if every pixel in the client height has the background colour
    // on the screen.
    auto column_blank = [&](int x) {
        for (int y = 0; y < c.bottom; ++y) {
            POINT p = screen_point(menu, static_cast<INT16>(x), static_cast<INT16>(y));
            if (lv::gdi::screen_pixel(p.x, p.y) != paper)
                return false;
        }
        return true;
    };
    // The indent is tmMaxCharWidth pixels: with a width of 14, columns 0 to 13 must be empty and
    // something must be drawn from 14 on.
    for (int x = 0; x < tm.tmMaxCharWidth; ++x)
        EXPECT_TRUE(column_blank(x)) << x;
    bool ink = false;
    for (int x = tm.tmMaxCharWidth; x < c.right; ++x)
        ink = ink || !column_blank(x);
    EXPECT_TRUE(ink) << "the picture and the text are drawn";

    // No BLM_REDRAW follows, so emptying the button has to clear its picture and text from the
    // screen by itself.
    SendMessage(menu, BLM_RESETCONTENT, 0, 0);
    for (int x = 0; x < c.right; ++x)
        EXPECT_TRUE(column_blank(x)) << "an empty button is all background: " << x;
}

TEST_F(PictureMenuTest, PlainWindowKeepsTheLastCommand) {
    HWND plain = CreateWindow(PLAIN_MENU_CLASS, "", WS_POPUP, 0, 0, 10, 10, 0, 0, instance(), nullptr);
    ASSERT_NE(plain, 0);
    EXPECT_EQ(GetWindowWord(plain, 0), 0);
    // Each command overwrites word 0, so 7 followed by 3 leaves 3.
    SendMessage(plain, WM_COMMAND, 7, 0);
    SendMessage(plain, WM_COMMAND, 3, 0);
    EXPECT_EQ(GetWindowWord(plain, 0), 3);
}

TEST(PictureClassRegistration, AFailedFirstAttemptAnswersZeroAndIsNotRepeated) {
    // Uses its own harness and not the fixture, because registration is tried only once and here
    // the first try has to fail.
    lv::test::WindowsHarness windows("picture_class_registration");
    WNDCLASS taken;
    // Taking the bmenu name beforehand makes the library's own registration of it fail. The
    // classes go in the order list, menu, plain, so the failure falls in the middle.
    taken.lpfnWndProc = DefWindowProc;
    taken.lpszClassName = PICTURE_MENU_CLASS;
    ASSERT_TRUE(RegisterClass(&taken));
    EXPECT_EQ(LVDLGREGISTERCLASS(), 0) << "bmenu could not be registered";
    // The 1 says only that an attempt was made earlier: the plain class is still missing after
    // this call.
    EXPECT_EQ(LVDLGREGISTERCLASS(), 1) << "registration is attempted once";
    WNDCLASS wc;
    EXPECT_TRUE(GetClassInfo(windows.library_instance(), PICTURE_LIST_CLASS, &wc)) << "the class before it stays";
    EXPECT_FALSE(GetClassInfo(windows.library_instance(), PLAIN_MENU_CLASS, &wc))
        << "the classes after it are not tried";
}

TEST_F(PictureMenuTest, RegistrationIsTriedOnceAndGivesTheClassesTheirShape) {
    EXPECT_EQ(LVDLGREGISTERCLASS(), 1) << "a second call answers at once";
    struct Case {
        const char* name;
        WORD style;
        INT16 extra;
    };
    // Windows sends double-click messages only to classes with CS_DBLCLKS, which the list needs
    // for choosing. The plain class has 2 extra bytes, just the one word that keeps its last
    // command.
    const Case cases[] = {{PICTURE_LIST_CLASS, CS_DBLCLKS, 24}, {PICTURE_MENU_CLASS, 0, 16}, {PLAIN_MENU_CLASS, 0, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        WNDCLASS wc;
        ASSERT_TRUE(GetClassInfo(instance(), c.name, &wc));
        EXPECT_EQ(wc.style, c.style);
        EXPECT_EQ(wc.cbWndExtra, c.extra);
        EXPECT_EQ(wc.cbClsExtra, 0);
        EXPECT_EQ(wc.hIcon, 0);
        EXPECT_NE(wc.hbrBackground, 0);
    }
}

}  // namespace
