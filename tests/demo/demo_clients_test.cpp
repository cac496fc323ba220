// The demo clients used as a person uses them: keys typed through the platform's input reach
// them through the library's translation, under the emulation the key table holds.
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "core/config/resource_config.h"
#include "demo/demo_clients.h"
#include "infostore/info_file.h"
#include "keyboard/key_table.h"
#include "keyboard/macros.h"
#include "platform/user/keyboard_input.h"
#include "platform/user/menu.h"
#include "platform/user/message_box.h"
#include "platform/user/message_queue.h"
#include "platform/user/task.h"
#include "platform/user/window.h"
#include "tests/support/test_clients.h"
#include "tests/support/test_paths.h"

namespace {

using lv::user::ALT;
using lv::user::CTRL;
using lv::user::NO_MODIFIER;

constexpr BYTE HOME = 71, END = 79, LEFT = 75, RIGHT = 77, UP = 72, DOWN = 80, ENTER = 28, BACKSPACE = 14, DEL = 83;
constexpr BYTE KEY_A = 30, KEY_D = 32, KEY_K = 37, KEY_Q = 16, KEY_S = 31, KEY_Y = 21, KEY_F = 33;

struct Key {
    BYTE scan;
    unsigned modifiers = NO_MODIFIER;
};

// A step: text to type, or a key with modifiers.
struct Step {
    std::string text;
    Key key{0};
};
Step text(const std::string& t) { return {t, {0}}; }
Step key(BYTE scan, unsigned modifiers = NO_MODIFIER) { return {"", {scan, modifiers}}; }

void play(const std::vector<Step>& steps) {
    for (const Step& s : steps) {
        if (!s.text.empty())
            lv::user::type_text(s.text);
        else
            lv::user::press_key(s.key.scan, s.key.modifiers);
        lv::user::run_until_idle();
    }
}

struct EditCase {
    const char* name;
    WORD emulation;
    std::vector<Step> steps;
    std::vector<std::string> lines;
    size_t row, column;
};

class EditorTest : public ::testing::TestWithParam<EditCase> {};

TEST_P(EditorTest, KeysEditTheTextUnderTheEmulation) {
    const EditCase& c = GetParam();
    lv::test::KeyboardSession session(std::string("demo_editor_") + c.name);
    lv::demo::start_text_editor("C:\\NEW.TXT");
    lv::user::run_until_idle();
    ASSERT_NE(lv::demo::text_editor_window(), 0);
    ASSERT_EQ(LOADEMULATION(c.emulation), 1);
    SetFocus(lv::demo::text_editor_window());
    play(c.steps);
    EXPECT_EQ(lv::demo::text_editor_lines(), c.lines);
    EXPECT_EQ(lv::demo::text_editor_cursor().row, c.row);
    EXPECT_EQ(lv::demo::text_editor_cursor().column, c.column);
}

INSTANTIATE_TEST_SUITE_P(
    Emulations, EditorTest,
    ::testing::Values(
        EditCase{"default_moves",
                 0,
                 {text("abc"), key(HOME), text("X"), key(END), text("Y"), key(LEFT), key(LEFT), key(DEL)},
                 {"XabY"},
                 0,
                 3},
        EditCase{"default_lines",
                 0,
                 {text("one two"), key(ENTER), text("three"), key(UP), key(END), key(BACKSPACE), key(DOWN),
                  key(LEFT, CTRL), text(">")},
                 {"one tw", ">three"},
                 1,
                 1},
        EditCase{"default_join", 0, {text("ab"), key(ENTER), text("cd"), key(HOME), key(BACKSPACE)}, {"abcd"}, 0, 2},
        EditCase{"wordstar_diamond",
                 1,
                 {text("abc"), key(KEY_S, CTRL), text("X"), key(KEY_D, CTRL), key(KEY_D, CTRL), text("Y")},
                 {"abXcY"},
                 0,
                 5},
        EditCase{"wordstar_words_and_lines",
                 1,
                 {text("alpha beta"), key(ENTER), text("gamma"), key(KEY_A, CTRL), key(KEY_Y, CTRL), key(KEY_Q, CTRL),
                  key(KEY_S), text("<")},
                 {"<alpha beta"},
                 0,
                 1}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DemoEditor, SavesTheTextThroughTheDosAndReadsItBack) {
    lv::test::KeyboardSession session("demo_editor_save");
    const auto root = session.library().c_root();
    { std::ofstream(root / "NOTE.TXT", std::ios::binary) << "first\r\nsecond"; }
    lv::demo::start_text_editor("C:\\NOTE.TXT");
    lv::user::run_until_idle();
    EXPECT_EQ(lv::demo::text_editor_lines(), (std::vector<std::string>{"first", "second"}));
    SetFocus(lv::demo::text_editor_window());
    play({key(DOWN), key(END), text("!"), key(ENTER), text("third")});
    EXPECT_TRUE(lv::demo::text_editor_modified());
    play({key(KEY_S, CTRL)});  // Save in the default table
    EXPECT_FALSE(lv::demo::text_editor_modified());
    std::ifstream in(root / "NOTE.TXT", std::ios::binary);
    std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(saved, "first\r\nsecond!\r\nthird");
}

TEST(DemoEditor, AMenuChoiceReachesTheEditorAsACommand) {
    lv::test::KeyboardSession session("demo_editor_menu");
    lv::user::set_message_boxes_interactive(true);  // the question below waits for its answer
    HTASK task = lv::demo::start_text_editor("C:\\NEW.TXT");
    lv::user::run_until_idle();
    SetFocus(lv::demo::text_editor_window());
    play({text("gone")});
    // Alt+F opens the File menu; N is "&New", which asks whether to save the changed text and,
    // answered N(o), empties it.
    play({key(KEY_F, ALT), key(49)});
    ASSERT_EQ(lv::demo::text_editor_lines(), std::vector<std::string>{"gone"}) << "the question is open";
    play({key(49)});
    EXPECT_EQ(lv::demo::text_editor_lines(), std::vector<std::string>{""});
    // Ctrl+Q is Quit; with a changed text the editor asks first, and No quits without saving:
    // the editor's task ends and its window is gone.
    play({text("more"), key(KEY_Q, CTRL)});
    EXPECT_TRUE(lv::user::task_running(task)) << "the question is open";
    play({key(49)});  // N
    EXPECT_FALSE(std::filesystem::exists(session.library().c_root() / "NEW.TXT"));
    EXPECT_FALSE(lv::user::task_running(task));
    EXPECT_EQ(lv::demo::text_editor_window(), 0);
}

TEST(DemoFileManager, ListsTheFolderOpensSubfoldersAndShowsExtendedInformation) {
    lv::test::KeyboardSession session("demo_file_manager");
    const auto root = session.library().c_root();
    std::filesystem::create_directories(root / "DOCS");
    std::ofstream(root / "DOCS" / "LETTER.TXT") << "dear";
    std::ofstream(root / "DOCS" / "PLAIN.TXT") << "x";
    BYTE record[128] = {};
    std::memcpy(record, "To the bank, 3 May", 18);
    ASSERT_EQ(LVUPDATEEXTENDEDINFO(0, "C:\\DOCS", "LETTER.TXT", record), 1);

    lv::demo::start_file_manager("C:\\");
    lv::user::run_until_idle();
    ASSERT_NE(lv::demo::file_manager_window(), 0);
    auto names = lv::demo::file_manager_names();
    ASSERT_FALSE(names.empty());
    EXPECT_EQ(names[0], "[DOCS]") << "folders come first";
    EXPECT_NE(std::find(names.begin(), names.end(), "[LORVANE]"), names.end());

    // Space selects the caret item, Enter opens it.
    play({key(57), key(ENTER)});
    EXPECT_EQ(lv::demo::file_manager_names(), (std::vector<std::string>{"[..]", "LETTER.TXT", "PLAIN.TXT"}));
    play({key(DOWN), key(57)});
    EXPECT_EQ(lv::demo::file_manager_selection(), "LETTER.TXT");
    EXPECT_EQ(lv::demo::file_manager_information(), "LETTER.TXT: To the bank, 3 May");
    play({key(DOWN), key(57)});
    EXPECT_EQ(lv::demo::file_manager_information(), "PLAIN.TXT: no extended information");
    // ".." goes back up.
    play({key(UP), key(UP), key(57), key(ENTER)});
    EXPECT_EQ(lv::demo::file_manager_names()[0], "[DOCS]");
}

}  // namespace

namespace {

TEST(DemoFileManager, MoveCopyFromTheFileMenuOpensTheLibrarysDialogUntilCancel) {
    lv::test::KeyboardSession session("demo_file_manager_move_copy");
    lv::demo::start_file_manager("C:\\");
    lv::user::run_until_idle();
    HWND manager = lv::demo::file_manager_window();
    ASSERT_NE(manager, 0);
    play({key(KEY_F, ALT), key(50)});  // File, then M for "&Move/Copy..."
    HWND dialog = GetActiveWindow();
    ASSERT_NE(dialog, manager) << "the dialog is up";
    char source[8] = {};
    EXPECT_NE(GetDlgItem(dialog, 915), 0) << "its Source field";
    GetWindowText(GetDlgItem(dialog, 16), source, sizeof source);
    EXPECT_STREQ(source, "Move");
    play({key(1)});  // Esc is Cancel
    EXPECT_FALSE(IsWindow(dialog));
    EXPECT_EQ(GetActiveWindow(), manager);
}

}  // namespace

namespace {

// Open and Save As: the editor's own dialog around the library's listing set, driven by clicks
// and typing as a person would.
TEST(DemoEditor, OpenAndSaveAsGoThroughTheListings) {
    lv::test::KeyboardSession session("demo_editor_open");
    const auto root = session.library().c_root();
    std::filesystem::create_directories(root / "DOCS");
    std::ofstream(root / "DOCS" / "PLAN.TXT", std::ios::binary) << "step one\r\nstep two";
    lv::demo::start_text_editor("C:\\NEW.TXT");
    lv::user::run_until_idle();
    HWND editor = lv::demo::text_editor_window();
    SetFocus(editor);
    auto name_field = [] { return GetDlgItem(GetActiveWindow(), 915); };

    play({key(KEY_F, ALT), key(24)});  // File, then O for "&Open..."
    ASSERT_NE(name_field(), 0) << "the Open dialog is up";
    lv::user::click_window(name_field());
    play({text("DOCS"), key(ENTER)});  // a folder: listed, the field emptied
    ASSERT_NE(name_field(), 0) << "still open on C:\\DOCS";
    play({text("PLAN.TXT"), key(ENTER)});
    EXPECT_EQ(GetActiveWindow(), editor) << "closed";
    EXPECT_EQ(lv::demo::text_editor_lines(), (std::vector<std::string>{"step one", "step two"}));
    char title[40] = {};
    GetWindowText(editor, title, sizeof title);
    EXPECT_STREQ(title, "TEXT - C:\\DOCS\\PLAN.TXT");

    play({key(END), text("!"), key(KEY_F, ALT), key(KEY_A)});  // Save &as...
    ASSERT_NE(name_field(), 0) << "the Save as dialog is up, on the folder listed last";
    lv::user::click_window(name_field());
    play({text("COPY.TXT"), key(ENTER)});
    std::ifstream in(root / "DOCS" / "COPY.TXT", std::ios::binary);
    std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(saved, "step one!\r\nstep two");
    EXPECT_FALSE(lv::demo::text_editor_modified());

    // Cancel leaves everything as it was.
    play({key(KEY_F, ALT), key(24)});
    ASSERT_NE(name_field(), 0);
    play({key(1)});
    EXPECT_EQ(GetActiveWindow(), editor);
    EXPECT_EQ(lv::demo::text_editor_lines(), (std::vector<std::string>{"step one!", "step two"}));
}

}  // namespace

namespace {

// Remap keys... opens the library's Remap Commands dialog; Keep as default saves the emulation
// chosen into the library file, where the next reading finds it.
TEST(DemoEditor, RemapAndHelpOpenTheLibrarysDialogsAndKeepAsDefaultSavesTheSettings) {
    lv::test::KeyboardSession session("demo_editor_keep");
    lv::demo::start_text_editor("C:\\NEW.TXT");
    lv::user::run_until_idle();
    HWND editor = lv::demo::text_editor_window();
    SetFocus(editor);
    play({key(31, ALT), key(50)});  // Special, then M for "Re&map keys..."
    ASSERT_NE(GetActiveWindow(), editor) << "the Remap Commands dialog is up";
    play({key(1)});  // Esc
    EXPECT_EQ(GetActiveWindow(), editor);

    // Command explanation... opens the Quick Reference on the help file beside the library.
    std::filesystem::copy_file(lv::test::build_dir() / "generated" / "help" / "TEHELP.HLP",
                               session.library().c_root() / "LORVANE" / "TEHELP.HLP");
    play({key(35, ALT), key(46)});  // Help, then C for "&Command explanation..."
    HWND help = GetActiveWindow();
    ASSERT_NE(help, editor) << "the Quick Reference is up";
    play({key(ENTER)});  // Ok
    EXPECT_FALSE(IsWindow(help));

    // Assign application to key... opens the library's Assign application dialog.
    play({key(KEY_A, ALT), key(KEY_A)});
    HWND assign = GetActiveWindow();
    ASSERT_NE(assign, editor) << "the Assign application dialog is up";
    EXPECT_NE(GetDlgItem(assign, 903), 0) << "its Keystroke button";
    play({key(1)});
    EXPECT_EQ(GetActiveWindow(), editor);

    ASSERT_EQ(LOADEMULATION(2), 1);
    play({key(31, ALT), key(KEY_K)});  // Special, then K for "&Keep as default"
    ASSERT_EQ(LOADEMULATION(0), 1);
    ASSERT_EQ(LVACCESSLIBRARYOPTIONS(0), 1);
    EXPECT_EQ(lv::core::library_option_bytes()[OPTION_EMULATION], 2) << "read back from the library file";
}

}  // namespace

namespace {

// A macro assigned to Alt+M, X reaches the editor as WM_LORVANE_MACRO with its file, which
// the editor plays: the text after the head is typed. The macro menu's item does the same.
TEST(DemoEditor, AMacroKeyOrMenuItemPlaysTheMacroFile) {
    lv::test::KeyboardSession session("demo_editor_macro");
    std::string head = std::string("Lorvane(TM)") + '\0' + '\x05' + '\0' + "Greet";
    std::ofstream(session.library().c_root() / "GREET.MAC", std::ios::binary) << head << "Hi there";
    lv::demo::start_text_editor("C:\\NEW.TXT");
    lv::user::run_until_idle();
    HWND editor = lv::demo::text_editor_window();
    SetFocus(editor);
    const BYTE keys[] = {2, 50, 0x10, 45, 0x00};  // Alt+M, X
    ASSERT_EQ(LVASSIGNMACROTOKEY(1, editor, "C:\\GREET.MAC", sizeof keys, keys), 1);
    play({key(50, ALT), key(45)});
    EXPECT_EQ(lv::demo::text_editor_lines(), std::vector<std::string>{"Hi there"});
    // The Special menu's macro items come after its own; the macro is the last one.
    HMENU special = GetSubMenu(GetMenu(editor), 3);
    ASSERT_NE(special, 0);
    const WORD id = static_cast<WORD>(GetMenuItemID(special, static_cast<INT16>(GetMenuItemCount(special) - 1)));
    PostMessage(editor, WM_COMMAND, id, 0);
    lv::user::run_until_idle();
    EXPECT_EQ(lv::demo::text_editor_lines(), std::vector<std::string>{"Hi thereHi there"});
}

}  // namespace
