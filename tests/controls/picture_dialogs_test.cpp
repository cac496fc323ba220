// The library's own dialog templates that name the picture classes, made from the library
// file: the controls get whole rows and fit the dialog, and a picture list answers the arrow
// keys through the dialog manager.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/picture_controls.h"
#include "platform/kernel/module.h"
#include "platform/kernel/resource.h"
#include "platform/user/dialog.h"
#include "platform/user/keyboard_input.h"
#include "platform/user/message_queue.h"
#include "platform/user/paint.h"
#include "platform/user/window.h"
#include "tests/controls/picture_fixture.h"
#include "tests/support/windows_harness.h"

namespace {

// Static storage that recording_proc can reach without a fixture. It outlives a test, so a test
// that counts entries clears it first.
std::vector<LPARAM>& dialog_commands() {
    static std::vector<LPARAM> c;
    return c;
}

// Keeps the whole lParam, which holds both the control's handle and the notification code.
// Returning 0 for everything but WM_INITDIALOG leaves those messages to the dialog manager's
// default handling.
BOOL recording_proc(HWND, WORD message, WPARAM, LPARAM lParam) {
    if (message == WM_COMMAND)
        dialog_commands().push_back(lParam);
    return message == WM_INITDIALOG ? 1 : 0;
}

TEST(PictureDialogs, TheLibrarysTemplatesGetWholeRowsThatFitTheirDialog) {
    lv::test::WindowsHarness windows("picture_dialogs_rows");
    ASSERT_EQ(LVDLGREGISTERCLASS(), 1);
    const WORD h = lv::test::default_row_height();
    struct Case {
        WORD dialog;
        std::vector<INT16> lists, menus;
    };
    // Template 107 holds two listing sets, so each kind of control appears twice with neighbouring
    // ids, such as 912 and 913. Template 104 has a list and no menus.
    const Case cases[] = {{101, {912}, {906, 909}}, {104, {912}, {}}, {107, {912, 913}, {906, 909, 907, 910}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dialog);
        HWND dlg = CreateDialog(windows.library_instance(), MAKEINTRESOURCE(c.dialog), 0,
                                reinterpret_cast<FARPROC>(recording_proc));
        ASSERT_NE(dlg, 0);
        RECT d;
        GetWindowRect(dlg, &d);
        auto check = [&](INT16 id, const char* cls, bool list) {
            SCOPED_TRACE(id);
            HWND control = GetDlgItem(dlg, id);
            ASSERT_NE(control, 0);
            EXPECT_EQ(lv::user::window_class(control), cls);
            RECT cr, wr;
            GetClientRect(control, &cr);
            GetWindowRect(control, &wr);
            if (list) {
                // A client area starts at 0, so its bottom is its height. A height of 0 would also
                // divide evenly by h, which is why the next check asks for more than 0.
                EXPECT_EQ(cr.bottom % h, 0) << "whole rows";
                EXPECT_GT(cr.bottom, 0);
            } else {
                EXPECT_EQ(cr.bottom, h) << "one row";
            }
            // Both rectangles come from GetWindowRect in screen coordinates, borders included, so
            // they can be compared directly.
            EXPECT_LE(wr.bottom, d.bottom) << "the dialog holds the control";
            EXPECT_LE(wr.right, d.right);
        };
        for (INT16 id : c.lists)
            check(id, PICTURE_LIST_CLASS, true);
        for (INT16 id : c.menus)
            check(id, PICTURE_MENU_CLASS, false);
        DestroyWindow(dlg);
    }
}

TEST(PictureDialogs, ArrowKeysReachAListThroughTheDialogManager) {
    lv::test::WindowsHarness windows("picture_dialogs_keys");
    ASSERT_EQ(LVDLGREGISTERCLASS(), 1);
    dialog_commands().clear();
    HWND dlg = CreateDialog(windows.library_instance(), MAKEINTRESOURCE(104), 0,
                            reinterpret_cast<FARPROC>(recording_proc));
    ASSERT_NE(dlg, 0);
    HWND list = GetDlgItem(dlg, 912);
    for (const char* name : {"WRITE.EXE", "PAINT.EXE", "CALC.EXE"})
        ASSERT_EQ(SendMessage(list, BLM_ADDITEMBYID, 8, reinterpret_cast<LPARAM>(name)), 0);
    SendMessage(list, BLM_REDRAW, 0, 0);
    // Keyboard input goes to the window with the focus, so this has to come before the key
    // presses.
    SetFocus(list);
    lv::user::press_key(SCAN_DOWN);
    lv::user::press_key(SCAN_DOWN);
    MSG msg;
    // IsDialogMessage normally uses the arrow keys to move the focus between controls; a control
    // keeps them only by asking for them. Skipping this call would let the test pass without
    // trying that.
    while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE))
        if (!IsDialogMessage(dlg, &msg)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
    EXPECT_EQ(GetFocus(), list) << "the arrows stayed with the list";
    // Rows count from 0: two presses end on row 2, CALC.EXE, so the first press already moves on
    // from row 0.
    EXPECT_EQ(SendMessage(list, BLM_GETSELECTION, 0, 0), 2);
    char text[16];
    SendMessage(list, BLM_GETTEXT, 2, reinterpret_cast<LPARAM>(text));
    EXPECT_STREQ(text, "CALC.EXE");
    int changes = 0;
    // Counts only selection changes sent by this list, with the code in the high word and the
    // handle in the low word. Two presses must give exactly two.
    for (LPARAM l : dialog_commands())
        changes += HIWORD(static_cast<uint32_t>(l)) == BLN_SELCHANGE && LOWORD(static_cast<uint32_t>(l)) == list;
    EXPECT_EQ(changes, 2);
    DestroyWindow(dlg);
}

}  // namespace
