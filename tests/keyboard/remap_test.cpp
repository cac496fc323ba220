// The Remap Commands and Define Keystroke dialogs typed through as a person would, with
// scripted clicks and keys: conflicts refused with their messages, remaps kept in the key
// table and the menus, saved into LORVANE.EXE and read back, emulations switched, and the
// free-keystroke finder.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "core/config/resource_config.h"
#include "disk/dos_primitives.h"
#include "keyboard/app_records.h"
#include "keyboard/key_lists.h"
#include "keyboard/key_table.h"
#include "keyboard/remap.h"
#include "platform/user/controls.h"
#include "platform/user/dialog.h"
#include "platform/user/keyboard_input.h"
#include "platform/user/menu.h"
#include "platform/user/message_box.h"
#include "platform/user/message_queue.h"
#include "platform/user/task.h"
#include "platform/user/window.h"
#include "tests/support/test_clients.h"
#include "tests/support/test_paths.h"
#include "tests/support/tiny_disk.h"

namespace {

using namespace lv::keyboard;

// Define Keystroke buttons: a key's id is its scan code + 15.
constexpr INT16 CTRL_BUTTON = 44, ALT_BUTTON = 71, SHIFT_BUTTON = 57;
// Scan code 24 for O gives button 39. The modifier buttons above follow the same rule: Ctrl is
// scan code 29, so its button is 44.
constexpr INT16 key_button(BYTE scan) { return static_cast<INT16>(scan + 15); }
constexpr BYTE SCAN_TAB = 15, SCAN_SPACE = 57, SCAN_O = 24, SCAN_K = 37, SCAN_N = 49, SCAN_Q = 16;

// The dialogs are modal, so a test queues its whole script first and then opens the dialog. The
// steps run in the order they were queued, and whichever window is active when a step starts
// receives it.
class Remap : public ::testing::Test {
protected:
    Remap() : session(std::string("Remap.") + ::testing::UnitTest::GetInstance()->current_test_info()->name()) {}
    // The message box log is kept outside the session, so boxes from an earlier test would
    // otherwise be counted in this one.
    void SetUp() override { lv::user::reset_message_boxes(); }

    // A step of the script, run when the modal loop in front waits: `act` gets the active
    // dialog.
    static void then(std::function<void(HWND)> act) {
        lv::user::queue_script_step([act] { act(GetActiveWindow()); });
    }
    // Clicks buttons of the active dialog, one step each (a click may open a message box).
    static void click(std::initializer_list<INT16> ids) {
        // The number is copied into the step because the list has gone by the time it runs. A
        // missing control fails inside the step and does not stop the steps after it.
        for (INT16 id : ids)
            then([id](HWND d) { ASSERT_TRUE(lv::user::click_dialog_item(d, id)) << "no control " << id; });
    }
    // Selects item `index` of list `id` of the remap dialog with the arrow keys, as a person does.
    static void pick(INT16 id, int index) {
        // Both values are copied because the step runs later. Going Home first makes `index` count
        // from the top wherever the selection was: index 2 is Home and two Downs.
        then([id, index](HWND d) {
            SetFocus(GetDlgItem(d, id));
            lv::user::press_key(71);  // Home: the first item
            for (int i = 0; i < index; ++i)
                lv::user::press_key(SCAN_DOWN);
        });
    }
    static std::string text_of(HWND d, INT16 id) {
        char text[80] = {};
        GetDlgItemText(d, id, text, sizeof text);
        return text;
    }
    // Gives the texts in the order the boxes appeared, so a test can check both that a message
    // came and that no other did.
    static std::vector<std::string> messages() {
        std::vector<std::string> out;
        for (const auto& m : lv::user::message_box_log())
            out.push_back(m.text);
        return out;
    }
    // Copies the bytes out of the table, so the result stays the same when the entry changes
    // later.
    static std::vector<uint8_t> keys_of(WORD table_index) {
        auto data = key_entry_data(table_index);
        return {data.begin(), data.end()};
    }
    static std::string menu_text(HWND window, WORD id) {
        char text[80] = {};
        GetMenuString(GetMenu(window), id, text, sizeof text, MF_BYCOMMAND);
        return text;
    }

