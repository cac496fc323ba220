/*
 * Runs whole print jobs through LVINITPRINTFILE and LVPRINTLINE and checks what reaches the port.
 * The fixture prepares a Windows folder with a WIN.INI and ties LPT1: to a file; a test may store
 * settings, opens a job, feeds it lines and ends it with a null line. PostScript output is then
 * read back as positioned words and measured in points, while dot-matrix output is checked as page
 * bitmaps. Heap blocks, device contexts and proc instances are counted as well, so a finished,
 * cancelled or refused job has to give back what it took.
 */
#include "print/print_job.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "disk/dos_primitives.h"
#include "platform/byte_io.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/printer.h"
#include "platform/gdi/screen.h"
#include "platform/kernel/local_heap.h"
#include "platform/kernel/module.h"
#include "platform/user/keyboard_input.h"
#include "platform/user/message_box.h"
#include "platform/user/window.h"
#include "print/date_time.h"
#include "print/print_settings_layout.h"
#include "print/printers.h"
#include "tests/support/printers.h"
#include "tests/support/test_paths.h"
#include "tests/support/windows_harness.h"

namespace {

// A word on a PDF page as pdftotext -bbox places it, in points from the top-left corner.
struct Word {
    int page;
    double x, y;  // left, top
    std::string text;
};

// Lists the words in the order pdftotext writes them, counting pages from the <page tags so that
// the first is 1. If the command fails, the expectation is recorded but parsing goes on with
// whatever text came back. Words stay as they stand in the HTML, so a character such as & would
// still be an entity.
std::vector<Word> pdf_words(const std::filesystem::path& pdf) {
    std::string html;
    EXPECT_EQ(lv::test::run_command("pdftotext -bbox '" + pdf.string() + "' -", &html), 0);
    std::vector<Word> words;
    int page = 0;
    std::regex token(R"re(<page |<word xMin="([0-9.]+)" yMin="([0-9.]+)"[^>]*>([^<]*)</word>)re");
    for (auto it = std::sregex_iterator(html.begin(), html.end(), token); it != std::sregex_iterator(); ++it) {
        // A <page match leaves the three word groups unset, and std::stod throws on an empty
        // string, so the tag has to be told apart first.
        if ((*it)[0].str().rfind("<page", 0) == 0)
            ++page;
        else
            words.push_back({page, std::stod((*it)[1]), std::stod((*it)[2]), (*it)[3]});
    }
    return words;
}

// Takes the first exact match on the page, or null if there is none. The pointer leads into
// `words`, so the vector has to outlive it unchanged.
const Word* find_word(const std::vector<Word>& words, int page, const std::string& text) {
    for (const Word& w : words)
        if (w.page == page && w.text == text)
            return &w;
    return nullptr;
}

class PrintJobTest : public ::testing::Test {
protected:
    // The harness has to exist before windows_folder() can be asked for. Only LPT1: gets a file
    // here; LPT2: stays unconnected, which is why a job for the printer Nowhere fails. The
    // dot-matrix test connects it for itself.
    void SetUp() override {
        m_windows = std::make_unique<lv::test::WindowsHarness>(
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
        lv::test::install_printer_drivers(windows_folder());
        lv::print::forget_print_settings();
        m_port_file = m_windows->library().c_root() / "job.ps";
        lv::gdi::connect_port("LPT1:", m_port_file);
        write_win_ini(
            "[windows]\r\ndevice=PostScript,PSPRINT,LPT1:\r\n[devices]\r\nPostScript=PSPRINT,LPT1:\r\n"
            "Nowhere=PSPRINT,LPT2:\r\nNoDriver=GONE,LPT1:\r\nNotADriver=..\\LORVANE\\LORVANE,LPT1:\r\n");
        m_owner = m_windows->make_client_window("TEXT");
        lv::user::clear_message_box_log();
    }
    void TearDown() override {
        lv::print::forget_print_settings();
        m_windows.reset();
    }
    std::filesystem::path windows_folder() { return m_windows->library().c_root() / "WINDOWS"; }
    void write_win_ini(const std::string& text) {
        std::ofstream(windows_folder() / "WIN.INI", std::ios::binary) << text;
    }

    // The settings a client would have chosen: the PostScript printer, 12-point Courier.
    void choose_settings(const char* header, WORD flags, WORD line_numbers, WORD top, WORD bottom) {
        BYTE* record = LVGETPRINTERSETS();
        // The record is written at fixed PRINTSET_ offsets in little-endian order, not through a
        // struct.
        lv::ByteWriter out({record, PRINTSET_SIZE});
        // The record keeps only the 32-bit values that stand for the duplicated strings. They have
        // to be freed by hand, which forget_choice does.
        out.u32le(PRINTSET_PRINTER, lv::print::duplicate_string("PostScript"));
        out.u32le(PRINTSET_HEADER, lv::print::duplicate_string(header));
        out.u8(PRINTSET_POINT_SIZE, 12);
        LOGFONT font;
        // 12 points at 300 dpi are 12 * 300 / 72 = 50 dots. A Courier column is then 30 dots wide,
        // the figure the position checks rely on.
        font.lfHeight = 50;
        font.lfPitchAndFamily = FIXED_PITCH;
        std::strcpy(font.lfFaceName, "Courier");
        lv::print::write_logfont({record + PRINTSET_FONT, LOGFONT_SIZE}, font);
        out.u16le(PRINTSET_FLAGS, flags);
        out.u16le(PRINTSET_LINE_NUMBERS, line_numbers);
        out.u16le(PRINTSET_TOP_MARGIN, top);
        out.u16le(PRINTSET_BOTTOM_MARGIN, bottom);
    }
    // Both strings are freed before the record is forgotten, because their handles are found only
    // there. Tests call this after comparing heap counts: the strings were already present when
    // the baseline was taken.
    void forget_choice() {
        BYTE* record = LVGETPRINTERSETS();
        lv::ByteReader in({record, PRINTSET_SIZE});
        lv::print::free_string(in.u32le(PRINTSET_PRINTER));
        lv::print::free_string(in.u32le(PRINTSET_HEADER));
        lv::print::forget_print_settings();
    }
    // Prints `lines` ("Line N" for N = 1...) and returns what LVPRINTLINE answered last.
    WORD print_lines(WORD job, int lines, int cancel_before = 0) {
        for (int i = 1; i <= lines; ++i) {
            // Lines count from 1, so the default of 0 never presses the key.
            if (i == cancel_before)
                lv::user::press_key(SCAN_ESCAPE);  // the box has the focus: Esc is its Cancel
            std::string text = "Line " + std::to_string(i) + "\r\n";
            // An answer other than 0 means the job is over, so neither further lines nor the
            // closing call are sent.
            if (WORD r = LVPRINTLINE(job, text.c_str(), static_cast<WORD>(text.size())))
                return r;
        }
        // A null text of length 0 ends the job; until then the owner window stays disabled.
        return LVPRINTLINE(job, nullptr, 0);
    }

    std::unique_ptr<lv::test::WindowsHarness> m_windows;
    std::filesystem::path m_port_file;
    HWND m_owner = 0;
};

TEST_F(PrintJobTest, ThreePagesWithHeaderDatePageAndLineNumbersMarginsAndDoubleSpacing) {
    choose_settings("Quarterly report", PRINT_FLAG_NLQ | PRINT_FLAG_DOUBLE_SPACING, 1, 4, 4);
    // Counted after choose_settings, so that its duplicated strings belong to the baseline and
    // only the job's own blocks can change the figure.
    auto heap_before = lv::kernel::local_heap_stats().used_blocks;
    WORD job = LVINITPRINTFILE(m_owner, nullptr);
    ASSERT_NE(job, 0);
    EXPECT_FALSE(IsWindowEnabled(m_owner)) << "the owner waits while the job runs";
    // 12-point lines doubled: 100 dots; the page from 200 (4 lines) to 2900, 27 lines a page.
    EXPECT_EQ(print_lines(job, 60), 0);
    EXPECT_TRUE(IsWindowEnabled(m_owner));
    // The closing call has to release everything the job held: its heap blocks, its printer DC and
    // the proc instances made for it.
    EXPECT_EQ(lv::kernel::local_heap_stats().used_blocks, heap_before);
    EXPECT_EQ(lv::gdi::live_dcs(), 0u);
    EXPECT_EQ(lv::kernel::proc_instance_stats().live, 0u);

    ASSERT_TRUE(std::filesystem::exists(m_port_file));
    std::string text = lv::test::postscript_text(m_port_file);
    EXPECT_EQ(lv::test::pdf_pages(m_port_file), 3);
    // The expected date goes through the formatter the program itself offers. It is searched for
    // as a single word, so the text must contain no space.
    DATERECORD today{};
    LVGETSYSTEMDATE(&today);
    char date[DATE_TEXT_SIZE];
    LVFORMATDATETIME(&today, date, nullptr);
    auto words = pdf_words(std::filesystem::path(m_port_file).replace_extension(".pdf"));
    // One printer dot in points: 72 / 300 = 0.24.
    const double dot = 72.0 / 300;
    for (int page = 1; page <= 3; ++page) {
        SCOPED_TRACE("page " + std::to_string(page));
        const Word* d = find_word(words, page, date);
        const Word* h = find_word(words, page, "Quarterly");
        const Word* p = find_word(words, page, "Page:");
        ASSERT_TRUE(d && h && p);
        // Dot 0 lies 18 points from the paper's edge, so every expected x below is 18 plus a
        // distance in dots times 0.24.
        EXPECT_NEAR(d->x, 18, 0.5);                               // the date at the left edge
        // The 16 characters take 480 of the 2400 dots, leaving 960 on either side: 18 + 960 * 0.24
        // = 248.4 points.
        EXPECT_NEAR(h->x, 18 + (2400 - 16 * 30) / 2 * dot, 0.5);  // the header centred
        EXPECT_NEAR(p->x, 18 + (2400 - 10 * 30) * dot, 0.5);      // "Page:" ten columns from the right
        EXPECT_NEAR(d->y, h->y, 0.5);
        EXPECT_NEAR(d->y, p->y, 0.5);
        bool numbered = false;  // "Page:%4d": the number in the last of the nine columns
        // The field starts ten columns from the right, so its ninth column starts two from the
        // right: dot 2340, or 579.6 points. Height is compared too, because the same digit can
        // also occur in the body.
        for (const Word& w : words)
            numbered = numbered || (w.page == page && w.text == std::to_string(page) && std::abs(w.y - p->y) < 0.5 &&
                                    std::abs(w.x - (18 + (2400 - 2 * 30) * dot)) < 0.5);
        EXPECT_TRUE(numbered);
    }
    // Line numbers run on across pages; the text stands six columns in; lines advance by two
    // line heights from the top margin (4 single lines below the top of the page).
    struct Expect {
        int line, page, row;
    };
    for (Expect e : {Expect{1, 1, 0}, {2, 1, 1}, {27, 1, 26}, {28, 2, 0}, {54, 2, 26}, {55, 3, 0}, {60, 3, 5}}) {
        SCOPED_TRACE("line " + std::to_string(e.line));
        const Word* number = find_word(words, e.page, std::to_string(e.line) + ":");
        const Word* line = nullptr;
        // A bare number may also be the page number in the header, so the word wanted is the one
        // level with "N:" and to the right of it.
        for (const Word& w : words)
            if (w.page == e.page && w.text == std::to_string(e.line) && number && std::abs(w.y - number->y) < 0.5 &&
                w.x > number->x)
                line = &w;
        ASSERT_TRUE(number && line);
        EXPECT_NEAR(line->x, 18 + (6 + 5) * 30 * dot, 0.5);  // "Line " starts at column 6
        const Word* first = find_word(words, e.page, "Line");
        ASSERT_TRUE(first);
        EXPECT_NEAR(first->x, 18 + 6 * 30 * dot, 0.5);
        const Word* date_word = find_word(words, e.page, date);
        EXPECT_NEAR(number->y - date_word->y, (200 + e.row * 100) * dot, 0.6);
    }
    EXPECT_EQ(text.find("Line 61"), std::string::npos);
    forget_choice();
}

// The dot-matrix page: 12 points at 120 dpi is the raster face at twice its size (24 dots a
// line, 48 doubled); margins of 4 lines leave 22 lines a page. The reference was looked at.
TEST_F(PrintJobTest, DotMatrixPagesAreBitmapsInNearLetterOrDraftQuality) {
    // The header prints the date and the page is compared dot for dot with a stored picture, so
    // the clock has to stand still.
    m_windows->library().pc().set_clock({1989, 3, 7, 9, 5});
    write_win_ini("[windows]\r\ndevice=Dot Matrix,DOTPRINT,LPT2:\r\n[devices]\r\nDot Matrix=DOTPRINT,LPT2:\r\n");
    auto port = m_windows->library().c_root() / "dots";
    // For this driver the connected path is a prefix: page 1 arrives as dots-1.png, page 2 as
    // dots-2.png.
    lv::gdi::connect_port("LPT2:", port);
    struct Case {
        WORD flags;
        const char* reference;
    };
    // Black dots on page 1 of each case, in case order: 0 is near-letter quality, 1 is draft. The
    // comparison after the loop depends on that order.
    std::vector<size_t> ink;
    for (Case c : {Case{PRINT_FLAG_NLQ | PRINT_FLAG_DOUBLE_SPACING, "dot_matrix_nlq_page.png"},
                   Case{PRINT_FLAG_DOUBLE_SPACING, nullptr}}) {
        SCOPED_TRACE(c.flags);
        choose_settings("Quarterly report", c.flags, 1, 4, 4);
        lv::ByteWriter({LVGETPRINTERSETS(), PRINTSET_SIZE})
            .u32le(PRINTSET_PRINTER, lv::print::duplicate_string("Dot Matrix"));
        // 12 points at 120 dpi are 12 * 120 / 72 = 20, in place of the 50 that choose_settings
        // wrote for a 300 dpi printer.
        lv::ByteWriter({LVGETPRINTERSETS() + PRINTSET_FONT, LOGFONT_SIZE}).u16le(LOGFONT_HEIGHT, 20);
        WORD job = LVINITPRINTFILE(m_owner, nullptr);
        ASSERT_NE(job, 0);
        EXPECT_EQ(print_lines(job, 60), 0);
        // 60 lines at 22 a page make 22 + 22 + 16, hence three pages and no fourth.
        for (int page = 1; page <= 3; ++page)
            EXPECT_TRUE(std::filesystem::exists(port.string() + "-" + std::to_string(page) + ".png"));
        EXPECT_FALSE(std::filesystem::exists(port.string() + "-4.png"));
        INT16 w = 0, h = 0;
        auto pixels = lv::gdi::read_png(port.string() + "-1.png", &w, &h);
        ASSERT_TRUE(pixels);
        EXPECT_EQ(w, 960);
        EXPECT_EQ(h, 1260);
        ink.push_back(static_cast<size_t>(std::count(pixels->begin(), pixels->end(), RGB(0, 0, 0))));
        if (c.reference) {
            auto reference = lv::test::source_dir() / "tests" / "data" / c.reference;
            // With the variable set, page 1 replaces the reference before it is read, so such a
            // run compares the picture with itself. The new picture has to be judged by eye.
            if (std::getenv("LV_UPDATE_REFERENCES"))
                std::filesystem::copy_file(port.string() + "-1.png", reference,
                                           std::filesystem::copy_options::overwrite_existing);
            INT16 rw = 0, rh = 0;
            auto want = lv::gdi::read_png(reference, &rw, &rh);
            ASSERT_TRUE(want) << "no reference " << reference;
            EXPECT_TRUE(*want == *pixels) << "page 1 differs from " << reference;
        }
        forget_choice();
        // The next case writes the same names, and leftover pages would satisfy its existence
        // checks even if it printed nothing.
        for (int page = 1; page <= 3; ++page)
            std::filesystem::remove(port.string() + "-" + std::to_string(page) + ".png");
    }
    ASSERT_EQ(ink.size(), 2u);
    // Draft must use less than four fifths of the ink. Equal counts fail, since 5n < 4n is false.
    EXPECT_LT(ink[1] * 5, ink[0] * 4) << "draft strikes each dot once, near-letter quality twice";
    EXPECT_GT(ink[1], 0u);
}

TEST_F(PrintJobTest, WithoutChosenSettingsTheDefaultPrinterPrintsPlainLines) {
    // With no stored settings and no printer named, the job falls back on the device= entry of
    // WIN.INI.
    WORD job = LVINITPRINTFILE(m_owner, nullptr);
    ASSERT_NE(job, 0);
    // Each call is one printed line whether its text ends in LF, CR LF or nothing, so these four
    // fill rows 0 to 3. The empty string puts "tab" two rows below "plain": 100 dots, 24 points.
    const char* lines[] = {"plain\n", "", "tab\there\r\n", "last"};
    for (const char* l : lines)
        ASSERT_EQ(LVPRINTLINE(job, l, static_cast<WORD>(std::strlen(l))), 0);
    ASSERT_EQ(LVPRINTLINE(job, nullptr, 0), 0);
    // The comma operator makes postscript_text run first and drops its text; the words are then
    // read from the .pdf beside the port file.
    auto words = pdf_words(
        (lv::test::postscript_text(m_port_file), std::filesystem::path(m_port_file).replace_extension(".pdf")));
    const Word* plain = find_word(words, 1, "plain");
    const Word* tab = find_word(words, 1, "tab");
    const Word* last = find_word(words, 1, "last");
    ASSERT_TRUE(plain && tab && last);
    const double dot = 72.0 / 300;
    EXPECT_NEAR(plain->x, 18, 0.5);
    EXPECT_NEAR(tab->y - plain->y, 2 * 50 * dot, 0.6) << "an empty line advances one line";
    EXPECT_NEAR(last->y - tab->y, 50 * dot, 0.6);
    EXPECT_EQ(find_word(words, 1, "Page:"), nullptr) << "no header row without a header";
    EXPECT_EQ(lv::test::pdf_pages(m_port_file), 1);

    // A document of no lines still ends with one page.
    job = LVINITPRINTFILE(m_owner, "PostScript");
    ASSERT_NE(job, 0);
    EXPECT_EQ(LVPRINTLINE(job, nullptr, 0), 0);
    lv::test::postscript_text(m_port_file);
    EXPECT_EQ(lv::test::pdf_pages(m_port_file), 1);
}

TEST_F(PrintJobTest, CancelInTheBoxEndsTheJobWithNothingPrinted) {
    choose_settings("Cancelled", PRINT_FLAG_NLQ, 0, 4, 4);
    auto heap_before = lv::kernel::local_heap_stats().used_blocks;
    WORD job = LVINITPRINTFILE(m_owner, nullptr);
    ASSERT_NE(job, 0);
    EXPECT_EQ(print_lines(job, 200, 80), 1) << "the line after the Cancel ends the job";
    EXPECT_TRUE(IsWindowEnabled(m_owner));
    EXPECT_FALSE(std::filesystem::exists(m_port_file)) << "a page already spooled is dropped too";
    EXPECT_EQ(lv::kernel::local_heap_stats().used_blocks, heap_before);
    EXPECT_EQ(lv::gdi::live_dcs(), 0u);
    EXPECT_EQ(lv::kernel::proc_instance_stats().live, 0u);
    // Cancelling is the user's choice and not an error, so no message appears.
    EXPECT_TRUE(lv::user::message_box_log().empty());
    forget_choice();
}

TEST_F(PrintJobTest, PrintersThatCannotPrintSayWhyAndLeaveNothingBehind) {
    struct Case {
        const char* printer;
        const char* message;
    };
    const Case cases[] = {
        {"Missing", PRINTER_DRIVER_NOT_FOUND_TEXT},     // not in WIN.INI
        {"NoDriver", PRINTER_DRIVER_NOT_FOUND_TEXT},    // its driver file does not exist
        {"NotADriver", PRINTER_DRIVER_NOT_FOUND_TEXT},  // a module without a printer's entry points
        {"Nowhere", PRINTER_ERROR_TEXT},                // its port cannot be opened
    };
    // No settings are stored in this test; the printer is named in the call, and each refusal has
    // to bring the count back to this same figure.
    auto heap_before = lv::kernel::local_heap_stats().used_blocks;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.printer);
        lv::user::clear_message_box_log();
        EXPECT_EQ(LVINITPRINTFILE(m_owner, c.printer), 0);
        // ASSERT and not EXPECT, because the entry at index 0 is read next.
        ASSERT_EQ(lv::user::message_box_log().size(), 1u);
        const auto& box = lv::user::message_box_log()[0];
        EXPECT_EQ(box.text, c.message);
        EXPECT_EQ(box.owner, 0);
        EXPECT_FALSE(box.had_caption);
        EXPECT_EQ(box.style, MB_ICONHAND);
        EXPECT_TRUE(IsWindowEnabled(m_owner));
        EXPECT_EQ(lv::kernel::local_heap_stats().used_blocks, heap_before);
        EXPECT_EQ(lv::gdi::live_dcs(), 0u);
        EXPECT_EQ(lv::kernel::proc_instance_stats().live, 0u);
    }
    // Job 0 is what a failed LVINITPRINTFILE returns, so printing to it must report an ended job,
    // not success.
    EXPECT_EQ(LVPRINTLINE(0, "x", 1), 1) << "no job";
}

}  // namespace
