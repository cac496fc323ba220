// `lvpc diskinfo` on a FAT image made by the tests: set, get, del and list go through the
// library's store functions; check names leftovers and damage apart and --repair mends only
// leftovers; fsck.fat and mdir judge the image afterwards.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/test_paths.h"
#include "tests/support/tiny_disk.h"

namespace {

namespace fs = std::filesystem;

// Each test drives the built lvpc program through the shell, so it sees only exit statuses,
// printed text and the image's bytes. Tests that need a damaged store take DISKINFO.LV out with
// store_bytes, patch it and return it with put_store_bytes; the next lvpc run then reads the
// patched file from the image.
class DiskinfoTool : public ::testing::Test {
protected:
    // The scratch directory carries the test's name, so two tests do not share an image. The new
    // image holds no DISKINFO.LV: the first successful set creates it, and the block numbers used
    // by the tests count from there.
    void SetUp() override {
        m_dir = lv::test::scratch_dir(std::string("diskinfo_tool_") +
                                      ::testing::UnitTest::GetInstance()->current_test_info()->name());
        m_image = m_dir / "disk.img";
        // Entries can be set only for paths that are on the image, so the files and folders the
        // tests name are made here.
        lv::test::TinyDisk::fixed(2048)
            .with_file("DOCS\\A.TXT", "alpha")
            .with_file("DOCS\\B.TXT", "beta")
            .with_file("DOCS\\SUB\\C.TXT", "see")
            .with_file("README.TXT", "read me")
            .save(m_image);
    }
    // Runs lvpc with `args`; returns its exit status, its output in `out`.
    int lvpc(const std::string& args, std::string* out = nullptr) {
        // The shell sees `args` as written, so callers put single quotes around paths with
        // backslashes, '*' or '?'. Error output is joined to standard output, which lets tests
        // look for refusals and findings in the same string.
        std::string text;
        int status = lv::test::run_command(
            (lv::test::build_dir() / "lvpc").string() + " diskinfo " + args + " -i " + m_image.string() + " 2>&1",
            &text);
        // The old content of `out` is replaced, whatever the status, so a test can use one string
        // for all its runs.
        if (out)
            *out = text;
        return status;
    }
    // Runs another lvpc command (`lvpc COMMAND ARGS -i IMAGE`) that must succeed.
    void lvpc_on_image(const std::string& command) {
        std::string out;
        // A failed ASSERT returns from this helper only; the calling test is marked failed but
        // goes on.
        ASSERT_EQ(
            lv::test::run_command(
                (lv::test::build_dir() / "lvpc").string() + " " + command + " -i " + m_image.string() + " 2>&1", &out),
            0)
            << command << "\n"
            << out;
    }
    // The image's DISKINFO.LV as bytes, and back.
    std::vector<uint8_t> store_bytes() {
        fs::path host = m_dir / "store.bin";
        // Without this, a failed copy would leave the bytes of an earlier call to be read as if
        // they were current. With it, a failed copy gives an empty vector besides the failed
        // expectation.
        fs::remove(host);
        EXPECT_EQ(lv::test::run_command(std::string(LV_MCOPY) + " -n -i " + m_image.string() + " ::/DISKINFO.LV " +
                                        host.string()),
                  0);
        std::ifstream in(host, std::ios::binary);
        return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
    }
    void put_store_bytes(const std::vector<uint8_t>& bytes) {
        fs::path host = m_dir / "store.bin";
        // The stream is a temporary, closed at the end of this statement, so the bytes are on the
        // host's disk before mcopy reads them.
        std::ofstream(host, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        // With -o mcopy replaces the DISKINFO.LV already on the image without asking; a question
        // would have no one to answer it.
        ASSERT_EQ(lv::test::run_command(std::string(LV_MCOPY) + " -o -n -i " + m_image.string() + " " + host.string() +
                                        " ::/DISKINFO.LV"),
                  0);
    }
    void expect_image_sound() {
        std::string out;
        // With -n fsck.fat only reports and changes nothing, so the image can still be used after
        // this call.
        EXPECT_EQ(lv::test::run_command(std::string(LV_FSCK_FAT) + " -n " + m_image.string() + " 2>&1", &out), 0)
            << out;
        EXPECT_EQ(lv::test::run_command(std::string(LV_MDIR) + " -i " + m_image.string() + " ::/ 2>&1", &out), 0)
            << out;
        // mdir prints name and extension in columns, hence a space and no dot. The store must
        // exist by now, so call this only after a set has succeeded.
        EXPECT_NE(out.find("DISKINFO LV"), std::string::npos) << out;
    }

    fs::path m_dir, m_image;
};

TEST_F(DiskinfoTool, SetsGetsAndListsEntries) {
    std::string out;
    EXPECT_EQ(lvpc("check", &out), 0) << "no store is nothing wrong: " << out;
    EXPECT_NE(out.find("no \\DISKINFO.LV"), std::string::npos) << out;
    // The sets mix both kinds of slash, a lower-case folder name and the bare root, and the gets
    // below spell some of the same paths differently.
    ASSERT_EQ(lvpc("set '::\\DOCS\\A.TXT' 'the first letter'", &out), 0) << out;
    ASSERT_EQ(lvpc("set ::/docs 'a folder of letters'", &out), 0) << out;
    ASSERT_EQ(lvpc("set :: 'the root'", &out), 0) << out;
    ASSERT_EQ(lvpc("set ::/README.TXT 'read this'", &out), 0) << out;
    EXPECT_EQ(lvpc("set ::/NOPE.TXT x", &out), 1) << out;
    // One byte over the limit is refused outright, not cut to 128: the get of B.TXT below finds no
    // entry.
    EXPECT_EQ(lvpc("set ::/DOCS/B.TXT " + std::string(129, 'x'), &out), 1) << "a record holds 128 bytes";

    EXPECT_EQ(lvpc("get ::/DOCS/A.TXT", &out), 0);
    EXPECT_EQ(out, "the first letter\n");
    // A trailing slash still names the folder's own entry.
    EXPECT_EQ(lvpc("get ::/DOCS/", &out), 0);
    EXPECT_EQ(out, "a folder of letters\n");
    EXPECT_EQ(lvpc("get ::/DOCS/B.TXT", &out), 1);

    EXPECT_EQ(lvpc("list", &out), 0) << out;
    // The two spaces after "folder C:" matter: they keep the root's line from being confused with
    // that of C:\DOCS.
    for (const char* part : {"folder C:\\DOCS", "A.TXT", "the first letter", "a folder of letters",
                             "folder C:  ", "README.TXT", "read this", "the root"})
        EXPECT_NE(out.find(part), std::string::npos) << part << "\n" << out;
    EXPECT_EQ(lvpc("check", &out), 0) << out;
    // The four entries are A.TXT, README.TXT and the own texts of C:\DOCS and of the root, so a
    // folder's own text counts as an entry. The two refused sets added none.
    EXPECT_NE(out.find("2 folder record(s), 4 entries, clean"), std::string::npos) << out;
    expect_image_sound();
}

TEST_F(DiskinfoTool, RemovesEntries) {
    std::string out;
    ASSERT_EQ(lvpc("set ::/DOCS/A.TXT alpha", &out), 0) << out;
    ASSERT_EQ(lvpc("set ::/README.TXT 'read this'", &out), 0) << out;
    EXPECT_EQ(lvpc("del ::/DOCS/A.TXT", &out), 0) << out;
    // Removing an entry that is not there is a failure, not a silent success.
    EXPECT_EQ(lvpc("del ::/DOCS/A.TXT", &out), 1) << out;
    EXPECT_EQ(lvpc("get ::/DOCS/A.TXT", &out), 1) << out;
    EXPECT_EQ(lvpc("get ::/README.TXT", &out), 0) << out;
    EXPECT_EQ(out, "read this\n");
    EXPECT_EQ(lvpc("check", &out), 0) << out;
    expect_image_sound();
}

TEST_F(DiskinfoTool, CheckTellsLeftoversFromDamageAndRepairsOnlyLeftovers) {
    ASSERT_EQ(lvpc("set ::/DOCS/A.TXT alpha"), 0);
    ASSERT_EQ(lvpc("set ::/DOCS/B.TXT beta"), 0);
    std::vector<uint8_t> clean = store_bytes();
    // The six blocks are the header, the map, the folder record of C:\DOCS, its leaf (block 3) and
    // one record for each file. The patches below rely on this layout.
    ASSERT_EQ(clean.size(), 6u * 128);

    // Block 6 marked in use with nothing naming it: what a change cut short after its
    // allocation leaves.
    std::vector<uint8_t> leaked = clean;
    // Block 1 is the map, one bit to a block, the highest bit first. Block 6 is therefore in byte
    // 128 + 6 / 8 = 128 under the mask 0x80 >> 6 = 0x02.
    leaked[128] |= 0x02;
    put_store_bytes(leaked);
    std::string out;
    EXPECT_EQ(lvpc("check", &out), 3) << "leftovers alone: 3\n" << out;
    EXPECT_NE(out.find("left by an interrupted change: block 6 is marked in use but nothing names it"),
              std::string::npos)
        << out;
    // The word must be missing from the whole output, so a leftover may not be reported as damage
    // even in passing.
    EXPECT_EQ(out.find("damage"), std::string::npos) << out;
    EXPECT_EQ(lvpc("check --repair", &out), 0) << out;
    EXPECT_NE(out.find("repaired"), std::string::npos) << out;
    EXPECT_EQ(lvpc("check", &out), 0) << out;
    // Repair has to clear that one bit and nothing else, so the store equals the copy taken before
    // the leak.
    EXPECT_EQ(store_bytes(), clean);
    EXPECT_EQ(lvpc("get ::/DOCS/B.TXT", &out), 0);
    EXPECT_EQ(out, "beta\n");

    // A leaf whose kind byte is 7: damage, named, and left alone by repair.
    std::vector<uint8_t> damaged = clean;
    // A node's first byte is its kind, so the leaf in block 3 has it at offset 384.
    damaged[3 * 128] = 7;
    put_store_bytes(damaged);
    EXPECT_EQ(lvpc("check", &out), 1) << out;
    EXPECT_NE(out.find("damage: folder C:\\DOCS: node 3: kind byte 7 is neither 0 (inner) nor 1 (leaf)"),
              std::string::npos)
        << out;
    EXPECT_EQ(lvpc("check --repair", &out), 1) << out;
    EXPECT_NE(out.find("not repaired"), std::string::npos) << out;
    EXPECT_EQ(store_bytes(), damaged);
    EXPECT_EQ(lvpc("get ::/DOCS/A.TXT", &out), 1) << "a damaged tree finds nothing";
    EXPECT_EQ(lvpc("set ::/DOCS/A.TXT again", &out), 1) << "and takes nothing";
    EXPECT_EQ(store_bytes(), damaged);
    expect_image_sound();
}

TEST_F(DiskinfoTool, AStoreWithALoopingMapChainIsCheckedThroughAndNeverChanged) {
    ASSERT_EQ(lvpc("set ::/DOCS/A.TXT alpha"), 0);
    ASSERT_EQ(lvpc("set ::/DOCS/B.TXT beta"), 0);
    ASSERT_EQ(lvpc("set ::/DOCS 'the folder'"), 0);
    std::vector<uint8_t> damaged = store_bytes();
    // The link to the next map block is the last two bytes of the map block, low byte first:
    // offsets 254 and 255 of the file.
    damaged[128 + 126] = 1;  // the first map block links to itself
    damaged[128 + 127] = 0;
    put_store_bytes(damaged);

    std::string out;
    EXPECT_EQ(lvpc("check", &out), 1) << out;
    EXPECT_NE(out.find("damage: map block 0 links to block 1"), std::string::npos) << out;
    // A.TXT, B.TXT and the folder's own text make three entries; they are reached through the
    // folder record and its tree, which the patch did not touch.
    EXPECT_NE(out.find("1 folder record(s), 3 entries"), std::string::npos) << "the check goes on past the map\n"
                                                                            << out;
    EXPECT_EQ(out.find("clean"), std::string::npos) << out;

    // Every change is refused with its failure status and leaves the file as it was.
    for (const char* change : {"set ::/README.TXT new", "set ::/DOCS/A.TXT again", "set :: 'the root'",
                               "del ::/DOCS/B.TXT", "check --repair"}) {
        SCOPED_TRACE(change);
        EXPECT_EQ(lvpc(change, &out), 1) << out;
        // The store is not put back between changes: each must leave it untouched, and comparing
        // after each one shows which command wrote.
        EXPECT_EQ(store_bytes(), damaged);
    }
    expect_image_sound();
}

// A path is resolved as DOS resolves it and the entry kept under the real folder and name; a
// pattern, or a ".." above the root, is refused and writes nothing.
TEST_F(DiskinfoTool, PathsAreResolvedAsDosResolvesThemAndPatternsAreRefused) {
    struct Refused {
        const char* args;
        const char* why;
    };
    // No set has succeeded before these, so the check after the loop can prove that a refused path
    // does not even create the store.
    for (const Refused& c :
         {Refused{"set '::\\*.TXT' x", "::\\*.TXT: '*' makes a pattern"},
          Refused{"set '::\\DOCS\\SUB\\B?.TXT' x", "'?' makes a pattern"},
          Refused{"set '::/DOCS/*' x", "'*' makes a pattern"}, Refused{"get '::\\DOCS\\*.*'", "'*' makes a pattern"},
          Refused{"del '::\\DOCS\\?.TXT'", "'?' makes a pattern"},
          Refused{"set '::\\..\\README.TXT' x", "'..' leads above the root folder"},
          Refused{"set '::\\DOCS\\A+B.TXT' x", "'+' cannot be in a DOS name"}}) {
        SCOPED_TRACE(c.args);
        std::string out;
        EXPECT_EQ(lvpc(c.args, &out), 1) << out;
        EXPECT_NE(out.find(c.why), std::string::npos) << out;
    }
    std::string out;
    EXPECT_EQ(lvpc("check", &out), 0);
    EXPECT_NE(out.find("no \\DISKINFO.LV"), std::string::npos) << "nothing was written: " << out;

    struct Resolved {
        const char* given;
        const char* real;
    };
    // In the second path "." stays in DOCS, ".." steps back out of SUB, and the lower-case name
    // finds A.TXT. The last two end on a folder, so they set the own entries of DOCS and of the
    // root.
    for (const Resolved& c : {Resolved{"::\\DOCS\\..\\README.TXT", "::/README.TXT"},
                              Resolved{"::\\docs\\.\\sub\\..\\a.txt", "::/DOCS/A.TXT"},
                              Resolved{"::/DOCS/SUB/./C.TXT", "::/DOCS/SUB/C.TXT"},
                              Resolved{"::\\DOCS\\SUB\\..", "::/DOCS"}, Resolved{"::\\DOCS\\..\\.", "::"}}) {
        SCOPED_TRACE(c.given);
        ASSERT_EQ(lvpc(std::string("set '") + c.given + "' 'set as " + c.given + "'", &out), 0) << out;
        // Reading by the plain path shows where the entry was really kept; its text names the
        // spelling that set it.
        EXPECT_EQ(lvpc(std::string("get '") + c.real + "'", &out), 0) << out;
        EXPECT_EQ(out, std::string("set as ") + c.given + "\n");
    }
    EXPECT_EQ(lvpc("del '::\\DOCS\\SUB\\..\\A.TXT'", &out), 0) << out;
    EXPECT_EQ(lvpc("get ::/DOCS/A.TXT", &out), 1) << out;
    EXPECT_EQ(lvpc("list", &out), 0) << out;
    std::vector<std::string> folders;
    // After the first hit only "folder " at the start of a line counts, so an entry's text cannot
    // add a folder. The name runs from the 'C' of the drive to the two spaces before "(record".
    for (size_t at = out.find("folder "); at != std::string::npos; at = out.find("\nfolder ", at + 1))
        folders.push_back(out.substr(out.find('C', at), out.find("  (record", at) - out.find('C', at)));
    EXPECT_EQ(folders, (std::vector<std::string>{"C:", "C:\\DOCS", "C:\\DOCS\\SUB"})) << out;
    EXPECT_EQ(lvpc("check", &out), 0) << out;
    // Five entries were set and A.TXT's was removed. C:\DOCS keeps its record because its own text
    // is still there.
    EXPECT_NE(out.find("3 folder record(s), 4 entries, clean"), std::string::npos) << out;
    expect_image_sound();
}

// Entries of files and folders removed behind the store's back are named in a notice that
// keeps the status; --repair drops them and nothing else.
TEST_F(DiskinfoTool, StaleEntriesAreNoticedAndDroppedByRepair) {
    for (const char* set : {"::/DOCS/A.TXT", "::/DOCS/B.TXT", "::/DOCS/SUB", "::/DOCS/SUB/C.TXT", "::/README.TXT"})
        ASSERT_EQ(lvpc(std::string("set ") + set + " 'text of " + set + "'"), 0) << set;
    // These commands change the image's files but leave the store alone, which is how its entries
    // become stale. C.TXT goes first so that SUB is empty when rd runs.
    lvpc_on_image("del ::/DOCS/A.TXT");
    lvpc_on_image("del ::/DOCS/SUB/C.TXT");
    lvpc_on_image("rd ::/DOCS/SUB");
    std::vector<uint8_t> before = store_bytes();

    std::string out;
    EXPECT_EQ(lvpc("check", &out), 0) << "stale entries alone: 0\n" << out;
    // Three things were removed but two are reported: C.TXT's entry is counted under its vanished
    // folder, hence "(2 entries)". "clean" speaks of the store's structure, so it stands beside
    // the notice.
    for (const char* part :
         {"notice: 2 file(s) or folder(s) no longer on the image still have entries",
          "stale: \"C:\\DOCS\\A.TXT\": the file is gone", "stale: \"C:\\DOCS\\SUB\": the folder is gone (2 entries)",
          "3 folder record(s), 5 entries, clean"})
        EXPECT_NE(out.find(part), std::string::npos) << part << "\n" << out;
    EXPECT_EQ(store_bytes(), before) << "check changes nothing";

    // Beside a leftover of an interrupted change the status is the leftover's.
    std::vector<uint8_t> leaked = before;
    // The file's length in blocks is also the number of the first block past its end, which
    // nothing can name. Block 13, for example, would be byte 1 of the map with the mask 0x80 >> 5
    // = 0x04.
    size_t past = leaked.size() / 128;
    leaked[128 + past / 8] |= static_cast<uint8_t>(0x80 >> (past % 8));
    put_store_bytes(leaked);
    EXPECT_EQ(lvpc("check", &out), 3) << out;
    EXPECT_NE(out.find("stale: \"C:\\DOCS\\A.TXT\""), std::string::npos) << out;

    // One run mends both: the leaked block is freed and the stale entries are dropped.
    EXPECT_EQ(lvpc("check --repair", &out), 0) << out;
    EXPECT_NE(out.find("dropped the entries of 2 file(s) or folder(s)"), std::string::npos) << out;
    EXPECT_EQ(lvpc("check", &out), 0) << out;
    EXPECT_EQ(out.find("stale"), std::string::npos) << out;
    // B.TXT and README.TXT remain, and the folder record of C:\DOCS\SUB has gone with its entries.
    EXPECT_NE(out.find("2 folder record(s), 2 entries, clean"), std::string::npos) << out;
    EXPECT_EQ(lvpc("get ::/DOCS/B.TXT", &out), 0);
    EXPECT_EQ(out, "text of ::/DOCS/B.TXT\n");
    EXPECT_EQ(lvpc("get ::/README.TXT", &out), 0);
    EXPECT_EQ(out, "text of ::/README.TXT\n");
    // A new folder of the same name would pick up the old text if the entry had been left behind.
    lvpc_on_image("md ::/DOCS/SUB");
    EXPECT_EQ(lvpc("get ::/DOCS/SUB", &out), 1) << "the folder's entry went with it: " << out;
    expect_image_sound();
}

// One key overwritten: a key that is no DOS name is damage, which repair removes; "BIG.\xC2IN"
// is a name DOS allows, of a file that is not there: a stale entry.
TEST_F(DiskinfoTool, AKeyThatIsNoDosNameIsDamageAndRepairRemovesIt) {
    struct Case {
        std::string key;
        int status;
        const char* named;
    };
    // A hex escape takes in every hex digit that follows it. These end at '.' and 'I'; a letter
    // from A to F there would become part of the byte.
    for (const Case& c : {Case{"*.TXT", 1, "damage: folder C:: the entry \"*.TXT\" is keyed by no DOS name"},
                          Case{"READ\x01.TXT", 1, "the entry \"READ\\x01.TXT\" is keyed by no DOS name"},
                          Case{"BIG.\xC2IN", 0, "stale: \"C:\\BIG.\\xC2IN\": the file is gone"}}) {
        SCOPED_TRACE(c.key);
        // Each case needs an image without a store, since the patch below counts on README.TXT's
        // leaf being block 3.
        fs::remove(m_image);
        SetUp();
        ASSERT_EQ(lvpc("set ::/README.TXT 'read this'"), 0);  // its key in slot 0 of block 3
        ASSERT_EQ(lvpc("set ::/DOCS/A.TXT alpha"), 0);
        std::vector<uint8_t> bytes = store_bytes();
        // Clear the whole 13-byte key field, which follows the kind byte, before copying.
        // Otherwise "*.TXT" written over "README.TXT" would leave the key "*.TXTE.TXT".
        std::fill_n(bytes.begin() + 3 * 128 + 1, 13, 0);
        std::copy(c.key.begin(), c.key.end(), bytes.begin() + 3 * 128 + 1);
        put_store_bytes(bytes);
        std::string out;
        EXPECT_EQ(lvpc("check", &out), c.status) << out;
        EXPECT_NE(out.find(c.named), std::string::npos) << out;
        // Repair succeeds in all three cases, whether the entry goes as damage or as stale.
        EXPECT_EQ(lvpc("check --repair", &out), 0) << out;
        EXPECT_EQ(lvpc("check", &out), 0) << out;
        // Only A.TXT's entry is left, yet there are two folder records: the root's stays though
        // its one entry was removed.
        EXPECT_NE(out.find("2 folder record(s), 1 entry, clean"), std::string::npos) << out;
        EXPECT_EQ(out.find("stale"), std::string::npos) << out;
        EXPECT_EQ(lvpc("get ::/DOCS/A.TXT", &out), 0);
        EXPECT_EQ(out, "alpha\n");
        // README.TXT is still on the image, so its entry can be set anew, and the store must be
        // sound after that too.
        ASSERT_EQ(lvpc("set ::/README.TXT again"), 0);
        EXPECT_EQ(lvpc("check", &out), 0) << out;
        expect_image_sound();
    }
}

}  // namespace
