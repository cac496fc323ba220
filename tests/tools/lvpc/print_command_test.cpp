// lvpc print, run as a user runs it: the PDF it writes is read by pdftotext and pdfinfo.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "tests/support/test_paths.h"

namespace {

// Prints a generated text file through lvpc into a PDF, then compares the command's progress lines
// with what pdfinfo and pdftotext find in the result. The helper returns exit status and output
// together, so one run can be judged by both and a failure can show what lvpc said. The refused
// command lines at the end are judged by status alone.
struct Outcome {
    int rc = 0;
    std::string output;
};

Outcome lvpc(const std::string& args) {
    Outcome r;
    r.rc = lv::test::run_command("'" + (lv::test::build_dir() / "lvpc").string() + "' " + args, &r.output);
    return r;
}

TEST(LvpcPrint, PrintsATextFileAsPdfPagesWithAProgressLineEach) {
    auto dir = lv::test::scratch_dir("lvpc_print");
    {
        // Binary mode writes each CR LF as given on any host.
        std::ofstream doc(dir / "doc.txt", std::ios::binary);
        for (int i = 1; i <= 70; ++i)
            doc << "Entry number " << i << "\r\n";
    }
    Outcome r = lvpc("print '" + (dir / "doc.txt").string() + "' --settings header=Ledger,lines,double,top=2 -o '" +
                     (dir / "doc.pdf").string() + "'");
    ASSERT_EQ(r.rc, 0) << r.output;
    // 12 points doubled is 100 dots a line; from 2 lines down to 4 above the bottom: 28 a page.
    EXPECT_NE(r.output.find("page 1 sent to the printer\npage 2 sent to the printer\npage 3 sent to the printer\n"),
              std::string::npos)
        << r.output;
    // Seventy entries at 28 a page fall into 28, 28 and 14, so page 3 is the last and is half
    // full.
    EXPECT_EQ(r.output.find("page 4"), std::string::npos) << r.output;
    std::string info, text;
    ASSERT_EQ(lv::test::run_command("pdfinfo '" + (dir / "doc.pdf").string() + "'", &info), 0);
    EXPECT_NE(info.find("Pages:           3"), std::string::npos) << info;
    ASSERT_EQ(lv::test::run_command("pdftotext -layout '" + (dir / "doc.pdf").string() + "' -", &text), 0);
    EXPECT_NE(text.find("Ledger"), std::string::npos);
    EXPECT_NE(text.find("Page:   3"), std::string::npos);
    EXPECT_NE(text.find("70: Entry number 70"), std::string::npos) << text;

    // An unknown setting or printer name ends with status 2, a document that does not exist with
    // status 1.
    EXPECT_EQ(lvpc("print '" + (dir / "doc.txt").string() + "' --settings bogus -o x.pdf").rc, 2);
    EXPECT_EQ(lvpc("print '" + (dir / "doc.txt").string() + "' --printer Nobody -o x.pdf").rc, 2);
    EXPECT_EQ(lvpc("print '" + (dir / "missing.txt").string() + "' -o '" + (dir / "x.pdf").string() + "'").rc, 1);
}

}  // namespace
