// The exported store functions on a simulated PC whose C: is a FAT16 image holding the built
// library: results, boxes and files as the client programs and the file operations see them;
// the store is checked after the changes and the image by fsck.fat and mdir.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <string>

#include "core/texts.h"
#include "infostore/info_file.h"
#include "infostore/store_check.h"
#include "platform/kernel/local_heap.h"
#include "platform/user/message_box.h"
#include "tests/infostore/store_fixture.h"
#include "tests/support/library_fixture.h"
#include "tests/support/test_paths.h"

namespace lv::infostore {
namespace {

using test::record_text;
using test::text_record;

// Gives each test its own simulated PC, and turns the exported functions' raw buffers and handles
// into strings and copies a test can compare. The tests call the library in the order its clients
// would, then judge the file on C: from outside through store_file.
class InfoFile : public ::testing::Test {
protected:
    void SetUp() override {
        // The running test's name goes into the PC's name, so no two tests of this suite share
        // one.
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        m_library = std::make_unique<lv::test::LibraryPc>(std::string("infostore_") + info->name(),
                                                          lv::test::LibraryDrive::FatImage);
        // The box log does not belong to the PC object, so it is emptied here and again in
        // TearDown; otherwise the box counts would include those of an earlier test.
        lv::user::reset_message_boxes();
    }
    void TearDown() override {
        // A heap fault armed by a test would still be counting down here, so it is switched off
        // before the library is taken down.
        lv::kernel::local_heap_fail_after(0);
        lv::user::reset_message_boxes();
        m_library.reset();
    }

    // The whole of C:\DISKINFO.LV read through the store's own block access.
    MemoryBlockFile store_file() {
        MemoryBlockFile copy;
        // A store that can't be opened gives an empty copy rather than a test failure, so a caller
        // that needs contents must have made the store first.
        HFILE h = LVOPENINFOFILE('C', OF_READWRITE);
        if (h == HFILE_ERROR)
            return copy;
        std::array<uint8_t, 128> block{};
        // Reads until the file ends. A store of 640 bytes gives 128 for blocks 0 to 4 and then 0
        // for block 5, which ends the loop; 0xFFFF, the error result, ends it too.
        for (WORD n = 0;; ++n) {
            WORD got = LVINFOWRITEREAD(h, INFO_READ, n, block.data(), 128);
            if (got == 0 || got == 0xFFFF)
                break;
            (void)copy.write(n, std::span<const uint8_t>(block.data(), got));
            // A short block can only be the last one. It was written to the copy with its real
            // length, so the copy is as long as the file.
            if (got < 128)
                break;
        }
        // The store's handle is a plain DOS handle, so function 3Eh with the handle in BX closes
        // it. Without this, each look at the store would use up one handle.
        lv::dos::Regs r;
        r.ax = 0x3E00;
        r.bx = static_cast<uint16_t>(h);
        lv::dos::int21(r);
        return copy;
    }
    ::testing::AssertionResult store_clean() {
        // The check runs on a copy in memory, so it can't alter the file the test goes on to use.
        MemoryBlockFile copy = store_file();
        return test::store_is_clean(copy);
    }
    std::string get(WORD mode, const char* folder, const char* name = nullptr) {
        Record r{};
        return LVSEARCHNODE(mode, folder, name, r.data(), 0) ? record_text(r) : "<none>";
    }
    // Passes the library's result on unchanged: 1 when an entry was added, 0 when an existing one
    // was overwritten, INFO_UPDATE_FAILED when nothing could be saved. A 0 here is therefore a
    // success.
    INT16 set(WORD mode, const char* folder, const char* name, const std::string& text) {
        Record r = text_record(text);
        return LVUPDATEEXTENDEDINFO(mode, folder, name, r.data());
    }
    // This refers to the live log, so a later reset or a new box shows through it; tests read it
    // before they reset.
    const std::vector<lv::user::MessageBoxRecord>& boxes() { return lv::user::message_box_log(); }

