/*
 * Drives the print settings dialog from inside its own modal loop and checks both what it shows
 * and what it stores. Each test hands run() a function that inspects and changes the open dialog;
 * run() queues it, opens the dialog and then closes it with OK or Cancel. Afterwards the test
 * reads the settings record and the device= entry of WIN.INI, which OK must update and Cancel must
 * leave alone. Controls are set by message, so a notification has to be sent by hand wherever the
 * control itself would not send one.
 */
#include "print/print_settings_dialog.h"

#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "platform/byte_io.h"
#include "platform/kernel/profile.h"
#include "platform/user/controls.h"
#include "platform/user/dialog.h"
#include "platform/user/message_queue.h"
#include "platform/user/messages.h"
#include "platform/user/task.h"
#include "platform/user/window.h"
#include "print/print_settings_layout.h"
#include "print/printers.h"
#include "tests/support/printers.h"
#include "tests/support/windows_harness.h"

namespace {

// LB_GETTEXT copies without being told the buffer's size, so the items listed here have to be
// shorter than 64 characters.
std::vector<std::string> list_items(HWND dialog, INT16 id) {
    std::vector<std::string> items;
    LRESULT n = SendDlgItemMessage(dialog, id, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
        char text[64] = "";
        SendDlgItemMessage(dialog, id, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        items.push_back(text);
    }
    return items;
}

// "(none)" keeps a list without a selection distinct from one whose selected text is empty.
std::string selection(HWND dialog, INT16 id) {
    char text[64] = "";
    return LVGETCURRENTSELECTION(dialog, id, text) ? text : "(none)";
}

// Sends what a control sends its parent in the 16-bit layout: the id in wParam, the window handle
// in the low word of lParam and the notification in the high word. Notification 0 is a button
// click.
void command(HWND dialog, INT16 id, WORD notification) {
    SendMessage(dialog, WM_COMMAND, static_cast<WPARAM>(id),
                static_cast<LPARAM>(MAKELONG(GetDlgItem(dialog, id), notification)));
}

class PrintSettingsDialogTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_windows = std::make_unique<lv::test::WindowsHarness>(
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        lv::test::install_printer_drivers(m_windows->library().c_root() / "WINDOWS");
        lv::print::forget_print_settings();
        // The order under [devices] is the order in the dialog's list, so index 1 is Dot Matrix.
        // PostScript is the default.
        std::ofstream(m_windows->library().c_root() / "WINDOWS" / "WIN.INI", std::ios::binary)
            << "[windows]\r\ndevice=PostScript,PSPRINT,LPT1:\r\n[devices]\r\nPostScript=PSPRINT,LPT1:\r\n"
               "Dot Matrix=DOTPRINT,LPT2:\r\n";
        m_owner = m_windows->make_client_window("TEXT");
    }
    void TearDown() override {
        // The strings stored by OK are reachable only through the record, so they are freed before
        // it is forgotten. After Cancel both values are 0.
        lv::ByteReader in({LVGETPRINTERSETS(), PRINTSET_SIZE});
        lv::print::free_string(in.u32le(PRINTSET_PRINTER));
        lv::print::free_string(in.u32le(PRINTSET_HEADER));
        lv::print::forget_print_settings();
        m_windows.reset();
    }
    // Runs the dialog; `inspect` sees it open, then `close` (IDOK or IDCANCEL) ends it.
    INT16 run(std::function<void(HWND)> inspect, INT16 close) {
        // The step is queued before the dialog opens because LVSETPRINTPARAMETERS returns only
        // once the dialog is closed. By the time the step runs, the dialog is the active window.
        lv::user::queue_script_step([=] {
            HWND dialog = GetActiveWindow();
            inspect(dialog);
            command(dialog, close, 0);
        });
        return LVSETPRINTPARAMETERS(m_owner);
    }

    std::unique_ptr<lv::test::WindowsHarness> m_windows;
    HWND m_owner = 0;
};

TEST_F(PrintSettingsDialogTest, ListsPrintersFontsAndWidenedRasterSizesAndStoresTheChoice) {
    INT16 result = run(
        [](HWND d) {
            EXPECT_EQ(list_items(d, PS_ID_PRINTERS), (std::vector<std::string>{"PostScript", "Dot Matrix"}));
            EXPECT_EQ(selection(d, PS_ID_PRINTERS), "PostScript");
            char port[64];
            GetDlgItemText(d, PS_ID_PORT, port, sizeof port);
            EXPECT_STREQ(port, "Primary   Parallel port");
            EXPECT_EQ(list_items(d, PS_ID_FONTS), std::vector<std::string>{"Courier"});
            // PostScript's resident sizes stay as they are.
            EXPECT_EQ(list_items(d, PS_ID_SIZES),
                      (std::vector<std::string>{"8", "9", "10", "11", "12", "14", "18", "24"}));
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, PS_ID_DRAFT))) << "PostScript has no draft mode";
            EXPECT_TRUE(IsDlgButtonChecked(d, PS_ID_NLQ));
            EXPECT_EQ(GetDlgItemInt(d, PS_ID_TOP, nullptr, FALSE16), 4);
            // The header text can be edited only while the header box is ticked, and it starts
            // unticked.
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, PS_ID_HEADER)));

            // The dot-matrix printer: its raster face at 12 and 24 dots, widened by whole factors.
            SendDlgItemMessage(d, PS_ID_PRINTERS, LB_SETCURSEL, 1, 0);
            // LB_SETCURSEL does not notify the parent. Without this message the port, fonts and
            // sizes would still be those of PostScript.
            command(d, PS_ID_PRINTERS, LBN_SELCHANGE);
            GetDlgItemText(d, PS_ID_PORT, port, sizeof port);
            EXPECT_STREQ(port, "Secondary Parallel port");
            EXPECT_EQ(list_items(d, PS_ID_FONTS), std::vector<std::string>{"Roman"});
            // At 120 dpi, 12 dots are 7.2 points and 24 dots are 14.4. Factors 1 to 8 of both
            // faces, with duplicates merged and fractions cut, give this list: 3 * 7.2 = 21.6
            // shows as 21, and 8 * 14.4 = 115.2 as 115.
            EXPECT_EQ(list_items(d, PS_ID_SIZES), (std::vector<std::string>{"7", "14", "21", "28", "36", "43", "50",
                                                                            "57", "72", "86", "100", "115"}));
            EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, PS_ID_DRAFT)));
            CheckRadioButton(d, PS_ID_DRAFT, PS_ID_NLQ, PS_ID_DRAFT);
            SendDlgItemMessage(d, PS_ID_SIZES, LB_SETCURSEL, 1, 0);  // 14 points
            CheckDlgButton(d, PS_ID_HEADER_ON, 1);
            // Ticking the box by message sends no click either; the click is what lets the dialog
            // react to the new state.
            command(d, PS_ID_HEADER_ON, 0);
            SetDlgItemText(d, PS_ID_HEADER, "Minutes");
            CheckDlgButton(d, PS_ID_LINE_NUMBERS, 1);
            CheckDlgButton(d, PS_ID_DOUBLE_SPACING, 1);
            SetDlgItemText(d, PS_ID_BOTTOM, "6");

            // Variable pitch lists no fixed face.
            CheckRadioButton(d, PS_ID_FIXED, PS_ID_VARIABLE, PS_ID_VARIABLE);
            command(d, PS_ID_VARIABLE, 0);
            EXPECT_TRUE(list_items(d, PS_ID_FONTS).empty());
            CheckRadioButton(d, PS_ID_FIXED, PS_ID_VARIABLE, PS_ID_FIXED);
            command(d, PS_ID_FIXED, 0);
            // The font list was emptied and filled again by the change of pitch, so the size is
            // picked anew before OK.
            SendDlgItemMessage(d, PS_ID_SIZES, LB_SETCURSEL, 1, 0);
        },
        IDOK);
    EXPECT_EQ(result, 1);
    lv::ByteReader in({LVGETPRINTERSETS(), PRINTSET_SIZE});
    EXPECT_STREQ(lv::print::string_at(in.u32le(PRINTSET_PRINTER)), "Dot Matrix");
    EXPECT_STREQ(lv::print::string_at(in.u32le(PRINTSET_HEADER)), "Minutes");
    EXPECT_EQ(in.u8(PRINTSET_POINT_SIZE), 14);
    LOGFONT f = lv::print::read_logfont({LVGETPRINTERSETS() + PRINTSET_FONT, LOGFONT_SIZE});
    EXPECT_STREQ(f.lfFaceName, "Roman");
    // The height comes from the 14 points shown in the list, not from the 24-dot face behind them:
    // 14 * 120 / 72 is 23 in whole numbers.
    EXPECT_EQ(f.lfHeight, 14 * 120 / 72);
    EXPECT_EQ(f.lfPitchAndFamily, FIXED_PITCH);
    // Equality, not a bit test: the near-letter quality flag must be absent, which is how draft is
    // stored.
    EXPECT_EQ(in.u16le(PRINTSET_FLAGS), PRINT_FLAG_DOUBLE_SPACING) << "draft, double spacing";
    EXPECT_EQ(in.u16le(PRINTSET_LINE_NUMBERS), 1);
    EXPECT_EQ(in.u16le(PRINTSET_TOP_MARGIN), 4);
    // Only the bottom margin was typed in; the top one above keeps the dialog's initial 4.
    EXPECT_EQ(in.u16le(PRINTSET_BOTTOM_MARGIN), 6);
    char device[64];
    GetProfileString("windows", "device", "", device, sizeof device);
    EXPECT_STREQ(device, "Dot Matrix,DOTPRINT,LPT2:") << "the chosen printer becomes the default";
}

