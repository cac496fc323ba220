// The picture list (blistbox) driven as a person drives it: scripted keys and clicks through
// the platform's input, scroll bar messages, and the screen it leaves.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/picture_controls.h"
#include "platform/byte_io.h"
#include "platform/gdi/screen.h"
#include "platform/kernel/global_memory.h"
#include "platform/kernel/local_heap.h"
#include "platform/user/controls.h"
#include "platform/user/message_box.h"
#include "platform/user/system_metrics.h"
#include "tests/controls/picture_fixture.h"
#include "tests/support/heap_faults.h"

namespace {

using lv::test::PictureControlTest;
using PictureListTest = PictureControlTest;
using lv::test::black_icon;

// Picture lists are put through keys, clicks, scroll messages and memory faults, and the state,
// notifications and pixels they leave are checked. The fixture's make_list(), add() and fill() set
// a list up, and selection(), caret_index(), top_index() and caret_offset() read it back. Caret
// and selection are separate items, and much of the checking is about when they part.
// notifications() returns what has come since its last call, so a call with the result dropped
// clears the record before a step is judged. Resource tests take counts of objects and blocks
// first and compare with them at the end.
constexpr LRESULT NONE = 0xFFFF;

// Measures the client area, without the frame, so that the result can be compared with a multiple
// of the row height.
INT16 client_height(HWND hwnd) {
    RECT c;
    GetClientRect(hwnd, &c);
    return static_cast<INT16>(c.bottom - c.top);
}

TEST_F(PictureListTest, ListsRoundToWholeRowsMenusToOneAndTheHolderGrowsToFit) {
    const WORD h = row_height();
    // A list is asked for as rows * h + extra pixels, and want_rows is the number of whole rows
    // its client area must end up with.
    struct Case {
        const char* name;
        int rows, extra, want_rows;
    };
    // Part rows round up, not to the nearest: with h = 16 the first case asks for 2 * 16 + 4 = 36
    // pixels and must get 48, though 32 would be closer.
    const Case cases[] = {
        {"2.3 rows", 2, h * 3 / 10, 3}, {"a pixel short of 3", 3, -1, 3}, {"4.8 rows", 4, h * 8 / 10, 5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HWND list = make_list(c.rows, c.extra);
        ASSERT_NE(list, 0);
        EXPECT_EQ(client_height(list), c.want_rows * h);
        DestroyWindow(list);
    }
    HWND menu = make_menu();
    EXPECT_EQ(client_height(menu), h) << "a bmenu is exactly one row";

    RECT before, after, control;
    // Taken after the earlier lists and the menu, so whatever they did to the holder is already in
    // the baseline. The small list has to come before the tall one, which changes the holder's
    // size.
    GetWindowRect(holder, &before);
    HWND small = make_list(3);
    GetWindowRect(holder, &after);
    EXPECT_EQ(after.bottom - after.top, before.bottom - before.top) << "a holder that fits keeps its size";
    DestroyWindow(small);

    HWND tall = make_list(20, h / 2);  // taller than the holder
    GetWindowRect(tall, &control);
    GetWindowRect(holder, &after);
    // GetWindowRect gives screen coordinates for both windows, so the two bottoms compare
    // directly.
    EXPECT_GE(after.bottom, control.bottom) << "the holder grew to hold the list";
    // Only the bottom edge may move: width and top must equal the values from before the growth.
    EXPECT_EQ(after.right - after.left, before.right - before.left);
    EXPECT_EQ(after.top, before.top);
}

TEST_F(PictureListTest, FirstItemBecomesTopAndCaretButNothingIsSelected) {
    HWND list = make_list(3);
    // An empty selection reads as 0xFFFF, a positive LRESULT, unlike the -1 that BLM_GETTEXT and
    // top_index() give when there is no item.
    EXPECT_EQ(selection(list), NONE);
    add(list, 7, "LETTER.TXT");
    EXPECT_EQ(top_index(list), 0);
    EXPECT_EQ(caret_index(list), 0);
    EXPECT_EQ(selection(list), NONE);
    // Starting at -1 makes sure that a value left untouched by GetScrollRange cannot pass for a
    // real limit.
    INT16 lo = -1, hi = -1;
    GetScrollRange(list, SB_VERT, &lo, &hi);
    // By the last-index rule one item would give 0..0, and Windows hides a scroll bar whose two
    // limits are equal. The upper limit therefore does not go below 1 here.
    EXPECT_EQ(hi, 1) << "one item: range 0..1";
    add(list, 6, "LETTERS");
    add(list, 6, "OLD");
    add(list, 9, "COMMAND.COM");
    GetScrollRange(list, SB_VERT, &lo, &hi);
    EXPECT_EQ(lo, 0);
    EXPECT_EQ(hi, 3) << "the range ends at the last index";

    char buffer[32] = "junk";
    // The answer on success is the index asked for, not a length: 3 comes back although the text
    // has 11 characters.
    EXPECT_EQ(SendMessage(list, BLM_GETTEXT, 3, reinterpret_cast<LPARAM>(buffer)), 3);
    EXPECT_STREQ(buffer, "COMMAND.COM");
    // Index 4 is one past the last of four items. The buffer still holds the previous text at this
    // point, so the empty string below shows that a failed read clears it.
    EXPECT_EQ(SendMessage(list, BLM_GETTEXT, 4, reinterpret_cast<LPARAM>(buffer)), -1);
    EXPECT_STREQ(buffer, "");

    // A blistbox whose id is no list id gets neither a top nor a caret item, so keys do nothing.
    HWND odd = make_list(3, -1, 920);
    fill(odd, 3);
    EXPECT_EQ(top_index(odd), -1);
    EXPECT_EQ(caret_index(odd), -1);
    SetFocus(odd);
    notifications();
    lv::user::press_key(SCAN_DOWN);
    // The notification goes with the key and not with a change: nothing can be selected here, yet
    // BLN_SELCHANGE is still sent.
    EXPECT_EQ(notifications(), (std::vector<WORD>{BLN_SELCHANGE}));
    EXPECT_EQ(selection(odd), NONE);
}

// One key after another on six items in three rows, with the state each leaves.
TEST_F(PictureListTest, KeysMoveCaretAndSelectionAndNotifyOnRelease) {
    const WORD h = row_height();
    HWND list = make_list(3);
    fill(list, 6);
    SetFocus(list);
    notifications();
    struct Step {
        const char* name;
        BYTE scan;
        int caret;
        LRESULT selected;
        int top;
        // The caret's row within the view, which equals caret - top in every step: caret 3 with
        // top 1 gives 2.
        WORD offset_rows;
        std::vector<WORD> notes;
    };
    constexpr BYTE PAGE_UP = 73, PAGE_DOWN = 81;
    // Every key in the table except Enter sends exactly this, even when neither caret nor
    // selection moves.
    const std::vector<WORD> change{BLN_SELCHANGE};
    // Each step starts from the state the one before left, so steps cannot be reordered or dropped
    // alone. Page Down moves by the three visible rows: from caret 0 and top 0 to 3 and 3. The
    // next one would reach 6 and stops at the last index, 5, while top stays at 6 - 3 = 3 so that
    // the last row is filled.
    const Step steps[] = {
        {"Up at the first item", SCAN_UP, 0, NONE, 0, 0, change},
        {"Down", SCAN_DOWN, 1, 1, 0, 1, change},
        {"Down", SCAN_DOWN, 2, 2, 0, 2, change},
        {"Down past the last row scrolls", SCAN_DOWN, 3, 3, 1, 2, change},
        {"Page Up moves the caret only", PAGE_UP, 0, 3, 0, 0, change},
        {"Space selects the caret item", SCAN_SPACE, 0, 0, 0, 0, change},
        {"Page Down by the visible rows", PAGE_DOWN, 3, 0, 3, 0, change},
        {"Page Down to the end", PAGE_DOWN, 5, 0, 3, 2, change},
        {"Page Down at the last item", PAGE_DOWN, 5, 0, 3, 2, change},
        {"Down at the last item", SCAN_DOWN, 5, 0, 3, 2, change},
        {"Enter chooses", SCAN_ENTER, 5, 0, 3, 2, {BLN_CHOOSE, BLN_SELCHANGE}},
    };
    // An arrow that cannot move the caret does not select either: Up at the start leaves NONE, and
    // Down at the end leaves item 0 selected with the caret on 5.
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        lv::user::press_key(s.scan);
        EXPECT_EQ(notifications(), s.notes);
        EXPECT_EQ(caret_index(list), s.caret);
        EXPECT_EQ(selection(list), s.selected);
        EXPECT_EQ(top_index(list), s.top);
        EXPECT_EQ(caret_offset(list), s.offset_rows * h);
        EXPECT_EQ(GetScrollPos(list, SB_VERT), s.caret) << "the thumb follows the caret";
        // With h = 16 and the caret in row 2, the line lies at y = 2 * 16 + 15 = 47, the last
        // pixel line of that row.
        EXPECT_EQ(lv::user::caret().pos.y, s.offset_rows * h + h - 1) << "the focus line is the row's bottom line";
    }
}

TEST_F(PictureListTest, ClicksSelectTheRowUnderThePointerAndDoubleClicksChoose) {
    const WORD h = row_height();
    HWND list = make_list(4);
    fill(list, 3);
    notifications();
    // Aims at the middle of a visible row, away from its edges. Three items fit in four rows, so
    // the view stays at the top and a row number is also an item index.
    auto row_point = [&](int row) { return screen_point(list, 20, static_cast<INT16>(row * h + h / 2)); };

    lv::user::click_at(row_point(2));
    EXPECT_EQ(notifications(), (std::vector<WORD>{BLN_SELCHANGE}));
    EXPECT_EQ(GetFocus(), list) << "a click gives the list the focus";
    EXPECT_EQ(selection(list), 2);
    EXPECT_EQ(caret_index(list), 2);

    // Row 3 is visible but holds no item, so the click must neither clear the selection nor set an
    // index of 3.
    lv::user::click_at(row_point(3));  // below the last item
    notifications();
    EXPECT_EQ(selection(list), 2) << "the last item stays selected";

    // Page Up moves the caret alone, which gives caret 0 and selection 2. The two ASSERTs guard
    // this state, because the next click proves nothing without it.
    lv::user::press_key(73);  // Page Up: the caret leaves the selection behind
    notifications();
    ASSERT_EQ(caret_index(list), 0);
    ASSERT_EQ(selection(list), 2);
    // The caret does not move with this click, so selecting only when the caret's row changes
    // would leave item 2 selected.
    lv::user::click_at(row_point(0));  // on the caret row
    notifications();
    EXPECT_EQ(selection(list), 0) << "a click on the caret row selects the caret item";
    EXPECT_EQ(caret_index(list), 0);

    lv::user::double_click_at(row_point(1));
    // Windows delivers a double click as press, release, double-click message and release. Each of
    // the two clicks gives a BLN_SELCHANGE, and the choice comes between them.
    EXPECT_EQ(notifications(), (std::vector<WORD>{BLN_SELCHANGE, BLN_CHOOSE, BLN_SELCHANGE}));
    EXPECT_EQ(selection(list), 1);

    SendMessage(list, BLM_RESETCONTENT, 0, 0);
    lv::user::double_click_at(row_point(0));
    EXPECT_EQ(notifications(), (std::vector<WORD>{BLN_SELCHANGE, BLN_SELCHANGE})) << "an empty list never chooses";
    EXPECT_EQ(selection(list), NONE);
}

TEST_F(PictureListTest, ScrollBarMovesTheCaretAndTheViewButNotTheSelection) {
    const WORD h = row_height();
    HWND list = make_list(3);
    fill(list, 20);
    // With item 0 selected from the start, the selection check in each step has a fixed value to
    // hold while the caret travels as far as 19.
    lv::user::click_at(screen_point(list, 20, static_cast<INT16>(h / 2)));  // select item 0
    notifications();
    // Focus is moved away so that the first scroll message has to bring it back. That message is
    // SB_THUMBTRACK, which moves nothing else.
    SetFocus(holder);
    struct Step {
        const char* name;
        WPARAM code;
        WORD thumb;
        int caret, top;
        WORD offset_rows;
    };
    // Lines move the view and the caret stays on its item while that is visible: from top 9 and
    // caret 11, a line up gives top 8, item 11 would fall in the fourth row, and the caret drops
    // to 10. Pages shift both by three. The thumb puts its item in the top row even at the end, so
    // top becomes 19, whereas Page Down on the keyboard stops with the last row filled.
    const Step steps[] = {
        {"dragging the thumb", SB_THUMBTRACK, 10, 0, 0, 0},
        {"letting the thumb go", SB_THUMBPOSITION, 10, 10, 10, 0},
        {"a line down takes the caret along from the top row", SB_LINEDOWN, 0, 11, 11, 0},
        {"a line up keeps the caret, one row lower", SB_LINEUP, 0, 11, 10, 1},
        {"a line up", SB_LINEUP, 0, 11, 9, 2},
        {"a line up with the caret on the last row", SB_LINEUP, 0, 10, 8, 2},
        {"a page down", SB_PAGEDOWN, 0, 13, 11, 2},
        {"a page up", SB_PAGEUP, 0, 10, 8, 2},
        {"the thumb at the end", SB_THUMBPOSITION, 19, 19, 19, 0},
        {"a line down at the end", SB_LINEDOWN, 0, 19, 19, 0},
        {"the thumb back at the start", SB_THUMBPOSITION, 0, 0, 0, 0},
        {"a line up at the start", SB_LINEUP, 0, 0, 0, 0},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.name);
        // For the thumb codes the position travels in the low word of lParam; the line and page
        // steps pass 0 there.
        SendMessage(list, WM_VSCROLL, s.code, MAKELPARAM(s.thumb, 0));
        EXPECT_EQ(GetFocus(), list);
        EXPECT_EQ(caret_index(list), s.caret);
        EXPECT_EQ(top_index(list), s.top);
        EXPECT_EQ(caret_offset(list), s.offset_rows * h);
        EXPECT_EQ(selection(list), 0);
        EXPECT_EQ(GetScrollPos(list, SB_VERT), s.caret);
    }
    // Read once after the whole table, so a notification from any of the steps would show up here.
    EXPECT_TRUE(notifications().empty()) << "the scroll bar notifies nothing";
}

