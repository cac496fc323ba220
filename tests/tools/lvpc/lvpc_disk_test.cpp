// lvpc's disk commands, run as a user runs them and judged by fsck.fat and mtools.
#include "tests/tools/lvpc/lvpc_fixture.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <fstream>
#include <regex>

namespace lv::dos::test {
namespace {

namespace fs = std::filesystem;

// Each test formats an image, changes it through lvpc and then lets fsck.fat or mtools say what is
// on it, so that a mistake lvpc makes both in writing and in reading still shows. Many checks are
// tables of command lines in which IMG is replaced by the image option. The rows of a table run in
// order on one image, so a row can depend on what earlier ones left there. Exit 0 is success, 1 a
// command that was refused or failed, 2 wrong usage.
TEST_F(Lvpc, FormatWritesImagesThatFsckAndMdirAccept) {
    struct Case {
        const char* size;
        uintmax_t bytes;
    };
    const Case cases[] = {{"160", 160 * 1024}, {"720", 720 * 1024}, {"1440", 1440 * 1024}, {"10240", 10240 * 1024}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.size);
        Outcome r = lvpc("format " + img() + " --size " + c.size + " --label work");
        ASSERT_EQ(r.rc, 0) << r.out;
        EXPECT_EQ(fs::file_size(image), c.bytes);
        std::string report, listing;
        EXPECT_TRUE(fsck_clean(image, &report)) << report;
        mtools(LV_MDIR, image, "::/", &listing);
        EXPECT_NE(listing.find("is WORK"), std::string::npos) << listing;
    }
    EXPECT_EQ(lvpc("format " + img() + " --size 1000000000").rc, 2) << "no such format";
    EXPECT_EQ(lvpc("format " + img() + " --size 1440 --label 'BAD*NAME'").rc, 1);
    EXPECT_EQ(lvpc("format " + img()).rc, 2) << "--size is required";
}

TEST_F(Lvpc, CopyKeepsBytesDatesAndReadOnlyBothWays) {
    ASSERT_EQ(lvpc("format " + img() + " --size 1440").rc, 0);
    std::string blob;
    // 13 is odd, so all 256 byte values occur, among them 0, line ends and 1Ah, which a copy in
    // text mode could change or stop at.
    for (int i = 0; i < 100000; ++i)
        blob += static_cast<char>(i * 13 % 256);
    fs::path host = dir / "blob.bin";
    std::ofstream(host, std::ios::binary) << blob;
    struct stat st {};
    // Read only to keep the access time as it is; the modification time is the one under test.
    ASSERT_EQ(::stat(host.c_str(), &st), 0);
    struct timespec stamp[2] = {{st.st_atime, 0}, {946684800 + 3600 * 10 + 62, 0}};  // 2000-01-01 10:01:02 UTC
    ASSERT_EQ(::utimensat(AT_FDCWD, host.c_str(), stamp, 0), 0);
    ::chmod(host.c_str(), 0444);

    ASSERT_EQ(lvpc("md " + img() + " ::/DATA").rc, 0);
    // The target is a folder, so the copy takes its name from the host file, in upper case:
    // BLOB.BIN.
    Outcome in = lvpc("copy " + img() + " " + quoted(host) + " ::/DATA");
    ASSERT_EQ(in.rc, 0) << in.out;
    EXPECT_EQ(mcopy_out(image, "/DATA/BLOB.BIN"), blob);
    std::string attrs;
    mtools(LV_MATTRIB, image, "::/DATA/BLOB.BIN", &attrs);
    // A is the archive attribute; R comes from the host file, which was made read-only before the
    // copy.
    EXPECT_TRUE(std::regex_search(attrs, std::regex("A +R +::/DATA/BLOB.BIN"))) << attrs;
    std::string listing;
    mtools(LV_MDIR, image, "::/DATA", &listing);
    Outcome ours = lvpc("dir " + img() + " ::/DATA");
    std::smatch m;
    // mdir may print the size as 100 000, hence the optional space. Its date and time are captured
    // and looked for in lvpc's own listing, so the two are compared with each other and not with a
    // fixed text that would hang on the time zone.
    ASSERT_TRUE(
        std::regex_search(listing, m, std::regex("BLOB +BIN +100 ?000 (\\d{4}-\\d\\d-\\d\\d) +(\\d\\d:\\d\\d)")))
        << listing;
    EXPECT_NE(ours.out.find("100000 " + m[1].str() + " " + m[2].str()), std::string::npos) << ours.out << listing;

    // The way back starts from this second copy, so date and read-only must survive a copy inside
    // the image as well.
    Outcome image_to_image = lvpc("copy " + img() + " ::/DATA/BLOB.BIN ::/COPY.BIN");
    ASSERT_EQ(image_to_image.rc, 0) << image_to_image.out;
    fs::path back = dir / "back.bin";
    Outcome out = lvpc("copy " + img() + " ::\\COPY.BIN " + quoted(back));
    ASSERT_EQ(out.rc, 0) << out.out;
    std::ifstream b(back, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(b), {}), blob);
    struct stat bst {};
    ASSERT_EQ(::stat(back.c_str(), &bst), 0);
    // The time went from host to image, to the second copy and back to the host, and may have lost
    // a second to DOS rounding on the way.
    EXPECT_LE(std::abs(static_cast<long>(bst.st_mtime - stamp[1].tv_sec)), 2) << "DOS keeps seconds in steps of two";
    // 0222 are the write bits for owner, group and others; none may be set.
    EXPECT_EQ(bst.st_mode & 0222, 0u) << "read-only came back";
    std::string report;
    EXPECT_TRUE(fsck_clean(image, &report)) << report;
    ::chmod(back.c_str(), 0644);
}