    std::unique_ptr<lv::test::LibraryPc> m_library;
};

// Follows one store from no file at all to a removed entry, and pins the result codes that callers
// tell apart. The order matters: the size and block numbers expected below hold only for a store
// that began empty.
TEST_F(InfoFile, AddsFindsOverwritesAndRemovesEntries) {
    EXPECT_EQ(LVOPENINFOFILE('C', OF_READWRITE), HFILE_ERROR) << "no store yet";
    EXPECT_EQ(LVDELETEINFOENTRY(0, "C:\\DOCS\\A.TXT"), 0) << "no store file: 0";
    EXPECT_EQ(LVDELETEINFOENTRY(1, "C:\\DOCS"), 0);
    EXPECT_EQ(LVSEARCHNODE(0, "C:\\DOCS", "A.TXT", nullptr, 0), 0);

    // The first add creates the file. Its record lands in block 4, the last of five, so the size
    // is 5 * 128 = 640 bytes and the search below returns 4.
    EXPECT_EQ(set(0, "C:\\DOCS", "A.TXT", "first"), 1);
    EXPECT_EQ(store_file().bytes().size(), 5u * 128) << "a new file ends at block 4";
    EXPECT_EQ(LVSEARCHNODE(0, "C:\\DOCS", "A.TXT", nullptr, 0), 4);
    EXPECT_EQ(set(0, "C:\\DOCS", "A.TXT", "second"), 0) << "overwritten in place";
    EXPECT_EQ(store_file().bytes().size(), 5u * 128);
    EXPECT_EQ(get(0, "C:\\DOCS", "A.TXT"), "second");
    EXPECT_EQ(set(1, "C:\\DOCS", nullptr, "the folder"), 1);
    EXPECT_EQ(get(1, "C:\\DOCS"), "the folder");
    // Ten entries in one folder make the removal of number 3 below meaningful: number 4 must still
    // be found once an entry beside it is gone.
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(set(0, "C:", test::file_name(i).c_str(), "root " + std::to_string(i)), 1);
    EXPECT_TRUE(store_clean());

    // Removal has three results: 0 while there is no store file, as checked at the top, 1 when the
    // entry was taken out, and -1 when the store exists but the entry doesn't.
    EXPECT_EQ(LVDELETEINFOENTRY(0, "C:\\DOCS\\A.TXT"), 1);
    EXPECT_EQ(LVDELETEINFOENTRY(0, "C:\\DOCS\\A.TXT"), -1) << "no entry any more";
    EXPECT_EQ(get(0, "C:\\DOCS", "A.TXT"), "<none>");
    EXPECT_EQ(LVDELETEINFOENTRY(0, (std::string("C:\\") + test::file_name(3)).c_str()), 1);
    EXPECT_EQ(get(0, "C:", test::file_name(4).c_str()), "root 4");
    EXPECT_TRUE(store_clean());
    EXPECT_TRUE(boxes().empty());

    // The search with the remove flag takes the entry out and leaves its block to the caller.
    WORD block = LVSEARCHNODE(0, "C:", test::file_name(5).c_str(), nullptr, 1);
    // The returned number is the only hold on the block now: no entry leads to it, yet it is still
    // marked as taken. The checker reports exactly that as one Leftover, so store_clean would fail
    // from here on.
    EXPECT_NE(block, 0);
    EXPECT_EQ(get(0, "C:", test::file_name(5).c_str()), "<none>");
    MemoryBlockFile copy = store_file();
    CheckReport report = check_store(copy);
    ASSERT_EQ(report.findings.size(), 1u);
    EXPECT_EQ(report.findings[0].kind, FindingKind::Leftover);

    // The disk image is saved to a real file so that independent FAT tools can judge what the
    // simulated DOS wrote.
    auto image = lv::test::scratch_dir("infostore_fsck") / "c.img";
    m_library->disk()->save(image);
    std::string out;
    // With -n fsck.fat only reports and changes nothing; exit code 0 means it found no error.
    EXPECT_EQ(lv::test::run_command(std::string(LV_FSCK_FAT) + " -n " + image.string() + " 2>&1", &out), 0) << out;
    EXPECT_EQ(lv::test::run_command(std::string(LV_MDIR) + " -i " + image.string() + " ::/ 2>&1", &out), 0) << out;
    // mdir prints name and extension in columns, so DISKINFO.LV appears with a space in place of
    // the dot.
    EXPECT_NE(out.find("DISKINFO LV"), std::string::npos) << out;
}

TEST_F(InfoFile, OpensOnlyDrivesThatExist) {
    ASSERT_EQ(set(0, "C:", "A", "a"), 1);
    struct Case {
        WORD letter;
        bool opens;
    };
    // '@' is the character just before 'A', 'Z' is a drive this PC doesn't have, and a lower-case
    // letter is not folded. 0x100 | 'C' is 0x143, whose low byte is 'C': it opens, so the high
    // byte of the WORD is ignored.
    for (const Case& c :
         {Case{'C', true}, Case{'@', false}, Case{'Z', false}, Case{'c', false}, Case{0x100 | 'C', true}}) {
        SCOPED_TRACE(c.letter);
        HFILE h = LVOPENINFOFILE(c.letter, OF_READWRITE);
        EXPECT_EQ(h != HFILE_ERROR, c.opens);
        if (h != HFILE_ERROR) {
            lv::dos::Regs r;
            r.ax = 0x3E00;
            r.bx = static_cast<uint16_t>(h);
            lv::dos::int21(r);
        }
    }
}

// A move returns 1 when done, 2 when the source has no entry and 0 when it failed. A rename
// returns 0 even when it worked, so its success is shown by the lookups and the absence of boxes.
TEST_F(InfoFile, MovesCopiesAndRenames) {
    EXPECT_EQ(LVMOVEINFOENTRY(0, "C:\\NONE.TXT", "C:\\DOCS\\NONE.TXT"), 2);
    EXPECT_TRUE(boxes().empty()) << "a source without entry shows nothing";

    ASSERT_EQ(set(0, "C:", "A.TXT", "file a"), 1);
    ASSERT_EQ(set(0, "C:\\DOCS", "B.TXT", "file b"), 1);
    EXPECT_EQ(LVMOVEINFOENTRY(0, "C:\\A.TXT", "C:\\DOCS\\A2.TXT"), 1);
    EXPECT_EQ(get(0, "C:", "A.TXT"), "<none>");
    EXPECT_EQ(get(0, "C:\\DOCS", "A2.TXT"), "file a");
    EXPECT_EQ(COPYINFOENTRY(0, "C:\\DOCS\\A2.TXT", "C:\\DOCS\\B.TXT", 0), 1);
    EXPECT_EQ(get(0, "C:\\DOCS", "B.TXT"), "file a") << "the destination's record is overwritten";
    // A move that saved under the new name and then removed the old one would lose the entry here,
    // since both names are the same.
    EXPECT_EQ(LVMOVEINFOENTRY(0, "C:\\DOCS\\B.TXT", "C:\\DOCS\\B.TXT"), 1);
    EXPECT_EQ(get(0, "C:\\DOCS", "B.TXT"), "file a") << "a move onto itself keeps the entry";

    ASSERT_EQ(set(1, "C:\\A", nullptr, "folder a"), 1);
    ASSERT_EQ(set(0, "C:\\A\\B", "F.TXT", "in b"), 1);
    // C:\AB begins with the same characters as C:\A but is a sibling, not a subfolder. It must
    // stay put, which holds only if the match on the old path ends at a backslash or at the end of
    // the path.
    ASSERT_EQ(set(0, "C:\\AB", "G.TXT", "in ab"), 1);
    EXPECT_EQ(LVMOVEINFOENTRY(1, "C:\\A", "C:\\X"), 1);
    EXPECT_EQ(get(1, "C:\\X"), "folder a");
    EXPECT_EQ(get(0, "C:\\X\\B", "F.TXT"), "in b");
    EXPECT_EQ(get(0, "C:\\A\\B", "F.TXT"), "<none>");
    EXPECT_EQ(get(0, "C:\\AB", "G.TXT"), "in ab");

    // A folder with entries only below it moves too.
    ASSERT_EQ(set(0, "C:\\P\\Q", "H.TXT", "deep"), 1);
    EXPECT_EQ(LVMOVEINFOENTRY(1, "C:\\P", "C:\\R"), 1);
    EXPECT_EQ(get(0, "C:\\R\\Q", "H.TXT"), "deep");

    EXPECT_EQ(LVRENAMEINFOENTRY(1, "C:\\X", "C:\\Y"), 0);
    EXPECT_EQ(get(0, "C:\\Y\\B", "F.TXT"), "in b");
    EXPECT_EQ(get(1, "C:\\Y"), "folder a");
    EXPECT_EQ(LVRENAMEINFOENTRY(0, "C:\\Y\\B\\F.TXT", "C:\\Y\\B\\F2.TXT"), 0);
    EXPECT_EQ(get(0, "C:\\Y\\B", "F2.TXT"), "in b");

    // Deleting a folder's information takes everything below it too, here the file entry in
    // C:\Y\B, and again leaves C:\AB alone.
    EXPECT_EQ(LVDELETEINFOENTRY(1, "C:\\Y"), 1);
    EXPECT_EQ(get(0, "C:\\Y\\B", "F2.TXT"), "<none>");
    EXPECT_EQ(get(0, "C:\\AB", "G.TXT"), "in ab");
    EXPECT_TRUE(store_clean());
    EXPECT_TRUE(boxes().empty());
}

// However a caller spells a path, "." and ".." are worked out as DOS works them out and the
// entry is kept under the real folder and name; a pattern or a ".." above the root is refused
// with the failure box and adds nothing; case and a trailing backslash are kept as passed.
TEST_F(InfoFile, PathsAreResolvedAndPatternsRefused) {
    ASSERT_EQ(set(0, "C:\\DOCS\\..", "A.TXT", "root a"), 1);
    ASSERT_EQ(set(1, "C:\\DOCS\\SUB\\.\\..", nullptr, "docs"), 1);
    ASSERT_EQ(set(0, "C:\\DOCS\\.\\SUB", "B.TXT", "sub b"), 1);
    EXPECT_EQ(get(0, "C:", "A.TXT"), "root a");
    EXPECT_EQ(get(1, "C:\\DOCS"), "docs");
    EXPECT_EQ(get(0, "C:\\DOCS\\SUB", "B.TXT"), "sub b");
    EXPECT_EQ(get(0, "C:\\X\\..\\DOCS\\SUB", "B.TXT"), "sub b") << "lookups are resolved too";
    // The folder list shows the paths as stored, which lookups can't prove because they resolve
    // their arguments as well. The three saves above must leave three plain paths and no spelling
    // with dots.
    std::vector<std::string> paths;
    MemoryBlockFile copy = store_file();
    auto folders = folder_list(copy);
    ASSERT_TRUE(folders);
    for (const auto& f : *folders)
        paths.push_back(f.record.path);
    EXPECT_EQ(paths, (std::vector<std::string>{"C:", "C:\\DOCS", "C:\\DOCS\\SUB"}));

    EXPECT_EQ(LVMOVEINFOENTRY(0, "C:\\A.TXT", "C:\\DOCS\\..\\A.TXT"), 1);
    EXPECT_EQ(get(0, "C:", "A.TXT"), "root a") << "a move onto itself, spelt otherwise, keeps the entry";
    // Two ".." steps from C:\DOCS\SUB lead to the root, so this moves C:\A.TXT to C:\DOCS\A2.TXT.
    EXPECT_EQ(LVMOVEINFOENTRY(0, "C:\\DOCS\\SUB\\..\\..\\A.TXT", "C:\\DOCS\\.\\A2.TXT"), 1);
    EXPECT_EQ(get(0, "C:\\DOCS", "A2.TXT"), "root a");
    EXPECT_EQ(get(0, "C:", "A.TXT"), "<none>");
    EXPECT_EQ(LVDELETEINFOENTRY(0, "C:\\DOCS\\SUB\\..\\A2.TXT"), 1);
    EXPECT_EQ(LVRENAMEINFOENTRY(1, "C:\\DOCS\\.", "C:\\OTHER\\..\\PAPERS"), 0);
    EXPECT_EQ(get(0, "C:\\PAPERS\\SUB", "B.TXT"), "sub b");
    EXPECT_TRUE(boxes().empty());

    // The whole file is kept byte for byte, so that even a block taken and freed again by a
    // refused save would show as a difference if it left a trace.
    const std::vector<uint8_t> before = store_file().bytes();
    for (const char* name : {"*.TXT", "B?.TXT", "..", "."}) {
        SCOPED_TRACE(name);
        lv::user::reset_message_boxes();
        EXPECT_EQ(set(0, "C:\\PAPERS", name, "pattern"), INFO_UPDATE_FAILED);
        EXPECT_EQ(boxes().size(), 1u);
    }
    for (const char* folder : {"C:\\..", "C:\\PAPERS\\..\\..", "C:\\*", "C:\\PAP?RS"}) {
        SCOPED_TRACE(folder);
        // The log is emptied in each round, so a count of 1 means this one call showed one box. It
        // is read before LVSAVEANDINDEXRECORD runs, so the count says nothing about that function.
        lv::user::reset_message_boxes();
        EXPECT_EQ(set(1, folder, nullptr, "pattern"), INFO_UPDATE_FAILED);
        EXPECT_EQ(boxes().size(), 1u);
        EXPECT_EQ(LVSAVEANDINDEXRECORD(0, folder, "A.TXT", text_record("x").data(), 0), 0);
    }
    EXPECT_EQ(store_file().bytes(), before) << "nothing added";
    EXPECT_EQ(get(0, "C:\\PAPERS\\SUB\\", "B.TXT"), "<none>") << "a trailing backslash is another path";
    EXPECT_TRUE(store_clean());
}

// With no store on the drive there is nothing to rename, yet the call creates a store and a folder
// entry under the new path, with a record whose first byte is zero.
TEST_F(InfoFile, RenamingAFolderWithoutStoreCreatesAnEmptyOwnEntry) {
    EXPECT_EQ(LVRENAMEINFOENTRY(1, "C:\\OLD", "C:\\NEW"), 0);
    BYTE record[128];
    // The buffer is filled with 0x55 first, so the zero found afterwards must have come from the
    // search and not from the buffer's earlier contents.
    std::memset(record, 0x55, sizeof record);
    EXPECT_EQ(LVSEARCHNODE(1, "C:\\NEW", nullptr, record, 0), 3);
    EXPECT_EQ(record[0], 0);
    EXPECT_EQ(store_file().bytes()[128], 0xF0);
    EXPECT_TRUE(store_clean());
}

TEST_F(InfoFile, FailuresShowTheirBoxes) {
    ASSERT_EQ(set(0, "C:", "A.TXT", "file a"), 1);
    // "C:\" and 125 letters make 128 characters, above the limit of 121 for a folder path.
    std::string too_long = "C:\\" + std::string(125, 'L');
    EXPECT_EQ(set(0, too_long.c_str(), "B.TXT", "b"), INFO_UPDATE_FAILED);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].text, "Unable to save extended information.");
    EXPECT_EQ(boxes()[0].caption, "Lorvane");
    EXPECT_EQ(boxes()[0].style, MB_OK);
    EXPECT_EQ(boxes()[0].owner, 0);