TEST_F(PictureListTest, ArrowsThroughALongListKeepTheCaretOnItsScreenRow) {
    const WORD h = row_height();
    HWND list = make_list(3);
    fill(list, 20);
    SetFocus(list);
    for (int i = 0; i < 10; ++i)
        lv::user::press_key(SCAN_DOWN);
    notifications();
    // The first two presses move the caret down to the third row; the other eight scroll, so top
    // is 10 - 2 = 8.
    EXPECT_EQ(caret_index(list), 10);
    EXPECT_EQ(top_index(list), 8);
    EXPECT_EQ(caret_offset(list), 2 * h);
    // Going up, the caret first climbs through the view to item 8 in the top row, and only the
    // third press scrolls, to top 7.
    for (int i = 0; i < 3; ++i)
        lv::user::press_key(SCAN_UP);
    notifications();
    EXPECT_EQ(caret_index(list), 7);
    EXPECT_EQ(top_index(list), 7);
    EXPECT_EQ(caret_offset(list), 0);
    EXPECT_EQ(selection(list), 7);
    // What is on the screen is what a fresh paint of the same state shows.
    RECT area;
    GetWindowRect(list, &area);
    auto shown = lv::gdi::screen_pixels();
    // The pixels must be copied before this. Invalidating with erase and then calling UpdateWindow
    // redraws the client area at once, which replaces what the scrolling left.
    InvalidateRect(list, nullptr, TRUE16);
    UpdateWindow(list);
    EXPECT_TRUE(shown == lv::gdi::screen_pixels()) << "scrolling and inverting left the rows a repaint draws";
}

