// The main job, `lvpc main`: the resource directory of the built LORVANE.EXE and a few texts
// read through the library's calls on a simulated PC.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>

#include "platform/kernel/ne_file.h"
#include "tests/support/test_paths.h"

namespace lv::ne {
namespace {

// Parses the file on its own and uses that as the expectation, so the job's listing is compared
// with the tables as they were built, not with fixed numbers.
TEST(MainJob, PrintsEveryResourceAndTextsOfTheBuiltLibrary) {
    std::ifstream f(lv::test::build_dir() / "LORVANE.EXE", std::ios::binary);
    std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
    auto ne = parse_ne(bytes);
    ASSERT_TRUE(ne);
    std::string out;
    ASSERT_EQ(lv::test::run_command("'" + (lv::test::build_dir() / "lvpc").string() + "' main", &out), 0) << out;
    EXPECT_NE(out.find("C:\\LORVANE\\LORVANE.EXE: module LORVANE, " + std::to_string(bytes.size()) + " bytes"),
              std::string::npos)
        << out;
    for (const auto& r : ne->resources) {
        char line[64];
        // Widths and spaces must match the job's output exactly. Id 101 at 0xAC0 with 1040 bytes
        // reads "   101   0x000AC0     1040".
        std::snprintf(line, sizeof line, "%6u   0x%06X %8u", r.name.id, r.offset, r.length);
        EXPECT_NE(out.find(line), std::string::npos) << "missing: " << line;
    }
    for (const char* text : {"28001  \"Lorvane\"", "28003  \"System Error\"", "4  \"Open...\""})
        EXPECT_NE(out.find(text), std::string::npos) << text << "\n" << out;
    std::string usage;
    // The exit status tells the two faults apart: 2 for too many arguments, 1 for a library that
    // cannot be read.
    EXPECT_EQ(lv::test::run_command("'" + (lv::test::build_dir() / "lvpc").string() + "' main a b", &usage), 2);
    EXPECT_EQ(
        lv::test::run_command("'" + (lv::test::build_dir() / "lvpc").string() + "' main /nonexistent/L.EXE", &usage),
        1);
}

}  // namespace
}  // namespace lv::ne
