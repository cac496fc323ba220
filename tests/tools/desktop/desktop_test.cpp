// The desktop as a person uses it: lvpc desktop played from scripts, headless and in a real
// window under Xvfb, with the disk image judged by fsck.fat and mtools afterwards.
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "platform/gdi/screen.h"
#include "tests/support/test_paths.h"
#include "tools/desktop/desktop.h"
#include "tools/desktop/sdl_window.h"

namespace {

// The path goes unquoted into shell commands, so the build folder's path must hold no spaces or
// other characters the shell treats specially.
std::string lvpc() { return (lv::test::build_dir() / "lvpc").string(); }

std::filesystem::path write_script(const std::filesystem::path& dir, const std::string& text) {
    auto path = dir / "script.txt";
    // The temporary stream is closed at the end of this statement, so the text is on disk before
    // lvpc opens it. A second call for the same folder replaces the script.
    std::ofstream(path) << text;
    return path;
}

// Typing in the editor under the default emulation (printing with F3), then under WordStar,
// saving with WordStar's ^K S, then copying and moving files with the file manager's Move/Copy
// dialog.
const char* const SESSION_SCRIPT =
    "# default emulation\n"
    "type Dear bank,\n"
    "press enter\n"
    "type please send\n"
    "press home\n"
    "shot default\n"
    "press f3\n"
    "shot print\n"
    "press enter\n"
    "emulation 1\n"
    "press ctrl+d\n"
    "press ctrl+d\n"
    "type X\n"
    "press ctrl+k\n"
    "press s\n"
    "press alt+f\n"
    "shot menu\n"
    "press esc\n"
    "press esc\n"
    "focus file\n"
    "shot files\n"
    "# the file manager's Move/Copy dialog copies AUTOEXEC.BAT into C:\\DOS\n"
    "press alt+f\n"
    "press m\n"
    "click-item 915\n"
    "type AUTOEXEC.BAT\n"
    "click-item 916\n"
    "type DOS\n"
    "click-item 17\n"
    "shot copied\n"
    "# and moves CONFIG.SYS there\n"
    "click-item 915\n"
    "press home\n"
    "press shift+end\n"
    "press del\n"
    "type CONFIG.SYS\n"
    "click-item 916\n"
    "type DOS\n"
    "click-item 16\n"
    "click-item 2\n";

TEST(Desktop, HeadlessSessionTypesUnderTwoEmulationsAndSavesOnTheImage) {
    auto dir = lv::test::scratch_dir("desktop_headless");
    auto script = write_script(dir, SESSION_SCRIPT);
    std::string out;
    // An ASSERT, since all later checks read files that this run leaves behind; the collected
    // output is shown when it fails.
    ASSERT_EQ(lv::test::run_command(lvpc() + " desktop --headless --work " + (dir / "work").string() + " --script " +
                                        script.string() + " --shots " + (dir / "shots").string() + " 2>&1",
                                    &out),
              0)
        << out;
    // These names are the arguments of the "shot" lines in SESSION_SCRIPT. A shot added to or
    // renamed in the script needs the same change here and in the window test.
    for (const char* name : {"default", "print", "menu", "files", "copied"}) {
        INT16 w = 0, h = 0;
        auto png = lv::gdi::read_png(dir / "shots" / (std::string(name) + ".png"), &w, &h);
        ASSERT_TRUE(png) << name;
        EXPECT_EQ(w, 640);
        EXPECT_EQ(h, 350) << "EGA by default";
    }
    // From here on, outside tools read the image, so a mistake that lvpc makes both in writing and
    // in reading still shows. In mtools paths, "::" stands for the image given with -i.
    const std::string image = (dir / "work" / "hd.img").string();
    std::string text;
    ASSERT_EQ(lv::test::run_command(std::string(LV_MTYPE) + " -i " + image + " ::/DEMO.TXT", &text), 0);
    // Enter becomes CR LF. Home puts the cursor before "please", two Ctrl+D under emulation 1 move
    // it past "pl", and the X goes in there. No line end follows the last line because the script
    // types none.
    EXPECT_EQ(text, "Dear bank,\r\nplXease send");
    // The copy is compared with the source as it stands on the same image, so the test does not
    // depend on what AUTOEXEC.BAT contains.
    std::string original, copy;
    ASSERT_EQ(lv::test::run_command(std::string(LV_MTYPE) + " -i " + image + " ::/AUTOEXEC.BAT", &original), 0);
    ASSERT_EQ(lv::test::run_command(std::string(LV_MTYPE) + " -i " + image + " ::/DOS/AUTOEXEC.BAT", &copy), 0)
        << "copied through the Move/Copy dialog";
    EXPECT_EQ(copy, original);
    std::string listing;
    ASSERT_EQ(lv::test::run_command(std::string(LV_MDIR) + " -b -i " + image + " ::/ ::/DOS", &listing), 0);
    // mdir -b prints full paths, so a file in DOS reads "::/DOS/CONFIG.SYS" and cannot match this
    // search for the one in the root.
    EXPECT_EQ(listing.find("::/CONFIG.SYS"), std::string::npos) << "moved away: " << listing;
    EXPECT_NE(listing.find("::/DOS/CONFIG.SYS"), std::string::npos) << "moved into C:\\DOS: " << listing;
    std::string fsck;
    // With -n fsck.fat only checks and writes nothing; exit status 0 means it found no errors.
    EXPECT_EQ(lv::test::run_command(std::string(LV_FSCK_FAT) + " -n " + image + " 2>&1", &fsck), 0) << fsck;
    // F3 (default emulation) opened the print settings and Enter (Ok) printed the text on WIN.INI's default printer, the PostScript one, whose port output
    // ghostscript reads as a page with the two lines.
    std::string page;
    // -q keeps Ghostscript's own messages out of the output, and -sOutputFile=- sends the page's
    // text to standard output, where run_command collects it.
    ASSERT_EQ(
        lv::test::run_command(std::string(LV_GS) + " -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=txtwrite -sOutputFile=- " +
                                  (dir / "work" / "printer-lpt1.ps").string(),
                              &page),
        0);
    EXPECT_NE(page.find("Dear bank,"), std::string::npos) << page;
    // The text has no X here because the script prints before it switches emulation and types the
    // X.
    EXPECT_NE(page.find("please send"), std::string::npos) << page;
}

// Plays the same script in a real window on a virtual X screen. At scale 2 the 640 x 350 picture
// takes 1280 x 700, which fits the 1400 x 800 screen. The -a option makes xvfb-run pick a free
// display number, so tests running side by side do not collide.
TEST(Desktop, WindowShotsEqualThePlatformsScreenPixelForPixel) {
    auto dir = lv::test::scratch_dir("desktop_window");
    auto script = write_script(dir, SESSION_SCRIPT);
    std::string out;
    // SDL and X keep allocations until the process ends; the leak check is not about them.
    const std::string command = "ASAN_OPTIONS=detect_leaks=0 " + std::string(LV_XVFB_RUN) +
                                " -a -s '-screen 0 1400x800x24' " + lvpc() + " desktop --scale 2 --work " +
                                (dir / "work").string() + " --script " + script.string() + " --shots " +
                                (dir / "shots").string() + " 2>&1";
    ASSERT_EQ(lv::test::run_command(command, &out), 0) << out;
    for (const char* name : {"default", "print", "menu", "files", "copied"}) {
        INT16 w1 = 0, h1 = 0, w2 = 0, h2 = 0;
        auto window = lv::gdi::read_png(dir / "shots" / (std::string(name) + ".png"), &w1, &h1);
        auto platform = lv::gdi::read_png(dir / "shots" / (std::string(name) + ".platform.png"), &w2, &h2);
        // Both images must have loaded before they are dereferenced below.
        ASSERT_TRUE(window && platform) << name;
        // The sizes agree although the window is scaled by 2, so its shots are expected in the
        // platform's own pixels.
        EXPECT_EQ(w1, w2);
        EXPECT_EQ(h1, h2);
        EXPECT_TRUE(*window == *platform) << name << ": the window shows what the platform drew";
    }
    std::string fsck;
    EXPECT_EQ(
        lv::test::run_command(std::string(LV_FSCK_FAT) + " -n " + (dir / "work" / "hd.img").string() + " 2>&1", &fsck),
        0)
        << fsck;
}

// A script that must fail, and words the program's output must contain. The words may be just the
// line number where the rest of the message does not matter.
struct BadScript {
    const char* script;
    const char* words;
};

TEST(Desktop, AScriptLineItCannotDoEndsTheRunNamingTheLine) {
    const BadScript cases[] = {
        {"type ok\npress ctrl+nokey\n", "line 2: cannot do \"press ctrl+nokey\""},
        {"press shoft+a\n", "line 1"},
        {"click 5\n", "line 1: cannot do \"click 5\""},
        {"# fine\n\nemulation 9\n", "line 3"},
        {"focus nothing\n", "line 1"},
        {"dance\n", "line 1: cannot do \"dance\""},
        {"press enter now\n", "line 1"},
    };
    auto dir = lv::test::scratch_dir("desktop_bad_script");
    for (const auto& c : cases) {
        auto script = write_script(dir, c.script);
        std::string out;
        // Status 1 stands for a script that failed, apart from the 2 for wrong usage. run_command
        // gives -1 when the shell does not exit normally, so that does not pass either. EXPECT
        // lets the remaining cases run after a failure.
        EXPECT_EQ(lv::test::run_command(lvpc() + " desktop --headless --work " + (dir / "work").string() +
                                            " --script " + script.string() + " 2>&1",
                                        &out),
                  1)
            << c.script;
        EXPECT_NE(out.find(c.words), std::string::npos) << out;
    }
}

TEST(Desktop, UsageFaultsExitWithTwo) {
    // --headless is a valid option, as the first test shows, but without the --work and --script
    // given there it counts as a usage fault.
    for (const char* args : {"--display hercules", "--scale 9", "--emulation 12", "--headless", "--bogus"}) {
        std::string out;
        EXPECT_EQ(lv::test::run_command(lvpc() + " desktop " + args + " 2>&1", &out), 2) << args;
        EXPECT_NE(out.find("usage"), std::string::npos) << args;
    }
    std::string help;
    EXPECT_EQ(lv::test::run_command(lvpc() + " desktop --help", &help), 0);
    EXPECT_NE(help.find("F12"), std::string::npos);
}

TEST(Desktop, KeysMapToThePcScanCodes) {
    // USB usage ids (SDL's scan codes) and the set-1 codes of the same keys.
    const std::pair<int, BYTE> sdl[] = {{4, 30} /* A */,
                                        {29, 44} /* Z */,
                                        {30, 2} /* 1 */,
                                        {39, 11} /* 0 */,
                                        {40, 28} /* Enter */,
                                        {41, 1} /* Esc */,
                                        {58, 59} /* F1 */,
                                        {67, 68} /* F10 */,
                                        {80, 75} /* Left */,
                                        {224, 29} /* Ctrl */,
                                        {226, 56} /* Alt */,
                                        {225, 42} /* Shift */,
                                        {68, 0} /* F11: none */};
    // 0 is the answer for a key without a PC scan code, as F11 shows; the name lookup below does
    // the same for "nokey".
    for (auto [usage, scan] : sdl)
        EXPECT_EQ(lv::desktop::pc_scan_of_sdl(usage), scan) << usage;
    // Names lead to the same codes as the keys above: "a" gives 30 like usage 4, and "left" gives
    // 75 like usage 80. The list has a small and a capital letter, so both spellings must be
    // accepted.
    const std::pair<const char*, BYTE> names[] = {{"a", 30},    {"Q", 16},   {"enter", 28}, {"f3", 61},
                                                  {"left", 75}, {"del", 83}, {"nokey", 0}};
    for (auto [name, scan] : names)
        EXPECT_EQ(lv::desktop::scan_of_key_name(name), scan) << name;
}

}  // namespace
