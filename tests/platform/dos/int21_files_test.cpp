// INT 21h file, folder and search services on a host-folder drive.
#include "tests/platform/dos/dos_calls.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>

namespace lv::dos::test {
namespace {

namespace fs = std::filesystem;

// Runs DOS calls against a folder on the host mounted as C: and checks the register answers, the
// error numbers and what is left in that folder. A new fixture is built for each test: SetUp makes
// a scratch folder named after the test, mounts it and sets a fixed clock. The calls take no PC
// argument, so they reach the fixture's one through the ScopedPc member. File contents are mostly
// read back through DOS itself, while checks on root look at the host side.
class HostDrive : public ::testing::Test {
protected:
    void SetUp() override {
        root = lv::test::scratch_dir(std::string("int21_") +
                                     ::testing::UnitTest::GetInstance()->current_test_info()->name());
        pc.add_network_drive('C', root);
        // Fixed so that AttributesAndDatesOfFiles can compare the stamp of a newly written file
        // with exact values instead of the real time.
        pc.set_clock(DosDateTime{2000, 2, 29, 13, 45, 30, 0});
    }
    fs::path root;
    Pc pc;
    // Must stay below pc: members are built in declaration order and destroyed in reverse, so use
    // is created from a finished pc and is gone before pc is.
    ScopedPc use{pc};
};

TEST_F(HostDrive, WritesSeeksReadsAndCutsFiles) {
    Answer h = dos_create("C:\\notes.txt");
    ASSERT_TRUE(h.ok());
    EXPECT_GE(h.ax, 5) << "handles 0-4 are the standard devices";
    EXPECT_EQ(dos_write(h.ax, "hello world").ax, 11);
    uint32_t pos = 0;
    // Method 0 counts from the start. The file holds 11 bytes, so this lands 9 past its end; the
    // seek succeeds, and it is the next write that makes the file longer.
    EXPECT_TRUE(dos_seek(h.ax, 0, 20, &pos).ok());
    EXPECT_EQ(pos, 20u);
    EXPECT_EQ(dos_write(h.ax, "!").ax, 1) << "a write past the end grows the file";
    // Method 2 counts from the end: the one byte written at 20 made the length 21, and 21 - 2 =
    // 19.
    EXPECT_TRUE(dos_seek(h.ax, 2, -2, &pos).ok());
    EXPECT_EQ(pos, 19u);
    std::string got;
    EXPECT_TRUE(dos_read(h.ax, got, 100).ok());
    // The length 2 is given because the literal starts with a zero byte and would otherwise make
    // an empty string. Byte 19 lies in the gap the seek skipped and reads as zero; byte 20 is the
    // exclamation mark.
    EXPECT_EQ(got, std::string("\0!", 2));
    EXPECT_TRUE(dos_read(h.ax, got, 100).ok());
    EXPECT_EQ(got, "") << "end of file reads 0 bytes, not an error";
    // Moving to 5 before the empty write cuts the 21 bytes down to the first five, which is why
    // the file later reads as hello.
    EXPECT_TRUE(dos_seek(h.ax, 0, 5).ok());
    EXPECT_TRUE(dos_write(h.ax, "").ok()) << "a write of 0 bytes sets the length";
    EXPECT_TRUE(dos_close(h.ax).ok());
    EXPECT_EQ(dos_read_file("c:\\NOTES.TXT"), "hello");
    EXPECT_TRUE(fs::exists(root / "NOTES.TXT")) << "new host names are upper case";
    EXPECT_EQ(dos_close(h.ax).ax, 6) << "a closed handle is invalid";
}

TEST_F(HostDrive, ReportsDosErrorNumbers) {
    ASSERT_TRUE(dos_path_call(DOS_MAKE_DIR, "C:\\SUB").ok());
    ASSERT_TRUE(dos_write_file("C:\\SUB\\RO.TXT", "x"));
    ASSERT_TRUE(dos_path_call(DOS_ATTRIBUTES, "C:\\SUB\\RO.TXT", 1, ATTR_READ_ONLY).ok());
    // A second drive has to exist for the rename across drives to answer 17; a letter with no
    // drive behind it gives 3, as the Q: case shows.
    pc.add_network_drive('D', lv::test::scratch_dir("int21_errors_d"));
    struct Case {
        const char* what;
        Answer answer;
        uint16_t error;
    };
    // The calls run here, from top to bottom, while the array is being filled; the loop below only
    // compares stored answers. All of them share one folder tree, so a case that wrongly succeeds,
    // such as the delete of RO.TXT, can upset the cases after it.
    const Case cases[] = {
        {"open a missing file", dos_open("C:\\NONE.TXT", 0), 2},
        {"open in a missing folder", dos_open("C:\\NODIR\\A.TXT", 0), 3},
        {"open a folder", dos_open("C:\\SUB", 0), 5},
        {"open read-only for writing", dos_open("C:\\SUB\\RO.TXT", 1), 5},
        {"bad access mode", dos_open("C:\\SUB\\RO.TXT", 7), 12},
        {"create over read-only", dos_create("C:\\SUB\\RO.TXT"), 5},
        {"create in a missing folder", dos_create("C:\\NODIR\\A.TXT"), 3},
        {"create new over an existing file", dos_path_call(DOS_CREATE_NEW, "C:\\SUB\\RO.TXT"), 80},
        {"delete read-only", dos_path_call(DOS_DELETE, "C:\\SUB\\RO.TXT"), 5},
        {"delete missing", dos_path_call(DOS_DELETE, "C:\\NONE.TXT"), 2},
        {"make an existing folder", dos_path_call(DOS_MAKE_DIR, "C:\\SUB"), 5},
        {"remove a non-empty folder", dos_path_call(DOS_REMOVE_DIR, "C:\\SUB"), 5},
        {"remove a missing folder", dos_path_call(DOS_REMOVE_DIR, "C:\\NODIR"), 3},
        {"change to a file", dos_path_call(DOS_CHANGE_DIR, "C:\\SUB\\RO.TXT"), 3},
        {"rename across drives", dos_rename("C:\\SUB\\RO.TXT", "D:\\RO.TXT"), 17},
        {"rename a missing file", dos_rename("C:\\NONE.TXT", "C:\\B.TXT"), 2},
        {"path on a drive that is not there", dos_open("Q:\\A.TXT", 0), 3},
        {"forbidden character", dos_create("C:\\A+B.TXT"), 3},
        {"two dots in a name", dos_open("C:\\A.B.C", 0), 2},
        {"above the root", dos_open("C:\\..\\A.TXT", 0), 3},
        {"unknown function",
         [] {
             // A lambda called on the spot lets a raw register call stand as a table entry, for a
             // function number that has no path helper.
             Regs r;
             r.set_ah(0x99);
             return dos_call(r);
         }(),
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(c.answer.carry);
        EXPECT_EQ(c.answer.ax, c.error);
    }
    // The read-only file is still there and unchanged after all of that.
    EXPECT_EQ(dos_read_file("C:\\SUB\\RO.TXT"), "x");
}

TEST_F(HostDrive, CurrentFolderAndRelativePaths) {
    ASSERT_TRUE(dos_path_call(DOS_MAKE_DIR, "C:\\WORK").ok());
    ASSERT_TRUE(dos_path_call(DOS_MAKE_DIR, "C:\\WORK\\DEEP").ok());
    // Lower case and a forward slash are accepted on input; the folder read back below is in upper
    // case with a backslash.
    ASSERT_TRUE(dos_path_call(DOS_CHANGE_DIR, "c:\\work/deep").ok());
    char folder[64];
    Regs r;
    r.set_ah(DOS_GET_CURRENT_DIR);
    // Drive 0 means the current drive here, and the answer comes without a drive letter or leading
    // backslash.
    r.set_dl(0);
    r.ds_si = folder;
    ASSERT_TRUE(dos_call(r).ok());
    EXPECT_STREQ(folder, "WORK\\DEEP");
    ASSERT_TRUE(dos_write_file("..\\UP.TXT", "up"));
    // A drive letter with no backslash after it is relative to that drive's current folder, so
    // this file lands in WORK\DEEP.
    ASSERT_TRUE(dos_write_file("C:HERE.TXT", "here"));
    EXPECT_EQ(dos_read_file("C:\\WORK\\UP.TXT"), "up");
    EXPECT_EQ(dos_read_file("C:\\WORK\\DEEP\\HERE.TXT"), "here");
    // DEEP also holds HERE.TXT at this point, yet the answer is 16 and not the 5 of a non-empty
    // folder: being current is what gets reported.
    EXPECT_EQ(dos_path_call(DOS_REMOVE_DIR, "C:\\WORK\\DEEP").ax, 16) << "the current folder cannot go";
    // Leaving DEEP is needed before it can be removed at the end; the file in it has to go first
    // as well, since only an empty folder can be removed.
    ASSERT_TRUE(dos_path_call(DOS_CHANGE_DIR, "\\").ok());
    r = Regs{};
    r.set_ah(DOS_GET_CURRENT_DIR);
    r.ds_si = folder;
    ASSERT_TRUE(dos_call(r).ok());
    EXPECT_STREQ(folder, "");
    EXPECT_TRUE(dos_path_call(DOS_DELETE, "WORK\\DEEP\\HERE.TXT").ok());
    EXPECT_TRUE(dos_path_call(DOS_REMOVE_DIR, "WORK\\DEEP").ok());
}

TEST_F(HostDrive, RenamesAndMovesFiles) {
    ASSERT_TRUE(dos_path_call(DOS_MAKE_DIR, "C:\\A").ok());
    ASSERT_TRUE(dos_path_call(DOS_MAKE_DIR, "C:\\B").ok());
    ASSERT_TRUE(dos_write_file("C:\\A\\ONE.TXT", "1"));
    ASSERT_TRUE(dos_write_file("C:\\A\\TWO.TXT", "2"));
    EXPECT_TRUE(dos_rename("C:\\A\\ONE.TXT", "C:\\B\\UNO.TXT").ok());
    EXPECT_EQ(dos_rename("C:\\A\\TWO.TXT", "C:\\B\\UNO.TXT").ax, 5) << "the new name exists";
    EXPECT_TRUE(dos_rename("C:\\B", "C:\\BEE").ok()) << "a folder is renamed in place";
    EXPECT_EQ(dos_rename("C:\\BEE", "C:\\A\\BEE").ax, 5) << "folders are not moved";
    // These reads show that the refused renames changed nothing: UNO.TXT was not overwritten by
    // TWO.TXT and moved along with its renamed folder.
    EXPECT_EQ(dos_read_file("C:\\BEE\\UNO.TXT"), "1");
    EXPECT_EQ(dos_read_file("C:\\A\\TWO.TXT"), "2");
    EXPECT_FALSE(dos_read_file("C:\\A\\ONE.TXT"));
}

TEST_F(HostDrive, AttributesAndDatesOfFiles) {
    ASSERT_TRUE(dos_write_file("C:\\F.TXT", "data"));
    EXPECT_EQ(dos_path_call(DOS_ATTRIBUTES, "C:\\F.TXT", 0).ax & ATTR_READ_ONLY, 0);
    EXPECT_EQ(dos_path_call(DOS_ATTRIBUTES, "C:\\F.TXT", 1, ATTR_VOLUME).ax, 5) << "no label bit by 4301h";
    Answer h = dos_open("C:\\F.TXT", 2);
    ASSERT_TRUE(h.ok());
    Regs r;
    // The whole of AX is set at once: function 57h in AH and, in AL, 1 to set the stamp or 0 to
    // get it. Time travels in CX and date in DX.
    r.ax = 0x5701;
    r.bx = h.ax;
    r.cx = pack_time(10, 20, 30);
    r.dx = pack_date(1991, 7, 4);
    ASSERT_TRUE(dos_call(r).ok());
    // Writing after the stamp is set is the point of the order here: a close that stamped every
    // written file with the clock would lose the 1991 date.
    ASSERT_EQ(dos_write(h.ax, "more").ax, 4);
    ASSERT_TRUE(dos_close(h.ax).ok());
    // The date set by 5701h survives the close, even after a write.
    h = dos_open("C:\\F.TXT", 0);
    r = Regs{};
    r.ax = 0x5700;
    r.bx = h.ax;
    ASSERT_TRUE(dos_call(r).ok());
    EXPECT_EQ(r.cx, pack_time(10, 20, 30));
    EXPECT_EQ(r.dx, pack_date(1991, 7, 4));
    dos_close(h.ax);
    // A file written without 5701h gets the PC's clock.
    ASSERT_TRUE(dos_write_file("C:\\G.TXT", "g"));
    h = dos_open("C:\\G.TXT", 0);
    r = Regs{};
    r.ax = 0x5700;
    r.bx = h.ax;
    ASSERT_TRUE(dos_call(r).ok());
    EXPECT_EQ(r.dx, pack_date(2000, 2, 29));
    EXPECT_EQ(r.cx, pack_time(13, 45, 30));
    dos_close(h.ax);
}

TEST_F(HostDrive, FindFirstNextMatchesWildcardsAndAttributes) {
    ASSERT_TRUE(dos_path_call(DOS_MAKE_DIR, "C:\\DIR").ok());
    for (const char* name : {"C:\\A.TXT", "C:\\B.TXT", "C:\\README", "C:\\C.DOC"})
        ASSERT_TRUE(dos_write_file(name, name));
    // Made directly on the host because its name does not fit 8.3. It appears in none of the
    // expected lists, not even for *.*.
    std::ofstream(root / "long-host-name.text") << "not an 8.3 name";
    struct Case {
        const char* pattern;
        uint16_t mask;
        std::vector<std::string> names;
    };
    // The mask adds kinds to the plain files: 0x10 lets folders in, so DIR shows up only then.
    // 0x08 alone asks for a volume label and finds nothing, plain files included. A pattern
    // without a dot matches only names without an extension, so * gives README alone. The lists
    // are compared in order, and that order is alphabetical: C.DOC comes before README although it
    // was created later.
    const Case cases[] = {
        {"C:\\*.*", 0, {"A.TXT", "B.TXT", "C.DOC", "README"}},
        {"C:\\*.*", 0x10, {"A.TXT", "B.TXT", "C.DOC", "DIR", "README"}},
        {"C:\\*.TXT", 0x10, {"A.TXT", "B.TXT"}},
        {"C:\\?.*", 0, {"A.TXT", "B.TXT", "C.DOC"}},
        {"C:\\*", 0, {"README"}},
        {"C:\\readme", 0, {"README"}},
        {"C:\\DIR\\*.*", 0x10, {".", ".."}},
        {"C:\\*.*", 0x08, {}},
        {"C:\\NONE.*", 0x16, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pattern);
        EXPECT_EQ(dos_list(c.pattern, c.mask), c.names);
    }
    // An empty list cannot tell why nothing was found, so the two reasons are checked by number: 3
    // for a missing folder, 2 for no matching file.
    EXPECT_EQ(dos_path_call(DOS_FIND_FIRST, "C:\\NODIR\\*.*", 0, 0).ax, 3);
    EXPECT_EQ(dos_path_call(DOS_FIND_FIRST, "C:\\NONE.*", 0, 0).ax, 2);
}

TEST_F(HostDrive, FindStateLivesInTheTransferArea) {
    ASSERT_TRUE(dos_path_call(DOS_MAKE_DIR, "C:\\SUB").ok());
    for (const char* name : {"C:\\A.TXT", "C:\\B.TXT", "C:\\C.TXT", "C:\\SUB\\X.TXT", "C:\\SUB\\Y.TXT"})
        ASSERT_TRUE(dos_write_file(name, "1234567"));
    uint8_t dta[DTA_BYTES] = {};
    Regs r;
    r.set_ah(DOS_SET_DTA);
    r.ds_dx = dta;
    ASSERT_TRUE(dos_call(r).ok());
    r = Regs{};
    r.set_ah(DOS_GET_DTA);
    dos_call(r);
    EXPECT_EQ(r.es_bx, dta);
    // Find next is given nothing but its function number, so where the search stands must come
    // from the transfer area set above.
    auto next = [] {
        Regs n;
        n.set_ah(DOS_FIND_NEXT);
        return dos_call(n);
    };
    auto name = [&] { return std::string(reinterpret_cast<char*>(dta + DTA_NAME)); };

    EXPECT_EQ(next().ax, 18) << "find next before any find first";
    ASSERT_TRUE(dos_path_call(DOS_FIND_FIRST, "C:\\*.TXT", 0, 0).ok());
    EXPECT_EQ(name(), "A.TXT");
    EXPECT_EQ(dta[DTA_ATTRIBUTE], ATTR_ARCHIVE);
    // Only the lowest byte of the size field is compared, which is enough for a file of 7 bytes.
    EXPECT_EQ(dta[DTA_SIZE], 7);
    // Saves just the search state at the front of the area, not the found name and size behind it.
    // It is taken after A.TXT was found, so a search resumed from it goes on with B.TXT.
    uint8_t saved[DTA_STATE_BYTES];
    std::memcpy(saved, dta, sizeof saved);
    // A nested search clobbers the outer one...
    ASSERT_TRUE(dos_path_call(DOS_FIND_FIRST, "C:\\SUB\\*.TXT", 0, 0).ok());
    ASSERT_TRUE(next().ok());
    EXPECT_EQ(name(), "Y.TXT");
    ASSERT_TRUE(next().carry);
    EXPECT_TRUE(next().carry) << "the inner search is over; the outer one is lost";
    // ...until its 21 bytes are put back.
    std::memcpy(dta, saved, sizeof saved);
    ASSERT_TRUE(next().ok());
    EXPECT_EQ(name(), "B.TXT");
    // A garbled state ends the search rather than reading anywhere.
    dta[DTA_STATE_FOLDER] ^= 0x55;
    EXPECT_EQ(next().ax, 18);
}

TEST_F(HostDrive, DrivesAndDevices) {
    Regs r;
    r.set_ah(DOS_SELECT_DRIVE);
    // Select drive counts from 0, so 2 is C:. The IOCTL and free space calls below count from 1,
    // with 0 for the current drive, so there C: is 3 and D: is 4.
    r.set_dl(2);
    ASSERT_TRUE(dos_call(r).ok());
    EXPECT_EQ(r.al(), 5) << "at least five letters, as LASTDRIVE=E";
    r = Regs{};
    r.set_ah(DOS_CURRENT_DRIVE);
    dos_call(r);
    EXPECT_EQ(r.al(), 2);
    r = Regs{};
    r.ax = 0x4408;
    r.set_bl(3);
    EXPECT_TRUE(dos_call(r).ok());
    EXPECT_EQ(r.ax, 1) << "a network drive answers fixed";
    r = Regs{};
    r.ax = 0x4409;
    // Drive 0 reaches C: because that drive was selected at the top of this test.
    r.set_bl(0);
    EXPECT_TRUE(dos_call(r).ok());
    EXPECT_EQ(r.dx & IOCTL_REMOTE_BIT, IOCTL_REMOTE_BIT);
    r = Regs{};
    r.ax = 0x4408;
    r.set_bl(4);
    EXPECT_EQ(dos_call(r).ax, 15) << "D: is not there";
    r = Regs{};
    r.set_ah(DOS_FREE_SPACE);
    r.set_dl(4);
    r.bx = r.cx = r.dx = 0x1234;
    dos_call(r);
    EXPECT_EQ(r.ax, 0xFFFF);
    r = Regs{};
    r.set_ah(DOS_FREE_SPACE);
    r.set_dl(3);
    dos_call(r);
    // 64 sectors of 512 bytes make clusters of 32 KB. BX holds the free clusters and DX the total;
    // both depend on the host disk, so only their relation is checked.
    EXPECT_EQ(r.ax, 64);
    EXPECT_EQ(r.cx, 512);
    EXPECT_LE(r.bx, r.dx);
    // NUL swallows writes; nothing appears on the drive.
    Answer nul = dos_open("C:\\NUL", 1);
    ASSERT_TRUE(nul.ok());
    EXPECT_EQ(dos_write(nul.ax, "gone").ax, 4);
    dos_close(nul.ax);
    EXPECT_TRUE(fs::is_empty(root));
}

TEST_F(HostDrive, DeviceNamesAreNoFoldersAndAnEmptyConsoleIsAtItsEnd) {
    // A console with no one at its keyboard: every read is at end of file at once, so that a
    // program copying CON to a file ends instead of filling the disk.
    for (const char* name : {"C:\\CON", "C:\\SUB\\CON.TXT", "CON"}) {
        // The second path goes through a SUB folder that was never made and adds an extension, and
        // still opens the console: the device name decides.
        SCOPED_TRACE(name);
        Answer con = dos_open(name, 0);
        ASSERT_TRUE(con.ok());
        std::string got;
        EXPECT_EQ(dos_read(con.ax, got, 512).ax, 0);
        dos_close(con.ax);
    }
    struct Case {
        uint8_t ah;
        const char* path;
        uint16_t error;
    };
    // Making or removing a folder with a device's name is refused with 5, while changing to one,
    // or using one as a parent folder, gives 3 as for a missing path.
    const Case cases[] = {{DOS_MAKE_DIR, "C:\\CON", 5},   {DOS_MAKE_DIR, "C:\\NUL.TXT", 5},
                          {DOS_MAKE_DIR, "C:\\COM1", 5},  {DOS_REMOVE_DIR, "C:\\PRN", 5},
                          {DOS_CHANGE_DIR, "C:\\AUX", 3}, {DOS_MAKE_DIR, "C:\\CON\\SUB", 3}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        Answer a = dos_path_call(c.ah, c.path);
        EXPECT_TRUE(a.carry);
        EXPECT_EQ(a.ax, c.error);
    }
    EXPECT_TRUE(fs::is_empty(root));
}

TEST_F(HostDrive, HandleTableHasTwentySlots) {
    ASSERT_TRUE(dos_write_file("C:\\F.TXT", "f"));
    std::vector<uint16_t> handles;
    Answer a{false, 0};
    // The failing answer that ends the loop stays in a, so the error number can be checked right
    // after it.
    while ((a = dos_open("C:\\F.TXT", 0)).ok())
        handles.push_back(a.ax);
    EXPECT_EQ(a.ax, 4) << "too many open files";
    EXPECT_EQ(handles.size(), 15u) << "20 handles less the five standard ones";
    Regs r;
    // A duplicate needs a slot of its own, so it fails with the same error while the table is
    // full.
    r.set_ah(DOS_DUP_HANDLE);
    r.bx = handles[0];
    EXPECT_EQ(dos_call(r).ax, 4);
    for (uint16_t h : handles)
        EXPECT_TRUE(dos_close(h).ok());
    // Opening again after the closes proves that closed handles give their slots back.
    EXPECT_TRUE(dos_open("C:\\F.TXT", 0).ok());
}

}  // namespace
}  // namespace lv::dos::test