    lv::test::KeyboardSession session;
};

TEST_F(Remap, ConflictsAreRefusedWithTheirMessageAndChangeNothing) {
    struct Case {
        const char* name;
        WORD number;
        int emulation;            // loaded before the dialog opens
        int item;                 // list position (from 0)
        std::vector<INT16> keys;  // buttons of the Define Keystroke dialog; the last one is refused
        bool press_ok;            // the refusal comes from "Ok", after the keys
        std::string message;
    };
    // Two moments of refusal are covered. A keystroke that is itself a whole sequence, or is
    // reserved, is refused as it is pressed. One that only begins a longer sequence is accepted at
    // first, since another key could still make it differ, and is refused at Ok.
    const Case cases[] = {
        {"Ctrl+O for New folder is Open's",
         APPLICATION_FILE,
         0,
         2,
         {CTRL_BUTTON, key_button(SCAN_O)},
         false,
         "Keystroke already used by 'Open...' command."},
        {"WordStar's Ctrl+K begins New's ^K ^N, the first in TEXT's list",
         APPLICATION_TEXT,
         1,
         1,
         {CTRL_BUTTON, key_button(SCAN_K)},
         true,
         "Keystroke already used in 'New' command key sequence."},
        {"Alt+Tab is Windows'",
         APPLICATION_FILE,
         0,
         1,
         {ALT_BUTTON, key_button(SCAN_TAB)},
         false,
         "Keystroke reserved for Windows manager."},
        {"Alt+Space is Windows'",
         APPLICATION_TEXT,
         0,
         1,
         {ALT_BUTTON, key_button(SCAN_SPACE)},
         false,
         "Keystroke reserved for Windows manager."},
        {"Ctrl+Alt+C is a program's",
         APPLICATION_FILE,
         0,
         1,
         {CTRL_BUTTON, ALT_BUTTON, key_button(46)},
         false,
         "KeyStroke already used by another command."},
        {"Ctrl+Alt+P begins a program's",
         APPLICATION_TEXT,
         0,
         1,
         {CTRL_BUTTON, ALT_BUTTON, key_button(25)},
         true,
         "Keystroke already used for another command key sequence."},
    };
    auto& file = session.start_client(APPLICATION_FILE);
    auto& text = session.start_client(APPLICATION_TEXT);
    const BYTE clock[] = {1, 46, 0x18}, paint[] = {2, 25, 0x18, 25, 0};  // Ctrl+Alt+C; Ctrl+Alt+P, P
    // Programs are stored in a list apart from the key table, so these two keep their keys when
    // the loop loads another emulation.
    ASSERT_EQ(ADDKEYENTRY(0, 0, "C:\\WINDOWS\\CLOCK.EXE", sizeof clock, clock), 1);
    ASSERT_EQ(ADDKEYENTRY(0, 0, "C:\\WINDOWS\\PAINT.EXE", sizeof paint, paint), 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        lv::user::clear_message_box_log();
        // Loading comes before the snapshot below, so each case starts from a stock table and is
        // compared with that one.
        ASSERT_EQ(LOADEMULATION(static_cast<WORD>(c.emulation)), 1);
        const auto table = stored_key_table();
        const HWND owner = (c.number == APPLICATION_FILE ? file : text).window();
        // The list counts from 0 and the menu commands from 1, so row 2 is command 3.
        const std::string menu_before = menu_text(owner, static_cast<WORD>(c.item + 1));
        pick(ID_ITEMS, c.item);
        click({ID_MAIN});
        std::string shown;
        for (size_t i = 0; i < c.keys.size(); ++i) {
            click({c.keys[i]});
            // Takes the text just before the refused key. For Ctrl, Alt, C that is after the
            // second click. When Ok is what gets refused, the text is taken again after the last
            // key, and that later reading is the one kept.
            if (i + 1 == c.keys.size() - 1 || (c.press_ok && i + 1 == c.keys.size()))
                then([&shown](HWND d) { shown = text_of(d, ID_MAIN_TEXT); });
        }
        if (c.press_ok) {
            click({IDOK});
        }
        click({IDCANCEL, IDOK});  // the keystroke dialog (the box answered itself), then the remap dialog
        EXPECT_EQ(LVREMAPCOMMANDS(c.number, owner), 1);
        // A step left over would run in the next case's dialog, so the script must be used up
        // exactly.
        EXPECT_EQ(lv::user::pending_script_steps(), 0u);
        EXPECT_EQ(messages(), std::vector<std::string>{c.message});
        if (!lv::user::message_box_log().empty()) {
            EXPECT_FALSE(lv::user::message_box_log()[0].had_caption);
            // Checked only when a box was logged, so a missing message is reported by the
            // comparison above and not by reading an empty log.
            EXPECT_EQ(lv::user::message_box_log()[0].style, MB_ICONHAND);
        }
        EXPECT_FALSE(shown.empty()) << "the keys before the refused one are shown";
        EXPECT_EQ(stored_key_table(), table) << "nothing changed";
        EXPECT_EQ(menu_text(owner, static_cast<WORD>(c.item + 1)), menu_before);
    }
}

TEST_F(Remap, KeysShowAsTheyAreTypedAndAnEighthKeyBeeps) {
    auto& file = session.start_client(APPLICATION_FILE);
    std::vector<std::string> shown;
    int beeps = 0;
    // Adds the text to a list, so one comparison at the end covers both the texts and their order.
    auto show = [&shown](HWND d) { shown.push_back(text_of(d, ID_MAIN_TEXT)); };
    pick(ID_ITEMS, 1);  // "&New file", no keys
    // Pressing the modifier alone already shows "^", but it is not yet a keystroke that Ok could
    // accept.
    click({ID_MAIN, CTRL_BUTTON});
    then([&](HWND d) {
        show(d);
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, IDOK))) << "a modifier waits for its key";
    });
    click({key_button(36)});  // Ctrl+J: free in FILE
    then([&](HWND d) {
        show(d);
        EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, IDOK)));
    });
    // Scan codes 2 to 7 are the digits 1 to 6. Together with Ctrl+J they make seven keystrokes,
    // the longest sequence the dialog takes.
    for (BYTE scan : {2, 3, 4, 5, 6, 7})
        click({key_button(scan)});
    then([&](HWND d) {
        show(d);
        // The counter may already hold earlier beeps, so its value is kept and subtracted after
        // the eighth key.
        beeps = lv::user::beep_count();
    });
    click({key_button(8)});
    then([&](HWND d) {
        show(d);
        beeps = lv::user::beep_count() - beeps;
    });
    // The first Ok closes the keystroke dialog and the second closes the remap dialog.
    click({IDOK, IDOK});
    ASSERT_EQ(LVREMAPCOMMANDS(APPLICATION_FILE, file.window()), 1);
    EXPECT_EQ(shown, (std::vector<std::string>{"^", "^J", "^J123456", "^J123456"}));
    EXPECT_EQ(beeps, 1) << "an eighth key beeps and is not taken";
    EXPECT_TRUE(messages().empty());
    // The count 7, then a scan code and a modifier byte for each keystroke, 15 bytes in all. Only
    // the first pair, 36 and 8, has a modifier.
    EXPECT_EQ(keys_of(1), (std::vector<uint8_t>{7, 36, 8, 2, 0, 3, 0, 4, 0, 5, 0, 6, 0, 7, 0}));
    EXPECT_EQ(menu_text(file.window(), 2), "&New file\t^J123456") << "Ok rebuilt the menu";
}

