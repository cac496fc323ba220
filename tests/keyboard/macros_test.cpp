// Macros: macro files known by their signature and title (damaged ones refused), the
// Load/Assign macro dialog listing a folder's macro files not yet assigned, and an assigned
// macro reached by its keys and its menu item as WM_LORVANE_MACRO with its path.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "disk/dos_primitives.h"
#include "keyboard/app_records.h"
#include "keyboard/key_lists.h"
#include "keyboard/macros.h"
#include "keyboard/translate.h"
#include "platform/byte_io.h"
#include "platform/kernel/file_io.h"
#include "platform/user/controls.h"
#include "platform/user/dialog.h"
#include "platform/user/menu.h"
#include "platform/user/task.h"
#include "platform/user/window.h"
#include "tests/support/test_clients.h"

namespace {

using namespace lv::keyboard;
using lv::test::Got;
using Messages = std::vector<lv::test::ClientMessage>;

// Builds the bytes of a macro file: 12 for the signature, a 16-bit little-endian title length, the
// title and a body. "Letter" gives 12 + 2 + 6 + 14 = 34 bytes. A negative length stores the true
// title size, and another value lets a test store a length that does not match the title.
std::vector<uint8_t> macro_file(const std::string& title, const char* signature = "Lorvane(TM)", int length = -1) {
    std::vector<uint8_t> out(12, 0);
    // "Lorvane(TM)" has 11 characters, so the twelfth byte keeps the zero it was filled with. The
    // limit of 12 stops a longer signature from running past the field.
    std::memcpy(out.data(), signature, std::min<size_t>(std::strlen(signature), 12));
    lv::ByteBuilder b;
    b.u16le(static_cast<uint16_t>(length < 0 ? title.size() : static_cast<size_t>(length)));
    out.insert(out.end(), b.data().begin(), b.data().end());
    out.insert(out.end(), title.begin(), title.end());
    const std::string body = "recorded input";
    out.insert(out.end(), body.begin(), body.end());
    return out;
}

// The reader holds a reference to the bytes, so the vector must outlive it. A temporary vector
// works only when the reader is used within the same expression.
MacroReader reader_of(const std::vector<uint8_t>& file) {
    return [&file](WORD offset, uint8_t* out, WORD count) -> WORD {
        if (offset >= file.size())
            return 0;
        // A read that crosses the end returns the bytes that are left, as a file read does. For 18
        // bytes, asking for 10 at offset 14 gives 4.
        const WORD n = static_cast<WORD>(std::min<size_t>(count, file.size() - offset));
        std::copy_n(file.begin() + offset, n, out);
        return n;
    };
}

TEST(MacroFile, SignatureAndTitleAreReadAndDamagedFilesRefused) {
    const auto good = macro_file("Letter");
    EXPECT_TRUE(macro_signature_ok(reader_of(good)));
    EXPECT_EQ(macro_title(reader_of(good)), "Letter");
    const std::string long_title(200, 'x');
    EXPECT_EQ(macro_title(reader_of(macro_file(long_title))), std::string(79, 'x')) << "cut to the buffer";
    // The two flags are separate because a title can be read from a file whose signature is
    // refused. `title` says whether one comes back at all, not what it holds.
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        bool signature;
        bool title;
    };
    auto missing_zero = good;
    // Index 11 is the last signature byte, the zero after the 11 characters.
    missing_zero[11] = '!';
    const Case cases[] = {
        {"another signature", macro_file("Letter", "Lorvane(tm)"), false, true},
        {"no zero after the signature", missing_zero, false, true},
        {"cut inside the signature", std::vector<uint8_t>(good.begin(), good.begin() + 8), false, false},
        {"cut before the signature's zero", std::vector<uint8_t>(good.begin(), good.begin() + 11), false, false},
        {"cut inside the title length", std::vector<uint8_t>(good.begin(), good.begin() + 13), true, false},
        {"an empty title", macro_file("", "Lorvane(TM)"), true, false},
        {"a title past the end of the file", macro_file("Lett", "Lorvane(TM)", 5000), true, true},
        {"empty", {}, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<uint8_t> file = c.file;
        // The cut is made here because macro_file appends a body that would otherwise supply more
        // title bytes. 14 is the signature plus the length field, so the file ends after "Lett"
        // although its length says 5000.
        if (std::string(c.name) == "a title past the end of the file")
            file.resize(14 + 4);  // the four title bytes and nothing after
        EXPECT_EQ(macro_signature_ok(reader_of(file)), c.signature);
        EXPECT_EQ(macro_title(reader_of(file)).has_value(), c.title);
    }
}

// Runs the macro dialog in a keyboard session. Steps are queued before the dialog call, since that
// call does not return until a step closes the dialog.
class Macros : public ::testing::Test {
protected:
    // The running test's name goes into the session's name, which keeps the tests of this fixture
    // apart.
    Macros() : session(std::string("Macros.") + ::testing::UnitTest::GetInstance()->current_test_info()->name()) {}
    static void then(std::function<void(HWND)> act) {
        // `act` is copied into the queue, but variables it captures by reference must live until
        // the dialog call has returned. The active window is looked up when the step runs, because
        // the dialog does not exist yet when it is queued.
        lv::user::queue_script_step([act] { act(GetActiveWindow()); });
    }
    static void put(const std::string& path, const std::vector<uint8_t>& bytes, WORD attributes) {
        // The attributes are given at creation: 0x20 is the DOS archive bit, and 0x21 adds
        // read-only.
        WORD file = LVCREATEFILE(attributes, path.c_str());
        ASSERT_NE(file, 0) << path;
        LVWRITE(file, bytes.data(), static_cast<WORD>(bytes.size()));
        _lclose(static_cast<HFILE>(file));
    }
    // Reads the dialog's list box from top to bottom, so the tests compare the order of the
    // entries as well as their texts.
    static std::vector<std::string> listed(HWND d) {
        std::vector<std::string> out;
        const LRESULT n = SendDlgItemMessage(d, ID_MACRO_FILES, LB_GETCOUNT, 0, 0);
        for (LRESULT i = 0; i < n; ++i) {
            char text[100] = {};
            SendDlgItemMessage(d, ID_MACRO_FILES, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
            out.push_back(text);
        }
        return out;
    }
    lv::test::KeyboardSession session{"Macros", lv::test::LibraryDrive::FatImage};
};

TEST_F(Macros, TheDialogListsUnassignedMacroFilesAndAnAssignedMacroComesByKeyAndMenu) {
    auto& text = session.start_client(APPLICATION_TEXT);
    ASSERT_EQ(LVMAKEDIRECTORY("C:\\MACROS"), 0);
    put("C:\\MACROS\\LETTER.MAC", macro_file("Letter"), 0x20);
    put("C:\\MACROS\\UNTITLED.MAC", macro_file(""), 0x20);
    put("C:\\MACROS\\READONLY.MAC", macro_file("Read-only"), 0x21);
    put("C:\\MACROS\\OTHER.MAC", macro_file("Other", "Notepad"), 0x20);
    // Puts the current folder at the root, so the check after the dialog can tell whether the
    // dialog restored it.
    ASSERT_EQ(LVCHANGEDIRECTORY("C:\\"), 0);
    std::vector<std::string> first, key, second;
    then([&](HWND d) {
        first = listed(d);
        char t[40] = {};
        GetDlgItemText(d, ID_MACRO_KEY_TEXT, t, sizeof t);
        key.push_back(t);
        // Ok assigns the selected "Letter" with the proposed keystroke and ends the dialog, which
        // lets the call below return.
        lv::user::click_dialog_item(d, IDOK);  // the first entry is selected
    });
    LVASSIGNMACRODIALOG(APPLICATION_TEXT, text.window(), "C:\\MACROS");
    EXPECT_EQ(first, (std::vector<std::string>{"Letter", "C:\\MACROS\\UNTITLED.MAC"}))
        << "only signed files that are not read-only; an untitled one by its path";
    EXPECT_EQ(key, std::vector<std::string>{"^F1 "}) << "a free keystroke is proposed";
    char folder[64] = {};
    LVGETCURRENTDIR(0, folder);
    // DOS gives the current folder without drive or leading backslash, so the root is an empty
    // string.
    EXPECT_STREQ(folder, "") << "the current folder is back";

    char item[64] = {};
    // 0x0801 is the menu command of the first macro in TEXT's list.
    GetMenuString(GetMenu(text.window()), 0x0801, item, sizeof item, MF_BYCOMMAND);
    EXPECT_STREQ(item, "Letter\t^F1 ");
    // Scan code 59 is F1, so this types the ^F1 that the dialog proposed.
    session.press(text, 59, lv::user::CTRL);
    EXPECT_EQ(LVTRANSLATEMENUCOMMAND(APPLICATION_TEXT, text.window(), 0x0801), 1);
    // Both routes deliver the same path. The first number tells them apart: 0 for the keystroke
    // and 1 for the menu item.
    EXPECT_EQ(text.take(),
              (Messages{{Got::Macro, 0, 0, "C:\\MACROS\\LETTER.MAC"}, {Got::Macro, 1, 0, "C:\\MACROS\\LETTER.MAC"}}));

    then([&](HWND d) {
        second = listed(d);
        lv::user::click_dialog_item(d, IDCANCEL);
    });
    LVASSIGNMACRODIALOG(APPLICATION_TEXT, text.window(), "C:\\MACROS");
    EXPECT_EQ(second, std::vector<std::string>{"C:\\MACROS\\UNTITLED.MAC"}) << "the assigned one is not listed again";
    EXPECT_EQ(key_list_length(app_record(APPLICATION_TEXT)->macro_head), 1) << "Cancel adds nothing";
    // The path differs in drive and folder, yet the call returns 0, because the file name alone
    // decides whether a macro is already in the list.
    EXPECT_EQ(LVASSIGNMACROTOKEY(APPLICATION_TEXT, text.window(), "D:\\ELSE\\LETTER.MAC", 0, nullptr), 0)
        << "a macro of the same file name is not added twice";
}

TEST_F(Macros, AFolderWithoutMacroFilesLeavesOnlyCancel) {
    auto& text = session.start_client(APPLICATION_TEXT);
    ASSERT_EQ(LVMAKEDIRECTORY("C:\\EMPTY"), 0);
    // Both start as true, the opposite of what is expected, so the test fails if the step does not
    // run.
    bool ok_enabled = true, keystroke_enabled = true;
    then([&](HWND d) {
        ok_enabled = IsWindowEnabled(GetDlgItem(d, IDOK));
        keystroke_enabled = IsWindowEnabled(GetDlgItem(d, ID_MACRO_KEYSTROKE));
        lv::user::click_dialog_item(d, IDCANCEL);
    });
    LVASSIGNMACRODIALOG(APPLICATION_TEXT, text.window(), "C:\\EMPTY");
    EXPECT_FALSE(ok_enabled);
    EXPECT_FALSE(keystroke_enabled);
}

}  // namespace