    lv::user::reset_message_boxes();
    EXPECT_EQ(LVMOVEINFOENTRY(0, "C:\\A.TXT", (too_long + "\\A.TXT").c_str()), 0);
    // One failed move shows two boxes, in this order: first the save of the destination, then the
    // move as a whole. The inner box has the MB_ICONHAND style here, while a plain update shows
    // the same text with MB_OK.
    ASSERT_EQ(boxes().size(), 2u);
    EXPECT_EQ(boxes()[0].text, "Unable to save extended information.");
    EXPECT_EQ(boxes()[0].style, MB_ICONHAND);
    EXPECT_EQ(boxes()[1].text, "The extended info for C:\\A.TXT couldn't be moved.");
    EXPECT_EQ(boxes()[1].style, MB_ICONHAND);
    EXPECT_EQ(get(0, "C:", "A.TXT"), "file a") << "a failed move keeps the source";

    // A folder rename whose new paths would pass 121 characters changes nothing and says so.
    lv::user::reset_message_boxes();
    ASSERT_EQ(set(0, "C:\\DOCS", "D.TXT", "doc"), 1);
    // The result is 0, just as for a rename that worked; only the box tells the two apart.
    EXPECT_EQ(LVRENAMEINFOENTRY(1, "C:\\DOCS", too_long.c_str()), 0);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].text, "The extended info for C:\\DOCS couldn't be moved.");
    EXPECT_EQ(boxes()[0].style, MB_ICONHAND);
    EXPECT_EQ(get(0, "C:\\DOCS", "D.TXT"), "doc");
    EXPECT_EQ(get(0, too_long.c_str(), "D.TXT"), "<none>");
    EXPECT_TRUE(store_clean());
}

