// The distribution disk maker: images that the FAT tools accept, holding each file of the
// table on its disk, NE files that wrestool reads, valid help files and icon sets that the
// installer's descrambling turns back into the icon data.
#include "tests/install/installer_pc.h"

#include "install/icon_scramble.h"
#include "platform/byte_io.h"
#include "platform/gdi/system_font.h"
#include "tests/support/test_paths.h"
#include "tools/distdisk/dist_files.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace lv::install::test {
namespace {

using namespace lv::distdisk;

// Makes distribution disks and their files and has other programs read them back: a FAT checker, a
// lister and a copier for the images, a resource tool for the NE files. Such commands go through
// run, which records a failure on a nonzero exit code but still returns the output for the
// comparisons that follow. Some tests call the maker's functions directly, others start the
// distdisk program as a user would; those that write files use a scratch directory of their own.
// The program, the library and the help files must be built before the tests run.
std::string run(const std::string& command) {
    std::string out;
    EXPECT_EQ(lv::test::run_command(command, &out), 0) << command << "\n" << out;
    return out;
}

TEST(DistDisk, ImagesHoldTheTableFilesOnTheirDisks) {
    struct Case {
        const char* name;
        DiskSet set;
        uint32_t kb;
        std::vector<std::vector<std::string>> names;  // per disk
    };
    // Both sets hold the same twelve files in the same order; with two disks the cut comes after
    // LV.FON.
    const Case cases[] = {
        {"one 3.5-inch disk",
         DiskSet::OneDisk35,
         1440,
         {{"INSTALL.EXE", "INSTALL.LBL", "FILE.EXE", "TEXT.EXE", "TESTCOPY.LV", "LV.FON", "LORVANE.EXE", "DSHELP.HLP",
           "TEHELP.HLP", "LOW.RES", "MEDIUM.RES", "HIGH.RES"}}},
        {"two 5.25-inch disks",
         DiskSet::TwoDisk525,
         1200,
         {{"INSTALL.EXE", "INSTALL.LBL", "FILE.EXE", "TEXT.EXE", "TESTCOPY.LV", "LV.FON"},
          {"LORVANE.EXE", "DSHELP.HLP", "TEHELP.HLP", "LOW.RES", "MEDIUM.RES", "HIGH.RES"}}},
    };
    auto dir = lv::test::scratch_dir("install/distdisk");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto disks = distribution_disks(c.set, standin_library(), 386);
        ASSERT_TRUE(disks);
        ASSERT_EQ(disks->size(), c.names.size());
        for (size_t d = 0; d < disks->size(); ++d) {
            auto image = dir / ("disk" + std::to_string(d + 1) + ".img");
            ASSERT_TRUE(write_image(image, c.kb, (*disks)[d]));
            EXPECT_EQ(std::filesystem::file_size(image), c.kb * 1024u);
            // With -n the checker changes nothing on the image. An inconsistent file system gives
            // a nonzero exit code, which run reports.
            run(std::string(LV_FSCK_FAT) + " -n " + shell_quote(image.string()));
            std::string listing = run(std::string(LV_MDIR) + " -b -i " + shell_quote(image.string()) + " ::/");
            // The listing is compared as one string, so an extra, missing or reordered file fails
            // as well.
            std::string expected;
            for (const auto& name : c.names[d])
                expected += "::/" + name + "\n";
            EXPECT_EQ(listing, expected);
        }
        // The label is on the first disk of either set. The kind passed above is 386, which is
        // 0x0182 and so stored as the bytes 82 01.
        std::string label = run(std::string(LV_MCOPY) + " -i " + shell_quote((dir / "disk1.img").string()) +
                                " ::/INSTALL.LBL -");
        EXPECT_EQ(label, std::string("\x82\x01", 2)) << "the kind as a little-endian word";
    }
}

