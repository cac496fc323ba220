// `lvpc listing`: a folder of an image as the library's listing sets show it, reached from the
// root one folder at a time; the names are the ones mdir finds there, folders first.
#include "tests/platform/dos/outside_tools.h"
#include "tests/support/test_paths.h"
#include "tests/support/tiny_disk.h"

#include <gtest/gtest.h>

#include <sstream>

namespace {

using lv::dos::test::quoted;

// The lines of `text` that follow the line `title:`, indented, without the indent.
std::vector<std::string> section(const std::string& text, const std::string& title) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    // The first line without an indent ends the section. A title that never comes gives an empty
    // result, just like a section with no lines.
    bool inside = false;
    while (std::getline(in, line)) {
        if (line == title + ":")
            inside = true;
        else if (inside && line.rfind("  ", 0) == 0)
            lines.push_back(line.substr(2));
        else
            inside = false;
    }
    return lines;
}

TEST(ListingCommand, ShowsTheFolderAsTheListingsDoAndAgreesWithMdir) {
    auto dir = lv::test::scratch_dir("listing_command");
    auto image = dir / "disk.img";
    auto disk = lv::test::TinyDisk::floppy(720, "WORK");
    // ZETA.TXT goes in before ALPHA.EXE and LETTERS before BILLS, so a sorted list would differ
    // from one in disk order. Attribute 0x02 makes HIDDEN.SYS a hidden file.
    disk.with_file("DOCS\\ZETA.TXT", "z")
        .with_folder("DOCS\\LETTERS\\OLD")
        .with_file("DOCS\\ALPHA.EXE", "MZ")
        .with_folder("DOCS\\BILLS")
        .with_file("DOCS\\LETTERS\\OLD\\MOTHER.TXT", "dear")
        .with_file("DOCS\\HIDDEN.SYS", "h", 0x02);
    disk.save(image);
    const std::string lvpc = quoted(lv::test::build_dir() / "lvpc");
    std::string out;
    ASSERT_EQ(lv::test::run_command(lvpc + " listing -i " + quoted(image) + " '::\\DOCS'", &out), 0) << out;
    EXPECT_NE(out.find("path: D:\\Docs\n"), std::string::npos) << out;
    EXPECT_EQ(section(out, "drive menu"), (std::vector<std::string>{"D:WORK", "C:"}));
    EXPECT_EQ(section(out, "folder menu"), (std::vector<std::string>{"Docs", "Root"}));
    // Folders come first, and within each group the order on the disk stays. The hidden file must
    // not appear.
    EXPECT_EQ(section(out, "file list"), (std::vector<std::string>{"LETTERS", "BILLS", "ZETA.TXT", "ALPHA.EXE"}));

    std::string names;
    lv::dos::test::mtools(LV_MDIR, image, "-b ::/DOCS", &names);
    // Only the presence of each name is compared with mdir, not the order.
    for (const char* name : {"LETTERS", "BILLS", "ZETA.TXT", "ALPHA.EXE"})
        EXPECT_NE(names.find(std::string("::/DOCS/") + name), std::string::npos) << names;

    std::string deep;
    ASSERT_EQ(lv::test::run_command(lvpc + " listing -i " + quoted(image) + " '::/DOCS/LETTERS/OLD' --programs", &deep),
              0)
        << deep;
    // The menu climbs from the open folder to the root, one line for each level.
    EXPECT_EQ(section(deep, "folder menu"), (std::vector<std::string>{"Old", "Letters", "Docs", "Root"}));
    // The folder does hold MOTHER.TXT, but --programs leaves it out.
    EXPECT_TRUE(section(deep, "file list").empty()) << "no programs there";
    // A path to a file instead of a folder is a failure, 1; a command without an image is wrong
    // usage, 2.
    EXPECT_EQ(lv::test::run_command(lvpc + " listing -i " + quoted(image) + " '::\\DOCS\\ZETA.TXT'"), 1);
    EXPECT_EQ(lv::test::run_command(lvpc + " listing"), 2);
    EXPECT_EQ(lv::test::run_command(lvpc + " listing --help"), 0);
}

}  // namespace