TEST_F(InfoFile, FailedAddsOnAFullDiskLeaveNoBlockTaken) {
    ASSERT_EQ(set(0, "C:\\DOCS", "A.TXT", "a"), 1);
    // Fill the disk.
    lv::dos::Regs r;
    r.ax = 0x3C00;
    r.ds_dx = const_cast<char*>("C:\\FILLER.BIN");
    lv::dos::int21(r);
    ASSERT_FALSE(r.carry);
    uint16_t filler = r.ax;
    // The count for a DOS write is a 16-bit register, so the disk is filled in pieces of 32768
    // bytes.
    std::vector<uint8_t> piece(32768, 0xAA);
    for (;;) {
        r = lv::dos::Regs{};
        r.ax = 0x4000;
        r.bx = filler;
        r.cx = static_cast<uint16_t>(piece.size());
        r.ds_dx = piece.data();
        lv::dos::int21(r);
        // DOS reports a full disk by writing fewer bytes than asked, with carry clear. Testing
        // carry alone would loop for ever.
        if (r.carry || r.ax < piece.size())
            break;
    }
    r = lv::dos::Regs{};
    r.ax = 0x3E00;
    r.bx = filler;
    lv::dos::int21(r);
    // Adds until the store's last cluster is full too, then five more that fail.
    int added = 0;
    // The store can still grow inside the cluster it already owns, so some adds succeed after the
    // filler has taken the rest of the disk. The first result other than 1 ends the loop.
    while (set(0, "C:\\DOCS", ("N" + std::to_string(added) + ".TXT").c_str(), "n") == 1)
        ++added;
    ASSERT_LT(added, 200);
    for (int i = 0; i < 5; ++i)
        EXPECT_NE(set(0, "C:\\DOCS", ("X" + std::to_string(i) + ".TXT").c_str(), "x"), 1);
    // A failed add may already have taken a block before the write that fails. Repeating the
    // failure five times would leave several such blocks for the checker to find if they weren't
    // given back.
    EXPECT_TRUE(store_clean()) << "every block a failed add took is free again";
    EXPECT_EQ(get(0, "C:\\DOCS", "A.TXT"), "a");
}