TEST_F(PrintSettingsDialogTest, CancelStoresNothingAndNoTopMarginMeansNoHeader) {
    INT16 result = run(
        [](HWND d) {
            CheckDlgButton(d, PS_ID_HEADER_ON, 1);
            SetDlgItemText(d, PS_ID_HEADER, "Kept text");
            // The header is printed in the top margin, so a margin of 0 unticks and disables it.
            // An edit control reports a text set this way by itself, so no command() is needed.
            SetDlgItemText(d, PS_ID_TOP, "0");  // EN_CHANGE
            EXPECT_FALSE(IsDlgButtonChecked(d, PS_ID_HEADER_ON));
            EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, PS_ID_HEADER_ON)));
            // Any room at the top enables the header again, and the tick returns because the text
            // field is not empty.
            SetDlgItemText(d, PS_ID_TOP, "3");
            EXPECT_TRUE(IsDlgButtonChecked(d, PS_ID_HEADER_ON)) << "the header text is still there";
            EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, PS_ID_HEADER_ON)));
        },
        IDCANCEL);
    EXPECT_EQ(result, 0);
    lv::ByteReader in({LVGETPRINTERSETS(), PRINTSET_SIZE});
    // 0 means that no string was ever stored, so Cancel has not even left an allocation behind.
    EXPECT_EQ(in.u32le(PRINTSET_PRINTER), 0u);
    EXPECT_EQ(in.u32le(PRINTSET_HEADER), 0u);
    char device[64];
    GetProfileString("windows", "device", "", device, sizeof device);
    EXPECT_STREQ(device, "PostScript,PSPRINT,LPT1:");
}

}  // namespace
