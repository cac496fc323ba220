#pragma once
// A PC with drives of every kind for the listing tests, and a person's ways of working a
// listing set: the texts its controls show, a click or double click on a row, a pick in a menu.
//
//   A:  1.44 MB diskette "WORK" (FAT12): DOCS\LETTERS\, GAMES\, README, NOTES.TXT, RUN.BAT,
//       TOOL.EXE (not a Windows program), SECRET.SYS (hidden)
//   B:  diskette drive without a disk
//   C:  the harness's host folder (a network drive) with the library
//   D:  2 MB fixed disk "HARD" (FAT16) with a folder DATA
//   E:  diskette drive holding a disk of zeros (unformatted)
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "controls/detail/picture_items.h"
#include "controls/listings.h"
#include "controls/picture_controls.h"
#include "disk/dos_primitives.h"
#include "platform/dos/block_device.h"
#include "platform/user/dialog.h"
#include "platform/user/keyboard_input.h"
#include "platform/user/menu.h"
#include "platform/user/message_queue.h"
#include "platform/user/window.h"
#include "tests/controls/picture_fixture.h"
#include "tests/support/tiny_disk.h"
#include "tests/support/windows_harness.h"

namespace lv::test {

inline TinyDisk work_diskette() {
    auto disk = TinyDisk::floppy(1440, "WORK");
    disk.with_folder("DOCS\\LETTERS")
        .with_folder("GAMES")
        .with_file("README", "read me")
        .with_file("NOTES.TXT", "notes")
        .with_file("RUN.BAT", "@echo off")
        .with_file("TOOL.EXE", "MZ not a windows program")
        .with_file("SECRET.SYS", "hidden", ATTR_HIDDEN)
        .with_file("DOCS\\LETTERS\\MOTHER.TXT", "dear")
        .with_file("DOCS\\PLAN.TXT", "plan");
    return disk;
}

class ListingTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_windows = std::make_unique<WindowsHarness>(::testing::UnitTest::GetInstance()->current_test_info()->name());
        ASSERT_EQ(LVDLGREGISTERCLASS(), 1);
        auto& pc = m_windows->library().pc();
        pc.add_diskette_drive('A');
        pc.insert_diskette('A', diskette.device());
        pc.add_diskette_drive('B');
        pc.add_fixed_disk('D', hard.device());
        pc.add_diskette_drive('E');
        pc.insert_diskette('E', std::make_shared<lv::dos::MemoryDevice>(std::vector<uint8_t>(1440 * 1024)));
    }
    void TearDown() override { m_windows.reset(); }

    WindowsHarness& windows() { return *m_windows; }
    HINSTANCE library_instance() { return m_windows->library_instance(); }

    // The texts of a picture control's items, in order.
    static std::vector<std::string> texts(HWND control) {
        std::vector<std::string> out;
        const WORD n = lv::controls::detail::item_count(control);
        for (WORD i = 0; i < n; ++i) {
            char buffer[128] = "";
            SendMessage(control, BLM_GETTEXT, i, reinterpret_cast<LPARAM>(buffer));
            out.push_back(buffer);
        }
        return out;
    }
    static std::vector<std::string> texts(HWND dialog, INT16 id) { return texts(GetDlgItem(dialog, id)); }
    static std::string field(HWND dialog, INT16 id) {
        char buffer[128] = "";
        GetDlgItemText(dialog, id, buffer, sizeof buffer);
        return buffer;
    }
    static std::string shown_path(HWND dialog, WORD set) {
        char buffer[LISTING_NAME_SIZE] = "junk";
        LVGETPATHFROMLIST(dialog, buffer, set);
        return buffer;
    }

    // The middle of row `row` of a list (counted from the top row shown), on the screen.
    static POINT row_point(HWND list, int row) {
        const WORD h = default_row_height();
        POINT p{20, static_cast<INT16>(row * h + h / 2)};
        ClientToScreen(list, &p);
        return p;
    }
    // The row of `text` in a list whose first item is shown at the top.
    static int row_of(HWND list, const std::string& text) {
        auto all = texts(list);
        for (size_t i = 0; i < all.size(); ++i)
            if (all[i] == text)
                return static_cast<int>(i);
        ADD_FAILURE() << text << " is not in the list";
        return 0;
    }
    static void click_item(HWND list, const std::string& text) {
        lv::user::click_at(row_point(list, row_of(list, text)));
    }
    static void double_click_item(HWND list, const std::string& text) {
        lv::user::double_click_at(row_point(list, row_of(list, text)));
    }
    // A press on a menu button and the release over its entry `index` (1 = the second item).
    static void pick(HWND menu, WORD index) {
        POINT p{30, 5};
        ClientToScreen(menu, &p);
        lv::user::mouse_button(p, lv::user::Button::Left, true);
        lv::user::release_over_menu_item(index);
    }
    // A press on a menu button and the release over the entry showing `text`.
    static void pick(HWND menu, const std::string& text) {
        auto all = texts(menu);
        for (size_t i = 1; i < all.size(); ++i)
            if (all[i] == text)
                return pick(menu, static_cast<WORD>(i));
        ADD_FAILURE() << text << " is not in the menu's pop-up";
    }

    TinyDisk diskette = work_diskette();
    TinyDisk hard = [] {
        auto d = TinyDisk::fixed(2048, "HARD");
        d.with_folder("DATA");
        return d;
    }();

private:
    std::unique_ptr<WindowsHarness> m_windows;
};

}  // namespace lv::test