// The selected row is drawn inverted, background and all; moving the selection inverts the
// two rows in place, which must agree with a full repaint.
TEST_F(PictureListTest, TheSelectedRowIsInvertedAndMovingItRepaintsTheSame) {
    const WORD h = row_height();
    HWND list = make_list(4);
    fill(list, 4);
    RECT c;
    GetClientRect(list, &c);
    auto row_colour = [&](int row) {
        // Three pixels from the right edge the point is clear of picture and text, so it shows the
        // row's background.
        POINT p = screen_point(list, static_cast<INT16>(c.right - 3), static_cast<INT16>(row * h + h / 2));
        return lv::gdi::screen_pixel(p.x, p.y);
    };
    const COLORREF paper = lv::gdi::nearest_display_colour(GetSysColor(COLOR_WINDOW));
    // Inversion acts on the colour the display really shows, so paper is matched to the display
    // first and then complemented. The mask clears the top byte, which ~ would set: 0xFFFFFF
    // becomes 0.
    const COLORREF ink = lv::gdi::nearest_display_colour(~paper & 0xFFFFFF);
    // Checked before any click, so that an inverted row found later is known to come from the
    // selection.
    for (int row = 0; row < 4; ++row)
        EXPECT_EQ(row_colour(row), paper) << row;

    // y = h + 1 is just inside the second row, so item 1 is selected.
    lv::user::click_at(screen_point(list, 20, static_cast<INT16>(h + 1)));
    notifications();
    EXPECT_EQ(row_colour(1), ink);
    EXPECT_EQ(row_colour(0), paper);
    lv::user::press_key(SCAN_DOWN);
    notifications();
    EXPECT_EQ(row_colour(1), paper);
    EXPECT_EQ(row_colour(2), ink);
    auto inverted_in_place = lv::gdi::screen_pixels();
    InvalidateRect(list, nullptr, TRUE16);
    UpdateWindow(list);
    EXPECT_TRUE(inverted_in_place == lv::gdi::screen_pixels());
}

