// The dialogs of the application list typed through as a person would: a program assigned
// with its proposed key starts from another program, a second program of the same name is
// refused, programs are removed, the run options change option byte 1; and a macro removed
// without a dialog takes its menu item along, the items behind it renumbered.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "core/config/resource_config.h"
#include "disk/dos_primitives.h"
#include "keyboard/app_dialogs.h"
#include "keyboard/app_records.h"
#include "keyboard/key_lists.h"
#include "keyboard/menus.h"
#include "keyboard/translate.h"
#include "platform/user/dialog.h"
#include "platform/user/keyboard_input.h"
#include "platform/user/menu.h"
#include "platform/user/message_box.h"
#include "platform/user/task.h"
#include "platform/user/window.h"
#include "tests/support/test_clients.h"

namespace {

using namespace lv::keyboard;
using namespace lv::apps;

// Runs each test in a keyboard session of its own. A test queues its steps with then() before it
// calls a dialog function, because that call returns only when the dialog has been closed; the
// queued steps are what works the dialog meanwhile. Results are then read from the program list,
// the menus and the message box log.
class AppDialogs : public ::testing::Test {
protected:
    AppDialogs()
        : session(std::string("AppDialogs.") + ::testing::UnitTest::GetInstance()->current_test_info()->name()) {}
    // The log outlasts a single test, so it is emptied for tests that count their own boxes.
    void SetUp() override { lv::user::reset_message_boxes(); }
    // A starter set by a test may refer to that test's local variables, which are gone by now, so
    // it must not stay installed.
    void TearDown() override { set_program_starter({}); }
    static void then(std::function<void(HWND)> act) {
        // The active window is looked up when the step runs, not when it is queued, since the
        // dialog does not exist yet at that time.
        lv::user::queue_script_step([act] { act(GetActiveWindow()); });
    }
    static std::vector<std::string> programs() {
        // Each entry names the next one, and 0 ends the chain, so an empty list gives an empty
        // vector.
        std::vector<std::string> out;
        for (NEARPTR p = application_list_head(); p != 0; p = read_key_list_entry(p).next)
            out.push_back(key_list_entry_name(p));
        return out;
    }
    void put_file(const std::string& path) {
        auto host = session.library().c_root() / path;
        std::filesystem::create_directories(host.parent_path());
        std::ofstream(host) << "MZ";
    }
    lv::test::KeyboardSession session;
};

TEST_F(AppDialogs, AProgramAssignedWithItsProposedKeyStartsFromAnotherProgram) {
    std::vector<std::string> started;
    set_program_starter([&](HWND, const char* path) {
        started.push_back(path);
        return WORD{1};
    });
    auto& text = session.start_client(APPLICATION_TEXT);
    put_file("WINDOWS/CLOCK.EXE");
    put_file("TOOLS/CLOCK.EXE");
    // Both folders hold a CLOCK.EXE. The bare name typed below must be found in the current
    // directory, which is why the list is expected to show the WINDOWS path.
    ASSERT_EQ(LVCHANGEDIRECTORY("C:\\WINDOWS"), 0);
    std::string proposed, after;
    auto type_name = [](HWND d, const char* name) {
        SetFocus(GetDlgItem(d, ID_NAME));
        lv::user::type_text(name);
    };
    // The proposed key has to be read before anything is typed or confirmed. OK keeps the dialog
    // open for a further program, so the later steps find it again: one reads the new proposal and
    // presses OK a second time, the last one cancels.
    then([&](HWND d) {
        proposed = [&] {
            char t[40] = {};
            GetDlgItemText(d, ID_KEY_TEXT, t, sizeof t);
            return std::string(t);
        }();
        type_name(d, "clock.exe");
    });
    then([](HWND d) { lv::user::click_dialog_item(d, IDOK); });
    then([&](HWND d) {
        char t[40] = {};
        GetDlgItemText(d, ID_KEY_TEXT, t, sizeof t);
        after = t;
        lv::user::click_dialog_item(d, IDOK);  // the same program again
    });
    then([](HWND d) { lv::user::click_dialog_item(d, IDCANCEL); });
    // The result is 1 although the dialog was left with Cancel, as a program had been assigned by
    // then.
    ASSERT_EQ(LVASSIGNAPPLICATIONTOKEY(APPLICATION_TEXT, text.window()), 1);
    EXPECT_EQ(proposed, "^F1 ") << "the first free keystroke";
    EXPECT_EQ(after, "^F2 ") << "a new key is proposed for the next program";
    EXPECT_EQ(programs(),
              (std::vector<std::string>{"CLIPBRD.EXE", "CONTROL.EXE", "SPOOLER.EXE", "C:\\WINDOWS\\CLOCK.EXE"}))
        << "the path in upper case";
    ASSERT_EQ(lv::user::message_box_log().size(), 1u);
    EXPECT_EQ(lv::user::message_box_log()[0].text, "Application already assigned.");
    // Program items are numbered from 0x1001, so 0x1004 is the fourth program, the new CLOCK.EXE.
    // Submenu 4 is the fifth one, counted from 0.
    EXPECT_TRUE(GetMenuState(GetSubMenu(GetMenu(text.window()), 4), 0x1004, MF_BYCOMMAND) & MF_BITMAP)
        << "the menus were rebuilt with the program";

    session.start_other_program("NOTEPAD");
    // 59 is the scan code of F1, so this is the ^F1 that the dialog proposed.
    session.press(text, 59, lv::user::CTRL);
    EXPECT_EQ(started, std::vector<std::string>{"C:\\WINDOWS\\CLOCK.EXE"});
}

TEST_F(AppDialogs, RemoveTakesTheSelectedProgramOut) {
    auto& file = session.start_client(APPLICATION_FILE);
    // It starts as true so that the check below fails if the step never ran.
    bool remove_enabled_at_first = true;
    then([&](HWND d) {
        remove_enabled_at_first = IsWindowEnabled(GetDlgItem(d, IDOK));
        RECT r{};
        GetWindowRect(GetDlgItem(d, ID_PROGRAMS), &r);
        // The click is placed from the list's top left corner in screen coordinates: 20 to the
        // right and 6 down falls inside the first row, CLIPBRD.EXE.
        lv::user::click_at({static_cast<INT16>(r.left + 20), static_cast<INT16>(r.top + 6)});  // the first row
    });
    then([](HWND d) { lv::user::click_dialog_item(d, IDOK); });
    then([](HWND d) { lv::user::click_dialog_item(d, IDCANCEL); });
    ASSERT_EQ(LVREMOVEAPPLICATIONS(APPLICATION_FILE, file.window()), 1);
    EXPECT_FALSE(remove_enabled_at_first);
    EXPECT_EQ(programs(), (std::vector<std::string>{"CONTROL.EXE", "SPOOLER.EXE"}));
    // GetMenuState answers 0xFFFF for an item that does not exist.
    EXPECT_EQ(GetMenuState(GetSubMenu(GetMenu(file.window()), 4), 0x1003, MF_BYCOMMAND), 0xFFFF)
        << "two program items are left";
}

TEST_F(AppDialogs, RunOptionsSetOptionByteOneOnOkOnly) {
    auto& file = session.start_client(APPLICATION_FILE);
    // This is a reference to the live option byte, so the later checks see what the dialog stored.
    BYTE& run = lv::core::library_option_bytes()[1];
    run = 0;
    // The radio buttons lie inside group boxes: chosen with the keyboard (focus, Space).
    auto choose = [](HWND d, INT16 id) {
        SetFocus(GetDlgItem(d, id));
        // 57 is the scan code of the space bar, which selects the radio button that has the focus.
        lv::user::press_key(57);
    };
    then([&](HWND d) { choose(d, ID_ICON); });
    then([&](HWND d) { choose(d, ID_CREATE_NEW); });
    then([](HWND d) { lv::user::click_dialog_item(d, IDOK); });
    ASSERT_EQ(LVRUNOPTIONS(file.window()), 1);
    EXPECT_EQ(run, RUN_AS_ICON | RUN_CREATE_NEW);
    bool icon_checked = false;
    then([&](HWND d) {
        // The state is read before another button is chosen, to show that the dialog opens with
        // the stored options.
        icon_checked = IsDlgButtonChecked(d, ID_ICON) != 0;
        choose(d, ID_OPEN_WINDOW);
    });
    then([](HWND d) { lv::user::click_dialog_item(d, IDCANCEL); });
    ASSERT_EQ(LVRUNOPTIONS(file.window()), 1);
    EXPECT_TRUE(icon_checked);
    EXPECT_EQ(run, RUN_AS_ICON | RUN_CREATE_NEW) << "Cancel changes nothing";
}

TEST_F(AppDialogs, RemovingAMacroRenumbersTheItemsBehindIt) {
    auto& text = session.start_client(APPLICATION_TEXT);
    for (const char* name : {"C:\\M\\ONE.MAC", "C:\\M\\TWO.MAC", "C:\\M\\THREE.MAC"}) {
        ASSERT_EQ(ADDKEYENTRY(1, APPLICATION_TEXT, name, 0, nullptr), 1);
        ASSERT_EQ(ADDMENUENTRY(1, APPLICATION_TEXT, text.window(), app_record(APPLICATION_TEXT)->macro_tail), 1);
    }
    auto item = [&](WORD id) {
        char t[40] = {};
        GetMenuString(GetMenu(text.window()), id, t, sizeof t, MF_BYCOMMAND);
        return std::string(t);
    };
    // Macros are indexed from 0 but their menu items start at 0x0801. Taking out index 0, ONE.MAC,
    // moves TWO.MAC from 0x0802 to 0x0801 and THREE.MAC from 0x0803 to 0x0802, which leaves 0x0803
    // unused.
    EXPECT_EQ(LVREMOVEHOTKEY(1, APPLICATION_TEXT, text.window(), 0, 0), 1);
    EXPECT_EQ(item(0x0801), "TWO.MAC");
    EXPECT_EQ(item(0x0802), "THREE.MAC");
    EXPECT_EQ(GetMenuState(GetMenu(text.window()), 0x0803, MF_BYCOMMAND), 0xFFFF);
    EXPECT_EQ(LVREMOVEHOTKEY(1, APPLICATION_TEXT, text.window(), 5, 0), 0) << "no sixth macro";
    // With 0 as the first argument the index counts programs instead of macros. Three programs
    // become two, so item 0x1003 has to be gone.
    EXPECT_EQ(LVREMOVEHOTKEY(0, APPLICATION_TEXT, text.window(), 0, 0), 1) << "a program: the menus are rebuilt";
    EXPECT_EQ(GetMenuState(GetSubMenu(GetMenu(text.window()), 4), 0x1003, MF_BYCOMMAND), 0xFFFF);
}

}  // namespace
