// The wait box and the stop box under scripted input: where boxes go, what a feed draws, and
// a press on Stop in the middle of a long loop.
#include "controls/wait_box.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "controls/icons.h"
#include "controls/stop_box.h"
#include "core/library_instance.h"
#include "core/startup/registration.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/screen.h"
#include "platform/kernel/module.h"
#include "platform/kernel/resource.h"
#include "platform/user/controls.h"
#include "platform/user/dialog.h"
#include "platform/user/keyboard_input.h"
#include "platform/user/message_queue.h"
#include "platform/user/paint.h"
#include "platform/user/system_metrics.h"
#include "platform/user/task.h"
#include "platform/user/window.h"
#include "tests/support/windows_harness.h"

namespace {

// Each test gets its own harness, a client window that holds the focus, and the two classes a wait
// box is built from. A box that takes the focus or leaves a window behind therefore shows against
// a known start. StopBoxTest inherits all of this unchanged.
class WaitBoxTest : public ::testing::Test {
protected:
    // The harness comes first because the owner window is made through it, and the classes must
    // exist before a test body runs because LVBEGINWAIT returns 0 without LvIcon. If the ASSERT
    // fails, the body is not run.
    void SetUp() override {
        m_windows = std::make_unique<lv::test::WindowsHarness>(
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        owner = m_windows->make_client_window("FILE", 40, 30, 500, 280);
        ASSERT_NE(owner, 0);
        RegisterStandInClasses();
        SetFocus(owner);
    }
    void TearDown() override { m_windows.reset(); }

    // The library registers its wait box classes at the first client registration; the tests
    // register the same two classes as that registration does, without a client.
    void RegisterStandInClasses() { lv::test::register_wait_box_classes(); }

    lv::test::WindowsHarness& windows() { return *m_windows; }
    static RECT window_rect(HWND hwnd) {
        RECT r;
        GetWindowRect(hwnd, &r);
        return r;
    }
    static RECT client_rect(HWND hwnd) {
        RECT r;
        GetClientRect(hwnd, &r);
        return r;
    }
    static TEXTMETRIC screen_metrics() {
        HDC dc = GetDC(0);
        TEXTMETRIC tm;
        GetTextMetrics(dc, &tm);
        ReleaseDC(0, dc);
        return tm;
    }
    static HWND child(HWND box, INT16 id) { return GetDlgItem(box, id); }

    HWND owner = 0;

private:
    std::unique_ptr<lv::test::WindowsHarness> m_windows;
};

// Without the stand-ins: the classes as the first client registration makes them.
TEST_F(WaitBoxTest, TheFirstClientRegistrationGivesTheProgressChildItsProcedure) {
    ASSERT_TRUE(UnregisterClass("LvWait", lv_library_instance()));
    ASSERT_TRUE(UnregisterClass("LvIcon", lv_library_instance()));
    ASSERT_EQ(LVREGISTERWINDOW(0, owner), 1);
    DestroyWindow(lv::core::last_logo_box());
    WNDCLASS wc;
    ASSERT_TRUE(GetClassInfo(lv_library_instance(), "LvIcon", &wc));
    EXPECT_EQ(wc.lpfnWndProc, LVICONPROC);
    HWND box = LVBEGINWAIT(owner, 0, 10, "Copying");
    ASSERT_NE(box, 0);
    HWND progress = GetWindowWord(box, WW_PROGRESS);
    // The pump gets the first paint over before the count is taken, so it cannot be mistaken for
    // the feed's paint. 5 of 10 is 50 per cent, and the strip must be painted by the time the call
    // returns, since no pump follows.
    windows().pump();
    const int paints = lv::user::paint_count(progress);
    EXPECT_EQ(LVADDWAITAMOUNT(box, 5, "A.TXT"), 0);
    EXPECT_EQ(lv::user::paint_count(progress), paints + 1) << "half way: the middle strip is painted";
    LVENDWAIT(box);
    EXPECT_EQ(LVUNREGISTERWINDOW(owner), 1);
}

TEST_F(WaitBoxTest, WithoutATitleOrATotalAboveOneTheBoxIsThePictureAloneAndNeverPolls) {
    const int cx = GetSystemMetrics(SM_CXICON), cy = GetSystemMetrics(SM_CYICON);
    struct Case {
        const char* name;
        const char* title;
        LONG total;
    };
    // Each row breaks one of the two conditions for the full form. The first has a large total but
    // no title; the others have a title but a total of 1 or less.
    const Case cases[] = {{"no title", nullptr, 1000},
                          {"total 1", "Copying", 1},
                          {"total 0", "Copying", 0},
                          {"negative total", "Copying", -5}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HWND box = LVBEGINWAIT(owner, 0, c.total, c.title);
        ASSERT_NE(box, 0);
        // WS_CAPTION consists of two bits, WS_BORDER and WS_DLGFRAME, so a zero result rules out a
        // plain border as well as a title bar.
        EXPECT_EQ(static_cast<DWORD>(GetWindowLong(box, GWL_STYLE)) & WS_CAPTION, 0u);
        RECT r = client_rect(box);
        EXPECT_EQ(r.right, cx);
        EXPECT_EQ(r.bottom, cy);
        EXPECT_EQ(GetWindowWord(box, WW_TEXT), 0);
        EXPECT_EQ(GetWindowWord(box, WW_STOP), 0);
        EXPECT_EQ(lv::user::window_class(GetWindowWord(box, WW_PROGRESS)), "LvIcon");
        windows().clear_received();
        // This message is a marker. A feed that polled would take it from the queue and deliver it
        // to the owner, but after three feeds it must still be the one queued message. The pump
        // below delivers it, so the next case starts with an empty queue.
        PostMessage(owner, WM_USER + 7, 0, 0);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(LVADDWAITAMOUNT(box, 1, "NAME.TXT"), 0);
        EXPECT_EQ(lv::user::queued_messages(GetCurrentTask()), 1u) << "a small box dispatches nothing";
        EXPECT_TRUE(windows().received(WM_USER + 7).empty());
        windows().pump();
        LVENDWAIT(box);
        EXPECT_FALSE(IsWindow(box));
    }
}

TEST_F(WaitBoxTest, TheFullFormIsLaidOutFromTheFontAndLeavesTheFocusAlone) {
    const int cx = GetSystemMetrics(SM_CXICON), cy = GetSystemMetrics(SM_CYICON);
    const TEXTMETRIC tm = screen_metrics();
    // In layout units, c is the widest character and l is a line with its leading. Across, the
    // text starts at cx + c and is 16 * c wide, which leaves c free at the right. Down, the icon
    // ends at cy + l / 2, Stop begins at cy + l and ends about l / 2 above the bottom.
    const int c = tm.tmMaxCharWidth, l = tm.tmHeight + tm.tmExternalLeading;
    HWND active = GetActiveWindow();
    HWND box = LVBEGINWAIT(owner, 0, 5000, "Copying");
    ASSERT_NE(box, 0);
    EXPECT_EQ(lv::user::window_text(box), "Copying");
    EXPECT_EQ(GetParent(box), owner);
    EXPECT_TRUE(IsWindowVisible(box));
    EXPECT_EQ(GetFocus(), owner) << "the box never takes the focus";
    EXPECT_EQ(GetActiveWindow(), active);
    EXPECT_EQ(lv::user::current_cursor(), LoadCursor(0, IDC_ARROW));

    const int width = cx + 18 * c, height = cy + 3 * l;
    RECT r = client_rect(box);
    EXPECT_EQ(r.right, width);
    EXPECT_EQ(r.bottom, height);
    POINT corner{};
    ClientToScreen(owner, &corner);
    EXPECT_EQ(window_rect(box).left, corner.x) << "at the owner's client corner";
    EXPECT_EQ(window_rect(box).top, corner.y);

    struct Child {
        INT16 id;
        const char* cls;
        const char* text;
        int x, y, w, h;
    };
    // Positions are in the box's client coordinates. The text line is centred on the icon: with cy
    // 32 and l 16 it starts at 8 + 8 = 16, so its middle is at 24, as is that of the icon, which
    // runs from 8 to 40.
    const Child children[] = {
        {WAIT_PROGRESS_ID, "LvIcon", "", c / 2, l / 2, cx, cy},
        {WAIT_TEXT_ID, "STATIC", "", cx + c, (cy - l) / 2 + l / 2, 16 * c, l},
        {WAIT_STOP_ID, "button", "Stop", (width - 5 * c) / 2, height - 2 * l, 5 * c, l + l / 2},
    };
    POINT origin{};
    ClientToScreen(box, &origin);
    for (const auto& ch : children) {
        SCOPED_TRACE(ch.cls);
        HWND hwnd = child(box, ch.id);
        ASSERT_NE(hwnd, 0);
        EXPECT_STRCASEEQ(lv::user::window_class(hwnd).c_str(), ch.cls);
        EXPECT_EQ(lv::user::window_text(hwnd), ch.text);
        RECT wr = window_rect(hwnd);
        EXPECT_EQ(wr.left - origin.x, ch.x);
        EXPECT_EQ(wr.top - origin.y, ch.y);
        EXPECT_EQ(wr.right - wr.left, ch.w);
        EXPECT_EQ(wr.bottom - wr.top, ch.h);
    }
    EXPECT_EQ(GetWindowWord(box, WW_PROGRESS), child(box, WAIT_PROGRESS_ID));
    EXPECT_EQ(GetWindowWord(box, WW_TEXT), child(box, WAIT_TEXT_ID));
    EXPECT_EQ(GetWindowWord(box, WW_STOP), child(box, WAIT_STOP_ID));
    EXPECT_EQ(GetWindowLong(child(box, WAIT_PROGRESS_ID), WL_TOTAL), 5000);

    EXPECT_EQ(LVADDWAITAMOUNT(box, 0, "REPORT.TXT"), 0);
    EXPECT_EQ(lv::user::window_text(child(box, WAIT_TEXT_ID)), "REPORT.TXT") << "amount 0 changes only the text";
    EXPECT_EQ(GetWindowLong(child(box, WAIT_PROGRESS_ID), WL_DONE), 0);
    LVENDWAIT(box);
    EXPECT_FALSE(IsWindow(box));
}

// A long loop feeds the box; a press on Stop arrives in the middle. The next feed answers 1,
// the press is consumed (Stop never reports a click), and the box stays stopped.
TEST_F(WaitBoxTest, APressOnStopDuringALongLoopStopsItAtTheNextFeed) {
    struct Case {
        const char* name;
        bool by_key;
    };
    for (const Case c : {Case{"mouse", false}, Case{"Space on the focused button", true}}) {
        SCOPED_TRACE(c.name);
        HWND box = LVBEGINWAIT(owner, 0, 100000, "Copying");
        ASSERT_NE(box, 0);
        HWND stop = child(box, WAIT_STOP_ID);
        // The replacement procedure must convert to a plain function pointer, so the lambda cannot
        // capture and its record has to be static. It lives on into the second case, hence the
        // clear.
        static std::vector<WORD> box_commands;
        box_commands.clear();
        // The box's own procedure is replaced here, not chained. A click of Stop would reach the
        // box as WM_COMMAND and be recorded, and the feeds must work with DefWindowProc answering
        // everything else.
        SetWindowProc(box, [](HWND hwnd, WORD m, WPARAM w, LPARAM l) -> LRESULT {
            if (m == WM_COMMAND)
                box_commands.push_back(w);
            return DefWindowProc(hwnd, m, w, l);
        });
        windows().clear_received();
        // This stays -1 if no feed answers 1. 200 feeds of 100 make 20000 of 100000, so the work
        // cannot finish within the loop and the press is what has to end it.
        int stopped_at = -1;
        for (int i = 0; i < 200; ++i) {
            if (i == 10)
                PostMessage(owner, WM_USER + 5, 0, 0);
            // The press is queued just before feed 50, so a result of 50 means that very feed
            // noticed it. A feed that polled too late would give 51.
            if (i == 50) {
                if (c.by_key) {
                    SetFocus(stop);
                    lv::user::press_key(SCAN_SPACE);
                } else {
                    lv::user::click_window(stop);
                }
            }
            if (LVADDWAITAMOUNT(box, 100, ("FILE" + std::to_string(i) + ".TXT").c_str())) {
                stopped_at = i;
                break;
            }
        }
        EXPECT_EQ(stopped_at, 50);
        EXPECT_EQ(windows().received(WM_USER + 5).size(), 1u) << "the poll dispatched the owner's message";
        HWND line = child(box, WAIT_TEXT_ID);
        EXPECT_EQ(lv::user::window_text(line), "Canceled ...");
        // The amount is read after the stop and compared again later, so the test does not depend
        // on whether the stopping feed still counted its 100.
        const LONG done = GetWindowLong(child(box, WAIT_PROGRESS_ID), WL_DONE);
        EXPECT_EQ(LVADDWAITAMOUNT(box, 100, "LATER.TXT"), 1);
        EXPECT_EQ(lv::user::window_text(line), "Canceled ...") << "nothing changes once stopped";
        EXPECT_EQ(GetWindowLong(child(box, WAIT_PROGRESS_ID), WL_DONE), done);
        windows().pump();  // what stayed queued behind the press
        EXPECT_TRUE(box_commands.empty()) << "the press never became a click of Stop";
        LVENDWAIT(box);
        EXPECT_FALSE(IsWindow(stop));
        SetFocus(owner);
    }
}

TEST_F(WaitBoxTest, BoxesOpenedAtOnePointFormAStaircase) {
    const int cx = GetSystemMetrics(SM_CXICON);
    std::vector<HWND> boxes;
    for (int i = 0; i < 3; ++i) {
        boxes.push_back(LVBEGINWAIT(owner, 0, 100, "Copying"));
        ASSERT_NE(boxes.back(), 0);
    }
    for (size_t i = 1; i < boxes.size(); ++i) {
        SCOPED_TRACE(i);
        RECT before = window_rect(boxes[i - 1]), now = window_rect(boxes[i]);
        // Each step goes one icon to the right and one box height plus a pixel down. The
        // rectangle's bottom is exclusive, so a box from 100 to 190 puts the next one at 191, with
        // one row free between them.
        EXPECT_EQ(now.left, before.left + cx);
        EXPECT_EQ(now.top, before.top + (before.bottom - before.top + 1));
    }
    // Another anchor than the owner: its window corner, not its client corner.
    HWND anchor = CreateWindow("STATIC", "", WS_CHILD | WS_VISIBLE | WS_BORDER, 300, 150, 80, 40, owner, 77, 0,
                               nullptr);
    // The border makes the anchor's window corner differ from its client corner, so the two rules
    // can be told apart. Three boxes are still open, yet this one is not shifted: the step does
    // not simply follow the number of open boxes.
    HWND box = LVBEGINWAIT(owner, anchor, 100, "Deleting");
    EXPECT_EQ(window_rect(box).left, window_rect(anchor).left);
    EXPECT_EQ(window_rect(box).top, window_rect(anchor).top);
    for (HWND b : boxes)
        LVENDWAIT(b);
    LVENDWAIT(box);
}

// The progress picture: icon 101 shown in a strip that widens from the middle of the child
// as the work gets done, whole at the end; nothing at all before the first amount.
TEST_F(WaitBoxTest, TheProgressPictureIsRevealedSymmetricallyFromItsCentre) {
    HWND box = LVBEGINWAIT(owner, 0, 200, "Copying");
    ASSERT_NE(box, 0);
    HWND progress = child(box, WAIT_PROGRESS_ID);
    const RECT c = client_rect(progress);
    const int w = c.right, h = c.bottom;
    const int cx = GetSystemMetrics(SM_CXICON);
    const COLORREF white = lv::gdi::nearest_display_colour(RGB(255, 255, 255));

    // What the whole picture looks like: the icon drawn on white at the child's size.
    HDC screen = GetDC(0);
    HDC memory = CreateCompatibleDC(screen);
    HBITMAP bitmap = CreateCompatibleBitmap(screen, static_cast<INT16>(w), static_cast<INT16>(h));
    HGDIOBJ old = SelectObject(memory, bitmap);
    RECT all{0, 0, static_cast<INT16>(w), static_cast<INT16>(h)};
    FillRect(memory, &all, GetStockObject(WHITE_BRUSH));
    DrawIcon(memory, 0, 0, LVLOADICON(MAKEINTRESOURCE(ICON_PROGRESS)));
    std::vector<COLORREF> whole(static_cast<size_t>(w * h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            whole[static_cast<size_t>(y * w + x)] = lv::gdi::nearest_display_colour(
                GetPixel(memory, static_cast<INT16>(x), static_cast<INT16>(y)));
    // GDI does not delete a bitmap that is still selected into a context, so the old one goes back
    // in first.
    SelectObject(memory, old);
    DeleteObject(bitmap);
    DeleteDC(memory);
    ReleaseDC(0, screen);
    // A picture column that is white from top to bottom looks the same hidden or shown, and
    // revealed_columns reports it as not shown. The strip checks therefore ask this first and skip
    // such columns.
    auto column_has_ink = [&](int x) {
        for (int y = 0; y < h; ++y)
            if (whole[static_cast<size_t>(y * w + x)] != white)
                return true;
        return false;
    };
    ASSERT_TRUE(column_has_ink(w / 2) && column_has_ink(2) && column_has_ink(w - 3))
        << "the picture must show in the middle and near both edges for the reveal to be seen";

    POINT origin{};
    ClientToScreen(progress, &origin);
    // Which columns show the picture, each checked pixel by pixel.
    auto revealed_columns = [&]() {
        std::vector<bool> shown(static_cast<size_t>(w));
        for (int x = 0; x < w; ++x) {
            bool all_white = true, all_picture = true;
            for (int y = 0; y < h; ++y) {
                COLORREF p = lv::gdi::screen_pixel(static_cast<INT16>(origin.x + x), static_cast<INT16>(origin.y + y));
                all_white = all_white && p == white;
                all_picture = all_picture && p == whole[static_cast<size_t>(y * w + x)];
            }
            EXPECT_TRUE(all_white || all_picture) << "column " << x << " is neither blank nor the picture";
            shown[static_cast<size_t>(x)] = all_picture && !all_white;
        }
        return shown;
    };

    auto before_work = revealed_columns();
    EXPECT_EQ(std::count(before_work.begin(), before_work.end(), true), 0) << "blank before any work";
    LONG done = 0;
    // The amounts add up to 20, 50, 100, 160 and 200 of 200, which is 10, 25, 50, 80 and 100 per
    // cent.
    for (LONG amount : {20, 30, 50, 60, 40}) {
        done += amount;
        SCOPED_TRACE(done);
        ASSERT_EQ(LVADDWAITAMOUNT(box, amount, nullptr), 0);
        // The percentage is cut to a whole number first, then scaled to half an icon and cut
        // again. With a 32 pixel icon the five steps give 1, 4, 8, 12 and 16.
        const int half = static_cast<int>(done * 100 / 200 * (cx / 2) / 100);
        const int m = (w + 1) / 2;
        auto shown = revealed_columns();
        for (int x = 0; x < w; ++x) {
            // The strip reaches half columns to each side of the middle. With a 32 pixel child at
            // 25 per cent, m is 16 and half is 4, so columns 12 to 19 are inside.
            bool inside = x >= m - half && x < w - (m - half);
            if (column_has_ink(x)) {
                EXPECT_EQ(shown[static_cast<size_t>(x)], inside) << "column " << x;
            }
            // This check does not use the computed half, so it catches a lopsided strip
            // independently of the width formula.
            if (column_has_ink(x) && column_has_ink(w - 1 - x)) {
                EXPECT_EQ(shown[static_cast<size_t>(x)], shown[static_cast<size_t>(w - 1 - x)]) << "symmetric at " << x;
            }
        }
    }
    auto final_columns = revealed_columns();
    for (int x = 0; x < w; ++x)
        if (column_has_ink(x)) {
            EXPECT_TRUE(final_columns[static_cast<size_t>(x)]) << "whole at 100 per cent: " << x;
        }
    LVENDWAIT(box);
}

TEST_F(WaitBoxTest, AmountsThatDoNotWidenTheStripDrawNothingAndAnyRepaintShowsThePicture) {
    HWND box = LVBEGINWAIT(owner, 0, 100000, "Copying");
    HWND progress = child(box, WAIT_PROGRESS_ID);
    windows().pump();
    const int paints = lv::user::paint_count(progress);
    EXPECT_EQ(LVADDWAITAMOUNT(box, 10, nullptr), 0) << "below one per cent";
    EXPECT_EQ(lv::user::paint_count(progress), paints);
    // The first 10 of 100000 came to 0 per cent. This feed brings the amount to 20010, or 20 per
    // cent, which with a 32 pixel icon is 3 columns each side and one paint. One unit more is
    // still 20 per cent, so nothing is drawn.
    EXPECT_EQ(LVADDWAITAMOUNT(box, 20000, nullptr), 0);
    EXPECT_EQ(lv::user::paint_count(progress), paints + 1);
    EXPECT_EQ(LVADDWAITAMOUNT(box, 1, nullptr), 0) << "the same strip";
    EXPECT_EQ(lv::user::paint_count(progress), paints + 1);

    InvalidateRect(progress, nullptr, TRUE16);  // uncovered for another reason
    // UpdateWindow paints at once, without the message loop, so the count can be checked right
    // after it. The paint must happen although the amount has not changed.
    UpdateWindow(progress);
    EXPECT_EQ(lv::user::paint_count(progress), paints + 2);
    LVENDWAIT(box);
}

TEST_F(WaitBoxTest, NoBoxIsAcceptedAndAHalfMadeBoxIsDestroyed) {
    // Windows are counted before and after, so a box left behind shows even when no handle was
    // returned for it.
    const size_t before = lv::user::all_windows().size();
    EXPECT_EQ(LVADDWAITAMOUNT(0, 100, "X"), 0);
    LVENDWAIT(0);
    EXPECT_EQ(lv::user::all_windows().size(), before);

    HWND unowned = LVBEGINWAIT(0, 0, 100, "Deleting");  // no owner and nothing with the focus
    ASSERT_NE(unowned, 0);
    EXPECT_EQ(window_rect(unowned).left, 0) << "at the screen's corner";
    EXPECT_EQ(window_rect(unowned).top, 0);
    LVENDWAIT(unowned);

    // Without this class the progress child cannot be created. The full form and the picture alone
    // are both tried, and each must return 0 and take down the box it had already made.
    ASSERT_TRUE(UnregisterClass("LvIcon", lv_library_instance()));
    EXPECT_EQ(LVBEGINWAIT(owner, 0, 100, "Copying"), 0) << "no progress child";
    EXPECT_EQ(LVBEGINWAIT(owner, 0, 1, nullptr), 0);
    EXPECT_EQ(lv::user::all_windows().size(), before) << "the half-made box is gone";
}

TEST_F(WaitBoxTest, AQuitMessageMetByThePollIsLeftForTheProgramsOwnLoop) {
    HWND box = LVBEGINWAIT(owner, 0, 100, "Copying");
    PostQuitMessage(3);
    // The poll meets WM_QUIT here. The answer 0 shows that a quit is not taken for a press on
    // Stop, and the message must still be queued with its exit code 3, or the program's own loop
    // would not learn that it has to end.
    EXPECT_EQ(LVADDWAITAMOUNT(box, 1, nullptr), 0);
    MSG msg;
    ASSERT_TRUE(PeekMessage(&msg, 0, WM_QUIT, WM_QUIT, PM_REMOVE));
    EXPECT_EQ(msg.wParam, 3);
    LVENDWAIT(box);
}

TEST(RevealHalfWidth, RunsFromNothingToHalfTheIconAndNeverOverflows) {
    // This plain TEST has no harness behind it, so the system metrics are reset by hand before the
    // icon width is read.
    lv::user::reset_system_metrics();
    const int half = GetSystemMetrics(SM_CXICON) / 2;
    struct Case {
        LONG done, total;
        int want;
    };
    // With a 32 pixel icon half is 16, so 1 per cent gives 16 / 100 = 0, 75 per cent gives 12 and
    // 99 per cent gives 15. In the two rows with huge amounts, done * 100 would not fit a signed
    // 32-bit number. An amount beyond the total is held at half, and a total of 0 gives half once
    // anything is done.
    const Case cases[] = {{0, 100, 0},
                          {1, 100, 0},
                          {50, 100, half / 2},
                          {100, 100, half},
                          {99, 100, 99 * half / 100},
                          {30000000, 40000000, 75 * half / 100},
                          {2000000000, 2000000000, half},
                          {150, 100, half},
                          {5, 0, half},
                          {0, 0, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.done) + " of " + std::to_string(c.total));
        EXPECT_EQ(reveal_half_width(c.done, c.total), c.want);
    }
}

class StopBoxTest : public WaitBoxTest {};

TEST_F(StopBoxTest, OpeningDisablesTheOwnerAndShowsTheTextCentred) {
    HWND dlg = LVINITSTOPPROCESS(owner, "Printing LETTER.TXT");
    ASSERT_NE(dlg, 0);
    // The owner is disabled while the box is up, so the user cannot go on working in it.
    // LVENDSTOPPROCESS has to enable it again, as checked at the end.
    EXPECT_FALSE(IsWindowEnabled(owner));
    EXPECT_TRUE(IsWindowVisible(dlg));
    EXPECT_EQ(lv::user::window_text(dlg), "Lorvane");
    char text[64];
    GetDlgItemText(dlg, STOP_BOX_FIRST_LINE, text, sizeof text);
    EXPECT_STREQ(text, "Printing LETTER.TXT");
    GetDlgItemText(dlg, STOP_BOX_SECOND_LINE, text, sizeof text);
    EXPECT_STREQ(text, "");
    EXPECT_TRUE(GetFocus() == dlg || IsChild(dlg, GetFocus()));
    RECT o = window_rect(owner), d = window_rect(dlg);
    EXPECT_NEAR((d.left + d.right) / 2, (o.left + o.right) / 2, 1);
    EXPECT_NEAR((d.top + d.bottom) / 2, (o.top + o.bottom) / 2, 1);
    // Opening makes one procedure instance for the dialog procedure and ending must free it. The
    // count of live ones shows both a leak and a release that comes too early.
    EXPECT_EQ(lv::kernel::live_proc_instances(reinterpret_cast<FARPROC>(LVDLGSTOPPROCESS)), 1u);

    PostMessage(owner, WM_USER + 9, 0, 0);
    EXPECT_EQ(LVTRYTOSTOPPROCESS(dlg), 0);
    windows().run();
    EXPECT_EQ(windows().received(WM_USER + 9).size(), 1u) << "the poll dispatches the task's other messages";

    LVENDSTOPPROCESS(dlg);
    EXPECT_FALSE(IsWindow(dlg));
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_EQ(lv::kernel::live_proc_instances(reinterpret_cast<FARPROC>(LVDLGSTOPPROCESS)), 0u);
}

TEST_F(StopBoxTest, StopEnterAndEscStopTheJobAndEndingAfterwardsTouchesNoOtherWindow) {
    struct Case {
        const char* name;
        int action;  // 0 click, 1 Enter, 2 Esc
    };
    for (const Case c : {Case{"click on Stop", 0}, Case{"Enter", 1}, Case{"Esc", 2}}) {
        SCOPED_TRACE(c.name);
        const auto stats = lv::kernel::proc_instance_stats();
        HWND dlg = LVINITSTOPPROCESS(owner, "Working");
        ASSERT_NE(dlg, 0);
        EXPECT_EQ(LVTRYTOSTOPPROCESS(dlg), 0);
        if (c.action == 0)
            lv::user::click_window(GetDlgItem(dlg, STOP_BOX_STOP));
        else
            lv::user::press_key(c.action == 1 ? SCAN_ENTER : SCAN_ESCAPE);
        WORD stopped = 0;
        // A press can take several messages to become a stop: a click is a button down, a button
        // up and then a command. The loop therefore polls up to ten times and ends at the first
        // nonzero answer.
        for (int i = 0; i < 10 && !stopped; ++i)
            stopped = LVTRYTOSTOPPROCESS(dlg);
        EXPECT_EQ(stopped, 1);
        EXPECT_FALSE(IsWindow(dlg)) << "the box closed itself";
        EXPECT_TRUE(IsWindowEnabled(owner));

        // A new window may get the old handle; ending with the stale handle leaves it alone.
        HWND other = CreateWindow("STATIC", "other", WS_POPUP | WS_VISIBLE, 0, 0, 30, 10, owner, 0, 0, nullptr);
        // Ending is still called after a stop. The next checks expect it to have cleared the flag
        // and the dialog's procedure instance to be released, although the box itself is already
        // gone.
        LVENDSTOPPROCESS(dlg);
        EXPECT_TRUE(IsWindow(other));
        EXPECT_TRUE(IsWindowEnabled(owner));
        EXPECT_EQ(LVTRYTOSTOPPROCESS(dlg), 0) << "the flag is cleared";
        LVENDSTOPPROCESS(dlg);  // a second end releases nothing twice
        EXPECT_EQ(lv::kernel::proc_instance_stats().live, stats.live);
        EXPECT_EQ(lv::kernel::proc_instance_stats().stray_frees, stats.stray_frees);
        DestroyWindow(other);
    }
}

TEST_F(StopBoxTest, EndingWithNoBoxClearsTheFlagAndAFailedOpenGivesTheOwnerBack) {
    const size_t before = lv::user::all_windows().size();
    LVENDSTOPPROCESS(0);
    EXPECT_EQ(lv::user::all_windows().size(), before);
    EXPECT_EQ(lv::kernel::proc_instance_stats().stray_frees, 0u);

    // No template to make the box from: the library file is out of reach.
    const auto file = windows().library().library_file();
    // A failed open must leave the owner enabled and no procedure instance alive. The checks
    // between the two renames are EXPECTs, so a failure there still lets the file be put back for
    // the retry.
    std::filesystem::rename(file, file.string() + ".away");
    EXPECT_EQ(LVINITSTOPPROCESS(owner, "Working"), 0);
    EXPECT_TRUE(IsWindowEnabled(owner));
    EXPECT_EQ(lv::kernel::proc_instance_stats().live, 0u);
    std::filesystem::rename(file.string() + ".away", file);
    HWND dlg = LVINITSTOPPROCESS(owner, "Working");
    EXPECT_NE(dlg, 0) << "the same call works with the file back";
    LVENDSTOPPROCESS(dlg);
}

}  // namespace
