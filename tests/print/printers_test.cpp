/*
 * Checks the functions that turn WIN.INI's printer entries into lists, port descriptions, device
 * contexts and driver settings. Each test writes its own WIN.INI into the harness's Windows
 * folder, sometimes several in turn, and calls the functions straight after, so each call has to
 * see the current text. An entry has the form name=driver,port, with the default printer under
 * [windows] device=. The driver set-up test goes further: what the driver's dialog stores for a
 * port is read back by the orientation test.
 */
#include "print/printers.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/gdi/printer.h"
#include "platform/printers/environment.h"
#include "platform/user/keyboard_input.h"
#include "tests/support/printers.h"
#include "tests/support/windows_harness.h"

namespace {

class PrintersTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_windows = std::make_unique<lv::test::WindowsHarness>(
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        lv::test::install_printer_drivers(windows_folder());
    }
    void TearDown() override { m_windows.reset(); }
    std::filesystem::path windows_folder() { return m_windows->library().c_root() / "WINDOWS"; }
    void write_win_ini(const std::string& text) {
        std::ofstream(windows_folder() / "WIN.INI", std::ios::binary) << text;
    }

    std::unique_ptr<lv::test::WindowsHarness> m_windows;
};

// One entry for each way a port can be written: two ports after commas, none in either case, lower
// case, two ports parted by a space, serial, and a file.
const char* const SEVERAL_PRINTERS =
    "[windows]\r\ndevice=Dots,DOTPRINT,None\r\n"
    "[devices]\r\nPostScript=PSPRINT,LPT1:,COM1:\r\nDots=DOTPRINT,None\r\nPlotter=PLOT,none\r\n"
    "Second=PSPRINT,LPT2:\r\nSpaced=PSPRINT,lpt3: COM2:\r\nSerial=PSPRINT,COM2:\r\nOnFile=PSPRINT,FILE:\r\n";

// Splits a list of NUL-terminated names that ends with an empty name, and keeps that last empty
// name in the result.
std::vector<std::string> names_in(const char* list) {
    std::vector<std::string> names;
    for (const char* p = list;; p += std::strlen(p) + 1) {
        names.push_back(p);
        // The first name is empty when there is no default printer, so an empty name ends the list
        // only from the second on: "", "PostScript", "" is read whole.
        if (!*p && names.size() > 1)
            break;
        // Stops the walk on a list that lacks its empty last name.
        if (names.size() > 64)
            break;
    }
    return names;
}

TEST_F(PrintersTest, ListStartsWithTheDefaultAndLeavesOutPrintersWithoutAPort) {
    write_win_ini(SEVERAL_PRINTERS);
    char buffer[PRINTER_LIST_SIZE];
    DWORD result = LVGETPRINTERLIST(buffer);
    EXPECT_EQ(HIWORD(result), 1);
    // The low word counts all the names under [devices] with a NUL after each, shown here as
    // spaces: 51 + 1 = 52. Plotter is included, so this is not the length of the list in the
    // buffer.
    EXPECT_EQ(LOWORD(result), std::strlen("PostScript Dots Plotter Second Spaced Serial OnFile") + 1);
    // The default stands first though its port is None; Plotter's "none" leaves it out.
    EXPECT_EQ(names_in(buffer),
              (std::vector<std::string>{"Dots", "PostScript", "Second", "Spaced", "Serial", "OnFile", ""}));

    write_win_ini("[devices]\r\nPostScript=PSPRINT,LPT1:\r\n");
    result = LVGETPRINTERLIST(buffer);
    // Without a device= entry the high word is 0 and the default's place at the front is kept as
    // an empty name.
    EXPECT_EQ(HIWORD(result), 0);
    EXPECT_EQ(names_in(buffer), (std::vector<std::string>{"", "PostScript", ""}));

    // Many printers: the list is cut to the buffer and still ends with its empty name.
    std::string many = "[devices]\r\n";
    // With their NULs these names take 10 * 17 + 50 * 18 = 1070 bytes. With the empty first and
    // last names they make at most 62 entries, within the limit of names_in.
    for (int i = 0; i < 60; ++i)
        many += "Printer number " + std::to_string(i) + "=PSPRINT,LPT1:\r\n";
    write_win_ini(many);
    // The 16 marks beyond the stated size would be overwritten if the list ran past its buffer.
    std::vector<char> guarded(PRINTER_LIST_SIZE + 16, '#');
    LVGETPRINTERLIST(guarded.data());
    EXPECT_EQ(std::string(guarded.data() + PRINTER_LIST_SIZE, 16), std::string(16, '#'));
    auto names = names_in(guarded.data());
    EXPECT_EQ(names.back(), "");
    EXPECT_GT(names.size(), 20u);
}

TEST_F(PrintersTest, PortsAreDescribedInWords) {
    write_win_ini(SEVERAL_PRINTERS);
    struct Case {
        const char* printer;
        const char* expect;
    };
    // Only the first port counts, whether a comma or a space follows it, and case is ignored.
    // Words are padded so that "port" starts in the same column; FILE: passes through, None comes
    // out in capitals and an unknown printer gives an empty text.
    const Case cases[] = {
        {"PostScript", "Primary   Parallel port"},
        {"Second", "Secondary Parallel port"},
        {"Spaced", "Tertiary  Parallel port"},
        {"Serial", "Secondary Serial   port"},
        {"OnFile", "FILE:"},
        {"Dots", "NONE"},
        {"Missing", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.printer);
        char out[PORT_TEXT_SIZE] = "";
        LVGETEXTPORT(c.printer, out);
        EXPECT_STREQ(out, c.expect);
    }
    // The colon is optional too.
    write_win_ini("[devices]\r\nS=PSPRINT,com1\r\n");
    char out[PORT_TEXT_SIZE];
    LVGETEXTPORT("S", out);
    EXPECT_STREQ(out, "Primary   Serial   port");
}