TEST(DistDisk, ProgramPutsTheBuiltLibraryOnTheDisksUnlessTheStandInIsAsked) {
    auto dir = lv::test::scratch_dir("install/distdisk_program");
    std::ifstream in(lv::test::build_dir() / "LORVANE.EXE", std::ios::binary);
    Bytes built((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ASSERT_FALSE(built.empty()) << "LORVANE.EXE is built before the tests";
    std::string distdisk = (lv::test::build_dir() / "distdisk").string();
    // Without --set the library is expected on the first disk. Copying to "-" sends the file to
    // standard output, where run captures it.
    auto library_on = [&](const std::filesystem::path& out) {
        std::string bytes = run(std::string(LV_MCOPY) + " -i " + shell_quote((out / "disk1.img").string()) +
                                " ::/LORVANE.EXE -");
        return Bytes(bytes.begin(), bytes.end());
    };
    struct Case {
        const char* options;
        Bytes expected;
    };
    const Case cases[] = {{"", built}, {"--standin", standin_library()}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        // Each option gets its own directory, so the second run cannot pass on images left by the
        // first.
        auto out = dir / (std::string("out") + c.options);
        run(shell_quote(distdisk) + " " + c.options + " " + shell_quote(out.string()));
        EXPECT_EQ(library_on(out), c.expected);
    }
    EXPECT_NE(run(shell_quote(distdisk) + " --help").find("--standin"), std::string::npos);

    // A distdisk with no library built beside it refuses instead of writing the stand-in.
    auto lone = dir / "lone";
    std::filesystem::create_directories(lone);
    // Just the program is copied, so no library lies beside it although the build directory still
    // has one. The message has to name the copy's directory, which shows where the program looked.
    std::filesystem::copy_file(distdisk, lone / "distdisk");
    std::string message;
    // Called directly instead of through run, because failure is wanted here: exit code 1, where a
    // bad command line gives 2.
    EXPECT_EQ(lv::test::run_command(
                  shell_quote((lone / "distdisk").string()) + " " + shell_quote((lone / "out").string()), &message),
              1);
    EXPECT_NE(message.find("cannot read " + (lone / "LORVANE.EXE").string()), std::string::npos) << message;
    EXPECT_FALSE(std::filesystem::exists(lone / "out" / "disk1.img"));
}

TEST(DistDisk, EveryOptionValueIsCheckedBeforeAnythingIsWritten) {
    auto dir = lv::test::scratch_dir("install/distdisk_options");
    std::string distdisk = shell_quote((lv::test::build_dir() / "distdisk").string());
    struct Case {
        const char* options;
        int rc;
        const char* words;
    };
    // A refused value is quoted in the message. 70000 is a number but above 65535, the most that
    // the label's 16-bit word can hold.
    const Case cases[] = {
        {"--kind abc", 2, "--kind 'abc': wanted a number"},
        {"--kind 70000", 2, "--kind '70000'"},
        {"--kind -1", 2, "--kind '-1'"},
        {"--set 8", 2, "--set '8': wanted 3.5 or 5.25"},
        {"--set foo", 2, "--set 'foo'"},
        {"--set", 2, "usage: distdisk"},
        {"--bogus", 2, "usage: distdisk"},
        {"--standin --kind 386 --set 5.25", 0, "disk2.img"},
    };
    // The last case is valid and shows that the refusals come from the values, not from the way
    // the command is put together.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.options);
        auto out = dir / "out";
        // Removed before each run, so that the check for its absence speaks of this run alone.
        std::filesystem::remove_all(out);
        std::string output;
        // The options stay unquoted so that the shell splits "--kind abc" into two arguments. The
        // output path comes last, so after a bare "--set" it stands where the value belongs.
        EXPECT_EQ(lv::test::run_command(distdisk + " " + c.options + " " + shell_quote(out.string()), &output), c.rc);
        EXPECT_NE(output.find(c.words), std::string::npos) << output;
        if (c.rc != 0) {
            EXPECT_NE(output.find("usage: distdisk"), std::string::npos) << output;
            EXPECT_FALSE(std::filesystem::exists(out)) << "nothing is written";
        }
    }
}

TEST(DistDisk, ProgramsAndFontAreNeFilesWithTheirResources) {
    auto dir = lv::test::scratch_dir("install/distdisk_ne");
    struct Case {
        const char* name;
        Bytes file;
        // Pieces to find in the listing, not whole lines. The blank at the end of "[type=font "
        // keeps it from matching the fontdir line.
        std::vector<std::string> listed;
    };
    const Case cases[] = {
        {"FILE.EXE",
         placeholder_program("FILE", simple_icon('F')),
         {"--type=3 --name=1 [type=icon offset=0x110 size=1040]"}},
        {"LV.FON", font_file(), {"[type=fontdir", "[type=font "}},
        {"stand-in library", standin_library(), {"--type=3 --name=101", "--type=3 --name=150"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto path = dir / "file.bin";
        // The unnamed stream is closed at the end of the statement, so the whole file is on disk
        // before the resource tool opens it.
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(c.file.data()), static_cast<std::streamsize>(c.file.size()));
        std::string listed = run(std::string(LV_WRESTOOL) + " -l " + shell_quote(path.string()));
        for (const auto& want : c.listed)
            EXPECT_NE(listed.find(want), std::string::npos) << want << " in\n" << listed;
    }
    // The font resource: version 2.00, its size, characters 20h to 7Eh, 12 pixels high.
    Bytes fon = font_file();
    auto fon_path = dir / "LV.FON";
    std::ofstream(fon_path, std::ios::binary)
        .write(reinterpret_cast<const char*>(fon.data()), static_cast<std::streamsize>(fon.size()));
    auto extracted = dir / "font.fnt";
    // Type 8 is a font resource, and --raw extracts its bytes unchanged, so the offsets below
    // count from the start of the font.
    run(std::string(LV_WRESTOOL) + " -x --raw --type=8 --name=1 -o " + shell_quote(extracted.string()) + " " +
        shell_quote(fon_path.string()));
    std::ifstream in(extracted, std::ios::binary);
    Bytes font((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    ByteReader r(font);
    EXPECT_EQ(r.u16le(0), 0x0200);
    // The font's own size field may be smaller than the resource, but by less than 16: a font of
    // 1000 bytes would take 1008.
    EXPECT_LE(r.u32le(2), font.size());
    EXPECT_GT(r.u32le(2) + 16, font.size()) << "the resource is the font padded to 16 bytes";
    EXPECT_EQ(r.u16le(88), 12);
    EXPECT_EQ(r.u8(95), 0x20);
    EXPECT_EQ(r.u8(96), 0x7E);
    // The header holds an offset to the face name at byte 105, so the text is read where that
    // points.
    EXPECT_EQ(r.cstring(r.u32le(105), 32), "Lorvane");
    // Each character's table entry leads to its glyph: the system font's rows.
    for (unsigned char ch : {' ', 'A', 'g', '~'}) {
        SCOPED_TRACE(ch);
        // Four-byte entries, width and then glyph offset, start at byte 118 with the space
        // character: 'A' is entry 33, at 118 + 132 = 250.
        size_t entry = 118 + 4 * static_cast<size_t>(ch - 0x20);
        EXPECT_EQ(r.u16le(entry), 8) << "width";
        // The offset counts from the start of the font. At a width of 8 pixels a row is one byte,
        // so the glyph is 12 bytes in a row.
        uint16_t at = r.u16le(entry + 2);
        for (int row = 0; row < 12; ++row)
            EXPECT_EQ(r.u8(at + row), lv::gdi::system_font_row(ch, row)) << "row " << row;
    }
    EXPECT_TRUE(r.ok());
}

TEST(DistDisk, HelpFilesAreTheOnesTheBuildCompiled) {
    auto disks = distribution_disks(DiskSet::TwoDisk525, standin_library(), 203);
    ASSERT_TRUE(disks);
    for (const char* name : {"DSHELP.HLP", "TEHELP.HLP"}) {
        SCOPED_TRACE(name);
        std::ifstream in(lv::test::build_dir() / "generated" / "help" / name, std::ios::binary);
        const Bytes built{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        ASSERT_FALSE(built.empty());
        const DiskFile* found = nullptr;
        // A path of one part is a file in the root directory, here of the second disk. The pointer
        // stays valid because disks is not changed afterwards.
        for (const auto& f : (*disks)[1].files)
            if (f.path == std::vector<std::string>{name})
                found = &f;
        ASSERT_NE(found, nullptr) << "on the HELP disk";
        EXPECT_EQ(found->bytes, built);
        ByteReader r(built);
        // The first word counts the offsets and the table follows at byte 2: with three offsets
        // the last one is at 2 + 2 * 2 = 6.
        EXPECT_EQ(r.u16le(2 + 2 * static_cast<size_t>(r.u16le(0) - 1)), built.size())
            << "the last offset is the end of the file";
    }
}

TEST(DistDisk, IconSetsDescrambleToTheirDesigns) {
    auto icons = icon_run(standin_library());
    ASSERT_TRUE(icons);
    // Four icons of 1040 bytes each, one after the other; the later steps rely on that spacing.
    EXPECT_EQ(icons->data.size(), 4u * 1040);
    for (int design = 0; design < 3; ++design) {
        SCOPED_TRACE(design);
        Bytes payload = icon_design(icons->data, design);
        Bytes set = icon_set_file(payload, "test");
        // The payload begins after the first 1Ah byte, so nothing ahead of it may contain that
        // value, or the cut would come too early.
        auto ctrl_z = std::find(set.begin(), set.end(), 0x1A);
        ASSERT_NE(ctrl_z, set.end());
        Bytes stored(ctrl_z + 1, set.end());
        ASSERT_EQ(stored.size(), payload.size());
        EXPECT_NE(stored, payload) << "the payload is stored scrambled";
        // The index runs on through all icons instead of starting again at each one, because the
        // value to undo depends on the icon's number as well.
        for (uint32_t i = 0; i < stored.size(); ++i)
            stored[i] = descramble_icon_byte(stored[i], i);
        EXPECT_EQ(stored, payload);
        // Header fields of each icon are never changed by a design.
        for (size_t at = 0; at < payload.size(); at += 1040)
            EXPECT_TRUE(std::equal(payload.begin() + at, payload.begin() + at + 14, icons->data.begin() + at));
    }
    // The scrambling depends on the position within an icon and on the icon's number.
    EXPECT_NE(icon_scramble_value(0), icon_scramble_value(1));
    // Compares the same position, byte 5, in the first and the second icon.
    EXPECT_NE(icon_scramble_value(5), icon_scramble_value(1040 + 5));
}

}  // namespace
}  // namespace lv::install::test
