// Numbers and names that lvpc must refuse before it writes anything: disk sizes that overflow
// or that no format has, volume labels with characters no label holds, and images whose boot
// sector describes a volume that cannot fit.
#include "tests/support/tiny_disk.h"
#include "tests/tools/lvpc/lvpc_fixture.h"

#include <fstream>

namespace lv::dos::test {
namespace {

namespace fs = std::filesystem;
using lv::test::read_host_file;

// Gives lvpc values just outside what it accepts and checks three things: the exit status, the
// words of the message, and that the image is byte for byte what it was before. Where a limit
// exists, the nearest accepted values are tried too, and fsck then judges the image they produce.
// Most tables are written as the shell receives them, so quotes inside the strings belong to the
// command line and not to the value.
TEST_F(Lvpc, FormatRefusesSizesThatDoNotFitAsAUsageError) {
    ASSERT_EQ(lvpc("format " + img() + " --size 360 --label KEEP").rc, 0);
    const auto before = read_host_file(image);
    struct Case {
        const char* size;
        const char* says;
    };
    // Strings of digits alone are refused as having no format, however long they are; a sign,
    // blank, suffix or hex prefix makes the value no number at all. Several would look smaller if
    // the number wrapped: 4294967296 is 2^32 and would become 0, and 18446744073709551617 is 2^64
    // + 1 and would become 1.
    const Case refused[] = {
        {"4294968736", "no disk format of 4294968736 KB"},  // 2^32 + 1440
        {"4294967296", "no disk format of"},
        {"4294967295", "no disk format of"},
        {"18446744073709551617", "no disk format of"},
        {"99999999999999999999999", "no disk format of"},
        {"2097073", "no disk format of 2097073 KB"},
        {"63", "no disk format of 63 KB"},
        {"1", "no disk format of"},
        {"0", "no disk format of"},
        {"-1", "the size '-1' is not a number of KB"},
        {"+1440", "is not a number of KB"},
        {"' 1440'", "is not a number of KB"},
        {"1440k", "is not a number of KB"},
        {"0x5A0", "is not a number of KB"},
        {"''", "is not a number of KB"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.size);
        Outcome r = lvpc("format " + img() + " --size " + c.size);
        EXPECT_EQ(r.rc, 2) << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
        EXPECT_NE(r.out.find("usage: lvpc format"), std::string::npos) << r.out;
        EXPECT_EQ(read_host_file(image), before) << "the image was left alone";
    }
    struct Taken {
        const char* size;
        uintmax_t bytes;
    };
    // 64 and 2097072 are the neighbours of the refused 63 and 2097073, so both ends of the range
    // are pinned. Leading zeros do not make the number octal: 0001440 is 1440 KB.
    const Taken taken[] = {{"0001440", 1440 * 1024}, {"64", 64 * 1024}, {"2097072", 2097072ull * 1024}};
    for (const Taken& t : taken) {
        SCOPED_TRACE(t.size);
        Outcome r = lvpc("format " + img() + " --size " + t.size);
        ASSERT_EQ(r.rc, 0) << r.out;
        EXPECT_EQ(fs::file_size(image), t.bytes);
        std::string report;
        EXPECT_TRUE(fsck_clean(image, &report)) << report;
    }
    // The last image formatted is 2097072 KB, nearly 2 GB, too much to leave in the scratch
    // folder.
    fs::remove(image);
}

TEST_F(Lvpc, LabelsRefuseCharactersNoDosLabelHolds) {
    ASSERT_EQ(lvpc("format " + img() + " --size 720 --label KEEP").rc, 0);
    const auto before = read_host_file(image);
    struct Case {
        std::string label;  // as the shell gets it
        std::string says;
    };
    // The bytes C3 A9 are one UTF-8 character, and the message must quote both even after CAF. The
    // shell's printf turns \202 into the single byte 0x82, which is not UTF-8 by itself and is
    // quoted as it is. TWELVECHARSX has 12 characters, one more than fits.
    const Case refused[] = {
        {"'\xC3\xA9'", "'\xC3\xA9' cannot be in a volume label"},
        {"'CAF\xC3\xA9'", "'\xC3\xA9' cannot be in a volume label"},
        {"\"$(printf 'A\\202')\"", "'\x82' cannot be in a volume label"},
        {"' LEAD'", "cannot start with a blank"},
        {"'   '", "cannot start with a blank"},
        {"'A.B'", "'.' cannot be in a volume label"},
        {"'A*B'", "'*' cannot be in a volume label"},
        {"'A|B'", "'|' cannot be in a volume label"},
        {"'A\\B'", "'\\' cannot be in a volume label"},
        {"\"$(printf 'A\\tB')\"", "a control character cannot be in a volume label"},
        {"TWELVECHARSX", "a label has 1 to 11 characters"},
        {"''", "a label has 1 to 11 characters"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.label);
        // Both ways of setting a label must refuse it, and format must do so before it touches the
        // existing image. Unlike a bad size, a bad label gives status 1.
        for (const std::string& command :
             {"label " + img() + " " + c.label, "format " + img() + " --size 720 --label " + c.label}) {
            Outcome r = lvpc(command);
            EXPECT_EQ(r.rc, 1) << r.out;
            EXPECT_NE(r.out.find("bad volume label"), std::string::npos) << r.out;
            EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
            EXPECT_EQ(read_host_file(image), before) << command;
        }
    }
    struct Taken {
        const char* typed;
        std::string label;
    };
    // Lower case is stored as capitals, and the punctuation is kept. The single quotes stop the
    // shell from expanding the $.
    const Taken taken[] = {{"'my disk'", "MY DISK"}, {"\"A&B'C\"", "A&B'C"}, {"'{~}^_-@#$%'", "{~}^_-@#$%"}};
    for (const Taken& t : taken) {
        SCOPED_TRACE(t.typed);
        ASSERT_EQ(lvpc("label " + img() + " " + t.typed).rc, 0);
        std::string report, listing;
        EXPECT_TRUE(fsck_clean(image, &report)) << report;
        EXPECT_EQ(report.find("not valid"), std::string::npos) << report;
        // The label is read back twice, by mdir as an independent reader and by lvpc itself, whose
        // whole output must match.
        mtools(LV_MDIR, image, "::/", &listing);
        EXPECT_NE(listing.find("Volume in drive : is " + t.label), std::string::npos) << listing;
        EXPECT_EQ(lvpc("label " + img()).out, "Volume in drive A is " + t.label + "\n");
    }
}

TEST_F(Lvpc, ImpossibleBootGeometryIsNoImageForAnyCommand) {
    struct Edit {
        std::streamoff offset;
        std::string bytes;
    };
    struct Case {
        const char* what;
        std::vector<Edit> edits;
    };
    // Each edit overwrites boot sector fields at a byte offset. Two-byte fields are little-endian,
    // so 64 00 at offset 19 is 100 sectors. The explicit length 2 is needed because a string built
    // from the literal alone would end at the zero byte.
    const Case cases[] = {
        {"128 sectors a cluster, 100 sectors in all, one FAT, one root entry",
         {{13, std::string(1, '\x80')},
          {16, std::string(1, '\x01')},
          {17, std::string("\x01\x00", 2)},
          {19, std::string("\x64\x00", 2)}}},
        {"one root entry", {{17, std::string("\x01\x00", 2)}}},
        {"media descriptor 0", {{21, std::string(1, '\0')}}},
    };
    std::ofstream(dir / "x.txt") << "text";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Formatting again for each case keeps the edits of one from adding to the next, and DOCS
        // gives del and ren something that exists.
        ASSERT_EQ(lvpc("format " + img() + " --size 1440").rc, 0);
        ASSERT_EQ(lvpc("md " + img() + " ::/DOCS").rc, 0);
        {
            // Opening for both reading and writing keeps the rest of the image. The block closes
            // the stream, so the edits are in the file before the snapshot is taken.
            std::fstream f(image, std::ios::in | std::ios::out | std::ios::binary);
            for (const Edit& e : c.edits)
                f.seekp(e.offset).write(e.bytes.data(), static_cast<std::streamsize>(e.bytes.size()));
        }
        const auto before = read_host_file(image);
        for (const char* command : {"del ::/DOCS", "ren ::/DOCS ::/OTHER", "label NEW", "label --clear", "md ::/NEW",
                                    "copy x.txt ::/", "dir ::/"}) {
            SCOPED_TRACE(command);
            std::string line = command;
            // Puts the image option after the first word: "del ::/DOCS" becomes del, the option,
            // then ::/DOCS. Each command therefore needs a blank in it.
            Outcome r = lvpc(line.substr(0, line.find(' ')) + " " + img() + line.substr(line.find(' ')));
            EXPECT_EQ(r.rc, 1) << r.out;
            EXPECT_NE(r.out.find("is not a FAT12/FAT16 image"), std::string::npos) << r.out;
        }
        EXPECT_EQ(read_host_file(image), before) << "nothing was written";
    }
}

TEST_F(Lvpc, FoldersGoNoDeeperThanDosCanNameThem) {
    // 63 characters after the root is the longest folder path DOS makes current and names.
    ASSERT_EQ(lvpc("format " + img() + " --size 1440").rc, 0);
    std::string path;
    // Six names of 8 characters with their backslashes make 54, and \ABCDEFG.X adds 10: 64 in all,
    // which is the root's backslash and 63 more.
    for (const char* name : {"FOLDER01", "FOLDER02", "FOLDER03", "FOLDER04", "FOLDER05", "FOLDER06", "ABCDEFG.X"}) {
        path += std::string("\\") + name;
        ASSERT_EQ(lvpc("md " + img() + " '::" + path + "'").rc, 0) << path;
    }
    ASSERT_EQ(path.size(), 1 + 63u);
    const auto before = read_host_file(image);
    // One path goes a level deeper, the other stays at the same depth with a last name one
    // character longer, giving 64 after the root. So the length is what counts, not the number of
    // folders.
    for (const std::string& deeper : {path + "\\Y", path.substr(0, path.rfind('\\')) + "\\ABCDEFGH.X"}) {
        SCOPED_TRACE(deeper);
        Outcome r = lvpc("md " + img() + " '::" + deeper + "'");
        EXPECT_EQ(r.rc, 1) << r.out;
        EXPECT_NE(r.out.find("the path is longer than DOS allows (63 characters after the root)"), std::string::npos)
            << r.out;
        EXPECT_EQ(read_host_file(image), before) << "nothing was written";
    }
    // The deepest folder holds a file, which the library's copy and removal reach.
    std::ofstream(dir / "f.txt") << "deep";
    // The limit is on folders: a file name may still follow a folder path of the full 63
    // characters.
    ASSERT_EQ(lvpc("copy " + img() + " f.txt '::" + path + "\\LONGNAME.TXT'").rc, 0);
    Outcome copied = lvpc("cp -r --yes -i A:=" + quoted(image) + " 'A:\\FOLDER01' 'A:\\FOLDER0X'");
    ASSERT_EQ(copied.rc, 0) << copied.out;
    // The search from index 1 finds the second backslash, so \FOLDER01 is cut off and \FOLDER0X
    // takes its place. Both names have 8 characters, which keeps the copied tree exactly at the
    // limit too.
    std::string copy = "::\\FOLDER0X" + path.substr(path.find('\\', 1)) + "\\LONGNAME.TXT";
    EXPECT_EQ(lvpc("type " + img() + " '" + copy + "'").out, "deep");
    ASSERT_EQ(lvpc("rm -r --yes -i A:=" + quoted(image) + " 'A:\\FOLDER0X'").rc, 0);
    std::string report;
    EXPECT_TRUE(fsck_clean(image, &report)) << report;
    // Removing the copy must leave the original tree and its file in place.
    EXPECT_NE(lvpc("type " + img() + " '::" + path + "\\LONGNAME.TXT'").out.find("deep"), std::string::npos);
}

}  // namespace
}  // namespace lv::dos::test