TEST_F(PictureListTest, FocusMakesADottedLineOnTheCaretRowAndLosingItDeletesIt) {
    const WORD h = row_height();
    HWND list = make_list(3);
    fill(list, 2);
    // Counted with the list filled but without focus, so the only object the focus adds is the
    // line's bitmap.
    const size_t objects = lv::gdi::live_objects();
    SetFocus(list);
    auto caret = lv::user::caret();
    EXPECT_EQ(caret.owner, list);
    EXPECT_EQ(caret.pos.x, 0);
    EXPECT_EQ(caret.pos.y, h - 1);
    HBITMAP line = GetWindowWord(list, PCW_CARET_BITMAP);
    ASSERT_NE(line, 0);
    BITMAP bm;
    GetObject(line, sizeof bm, &bm);
    RECT c;
    GetClientRect(list, &c);
    EXPECT_EQ(bm.bmWidth, c.right - c.left);
    EXPECT_EQ(bm.bmHeight, 1);
    HDC screen = GetDC(0);
    HDC memory = CreateCompatibleDC(screen);
    HGDIOBJ old = SelectObject(memory, line);
    const INT16 ax = GetDeviceCaps(screen, ASPECTX), ay = GetDeviceCaps(screen, ASPECTY);
    // The dot spacing follows the shape of the pixels: equal aspects give s = 1 and dots at x = 0,
    // 2, 4, while a ratio of 2 gives s = 2 and dots at 0, 4, 8. The division is whole, so a ratio
    // under 2 counts as 1.
    const int s = std::max(ax, ay) / std::min(ax, ay);
    const COLORREF ink = lv::gdi::nearest_display_colour(GetSysColor(COLOR_WINDOWTEXT));
    for (INT16 x = 0; x < 12; ++x)
        EXPECT_EQ(GetPixel(memory, x, 0) == ink, x % (2 * s) == 0) << x;
    // The bitmap belongs to the list and must be out of the memory DC before the list deletes it,
    // since GDI does not delete a bitmap that is selected into a DC.
    SelectObject(memory, old);
    DeleteDC(memory);
    ReleaseDC(0, screen);

    SetFocus(holder);
    EXPECT_EQ(GetWindowWord(list, PCW_CARET_BITMAP), 0);
    EXPECT_EQ(lv::user::caret().owner, 0);
    EXPECT_EQ(lv::gdi::live_objects(), objects) << "the line's bitmap went with the caret";

    lv::kernel::local_heap_fail_after(1);  // no memory for the line's bits
    SetFocus(list);
    lv::kernel::local_heap_fail_after(0);
    EXPECT_EQ(lv::user::caret().owner, list) << "the caret is made all the same";
    EXPECT_EQ(GetWindowWord(list, PCW_CARET_BITMAP), 0) << "without a bitmap";
    // Losing the focus must also work when there is no bitmap to delete.
    SetFocus(holder);
    EXPECT_EQ(lv::gdi::live_objects(), objects);
}