TEST_F(Remap, ARemapSavedIntoTheLibraryFileSurvivesARestartAndKeepsTheFileWhole) {
    auto& file = session.start_client(APPLICATION_FILE);
    // Returns the four bytes of the directory entry that hold the file's time and date, so two
    // calls can be compared without decoding them.
    auto file_facts = [] {
        FINDRECORD found{};
        EXPECT_EQ(LVFILESDIR("C:\\LORVANE\\LORVANE.EXE", FILES_FIRST, ATTR_ALL, &found), 1);
        return std::vector<uint8_t>(found.bytes + FIND_TIME, found.bytes + FIND_TIME + 4);
    };
    // Taken before anything is saved, to compare with the entry after the library file has been
    // written.
    const auto stamp = file_facts();
    bool cancel_enabled_after = true;
    pick(ID_ITEMS, 2);  // "Ne&w folder", ^N
    click({ID_ALTERNATE, ALT_BUTTON, key_button(SCAN_N), IDOK});
    // Runs once the keystroke dialog has closed, so `d` is the remap dialog again and shows both
    // sequences.
    then([&](HWND d) {
        EXPECT_EQ(text_of(d, ID_MAIN_TEXT), "^N");
        EXPECT_EQ(text_of(d, ID_ALTERNATE_TEXT), "Alt N");
        cancel_enabled_after = IsWindowEnabled(GetDlgItem(d, IDCANCEL));
        lv::user::click_dialog_item(d, IDOK);
    });
    ASSERT_EQ(LVREMAPCOMMANDS(APPLICATION_FILE, file.window()), 1);
    EXPECT_FALSE(cancel_enabled_after) << "Cancel goes after the first change";
    // The main and the alternate sequence stand one after the other, each with its own count:
    // Ctrl+N, then Alt+N.
    const std::vector<uint8_t> remapped = {1, 49, 0x08, 1, 49, 0x10};
    EXPECT_EQ(keys_of(2), remapped);
    EXPECT_EQ(menu_text(file.window(), 3), "Ne&w folder\t^N");
    // The client receives command 3, the entry at index 2 counted from 1, although the menu shows
    // only the main key.
    session.press(file, SCAN_N, lv::user::ALT);
    EXPECT_EQ(file.take(), (std::vector<lv::test::ClientMessage>{{lv::test::Got::Instruction, 3, 1}}))
        << "the new alternate works at once";

    ASSERT_EQ(LVACCESSDEFAULTKEYTABLE(1), 1);
    // The table in memory must go before the read, or the check below could pass without the file
    // having been read.
    release_key_table();
    ASSERT_EQ(LVACCESSDEFAULTKEYTABLE(0), 1);
    EXPECT_EQ(keys_of(2), remapped) << "read back from LORVANE.EXE";
    EXPECT_EQ(file_facts(), stamp) << "the file keeps its date and time";
    std::string out;
    // Lists the resources with an outside tool, to show that the rewritten library is still well
    // formed and that the two type-1000 resources are in it.
    ASSERT_EQ(
        lv::test::run_command(std::string(LV_WRESTOOL) + " -l " + session.library().library_file().string(), &out), 0)
        << out;
    EXPECT_NE(out.find("--type=1000 --name=1"), std::string::npos) << out;
    EXPECT_NE(out.find("--type=1000 --name=2"), std::string::npos) << out;

    // lvpc keys shows the saved table of the library file on a disk.
    auto image = lv::test::scratch_dir("Remap.saved") / "c.img";
    const auto saved = lv::test::read_host_file(session.library().library_file());
    lv::test::TinyDisk::fixed(4096)
        .with_file("LORVANE\\LORVANE.EXE", std::string(saved.begin(), saved.end()))
        .save(image);
    ASSERT_EQ(lv::test::run_command(
                  (lv::test::build_dir() / "lvpc").string() + " keys --from " + image.string() + " --app FILE", &out),
              0)
        << out;
    const size_t line = out.find("New folder");
    ASSERT_NE(line, std::string::npos) << out;
    // Cuts out the one row, so the two keys must stand beside this command and not just somewhere
    // in the chart.
    const std::string row = out.substr(line, out.find('\n', line) - line);
    EXPECT_NE(row.find("^N"), std::string::npos) << row;
    EXPECT_NE(row.find("Alt N"), std::string::npos) << row;
}

