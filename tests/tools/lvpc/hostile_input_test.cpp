// lvpc attacked as a hostile user would: device names where files belong, input that must be
// refused before anything is written. Nothing may hang, loop or write without bound.
#include "tests/tools/lvpc/lvpc_fixture.h"

#include <fstream>
#include <iterator>

namespace lv::dos::test {
namespace {

namespace fs = std::filesystem;

// Formats a small image with one folder in it, takes its bytes as a snapshot and then gives lvpc
// one command after another whose image path names a DOS device. Each command must fail with exit
// 1 and the same message. The snapshot is compared once after the last command, so a write by any
// of them shows.
std::string file_bytes(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST_F(Lvpc, DeviceNamesOnTheImageAreRefusedWithoutTouchingIt) {
    ASSERT_EQ(lvpc("format " + img() + " --size 160").rc, 0);
    ASSERT_EQ(lvpc("md " + img() + " ::/DOCS").rc, 0);
    std::ofstream(dir / "x.txt") << "some text";
    const std::string before = file_bytes(image);
    // Four backslashes here are two in the string and one after the shell. The device counts with
    // an extension, in lower case and as a folder in mid-path too.
    const char* commands[] = {
        "type ::\\\\CON",
        "copy ::\\\\CON out.bin",
        "copy ::/AUX out.bin",
        "copy x.txt ::\\\\CON",
        "copy x.txt ::\\\\AUX",
        "copy x.txt ::\\\\NUL",
        "copy x.txt ::\\\\PRN",
        "copy x.txt ::\\\\COM1",
        "copy x.txt ::\\\\CON.TXT",
        "copy x.txt ::\\\\DOCS\\\\nul.dat",
        "md ::\\\\CON",
        "md ::\\\\DOCS\\\\LPT1",
        "del ::\\\\PRN",
        "ren ::\\\\DOCS ::\\\\CON",
        "diskinfo set ::\\\\CON note",
        "dir ::\\\\CON\\\\DOCS",
    };
    for (const char* command : commands) {
        SCOPED_TRACE(command);
        std::string line = command;
        // Cuts the line at its first space to put the image option behind the command word; the
        // second part keeps that space.
        Outcome r = lvpc(line.substr(0, line.find(' ')) + " " + img() + line.substr(line.find(' ')));
        EXPECT_EQ(r.rc, 1) << r.out;
        EXPECT_NE(r.out.find("is the name of a DOS device"), std::string::npos) << r.out;
        EXPECT_FALSE(fs::exists(dir / "out.bin"));
    }
    EXPECT_EQ(file_bytes(image), before) << "nothing was written";
}

}  // namespace
}  // namespace lv::dos::test