TEST_F(PictureListTest, DeletingMovesReferencesToANeighbourAndSharedPicturesStay) {
    HWND list = make_list(3);
    add(list, 7, "A");
    add(list, 7, "B");
    add(list, 6, "C");
    NEARPTR first = GetWindowWord(list, PCW_FIRST);
    using lv::controls::detail::item_word;
    using lv::controls::detail::next_item;
    // Items are a chain of records in near memory starting at PCW_FIRST, and each holds its
    // picture's handle. A and B use icon 7 and C uses icon 6.
    HBITMAP shared = item_word(first, PI_PICTURE);
    EXPECT_EQ(item_word(next_item(first), PI_PICTURE), shared) << "one picture per icon id";
    EXPECT_NE(item_word(next_item(next_item(first)), PI_PICTURE), shared);

    // The answer is the number of items left, 2, 1 and then 0 in this test. A bad index answers 0
    // as well, and the 2 that follows shows that it removed nothing.
    EXPECT_EQ(SendMessage(list, BLM_DELETEITEM, 3, 0), 0) << "no such item";
    EXPECT_EQ(SendMessage(list, BLM_DELETEITEM, 0, 0), 2);
    BITMAP bm;
    // GetObject answers 0 for a deleted bitmap, so a positive size shows that deleting A did not
    // take the picture from B.
    EXPECT_GT(GetObject(shared, sizeof bm, &bm), 0) << "B still shows the shared picture";
    EXPECT_EQ(text_of(list, 0), "B");
    EXPECT_EQ(caret_index(list), 0);
    EXPECT_EQ(top_index(list), 0);

    lv::user::click_at(screen_point(list, 10, static_cast<INT16>(row_height() + 2)));  // select C, the last
    notifications();
    ASSERT_EQ(selection(list), 1);
    EXPECT_EQ(SendMessage(list, BLM_DELETEITEM, 1, 0), 1);
    EXPECT_EQ(selection(list), 0) << "the item before the deleted last one is selected";
    EXPECT_EQ(caret_index(list), 0);
    EXPECT_EQ(caret_offset(list), 0);

    EXPECT_EQ(SendMessage(list, BLM_DELETEITEM, 0, 0), 0);
    // With the last item gone, each word that referred to an item must be zero, or later messages
    // would follow a freed record.
    for (INT16 word : {PCW_FIRST, PCW_TOP, PCW_CARET, PCW_SELECTED, PCW_CARET_OFFSET})
        EXPECT_EQ(GetWindowWord(list, word), 0) << word;
    INT16 lo = -1, hi = -1;
    GetScrollRange(list, SB_VERT, &lo, &hi);
    EXPECT_EQ(hi, 1);
    EXPECT_EQ(selection(list), NONE);
}

