// `lvpc run` as a person or a script uses it: the default PC made in a work folder, the
// two-disk configuration with a diskette change, and configuration files it refuses.
#include "tests/install/installer_pc.h"

#include "tests/support/test_paths.h"
#include "tools/distdisk/pc_config.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>

namespace lv::install::test {
namespace {

// The program's path is quoted here once, so the tests can append plain arguments to it.
std::string lvpc() { return shell_quote((lv::test::build_dir() / "lvpc").string()); }

TEST(LvpcRun, DefaultPcInstallsWithEnterAndCOnly) {
    auto work = lv::test::scratch_dir("install/lvpc_default");
    std::string out;
    // The shell's single quotes keep the backslashes, so lvpc receives C\r\r\rCCC as typed and
    // turns each \r into Enter itself.
    int status = lv::test::run_command(lvpc() + " run --work " + shell_quote(work.string()) + " --keys 'C\\r\\r\\rCCC'",
                                       &out);
    ASSERT_EQ(status, 0) << out;
    EXPECT_NE(out.find("The Lorvane DOSSARO and TEXT EDITOR applications are ready to run on"), std::string::npos)
        << out;
    EXPECT_NE(out.find("mdir -i " + (work / "hd.img").string() + " ::/LORVANE"), std::string::npos) << out;
    // The last screen comes out as the terminal draws it: the Enter key's arrow in UTF-8, not
    // as the screen's code page 437 bytes.
    EXPECT_NE(out.find("      - press the ◄─┘ key.\n"), std::string::npos) << out;
    // These three bytes are the code page 437 form of the arrow. The UTF-8 form has no 0x11 byte,
    // so the two checks cannot both be met by the same text.
    EXPECT_EQ(out.find("\x11\xC4\xD9"), std::string::npos) << "raw code page 437 bytes";
    std::string fsck;
    EXPECT_EQ(lv::test::run_command(std::string(LV_FSCK_FAT) + " -n " + shell_quote((work / "hd.img").string()), &fsck),
              0)
        << fsck;
    std::string listing;
    lv::test::run_command(std::string(LV_MDIR) + " -b -i " + shell_quote((work / "hd.img").string()) + " ::/LORVANE",
                          &listing);
    EXPECT_NE(listing.find("::/LORVANE/LORVANE.EXE"), std::string::npos) << listing;

    // The two-disk set: the disk prompt, Tab for the HELP diskette, C.
    status = lv::test::run_command(
        lvpc() + " run --config " + shell_quote((work / "two-disk.pc").string()) + " --keys 'C\\r\\r\\tC\\rCCC'", &out);
    // The two-disk configuration is not written by this test, so the default run above has to come
    // first and leave it in the work folder.
    ASSERT_EQ(status, 0) << out;
    EXPECT_EQ(lv::test::run_command(std::string(LV_FSCK_FAT) + " -n " + shell_quote((work / "hd.img").string()), &fsck),
              0)
        << fsck;
}

// Three different failures end with exit code 1, so the first two are told apart by their message:
// keys that run out, a program DOS cannot find, and an installer that was quit and returned its
// own code.
TEST(LvpcRun, KeysRunningOutOrAMissingProgramFail) {
    auto work = lv::test::scratch_dir("install/lvpc_fail");
    std::string out;
    EXPECT_EQ(lv::test::run_command(lvpc() + " run --work " + shell_quote(work.string()) + " --keys 'C'", &out), 1);
    EXPECT_NE(out.find("the keys ran out"), std::string::npos) << out;
    // The path is outside quotes here, so the shell halves its backslashes: C:\\NONE.EXE on the
    // command line reaches lvpc as C:\NONE.EXE. DOS error 2 is "file not found".
    EXPECT_EQ(
        lv::test::run_command(lvpc() + " run --work " + shell_quote(work.string()) + " --keys '' C:\\\\NONE.EXE", &out),
        1);
    EXPECT_NE(out.find("DOS cannot run C:\\NONE.EXE (error 2)"), std::string::npos) << out;
    EXPECT_EQ(lv::test::run_command(lvpc() + " run --work " + shell_quote(work.string()) + " --keys 'Q'", &out), 1)
        << "the installer's own exit code";
}

TEST(LvpcRun, OptionsKeysFilesScreensAndTheInstalledFolder) {
    auto work = lv::test::scratch_dir("install/lvpc_options");
    // The leading space lets this be put straight behind "run" or in front of further options.
    std::string w = " --work " + shell_quote(work.string());
    // A keys file is typed as it stands: its backslash needs no doubling.
    std::ofstream(work / "keys.bin", std::ios::binary) << "C" << std::string(10, '\b') << "C:\\LV2\r\r\rCCC";
    auto screens = work / "screens";
    struct Case {
        std::string args;
        int rc;
        std::vector<std::string> words;
    };
    // Exit code 2 stands for options that are refused, 0 for a run that worked. The ten backspaces
    // rub out the proposed C:\LORVANE, which is ten characters long, before another folder is
    // typed. The line end after ::/LV matters, since ::/LV alone would also match ::/LV2. The last
    // case is the one that writes the screens examined below, so it has to stay in the table.
    const Case cases[] = {
        {"--help", 0, {"--keys-file FILE", "a backslash itself is \\\\", "--screens DIR"}},
        {"--config " + shell_quote((work / "two-disk.pc").string()) + " --fresh", 2, {"--config names its own disks"}},
        {"--config x.pc --work /tmp", 2, {"--config names its own disks"}},
        {w + " --keys C --keys-file " + shell_quote((work / "keys.bin").string()), 2, {"one at a time"}},
        {w + " --keys-file " + shell_quote((work / "nosuch").string()), 2, {"cannot read the keys file"}},
        {w + " --keys 'C\\b\\b\\b\\b\\b\\b\\b\\b\\b\\bC:\\\\LV\\r\\r\\rCCC'",
         0,
         {"mdir -i " + (work / "hd.img").string() + " ::/LV\n"}},
        {w + " --keys C --screens-png", 2, {"--screens-png goes with --screens"}},
        {w + " --keys-file " + shell_quote((work / "keys.bin").string()) + " --screens " +
             shell_quote(screens.string()) + " --screens-png",
         0,
         {"mdir -i " + (work / "hd.img").string() + " ::/LV2\n", "screen(s) written to " + screens.string()}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        std::string out;
        EXPECT_EQ(lv::test::run_command(lvpc() + " run " + c.args, &out), c.rc) << out;
        for (const auto& words : c.words)
            EXPECT_NE(out.find(words), std::string::npos) << words << " in:\n" << out;
    }
    // The screens were kept in order, the fleeting copy progress among them, the final screen last.
    std::vector<std::filesystem::path> files;
    for (const auto& f : std::filesystem::directory_iterator(screens))
        if (f.path().extension() == ".txt")
            files.push_back(f.path());
    // A directory iterator gives names in no fixed order. The numbers are padded with zeros, so
    // sorting by name is sorting by time: screen-0002 comes before screen-0010.
    std::sort(files.begin(), files.end());
    // This has to be an ASSERT, as front() and back() below need a list that is not empty.
    ASSERT_GT(files.size(), 5u);
    EXPECT_EQ(files.front().filename(), "screen-0001.txt");
    auto text_of = [](const std::filesystem::path& p) {
        std::ifstream in(p);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    // The comma ends the number, so "Copying file 30," would not pass for file 3.
    EXPECT_TRUE(std::any_of(files.begin(), files.end(),
                            [&](const auto& f) { return text_of(f).find("Copying file 3,") != std::string::npos; }));
    EXPECT_NE(text_of(files.back()).find("are ready to run on"), std::string::npos) << text_of(files.back());
    // Each screen has its picture beside it: a PNG of 80 x 25 cells of 8 x 12 pixels.
    for (const auto& f : {files.front(), files.back()}) {
        std::string png = text_of(std::filesystem::path(f).replace_extension(".png"));
        // A PNG starts with 8 signature bytes, then the IHDR chunk's 4-byte length and 4-byte
        // type, so the width is at 16 and the height at 20. Reading both takes 8 + 4 + 4 + 4 + 4 =
        // 24 bytes.
        ASSERT_GE(png.size(), 24u) << f;
        EXPECT_EQ(png.substr(1, 3), "PNG");
        // PNG numbers have their high byte first. Each char goes through uint8_t because a signed
        // char would spread its sign bit: 640 is 00 00 02 80, and its last byte would otherwise
        // turn the whole result into FFFFFF80.
        auto be32 = [&](size_t at) {
            return static_cast<uint32_t>(static_cast<uint8_t>(png[at])) << 24 |
                   static_cast<uint32_t>(static_cast<uint8_t>(png[at + 1])) << 16 |
                   static_cast<uint32_t>(static_cast<uint8_t>(png[at + 2])) << 8 | static_cast<uint8_t>(png[at + 3]);
        };
        EXPECT_EQ(be32(16), 640u);
        EXPECT_EQ(be32(20), 300u);
    }
}

TEST(PcConfig, ParsesDrivesAndRefusesWhatItDoesNotKnow) {
    std::string error;
    // The text covers a lower-case drive letter, a comment on its own line and one behind a
    // statement, and both kinds of path: relative ones are joined to the base folder, absolute
    // ones are kept.
    auto config = lv::distdisk::parse_pc_config(
        "# two drives\ndiskette a one.img two.img\nfixed C /abs/hd.img  # the hard disk\ncomspec D:\\CMD.COM\nvideo "
        "7\n",
        "/base", error);
    ASSERT_TRUE(config) << error;
    ASSERT_EQ(config->drives.size(), 2u);
    EXPECT_EQ(config->drives[0].letter, 'A');
    EXPECT_EQ(config->drives[0].images, (std::vector<std::filesystem::path>{"/base/one.img", "/base/two.img"}));
    EXPECT_EQ(config->drives[1].images, (std::vector<std::filesystem::path>{"/abs/hd.img"}));
    EXPECT_EQ(config->comspec, "D:\\CMD.COM");
    EXPECT_EQ(config->video_mode, 7);

    // Diskette lines without images are empty drives: two of them make a two-diskette PC.
    auto two = lv::distdisk::parse_pc_config("diskette A\ndiskette B\nfolder C .\n", lv::test::build_dir(), error);
    ASSERT_TRUE(two) << error;
    auto booted = lv::distdisk::BootedPc::boot(*two);
    ASSERT_TRUE(booted);
    // In the BIOS equipment word bit 0 says that diskette drives exist, and bits 6 and 7 hold
    // their number less one. Two drives give 0x01 + 0x40 = 0x41.
    EXPECT_EQ((*booted)->pc().equipment_word() & 0xC1, 0x41) << "two diskette drives";

    struct Case {
        const char* text;
        const char* error;
    };
    const Case bad[] = {{"fixed C\n", "line 1: one path is needed"},
                        {"\nfixed C a.img b.img\n", "line 2: one path is needed"},
                        {"diskette 1 a.img\n", "line 1: a drive letter is needed"},
                        {"video 13\n", "line 1: the video mode is 3 or 7"},
                        {"printer LPT1\n", "line 1: unknown statement 'printer'"}};
    for (const Case& c : bad) {
        SCOPED_TRACE(c.text);
        EXPECT_FALSE(lv::distdisk::parse_pc_config(c.text, "/base", error));
        EXPECT_EQ(error, c.error);
    }
}

}  // namespace
}  // namespace lv::install::test
