/*
 * Drives a PostScript printer DC through the Windows GDI calls and judges it by the file connected
 * to the port LPT1:. The fixture installs the drivers and connects the port before each test; a
 * job then runs as CreateDC, STARTDOC, text, NEWFRAME for each page, ENDDOC, DeleteDC. The tests
 * cover a finished two-page job, jobs that are cancelled or refused, and the driver's answers
 * about escapes, fonts and stored settings.
 */
#include "platform/gdi/printer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi/font.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/module.h"
#include "platform/printers/environment.h"
#include "tests/support/library_fixture.h"
#include "tests/support/printers.h"

namespace {

class PrinterDcTest : public lv::test::LibraryTest {
protected:
    // The base class goes first because the driver directory and the port file both lie under the
    // library's C root.
    void SetUp() override {
        LibraryTest::SetUp();
        lv::test::install_printer_drivers(library().c_root() / "WINDOWS");
        m_port_file = library().c_root() / "port.ps";
        lv::gdi::connect_port("LPT1:", m_port_file);
    }
    // Undoes SetUp in reverse: the GDI state, port connections included, goes before the library
    // fixture beneath it.
    void TearDown() override {
        lv::gdi::reset_gdi();
        LibraryTest::TearDown();
    }
    // Passes no initialisation data, so a set-up stored with SetEnvironment decides the page. The
    // caller owns the DC and must delete it, or the live_dcs checks fail.
    HDC postscript_dc() { return CreateDC("PSPRINT", "PostScript", "LPT1:", nullptr); }
    // The count is the title's length without its terminating zero. The tests expect 1 when the
    // job opens and SP_ERROR when the port refuses it.
    static INT16 start(HDC dc, const char* title) {
        return Escape(dc, STARTDOC, static_cast<INT16>(std::strlen(title)), title, nullptr);
    }
    static void text(HDC dc, INT16 x, INT16 y, const char* s) {
        TextOut(dc, x, y, s, static_cast<INT16>(std::strlen(s)));
    }

    // Whether this file exists is how the tests tell a delivered job from a dropped one.
    std::filesystem::path m_port_file;
};

TEST_F(PrinterDcTest, PagesReachThePortAsPostScriptThatGhostscriptReads) {
    HDC dc = postscript_dc();
    ASSERT_NE(dc, 0);
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 2400);  // Letter, a quarter inch off each edge, 300 dpi
    EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 3150);
    EXPECT_EQ(GetDeviceCaps(dc, LOGPIXELSY), 300);
    EXPECT_EQ(GetDeviceCaps(dc, TECHNOLOGY), DT_RASPRINTER);

    LOGFONT request;
    // At 300 dots an inch, 100 dots are a third of an inch, and 72 / 3 = 24 points.
    request.lfHeight = 100;  // 24 points
    std::strcpy(request.lfFaceName, "Courier");
    HFONT font = CreateFontIndirect(&request);
    ASSERT_NE(font, 0);
    ASSERT_EQ(start(dc, "Two pages"), 1);
    text(dc, 0, 0, "First (page) \\ \xC4pfel");
    // Only text drawn after this uses the 100-dot Courier; the line above was drawn in the DC's
    // initial font. The old font is kept so that it can be selected again before this one is
    // deleted.
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRIC tm;
    GetTextMetrics(dc, &tm);
    EXPECT_EQ(tm.tmHeight, 100);
    EXPECT_EQ(tm.tmAveCharWidth, 60);
    // Fixed pitch: four characters of 60 dots each give 240, the width being in the low word.
    EXPECT_EQ(LOWORD(GetTextExtent(dc, "abcd", 4)), 240);
    text(dc, 600, 1500, "big middle");
    ASSERT_EQ(Escape(dc, NEWFRAME, 0, nullptr, nullptr), 1);
    text(dc, 0, 3000, "Second page bottom");
    ASSERT_EQ(Escape(dc, NEWFRAME, 0, nullptr, nullptr), 1);
    EXPECT_FALSE(std::filesystem::exists(m_port_file)) << "the spooler writes at the end of the document";
    ASSERT_EQ(Escape(dc, ENDDOC, 0, nullptr, nullptr), 1);
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);

    std::string pages = lv::test::postscript_text(m_port_file);
    EXPECT_EQ(lv::test::pdf_pages(m_port_file), 2);
    // A form feed parts the pages in the extracted text, so everything before the first one
    // belongs to page one.
    size_t feed = pages.find('\f');
    ASSERT_NE(feed, std::string::npos) << pages;
    std::string first = pages.substr(0, feed), second = pages.substr(feed);
    EXPECT_NE(first.find("First (page) \\ \xC3\x84pfel"), std::string::npos) << first;  // ANSI in, UTF-8 out
    EXPECT_NE(first.find("big middle"), std::string::npos) << first;
    EXPECT_LT(first.find("First"), first.find("big middle"));
    EXPECT_NE(second.find("Second page bottom"), std::string::npos) << second;
}