// Calls the save and search functions directly, because LVUPDATEEXTENDEDINFO would show the
// failure box and the test expects none.
TEST_F(InfoFile, ShortOfLocalMemoryFailsQuietly) {
    ASSERT_EQ(set(0, "C:", "A.TXT", "file a"), 1);
    Record r = text_record("x");
    // The n-th allocation and all after it fail: four buffers and the OFSTRUCT for a save, two
    // buffers and the OFSTRUCT for a search.
    for (unsigned n = 1; n <= 5; ++n) {
        SCOPED_TRACE(n);
        lv::kernel::local_heap_fail_after(n, lv::kernel::HeapFault::Persistent);
        EXPECT_EQ(LVSAVEANDINDEXRECORD(0, "C:", "B.TXT", r.data(), 0), 0);
        // A search makes only three allocations, so from n = 4 on the fault would never be reached
        // and the search would succeed. The fault is armed again because the save above has used
        // up its count.
        if (n <= 3) {
            lv::kernel::local_heap_fail_after(n, lv::kernel::HeapFault::Persistent);
            EXPECT_EQ(LVSEARCHNODE(0, "C:", "A.TXT", nullptr, 0), 0);
        }
        lv::kernel::local_heap_fail_after(0);
    }
    lv::kernel::local_heap_fail_after(1);
    EXPECT_EQ(LVOPENINFOFILE('C', OF_READWRITE), HFILE_ERROR);
    EXPECT_TRUE(boxes().empty());
    // The early returns must release what was allocated before the fault and leave the local heap
    // intact; the lookups after it show that the store is unchanged.
    EXPECT_TRUE(lv::kernel::local_heap_check());
    EXPECT_EQ(get(0, "C:", "B.TXT"), "<none>");
    EXPECT_EQ(get(0, "C:", "A.TXT"), "file a");
}