TEST_F(Remap, ClearingTheMainSequenceMovesTheAlternateUpAndAlternateNeedsKeys) {
    auto& file = session.start_client(APPLICATION_FILE);
    bool alternate_for_new_file = true, alternate_for_clear = false;
    pick(ID_ITEMS, 1);  // "&New file": no keys
    // With no main sequence the alternate button is disabled, so an alternate cannot exist without
    // a main one.
    then([&](HWND d) { alternate_for_new_file = IsWindowEnabled(GetDlgItem(d, ID_ALTERNATE)); });
    pick(ID_ITEMS, 59);  // "Clear": Del / Sh BS
    then([&](HWND d) {
        alternate_for_clear = IsWindowEnabled(GetDlgItem(d, ID_ALTERNATE));
        EXPECT_EQ(text_of(d, ID_MAIN_TEXT), "Del");
        EXPECT_EQ(text_of(d, ID_ALTERNATE_TEXT), "Sh BS");
    });
    // Opens the main sequence, empties it and accepts. The empty main place is then filled by the
    // alternate, so "Sh BS" moves up.
    click({ID_MAIN, ID_CLEAR, IDOK});
    then([&](HWND d) {
        EXPECT_EQ(text_of(d, ID_MAIN_TEXT), "Sh BS");
        EXPECT_EQ(text_of(d, ID_ALTERNATE_TEXT), "");
    });
    // The same clicks again remove "Sh BS", and this time there is no alternate left to move up.
    click({ID_MAIN, ID_CLEAR, IDOK});
    then([&](HWND d) {
        EXPECT_EQ(text_of(d, ID_MAIN_TEXT), "");
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, ID_ALTERNATE))) << "no keys left";
        lv::user::click_dialog_item(d, IDOK);
    });
    ASSERT_EQ(LVREMAPCOMMANDS(APPLICATION_FILE, file.window()), 1);
    EXPECT_FALSE(alternate_for_new_file);
    EXPECT_TRUE(alternate_for_clear);
    // An entry without keys has neither a length nor a data block, and not a block holding a zero
    // count.
    EXPECT_EQ(key_entry(59).key_length, 0);
    EXPECT_EQ(key_entry(59).key_data, 0);
    EXPECT_EQ(menu_text(file.window(), 60), "") << "Clear has no menu item";
}

