// Keystrokes typed through the platform's input, as a person types them, reaching the FILE and
// TEXT test clients through the keystroke hook and LVTRANSLATE, and menu choices through
// LVTRANSLATEMENUCOMMAND.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keyboard/app_records.h"
#include "keyboard/key_lists.h"
#include "keyboard/key_table.h"
#include "keyboard/matching.h"
#include "keyboard/translate.h"
#include "platform/user/keyboard_input.h"
#include "platform/user/menu.h"
#include "platform/user/message_queue.h"
#include "platform/user/task.h"
#include "platform/user/window.h"
#include "tests/support/test_clients.h"

namespace {

using lv::test::ClientMessage;
using lv::test::Got;
using lv::user::ALT;
using lv::user::CTRL;
using lv::user::SHIFT;
using Messages = std::vector<ClientMessage>;
using namespace lv::keyboard;

constexpr BYTE SCAN_A = 30, SCAN_F = 33, SCAN_K = 37, SCAN_N = 49, SCAN_O = 24, SCAN_Q = 16, SCAN_Z = 44, SCAN_C = 46,
               SCAN_M = 50;

// Each test gets its own session. take() returns what a client received and empties the list, so
// an expectation covers just what came since the one before it.
class Translate : public ::testing::Test {
protected:
    Translate()
        : session(std::string("Translate.") + ::testing::UnitTest::GetInstance()->current_test_info()->name()) {}
    lv::test::KeyboardSession session;
};

// An expected command reads kind, number, source: the last value is 1 when a keystroke gave it and
// 0 when a menu choice did, as the menu test at the end shows. For Got::KeyMenu the two numbers
// are SC_KEYMENU and the character typed with Alt.
TEST_F(Translate, StockKeysReachTheClientsAsCommandsDialogsAndMenus) {
    auto& file = session.start_client(APPLICATION_FILE);
    auto& text = session.start_client(APPLICATION_TEXT);
    session.press(text, SCAN_N, CTRL);
    EXPECT_EQ(text.take(), (Messages{{Got::Instruction, 2, 1}})) << "command 74 is TEXT's second";
    session.press(text, SCAN_F, ALT);
    EXPECT_EQ(text.take(), (Messages{{Got::KeyMenu, SC_KEYMENU, 'F'}})) << "drops the File menu";
    session.press(text, 57, ALT);
    EXPECT_EQ(text.take(), (Messages{{Got::KeyMenu, SC_KEYMENU, 32}})) << "Alt+Space opens the system menu";
    session.press(text, 59);
    EXPECT_EQ(text.take(), (Messages{{Got::Dialog, 52, 1}})) << "F1: command explanation opens a dialog";

    session.focus(file);
    session.press(file, SCAN_O, CTRL);
    EXPECT_EQ(file.take(), (Messages{{Got::Dialog, 4, 1}}));
    session.press(file, SCAN_Q, CTRL);
    EXPECT_EQ(file.take(), (Messages{{Got::Instruction, 15, 1}}));
    EXPECT_TRUE(text.take().empty()) << "keys go to the window that has the focus";
}

TEST_F(Translate, AltAndAMnemonicDropsThatMenuInAClientThatPassesItOn) {
    // With OpenMenus::Yes the client passes SC_KEYMENU on, so the menu really drops and
    // open_menu() can be compared with the window's own menu.
    auto& text = session.start_client(APPLICATION_TEXT, lv::test::KeyboardSession::OpenMenus::Yes);
    session.press(text, 38, ALT);  // Alt+L: the Layout menu
    EXPECT_EQ(text.take(), (Messages{{Got::KeyMenu, SC_KEYMENU, 'L'}}));
    EXPECT_EQ(lv::user::open_menu(), GetSubMenu(GetMenu(text.window()), 2));
    // The first Esc closes the dropped menu and leaves the menu bar active; the second leaves the
    // bar, after which no menu is open.
    session.press(text, 1);  // Esc
    session.press(text, 1);
    EXPECT_EQ(lv::user::open_menu(), 0);
}

TEST_F(Translate, UnboundKeysTypeCharactersWithShiftAndCapsLock) {
    auto& text = session.start_client(APPLICATION_TEXT);
    session.press(text, SCAN_A);
    session.press(text, SCAN_A, SHIFT);
    // Caps Lock inverts Shift for letters, so the four presses of A give 'a', 'A', then 'A' and
    // 'a'.
    lv::user::set_toggle(VK_CAPITAL, true);
    session.press(text, SCAN_A);
    session.press(text, SCAN_A, SHIFT);
    lv::user::set_toggle(VK_CAPITAL, false);
    session.press(text, 3, SHIFT);
    session.press(text, 45, CTRL);  // Ctrl+X is no command: it types 'x'
    EXPECT_EQ(text.take(), (Messages{{Got::Char, 'a', 0},
                                     {Got::Char, 'A', 0},
                                     {Got::Char, 'A', 0},
                                     {Got::Char, 'a', 0},
                                     {Got::Char, '@', 0},
                                     {Got::Char, 'x', 0}}));
    session.press(text, 88);  // F12 types nothing and is no command
    EXPECT_TRUE(text.take().empty());

    // The keypad: Home is Start of line (TEXT's 57th command); with Num Lock on the same key
    // is the keypad's 7, which is no command and types '7'.
    session.press(text, 71);
    lv::user::set_toggle(VK_NUMLOCK, true);
    session.press(text, 71);
    // Scan 83 is the keypad's Del key, which is the decimal point while Num Lock is on.
    session.press(text, 83);
    lv::user::set_toggle(VK_NUMLOCK, false);
    EXPECT_EQ(text.take(), (Messages{{Got::Instruction, 57, 1}, {Got::Char, '7', 0}, {Got::Char, '.', 0}}));
}

TEST_F(Translate, WordStarPrefixWaitsForTheNextKeyAndEndsTheSequence) {
    auto& text = session.start_client(APPLICATION_TEXT);
    // Loads the emulation in which ^K is a prefix. The test stops here unless the result is 1, as
    // everything after it depends on that prefix.
    ASSERT_EQ(LOADEMULATION(1), 1);
    session.press(text, SCAN_K, CTRL);
    EXPECT_TRUE(text.take().empty()) << "^K alone posts nothing";
    session.press(text, SCAN_Q);
    EXPECT_EQ(text.take(), (Messages{{Got::Instruction, 12, 1}})) << "^K Q completes Quit, TEXT's 12th";
    // A sequence that fails is dropped as a whole: the ^K leaves no character of its own, and just
    // the last key is typed.
    session.press(text, SCAN_K, CTRL);
    session.press(text, SCAN_Z);
    EXPECT_EQ(text.take(), (Messages{{Got::Char, 'z', 0}})) << "^K Z is no sequence: Z types";
    session.press(text, SCAN_Z);
    EXPECT_EQ(text.take(), (Messages{{Got::Char, 'z', 0}})) << "the sequence ended: a new one begins";
    session.press(text, SCAN_K, CTRL);
    session.press(text, 31, CTRL);
    EXPECT_EQ(text.take(), (Messages{{Got::Instruction, 5, 1}})) << "^K ^S saves";
}

TEST_F(Translate, KillFocusEmptiesTheSequenceAndAltSpaceAlwaysOpensTheSystemMenu) {
    auto& text = session.start_client(APPLICATION_TEXT);
    ASSERT_EQ(LOADEMULATION(1), 1);
    session.press(text, SCAN_K, CTRL);
    EXPECT_EQ(key_sequence().count, 1);
    // The hook sees only what programs retrieve; focus changes send WM_KILLFOCUS, so here one
    // is posted, as a program may do.
    PostMessage(text.window(), WM_KILLFOCUS, 0, 0);
    // The hook acts when the message is retrieved, not when it is posted, so the queue has to run
    // before the count is read.
    lv::user::run_until_idle();
    EXPECT_EQ(key_sequence().count, 0) << "WM_KILLFOCUS empties the buffer";
    // After a live ^K this key would complete Quit, as in the WordStar test; a plain 'q' shows
    // that nothing is left of the prefix.
    session.press(text, SCAN_Q);
    EXPECT_EQ(text.take(), (Messages{{Got::Char, 'q', 0}})) << "the ^K before the focus change is gone";

    // A key entry holds the number of keystrokes, then a scan code and a modifier byte for each:
    // here one keystroke, scan 57 (the space bar), with 0x10 for Alt.
    const uint8_t alt_space[] = {1, 57, 0x10};
    // The index counts from 0 and commands from 1, so 75 is command 76. Unless the binding is
    // accepted, the next press proves nothing about Alt+Space winning over a command.
    ASSERT_TRUE(set_key_entry_data(75, alt_space)) << "Insert... on Alt+Space";
    session.press(text, 57, ALT);
    EXPECT_EQ(text.take(), (Messages{{Got::KeyMenu, SC_KEYMENU, 32}}));

    release_key_table();
    session.press(text, SCAN_N, CTRL);
    session.press(text, SCAN_F, ALT);
    EXPECT_EQ(text.take(), (Messages{{Got::Char, 'n', 0}, {Got::Char, 'f', 0}}))
        << "without a key table nothing is a command, and keys still type";
}

TEST_F(Translate, HookRecordsOnlyRealKeysAndStartsOverAfterSeven) {
    auto& text = session.start_client(APPLICATION_TEXT);
    // NOTEPAD now has the focus. press() still names text, but keys go to the focused program, so
    // TEXT takes no part and key_sequence() shows the work of the hook alone.
    session.start_other_program("NOTEPAD");
    // In order: Ctrl, left Shift, right Shift, Alt, Caps Lock, Num Lock and Scroll Lock.
    const BYTE modifiers[] = {29, 42, 54, 56, 58, 69, 70};
    for (BYTE scan : modifiers)
        session.press(text, scan);
    EXPECT_EQ(key_sequence().count, 0) << "Ctrl, Shift, Alt and the locks alone are not recorded";
    // With programs in the application list, the hook's match against their keys ends every
    // sequence that is no prefix of one.
    session.press(text, 2);
    // An ended sequence gives way when the next key arrives: the key before is gone and this one
    // stands alone, so the count is 1 and not 2.
    session.press(text, 3);
    EXPECT_EQ(key_sequence().count, 1);
    // Without programs nothing ends a sequence typed in a program that is no client, so it
    // grows to seven keys.
    while (REMOVEKEYENTRY(0, 0, 0) != 0) {
    }
    // Eight keys, scans 2 to 9. The first seven, 2 to 8, fill the sequence; 9 finds it full and
    // becomes keys[0] of a new one.
    for (BYTE scan = 2; scan <= 9; ++scan)
        session.press(text, scan);
    EXPECT_EQ(key_sequence().count, 1) << "the eighth keystroke starts a new sequence";
    EXPECT_EQ(key_sequence().keys[0], 9);
    session.press(text, 2, CTRL | SHIFT);
    EXPECT_EQ(key_sequence().count, 2);
    // A recorded key is its scan code joined with its modifier bits in one value. Ctrl and Shift
    // add no entries of their own, so the count went from 1 to 2.
    EXPECT_EQ(key_sequence().keys[1], KEY_CTRL | KEY_SHIFT | 2);
    EXPECT_TRUE(text.take().empty()) << "TEXT saw none of it";
}

TEST_F(Translate, ProgramKeysStartProgramsAnywhereAndMacroKeysReachTheirClient) {
    std::vector<std::string> started;
    // This starter records the path and starts nothing. It holds the vector by reference, so the
    // test puts an empty starter back before the vector goes out of scope.
    set_program_starter([&](HWND, const char* path) {
        started.push_back(path);
        return WORD{1};
    });
    auto& text = session.start_client(APPLICATION_TEXT);
    const BYTE clock_keys[] = {1, SCAN_C, 0x18};  // Ctrl+Alt+C
    // Kind 0 with application 0 adds a program, whose keys work anywhere; kind 1 with an
    // application adds a macro for that client. The length is that of the whole entry in bytes,
    // count byte included: 3 here. The modifier byte 0x18 joins 0x08 for Ctrl and 0x10 for Alt.
    ASSERT_EQ(ADDKEYENTRY(0, 0, "C:\\WINDOWS\\CLOCK.EXE", sizeof clock_keys, clock_keys), 1);
    const BYTE macro_keys[] = {1, SCAN_M, 0x10};  // Alt+M
    ASSERT_EQ(ADDKEYENTRY(1, APPLICATION_TEXT, "C:\\MACROS\\LETTER.MAC", sizeof macro_keys, macro_keys), 1);

    session.press(text, SCAN_C, CTRL | ALT);
    EXPECT_EQ(started, std::vector<std::string>{"C:\\WINDOWS\\CLOCK.EXE"});
    EXPECT_TRUE(text.take().empty()) << "the keystroke left the sequence before LVTRANSLATE saw it";
    session.press(text, SCAN_M, ALT);
    EXPECT_EQ(text.take(), (Messages{{Got::Macro, 0, 0, "C:\\MACROS\\LETTER.MAC"}}));

    // Not while a system-modal window is up: the keystroke then stays in the sequence.
    SetSysModalWindow(text.window());
    // The keystroke that started the program above now passes through to LVTRANSLATE, which finds
    // no command on it and types the letter.
    session.press(text, SCAN_C, CTRL | ALT);
    SetSysModalWindow(0);
    EXPECT_EQ(started.size(), 1u);
    EXPECT_EQ(text.take(), (Messages{{Got::Char, 'c', 0}})) << "TEXT got the keystroke";

    session.start_other_program("NOTEPAD");
    session.press(text, SCAN_C, CTRL | ALT);
    EXPECT_EQ(started.size(), 2u) << "a program key works in any program";
    set_program_starter({});
}

TEST_F(Translate, SequencesOfProgramsAndMacrosStayOpenInTheClientUntilTheyEnd) {
    std::vector<std::string> started;
    set_program_starter([&](HWND, const char* path) {
        started.push_back(path);
        return WORD{1};
    });
    auto& text = session.start_client(APPLICATION_TEXT);
    constexpr BYTE SCAN_X = 45;
    const BYTE clock_keys[] = {2, SCAN_C, 0x18, SCAN_X, 0};  // Ctrl+Alt+C, X
    ASSERT_EQ(ADDKEYENTRY(0, 0, "C:\\WINDOWS\\CLOCK.EXE", sizeof clock_keys, clock_keys), 1);
    const BYTE macro_keys[] = {2, SCAN_M, 0x10, SCAN_X, 0};  // Alt+M, X
    ASSERT_EQ(ADDKEYENTRY(1, APPLICATION_TEXT, "C:\\MACROS\\LETTER.MAC", sizeof macro_keys, macro_keys), 1);

    // The first key of an open sequence neither starts the program nor types a 'c', since the next
    // key may still complete the entry.
    session.press(text, SCAN_C, CTRL | ALT);
    EXPECT_TRUE(text.take().empty()) << "the program's sequence is open";
    session.press(text, SCAN_X);
    EXPECT_EQ(started, std::vector<std::string>{"C:\\WINDOWS\\CLOCK.EXE"});
    EXPECT_TRUE(text.take().empty()) << "the finished sequence types nothing";
    session.press(text, SCAN_X);
    EXPECT_EQ(text.take(), (Messages{{Got::Char, 'x', 0}})) << "a new sequence begins after it";

    session.press(text, SCAN_M, ALT);
    EXPECT_TRUE(text.take().empty()) << "the macro's sequence is open";
    session.press(text, SCAN_X);
    EXPECT_EQ(text.take(), (Messages{{Got::Macro, 0, 0, "C:\\MACROS\\LETTER.MAC"}}));
    session.press(text, SCAN_C, CTRL | ALT);
    session.press(text, SCAN_Z);
    EXPECT_EQ(text.take(), (Messages{{Got::Char, 'z', 0}})) << "Ctrl+Alt+C, Z is no sequence: Z types";
    EXPECT_EQ(started.size(), 1u);
    set_program_starter({});
}

TEST_F(Translate, RightCtrlAndAltWithTheExtendedBitAreNoKeystrokes) {
    auto& text = session.start_client(APPLICATION_TEXT);
    // A real keystroke goes first, so that there is one to repeat if a modifier message were taken
    // for a key. The list is read once, at the end, and must hold a single 'a'.
    session.press(text, SCAN_A);
    // The right-hand Ctrl and Alt keys: their scan codes with bit 24 of lParam set.
    for (WORD message : {WM_KEYDOWN, WM_SYSKEYDOWN})
        for (DWORD scan : {29u, 56u}) {
            // Bits 16 to 23 of lParam hold the scan code, bit 24 the extended flag and the low
            // word the repeat count. For Ctrl, 0x100 | 29 is 0x11D, which gives 0x011D0001.
            PostMessage(text.window(), message, 0, static_cast<LPARAM>(((0x100u | scan) << 16) | 1));
            lv::user::run_until_idle();
        }
    EXPECT_EQ(text.take(), (Messages{{Got::Char, 'a', 0}})) << "the 'a' is not typed again";
}

TEST_F(Translate, MouseButtonKeystrokesWithTheirModifiers) {
    auto& text = session.start_client(APPLICATION_TEXT);
    // TEXT's Copy (position 14, command 81) on Ctrl+right button, Paste (17, command 84) on
    // Shift+middle button, Undo (22, command 88) on the right button alone.
    const uint8_t copy_keys[] = {1, 85, 0x08}, paste_keys[] = {1, 84, 0x04}, undo_keys[] = {1, 85, 0};
    // Entries are indexed from 0, so command 81 is entry 80. A mouse button stands in the place of
    // the scan code: 85 is the right button, 84 the middle one.
    ASSERT_TRUE(set_key_entry_data(80, copy_keys));
    ASSERT_TRUE(set_key_entry_data(83, paste_keys));
    ASSERT_TRUE(set_key_entry_data(87, undo_keys));
    RECT r{};
    GetWindowRect(text.window(), &r);
    const POINT inside{static_cast<INT16>((r.left + r.right) / 2), static_cast<INT16>((r.top + r.bottom) / 2)};
    using lv::user::Button;
    struct Case {
        Button button;
        unsigned modifiers;
        Messages expected;
    };
    // Modifiers must match exactly: the right button is bound alone and with Ctrl, yet with
    // Ctrl+Shift it matches neither and yields nothing.
    const Case cases[] = {
        {Button::Right, CTRL, {{Got::Instruction, 14, 1}}},
        {Button::Middle, SHIFT, {{Got::Instruction, 17, 1}}},
        {Button::Right, lv::user::NO_MODIFIER, {{Got::Instruction, 22, 1}}},
        {Button::Middle, lv::user::NO_MODIFIER, {}},  // no command, no character
        {Button::Right, CTRL | SHIFT, {}},
        {Button::Left, CTRL, {}},  // the left button is no keystroke
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("button " + std::to_string(static_cast<int>(c.button)) + " modifiers " +
                     std::to_string(c.modifiers));
        lv::user::click_at(inside, c.button, c.modifiers);
        lv::user::run_until_idle();
        EXPECT_EQ(text.take(), c.expected);
    }
}

TEST_F(Translate, MenuChoicesPostCommandsSendMacrosAndStartPrograms) {
    std::vector<std::string> started;
    set_program_starter([&](HWND, const char* path) {
        started.push_back(path);
        return WORD{1};
    });
    auto& text = session.start_client(APPLICATION_TEXT);
    ASSERT_EQ(ADDKEYENTRY(0, 0, "C:\\WINDOWS\\CALC.EXE", 0, nullptr), 1);
    ASSERT_EQ(ADDKEYENTRY(1, APPLICATION_TEXT, "C:\\MACROS\\MEMO.MAC", 0, nullptr), 1);
    const HWND w = text.window();
    // The number tells three kinds of choice apart: 2 and 3 are TEXT's commands by position,
    // 0x0800 plus n is its nth macro, and 0x1000 plus n the nth program, both counted from 1. So
    // 0x1004 is the fourth program, the one added above. The result is 0 when the number has no
    // entry.
    EXPECT_EQ(LVTRANSLATEMENUCOMMAND(APPLICATION_TEXT, w, 2), 1);
    EXPECT_EQ(LVTRANSLATEMENUCOMMAND(APPLICATION_TEXT, w, 3), 1);
    EXPECT_EQ(LVTRANSLATEMENUCOMMAND(APPLICATION_TEXT, w, 0x0801), 1);
    EXPECT_EQ(LVTRANSLATEMENUCOMMAND(APPLICATION_TEXT, w, 0x0802), 0) << "no second macro";
    EXPECT_EQ(LVTRANSLATEMENUCOMMAND(APPLICATION_TEXT, w, 0x1004), 1) << "after the three stock programs";
    EXPECT_EQ(LVTRANSLATEMENUCOMMAND(APPLICATION_TEXT, w, 0x1005), 0) << "no fifth program";
    lv::user::run_until_idle();
    // The macro is sent, so it arrives at once; the commands are posted and come after.
    EXPECT_EQ(text.take(),
              (Messages{{Got::Macro, 1, 0, "C:\\MACROS\\MEMO.MAC"}, {Got::Instruction, 2, 0}, {Got::Dialog, 3, 0}}));
    EXPECT_EQ(started, std::vector<std::string>{"C:\\WINDOWS\\CALC.EXE"});
    set_program_starter({});
}

}  // namespace