TEST_F(PictureListTest, EmptyingGivesBackEveryPictureBlockAndRecordAndHandlesAreAlwaysConsumed) {
    HWND list = make_list(3);
    fill(list, 2);  // the library's icons, loaded once, stay loaded
    SendMessage(list, BLM_RESETCONTENT, 0, 0);
    const size_t objects = lv::gdi::live_objects();
    const WORD local_blocks = lv::kernel::local_heap_stats().used_blocks;
    const WORD global_blocks = lv::kernel::global_memory_stats().live_blocks;
    fill(list, 5);
    // The control takes the handle over whether or not the add succeeds, so the caller must not
    // free it after the message.
    HGLOBAL icon = black_icon();
    EXPECT_EQ(SendMessage(list, BLM_ADDITEMBYHANDLE, icon, reinterpret_cast<LPARAM>("PROGRAM.EXE")), 0);
    EXPECT_EQ(GlobalSize(icon), 0u) << "the control freed the icon once its picture was made";
    EXPECT_EQ(text_of(list, 5), "PROGRAM.EXE");
    SendMessage(list, BLM_RESETCONTENT, 0, 0);
    EXPECT_EQ(lv::gdi::live_objects(), objects);
    EXPECT_EQ(lv::kernel::local_heap_stats().used_blocks, local_blocks);
    EXPECT_EQ(lv::kernel::global_memory_stats().live_blocks, global_blocks);
    EXPECT_EQ(selection(list), NONE);
    EXPECT_EQ(top_index(list), -1);

    // Out of global memory for the text: nothing added, and the handle is still consumed.
    icon = black_icon();
    lv::kernel::global_memory_fail_after(1);
    EXPECT_EQ(SendMessage(list, BLM_ADDITEMBYHANDLE, icon, reinterpret_cast<LPARAM>("X.EXE")), BLM_FAILED);
    lv::kernel::global_memory_fail_after(0);
    EXPECT_EQ(GlobalSize(icon), 0u);
    EXPECT_EQ(GetWindowWord(list, PCW_FIRST), 0);
    EXPECT_EQ(lv::gdi::live_objects(), objects);

    // Out of DC resources for the picture.
    lv::gdi::fail_creation_after(1);
    // Icon 7 has no cached picture after the reset, so adding it has to create one and runs into
    // the fault.
    EXPECT_EQ(SendMessage(list, BLM_ADDITEMBYID, 7, reinterpret_cast<LPARAM>("A.TXT")), BLM_FAILED);
    lv::gdi::fail_creation_after(0);
    // A failed picture may leave neither an item nor a cache entry behind.
    EXPECT_EQ(GetWindowWord(list, PCW_FIRST), 0);
    EXPECT_EQ(GetWindowWord(list, PCW_CACHE), 0);
    EXPECT_EQ(lv::kernel::local_heap_stats().used_blocks, local_blocks);
}