TEST_F(Lvpc, CopyWithSubfoldersGoesInAndComesBackTheSame) {
    ASSERT_EQ(lvpc("format " + img() + " --size 1440").rc, 0);
    fs::create_directories(dir / "tree" / "sub" / "deeper");
    std::ofstream(dir / "tree" / "top.txt") << "top";
    // 5000 bytes fill nine sectors of 512 and part of a tenth, so the file's true length has to be
    // kept, not a rounded one.
    std::ofstream(dir / "tree" / "sub" / "mid.dat") << std::string(5000, 'm');
    std::ofstream(dir / "tree" / "sub" / "deeper" / "end.txt") << "end";
    // The root exists, so the folder arrives inside it under its own name, as ::/TREE.
    Outcome in = lvpc("copy -s " + img() + " tree ::/");
    ASSERT_EQ(in.rc, 0) << in.out;
    EXPECT_EQ(mcopy_out(image, "/TREE/SUB/DEEPER/END.TXT"), "end");
    EXPECT_EQ(mcopy_out(image, "/TREE/SUB/MID.DAT"), std::string(5000, 'm'));
    // Here the target does not exist yet: `back` itself becomes the copy, and the files are in
    // back/SUB, not back/TREE/SUB.
    Outcome out = lvpc("copy -s " + img() + " ::/TREE back");
    ASSERT_EQ(out.rc, 0) << out.out;
    std::ifstream end(dir / "back" / "SUB" / "DEEPER" / "END.TXT");
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(end), {}), "end");
    EXPECT_EQ(fs::file_size(dir / "back" / "SUB" / "MID.DAT"), 5000u);
    // The names come back in the upper case they have on the image.
    EXPECT_TRUE(fs::exists(dir / "back" / "TOP.TXT"));
    std::string report;
    EXPECT_TRUE(fsck_clean(image, &report)) << report;
}