TEST_F(InfoFile, AStoreThatCannotBeOpenedForWritingIsNeverEmptied) {
    ASSERT_EQ(set(0, "C:", "A.TXT", "file a"), 1);
    // DOS function 43h with AL = 1 sets a file's attributes from CX.
    auto attributes = [](uint16_t value) {
        lv::dos::Regs r;
        r.ax = 0x4301;
        r.cx = value;
        r.ds_dx = const_cast<char*>("C:\\DISKINFO.LV");
        lv::dos::int21(r);
        return !r.carry;
    };
    ASSERT_TRUE(attributes(0x01));  // read-only
    // The open for writing fails although the file exists. Taking that failure for a missing store
    // would create the file anew and lose A.TXT.
    EXPECT_EQ(set(0, "C:", "B.TXT", "file b"), INFO_UPDATE_FAILED);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].text, "Unable to save extended information.");
    // 0x20 is the archive bit alone, so this clears read-only again before the contents are looked
    // at.
    ASSERT_TRUE(attributes(0x20));
    EXPECT_EQ(get(0, "C:", "A.TXT"), "file a") << "the file was not created anew";
    EXPECT_EQ(get(0, "C:", "B.TXT"), "<none>");
}

TEST_F(InfoFile, WorksThroughAHandleItIsGiven) {
    ASSERT_EQ(set(0, "C:\\SRC", "A.TXT", "a"), 1);
    ASSERT_EQ(set(0, "C:\\SRC", "B.TXT", "b"), 1);
    HFILE h = LVOPENINFOFILE('C', OF_READWRITE);
    ASSERT_NE(h, HFILE_ERROR);
    Record r = text_record("through the handle");
    // A handle other than 0 makes the save work on that open file instead of opening the store
    // itself, and the caller remains its owner.
    EXPECT_EQ(LVSAVEANDINDEXRECORD(0, "C:\\SRC", "C.TXT", r.data(), h), 1);
    BYTE header[4] = {};
    EXPECT_EQ(LVINFOWRITEREAD(h, INFO_READ, 0, header, 4), 4) << "the handle stays open";
    EXPECT_EQ(header[0], 1);
    BYTE node[121] = {};
    // Block 3 is where the file tree of the first folder starts in a store that began empty. The
    // call copies that tree to C:\DST and uses the caller's buffer for the node it reads, so the
    // leaf's first name is left there.
    EXPECT_EQ(MOVEFILETREE(h, 3, node, "C:\\DST"), 1);
    EXPECT_EQ(node[0], 1) << "the buffer holds the leaf";
    EXPECT_EQ(std::string(reinterpret_cast<char*>(node + 1)), "A.TXT");
    lv::dos::Regs close;
    close.ax = 0x3E00;
    close.bx = static_cast<uint16_t>(h);
    lv::dos::int21(close);
    EXPECT_EQ(get(0, "C:\\DST", "A.TXT"), "a");
    EXPECT_EQ(get(0, "C:\\DST", "C.TXT"), "through the handle");
    EXPECT_EQ(get(0, "C:\\SRC", "B.TXT"), "b") << "the tree is copied, not moved";
    EXPECT_TRUE(store_clean());
}