TEST_F(PrintersTest, PrinterDcsComeFromTheNamedOrDefaultPrinter) {
    write_win_ini(
        "[windows]\r\ndevice=Office,PSPRINT,LPT1:\r\n[devices]\r\nOffice=PSPRINT,LPT1:\r\n"
        "Gone=NODRIVER,LPT1:\r\nEmpty=\r\n");
    HDC dc = LVCREATEPRINTERDC("Office");
    ASSERT_NE(dc, 0);
    // The width of 2400 dots shows that the DC really belongs to the PostScript driver.
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 2400);
    DeleteDC(dc);
    dc = LVCREATEPRINTERDC(nullptr);
    EXPECT_NE(dc, 0);
    DeleteDC(dc);
    // Three ways to fail, each giving 0 and leaving no DC: a driver file that is not there, an
    // entry without driver or port, and a name that is not listed.
    EXPECT_EQ(LVCREATEPRINTERDC("Gone"), 0);
    EXPECT_EQ(LVCREATEPRINTERDC("Empty"), 0);
    EXPECT_EQ(LVCREATEPRINTERDC("Nobody"), 0);
    write_win_ini("[windows]\r\ndevice=\r\n");
    EXPECT_EQ(LVCREATEPRINTERDC(nullptr), 0);
    EXPECT_EQ(lv::gdi::live_dcs(), 0u);
}

TEST_F(PrintersTest, DriverSetUpStoresTheEnvironmentThatTheParityTestReads) {
    write_win_ini(
        "[devices]\r\nOffice=PSPRINT,LPT1:,COM1:\r\nGone=NODRIVER,LPT2:\r\nLib=..\\LORVANE\\LORVANE,LPT3:\r\n");
    char port[PORT_TEXT_SIZE] = "";
    // The key is queued first because the driver's dialog runs inside LVSETDEVICEMODE. The answer
    // is 1 for Escape as well as for Enter: it says that the driver's set-up ran, not that
    // anything was stored.
    lv::user::press_key(SCAN_ESCAPE);
    EXPECT_EQ(LVSETDEVICEMODE(0, "Office", port), 1);
    EXPECT_STREQ(port, "LPT1:");
    uint8_t block[64];
    EXPECT_EQ(GetEnvironment("LPT1:", block, sizeof block), 0) << "Cancel stores nothing";
    lv::user::press_key(SCAN_ENTER);
    EXPECT_EQ(LVSETDEVICEMODE(0, "Office", port), 1);
    // The environment is kept under the port's name, not the printer's, and the block begins with
    // the device name.
    ASSERT_EQ(GetEnvironment("LPT1:", block, sizeof block), 40);
    EXPECT_STREQ(reinterpret_cast<char*>(block), "Office");
    EXPECT_EQ(lv::print::environment_parity("Office"), 0) << "portrait";
    // These calls fail before any dialog opens, so no key is queued for them.
    EXPECT_EQ(LVSETDEVICEMODE(0, "Gone", port), 0);
    EXPECT_EQ(LVSETDEVICEMODE(0, "Lib", port), 0) << "a module without DEVICEMODE";
    EXPECT_EQ(LVSETDEVICEMODE(0, "Nobody", port), 0);

    struct Case {
        const char* name;
        std::vector<uint8_t> block;
        int expect;
    };
    auto landscape = lv::printers::write_environment("Office", {lv::printers::ORIENTATION_LANDSCAPE, 0, 0});
    auto other = lv::printers::write_environment("Other", {lv::printers::ORIENTATION_LANDSCAPE, 0, 0});
    std::vector<uint8_t> exactly32(landscape.begin(), landscape.begin() + 32);
    std::vector<uint8_t> one_more(landscape.begin(), landscape.begin() + 33);
    // A block counts only if it carries the printer's own name and is longer than 32 bytes. The
    // same landscape block gives 0 when cut to 32 bytes and 1 when cut to 33.
    const Case cases[] = {{"landscape", landscape, 1},
                          {"another device's block", other, 0},
                          {"exactly 32 bytes", exactly32, 0},
                          {"33 bytes, the landscape bit in them", one_more, 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetEnvironment("LPT1:", c.block.data(), static_cast<WORD>(c.block.size()));
        EXPECT_EQ(lv::print::environment_parity("Office"), c.expect);
    }
    // LPT1: still holds the last landscape block, but Gone prints to LPT2:, so the answer is 0.
    EXPECT_EQ(lv::print::environment_parity("Gone"), 0) << "nothing stored for its port";
}

TEST_F(PrintersTest, CountBitsAndTheSettingsRecord) {
    // 0x03 has two bits set, 0x80 one and 0xFF eight: 3 for the first two bytes, 11 for all three.
    const BYTE bytes[] = {0x03, 0x80, 0xFF};
    EXPECT_EQ(LVCOUNTBITS(bytes, 2), 3);
    EXPECT_EQ(LVCOUNTBITS(bytes, 3), 11);
    EXPECT_EQ(LVCOUNTBITS(bytes, 0), 0);
    BYTE* record = LVGETPRINTERSETS();
    ASSERT_NE(record, nullptr);
    // Every call gives the same record, so a value written through one pointer can be read through
    // the next.
    EXPECT_EQ(record, LVGETPRINTERSETS());
}

}  // namespace