TEST_F(Remap, SwitchingEmulationsReplacesTheTableAndTheCurrentOneKeepsTheUsersKeys) {
    auto& text = session.start_client(APPLICATION_TEXT);
    const uint8_t mine[] = {1, 59, 0x08};  // Ctrl+F1 for TEXT's "&New"
    // Sets the key directly in the table. Entry 73 is TEXT's "&New", whose stock key is ^N.
    ASSERT_TRUE(set_key_entry_data(73, mine));
    std::vector<std::string> save_items;
    pick(ID_EMULATIONS, 0);  // the current one: nothing changes
    // This step has to run between two selections. It shows that choosing the emulation already in
    // use does not reload the stock table.
    then([&](HWND) {
        save_items.push_back(menu_text(text.window(), 5));
        EXPECT_EQ(keys_of(73), (std::vector<uint8_t>{1, 59, 0x08})) << "the user's key stays";
    });
    pick(ID_EMULATIONS, 1);  // WordStar
    then([&](HWND d) {
        save_items.push_back(menu_text(text.window(), 5));
        // Switching the emulation counts as a change that has been made, so Cancel is no longer
        // offered.
        EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, IDCANCEL)));
    });
    pick(ID_EMULATIONS, 0);  // and back
    then([&](HWND d) {
        save_items.push_back(menu_text(text.window(), 5));
        lv::user::click_dialog_item(d, IDOK);
    });
    ASSERT_EQ(LVREMAPCOMMANDS(APPLICATION_TEXT, text.window()), 1);
    EXPECT_EQ(save_items, (std::vector<std::string>{"&Save\t^S", "&Save\t^K^S", "&Save\t^S"}));
    // Returning to Default loads its stock table, so the Ctrl+F1 set above is lost. It had
    // survived only while the emulation was not changed.
    EXPECT_EQ(keys_of(73), (std::vector<uint8_t>{1, 0x31, 0x08})) << "back to the stock Default: ^N";
    EXPECT_EQ(lv::core::library_option_bytes()[OPTION_EMULATION], 0);
}