TEST_F(PictureListTest, AppearanceChangesOnlyTheFieldsGivenAndTheRowHeightFollowsTheFactor) {
    HWND list = make_list(3);
    // A fresh DC has the system font selected, the same font the list starts with, so these
    // metrics fit the row height check.
    HDC dc = GetDC(0);
    TEXTMETRIC tm;
    GetTextMetrics(dc, &tm);
    ReleaseDC(0, dc);
    const HFONT font = GetWindowWord(list, PCW_FONT);
    EXPECT_EQ(font, GetStockObject(SYSTEM_FONT));
    EXPECT_EQ(static_cast<COLORREF>(GetWindowLong(list, PCW_COLOUR)), GetSysColor(COLOR_WINDOW));
    struct Case {
        const char* name;
        WORD factor;
        COLORREF colour;
        WORD want_factor;
        COLORREF want_colour;
    };
    // The cases run on one list, and each keeps what the earlier ones set. Zero means "leave as it
    // is", so RGB(0, 0, 0) counts as no colour given.
    const Case cases[] = {{"factor 16", 16, 0, 16, GetSysColor(COLOR_WINDOW)},
                          {"colour only", 0, RGB(0, 0, 255), 16, RGB(0, 0, 255)},
                          {"both", 8, RGB(255, 0, 0), 8, RGB(255, 0, 0)},
                          {"nothing", 0, 0, 8, RGB(255, 0, 0)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        uint8_t record[APPEARANCERECORD_SIZE] = {};
        lv::ByteWriter out(record);
        out.u16le(AR_FACTOR, c.factor);
        out.u32le(AR_COLOUR, c.colour);
        EXPECT_EQ(SendMessage(list, BLM_SETFONT, 0, reinterpret_cast<LPARAM>(record)), 0);
        EXPECT_EQ(GetWindowWord(list, PCW_FONT), font) << "a zero font keeps the font";
        EXPECT_EQ(GetWindowWord(list, PCW_FACTOR), c.want_factor);
        EXPECT_EQ(static_cast<COLORREF>(GetWindowLong(list, PCW_COLOUR)), c.want_colour);
        // The factor counts eighths of the font height: with a height of 16, factor 8 gives rows
        // of 16 and factor 16 gives 32.
        EXPECT_EQ(GetWindowWord(list, PCW_ITEM_HEIGHT), c.want_factor * tm.tmHeight / 8);
    }
}

TEST_F(PictureListTest, DestroyingAFilledListGivesEverythingBack) {
    HWND list = make_list(3);
    // Filling and emptying once loads the library's icons, which stay loaded, so they are already
    // in the counts taken below.
    fill(list, 2);
    SendMessage(list, BLM_RESETCONTENT, 0, 0);
    const size_t objects = lv::gdi::live_objects();
    const WORD local_blocks = lv::kernel::local_heap_stats().used_blocks;
    const WORD global_blocks = lv::kernel::global_memory_stats().live_blocks;
    fill(list, 12);
    // Focus creates the line's bitmap, so destroying the list has to free it along with the items.
    SetFocus(list);
    DestroyWindow(list);
    EXPECT_EQ(lv::gdi::live_objects(), objects) << "pictures and the focus line";
    EXPECT_EQ(lv::kernel::local_heap_stats().used_blocks, local_blocks);
    EXPECT_EQ(lv::kernel::global_memory_stats().live_blocks, global_blocks);
}

TEST_F(PictureListTest, EveryLocalMemoryFailureWhileAddingTellsTheUserAndAddsNothing) {
    HWND list = make_list(3);
    add(list, 6, "KEPT");
    lv::test::run_each_local_fault([&](unsigned) {
        // Cleared in each run, so that the last box in the log belongs to this attempt.
        lv::user::clear_message_box_log();
        LRESULT r = SendMessage(list, BLM_ADDITEMBYID, 7, reinterpret_cast<LPARAM>("NEW.TXT"));
        // Both branches must end with KEPT as the only item, because the next run starts from
        // there. A fault that fired has to leave the list so by itself; a successful add is undone
        // by emptying and filling again.
        if (lv::kernel::local_heap_fault_fired()) {
            EXPECT_EQ(r, BLM_FAILED);
            EXPECT_EQ(text_of(list, 1), "");
            ASSERT_FALSE(lv::user::message_box_log().empty());
            EXPECT_EQ(lv::user::message_box_log().back().text, "Canceled. Not enough memory");
        } else {
            EXPECT_EQ(r, 0);
            EXPECT_EQ(text_of(list, 1), "NEW.TXT");
            lv::kernel::local_heap_fail_after(0);       // a fault still pending must not hit the re-fill
            SendMessage(list, BLM_RESETCONTENT, 0, 0);  // the cache entry of 7 goes too
            add(list, 6, "KEPT");
        }
        EXPECT_EQ(text_of(list, 0), "KEPT");
    });
}

}  // namespace