// The text slots are shared with the caller. If a move fetched one of its own texts into slot 1, a
// box being built by the caller would get the wrong caption.
TEST_F(InfoFile, LeavesTheTextSlotsAlone) {
    // A caller building a box keeps its caption in slot 1 while it moves information along.
    ASSERT_NE(FETCHTEXT(1, 28003), nullptr);
    ASSERT_EQ(set(0, "C:", "A.TXT", "a"), 1);
    EXPECT_EQ(LVMOVEINFOENTRY(0, "C:\\A.TXT", "C:\\B.TXT"), 1);
    EXPECT_EQ(get(0, "C:", "B.TXT"), "a");
    EXPECT_STREQ(lv::core::text_slot(1), "System Error");
}

TEST_F(InfoFile, FileEntriesMoveAcrossDrivesFolderEntriesOnlyWithinOne) {
    auto d = lv::test::TinyDisk::fixed(1024);
    m_library->pc().add_fixed_disk('D', d.device());
    ASSERT_EQ(set(0, "C:", "A.TXT", "file a"), 1);
    ASSERT_EQ(set(0, "C:\\X", "B.TXT", "file b"), 1);
    // A file entry is a single record, so it can be saved in the other drive's store and then
    // removed from this one.
    EXPECT_EQ(LVMOVEINFOENTRY(0, "C:\\A.TXT", "D:\\A.TXT"), 1);
    EXPECT_EQ(get(0, "D:", "A.TXT"), "file a");
    EXPECT_EQ(get(0, "C:", "A.TXT"), "<none>");
    EXPECT_TRUE(boxes().empty());
    // Refused as a whole, with the failure box: nothing reaches D: and nothing leaves C:. The
    // store_clean at the end looks at C: only.
    EXPECT_EQ(LVMOVEINFOENTRY(1, "C:\\X", "D:\\X"), 0);
    ASSERT_EQ(boxes().size(), 1u);
    EXPECT_EQ(boxes()[0].text, "The extended info for C:\\X couldn't be moved.");
    EXPECT_EQ(get(0, "C:\\X", "B.TXT"), "file b") << "kept where it was";
    EXPECT_EQ(get(0, "D:\\X", "B.TXT"), "<none>");
    EXPECT_TRUE(store_clean());
}

