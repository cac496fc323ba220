// What a person sees of the Move/Copy dialog over a client, on a diskette with a file of every
// kind: the two listings, a folder menu dropped down, the box of a refused pair.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "fileops/move_copy.h"
#include "platform/user/message_box.h"
#include "platform/user/system_metrics.h"
#include "platform/user/task.h"
#include "tests/controls/listing_fixture.h"

namespace {

// Drives the dialog from inside its own modal loop: each test queues its steps first and then
// calls LVMOVECOPY, which comes back once a queued step has clicked Cancel. Steps added after that
// call would come too late.
class MoveCopyScreens : public lv::test::ListingTest {
protected:
    void SetUp() override {
        ListingTest::SetUp();
        // The library file itself is the Windows program with icons of its own.
        auto program = lv::test::read_host_file(windows().library().library_file());
        auto sample = lv::test::TinyDisk::floppy(1440, "SAMPLES");
        sample.with_folder("DOCS\\LETTERS")
            .with_folder("GAMES")
            .with_file("README", "Read me first.")
            .with_file("NOTES.TXT", "Notes.")
            .with_file("REPORT.DOC", "A report.")
            .with_file("RUN.BAT", "@ECHO OFF")
            .with_file("EDIT.COM", std::string(64, '\x90'))
            .with_file("TOOL.EXE", "MZ an MS-DOS program")
            .with_file("LORVANE.EXE", std::string(program.begin(), program.end()))
            .with_file("SECRET.SYS", "hidden", ATTR_HIDDEN)
            .with_file("DOCS\\PLAN.TXT", "Plan.");
        windows().library().pc().insert_diskette('A', sample.device());
        LVSELECTCURRENTDRIVE(0);
        // The client window covers the whole screen, so what lies around the dialog in a picture
        // is the same in each run.
        client = windows().make_client_window("FILE", 0, 0, static_cast<INT16>(GetSystemMetrics(SM_CXSCREEN)),
                                              static_cast<INT16>(GetSystemMetrics(SM_CYSCREEN)));
    }
    void TearDown() override {
        // The observer of a refused pair captures the running test, so it must be gone before the
        // test object is.
        lv::user::set_message_box_observer(nullptr);
        ListingTest::TearDown();
    }

    static HWND dialog() { return GetActiveWindow(); }
    static void then(std::function<void(HWND)> action) {
        // The dialog is looked up when the step runs; at queueing time it does not exist yet.
        lv::user::queue_script_step([action] { action(dialog()); });
    }
    static RECT screen() {
        // Right and bottom are the last pixel, not one past it: a 640 by 480 screen gives 0, 0,
        // 639, 479.
        return RECT{0, 0, static_cast<INT16>(GetSystemMetrics(SM_CXSCREEN) - 1),
                    static_cast<INT16>(GetSystemMetrics(SM_CYSCREEN) - 1)};
    }
    void check_screen(const std::string& reference) {
        // Saved before the comparison, so the picture is there to look at when the two differ.
        windows().save_screenshot(reference);
        EXPECT_EQ(lv::test::compare_screen_with_reference(screen(), reference), "");
    }
    // A click on the down arrow of a list's scroll bar.
    static void click_down_arrow(HWND list) {
        RECT r;
        GetWindowRect(list, &r);
        const INT16 w = static_cast<INT16>(GetSystemMetrics(SM_CXVSCROLL));
        // Aims near the middle of the bottom square of the bar, taking the arrow to be as tall as
        // it is wide. With w = 16 and a list ending at 200, 100 the click lands on 191, 90.
        lv::user::click_at(POINT{static_cast<INT16>(r.right - w / 2 - 1), static_cast<INT16>(r.bottom - w / 2 - 2)});
    }

    HWND client = 0;
};

TEST_F(MoveCopyScreens, BothListingsShowEveryKindOfFileAndFolder) {
    then([](HWND d) {
        click_down_arrow(GetDlgItem(d, 913));
        click_down_arrow(GetDlgItem(d, 913));
    });
    then([&](HWND d) {
        // Two folders and seven files; SECRET.SYS would be the tenth entry.
        EXPECT_EQ(texts(d, 913).size(), 9u) << "the hidden file is not listed";
        check_screen("move_copy_listing.png");
        lv::user::click_window(GetDlgItem(d, IDCANCEL));
    });
    EXPECT_EQ(LVMOVECOPY(client), 1);
}

TEST_F(MoveCopyScreens, AFolderMenuDropsDownTheParentFolders) {
    // Going down two levels gives the folder menu parents to show.
    then([](HWND d) { double_click_item(GetDlgItem(d, 912), "DOCS"); });
    then([](HWND d) { double_click_item(GetDlgItem(d, 912), "LETTERS"); });
    then([](HWND d) {
        POINT p{30, 5};
        // The point is relative to the control, but the mouse works in screen coordinates.
        ClientToScreen(GetDlgItem(d, 909), &p);
        lv::user::mouse_button(p, lv::user::Button::Left, true);
    });
    lv::user::queue_script_step([&] {
        EXPECT_NE(lv::user::open_menu(), 0) << "the pop-up is open";
        check_screen("move_copy_folder_menu.png");
        // The menu has to be closed before the next step, whose click is meant for the dialog.
        lv::user::press_key(SCAN_ESCAPE);
        lv::user::press_key(SCAN_ESCAPE);
    });
    then([](HWND d) { lv::user::click_window(GetDlgItem(d, IDCANCEL)); });
    EXPECT_EQ(LVMOVECOPY(client), 1);
}

TEST_F(MoveCopyScreens, ARefusedPairShowsItsBoxOverTheDialog) {
    // The picture is taken from the observer because the box is on the screen at that moment; a
    // queued step of the dialog would miss it.
    lv::user::set_message_box_observer([&](HWND) { check_screen("move_copy_refused.png"); });
    then([](HWND d) {
        lv::user::click_window(GetDlgItem(d, SOURCE_FIELD));
        lv::user::type_text("DOCS");
        lv::user::click_window(GetDlgItem(d, TARGET_FIELD));
        lv::user::type_text("NOTES.TXT");
    });
    // A person pauses before the press: the fields show what was typed.
    then([](HWND d) { lv::user::click_window(GetDlgItem(d, COPY_BUTTON)); });
    // A refusal leaves the dialog open, so it still has to be cancelled.
    then([](HWND d) { lv::user::click_window(GetDlgItem(d, IDCANCEL)); });
    EXPECT_EQ(LVMOVECOPY(client), 1);
    // Fatal on a wrong count, because the next line reads the first entry.
    ASSERT_EQ(lv::user::message_box_log().size(), 1u);
    EXPECT_EQ(lv::user::message_box_log()[0].text, "Cannot Move/Copy a folder into a file.");
}

}  // namespace