TEST_F(Remap, TheFreeKeystrokeFinderSkipsKeysInUse) {
    session.start_client(APPLICATION_TEXT);
    // Filled with 9s so that bytes the call did not write would show up in the comparison.
    BYTE out[3] = {9, 9, 9};
    EXPECT_EQ(LVMAKEUNIQUEKEYSTROKE(0, APPLICATION_TEXT, out), 3);
    EXPECT_EQ(std::vector<BYTE>(out, out + 3), (std::vector<BYTE>{1, 59, 0x08})) << "Ctrl+F1";
    const uint8_t ctrl_f1[] = {1, 59, 0x08};
    // Takes Ctrl+F1 away through the application's own table, while the program added below takes
    // Ctrl+F2 through the program list. The finder has to look in both.
    ASSERT_TRUE(set_key_entry_data(73, ctrl_f1));
    const BYTE program[] = {2, 60, 0x08, 2, 0};  // Ctrl+F2, 1 begins with Ctrl+F2
    ASSERT_EQ(ADDKEYENTRY(0, 0, "C:\\CALC.EXE", sizeof program, program), 1);
    EXPECT_EQ(LVMAKEUNIQUEKEYSTROKE(0, APPLICATION_TEXT, out), 3);
    EXPECT_EQ(std::vector<BYTE>(out, out + 3), (std::vector<BYTE>{1, 61, 0x08})) << "Ctrl+F3";
    // Programs holding every candidate keystroke leave none free.
    std::vector<uint8_t> all;
    // Each of the five modifier bytes is combined with 10 + 9 + 10 + 7 + 15 = 51 scan codes, which
    // makes 255 keystrokes and 510 bytes in `all`.
    for (BYTE f : {0x08, 0x0C, 0x10, 0x18, 0x14})
        for (auto [first, last] : {std::pair<int, int>{59, 68}, {30, 38}, {16, 25}, {44, 50}, {71, 85}})
            for (int scan = first; scan <= last; ++scan)
                all.push_back(static_cast<uint8_t>(scan)), all.push_back(f);
    // Removes the first entry until the call returns 0. The list then holds just the programs
    // added below.
    while (REMOVEKEYENTRY(0, 0, 0) != 0) {
    }
    for (size_t i = 0; i < all.size(); i += 2) {
        const BYTE one[] = {1, all[i], all[i + 1]};
        // `i` moves in twos, so the names run P0.EXE, P2.EXE and so on. They are all different,
        // and each program holds one keystroke.
        ASSERT_EQ(ADDKEYENTRY(0, 0, ("P" + std::to_string(i) + ".EXE").c_str(), 3, one), 1);
    }
    EXPECT_EQ(LVMAKEUNIQUEKEYSTROKE(0, APPLICATION_TEXT, out), 0);
    // When nothing is free the result is 0 and the count byte is cleared too, so the buffer reads
    // as an empty sequence.
    EXPECT_EQ(out[0], 0);
}

}  // namespace
