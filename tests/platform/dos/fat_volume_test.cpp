// The FAT12/FAT16 driver, reached the way programs reach it (INT 21h on a PC's drive) and
// judged by fsck.fat and mtools.
#include "platform/dos/fat_volume.h"
#include "platform/byte_io.h"
#include "platform/dos/fat_format.h"
#include "tests/platform/dos/dos_calls.h"
#include "tests/platform/dos/outside_tools.h"
#include "tests/support/tiny_disk.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <functional>
#include <regex>

namespace lv::dos::test {
namespace {

using lv::test::Damage;
using lv::test::TinyDisk;
namespace fs = std::filesystem;

// Works only while a test is running; outside one, GoogleTest has no current test and gives a null
// pointer.
std::string test_name() { return ::testing::UnitTest::GetInstance()->current_test_info()->name(); }

// Gives each test a PC of its own that the DOS calls go to. Tests needing several disks or a
// freshly mounted one build a local Pc and put it in front with their own ScopedPc for the length
// of a block.
class FatDrive : public ::testing::Test {
protected:
    // The clock is set to a fixed time so that the date and time in directory entries can be
    // compared with known text.
    void use(const TinyDisk& disk) {
        pc.add_fixed_disk('C', disk.device());
        pc.set_clock(DosDateTime{1999, 12, 31, 23, 58, 4, 0});
    }
    // Writes the disk out as a host file for fsck.fat and mtools. The path depends on the test's
    // name alone, so a second save in the same test goes to the same file.
    fs::path save(const TinyDisk& disk) {
        auto path = lv::test::scratch_dir("fat_" + test_name()) / "disk.img";
        disk.save(path);
        return path;
    }
    Pc pc;
    // Declared after pc because it refers to it: members are built in this order and destroyed in
    // reverse, so pc outlives it.
    ScopedPc scoped{pc};
};

// Does the same work on each size: folders, a large file, growing, cutting, moving, deleting and
// attributes. The result is read back first through DOS, then from the saved image by the outside
// tools.
TEST_F(FatDrive, WorkoutLeavesAVolumeThatFsckAndMtoolsAgreeWith) {
    for (uint32_t kb : {360u, 1440u, 4096u, 40960u}) {
        SCOPED_TRACE(kb);  // 40 MB: more than 65,535 sectors, counted in 32 bits
        TinyDisk disk = kb <= 1440 ? TinyDisk::floppy(kb, "WORKOUT") : TinyDisk::fixed(kb, "WORKOUT");
        Pc local;
        local.add_fixed_disk('C', disk.device());
        local.set_clock(DosDateTime{1999, 12, 31, 23, 58, 4, 0});
        // Sends the DOS calls of this round to the local PC; the fixture's own PC has no drive
        // here.
        ScopedPc here(local);
        std::string big(70000, 'x');
        // The letters repeat every 23 bytes, and 512 is no multiple of 23, so neighbouring sectors
        // differ: sector 0 starts with a, sector 1 with g. A sector read from the wrong place
        // therefore shows.
        for (size_t i = 0; i < big.size(); ++i)
            big[i] = static_cast<char>('a' + i % 23);
        ASSERT_TRUE(dos_path_call(DOS_MAKE_DIR, "C:\\DOCS").ok());
        ASSERT_TRUE(dos_path_call(DOS_MAKE_DIR, "C:\\DOCS\\OLD").ok());
        Answer b = dos_create("C:\\DOCS\\BIG.DAT");
        ASSERT_TRUE(b.ok());
        // A DOS write takes a 16-bit count, at most 65,535 bytes, so 70,000 bytes need two calls.
        // The second one continues where the first stopped.
        ASSERT_EQ(dos_write(b.ax, big.substr(0, 40000)).ax, 40000);
        ASSERT_EQ(dos_write(b.ax, big.substr(40000)).ax, 30000);
        ASSERT_TRUE(dos_close(b.ax).ok());
        ASSERT_TRUE(dos_write_file("C:\\DOCS\\SMALL.TXT", "small"));
        ASSERT_TRUE(dos_write_file("C:\\GONE.TXT", "gone"));
        ASSERT_TRUE(dos_write_file("C:\\README", "read me"));
        // Grow past the end, then cut back.
        Answer h = dos_open("C:\\DOCS\\SMALL.TXT", 2);
        ASSERT_TRUE(h.ok());
        // The file has 5 bytes; writing 3 at offset 5,000 makes it 5,003 long, with 4,995 bytes in
        // between that nobody wrote.
        ASSERT_TRUE(dos_seek(h.ax, 0, 5000).ok());
        ASSERT_EQ(dos_write(h.ax, "end").ax, 3);
        ASSERT_TRUE(dos_close(h.ax).ok());
        h = dos_open("C:\\DOCS\\BIG.DAT", 2);
        ASSERT_TRUE(dos_seek(h.ax, 0, 1000).ok());
        // In DOS a write of zero bytes sets the file's length to the current position, so this
        // cuts the file from 70,000 to 1,000 bytes and frees the clusters behind.
        ASSERT_TRUE(dos_write(h.ax, "").ok());
        ASSERT_TRUE(dos_close(h.ax).ok());
        // The new name lies in another folder, so the entry has to move from one directory to
        // another while the data stays where it is.
        ASSERT_TRUE(dos_rename("C:\\DOCS\\SMALL.TXT", "C:\\DOCS\\OLD\\MOVED.TXT").ok());
        ASSERT_TRUE(dos_rename("C:\\README", "C:\\READ.ME").ok());
        ASSERT_TRUE(dos_path_call(DOS_DELETE, "C:\\GONE.TXT").ok());
        ASSERT_TRUE(dos_path_call(DOS_ATTRIBUTES, "C:\\READ.ME", 1, ATTR_READ_ONLY | ATTR_HIDDEN | ATTR_ARCHIVE).ok());

        EXPECT_EQ(dos_read_file("C:\\DOCS\\BIG.DAT"), big.substr(0, 1000));
        // The gap must read as zeros, not as what the clusters held before: 5 bytes, 4,995 zeros
        // and the 3 written last.
        std::string moved = "small" + std::string(4995, '\0') + "end";
        EXPECT_EQ(dos_read_file("C:\\DOCS\\OLD\\MOVED.TXT"), moved);

        auto image = save(disk);
        std::string report;
        EXPECT_TRUE(fsck_clean(image, &report)) << report;
        EXPECT_EQ(mcopy_out(image, "/DOCS/OLD/MOVED.TXT"), moved);
        EXPECT_EQ(mcopy_out(image, "/DOCS/BIG.DAT"), big.substr(0, 1000));
        std::string listing;
        mtools(LV_MDIR, image, "-a ::/", &listing);
        EXPECT_NE(listing.find("Volume in drive : is WORKOUT"), std::string::npos) << listing;
        // Seven bytes is the length of the text written, and the time is that of the PC's fixed
        // clock, not the host's.
        EXPECT_TRUE(std::regex_search(listing, std::regex("READ +ME +7 1999-12-31 +23:58"))) << listing;
        EXPECT_EQ(listing.find("GONE"), std::string::npos);
        std::string attrs;
        mtools(LV_MATTRIB, image, "::/READ.ME", &attrs);
        EXPECT_TRUE(std::regex_search(attrs, std::regex("A +HR +::/READ.ME"))) << attrs;
        mtools(LV_MDIR, image, "::/DOCS/OLD", &listing);
        EXPECT_TRUE(std::regex_search(listing, std::regex("MOVED +TXT +5003 "))) << listing;
    }
}

// The other direction: the volume is made and filled entirely by outside tools, then read through
// DOS.
TEST_F(FatDrive, ReadsWhatMtoolsWrote) {
    auto dir = lv::test::scratch_dir("fat_mtools_in");
    auto image = dir / "mk.img";
    ASSERT_EQ(lv::test::run_command(std::string(LV_MKFS_FAT) + " -C -n MKFS " + quoted(image) + " 1440"), 0);
    std::string blob;
    // Runs through 251 different byte values, NUL and values above 127 among them, and 251 does
    // not divide a sector, so swapped sectors or text conversion would show.
    for (int i = 0; i < 30000; ++i)
        blob += static_cast<char>(i * 7 % 251);
    std::ofstream(dir / "blob.bin", std::ios::binary) << blob;
    std::ofstream(dir / "note.txt") << "note";
    // The folder is made before NOTE.TXT is copied, which gives the order the listing below
    // expects.
    ASSERT_EQ(mtools(LV_MMD, image, "::/SUB"), 0);
    ASSERT_EQ(mtools(LV_MCOPY, image, quoted(dir / "blob.bin") + " ::/SUB/BLOB.BIN"), 0);
    ASSERT_EQ(mtools(LV_MCOPY, image, quoted(dir / "note.txt") + " ::/NOTE.TXT"), 0);
    ASSERT_EQ(mtools(LV_MATTRIB, image, "+r +s ::/NOTE.TXT"), 0);
    auto device = ImageFileDevice::open(image);
    ASSERT_TRUE(device);
    pc.add_fixed_disk('C', *device);
    EXPECT_EQ(dos_read_file("C:\\SUB\\BLOB.BIN"), blob);
    EXPECT_EQ(dos_read_file("C:\\NOTE.TXT"), "note");
    // The mask keeps the read-only, hidden and system bits and leaves out the archive bit, which
    // mtools may have set and this test does not judge.
    EXPECT_EQ(dos_path_call(DOS_ATTRIBUTES, "C:\\NOTE.TXT", 0).ax & 0x07, ATTR_READ_ONLY | ATTR_SYSTEM);
    // 0x16 adds hidden files, system files and folders to the search; without the system bit
    // NOTE.TXT would not be listed. 0x08 below asks for the volume label alone.
    EXPECT_EQ(dos_list("C:\\*.*", 0x16), (std::vector<std::string>{"SUB", "NOTE.TXT"})) << "directory order";
    EXPECT_EQ(dos_list("C:\\*.*", 0x08), (std::vector<std::string>{"MKFS"}));
}

// A long name is kept in extra entries before the short one and tied to it by a checksum of the
// short name. Deleting or renaming the short entry alone would leave those extras orphaned.
TEST_F(FatDrive, DeletingOrRenamingDropsTheLongNamesOfLaterSystems) {
    auto dir = lv::test::scratch_dir("fat_long_names");
    auto image = dir / "lfn.img";
    ASSERT_EQ(lv::test::run_command(std::string(LV_MKFS_FAT) + " -C " + quoted(image) + " 1440"), 0);
    std::ofstream(dir / "data.txt") << "data";
    for (const char* name : {"Long File Name.txt", "Another long one.txt", "Third long name.txt"})
        ASSERT_EQ(lv::test::run_command("MTOOLS_SKIP_CHECK=1 " + std::string(LV_MCOPY) + " -i " + quoted(image) + " " +
                                        quoted(dir / "data.txt") + " '::/" + name + "'"),
                  0);
    auto device = ImageFileDevice::open(image);
    ASSERT_TRUE(device);
    pc.add_fixed_disk('C', *device);
    EXPECT_EQ(dos_list("C:\\*.*"), (std::vector<std::string>{"LONGFI~1.TXT", "ANOTHE~1.TXT", "THIRDL~1.TXT"}));
    // One file is deleted, one renamed and the third left alone, so the listing shows both that
    // stale long names go and that a neighbour's stays.
    ASSERT_TRUE(dos_path_call(DOS_DELETE, "C:\\LONGFI~1.TXT").ok());
    ASSERT_TRUE(dos_rename("C:\\ANOTHE~1.TXT", "C:\\SHORT.TXT").ok());
    std::string report, listing;
    // The image is checked while the PC still has it open, so the delete and the rename must
    // already have reached the file.
    EXPECT_TRUE(fsck_clean(image, &report)) << report;
    ASSERT_EQ(lv::test::run_command("MTOOLS_SKIP_CHECK=1 " + std::string(LV_MDIR) + " -i " + quoted(image) + " ::/",
                                    &listing),
              0);
    EXPECT_NE(listing.find("Third long name.txt"), std::string::npos) << "untouched long names stay\n" << listing;
    EXPECT_EQ(listing.find("Another long one"), std::string::npos) << listing;
}

// Records the sector of every write it passes on, and fails the n-th write when asked.
class RecordingDevice final : public BlockDevice {
public:
    explicit RecordingDevice(std::shared_ptr<BlockDevice> inner) : m_inner(std::move(inner)) {}
    uint32_t sector_count() const override { return m_inner->sector_count(); }
    Result<void> read(uint32_t sector, std::span<uint8_t> out) override { return m_inner->read(sector, out); }
    // The sector is noted before the failure is decided, so a failed write counts too. It never
    // reaches the inner device, and as the list keeps growing, only that one write fails.
    Result<void> write(uint32_t sector, std::span<const uint8_t> in) override {
        written.push_back(sector);
        if (written.size() == fail_at)
            return Error(DosError::WriteFault);
        return m_inner->write(sector, in);
    }
    std::vector<uint32_t> written;
    // Counted from 1. Zero fails nothing, because the list has at least one element by the time it
    // is compared; written.size() + 1 fails the very next write.
    size_t fail_at = 0;

private:
    std::shared_ptr<BlockDevice> m_inner;
};

// 360 KB diskettes: two FATs of two sectors from sector 1, seven sectors of root from 5.
constexpr uint32_t ROOT_FIRST = 5, ROOT_SECTORS = 7, DATA_FIRST = ROOT_FIRST + ROOT_SECTORS;

// The order matters if writing stops half-way: with the entry last, no name on the disk points to
// clusters whose data or FAT entries are still to come.
TEST_F(FatDrive, ACreatedFileReachesTheDiskAsDataThenFatThenItsEntryOnce) {
    TinyDisk disk = TinyDisk::floppy(360);
    auto recording = std::make_shared<RecordingDevice>(disk.device());
    pc.add_fixed_disk('C', recording);
    pc.set_clock(DosDateTime{1999, 12, 31, 23, 58, 4, 0});
    const std::string bytes(3000, 'q');
    Answer h = dos_create("C:\\NEW.TXT");
    ASSERT_TRUE(h.ok());
    EXPECT_TRUE(recording->written.empty()) << "the create writes nothing";
    EXPECT_EQ(dos_list("C:\\*.*"), std::vector<std::string>{"NEW.TXT"}) << "yet the file is there for DOS";
    ASSERT_EQ(dos_write(h.ax, bytes).ax, bytes.size());
    ASSERT_TRUE(dos_close(h.ax).ok());
    // Data sectors, then the FAT's sectors, then one write of the root.
    const auto& w = recording->written;
    ASSERT_GE(w.size(), 3u);
    // The list of writes is walked in phases: i first passes the data sectors, then sectors 1 to
    // 4, which are the two FATs. Exactly one write must then remain. A data write after a FAT
    // write would stop the walk early and fail the last check.
    size_t i = 0;
    while (i < w.size() && w[i] >= DATA_FIRST)
        ++i;
    EXPECT_EQ(i, 6u) << "3,000 bytes fill six sectors";
    size_t fat_writes = 0;
    for (; i < w.size() && w[i] >= 1 && w[i] < ROOT_FIRST; ++i)
        ++fat_writes;
    EXPECT_EQ(fat_writes, 2u) << "one sector in each FAT";
    ASSERT_EQ(i + 1, w.size()) << "the entry is the last write, and the only one to the root";
    EXPECT_EQ(w.back(), ROOT_FIRST);
    EXPECT_EQ(dos_read_file("C:\\NEW.TXT"), bytes);
    std::string report;
    EXPECT_TRUE(fsck_clean(save(disk), &report)) << report;
}

TEST_F(FatDrive, ACreatedFilesSlotSurvivesItsFolderBeingReadAgain) {
    // A failed write of the folder drops what the driver holds of it; the open file's entry,
    // not yet on the disk, is still found, still its own, and written whole at the close.
    TinyDisk disk = TinyDisk::floppy(360);
    disk.with_file("OLD.TXT", "old");
    auto recording = std::make_shared<RecordingDevice>(disk.device());
    pc.add_fixed_disk('C', recording);
    pc.set_clock(DosDateTime{1999, 12, 31, 23, 58, 4, 0});
    // Until its close, A.TXT has an entry only in the driver's memory, which is what the failing
    // writes below put at risk.
    Answer a = dos_create("C:\\A.TXT");
    ASSERT_TRUE(a.ok());
    ASSERT_EQ(dos_write(a.ax, "first").ax, 5);
    // Aims at the next write, which is the root sector with the new name in it.
    recording->fail_at = recording->written.size() + 1;
    EXPECT_FALSE(dos_rename("C:\\OLD.TXT", "C:\\OLDER.TXT").ok()) << "the root's sector write fails";
    EXPECT_EQ(dos_list("C:\\*.*"), (std::vector<std::string>{"OLD.TXT", "A.TXT"}));
    // B.TXT must not be given A.TXT's slot, although on the disk that slot still looks free.
    Answer b = dos_create("C:\\B.TXT");
    ASSERT_TRUE(b.ok());
    EXPECT_EQ(dos_list("C:\\*.*"), (std::vector<std::string>{"OLD.TXT", "A.TXT", "B.TXT"}))
        << "B has a slot of its own";
    ASSERT_EQ(dos_write(b.ax, "second").ax, 6);
    ASSERT_TRUE(dos_close(b.ax).ok());
    // Dropped again, this time between the file's last write and its close.
    recording->fail_at = recording->written.size() + 1;
    EXPECT_FALSE(dos_path_call(DOS_DELETE, "C:\\OLD.TXT").ok());
    ASSERT_TRUE(dos_close(a.ax).ok());
    auto image = save(disk);
    std::string report, listing;
    EXPECT_TRUE(fsck_clean(image, &report)) << report;
    EXPECT_EQ(mcopy_out(image, "/A.TXT"), "first");
    EXPECT_EQ(mcopy_out(image, "/B.TXT"), "second");
    EXPECT_EQ(mcopy_out(image, "/OLD.TXT"), "old");
    mtools(LV_MDIR, image, "::/", &listing);
    // The size and time prove that the close wrote the complete entry, not just the name.
    EXPECT_TRUE(std::regex_search(listing, std::regex("A +TXT +5 1999-12-31 +23:58"))) << listing;
}

// DOS stops reading a folder at the first entry whose first byte is zero, so a live entry behind
// such a slot would be lost to every reader.
TEST_F(FatDrive, TwoCreatedFilesOpenInOneFolderAreNeverHiddenBehindAnEndMark) {
    // The first open file takes the last slot of the root's first sector, the second the first
    // slot of the next: closing the second first must not leave it behind the end mark that
    // the disk still has in the first one's slot.
    for (bool second_first : {true, false}) {
        SCOPED_TRACE(second_first ? "second closed first" : "first closed first");
        TinyDisk disk = TinyDisk::floppy(360);
        Pc local;
        local.add_fixed_disk('C', disk.device());
        ScopedPc here(local);
        // A sector holds 512 / 32 = 16 entries. Fifteen files leave one free slot in the first
        // root sector for A.TXT, and B.TXT begins the second sector.
        for (int i = 0; i < 15; ++i)
            ASSERT_TRUE(dos_write_file(("C:\\F" + std::to_string(i) + ".TXT").c_str(), "f"));
        Answer a = dos_create("C:\\A.TXT");
        Answer b = dos_create("C:\\B.TXT");
        ASSERT_TRUE(a.ok() && b.ok());
        auto listed = dos_list("C:\\*.*");
        ASSERT_EQ(listed.size(), 17u);
        EXPECT_EQ(listed[15], "A.TXT");
        EXPECT_EQ(listed[16], "B.TXT");
        // The file closed first is named sooner, the other later, so one body serves both closing
        // orders.
        Answer later = second_first ? a : b, sooner = second_first ? b : a;
        ASSERT_EQ(dos_write(sooner.ax, "sooner").ax, 6);
        ASSERT_TRUE(dos_close(sooner.ax).ok());
        // Saved while the other file is still open: the disk has to be consistent at this moment,
        // not only once both are closed.
        auto image = save(disk);
        std::string report;
        EXPECT_TRUE(fsck_clean(image, &report)) << report;
        EXPECT_EQ(mcopy_out(image, second_first ? "/B.TXT" : "/A.TXT"), "sooner") << "what DOS sees after the close";
        ASSERT_EQ(dos_write(later.ax, "later").ax, 5);
        ASSERT_TRUE(dos_close(later.ax).ok());
        image = save(disk);
        EXPECT_TRUE(fsck_clean(image, &report)) << report;
        EXPECT_EQ(mcopy_out(image, second_first ? "/A.TXT" : "/B.TXT"), "later");
        EXPECT_EQ(mcopy_out(image, second_first ? "/B.TXT" : "/A.TXT"), "sooner");
    }
}

// Paths that go through the same folders again start where the last walk got to; a folder on
// the way renamed, or removed and made again, must be seen at once.
TEST_F(FatDrive, APathLeadsWhereItsFoldersNowSayAfterTheyAreRenamedOrMadeAgain) {
    TinyDisk disk = TinyDisk::fixed(4096);
    use(disk);
    ASSERT_TRUE(dos_path_call(DOS_MAKE_DIR, "C:\\A").ok());
    ASSERT_TRUE(dos_path_call(DOS_MAKE_DIR, "C:\\A\\B").ok());
    ASSERT_TRUE(dos_write_file("C:\\A\\B\\F.TXT", "first"));
    EXPECT_EQ(dos_read_file("C:\\A\\B\\F.TXT"), "first");
    // Wants path not found rather than file not found, which proves that the folder on the way is
    // missed and not just the file in it.
    auto gone = [](const char* path) {
        Answer a = dos_open(path, OPEN_READ);
        return !a.ok() && a.ax == static_cast<uint16_t>(DosError::PathNotFound);
    };
    ASSERT_TRUE(dos_rename("C:\\A\\B", "C:\\A\\C").ok());
    EXPECT_TRUE(gone("C:\\A\\B\\F.TXT"));
    EXPECT_EQ(dos_read_file("C:\\A\\C\\F.TXT"), "first");
    // Renames the folder two levels above the file, so a remembered walk to C:\A\C must be dropped
    // although C itself did not change.
    ASSERT_TRUE(dos_rename("C:\\A", "C:\\Z").ok());
    EXPECT_TRUE(gone("C:\\A\\C\\F.TXT"));
    EXPECT_EQ(dos_read_file("C:\\Z\\C\\F.TXT"), "first");
    // The file goes first because DOS does not remove a folder that still has entries.
    ASSERT_TRUE(dos_path_call(DOS_DELETE, "C:\\Z\\C\\F.TXT").ok());
    ASSERT_TRUE(dos_path_call(DOS_REMOVE_DIR, "C:\\Z\\C").ok());
    EXPECT_TRUE(gone("C:\\Z\\C\\F.TXT"));
    // File data is written between removing C and making it again, so a remembered start of the
    // old folder could lead into these bytes instead of the new one.
    ASSERT_TRUE(dos_write_file("C:\\Z\\TAKEN", std::string(5000, 't')));
    ASSERT_TRUE(dos_path_call(DOS_MAKE_DIR, "C:\\Z\\C").ok());
    ASSERT_TRUE(dos_write_file("C:\\Z\\C\\G.TXT", "second"));
    EXPECT_EQ(dos_list("C:\\Z\\C\\*.*"), (std::vector<std::string>{".", "..", "G.TXT"}));
    EXPECT_EQ(dos_read_file("C:\\Z\\C\\G.TXT"), "second");
    // Folders of the same names under different ones lead apart.
    for (const char* folder : {"C:\\D1", "C:\\D1\\S", "C:\\D2", "C:\\D2\\S"})
        ASSERT_TRUE(dos_path_call(DOS_MAKE_DIR, folder).ok());
    ASSERT_TRUE(dos_write_file("C:\\D1\\S\\F.TXT", "one"));
    ASSERT_TRUE(dos_write_file("C:\\D2\\S\\F.TXT", "two"));
    // The paths alternate and are then repeated, so the second round runs with whatever the first
    // one left remembered for S under either parent.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(dos_read_file("C:\\D1\\S\\F.TXT"), "one");
        EXPECT_EQ(dos_read_file("C:\\D2\\S\\F.TXT"), "two");
        EXPECT_EQ(dos_list("C:\\D1\\S\\F.TXT"), (std::vector<std::string>{"F.TXT"}));
    }
    std::string report;
    EXPECT_TRUE(fsck_clean(save(disk), &report)) << report;
}

// Both devices are given the same reads, because a disk in memory and an image file may serve a
// request of several sectors differently.
TEST_F(FatDrive, ReadsAnyPieceOfAFragmentedFileFromMemoryOrAnImageFile) {
    // A file in two runs of clusters, read in pieces that start and end anywhere in a sector:
    // each run goes in one request, the unwanted ends of its first and last sector dropped.
    TinyDisk disk = TinyDisk::floppy(360);
    std::string bytes(9000, '\0');
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<char>(i * 13 % 251);
    {
        Pc local;
        local.add_fixed_disk('C', disk.device());
        ScopedPc here(local);
        ASSERT_TRUE(dos_write_file("C:\\F.DAT", bytes.substr(0, 3000)));
        // Takes the cluster after F.DAT. The first 3,000 bytes use three 1 KB clusters, so
        // appending fills the last 72 bytes of the third and then has to go on beyond GAP.DAT.
        ASSERT_TRUE(dos_write_file("C:\\GAP.DAT", "gap"));
        Answer h = dos_open("C:\\F.DAT", 2);
        // Method 2 seeks from the end of the file, so the write that follows appends.
        ASSERT_TRUE(dos_seek(h.ax, 2, 0).ok());
        ASSERT_EQ(dos_write(h.ax, bytes.substr(3000)).ax, 6000);
        ASSERT_TRUE(dos_close(h.ax).ok());
    }
    auto image = save(disk);
    auto file = ImageFileDevice::open(image, ImageFileDevice::Mode::ReadOnly);
    ASSERT_TRUE(file);
    // Chosen by their edges: 1+510 stays within a sector, 511+2 crosses into the next, 2999+2
    // spans the join of the two writes, 3071+1030 crosses from the first run to the second at
    // 3,072, and 4000+7000 asks for 2,000 bytes more than are left.
    const std::pair<uint32_t, uint16_t> pieces[] = {{0, 9000}, {1, 510},     {511, 2},  {100, 5000},
                                                    {2999, 2}, {3071, 1030}, {8999, 1}, {4000, 7000}};
    for (std::shared_ptr<BlockDevice> device :
         {std::shared_ptr<BlockDevice>(disk.device()), std::shared_ptr<BlockDevice>(*file)}) {
        Pc local;
        local.add_fixed_disk('C', device);
        ScopedPc here(local);
        Answer h = dos_open("C:\\F.DAT", 0);
        ASSERT_TRUE(h.ok());
        for (const auto& [offset, count] : pieces) {
            SCOPED_TRACE(std::to_string(offset) + "+" + std::to_string(count));
            ASSERT_TRUE(dos_seek(h.ax, 0, static_cast<int32_t>(offset)).ok());
            std::string got;
            ASSERT_TRUE(dos_read(h.ax, got, count).ok());
            // substr() stops at the end of the string just as the read stops at the end of the
            // file, so the piece reaching past the end needs no case of its own.
            EXPECT_EQ(got, bytes.substr(offset, count));
        }
        dos_close(h.ax);
    }
}

TEST_F(FatDrive, FindFirstOfAWholeNameKeepsTheSearchesRules) {
    // A name without wildcards is looked up in the folder's index rather than searched for;
    // what find first and find next give is what the search gave.
    TinyDisk disk = TinyDisk::floppy(360, "LABEL");
    disk.with_file("A.TXT", "one").with_file("B.TXT", "two").with_file("HID.TXT", "h", ATTR_HIDDEN);
    disk.with_file("SUB\\X.TXT", "x");
    // A damaged folder: B.TXT's entry renamed to A.TXT, so the name is there twice.
    TinyDisk twice = TinyDisk::floppy(360);
    twice.with_file("A.TXT", "one").with_file("B.TXT", "two");
    // Entries are 32 bytes, so this is the first letter of the second one. B.TXT becomes A.TXT and
    // the name B.TXT is no longer there.
    twice.bytes()[ROOT_FIRST * 512 + 32] = 'A';
    struct Case {
        const TinyDisk* disk;
        const char* pattern;
        uint16_t mask;
        std::vector<std::string> names;
    };
    // Hidden files, folders and the label are found only when the mask asks for them, even by
    // their exact name. The damaged disk must give A.TXT twice, as a search through all entries
    // would.
    const Case cases[] = {
        {&disk, "C:\\A.TXT", 0, {"A.TXT"}},
        {&disk, "C:\\a.txt", 0, {"A.TXT"}},
        {&disk, "C:\\HID.TXT", 0, {}},
        {&disk, "C:\\HID.TXT", ATTR_HIDDEN, {"HID.TXT"}},
        {&disk, "C:\\SUB", 0, {}},
        {&disk, "C:\\SUB", ATTR_DIRECTORY, {"SUB"}},
        {&disk, "C:\\SUB\\X.TXT", 0, {"X.TXT"}},
        {&disk, "C:\\SUB\\A.TXT", 0, {}},
        {&disk, "C:\\LABEL", ATTR_VOLUME, {"LABEL"}},
        {&disk, "C:\\NONE.TXT", 0x16, {}},
        {&twice, "C:\\A.TXT", 0, {"A.TXT", "A.TXT"}},
        {&twice, "C:\\B.TXT", 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        Pc local;
        local.add_fixed_disk('C', c.disk->device());
        ScopedPc here(local);
        EXPECT_EQ(dos_list(c.pattern, c.mask), c.names);
        Answer a = dos_path_call(DOS_FIND_FIRST, c.pattern, 0, c.mask);
        // Starts at 1 because find first has already given the first name. For the doubled A.TXT
        // this makes one more call and stops at the second match.
        for (size_t found = 1; found < c.names.size() && a.ok(); ++found) {
            Regs next;
            next.set_ah(DOS_FIND_NEXT);
            a = dos_call(next);
        }
        // One call past the last match must fail with 18. When nothing matches, find first has
        // already failed with 2 and there is no search to continue.
        if (!c.names.empty()) {
            ASSERT_TRUE(a.ok());
            Regs next;
            next.set_ah(DOS_FIND_NEXT);
            a = dos_call(next);
        }
        EXPECT_TRUE(a.carry);
        EXPECT_EQ(a.ax, c.names.empty() ? 2 : 18) << "no file, or no more files";
    }
    // A file made while its folder is held is found at once.
    Pc local;
    local.add_fixed_disk('C', disk.device());
    ScopedPc here(local);
    // Asked for before it exists, so that an answer remembered from this search would hide the
    // file made next.
    EXPECT_EQ(dos_list("C:\\SUB\\NEW.TXT"), std::vector<std::string>{});
    ASSERT_TRUE(dos_write_file("C:\\SUB\\NEW.TXT", "new"));
    EXPECT_EQ(dos_list("C:\\SUB\\NEW.TXT"), std::vector<std::string>{"NEW.TXT"});
}

TEST_F(FatDrive, FilesEndingInsideASectorWrittenToAnImageFileReadBackWhole) {
    // The last sector of each goes padded with zeros in the same request as the ones before.
    TinyDisk disk = TinyDisk::floppy(360);
    auto image = save(disk);
    // Sizes just below and above one sector, several sectors with a partial last one, and 4,097:
    // eight full sectors and a single byte.
    const size_t sizes[] = {1, 511, 513, 1500, 3000, 4097};
    {
        // The PC and the image file are let go at the end of this block, before the outside tools
        // open the image.
        auto file = ImageFileDevice::open(image);
        ASSERT_TRUE(file);
        Pc local;
        local.add_fixed_disk('C', *file);
        ScopedPc here(local);
        for (size_t size : sizes) {
            // The fill is a letter that depends on the size, 1 giving b and 511 giving r, so zeros
            // from the padding or bytes of another file would be noticed.
            std::string bytes(size, static_cast<char>('a' + size % 26));
            ASSERT_TRUE(dos_write_file(("C:\\S" + std::to_string(size)).c_str(), bytes));
        }
    }
    std::string report;
    EXPECT_TRUE(fsck_clean(image, &report)) << report;
    for (size_t size : sizes)
        EXPECT_EQ(mcopy_out(image, "/S" + std::to_string(size)), std::string(size, static_cast<char>('a' + size % 26)));
}

TEST_F(FatDrive, FoldersGrowByClustersAndRootFills) {
    TinyDisk disk = TinyDisk::floppy(360);
    use(disk);
    ASSERT_TRUE(dos_path_call(DOS_MAKE_DIR, "C:\\MANY").ok());
    // 360 KB diskettes have 1 KB clusters: 32 entries each, so 100 names take four.
    std::vector<std::string> expect = {".", ".."};
    for (int i = 0; i < 100; ++i) {
        std::string name = "F" + std::to_string(i) + ".TXT";
        ASSERT_TRUE(dos_write_file(("C:\\MANY\\" + name).c_str(), name)) << name;
        expect.push_back(name);
    }
    EXPECT_EQ(dos_list("C:\\MANY\\*.*", 0x10).size(), expect.size());
    EXPECT_EQ(dos_read_file("C:\\MANY\\F99.TXT"), "F99.TXT");
    // The root holds 112 entries and does not grow.
    int made = 1;
    // The count starts at 1 for the folder MANY. R1.TXT to R111.TXT fit, R112.TXT is refused, and
    // made ends at 112: seven sectors of 16 entries.
    while (dos_write_file(("C:\\R" + std::to_string(made) + ".TXT").c_str(), ""))
        ++made;
    EXPECT_EQ(made, 112);
    // A full root is reported as error 5, access denied, although the disk itself still has free
    // clusters.
    EXPECT_EQ(dos_create("C:\\ONEMORE.TXT").ax, 5);
    std::string report;
    EXPECT_TRUE(fsck_clean(save(disk), &report)) << report;
}

TEST_F(FatDrive, FoldersListedAfterTheirClustersAreReusedShowWhatTheDiskHolds) {
    TinyDisk disk = TinyDisk::floppy(360);
    use(disk);
    // An entry-shaped piece of data: were a freed folder's bytes kept, it would list as a file.
    std::string ghost(1024, '\0');
    for (size_t at = 0; at < ghost.size(); at += 32) {
        // Every 32 bytes look like one entry: eight characters of name, three of extension, then
        // the attribute byte at offset 11, here the archive bit.
        std::memcpy(ghost.data() + at, "GHOST   TXT", 11);
        ghost[at + 11] = 0x20;
    }
    // The steps build on one another and must run in this order: later ones use the files, folders
    // and freed clusters that earlier ones left.
    const std::vector<std::pair<std::string, std::function<void()>>> steps = {
        {"a folder removed, a file on its cluster",
         [] {
             ASSERT_TRUE(dos_path_call(DOS_MAKE_DIR, "C:\\GONE").ok());
             ASSERT_TRUE(dos_write_file("C:\\GONE\\A.TXT", "a"));
             EXPECT_EQ(dos_list("C:\\GONE\\*.*", 0).size(), 1u);
             ASSERT_TRUE(dos_path_call(DOS_DELETE, "C:\\GONE\\A.TXT").ok());
             ASSERT_TRUE(dos_path_call(DOS_REMOVE_DIR, "C:\\GONE").ok());
         }},
        {"the data", [&] { ASSERT_TRUE(dos_write_file("C:\\DATA.BIN", ghost + ghost)); }},
        {"a folder removed, a new folder on its cluster",
         [] {
             ASSERT_TRUE(dos_path_call(DOS_MAKE_DIR, "C:\\OLD").ok());
             // Forty files and the two dot entries need 42 slots, more than the 32 of one cluster,
             // so the folder has two clusters to give back when it is removed.
             for (int i = 0; i < 40; ++i)
                 ASSERT_TRUE(dos_write_file(("C:\\OLD\\F" + std::to_string(i)).c_str(), "x"));
             EXPECT_EQ(dos_list("C:\\OLD\\*.*", 0).size(), 40u);
             for (int i = 0; i < 40; ++i)
                 ASSERT_TRUE(dos_path_call(DOS_DELETE, ("C:\\OLD\\F" + std::to_string(i)).c_str()).ok());
             ASSERT_TRUE(dos_path_call(DOS_REMOVE_DIR, "C:\\OLD").ok());
             ASSERT_TRUE(dos_path_call(DOS_MAKE_DIR, "C:\\NEW").ok());
             ASSERT_TRUE(dos_path_call(DOS_MAKE_DIR, "C:\\NEW2").ok());
         }},
        {"files renamed and moved, the new folder grown",
         [] {
             ASSERT_TRUE(dos_write_file("C:\\NEW\\B.TXT", "b"));
             // With B.TXT and the dot entries these make 38 entries, which pushes NEW into a
             // second cluster. Moving B.TXT away leaves the 37 expected at the end.
             for (int i = 0; i < 35; ++i)
                 ASSERT_TRUE(dos_write_file(("C:\\NEW\\G" + std::to_string(i)).c_str(), "g"));
             ASSERT_TRUE(dos_rename("C:\\NEW\\B.TXT", "C:\\NEW2\\C.TXT").ok());
             ASSERT_TRUE(dos_rename("C:\\DATA.BIN", "C:\\DATA.OLD").ok());
         }},
    };
    const char* patterns[] = {"C:\\*.*", "C:\\NEW\\*.*", "C:\\NEW2\\*.*"};
    // The fixture's PC stays mounted through all the steps and lists first; a new PC then reads
    // the same device with nothing remembered. Folders that do not exist yet must also list alike
    // on both.
    for (const auto& [what, step] : steps) {
        SCOPED_TRACE(what);
        step();
        std::vector<std::vector<std::string>> seen;
        for (const char* p : patterns)
            seen.push_back(dos_list(p));
        // What a PC mounting the disk afresh lists.
        Pc fresh;
        fresh.add_fixed_disk('C', disk.device());
        // Ends with the round, after which the next step goes to the fixture's PC again.
        ScopedPc other(fresh);
        for (size_t i = 0; i < seen.size(); ++i)
            EXPECT_EQ(seen[i], dos_list(patterns[i])) << patterns[i];
    }
    EXPECT_EQ(dos_list("C:\\NEW\\*.*").size(), 37u);
    EXPECT_EQ(dos_list("C:\\NEW2\\*.*"), (std::vector<std::string>{".", "..", "C.TXT"}));
    std::string report;
    EXPECT_TRUE(fsck_clean(save(disk), &report)) << report;
}

TEST_F(FatDrive, FullDiskWritesWhatFitsAndSaysSo) {
    TinyDisk disk = TinyDisk::floppy(160);
    use(disk);
    Regs r;
    r.set_ah(DOS_FREE_SPACE);
    // Drive numbers count from 1 for A in this call, so 3 is C.
    r.set_dl(3);
    int21(r);
    // The call answers with sectors per cluster in AX, free clusters in BX, bytes per sector in CX
    // and all clusters in DX. Here that is 1 x 313 x 512 = 160,256 bytes.
    uint32_t free_bytes = static_cast<uint32_t>(r.ax) * r.bx * r.cx;
    EXPECT_EQ(r.dx, 313) << "clusters of a 160 KB diskette";
    Answer h = dos_create("C:\\FILL.DAT");
    ASSERT_TRUE(h.ok());
    std::string chunk(30000, 'f');
    uint32_t written = 0;
    // Ten writes ask for 300,000 bytes. Five fit whole, the sixth gets the remaining 10,256 and
    // the others get 0, so the sum must equal the free space exactly.
    for (int i = 0; i < 10; ++i)
        written += dos_write(h.ax, chunk).ax;
    EXPECT_EQ(written, free_bytes);
    Answer more = dos_write(h.ax, "x");
    EXPECT_TRUE(more.ok());
    EXPECT_EQ(more.ax, 0) << "a full disk writes nothing and says so by the count";
    ASSERT_TRUE(dos_close(h.ax).ok());
    EXPECT_EQ(dos_path_call(DOS_MAKE_DIR, "C:\\NOROOM").ax, 5);
    // Cleared because the earlier call left its answers in the registers.
    r = Regs{};
    r.set_ah(DOS_FREE_SPACE);
    r.set_dl(3);
    int21(r);
    EXPECT_EQ(r.bx, 0);
    ASSERT_TRUE(dos_path_call(DOS_DELETE, "C:\\FILL.DAT").ok());
    r = Regs{};
    r.set_ah(DOS_FREE_SPACE);
    r.set_dl(3);
    int21(r);
    EXPECT_EQ(r.bx, 313);
    std::string report;
    EXPECT_TRUE(fsck_clean(save(disk), &report)) << report;
}

TEST_F(FatDrive, BrokenImagesFailWithDosErrorsAndChangeNothing) {
    struct Case {
        const char* what;
        Damage damage;
        const char* open_path;
        // 31 is DOS's general failure, given when the volume mounts but a chain is bad; 83 is the
        // failure given when the volume cannot be mounted at all.
        uint16_t error;  // from opening or reading the damaged file
    };
    const Case cases[] = {
        {"looping chain", Damage::LoopingChain, "C:\\DOCS\\LOOP.TXT", 31},
        // LOOP.TXT reads as DOS reads it (its size ends before the link); OTHER.TXT, linked to
        // from another chain, is refused.
        {"cross-linked chains", Damage::CrossLinked, "C:\\DOCS\\OTHER.TXT", 31},
        {"entry outside the volume", Damage::EntryOutside, "C:\\DOCS\\LOOP.TXT", 31},
        {"chain into a free cluster", Damage::ChainIntoFree, "C:\\DOCS\\LOOP.TXT", 31},
        {"zero boot fields", Damage::ZeroBootFields, "C:\\KEEP.TXT", 83},
        {"truncated image", Damage::TruncatedImage, "C:\\KEEP.TXT", 83},
    };
    std::string two_clusters(3000, 'L');
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        TinyDisk disk = TinyDisk::floppy(360);
        disk.with_file("KEEP.TXT", "keep")
            .with_file("DOCS\\LOOP.TXT", two_clusters)
            .with_file("DOCS\\OTHER.TXT", two_clusters);
        // Done after all files are written, since the damage changes chains and entries that have
        // to exist first.
        disk.with_damage(c.damage, "DOCS\\LOOP.TXT", "DOCS\\OTHER.TXT");
        // Taken after the damage: the comparison is with the broken image, which the driver must
        // neither repair nor make worse.
        std::vector<uint8_t> before = disk.bytes();
        Pc local;
        local.add_fixed_disk('C', disk.device());
        ScopedPc here(local);
        Answer h = dos_open(c.open_path, 2);
        // Some damage is found at the open, some only when the chain is followed, so whichever
        // call fails first is judged.
        Answer failure = h;
        if (h.ok()) {
            std::string got;
            // Asks for more than the file's 3,000 bytes, so the read has to go through the whole
            // chain.
            failure = dos_read(h.ax, got, 4000);
            dos_close(h.ax);
        }
        EXPECT_TRUE(failure.carry);
        EXPECT_EQ(failure.ax, c.error);
        // Writing calls on the broken file or its folder fail too, and the image stays as it was.
        dos_write_file(c.open_path, "new");
        dos_path_call(DOS_DELETE, c.open_path);
        dos_list("C:\\DOCS\\*.*");
        // The two excluded kinds of damage spoil the volume as a whole. With the others, one bad
        // file must not stop DOS from reading a good one.
        if (c.damage != Damage::TruncatedImage && c.damage != Damage::ZeroBootFields) {
            EXPECT_EQ(dos_read_file("C:\\KEEP.TXT"), "keep");
        }
        // Compared inside EXPECT_TRUE so that a failure does not print the bytes of the whole
        // disk.
        EXPECT_TRUE(disk.bytes() == before) << "the volume changed";
    }
}

TEST_F(FatDrive, PartitionedDiskServesItsFatPartition) {
    // An 8 MB disk: a partition table, then a FAT16 partition from sector 63.
    auto disk = std::make_shared<MemoryDevice>(std::vector<uint8_t>(8 * 1024 * 1024, 0));
    // 8 MB are 16,384 sectors, which leaves 16,321 for the partition. Half of that, 8,160, is its
    // size in KB, with one sector left over.
    const uint32_t first = 63, count = disk->sector_count() - first;
    // Lets the formatter see the partition as a disk of its own, whose sector 0 is sector 63 of
    // the whole.
    auto part = std::make_shared<OffsetDevice>(disk, first, count);
    ASSERT_TRUE(format_volume(*part, *fixed_disk_format(count / 2), "PART"));
    ByteWriter mbr(disk->bytes());
    // The first of the four table entries starts at byte 446: the active flag, the type at +4 (6,
    // FAT16), the first sector at +8 and the sector count at +12. The signature at 510 marks the
    // sector as valid.
    mbr.u8(446, 0x80);
    mbr.u8(446 + 4, 0x06);
    mbr.u32le(446 + 8, first);
    mbr.u32le(446 + 12, count);
    mbr.u8(510, 0x55);
    mbr.u8(511, 0xAA);
    // Added only after the table is written, so the driver finds the partition whenever it first
    // reads the disk.
    pc.add_fixed_disk('C', disk);
    ASSERT_TRUE(dos_write_file("C:\\INSIDE.TXT", "inside"));
    EXPECT_EQ(dos_list("C:\\*.*", 0x08), std::vector<std::string>{"PART"});
    uint8_t boot[512];
    Regs r;
    // INT 25h counts drives from 0 for A, so 2 is C. CX is the number of sectors, DX the first
    // one, and DS:BX the buffer, which must hold 512 bytes for each.
    r.set_al(2);
    r.cx = 1;
    r.dx = 0;
    r.ds_bx = boot;
    int25(r);
    ASSERT_FALSE(r.carry);
    // Byte 21 is the media descriptor of a boot sector. In the partition table's sector it is
    // zero, so the value shows which of the two was read.
    EXPECT_EQ(boot[21], 0xF8) << "sector 0 of the drive is the partition's boot sector";
    auto image = lv::test::scratch_dir("fat_partitioned") / "disk.img";
    std::ofstream(image, std::ios::binary)
        .write(reinterpret_cast<const char*>(disk->bytes().data()), static_cast<std::streamsize>(disk->bytes().size()));
    std::string listing;
    // The @@ suffix gives mtools the byte where the volume starts, here 63 x 512 = 32,256.
    ASSERT_EQ(mtools(LV_MDIR, fs::path(image.string() + "@@" + std::to_string(first * 512)), "::/", &listing), 0)
        << listing;
    EXPECT_TRUE(std::regex_search(listing, std::regex("INSIDE +TXT +6 "))) << listing;
}

TEST(FatFormat, EveryDisketteFormatPassesFsckWithItsMediaAndGeometry) {
    struct Case {
        uint32_t kb;
        uint8_t media;
        uint16_t sectors_per_track, heads;
    };
    // 720 KB and 1200 KB share media F9h, so the descriptor alone does not tell the formats apart;
    // sectors per track does.
    const Case cases[] = {{160, 0xFE, 8, 1}, {180, 0xFC, 9, 1},   {320, 0xFF, 8, 2},  {360, 0xFD, 9, 2},
                          {720, 0xF9, 9, 2}, {1200, 0xF9, 15, 2}, {1440, 0xF0, 18, 2}};
    auto dir = lv::test::scratch_dir("fat_format_diskettes");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kb);
        auto format = diskette_format(c.kb);
        ASSERT_TRUE(format);
        auto image = dir / ("d" + std::to_string(c.kb) + ".img");
        ASSERT_TRUE(format_image_file(image, *format, "LABEL" + std::to_string(c.kb)));
        EXPECT_EQ(fs::file_size(image), c.kb * 1024ull);
        auto bytes = lv::test::read_host_file(image);
        EXPECT_EQ(bytes[21], c.media);
        // Read as two bytes, low one first, straight from the image, so the check does not rely on
        // the driver's own reader.
        EXPECT_EQ(bytes[24] | (bytes[25] << 8), c.sectors_per_track);
        EXPECT_EQ(bytes[26] | (bytes[27] << 8), c.heads);
        std::string report;
        EXPECT_TRUE(fsck_clean(image, &report)) << report;
        std::string listing;
        mtools(LV_MDIR, image, "::/", &listing);
        EXPECT_NE(listing.find("is LABEL" + std::to_string(c.kb)), std::string::npos) << listing;
    }
}