TEST_F(PrinterDcTest, ACancelledOrRefusedDocumentLeavesNothingAtThePort) {
    struct Case {
        const char* name;
        bool connected;
        bool abort_proc_stops;
        INT16 cancel;  // ABORTDOC, or 0 to let the abort procedure stop the job
        INT16 start_result, frame_result;
    };
    const Case cases[] = {
        {"ABORTDOC after a page", true, false, ABORTDOC, 1, 1},
        {"the abort procedure stops the spooler", true, true, 0, 1, SP_APPABORT},
        {"a port with nothing behind it", false, false, 0, SP_ERROR, SP_ERROR},
    };
    // Static so that the lambda below can read it without a capture; a lambda with captures would
    // not convert to a plain ABORTPROC.
    static int stops_at = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clears any file from an earlier pass, so the check at the end speaks for this case
        // alone. Removing a missing file is no error.
        std::filesystem::remove(m_port_file);
        if (!c.connected)
            lv::gdi::connect_port("LPT1:", "");
        HDC dc = postscript_dc();
        ASSERT_NE(dc, 0);
        stops_at = c.abort_proc_stops ? 1 : 0;
        ABORTPROC proc = [](HDC, INT16) -> BOOL { return stops_at ? 0 : 1; };
        EXPECT_EQ(Escape(dc, SETABORTPROC, 0, reinterpret_cast<const void*>(proc), nullptr), 1);
        EXPECT_EQ(start(dc, "cancelled"), c.start_result);
        text(dc, 0, 0, "never printed");
        EXPECT_EQ(Escape(dc, NEWFRAME, 0, nullptr, nullptr), c.frame_result);
        if (c.cancel) {
            EXPECT_EQ(Escape(dc, c.cancel, 0, nullptr, nullptr), 1);
        }
        // By now the job has ended in each case: by ABORTDOC, by the abort procedure during
        // NEWFRAME, or because STARTDOC never opened it.
        EXPECT_EQ(Escape(dc, ENDDOC, 0, nullptr, nullptr), SP_ERROR) << "no document is open any more";
        DeleteDC(dc);
        EXPECT_FALSE(std::filesystem::exists(m_port_file));
        // Reconnects the port for the next pass, since a case may have disconnected it.
        lv::gdi::connect_port("LPT1:", m_port_file);
    }
    EXPECT_EQ(lv::gdi::live_dcs(), 0u);
}

TEST_F(PrinterDcTest, EscapesFontsAndEnvironmentsOfThePostScriptDriver) {
    HDC dc = postscript_dc();
    ASSERT_NE(dc, 0);
    // QUERYESCSUPPORT takes the number of the escape asked about as a two-byte input, hence WORD
    // variables whose addresses can be passed.
    WORD draft = DRAFTMODE, frame = NEWFRAME, band = NEXTBAND;
    EXPECT_EQ(Escape(dc, QUERYESCSUPPORT, 2, &draft, nullptr), 0) << "PostScript has no draft mode";
    EXPECT_EQ(Escape(dc, QUERYESCSUPPORT, 2, &frame, nullptr), 1);
    EXPECT_EQ(Escape(dc, QUERYESCSUPPORT, 2, &band, nullptr), 0);
    WORD on = 1;
    EXPECT_EQ(Escape(dc, DRAFTMODE, 2, &on, nullptr), 0);

    struct Seen {
        std::vector<std::string> faces;
        std::vector<INT16> heights;
    } seen;
    // Gathers what EnumFonts reports into the Seen behind data. EnumFonts hands back the
    // callback's last result, so the 1 expected below also shows that the face was reported as a
    // device font.
    auto collect = [](const LOGFONT* f, const TEXTMETRIC* tm, INT16 type, LPARAM data) -> INT16 {
        auto* s = reinterpret_cast<Seen*>(data);
        s->faces.push_back(f->lfFaceName);
        s->heights.push_back(tm->tmHeight);
        return type == DEVICE_FONTTYPE ? 1 : 0;
    };
    // The plus turns the captureless lambda into a function pointer, which reinterpret_cast needs.
    FARPROC proc = reinterpret_cast<FARPROC>(+collect);
    EXPECT_EQ(EnumFonts(dc, nullptr, proc, reinterpret_cast<LPARAM>(&seen)), 1);
    EXPECT_EQ(seen.faces, std::vector<std::string>{"Courier"});
    // Empties both lists, or the height from the first enumeration would be mixed with the sizes
    // asked for next.
    seen = {};
    EnumFonts(dc, "courier", proc, reinterpret_cast<LPARAM>(&seen));
    // Heights are points * 300 / 72 rounded up: 8 points give 33.3, so 34; 14 give 58.3, so 59; 12
    // give exactly 50.
    EXPECT_EQ(seen.heights, (std::vector<INT16>{34, 38, 42, 46, 50, 59, 75, 100}));  // 8 to 24 points
    DeleteDC(dc);

    // A landscape set-up stored for the port turns the page; another device's block is not read.
    auto landscape = lv::printers::write_environment("PostScript",
                                                     {lv::printers::ORIENTATION_LANDSCAPE, lv::printers::PAPER_A4, 0});
    // Stored under "lpt1" and read back as "LPT1:", so neither case nor the colon matters in a
    // port name.
    ASSERT_EQ(SetEnvironment("lpt1", landscape.data(), static_cast<WORD>(landscape.size())), 40);
    uint8_t back[64];
    EXPECT_EQ(GetEnvironment("LPT1:", back, sizeof back), 40);
    EXPECT_EQ(std::vector<uint8_t>(back, back + 40), landscape);
    dc = postscript_dc();
    // 297 mm at 300 dpi is 3508 dots, less 75 at either end.
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 3358);  // A4's long side across
    EXPECT_EQ(GetDeviceCaps(dc, VERTRES), 2329);
    DeleteDC(dc);
    dc = CreateDC("PSPRINT", "Other PostScript", "LPT1:", nullptr);
    // Back to the width of upright Letter: 8.5 inches are 2550 dots, less 150 for the two margins.
    EXPECT_EQ(GetDeviceCaps(dc, HORZRES), 2400);
    DeleteDC(dc);

    EXPECT_EQ(CreateDC("NOSUCH", "PostScript", "LPT1:", nullptr), 0) << "no driver file";
    EXPECT_EQ(CreateDC("C:\\LORVANE\\LORVANE.EXE", "PostScript", "LPT1:", nullptr), 0) << "a module without ENABLE";
    EXPECT_EQ(lv::gdi::live_dcs(), 0u);
}

}  // namespace