// What another program writes into DISKINFO.LV through DOS between two calls, each a way the
// library's kept copy of the file (its bytes, the folder index, the map chain) could go stale.
TEST_F(InfoFile, WritesOfOtherProgramsBetweenCallsAreSeen) {
    ASSERT_EQ(set(0, "C:\\DOCS", "A.TXT", "first"), 1);
    ASSERT_EQ(set(0, "C:\\OTHER", "B.TXT", "other"), 1);
    // This lookup makes the library read the store, so that there is a kept copy which the writes
    // below can make stale.
    ASSERT_EQ(get(0, "C:\\DOCS", "A.TXT"), "first");
    // Writes whole blocks through a handle of its own, with the last one padded with zeros. An
    // ASSERT inside leaves only this lambda, not the test, so the lookups after each call also
    // show whether the write took place.
    auto write_blocks = [](WORD style, WORD first, std::span<const uint8_t> bytes) {
        HFILE h = LVOPENINFOFILE('C', style);
        ASSERT_NE(h, HFILE_ERROR);
        for (size_t at = 0; at < bytes.size(); at += 128) {
            std::array<uint8_t, 128> block{};
            std::memcpy(block.data(), bytes.data() + at, std::min<size_t>(128, bytes.size() - at));
            ASSERT_EQ(LVINFOWRITEREAD(h, INFO_WRITE, static_cast<WORD>(first + at / 128), block.data(), 128), 128);
        }
        lv::dos::Regs close;
        close.ax = 0x3E00;
        close.bx = static_cast<uint16_t>(h);
        lv::dos::int21(close);
    };

    // A record rewritten in place.
    WORD record = LVSEARCHNODE(0, "C:\\DOCS", "A.TXT", nullptr, 0);
    ASSERT_NE(record, 0);
    write_blocks(OF_READWRITE, record, text_record("rewritten"));
    EXPECT_EQ(get(0, "C:\\DOCS", "A.TXT"), "rewritten");

    // A folder record given another path: the list's index follows.
    MemoryBlockFile copy = store_file();
    auto folders = folder_list(copy);
    ASSERT_TRUE(folders);
    auto docs = std::find_if(folders->begin(), folders->end(),
                             [](const auto& f) { return f.record.path == "C:\\DOCS"; });
    ASSERT_NE(docs, folders->end());
    std::array<uint8_t, 128> folder{};
    std::memcpy(folder.data(), copy.bytes().data() + docs->block * 128, 128);
    // Clears the 122 bytes of the path field and writes the 8 characters of the new path, which
    // leaves them zero-terminated. The last 6 bytes of the record stay as they were, so the folder
    // keeps its files. C:\MOVED still sorts before C:\OTHER, so the list stays in order.
    std::fill(folder.begin(), folder.begin() + 122, 0);
    std::memcpy(folder.data(), "C:\\MOVED", 8);
    write_blocks(OF_READWRITE, docs->block, folder);
    EXPECT_EQ(get(0, "C:\\MOVED", "A.TXT"), "rewritten");
    EXPECT_EQ(get(0, "C:\\DOCS", "A.TXT"), "<none>");

    // The whole file replaced by another store: its map, list and entries are the new file's.
    test::MemoryStore other;
    other.save_file("C:\\NEW", "X.TXT", "new");
    // OF_CREATE cuts the existing file to nothing first, so no block of the old store is left
    // behind the new one.
    write_blocks(OF_CREATE | OF_READWRITE, 0, other.file.bytes());
    EXPECT_EQ(get(0, "C:\\NEW", "X.TXT"), "new");
    EXPECT_EQ(get(0, "C:\\OTHER", "B.TXT"), "<none>");
    // A change made after it allocates from the new file's map.
    ASSERT_EQ(set(0, "C:\\NEW", "Y.TXT", "y"), 1);
    // A new folder needs several blocks. Taken from the old file's map, they could fall on blocks
    // the new store uses, and the entries looked up next would be damaged.
    ASSERT_EQ(set(0, "C:\\THIRD", "Z.TXT", "z"), 1);
    EXPECT_EQ(get(0, "C:\\NEW", "X.TXT"), "new");
    EXPECT_EQ(get(0, "C:\\NEW", "Y.TXT"), "y");
    EXPECT_EQ(get(0, "C:\\THIRD", "Z.TXT"), "z");
    EXPECT_TRUE(store_clean());
}

// A drive found without a store is asked again once anything was written to it: a store that
// another program puts there, or one that a write elsewhere on the disk precedes, is found.
TEST_F(InfoFile, AStoreMadeAfterALookupFoundNoneIsFound) {
    // The second round asks again after the first has found no store, so a remembered "no store"
    // is put to use by both the search and the copy before the file appears.
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(get(0, "C:\\NEW", "X.TXT"), "<none>");
        EXPECT_EQ(COPYINFOENTRY(INFO_MODE_FILE, "C:\\NEW\\X.TXT", "C:\\COPY.TXT", 0), 2) << "no entry to copy";
    }
    test::MemoryStore other;
    other.save_file("C:\\NEW", "X.TXT", "new");
    const auto& bytes = other.file.bytes();
    lv::dos::Regs r;
    r.ax = 0x3C00;  // created by another program through DOS
    r.cx = 0;
    r.ds_dx = const_cast<char*>("C:\\DISKINFO.LV");
    lv::dos::int21(r);
    ASSERT_FALSE(r.carry);
    uint16_t handle = r.ax;
    r = {};
    r.ax = 0x4000;
    r.bx = handle;
    r.cx = static_cast<uint16_t>(bytes.size());
    r.ds_dx = const_cast<uint8_t*>(bytes.data());
    lv::dos::int21(r);
    // The bytes must all be on the disk before the next lookup; a short write would leave a broken
    // store and make the results below meaningless.
    ASSERT_EQ(r.ax, bytes.size());
    r = {};
    r.ax = 0x3E00;
    r.bx = handle;
    lv::dos::int21(r);
    EXPECT_EQ(get(0, "C:\\NEW", "X.TXT"), "new");
    // The same source that gave 2 above now gives 1, so the copy as well as the search has noticed
    // the new store.
    EXPECT_EQ(COPYINFOENTRY(INFO_MODE_FILE, "C:\\NEW\\X.TXT", "C:\\NEW\\Y.TXT", 0), 1);
    EXPECT_EQ(get(0, "C:\\NEW", "Y.TXT"), "new");
    EXPECT_TRUE(store_clean());
}

}  // namespace
}  // namespace lv::infostore
