/*
 * Runs the LV and DOS wrappers against an emulated PC and checks that each passes on what DOS
 * answers: a byte count, zero at the end, or an error number. The fixture fills a FAT image with
 * mtools and mounts it as A:, so names and sizes are known beforehand. Searches go through one
 * helper that repeats LVFILESDIR, and steps such as closing a handle use raw int 21h calls.
 * Several tests that change the diskette end by running a file system check on the image.
 */
#include "disk/dos_primitives.h"

#include <cstring>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "tests/disk/disk_fixture.h"

namespace lv::test {
namespace {

// A PC with a FAT diskette in A: (from mkfs.fat, filled by mtools) and a host folder as C:.
class Primitives : public DiskTest {
protected:
    // The image is filled before it is opened as the diskette, because mtools works on the host
    // file and not through the PC.
    void SetUp() override {
        image = make_fat_image("a.img", 1440, "-n FLOPPY");
        ASSERT_TRUE(mtools(LV_MMD, image, "::/DOCS ::/DOCS/SUB ::/EMPTY"));
        ASSERT_TRUE(put_file(image, "::/README", 10));
        ASSERT_TRUE(put_file(image, "::/DOCS/A.TXT", 1000));
        ASSERT_TRUE(put_file(image, "::/DOCS/B.TXT", 2000));
        ASSERT_TRUE(put_file(image, "::/DOCS/SUB/C.TXT", 3000));
        host = test_scratch() / "c";
        std::filesystem::create_directories(host);
        pc.add_diskette_drive('A');
        pc.insert_diskette('A', open_image(image));
        pc.add_network_drive('C', host);
        // This call counts drives from zero, so 2 is C:, and files on the diskette must be named
        // with their letter.
        LVSELECTCURRENTDRIVE(2);
    }

    // Every name that a search of `pattern` finds, by repeated LVFILESDIR.
    std::set<std::string> search(const char* pattern, WORD mask = ATTR_ALL) {
        std::set<std::string> names;
        FINDRECORD found;
        // FILES_FIRST must come once to start the search. Where it stands is kept outside `found`,
        // so another search started inside this loop would disturb it. A first call that finds
        // nothing gives an empty set.
        for (WORD mode = FILES_FIRST; LVFILESDIR(pattern, mode, mask, &found); mode = FILES_NEXT)
            names.insert(found.name());
        return names;
    }

