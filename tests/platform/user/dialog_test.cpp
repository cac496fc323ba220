/*
 * Builds a dialog template byte by byte, runs it as a modal dialog and checks the order of
 * messages, the keyboard handling and the result. The call that runs the dialog returns only after
 * it has ended, so each test queues its input beforehand as script steps that are carried out
 * while the dialog waits. The dialog procedure records what it sees in file-level variables, which
 * the tests read afterwards; the fixture empties the log and the change counter before each test.
 */
#include "platform/byte_io.h"
#include "tests/platform/user/user_fixture.h"

namespace {

constexpr INT16 ID_EDIT = 10, ID_OTHER = 3;

// A template: an edit, OK (default), Cancel and a third push button, all tab stops.
std::vector<uint8_t> test_template() {
    // Fields go in without padding and in a fixed order, because the reader finds each one only by
    // where the previous one ended.
    lv::ByteBuilder b;
    b.u32le(WS_POPUP | WS_CAPTION | WS_VISIBLE);
    // The number of items, which must match the calls of `item` below.
    b.u8(4);
    b.u16le(20);
    b.u16le(20);
    b.u16le(160);
    b.u16le(80);
    // Two empty strings, one zero byte each: no menu, and the standard dialog class.
    b.u8(0);
    b.u8(0);
    for (char c : std::string("Test"))
        b.u8(static_cast<uint8_t>(c));
    b.u8(0);
    // Appends one control. Its text ends with a null and is followed by the count of extra bytes,
    // so the next item starts right behind that count.
    auto item = [&](WORD x, WORD y, WORD cx, WORD cy, WORD id, DWORD style, uint8_t cls, const std::string& text) {
        b.u16le(x);
        b.u16le(y);
        b.u16le(cx);
        b.u16le(cy);
        b.u16le(id);
        b.u32le(style | WS_CHILD | WS_VISIBLE);
        // A class byte with the high bit set names a predefined class instead of starting a
        // string: 0x80 is a button, 0x81 an edit.
        b.u8(cls);
        for (char c : text)
            b.u8(static_cast<uint8_t>(c));
        b.u8(0);
        b.u8(0);  // no extra bytes
    };
    // The order of the items is the tab order. The edit comes first and so gets the initial focus;
    // the third button comes last, which is where Shift+Tab from the edit arrives.
    item(10, 10, 80, 12, ID_EDIT, WS_TABSTOP | WS_BORDER | ES_AUTOHSCROLL, 0x81, "");
    item(10, 40, 40, 14, IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON, 0x80, "OK");
    item(60, 40, 40, 14, IDCANCEL, WS_TABSTOP, 0x80, "Cancel");
    item(110, 40, 40, 14, ID_OTHER, WS_TABSTOP, 0x80, "&Other");
    return b.data();
}

std::vector<WORD>& dialog_log() {
    static std::vector<WORD> l;
    return l;
}
WPARAM g_init_focus = 0;
LPARAM g_init_param = 0;
int g_changes = 0;

BOOL test_dialog_proc(HWND dlg, WORD message, WPARAM wParam, LPARAM lParam) {
    // Commands of the buttons only: the edit's focus and change notices come and go.
    bool button = message == WM_COMMAND && (wParam == IDOK || wParam == IDCANCEL || wParam == ID_OTHER);
    // Only these messages are logged, so the last entry of a finished run is the button command
    // that closed it.
    if (message == WM_INITDIALOG || message == WM_PAINT || button)
        dialog_log().push_back(message);
    switch (message) {
    case WM_INITDIALOG:
        g_init_focus = wParam;
        g_init_param = lParam;
        // Nonzero lets the dialog manager set the focus to the control named in wParam; the
        // procedure has not moved it itself.
        return 1;
    case WM_COMMAND:
        if (wParam == ID_EDIT && HIWORD(static_cast<uint32_t>(lParam)) == EN_CHANGE)
            ++g_changes;
        // The button's id becomes the result of the dialog, so `run_dialog` returns IDOK, IDCANCEL
        // or ID_OTHER. Esc takes this way too, as it arrives as a command with IDCANCEL.
        if (wParam == IDOK || wParam == IDCANCEL || wParam == ID_OTHER)
            EndDialog(dlg, static_cast<INT16>(wParam));
        return 1;
    // Zero leaves the message to the dialog manager's default handling.
    default: return 0;
    }
}

class DialogTest : public lv::test::UserTest {
protected:
    void SetUp() override {
        UserTest::SetUp();
        dialog_log().clear();
        g_changes = 0;
        owner = make_window(0, 0, 300, 200, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    }
    INT16 run_dialog(LPARAM param = 0) {
        // The bytes stay in a local for the whole call, which lasts until the dialog has ended.
        auto bytes = test_template();
        return DialogBoxIndirect(0, bytes, owner, reinterpret_cast<FARPROC>(test_dialog_proc), param);
    }
    HWND owner = 0;
};

TEST_F(DialogTest, ModalDialogMessageOrderAndOwner) {
    bool owner_disabled = false;
    HWND edit_with_focus = 0;
    // Runs while the dialog is up, the only time when the disabled owner and the focus inside the
    // dialog can be seen. It closes the dialog with Esc; without that the run would not return.
    // The captured locals outlive it, since the dialog ends within this test.
    lv::user::queue_script_step([&] {
        owner_disabled = !IsWindowEnabled(owner);
        edit_with_focus = GetFocus();
        lv::user::press_key(SCAN_ESCAPE);
    });
    EXPECT_EQ(run_dialog(1234), IDCANCEL);
    // Asserted first, because the entries are then read by position.
    ASSERT_GE(dialog_log().size(), 3u);
    EXPECT_EQ(dialog_log().front(), WM_INITDIALOG);
    EXPECT_EQ(dialog_log()[1], WM_PAINT) << "shown and painted before any input is handled";
    EXPECT_EQ(dialog_log().back(), WM_COMMAND);
    EXPECT_EQ(g_init_param, 1234);
    EXPECT_NE(g_init_focus, 0) << "WM_INITDIALOG names the first tab stop";
    EXPECT_EQ(edit_with_focus, static_cast<HWND>(g_init_focus));
    EXPECT_TRUE(owner_disabled);
    EXPECT_TRUE(IsWindowEnabled(owner)) << "enabled again afterwards";
    EXPECT_EQ(GetActiveWindow(), owner);
}

TEST_F(DialogTest, DialogManagerKeys) {
    struct Case {
        const char* name;
        // Scan code and modifiers of each key, pressed in this order.
        std::vector<std::pair<BYTE, unsigned>> keys;
        INT16 result;
    };
    // Each case starts with the focus in the edit. Tab goes to OK and then to Cancel; Shift+Tab
    // goes back past the first control to the last.
    const Case cases[] = {
        {"Enter in the edit presses the default button", {{28, 0}}, IDOK},
        {"Esc is IDCANCEL", {{1, 0}}, IDCANCEL},
        {"Tab, Tab to Cancel, Enter presses the focused button", {{15, 0}, {15, 0}, {28, 0}}, IDCANCEL},
        {"Shift+Tab wraps to the last tab stop", {{15, lv::user::SHIFT}, {28, 0}}, ID_OTHER},
        {"Alt+O presses the button with that mnemonic", {{24, lv::user::ALT}}, ID_OTHER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lv::user::queue_script_step([&] {
            for (auto [scan, mods] : c.keys)
                lv::user::press_key(scan, mods);
        });
        EXPECT_EQ(run_dialog(), c.result);
        // A step left over would run in the next case's dialog, so each case must use up its own.
        EXPECT_EQ(lv::user::pending_script_steps(), 0u);
    }
}

TEST_F(DialogTest, TypingInTheEditNotifiesEachChange) {
    std::string text;
    // Two steps, so that the typed characters have reached the edit before the second one reads
    // its text.
    lv::user::queue_script_step([] { lv::user::type_text("a:B"); });
    lv::user::queue_script_step([&] {
        // The focus is in the edit, a direct child of the dialog, so its parent is the dialog's
        // handle.
        HWND dlg = GetParent(GetFocus());
        char buffer[16];
        GetDlgItemText(dlg, ID_EDIT, buffer, sizeof buffer);
        text = buffer;
        // Pressed after the text has been copied, so it shows in the count of changes but not in
        // `text`.
        lv::user::press_key(14);  // Backspace
        lv::user::press_key(1);
    });
    EXPECT_EQ(run_dialog(), IDCANCEL);
    EXPECT_EQ(text, "a:B");
    EXPECT_EQ(g_changes, 4) << "three characters and one Backspace";
}

TEST_F(DialogTest, ScriptThatEndsWhileTheDialogWaitsFailsClearly) {
    try {
        // No step is queued, so the wait for input has to end in an exception that passes out
        // through the dialog call. FAIL is reached only if the dialog returns after all.
        run_dialog();
        FAIL() << "the dialog cannot end without input";
    } catch (const lv::user::ScriptEnded& e) {
        EXPECT_NE(std::string(e.what()).find("waits for input"), std::string::npos);
    }
}

}  // namespace