TEST_F(Lvpc, CopyRefusesWhatWouldLoseDataAndSaysWhy) {
    ASSERT_EQ(lvpc("format " + img() + " --size 1440").rc, 0);
    // More than 65535 bytes, so the length does not fit into 16 bits.
    std::string blob(70000, 'x');
    std::ofstream(dir / "big.bin", std::ios::binary) << blob;
    std::ofstream(dir / "longnameone.txt") << "one";
    std::ofstream(dir / "longnametwo.txt") << "two";
    // This gives the table a folder with a subfolder, a file in the root and a file in DOCS for
    // its refusals to work on.
    for (const char* step :
         {"md IMG ::/DOCS ::/DOCS/SUB", "copy IMG big.bin ::/BIG.BIN", "copy IMG big.bin ::/DOCS/A.TXT"}) {
        std::string args = std::regex_replace(std::string(step), std::regex("IMG"), img());
        ASSERT_EQ(lvpc(args).rc, 0) << step;
    }
    struct Case {
        const char* args;  // IMG stands for "-i disk.img"
        int rc;
        const char* words;  // on stdout or stderr
    };
    // The first rows name one file in two ways: by case, by slash, through `..` and `.`, or by
    // giving its folder as the target. Both long names shorten to LONGNAME.TXT, so the second is
    // refused until -o replaces the first and the file then reads \"two\". The wildcard copy works
    // once; the same line again stops at A.TXT, which is now in the root.
    const Case cases[] = {
        {"copy IMG '::\\BIG.BIN' '::\\BIG.BIN'", 1, "onto itself"},
        {"copy IMG ::/big.bin ::/BIG.BIN", 1, "onto itself"},
        {"copy IMG '::\\DOCS\\A.TXT' '::\\DOCS'", 1, "onto itself"},
        {"copy IMG '::\\DOCS\\..\\DOCS\\A.TXT' ::/DOCS/./a.txt", 1, "onto itself"},
        {"copy -s IMG '::\\DOCS' '::\\DOCS\\SUB'", 1, "folder into itself"},
        {"copy -s IMG ::/DOCS ::/", 1, "onto itself"},
        {"copy IMG longnameone.txt longnametwo.txt ::/", 1, "would both be ::\\LONGNAME.TXT"},
        {"copy IMG big.bin ::/BIG.BIN", 1, "already exists (-o replaces it)"},
        {"copy IMG longnameone.txt ::/DOCS", 0, "longnameone.txt is stored as LONGNAME.TXT"},
        {"copy IMG longnametwo.txt ::/DOCS", 1, "already exists"},
        {"copy -o IMG longnametwo.txt ::/DOCS", 0, "stored as LONGNAME.TXT"},
        {"copy IMG ::/DOCS/LONGNAME.TXT -", 0, "two"},
        {"copy IMG ::/DOCS/*.TXT ::/", 0, ""},
        {"copy IMG ::/DOCS/*.TXT ::/", 1, "::\\A.TXT: already exists"},
        {"copy IMG ::/NONE/*.TXT ::/", 1, "path not found"},
        {"copy IMG ::/DOCS/*.TXT ::/BIG.BIN", 1, "not a folder"},
        {"copy IMG -s ::/DOCS -", 1, "standard output"},
        {"copy longnameone.txt ::/X.TXT", 2, "usage"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        std::string args = std::regex_replace(std::string(c.args), std::regex("IMG"), img());
        Outcome r = lvpc(args);
        EXPECT_EQ(r.rc, c.rc) << r.out;
        // Empty `words` are found in any text, so such a row checks only the exit code.
        EXPECT_NE(r.out.find(c.words), std::string::npos) << r.out;
    }
    // Nothing refused was touched: the files keep their bytes, no folder grew inside itself.
    EXPECT_EQ(mcopy_out(image, "/BIG.BIN"), blob);
    // A.TXT was the source of several refused copies onto itself; one that opened its target for
    // writing first would have emptied it.
    EXPECT_EQ(mcopy_out(image, "/DOCS/A.TXT"), blob);
    EXPECT_EQ(mcopy_out(image, "/A.TXT"), blob);
    // The root copy was made after the -o row, so it holds the second file's text.
    EXPECT_EQ(mcopy_out(image, "/LONGNAME.TXT"), "two");
    std::string listing, report;
    mtools(LV_MDIR, image, "::/DOCS/SUB", &listing);
    EXPECT_EQ(listing.find("DOCS"), listing.find("DOCS/SUB")) << listing;
    EXPECT_TRUE(fsck_clean(image, &report)) << report;
}

// How often `words` stands in `text`.
size_t count_of(const std::string& text, const std::string& words) {
    size_t n = 0;
    // The search goes on one character after the last hit, so a result of 1 really means that the
    // words stand there once.
    for (size_t at = text.find(words); at != std::string::npos; at = text.find(words, at + 1))
        ++n;
    return n;
}

TEST_F(Lvpc, CommandsSayInWordsWhatIsInTheWay) {
    // The smallest size used here, so that its root folder can be filled with a few dozen entries
    // further down.
    ASSERT_EQ(lvpc("format " + img() + " --size 160 --label testfat16").rc, 0);
    std::ofstream(dir / "x.txt") << "x";
    // These steps leave three entries in the root, A, Y.TXT and Z.TXT, which with the label makes
    // four.
    for (const char* step :
         {"md IMG ::/A", "copy IMG x.txt ::/A/X.TXT", "copy IMG x.txt ::/Y.TXT", "copy IMG x.txt ::/Z.TXT"}) {
        std::string args = std::regex_replace(std::string(step), std::regex("IMG"), img());
        ASSERT_EQ(lvpc(args).rc, 0) << step;
    }
    struct Case {
        const char* args;  // IMG stands for "-i disk.img"
        int rc;
        const char* words;
    };
    // Refusals name the path as the user typed it and the reason. The row with +h must come before
    // the plain attrib one: `?.TXT` matches Y.TXT and Z.TXT, and the H in the next listing is its
    // work.
    const Case cases[] = {
        {"md IMG ::/A", 1, "::/A: already exists (a folder)"},
        {"md IMG ::/Y.TXT", 1, "already exists (a file)"},
        {"rd IMG ::/A", 1, "::/A: is not empty"},
        {"rd IMG ::/Y.TXT", 1, "is a file, not a folder"},
        {"ren IMG ::/Y.TXT Z.TXT", 1, "Z.TXT already exists"},
        {"ren IMG ::/Y.TXT 'W+V.TXT'", 1, "'+' cannot be in a DOS name"},
        {"del IMG ::/A", 1, "::/A: is a folder"},
        {"md IMG '::/B\"Q'", 1, "'\"' cannot be in a DOS name"},
        {"copy IMG x.txt '::/A/B;C.TXT'", 1, "';' cannot be in a DOS name"},
        {"dir IMG", 0, " Volume in drive A is TESTFAT16\nDirectory of A:\\"},
        {"label IMG", 0, "Volume in drive A is TESTFAT16"},
        {"attrib IMG +h '::/?.TXT'", 0, ""},
        {"attrib IMG '::/*.TXT'", 0, "  A  H    \\Y.TXT\n  A  H    \\Z.TXT\n"},
        {"attrib IMG '::/Q*.*'", 1, "::/Q*.*: file not found"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        std::string args = std::regex_replace(std::string(c.args), std::regex("IMG"), img());
        Outcome r = lvpc(args);
        EXPECT_EQ(r.rc, c.rc) << r.out;
        EXPECT_NE(r.out.find(c.words), std::string::npos) << r.out;
    }

    // The root of a 160 KB diskette holds 64 entries (the label and three are taken): the folder that
    // does not fit is told once, and so are the files after it.
    std::string many;
    // 64 - 4 leaves room for 60 folders: D1 to D60 fit, D61 is the one the message names, and D62
    // would bring a second message if each failure were told.
    for (int i = 1; i <= 62; ++i)
        many += " ::/D" + std::to_string(i);
    Outcome md = lvpc("md " + img() + many);
    EXPECT_EQ(md.rc, 1);
    EXPECT_EQ(count_of(md.out, "the root folder is full"), 1u) << md.out;
    EXPECT_NE(md.out.find("::/D61: the root folder is full"), std::string::npos) << md.out;
    std::ofstream(dir / "y.txt") << "y";
    std::ofstream(dir / "z.txt") << "z";
    // The root is still full, so x.txt fails and the other two are only counted, as \"2 more not
    // copied\".
    Outcome copy = lvpc("copy " + img() + " x.txt y.txt z.txt ::/");
    EXPECT_EQ(copy.rc, 1);
    EXPECT_EQ(count_of(copy.out, "the root folder is full"), 1u) << copy.out;
    EXPECT_NE(copy.out.find("2 more not copied"), std::string::npos) << copy.out;
    std::string report;
    EXPECT_TRUE(fsck_clean(image, &report)) << report;

    // Each formatted image has a serial number of its own; a fixed disk is drive C.
    fs::path other = dir / "other.img";
    // The label is the same as on the first image, so equal labels must not lead to equal serial
    // numbers.
    ASSERT_EQ(lvpc("format -i " + quoted(other) + " --size 4096 --label testfat16").rc, 0);
    std::string first, second;
    mtools(LV_MDIR, image, "::/", &first);
    mtools(LV_MDIR, other, "::/", &second);
    std::smatch a, b;
    ASSERT_TRUE(std::regex_search(first, a, std::regex("Serial Number is ([0-9A-F-]+)"))) << first;
    ASSERT_TRUE(std::regex_search(second, b, std::regex("Serial Number is ([0-9A-F-]+)"))) << second;
    EXPECT_NE(a[1].str(), b[1].str());
    // The drive letter follows from the kind of disk: the 160 KB diskette above was listed as A,
    // this 4096 KB one is C.
    EXPECT_NE(lvpc("dir -i " + quoted(other)).out.find(" Volume in drive C is TESTFAT16\nDirectory of C:\\"),
              std::string::npos);
}

TEST_F(Lvpc, DiskinfoTellsAMissingStoreFromADamagedOne) {
    ASSERT_EQ(lvpc("format " + img() + " --size 1440").rc, 0);
    ASSERT_EQ(lvpc("md " + img() + " ::/DOCS").rc, 0);
    struct Case {
        const char* args;
        int rc;
        const char* words;
    };
    // A missing store is no fault for `check`, which ends with 0, but `get` has nothing to answer
    // from and fails.
    const Case without_store[] = {
        {"diskinfo check IMG", 0, "the image has no \\DISKINFO.LV: nothing to check"},
        {"diskinfo get IMG ::/DOCS", 1, "the image has no \\DISKINFO.LV"},
    };
    // Noise as the store: a summary line first, then a bounded list.
    std::string noise;
    // A fixed start value makes the same noise on every run, so a failure can be repeated.
    uint32_t x = 12345;
    for (int i = 0; i < 20000; ++i) {
        // Unsigned arithmetic wraps at 2^32 by the rules of the language. The byte is taken from
        // the top bits, as the low bits of such a generator repeat after short cycles.
        x = x * 1103515245u + 12345u;
        noise += static_cast<char>(x >> 24);
    }
    const Case damaged[] = {
        {"diskinfo check IMG", 1, "finding(s), "},
        {"diskinfo get IMG ::/DOCS", 1, "the store \\DISKINFO.LV is damaged"},
    };
    // The order matters: the first table needs the image before a store is put on it. Both tables
    // must have the same number of rows, because the list holds pointers to arrays and their types
    // have to agree.
    for (const auto* table : {&without_store, &damaged}) {
        if (table == &damaged) {
            std::ofstream(dir / "DISKINFO.LV", std::ios::binary) << noise;
            // mcopy puts the noise on the image, so lvpc has no part in writing the store it then
            // has to judge.
            ASSERT_EQ(mtools(LV_MCOPY, image, quoted(dir / "DISKINFO.LV") + " ::/"), 0);
        }
        for (const auto& c : *table) {
            SCOPED_TRACE(c.args);
            Outcome r = lvpc(std::regex_replace(std::string(c.args), std::regex("IMG"), img()));
            EXPECT_EQ(r.rc, c.rc) << r.out;
            EXPECT_NE(r.out.find(c.words), std::string::npos) << r.out;
        }
    }
    Outcome check = lvpc("diskinfo check " + img());
    EXPECT_TRUE(std::regex_search(check.out, std::regex("^[0-9]+ finding\\(s\\), [0-9]+ of them damage")))
        << "the summary comes first:\n"
        << check.out;
    EXPECT_NE(check.out.find("\ndamage: "), std::string::npos) << check.out;
    // 20000 bytes of noise can give far more findings than a user would read; the summary has the
    // total while the output stays within 25 lines.
    EXPECT_LE(count_of(check.out, "\n"), 25u) << check.out;
}

TEST_F(Lvpc, FolderCommandsAgreeWithMtools) {
    ASSERT_EQ(lvpc("format " + img() + " --size 720 --label start").rc, 0);
    std::ofstream(dir / "a.txt") << "alpha";
    for (const char* step : {"md ::/ONE ::/ONE/TWO", "copy a.txt ::/ONE/TWO/A.TXT", "copy a.txt ::/ONE/B.TXT",
                             "copy a.txt ::/ONE/C.DOC", "ren ::/ONE/B.TXT BEE.TXT", "ren ::/ONE/C.DOC ::/SEE.DOC",
                             "del ::/ONE/*.TXT", "attrib +h +s ::/SEE.DOC", "label renamed"}) {
        SCOPED_TRACE(step);
        std::string s = step;
        auto space = s.find(' ');
        // Splitting at the first space puts the image option between the command word and its
        // arguments: \"label renamed\" becomes label, the option, renamed.
        Outcome r = lvpc(s.substr(0, space) + " " + img() + s.substr(space));
        EXPECT_EQ(r.rc, 0) << r.out;
    }
    std::string report, listing, attrs;
    EXPECT_TRUE(fsck_clean(image, &report)) << report;
    // -a makes mdir show hidden files; SEE.DOC is hidden and system by now.
    mtools(LV_MDIR, image, "-a ::/", &listing);
    EXPECT_NE(listing.find("is RENAMED"), std::string::npos) << listing;
    // 5 is the length of \"alpha\": the size moved along with the file.
    EXPECT_TRUE(std::regex_search(listing, std::regex("SEE +DOC +5 "))) << listing;
    mtools(LV_MDIR, image, "::/ONE", &listing);
    EXPECT_EQ(listing.find("BEE"), std::string::npos) << listing;
    mtools(LV_MATTRIB, image, "::/SEE.DOC", &attrs);
    EXPECT_TRUE(std::regex_search(attrs, std::regex("A +SH +::/SEE.DOC"))) << attrs;
    Outcome tree = lvpc("dir -s " + img());
    EXPECT_EQ(tree.rc, 0);
    EXPECT_NE(tree.out.find("Directory of A:\\ONE\\TWO\\"), std::string::npos) << tree.out;
    EXPECT_TRUE(std::regex_search(tree.out, std::regex("SEE +DOC +5 .* A SH"))) << tree.out;
    // The output is compared as a whole, so `type` may add no line end or heading.
    EXPECT_EQ(lvpc("type " + img() + " ::/ONE/TWO/A.TXT").out, "alpha");
    EXPECT_EQ(lvpc("rd " + img() + " ::/ONE").rc, 1) << "not empty";
    EXPECT_EQ(lvpc("del " + img() + " ::/ONE/TWO/A.TXT").rc, 0);
    // The folders go in the order given: TWO has to be gone before ONE counts as empty.
    EXPECT_EQ(lvpc("rd " + img() + " ::/ONE/TWO ::/ONE").rc, 0);
    EXPECT_EQ(lvpc("label " + img()).out, "Volume in drive A is RENAMED\n");
    EXPECT_EQ(lvpc("label --clear " + img()).rc, 0);
    EXPECT_EQ(lvpc("label " + img()).out, "Volume in drive A has no label\n");
    EXPECT_TRUE(fsck_clean(image, &report)) << report;
}

// The attribute letters (out of "ASHR") that a listing line shows before `path`; mattrib and
// lvpc attrib both print the letters in columns ahead of the name.
std::string attribute_letters(const std::string& listing, const std::string& path) {
    // The first line with `path` counts. If there is none, the text returned cannot equal a set of
    // letters, so the caller's comparison fails and shows the listing.
    auto at = listing.find(path);
    if (at == std::string::npos)
        return "no line for " + path + " in: " + listing;
    auto line_start = listing.rfind('\n', at);
    // Only the part of the line before the path is searched, so the letters of the file name do
    // not count as attributes.
    std::string columns = listing.substr(line_start == std::string::npos ? 0 : line_start + 1,
                                         at - (line_start == std::string::npos ? 0 : line_start + 1));
    std::string letters;
    // The result is in the order A, S, H, R whatever the columns are, so one expected text serves
    // both programs: \"R  A\" and \"A  R\" both give \"AR\".
    for (char c : std::string("ASHR"))
        if (columns.find(c) != std::string::npos)
            letters += c;
    return letters;
}

TEST_F(Lvpc, AttribSetsAndClearsEachAttributeAsMattribSees) {
    ASSERT_EQ(lvpc("format " + img() + " --size 720").rc, 0);
    std::ofstream(dir / "f.txt") << "file";
    ASSERT_EQ(lvpc("copy " + img() + " f.txt ::/F.TXT").rc, 0);
    struct Step {
        const char* changes;  // PATH stands for the file on the image
        const char* letters;  // what mattrib then shows
    };
    // The attributes carry over from row to row: AR, then without A and with H it is HR, then with
    // S and without R it is SH. The A in the first row comes from the copy, not from a switch.
    // Switches may stand on either side of the path, in either case.
    const Step steps[] = {
        {"+r PATH", "AR"},      {"PATH -a +h", "HR"}, {"+s PATH -r", "SH"},
        {"-h PATH -s +a", "A"}, {"-a PATH", ""},      {"+R +H +S +A PATH", "ASHR"},
        {"-r -h PATH", "AS"},   {"PATH -A -S", ""},   {"-r PATH", ""},  // clearing what is clear leaves it clear
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(step.changes);
        std::string changes = std::regex_replace(std::string(step.changes), std::regex("PATH"), "::/F.TXT");
        Outcome r = lvpc("attrib " + img() + " " + changes);
        ASSERT_EQ(r.rc, 0) << r.out;
        std::string attrs;
        ASSERT_EQ(mtools(LV_MATTRIB, image, "::/F.TXT", &attrs), 0) << attrs;
        EXPECT_EQ(attribute_letters(attrs, "::/F.TXT"), step.letters) << attrs;
        Outcome shown = lvpc("attrib " + img() + " ::/F.TXT");
        // lvpc prints the path with a backslash and without the colons, so the search text differs
        // from the one for mattrib.
        EXPECT_EQ(attribute_letters(shown.out, "\\F.TXT"), step.letters) << shown.out;
    }
    std::string report;
    EXPECT_TRUE(fsck_clean(image, &report)) << report;

    ASSERT_EQ(lvpc("attrib " + img() + " +r ::/F.TXT").rc, 0);
    // The first row of a pair: the same `del` must fail while the file is read-only and work as
    // soon as -r has cleared that.
    Outcome refused = lvpc("del " + img() + " ::/F.TXT");
    EXPECT_EQ(refused.rc, 1) << refused.out;
    EXPECT_NE(refused.out.find("access denied"), std::string::npos) << refused.out;
    EXPECT_EQ(mcopy_out(image, "/F.TXT"), "file") << "a read-only file stays";
    ASSERT_EQ(lvpc("attrib " + img() + " -r ::/F.TXT").rc, 0);
    Outcome deleted = lvpc("del " + img() + " ::/F.TXT");
    EXPECT_EQ(deleted.rc, 0) << deleted.out;
    std::string listing;
    mtools(LV_MDIR, image, "-a ::/", &listing);
    // With -a hidden files would be listed too, so the folder is truly empty.
    EXPECT_NE(listing.find("No files"), std::string::npos) << listing;
    EXPECT_EQ(lvpc("type " + img() + " ::/F.TXT").rc, 1) << "gone";
    EXPECT_TRUE(fsck_clean(image, &report)) << report;
}

TEST_F(Lvpc, ClearErrorsAndExitCodes) {
    ASSERT_EQ(lvpc("format " + img() + " --size 160").rc, 0);
    // 200 KB cannot fit on a 160 KB image, and as it holds nothing but the letter b it also serves
    // as a file that is no disk image.
    std::ofstream(dir / "big.bin", std::ios::binary) << std::string(200 * 1024, 'b');
    struct Case {
        const char* args;  // IMG stands for "-i disk.img"
        int rc;
        const char* message;
    };
    // The text checked with exit 1 tells a missing folder from a missing file: NODIR/A.TXT is
    // \"path not found\", NONE.TXT in the root \"file not found\". -h has two meanings: for `dir`
    // and `del` it asks for help and ends with 0, for `attrib` it clears an attribute, so alone it
    // is wrong usage.
    const Case cases[] = {
        {"dir -i missing.img", 1, "cannot open image"},
        {"dir -i big.bin", 1, "not a FAT12/FAT16 image"},
        {"type IMG ::/NODIR/A.TXT", 1, "path not found"},
        {"type IMG ::/NONE.TXT", 1, "file not found"},
        {"dir IMG ::/NONE.TXT", 1, "file not found"},
        {"dir IMG ::/NODIR/*.*", 1, "path not found"},
        {"copy IMG big.bin ::/BIG.BIN", 1, "disk full"},
        {"md IMG ::/A/B", 1, "path not found"},
        {"copy IMG big.bin other.bin", 1, "neither side"},
        {"dir IMG --bogus", 2, "usage"},
        {"copy IMG", 2, "usage"},
        {"type IMG plain.txt", 2, "usage"},
        {"attrib IMG +q ::/X", 2, "usage"},
        {"attrib IMG -q ::/X", 2, "usage"},
        {"attrib IMG -h", 2, "usage"},  // -h clears hidden here: a change without a path
        {"attrib -h", 2, "usage"},
        {"dir IMG -r", 2, "usage: lvpc dir"},  // the clearing switches belong to attrib only
        {"del IMG -h ::/X", 0, "usage: lvpc del"},
        {"dir -h", 0, "usage: lvpc dir"},
        // Without -i IMAGE every disk command is used wrongly.
        {"dir ::/", 2, "usage: lvpc dir"},
        {"copy ::/A.TXT a.txt", 2, "usage: lvpc copy"},
        {"del ::/A.TXT", 2, "usage: lvpc del"},
        {"type ::/A.TXT", 2, "usage: lvpc type"},
        {"label", 2, "usage: lvpc label"},
        {"diskinfo list", 2, "usage: lvpc diskinfo"},
        {"md ::/A", 2, "usage: lvpc md"},
        {"rd ::/A", 2, "usage: lvpc rd"},
        {"ren ::/A.TXT B.TXT", 2, "usage: lvpc ren"},
        {"attrib ::/A.TXT", 2, "usage: lvpc attrib"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        // The image is named without its folder, as lvpc is run in the test's own folder, where
        // big.bin and missing.img are looked for too.
        std::string args = std::regex_replace(std::string(c.args), std::regex("IMG"), "-i disk.img");
        Outcome r = lvpc(args);
        EXPECT_EQ(r.rc, c.rc) << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
    }
    std::string listing;
    mtools(LV_MDIR, image, "::/", &listing);
    // The copy that ended with \"disk full\" had a file begun or planned on the image; neither its
    // name nor part of it may stay.
    EXPECT_EQ(listing.find("BIG"), std::string::npos) << "the cut copy is not left behind";
    // Help must come before the check of the arguments: several of these commands need an image or
    // a path, yet --help alone ends with 0.
    for (const char* command : {"format", "dir", "type", "copy", "md", "rd", "del", "ren", "attrib", "label",
                                "diskinfo", "screen", "icon", "keys", "main", "run"}) {
        SCOPED_TRACE(command);
        Outcome help = lvpc(std::string(command) + " --help");
        EXPECT_EQ(help.rc, 0) << help.out;
        EXPECT_NE(help.out.find(std::string("usage: lvpc ") + command), std::string::npos) << help.out;
    }
}

}  // namespace
}  // namespace lv::dos::test
