// `lvpc keys`: the key chart a person prints, from the stock emulations of the built library
// or from the (remapped) library file on a disk image.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>

#include "keyboard/key_table.h"
#include "platform/kernel/local_heap.h"
#include "tests/support/library_fixture.h"
#include "tests/support/test_paths.h"
#include "tests/support/tiny_disk.h"

namespace {

// Joins args to the command line as they stand, so a caller must quote a name that holds a space
// itself, as in 'word perfect'. The output is returned whatever the exit status, which lets the
// failing runs be checked too.
std::string lvpc(const std::string& args, int* status = nullptr) {
    std::string out;
    int s = lv::test::run_command((lv::test::build_dir() / "lvpc").string() + " keys " + args, &out);
    if (status)
        *status = s;
    return out;
}

// The chart line of a command: its name, then its keys.
std::string line_of(const std::string& chart, const std::string& name) {
    // The newline and two spaces tie the match to the start of a row, so the same word later in
    // another row is not taken.
    size_t at = chart.find("\n  " + name + " ");
    if (at == std::string::npos)
        return "";
    size_t end = chart.find('\n', at + 1);
    // `at` is the newline before the row, so 3 skips it and the indent. With at = 10 and end = 30
    // the 17 characters from 13 to 29 are returned.
    return chart.substr(at + 3, end - at - 3);
}

// Drops leading spaces and shortens each run of spaces to one, so the checks don't depend on
// column widths. A single trailing space would remain.
std::string squeeze(const std::string& s) {
    std::string out;
    for (char c : s)
        if (c != ' ' || (out.size() && out.back() != ' '))
            out += c;
    return out;
}

TEST(LvpcKeys, PrintsEachMenuWithMainAndAlternateKeys) {
    int status = -1;
    std::string chart = lvpc("--app TEXT --emulation 1", &status);
    ASSERT_EQ(status, 0) << chart;
    // rfind with position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(chart.rfind("TEXT keys, emulation 1 WordStar", 0), 0u) << chart.substr(0, 80);
    EXPECT_EQ(squeeze(line_of(chart, "Save")), "Save ^K^S ^KS");
    EXPECT_EQ(squeeze(line_of(chart, "Quit")), "Quit ^KQ ^K^Q");
    EXPECT_EQ(squeeze(line_of(chart, "Start of line")), "Start of line Home ^QS");
    EXPECT_NE(chart.find("\nLayout"), std::string::npos);
    EXPECT_LT(chart.find("\nHelp"), chart.find("\nNon-menu commands\n")) << "menus first, in menu order";
    EXPECT_EQ(lvpc("--app text --emulation wordstar"), chart) << "by name, any case";

    std::string file = lvpc("--app FILE", &status);
    ASSERT_EQ(status, 0);
    EXPECT_EQ(squeeze(line_of(file, "Open...")), "Open... ^O");
    EXPECT_EQ(squeeze(line_of(file, "Clear")), "Clear Del Sh BS");
    EXPECT_NE(lvpc("--app FILE --emulation 'word perfect'").find("Word Perfect"), std::string::npos);

    // An unknown emulation, by number or by name, exits with 1, while an unknown application exits
    // with 2.
    lvpc("--emulation 9", &status);
    EXPECT_EQ(status, 1);
    lvpc("--emulation nonesuch", &status);
    EXPECT_EQ(status, 1);
    lvpc("--app PAINT", &status);
    EXPECT_EQ(status, 2);
    EXPECT_EQ(lvpc("--help", &status).rfind("usage: lvpc keys [--app FILE|TEXT]", 0), 0u);
    EXPECT_EQ(status, 0);
}

TEST(LvpcKeys, ReadsTheRemappedTableFromTheLibraryOnAnImage) {
    // Declared outside the block because the library PC is gone by the time the disk image is made
    // from these bytes.
    std::string bytes;
    {
        lv::test::LibraryPc library("LvpcKeys.image");
        // The heap and the remembered table outlive a single test, so both are dropped before the
        // table is read from this library's file.
        lv::kernel::local_heap_reset();
        lv::keyboard::forget_key_table();
        ASSERT_EQ(LVACCESSDEFAULTKEYTABLE(0), 1);
        const uint8_t keys[] = {2, 0x25, 0x08, 0x1F, 0x00};  // "&Open..." on ^K S
        // Entry 3 counts from 0 and is FILE's fourth command.
        ASSERT_TRUE(lv::keyboard::set_key_entry_data(3, keys));
        ASSERT_EQ(LVACCESSDEFAULTKEYTABLE(1), 1);
        // The table was written to the file by the call above, so the copy in memory can go before
        // the file is read.
        lv::keyboard::release_key_table();
        std::ifstream in(library.library_file(), std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    auto image = lv::test::scratch_dir("LvpcKeys.disk") / "c.img";
    lv::test::TinyDisk::fixed(4096).with_file("LORVANE\\LORVANE.EXE", bytes).save(image);
    int status = -1;
    std::string chart = lvpc("--from " + image.string() + " --app FILE", &status);
    ASSERT_EQ(status, 0) << chart;
    EXPECT_EQ(chart.rfind("FILE keys, current table (emulation 0: Default)", 0), 0u) << chart.substr(0, 80);
    EXPECT_EQ(squeeze(line_of(chart, "Open...")), "Open... ^KS");
    // A command that was not remapped keeps its key, so the rest of the table came through intact.
    EXPECT_EQ(squeeze(line_of(chart, "Quit")), "Quit ^Q");
    lvpc("--from " + image.string() + " --emulation 2", &status);
    EXPECT_EQ(status, 2) << "the image's own table, no emulation";
    lvpc("--from /nonexistent.img", &status);
    EXPECT_EQ(status, 1);
}

}  // namespace