// The driver refuses volumes with 4,085 to 4,095 clusters, so a format that landed there would
// make a disk it could not mount itself.
TEST(FatFormat, FixedDisksNeverGetTheAmbiguousClusterCounts) {
    // Sizes around the FAT12/FAT16 switch and the large ones.
    for (uint32_t kb = 1900; kb <= 2300; ++kb) {
        auto format = fixed_disk_format(kb);
        ASSERT_TRUE(format) << kb;
        MemoryDevice device(std::vector<uint8_t>(kb * 1024ull, 0));
        ASSERT_TRUE(format_volume(device, *format, ""));
        auto g = read_fat_geometry(std::span<const uint8_t>(device.bytes()).first(512), 512, device.sector_count());
        ASSERT_TRUE(g);
        EXPECT_FALSE(g->clusters >= 4085 && g->clusters <= 4095) << kb << " KB: " << g->clusters;
    }
    auto dir = lv::test::scratch_dir("fat_format_fixed");
    // One size from the range above, one well beyond it, and 40,960 KB, whose 81,920 sectors need
    // the 32-bit count.
    for (uint32_t kb : {2048u, 20480u, 40960u}) {
        SCOPED_TRACE(kb);
        auto image = dir / ("hd" + std::to_string(kb) + ".img");
        ASSERT_TRUE(format_image_file(image, *fixed_disk_format(kb), "HARD"));
        std::string report;
        EXPECT_TRUE(fsck_clean(image, &report)) << report;
        auto device = ImageFileDevice::open(image);
        auto vol = mount_fat(*device);
        ASSERT_TRUE(vol);
        EXPECT_EQ((*vol)->label().value_or("?"), "HARD");
    }
}

}  // namespace
}  // namespace lv::dos::test