    std::filesystem::path image, host;
};

TEST_F(Primitives, FilesDirFillsTheRecordFromTheTransferArea) {
    FINDRECORD found;
    // The fill makes any byte the call leaves alone visible, which the check of bytes[1] needs.
    std::memset(found.bytes, 0x5A, sizeof found.bytes);
    ASSERT_EQ(LVFILESDIR("A:\\DOCS\\B.TXT", FILES_FIRST, ATTR_ALL, &found), 1);
    EXPECT_EQ(found.name(), "B.TXT");
    EXPECT_EQ(found.size(), 2000u);
    EXPECT_EQ(found.attribute(), ATTR_ARCHIVE);
    EXPECT_EQ(found.bytes[1], 0) << "the attribute byte is widened to a word";
    // MAKELONG takes the low word first, so the time lies below the date in the combined value.
    EXPECT_EQ(found.date_time(), MAKELONG(found.time(), found.date()));
    EXPECT_NE(found.date(), 0);

    ASSERT_EQ(LVFILESDIR("A:\\DOCS\\SUB", FILES_FIRST, ATTR_FOLDER, &found), 1);
    EXPECT_EQ(found.attribute() & ATTR_FOLDER, ATTR_FOLDER);
    EXPECT_EQ(found.size(), 0u);
}

TEST_F(Primitives, FilesDirWalksAFolderAndEndsWithZero) {
    EXPECT_EQ(search("A:\\DOCS\\*.*"), (std::set<std::string>{".", "..", "A.TXT", "B.TXT", "SUB"}));
    // Mask 0 still lets ordinary files with the archive bit through, but drops the folder entries
    // ".", ".." and SUB.
    EXPECT_EQ(search("A:\\DOCS\\*.*", 0), (std::set<std::string>{"A.TXT", "B.TXT"}));
    EXPECT_EQ(search("A:\\*.*", ATTR_VOLUME_LABEL).count("FLOPPY"), 1u);
}

// This test has a PC of its own because its first check needs one on which no search has ever been
// started.
TEST(PrimitivesFresh, FilesDirFailuresLeaveTheRecordAlone) {
    dos::Pc pc;
    dos::ScopedPc use(pc);
    auto host = test_scratch();
    pc.add_network_drive('C', host);
    FINDRECORD found;
    std::memset(found.bytes, 0x5A, sizeof found.bytes);
    const FINDRECORD before = found;
    EXPECT_EQ(LVFILESDIR("C:\\*.*", FILES_NEXT, ATTR_ALL, &found), 0) << "next before any first";
    EXPECT_EQ(LVFILESDIR("C:\\NOTHERE.TXT", FILES_FIRST, ATTR_ALL, &found), 0);
    EXPECT_EQ(LVFILESDIR("Q:\\*.*", FILES_FIRST, ATTR_ALL, &found), 0);
    EXPECT_EQ(std::memcmp(found.bytes, before.bytes, sizeof found.bytes), 0);
}

TEST_F(Primitives, SavedSearchStateSurvivesANestedSearch) {
    // Without the save and restore, a search of a subfolder takes over the parent's search.
    auto walk = [&](bool protect) {
        std::vector<std::string> seen;
        FINDRECORD found;
        SEARCHSTATE state;
        for (WORD mode = FILES_FIRST; LVFILESDIR("A:\\DOCS\\*.*", mode, ATTR_ALL, &found); mode = FILES_NEXT) {
            seen.push_back(found.name());
            if (found.name() != "SUB")
                continue;
            // The save must come before the inner FILES_FIRST, which takes over the search state,
            // and the restore must come before the outer FILES_NEXT.
            if (protect)
                LVSAVEDTA(&state);
            FINDRECORD inner;
            for (WORD m = FILES_FIRST; LVFILESDIR("A:\\DOCS\\SUB\\*.*", m, ATTR_ALL, &inner); m = FILES_NEXT)
                seen.push_back("SUB\\" + inner.name());
            if (protect)
                LVRESTOREDTA(&state);
        }
        // A multiset ignores the order of the entries but keeps repeats, so an entry seen twice
        // makes the walks differ.
        return std::multiset<std::string>(seen.begin(), seen.end());
    };
    std::multiset<std::string> protected_walk = walk(true);
    EXPECT_EQ(protected_walk,
              (std::multiset<std::string>{".", "..", "A.TXT", "B.TXT", "SUB", "SUB\\.", "SUB\\..", "SUB\\C.TXT"}));
    EXPECT_NE(walk(false), protected_walk);
}

TEST_F(Primitives, ReadWriteAndCreateResults) {
    WORD handle = LVCREATEFILE(0, "A:\\NEW.DAT");
    ASSERT_NE(handle, 0);
    const char text[] = "twelve bytes";
    EXPECT_EQ(LVWRITE(handle, text, 12), 12);
    // The time is 0x6000 = 12 << 11, or 12:00:00, and the date is 0x2821 = 20 << 9 | 1 << 5 | 1,
    // or 2000-01-01, since years count from 1980.
    LVSETFILEDATETIME(handle, MAKELONG(0x6000, 0x2821));
    dos::Regs close;
    // Function 3Eh closes the handle in BX. It comes before the search because DOS brings the
    // directory entry up to date on closing.
    close.ax = 0x3E00;
    close.bx = handle;
    dos::int21(close);

    FINDRECORD found;
    ASSERT_EQ(LVFILESDIR("A:\\NEW.DAT", FILES_FIRST, ATTR_ALL, &found), 1);
    EXPECT_EQ(found.size(), 12u);
    EXPECT_EQ(found.date_time(), MAKELONG(0x6000, 0x2821));

    dos::Regs open;
    open.ax = 0x3D00;
    open.ds_dx = const_cast<char*>("A:\\NEW.DAT");
    dos::int21(open);
    ASSERT_FALSE(open.carry);
    char buffer[32] = {};
    // The read asks for 32 bytes and gets the 12 there are. The zeroed buffer supplies the
    // terminator for the string comparison.
    EXPECT_EQ(LVREAD(open.ax, buffer, sizeof buffer), 12);
    EXPECT_STREQ(buffer, text);
    EXPECT_EQ(LVREAD(open.ax, buffer, sizeof buffer), 0) << "end of file is 0, not a failure";
    close.bx = open.ax;
    dos::int21(close);

    // Handle 99 was never opened. Failure has a value of its own here, since 0 already means end
    // of file, whereas LVCREATEFILE reports failure as 0.
    EXPECT_EQ(LVREAD(99, buffer, 4), LV_IO_FAILED);
    EXPECT_EQ(LVWRITE(99, buffer, 4), LV_IO_FAILED);
    EXPECT_EQ(LVCREATEFILE(0, "A:\\NOFOLDER\\X.DAT"), 0);
    EXPECT_TRUE(fsck_clean(image));
}

TEST_F(Primitives, FolderServicesGiveDosErrorNumbers) {
    EXPECT_EQ(LVMAKEDIRECTORY("A:\\NEWDIR"), 0);
    // DOS error 5 is access denied, here for a folder that exists already, and 3 is path not
    // found, here for a missing parent.
    EXPECT_EQ(LVMAKEDIRECTORY("A:\\NEWDIR"), 5);
    EXPECT_EQ(LVMAKEDIRECTORY("A:\\NO\\NEWDIR"), 3);
    EXPECT_EQ(LVCHANGEDIRECTORY("A:\\NOWHERE"), 3);
    ASSERT_EQ(LVCHANGEDIRECTORY("A:\\DOCS\\SUB"), 0);
    char folder[64];
    LVGETCURRENTDIR(1, folder);  // default-based: 1 = A
    EXPECT_STREQ(folder, "DOCS\\SUB");
    LVGETCURRENTDIR(0, folder);  // the current drive, C:
    EXPECT_STREQ(folder, "");
    // SUB is the current folder of A: since the change above, and DOS refuses to remove a current
    // folder with error 16.
    EXPECT_EQ(LVREMOVEDIRECTORY("A:\\DOCS\\SUB"), 16);
    EXPECT_EQ(LVREMOVEDIRECTORY("A:\\EMPTY"), 0);
    EXPECT_EQ(LVREMOVEDIRECTORY("A:\\EMPTY"), 3);
    // A rename only moves a directory entry, so it can cross folders but not drives, which gives
    // error 17, not same device.
    EXPECT_EQ(DOSRENAME("A:\\README", "C:\\README"), 17);
    EXPECT_EQ(DOSRENAME("A:\\README", "A:\\DOCS\\README.TXT"), 0);
    EXPECT_EQ(search("A:\\DOCS\\README.TXT").size(), 1u);
    EXPECT_EQ(DOSRENAME("A:\\README", "A:\\X"), 2);
    EXPECT_TRUE(fsck_clean(image));
}

TEST_F(Primitives, RemoveFileDeletesReadOnlyHiddenAndSystemFiles) {
    ASSERT_TRUE(put_file(image, "::/LOCKED.SYS", 100));
    ASSERT_TRUE(mtools(LV_MATTRIB, image, "+r +h +s ::/LOCKED.SYS"));
    pc.insert_diskette('A', open_image(image));  // the changed disk
    dos::Regs plain_delete;
    // Function 41h is the plain DOS delete. Its refusal proves the attributes are in force before
    // DOSREMOVEFILE is tried.
    plain_delete.ax = 0x4100;
    plain_delete.ds_dx = const_cast<char*>("A:\\LOCKED.SYS");
    dos::int21(plain_delete);
    ASSERT_TRUE(plain_delete.carry) << "DOS itself refuses a read-only file";

    EXPECT_EQ(DOSREMOVEFILE("A:\\LOCKED.SYS"), 0);
    EXPECT_TRUE(search("A:\\LOCKED.SYS").empty());
    EXPECT_EQ(DOSREMOVEFILE("A:\\LOCKED.SYS"), 2);
    EXPECT_TRUE(fsck_clean(image));
}

TEST_F(Primitives, DrivesCountSelectAndSpace) {
    EXPECT_EQ(LVCURRENTDRIVE(), 2);
    EXPECT_EQ(LVDRIVECOUNT(), pc.drive_count());
    EXPECT_EQ(LVCURRENTDRIVE(), 2) << "counting drives keeps the current drive";
    // The low byte of the result is the number of drives, as DOS function 0Eh leaves it in AL.
    EXPECT_EQ(LOBYTE(LVSELECTCURRENTDRIVE(0)), pc.drive_count());
    EXPECT_EQ(LVCURRENTDRIVE(), 0);

    WORD free_clusters = 0, bytes = 0, total = 0;
    EXPECT_EQ(LVDISKSPACE(1, &free_clusters, &bytes, &total), 1);  // a 1.44 MB diskette
    EXPECT_EQ(bytes, 512);
    // Of 2880 sectors, 1 boot, 18 FAT and 14 root folder sectors are taken, which leaves 2847
    // clusters of one sector.
    EXPECT_EQ(total, 2847);
    EXPECT_LT(free_clusters, total);

    free_clusters = bytes = total = 0xABCD;
    EXPECT_EQ(LVDISKSPACE(20, &free_clusters, &bytes, &total), LV_INVALID_DRIVE);
    // A caller must check the return value before using the outputs, because they are overwritten
    // for an invalid drive as well.
    EXPECT_FALSE(free_clusters == 0xABCD && bytes == 0xABCD && total == 0xABCD) << "the outputs are stored";

    EXPECT_NE(LVGETDOSDISKBLOCK(1), nullptr);
    EXPECT_EQ(LVGETDOSDISKBLOCK(20), nullptr);
    EXPECT_EQ(LVGETPSPADDRESS(), pc.psp_segment());
}

TEST_F(Primitives, IoctlTellsRemovableFixedAndRemote) {
    EXPECT_EQ(DOSIOCTLQUERY(8, 1), 0);  // A: removable
    EXPECT_EQ(DOSIOCTLQUERY(8, 3), 1);  // C: fixed
    EXPECT_EQ(DOSIOCTLQUERY(9, 3), 0x1000);
    EXPECT_EQ(DOSIOCTLQUERY(9, 1), 0);
    // The error number comes back in the same word as the answers 0 and 1, so a caller has to
    // compare with both.
    EXPECT_EQ(DOSIOCTLQUERY(8, 20), 15);  // invalid drive
    EXPECT_EQ(LVEQUIPMENTLIST(), pc.equipment_word());
    // Bit 0 says that there are diskette drives, and bits 6 and 7 hold their number less one, so
    // two drives would give 0x41.
    EXPECT_EQ(LVEQUIPMENTLIST() & 0xC1, 0x01) << "one diskette drive";
}

TEST_F(Primitives, AbsoluteSectorsReadAndWriteOneSector) {
    std::vector<uint8_t> sector(512);
    ASSERT_EQ(LVABSDISKREADWRITE(0, 0, 0, sector.data()), 0);
    std::ifstream file(image, std::ios::binary);
    std::vector<uint8_t> boot(512);
    file.read(reinterpret_cast<char*>(boot.data()), 512);
    EXPECT_EQ(sector, boot);

    // The last sector of the diskette, written and read back through DOS and seen in the file.
    std::vector<uint8_t> pattern(512);
    for (size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = static_cast<uint8_t>(i * 7);
    // The first argument is 1 to write and 0 to read. Sectors count from 0, so 2879 is the last of
    // 2880.
    ASSERT_EQ(LVABSDISKREADWRITE(1, 2879, 0, pattern.data()), 0);
    std::vector<uint8_t> back(512);
    ASSERT_EQ(LVABSDISKREADWRITE(0, 2879, 0, back.data()), 0);
    EXPECT_EQ(back, pattern);

    std::vector<uint8_t> canary(512, 0xEE);
    WORD past = LVABSDISKREADWRITE(0, 2880, 0, canary.data());
    EXPECT_NE(past, 0);
    EXPECT_EQ(LOBYTE(past), 8) << "sector not found";
    EXPECT_EQ(canary, std::vector<uint8_t>(512, 0xEE)) << "a failed read leaves the buffer";

    pc.eject_diskette('A');
    EXPECT_EQ(LOBYTE(LVABSDISKREADWRITE(0, 0, 0, sector.data())), 2) << "drive not ready";
    EXPECT_NE(LVABSDISKREADWRITE(0, 0, 2, sector.data()), 0) << "a network drive has no sectors";
}

TEST_F(Primitives, ExecuteGivesAxAsTheServiceLeavesIt) {
    std::ofstream(host / "PROG.EXE") << "MZ";
    std::string started;
    pc.add_program_runner([&](const dos::ExecRequest& request) -> std::optional<dos::ExecOutcome> {
        started = request.path + "|" + request.command_tail;
        return dos::ExecOutcome{.ax = 0x1234, .exit_code = 0};
    });
    // The first byte counts the text without the closing carriage return, so " XYZ" gives 4.
    const uint8_t tail[] = {4, ' ', 'X', 'Y', 'Z', '\r'};
    dos::ExecParamBlock block{.environment_segment = 0, .command_tail = tail};
    EXPECT_EQ(DOSEXECUTE("C:\\PROG.EXE", &block), 0x1234);
    EXPECT_EQ(started.substr(0, 12), "C:\\PROG.EXE|");
    EXPECT_NE(started.find("XYZ"), std::string::npos);
    // A failed load leaves its error number in AX, which is what comes back.
    EXPECT_EQ(DOSEXECUTE("C:\\MISSING.EXE", &block), 2);
}

TEST_F(Primitives, SystemDateOfTheYear2000) {
    pc.set_clock(dos::DosDateTime{.year = 2000, .month = 3, .day = 4, .hour = 5, .minute = 6, .second = 58});
    DATERECORD date;
    // The fill shows that each field checked below was written, including `zero`, which stays 0
    // although the clock has 58 seconds.
    std::memset(&date, 0x77, sizeof date);
    EXPECT_EQ(LVGETSYSTEMDATE(&date), 0);
    EXPECT_EQ(date.year_since_1900, 100);
    EXPECT_EQ(date.month, 3);
    EXPECT_EQ(date.day, 4);
    EXPECT_EQ(date.hour, 5);
    EXPECT_EQ(date.minute, 6);
    EXPECT_EQ(date.zero, 0);
}

TEST_F(Primitives, CriticalErrorHandlerFailsTheCallAndKeepsTheCode) {
    // The word is cleared first, so the code found afterwards can only come from the error raised
    // here.
    disk::clear_critical_error_word();
    pc.set_vector(0x24, CRITERRHANDLER);
    // The answer 3 tells DOS to fail the call, and the error code 2, drive not ready, is kept in
    // the low byte.
    EXPECT_EQ(pc.raise_critical_error(0, 2, false), 3);
    EXPECT_EQ(LOBYTE(disk::critical_error_word()), 2);

    // Through a real DOS call: a free-space query on an empty diskette drive fails at once.
    disk::clear_critical_error_word();
    pc.eject_diskette('A');
    WORD free_clusters, bytes, total;
    EXPECT_EQ(LVDISKSPACE(1, &free_clusters, &bytes, &total), LV_INVALID_DRIVE);
    EXPECT_EQ(LOBYTE(disk::critical_error_word()), 2);
}

}  // namespace
}  // namespace lv::test
