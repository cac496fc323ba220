// Whole installer runs on the simulated PC, driven by key scripts, judged by what the hard disk
// holds afterwards (through mtools and fsck.fat) and by the screens the installer showed.
#include "tests/install/installer_pc.h"

#include "install/icon_scramble.h"
#include "tests/support/test_paths.h"
#include "tools/distdisk/dist_files.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

namespace lv::install::test {
namespace {

using lv::dos::script;

// Welcome C, both directories as offered, medium icons, then C at AUTOEXEC.BAT, the batch files
// and CONFIG.SYS.
const char* const ACCEPT_EVERYTHING = "C\r\r\rCCC";

// The check looks up each name by itself, so the order here does not affect it. LORVANE.EXE stands
// fifth, which is also the number the installer shows while copying it in the two-disk count test.
const char* const INSTALLED_FILES[] = {"FILE.EXE",    "TEXT.EXE",   "TESTCOPY.LV", "LV.FON",
                                       "LORVANE.EXE", "DSHELP.HLP", "TEHELP.HLP"};

// A non-zero exit of wrestool is recorded as a test failure together with its output, but the text
// is still returned, so the caller's comparisons run as well.
std::string wrestool_listing(const std::string& path) {
    std::string out;
    EXPECT_EQ(lv::test::run_command(std::string(LV_WRESTOOL) + " -l " + shell_quote(path), &out), 0) << out;
    return out;
}

// The outside checks that end every completed installation: fsck.fat -n finds the hard disk
// clean, mdir lists every installed file in `folder` ("" for the root), and wrestool lists the
// same resources, icons among them, in the installed LORVANE.EXE as in the library on the
// diskettes.
void expect_installed(InstallerPc& pc, const std::string& folder = "LORVANE") {
    EXPECT_EQ(pc.fsck_problems(), "");
    // The prefix carries its own slash so that the root needs no special case below: "LORVANE"
    // gives "::/LORVANE/FILE.EXE", and "" gives "::/FILE.EXE".
    std::string prefix = folder.empty() ? "" : folder + "/";
    std::string listing = pc.listing(folder);
    for (const char* name : INSTALLED_FILES)
        EXPECT_NE(listing.find("::/" + prefix + name), std::string::npos) << name << " in\n" << listing;

    auto installed = pc.file(prefix + "LORVANE.EXE");
    // A failed ASSERT returns from this helper only. The calling test goes on with its next
    // statement, so a caller must not take the installation as proved after the call.
    ASSERT_TRUE(installed) << "no LORVANE.EXE in " << (folder.empty() ? "the root" : folder);
    auto patched_path = pc.hard_disk().parent_path() / "installed.exe";
    auto original_path = pc.hard_disk().parent_path() / "original.exe";
    // wrestool reads host files, so both libraries are written out beside the hard disk image.
    // Each stream is a temporary that closes at the end of its statement, which puts the bytes on
    // disk before wrestool opens the file.
    std::ofstream(patched_path, std::ios::binary)
        .write(installed->data(), static_cast<std::streamsize>(installed->size()));
    std::ofstream(original_path, std::ios::binary)
        .write(reinterpret_cast<const char*>(pc.library().data()), static_cast<std::streamsize>(pc.library().size()));
    std::string listed = wrestool_listing(patched_path.string());
    // Without this test, two listings that both lack icons would compare equal below and pass.
    EXPECT_NE(listed.find("type=icon"), std::string::npos) << listed;
    EXPECT_EQ(listed, wrestool_listing(original_path.string()));
}

TEST(InstallerRun, OneDiskSetInstallsEverythingAndEditsTheSystemFiles) {
    InstallerPc pc("one_disk");
    // The seven keys answer, in order, the welcome box, two directories, the icon choice and three
    // system-file boxes. A box more or fewer in the installer shifts every later key, so a change
    // there means a change to the scripts of these tests.
    RunResult run = pc.run(script(ACCEPT_EVERYTHING));
    ASSERT_EQ(run.exit_code, 0) << run.last_screen;
    expect_installed(pc);
    EXPECT_FALSE(run.saw("INSTALL needs to read the")) << "no disk prompt with the combined disk";
    // Every choice and prompt line is shown whole.
    for (const char* line : {"The 3.5\" Lorvane INSTALL/HELP diskette.", "   To accept C:\\LORVANE as the directory:",
                             "        - Press the \x11\xC4\xD9 Key.", "   Microsoft Windows files are located.",
                             "Low resolution ( CGA )", "Medium resolution (EGA, HERCULES, VGA)",
                             "High resolution ( Full page monitor )", "continue Without changes"})
        EXPECT_TRUE(run.saw(line)) << line;

    // The Windows directory goes in before the installation directory, both after what PATH
    // already held. The edited file gets no Ctrl-Z (0x1A) at its end, unlike the batch files
    // below, which the installer creates itself.
    EXPECT_EQ(pc.file("AUTOEXEC.BAT"), "PATH C:\\DOS;C:\\WINDOWS;C:\\LORVANE\r\n");
    EXPECT_EQ(pc.file("CONFIG.SYS"), "FILES=20\r\nBUFFERS=30\r\n");
    EXPECT_EQ(pc.file("FILE.BAT"), "WIN FILE.EXE\r\n\x1A");
    EXPECT_EQ(pc.file("TEXT.BAT"), "WIN TEXT.EXE\r\n\x1A");
    auto win_ini = pc.file("WINDOWS/WIN.INI");
    ASSERT_TRUE(win_ini);
    // The new section must follow the existing [intl] section after one blank line, so the text is
    // matched across the join and not just by the section name.
    EXPECT_NE(win_ini->find("[intl]\r\niDate=0\r\n\r\n[LVDossaro]\r\nFullWindows=yes\r\n"), std::string::npos);
    EXPECT_NE(win_ini->find("Account=dat\r\n\x1A"), std::string::npos);
    EXPECT_EQ(pc.listing("").find("$$"), std::string::npos) << "no scratch file is left behind";

    // The files keep the distribution's date (mdir shows 1990-06-01).
    std::string out;
    // The exit code of mdir is not tested here; if the command fails, its output lacks the
    // expected line and the check on `out` below reports it.
    lv::test::run_command(std::string(LV_MDIR) + " -i " + shell_quote(pc.hard_disk().string()) + " ::/LORVANE", &out);
    const auto help_size = std::filesystem::file_size(lv::test::build_dir() / "generated" / "help" / "DSHELP.HLP");
    std::string size_field = std::to_string(help_size);
    // The number is padded on the left to ten characters: a size of 12345 has five digits and gets
    // five spaces. A size of more than ten digits would make the subtraction wrap around.
    size_field.insert(0, 10 - size_field.size(), ' ');  // mdir's column of sizes
    EXPECT_NE(out.find("DSHELP   HLP" + size_field + " 1990-06-01  12:00"), std::string::npos) << out;

    // These lines are looked for on the last screen alone, not through saw(), because the closing
    // instructions must still be there when the program ends.
    for (const char* line : {"Before running the Lorvane DOSSARO or TEXT EDITOR, reboot your", "      - type FILE.",
                             "         C:\\AUTOEXEC.BAT", "         C:\\CONFIG.SYS", "         C:\\FILE.BAT",
                             "         C:\\TEXT.BAT", "         C:\\WINDOWS\\WIN.INI"})
        EXPECT_NE(run.last_screen.find(line), std::string::npos) << line << " in\n" << run.last_screen;
}

TEST(InstallerRun, IconSetOfTheChosenResolutionReplacesTheLibraryIcons) {
    struct Case {
        const char* name;
        const char* resolution_key;
        int design;
    };
    // The design number is the index passed to icon_design: L selects 0, Enter takes the offered
    // choice 1, and H selects 2.
    const Case cases[] = {{"low", "L", 0}, {"medium by Enter", "\r", 1}, {"high", "H", 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InstallerPc pc(std::string("icons_") + c.name);
        // The resolution key takes the fourth place in the script, after the welcome box and the
        // two directories. For "low" the whole script is C, Enter, Enter, L, C, C, C.
        RunResult run = pc.run(script(std::string("C\r\r") + c.resolution_key + "CCC"));
        ASSERT_EQ(run.exit_code, 0) << run.last_screen;
        expect_installed(pc);

        auto installed = pc.file("LORVANE/LORVANE.EXE");
        ASSERT_TRUE(installed);
        const auto& original = pc.library();
        // Equal lengths come first because the offsets found in the original are used below to cut
        // the icon bytes out of the installed copy.
        ASSERT_EQ(installed->size(), original.size());
        // The place of the icons is taken from the original library, so the test also fails if the
        // installer writes them at another offset.
        auto run_before = lv::distdisk::icon_run(original);
        ASSERT_TRUE(run_before);
        auto expected = lv::distdisk::icon_design(run_before->data, c.design);
        std::vector<uint8_t> bytes(installed->begin(), installed->end());
        std::vector<uint8_t> icons(bytes.begin() + run_before->start,
                                   bytes.begin() + run_before->start + expected.size());
        EXPECT_EQ(icons, expected);
        EXPECT_TRUE(std::equal(bytes.begin(), bytes.begin() + run_before->start, original.begin()))
            << "nothing before the icon data changes";
        // Design 1 is left out because the built-in icons are the medium ones, so a difference
        // cannot be demanded there. For 0 and 2 it shows that the patch really changed something.
        if (c.design != 1) {
            EXPECT_NE(icons, run_before->data) << "the design differs from the built-in icons";
        }
    }
}

TEST(InstallerRun, ALibraryCutBeforeItsIconsIsNotPatched) {
    // LORVANE.EXE on the diskette cut to 1,000 bytes: its icon run ends past its end.
    InstallerPc pc("cut_library");
    // The image of the first diskette lies in the same folder as the hard disk image. It is
    // changed after the PC is set up and before the run, so the installer reads the cut library
    // from the diskette.
    auto cut = pc.hard_disk().parent_path() / "cut.exe";
    std::ofstream(cut, std::ios::binary).write(reinterpret_cast<const char*>(pc.library().data()), 1000);
    std::string out;
    // The option -o makes mcopy overwrite the library already on the diskette without asking; a
    // question would have nobody to answer it.
    ASSERT_EQ(lv::test::run_command("MTOOLS_SKIP_CHECK=1 " + std::string(LV_MCOPY) + " -o -i " +
                                        shell_quote((pc.hard_disk().parent_path() / "disk1.img").string()) + " " +
                                        shell_quote(cut.string()) + " ::/LORVANE.EXE",
                                    &out),
              0)
        << out;
    // The space goes in at index 4, behind "C", Enter, Enter, Enter, which gives "C\r\r\r CCC". It
    // answers the message about the icons, and the three C keys then reach the boxes they are
    // meant for.
    RunResult run = pc.run(script(std::string(ACCEPT_EVERYTHING).insert(4, " ")));
    EXPECT_TRUE(run.saw("The icons where not written.")) << run.last_screen;
    auto installed = pc.file("LORVANE/LORVANE.EXE");
    ASSERT_TRUE(installed);
    EXPECT_EQ(installed->size(), 1000u) << "nothing is written past the cut file's end";
    EXPECT_EQ(pc.fsck_problems(), "");
}

// Here the real built library and the compiled icon sets are used, so the icons written can be
// compared byte for byte with the set chosen by key.
TEST(InstallerRun, BuiltLibraryGetsTheCompiledDesignOfTheChosenSet) {
    std::ifstream in(lv::test::build_dir() / "LORVANE.EXE", std::ios::binary);
    std::vector<uint8_t> library((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(library.empty()) << "LORVANE.EXE is built before the tests";
    PcSetup setup;
    // The setup has to be filled in before InstallerPc is constructed from it, as the library and
    // the designs are what the PC's diskettes are made of.
    setup.library = library;
    setup.designs = lv::distdisk::load_icon_designs(lv::test::build_dir() / "generated" / "icon-sets", library);
    // Each set must hold 33 × 1040 = 34,320 bytes, the room the 33 icons take in the library.
    for (const auto& design : setup.designs)
        ASSERT_EQ(design.size(), 33u * 1040) << "the three compiled sets hold the library's 33 icons";
    InstallerPc pc("built_library", setup);
    RunResult run = pc.run(script("C\r\rLCCC"));
    ASSERT_EQ(run.exit_code, 0) << run.last_screen;
    auto installed = pc.file("LORVANE/LORVANE.EXE");
    ASSERT_TRUE(installed);
    // The icon run is located separately in both files. Equal starts show that the patched file
    // still parses and that its icons have not moved.
    auto before = lv::distdisk::icon_run(library);
    auto after = lv::distdisk::icon_run(std::vector<uint8_t>(installed->begin(), installed->end()));
    ASSERT_TRUE(before && after);
    EXPECT_EQ(after->start, before->start);
    EXPECT_EQ(after->data, setup.designs[0]);
    EXPECT_NE(after->data, before->data) << "the low design differs from the built-in medium one";
    EXPECT_EQ(pc.library(), library);
    expect_installed(pc);
}

TEST(InstallerRun, TwoDiskSetPromptsForTheHelpDiskAndGoesOnCounting) {
    PcSetup setup;
    setup.set = lv::distdisk::DiskSet::TwoDisk525;
    InstallerPc pc("two_disk", setup);
    // At the disk prompt the person changes the diskette, then presses C.
    auto keys = script("C\r\r") + lv::dos::Script{pc.change_disk()} + script("C\rCCC");
    // The keys run in this order: C and two Enters start the copy, the diskette is changed at the
    // prompt, C continues, Enter takes medium icons and CCC accepts the system files. The icon
    // choice comes after the copy, so its Enter must follow the disk change.
    RunResult run = pc.run(keys);
    ASSERT_EQ(run.exit_code, 0) << run.last_screen;
    expect_installed(pc);
    EXPECT_TRUE(run.saw("The 5.25\" Lorvane INSTALL and HELP diskettes."));
    EXPECT_TRUE(run.saw("   INSTALL needs to read the Lorvane HELP disk"));
    EXPECT_TRUE(run.saw("Please insert the Lorvane HELP disk"));
    EXPECT_TRUE(run.saw("into drive A:"));
}

TEST(InstallerRun, CountGoesOnAtFiveAfterTheDiskChange) {
    // A read-only LORVANE.EXE already in place stops the copy at that file, with its count on screen.
    PcSetup setup;
    setup.set = lv::distdisk::DiskSet::TwoDisk525;
    setup.hard_disk.folders.push_back({"LORVANE"});
    // The old content is three bytes long, so the check at the end can tell an untouched file from
    // one that was emptied or partly overwritten.
    setup.hard_disk.files.push_back({{"LORVANE", "LORVANE.EXE"}, {'o', 'l', 'd'}});
    // The attribute is set with mtools on the finished image, before the installer runs.
    setup.prepare = {"mattrib +r ::/LORVANE/LORVANE.EXE"};
    InstallerPc pc("two_disk_count", setup);
    auto keys = script("C\r\r") + lv::dos::Script{pc.change_disk()} + script("C ");
    RunResult run = pc.run(keys);
    EXPECT_EQ(run.exit_code, 1);
    ASSERT_FALSE(run.waits.empty());
    // The last wait is the one at the copy error, which the final space of the script answers. The
    // check for an empty list above is needed because back() on an empty vector is undefined.
    const std::string& at_error = run.waits.back();
    EXPECT_NE(at_error.find("   INSTALL is copying files from the Lorvane HELP disk to the"), std::string::npos)
        << at_error;
    EXPECT_NE(at_error.find("   Copying file 5, LORVANE.EXE"), std::string::npos) << at_error;
    EXPECT_NE(at_error.find("Unable to create file C:\\LORVANE\\LORVANE.EXE."), std::string::npos) << at_error;
    EXPECT_NE(at_error.find("Error copying file LORVANE.EXE, press any key to finish."), std::string::npos) << at_error;
    // Only the first screen line is compared. A cancel forced by a copy error spells "Canceled"
    // with a capital, while a cancel by key spells it in lower case, as the next test expects.
    EXPECT_EQ(run.last_screen.substr(0, run.last_screen.find('\n')), "Lorvane installation Canceled ...");
    EXPECT_EQ(pc.file("LORVANE/LORVANE.EXE"), "old");
    EXPECT_EQ(pc.fsck_problems(), "");
}

TEST(InstallerRun, CancelEndsWithExitCodeOneAndTheCancelLine) {
    struct Case {
        const char* name;
        const char* keys;
    };
    // The scripts stop at ever later boxes. In the last case two directories and the icons have
    // been accepted, so the files are already copied, yet AUTOEXEC.BAT must still hold its old
    // text.
    const Case cases[] = {{"Q at the welcome box", "Q"},
                          {"Esc in the installation directory", "C\x1b"},
                          {"Esc in the Windows directory", "C\r\x1b"},
                          {"Q at the resolution choice", "C\r\rQ"},
                          {"Q at the AUTOEXEC.BAT box", "C\r\r\rQ"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        InstallerPc pc("cancel");
        RunResult run = pc.run(script(c.keys));
        EXPECT_EQ(run.exit_code, 1);
        // Searching backwards from position 0 can match only at the start, so this says the screen
        // begins with the cancel line. The next check finds the line break right behind it, so
        // nothing else stands on that line.
        EXPECT_EQ(run.last_screen.rfind("Lorvane installation canceled ...", 0), 0u) << run.last_screen;
        EXPECT_EQ(run.last_screen.find('\n'), std::string("Lorvane installation canceled ...").size());
        EXPECT_EQ(pc.file("AUTOEXEC.BAT"), "PATH C:\\DOS\r\n") << "a cancel leaves the system files";
        EXPECT_EQ(pc.fsck_problems(), "");
    }
}

TEST(InstallerRun, FullHardDiskStopsTheCopyWithTheSpaceMessage) {
    // The hard disk has 2 KB clusters; one free cluster holds FILE.EXE (1312 bytes) but not TEXT.EXE as well.
    PcSetup setup;
    setup.leave_free = 2048;
    InstallerPc pc("full_disk", setup);
    // The fourth key, the space, answers the copy error. The icon choice is not reached, since it
    // comes only after all files are copied.
    RunResult run = pc.run(script("C\r\r "));
    EXPECT_EQ(run.exit_code, 1);
    ASSERT_FALSE(run.waits.empty());
    EXPECT_NE(run.waits.back().find("Not enough disk space in drive C: to copy file."), std::string::npos)
        << run.waits.back();
    EXPECT_NE(run.waits.back().find("Error copying file TEXT.EXE, press any key to finish."), std::string::npos);
    EXPECT_TRUE(pc.file("LORVANE/FILE.EXE").has_value()) << "the file that fitted was copied";
    EXPECT_FALSE(pc.file("LORVANE/TEXT.EXE").has_value()) << "no cut copy is left";
    EXPECT_EQ(pc.fsck_problems(), "");
}

TEST(InstallerRun, MissingAutoexecIsCreatedThenDeletedWhenDeclined) {
    PcSetup setup;
    // Paths are kept as lists of parts, so the first part is the whole name for a file in the
    // root.
    std::erase_if(setup.hard_disk.files, [](const auto& f) { return f.path[0] == "AUTOEXEC.BAT"; });
    InstallerPc pc("autoexec_declined", setup);
    // W declines the AUTOEXEC.BAT change and the last C goes to CONFIG.SYS. There is no key for
    // the batch files, because that box must not appear.
    RunResult run = pc.run(script("C\r\r\rWC"));
    ASSERT_EQ(run.exit_code, 0) << run.last_screen;
    EXPECT_TRUE(run.saw("   C:\\AUTOEXEC.BAT does not exist, the INSTALL program will create it."));
    EXPECT_FALSE(run.saw("will create the batch files")) << "declining AUTOEXEC.BAT skips the batch files";
    // An empty optional means the file is not there, which differs from an empty file. The
    // installer had created it for the question and has to delete it again.
    EXPECT_EQ(pc.file("AUTOEXEC.BAT"), std::nullopt);
    EXPECT_EQ(pc.file("FILE.BAT"), std::nullopt);
    // Without batch files the final screen tells how to start the clients under Windows.
    EXPECT_NE(run.last_screen.find("      - type WIN FILE."), std::string::npos) << run.last_screen;
    EXPECT_EQ(run.last_screen.find("AUTOEXEC.BAT"), std::string::npos);
    EXPECT_NE(run.last_screen.find("         C:\\CONFIG.SYS"), std::string::npos);
    expect_installed(pc);
}

// The attribute letters (of "ASHR") that mattrib shows for a file of the hard disk.
std::string attributes_of(InstallerPc& pc, const std::string& path) {
    std::string out;
    lv::test::run_command(std::string("MTOOLS_SKIP_CHECK=1 ") + LV_MATTRIB + " -i " +
                              shell_quote(pc.hard_disk().string()) + " ::/" + path,
                          &out);
    std::string letters;
    // Only the text before the first colon is searched, since the path behind it contains the same
    // letters: AUTOEXEC.BAT alone has two of "A". The letters keep the order in which mattrib
    // prints them, which is why the cases below expect "AHR".
    for (char c : out.substr(0, out.find(':')))
        if (std::string("ASHR").find(c) != std::string::npos)
            letters += c;
    return letters;
}

TEST(InstallerRun, SystemFilesKeepTheirAttributesAndACancelRemovesWhatTheRunCreated) {
    struct Case {
        const char* name;
        std::vector<std::string> prepare;  // mtools commands on the hard disk before the run
        const char* keys;
        int exit_code;
        const char* file;                 // the system file judged
        std::optional<std::string> text;  // its text afterwards; nullopt = not there
        const char* attributes;           // its attribute letters afterwards
        const char* message;              // a wait showed this ("" = nothing asked)
    };
    // In the second case CC accepts AUTOEXEC.BAT and the batch files before Q is pressed at
    // CONFIG.SYS. In the folder case the space answers the error at AUTOEXEC.BAT, and CONFIG.SYS
    // is the file judged, to show that the run ended before changing it.
    const Case cases[] = {
        {"Q at a created AUTOEXEC.BAT", {"mdel ::/AUTOEXEC.BAT"}, "C\r\r\rQ", 1, "AUTOEXEC.BAT", std::nullopt, "", ""},
        {"Q at a created CONFIG.SYS", {"mdel ::/CONFIG.SYS"}, "C\r\r\rCCQ", 1, "CONFIG.SYS", std::nullopt, "", ""},
        {"read-only AUTOEXEC.BAT",
         {"mattrib +r ::/AUTOEXEC.BAT"},
         ACCEPT_EVERYTHING,
         0,
         "AUTOEXEC.BAT",
         "PATH C:\\DOS;C:\\WINDOWS;C:\\LORVANE\r\n",
         "AR",
         ""},
        {"hidden read-only CONFIG.SYS",
         {"mattrib +h +r ::/CONFIG.SYS"},
         ACCEPT_EVERYTHING,
         0,
         "CONFIG.SYS",
         "FILES=20\r\nBUFFERS=30\r\n",
         "AHR",
         ""},
        {"a folder named AUTOEXEC.BAT",
         {"mdel ::/AUTOEXEC.BAT", "mmd ::/AUTOEXEC.BAT"},
         "C\r\r\r ",
         1,
         "CONFIG.SYS",
         "FILES=10\r\nBUFFERS=30\r\n",
         "A",
         "Unable to create file C:\\AUTOEXEC.BAT."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PcSetup setup;
        setup.prepare = c.prepare;
        InstallerPc pc("system_files", setup);
        RunResult run = pc.run(script(c.keys));
        EXPECT_EQ(run.exit_code, c.exit_code) << run.last_screen;
        EXPECT_EQ(pc.file(c.file), c.text);
        // A file that must be absent has no attributes to compare, so those cases end with the
        // comparison above.
        if (c.text) {
            EXPECT_EQ(attributes_of(pc, c.file), c.attributes);
        }
        if (*c.message) {
            EXPECT_TRUE(run.saw(c.message)) << run.last_screen;
        }
        EXPECT_EQ(pc.listing("").find("$$"), std::string::npos) << "no scratch file is left";
        EXPECT_EQ(pc.fsck_problems(), "");
    }
}

TEST(InstallerRun, MissingAutoexecIsCreatedWithThePathLine) {
    PcSetup setup;
    std::erase_if(setup.hard_disk.files, [](const auto& f) { return f.path[0] == "AUTOEXEC.BAT"; });
    InstallerPc pc("autoexec_created", setup);
    RunResult run = pc.run(script(ACCEPT_EVERYTHING));
    ASSERT_EQ(run.exit_code, 0) << run.last_screen;
    // With no PATH to extend, the line starts directly with the Windows directory. The file is
    // new, so it ends in Ctrl-Z, which an edited AUTOEXEC.BAT does not get.
    EXPECT_EQ(pc.file("AUTOEXEC.BAT"), "PATH C:\\WINDOWS;C:\\LORVANE\r\n\x1A");
    expect_installed(pc);
}

TEST(InstallerRun, ExistingLibrarySectionLeavesWinIniAlone) {
    PcSetup setup;
    // The section name is in lower case and has spaces after its bracket. The installer must still
    // recognise it as its own; otherwise it would add a second section, and the user's
    // FullWindows=no would no longer stand alone.
    const std::string win_ini = "[windows]\r\nload=\r\n[lvdossaro]   \r\nFullWindows=no\r\n";
    for (auto& f : setup.hard_disk.files)
        if (f.path.back() == "WIN.INI")
            f.bytes.assign(win_ini.begin(), win_ini.end());
    InstallerPc pc("win_ini_kept", setup);
    RunResult run = pc.run(script(ACCEPT_EVERYTHING));
    ASSERT_EQ(run.exit_code, 0) << run.last_screen;
    EXPECT_EQ(pc.file("WINDOWS/WIN.INI"), win_ini);
    // The final screen names the files that were changed, so a WIN.INI left alone must not be
    // listed.
    EXPECT_EQ(run.last_screen.find("WIN.INI"), std::string::npos) << run.last_screen;
    expect_installed(pc);
}

TEST(InstallerRun, SecondRunFindsNothingToChange) {
    InstallerPc pc("second_run");
    // Both runs use the same PC object, and the second one finds the hard disk as the first left
    // it.
    ASSERT_EQ(pc.run(script(ACCEPT_EVERYTHING)).exit_code, 0);
    // PATH, FILES and BUFFERS are right now: only the batch-file box is left to answer.
    RunResult again = pc.run(script("C\r\r\rC"));
    ASSERT_EQ(again.exit_code, 0) << again.last_screen;
    EXPECT_FALSE(again.saw("PATH statement in the file"));
    EXPECT_FALSE(again.saw("BUFFER and FILES statements"));
    // The directories must not be added to PATH a second time.
    EXPECT_EQ(pc.file("AUTOEXEC.BAT"), "PATH C:\\DOS;C:\\WINDOWS;C:\\LORVANE\r\n");
    EXPECT_EQ(again.last_screen.find("WIN.INI"), std::string::npos);
    expect_installed(pc);
}

TEST(InstallerRun, BatchFilesStartTheWindowsOfTheKind) {
    struct Case {
        const char* name;
        uint16_t kind;
        const char* dir;
        std::vector<const char*> windows_files;
        const char* win;
    };
    // The second case shows that the files found can outweigh the label: kind 203 alone does not
    // name WIN386, but WIN386.EXE in the directory makes the batch files start it.
    const Case cases[] = {
        {"kind 386 from the label", 386, "WIN386", {"WIN200.OVL", "WIN386.EXE"}, "WIN386"},
        {"kind 203 with WIN386.EXE found", 203, "WINDOWS", {"WIN200.OVL", "WIN386.EXE"}, "WIN386"},
        {"kind 104 with both of its proof files", 104, "WINDOWS", {"WIN100.OVL", "WIN.COM"}, "WIN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PcSetup setup;
        setup.windows_kind = c.kind;
        setup.hard_disk.folders = {{"DOS"}, {c.dir}};
        // Files in folders go and files in the root stay, so AUTOEXEC.BAT and CONFIG.SYS remain
        // while the default Windows files cannot influence the result.
        std::erase_if(setup.hard_disk.files, [](const auto& f) { return f.path.size() > 1; });
        for (const char* name : c.windows_files)
            setup.hard_disk.files.push_back({{c.dir, name}, {'w'}});
        InstallerPc pc("windows_kind", setup);
        RunResult run = pc.run(script(ACCEPT_EVERYTHING));
        ASSERT_EQ(run.exit_code, 0) << run.last_screen;
        EXPECT_EQ(pc.file("FILE.BAT"), std::string(c.win) + " FILE.EXE\r\n\x1A");
        EXPECT_EQ(pc.file("TEXT.BAT"), std::string(c.win) + " TEXT.EXE\r\n\x1A");
        EXPECT_TRUE(pc.file(std::string(c.dir) + "/WIN.INI").has_value()) << "WIN.INI made in the Windows directory";
        expect_installed(pc);
    }
}

TEST(InstallerRun, WindowsSearchFindsTheDirectoryForTheUserToConfirm) {
    PcSetup setup;
    setup.hard_disk.folders = {{"DOS"}, {"WINDOWS"}, {"APPS"}, {"APPS", "TOOLS"}, {"APPS", "WIN2"}};
    std::erase_if(setup.hard_disk.files, [](const auto& f) { return f.path.size() > 1; });
    // TOOLS has a file but no Windows, so the search has to pass over it and go on to its
    // neighbour WIN2.
    setup.hard_disk.files.push_back({{"APPS", "TOOLS", "README.TXT"}, {'r'}});
    setup.hard_disk.files.push_back({{"APPS", "WIN2", "WIN200.OVL"}, {'w'}});
    InstallerPc pc("search", setup);
    // C:\WINDOWS exists but holds no Windows: Y searches, Enter confirms what was found.
    RunResult run = pc.run(script("C\r\rY\r\rCCC"));
    ASSERT_EQ(run.exit_code, 0) << run.last_screen;
    EXPECT_TRUE(run.saw("Windows is not installed in this directory."));
    EXPECT_TRUE(run.saw("Do you want to search for the Windows directory in drive C:? [Y/N]"));
    // The bracket opens the entry field, so this shows the found path being offered for
    // confirmation, not merely printed somewhere.
    EXPECT_TRUE(run.saw("[C:\\APPS\\WIN2"));
    EXPECT_EQ(pc.file("AUTOEXEC.BAT"), "PATH C:\\DOS;C:\\APPS\\WIN2;C:\\LORVANE\r\n");
    EXPECT_TRUE(pc.file("APPS/WIN2/WIN.INI").has_value());
    expect_installed(pc);
}

TEST(InstallerRun, WindowsSearchThatFindsNothingSaysSoAndAsksAgain) {
    PcSetup setup;
    std::erase_if(setup.hard_disk.files, [](const auto& f) { return f.path.size() > 1; });
    InstallerPc pc("search_fails", setup);
    // The space answers the message that nothing was found, and Esc then cancels at the directory
    // entry that is asked again. Exit code 1 therefore also shows that the question came back.
    RunResult run = pc.run(script("C\r\rY \x1b"));
    EXPECT_EQ(run.exit_code, 1);
    EXPECT_TRUE(run.saw("Windows is not installed in drive C, please press any key to try again."));
}

TEST(InstallerRun, DirectoryEntriesAreCheckedAndCreated) {
    PcSetup setup;
    InstallerPc pc("directories", setup);
    // Install dir: clear the default (10 backspaces), type a path without a drive three levels
    // deep; Windows dir: first a missing one (refused), then the right one.
    std::string keys = "C" + std::string(10, '\b') + "\\A\\B\\C\r" + std::string(10, '\b') + "\\NOWIN\r " +
                       std::string(5, '\b') + "WINDOWS\r\rCCC";
    // Both offered paths, C:\LORVANE and C:\WINDOWS, have ten characters, hence ten backspaces.
    // After the refusal the space clears the message, five backspaces remove NOWIN but keep the
    // backslash, and WINDOWS completes the path.
    RunResult run = pc.run(script(keys));
    ASSERT_EQ(run.exit_code, 0) << run.last_screen;
    EXPECT_TRUE(run.saw("Invalid directory name, please press any key to try again."));
    EXPECT_EQ(pc.file("AUTOEXEC.BAT"), "PATH C:\\DOS;C:\\WINDOWS;C:\\A\\B\\C\r\n");
    expect_installed(pc, "A/B/C");
}

TEST(InstallerRun, DriveOnlyEntryIsTakenForAFixedDiskAndRefusedForTheDisketteTwin) {
    // B: is A:'s second letter on this one-diskette PC: refused. C: alone, with or without its
    // backslash, is the root of the hard disk.
    for (const char* drive : {"C:", "C:\\"}) {
        SCOPED_TRACE(drive);
        InstallerPc pc("drive_only");
        std::string keys = "C" + std::string(10, '\b') + "B:\r \b\b" + drive + "\r\r\rCCC";
        // B: is refused, the space clears the message and two backspaces remove the entry. The
        // drive is then typed, and the next two Enters take the offered Windows directory and the
        // medium icons.
        RunResult run = pc.run(script(keys));
        ASSERT_EQ(run.exit_code, 0) << run.last_screen;
        EXPECT_TRUE(run.saw("Invalid directory name, please press any key to try again."));
        // "C:" is found inside C:\DOS: the PATH test is by substring, so nothing is added for it.
        EXPECT_EQ(pc.file("AUTOEXEC.BAT"), "PATH C:\\DOS;C:\\WINDOWS\r\n");
        expect_installed(pc, "");
    }
}

TEST(InstallerRun, WindowsFoundInTheRootIsTheDrive) {
    PcSetup setup;
    std::erase_if(setup.hard_disk.files, [](const auto& f) { return f.path.size() > 1; });
    // The marker file lies in the root and the folders hold no files, so the search can succeed
    // only with the root itself.
    setup.hard_disk.files.push_back({{"WIN200.OVL"}, {'w'}});
    InstallerPc pc("search_root", setup);
    RunResult run = pc.run(script("C\r\rY\r\rCCC"));
    ASSERT_EQ(run.exit_code, 0) << run.last_screen;
    // The blanks after the colon show that the root is offered as a bare drive, without a
    // backslash.
    EXPECT_TRUE(run.saw("[C:  "));
    // The Windows directory is "C:" here, which already occurs in C:\DOS, so only the installation
    // directory is added to PATH.
    EXPECT_EQ(pc.file("AUTOEXEC.BAT"), "PATH C:\\DOS;C:\\LORVANE\r\n");
    EXPECT_TRUE(pc.file("WIN.INI").has_value()) << "WIN.INI in the root";
    expect_installed(pc);
}

}  // namespace
}  // namespace lv::install::test
