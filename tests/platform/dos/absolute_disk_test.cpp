// INT 25h/26h, the drive parameter block and its re-read flag, diskette drives, INT 11h.
#include "platform/byte_io.h"
#include "platform/dos/fat_layout.h"
#include "tests/platform/dos/dos_calls.h"
#include "tests/platform/dos/outside_tools.h"
#include "tests/support/test_paths.h"
#include "tests/support/tiny_disk.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>

namespace lv::dos::test {
namespace {

using lv::test::TinyDisk;

// Runs INT 25h, or INT 26h when write is set, and returns the carry flag with AX. Drives count
// from 0 (0 is A). The sector number travels in DX, so 65,535 is the highest that can be named.
Answer absolute(bool write, uint8_t drive, uint16_t sector, void* buffer, uint16_t count = 1) {
    Regs r;
    r.set_al(drive);
    r.cx = count;
    r.dx = sector;
    r.ds_bx = buffer;
    write ? int26(r) : int25(r);
    return Answer{r.carry, r.ax};
}

TEST(AbsoluteDisk, ReadsAndWritesOneSectorAndReportsCriticalCodes) {
    TinyDisk floppy = TinyDisk::floppy(360, "SECTORS");
    // Sizes are in KB and a sector holds 512 bytes: 40960 KB make 81,920 sectors, more than DX can
    // name, while 20480 KB make 40,960, which fit.
    TinyDisk big = TinyDisk::fixed(40960);
    TinyDisk small = TinyDisk::fixed(20480);
    Pc pc;
    pc.add_diskette_drive('A');
    pc.add_diskette_drive('B');
    pc.add_fixed_disk('C', big.device());
    pc.add_fixed_disk('D', small.device());
    pc.add_network_drive('E', lv::test::scratch_dir("abs_net"));
    pc.insert_diskette('A', floppy.device());
    ScopedPc use(pc);
    uint8_t sector[512] = {};
    ASSERT_TRUE(absolute(false, 0, 0, sector).ok());
    // Byte 21 of the boot sector is the media descriptor, 0xFD for a 360 KB diskette. The volume
    // label stands at byte 43, padded with spaces to 11 characters.
    EXPECT_EQ(sector[21], 0xFD);
    EXPECT_EQ(std::memcmp(sector + 43, "SECTORS    ", 11), 0);
    std::memset(sector, 0xA5, sizeof sector);
    // 360 KB are 720 sectors, so 719 is the last one and 720, tried below, the first that must
    // fail.
    ASSERT_TRUE(absolute(true, 0, 719, sector).ok());
    EXPECT_EQ(floppy.bytes()[719 * 512 + 100], 0xA5);
    ASSERT_TRUE(absolute(false, 3, 40959, sector).ok()) << "20 MB: 40,960 sectors, all addressable";

    struct Case {
        const char* what;
        Answer answer;
        uint8_t code;
    };
    // The calls run while this table is built, before the loop. Each row keeps its own AX, with
    // the critical error code in the low byte and the BIOS status in the high one.
    const Case cases[] = {
        {"past the end of the diskette", absolute(false, 0, 720, sector), CRIT_SECTOR_NOT_FOUND},
        {"empty diskette drive", absolute(false, 1, 0, sector), CRIT_NOT_READY},
        {"volume of more than 65,535 sectors", absolute(false, 2, 0, sector), CRIT_UNKNOWN_MEDIA},
        {"network drive", absolute(false, 4, 0, sector), CRIT_UNKNOWN_UNIT},
        {"no such drive", absolute(false, 7, 0, sector), CRIT_UNKNOWN_UNIT},
        {"more than one sector", absolute(false, 0, 0, sector, 2), CRIT_UNKNOWN_MEDIA},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(c.answer.carry);
        EXPECT_EQ(c.answer.ax & 0xFF, c.code);
        EXPECT_NE(c.answer.ax >> 8, 0) << "a BIOS status in AH";
    }
}

TEST(AbsoluteDisk, EntryRewrittenBySectorIsSeenAfterTheDpbFlag) {
    TinyDisk disk = TinyDisk::floppy(720);
    disk.with_file("OLDNAME.TXT", "contents");
    Pc pc;
    pc.add_fixed_disk('C', disk.device());
    ScopedPc use(pc);
    EXPECT_EQ(dos_list("C:\\*.*"), std::vector<std::string>{"OLDNAME.TXT"});
    // Open a file so that the driver must keep what it mounted until told otherwise.
    ASSERT_TRUE(dos_write_file("C:\\KEEP.TXT", "k"));
    Answer held = dos_open("C:\\KEEP.TXT", 0);
    ASSERT_TRUE(held.ok());
    EXPECT_EQ(dos_list("C:\\*.TXT").size(), 2u);

    Regs r;
    r.set_ah(DOS_DRIVE_PARAMETERS);
    // This call counts drives from 1 (3 is C), while INT 25h and the first byte of the block count
    // from 0 (2 is C).
    r.set_dl(3);
    int21(r);
    ASSERT_EQ(r.al(), 0);
    // The pointer leads to the block the driver itself uses, not to a copy: a byte written through
    // it further down makes the driver read the disk again.
    auto* dpb = static_cast<uint8_t*>(r.ds_bx);
    ByteReader in(std::span<const uint8_t>(dpb, 32));
    EXPECT_EQ(in.u8(0), 2) << "drive C";
    EXPECT_EQ(in.u16le(2), 512);
    EXPECT_EQ(in.u8(4), 1) << "two sectors per cluster, less one";
    EXPECT_EQ(in.u8(22), 0xF9);
    uint16_t first_root = in.u16le(16);
    EXPECT_EQ(first_root, 7) << "1 reserved + 2 FATs of 3 sectors";

    // The entry's byte offset in the disk, divided by 512, gives its sector, and the remainder its
    // place there. Just the 11 bytes of the name are rewritten, 8 plus 3 characters padded with
    // spaces and without the dot, so the file keeps its clusters and its size.
    size_t entry = disk.entry_offset("OLDNAME.TXT");
    uint16_t sector = static_cast<uint16_t>(entry / 512);
    uint8_t buffer[512];
    ASSERT_TRUE(absolute(false, 2, sector, buffer).ok());
    std::memcpy(buffer + entry % 512, "NEWNAME TXT", 11);
    ASSERT_TRUE(absolute(true, 2, sector, buffer).ok());
    // Byte 23 is the re-read flag. It is set after the sector write, and while KEEP.TXT is still
    // open, since an open file makes the driver hold on to what it mounted.
    dpb[23] = 0xFF;
    EXPECT_EQ(dos_list("C:\\*.*"), (std::vector<std::string>{"NEWNAME.TXT", "KEEP.TXT"}));
    EXPECT_EQ(dos_read_file("C:\\NEWNAME.TXT"), "contents");
    dos_close(held.ax);

    r = Regs{};
    r.set_ah(DOS_DRIVE_PARAMETERS);
    r.set_dl(5);
    int21(r);
    EXPECT_EQ(r.al(), 0xFF) << "no such drive";
}

TEST(AbsoluteDisk, ClustersClaimedBySectorWritesAreNotHandedOutAgain) {
    TinyDisk disk = TinyDisk::floppy(360);
    disk.with_file("KEEP.TXT", "keep").with_file("SECTOR.TXT", "");
    Pc pc;
    pc.add_fixed_disk('C', disk.device());
    ScopedPc use(pc);
    Answer held = dos_open("C:\\KEEP.TXT", 0);  // the driver keeps its FAT while a file is open
    ASSERT_TRUE(held.ok());
    EXPECT_EQ(dos_list("C:\\*.*").size(), 2u);
    // Cluster numbers start at 2, and a FAT entry of 0 means free.
    uint16_t claimed = 2;
    while (disk.fat_entry(claimed) != 0)
        ++claimed;
    // Give SECTOR.TXT the first free cluster, the way the library edits a disk: by sectors.
    uint8_t buffer[512];
    // Both copies of the FAT, at sectors 1 and 3, get the same change, so that they still agree
    // when the image is checked at the end.
    for (uint16_t fat_start : {uint16_t(1), uint16_t(3)}) {
        uint16_t sector = static_cast<uint16_t>(fat_start + claimed * 3 / 2 / 512);
        ASSERT_TRUE(absolute(false, 2, sector, buffer).ok());
        size_t at = claimed * 3 / 2 % 512;
        uint16_t word = static_cast<uint16_t>(buffer[at] | (buffer[at + 1] << 8));
        // FAT12 packs two 12-bit entries into three bytes. Cluster 3 would start at byte 3 * 3 / 2
        // = 4 and, being odd, take the upper 12 bits of the word there; an even cluster takes the
        // lower 12. The other 4 bits belong to a neighbour and are kept. 0xFFF ends the chain.
        word = (claimed & 1) ? static_cast<uint16_t>((word & 0x000F) | 0xFFF0) : static_cast<uint16_t>(word | 0x0FFF);
        buffer[at] = static_cast<uint8_t>(word);
        buffer[at + 1] = static_cast<uint8_t>(word >> 8);
        ASSERT_TRUE(absolute(true, 2, sector, buffer).ok());
    }
    uint8_t data[512] = {'s', 'e', 'c'};
    // The data area begins at sector 12 with cluster 2, two sectors to a cluster; cluster 3 would
    // be at sector 14.
    ASSERT_TRUE(absolute(true, 2, static_cast<uint16_t>(12 + (claimed - 2) * 2), data).ok());
    size_t entry = disk.entry_offset("SECTOR.TXT");
    ASSERT_TRUE(absolute(false, 2, static_cast<uint16_t>(entry / 512), buffer).ok());
    // Bytes 26 and 27 of a directory entry hold the first cluster, low byte first, and the size
    // starts at byte 28: 3 for "sec".
    buffer[entry % 512 + 26] = static_cast<uint8_t>(claimed);
    buffer[entry % 512 + 27] = static_cast<uint8_t>(claimed >> 8);
    buffer[entry % 512 + 28] = 3;
    ASSERT_TRUE(absolute(true, 2, static_cast<uint16_t>(entry / 512), buffer).ok());

    // 20,000 bytes need 20 clusters of 1,024, so the driver must allocate around the claimed one.
    // The re-read flag is not set in this test: the INT 26h writes alone have to make the driver
    // see the changed FAT, although a file is open.
    ASSERT_TRUE(dos_write_file("C:\\NEW.DAT", std::string(20000, 'n')));
    EXPECT_EQ(dos_read_file("C:\\SECTOR.TXT"), "sec");
    EXPECT_EQ(dos_read_file("C:\\NEW.DAT"), std::string(20000, 'n'));
    dos_close(held.ax);
    auto image = lv::test::scratch_dir("abs_claimed") / "disk.img";
    disk.save(image);
    std::string report;
    EXPECT_TRUE(fsck_clean(image, &report)) << report;
}

TEST(DisketteDrives, ChangingTheDiskShowsTheNewOne) {
    TinyDisk first = TinyDisk::floppy(1440, "FIRST");
    first.with_file("ONE.TXT", "1");
    TinyDisk second = TinyDisk::floppy(360, "SECOND");
    second.with_file("TWO.TXT", "2");
    Pc pc;
    pc.add_diskette_drive('A');
    ScopedPc use(pc);
    EXPECT_EQ(dos_list("A:\\*.*", 0x08), std::vector<std::string>{}) << "empty drive";
    pc.insert_diskette('A', first.device());
    EXPECT_EQ(dos_list("A:\\*.*", 0x08), std::vector<std::string>{"FIRST"});
    EXPECT_EQ(dos_read_file("A:\\ONE.TXT"), "1");
    ASSERT_TRUE(dos_path_call(DOS_CHANGE_DIR, "A:\\").ok());
    // The disk is swapped without an eject in between, so the next listing must notice the change
    // and not answer from the first disk's directory.
    pc.insert_diskette('A', second.device());
    EXPECT_EQ(dos_list("A:\\*.*"), std::vector<std::string>{"TWO.TXT"});
    EXPECT_EQ(dos_list("B:\\*.*", 0x08), std::vector<std::string>{"SECOND"}) << "B: is A: on one drive";
    pc.eject_diskette('A');
    EXPECT_EQ(dos_open("A:\\TWO.TXT", 0).ax, 83);
}

TEST(DisketteDrives, EquipmentWordAndDriveCountFollowTheConfiguration) {
    struct Case {
        const char* letters;  // D = diskette, F = fixed, N = network, - = none
        uint16_t diskette_bits;
        uint8_t drive_count;
    };
    // Bit 0 of the equipment word says that there are diskette drives, and bits 6 and 7 hold their
    // number less one: 0x01 is one drive, 0x41 two. The drive count is not the number of drives
    // present: one diskette drive and one fixed disk still give 5.
    const Case cases[] = {
        {"D-F", 0x01, 5},
        {"DDF", 0x41, 5},
        {"--F", 0x00, 5},
        {"DDFF--N", 0x41, 8},
    };
    auto net = lv::test::scratch_dir("equipment_net");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.letters);
        Pc pc;
        std::vector<TinyDisk> disks;
        for (size_t i = 0; c.letters[i]; ++i) {
            char letter = static_cast<char>('A' + i);
            if (c.letters[i] == 'D')
                pc.add_diskette_drive(letter);
            if (c.letters[i] == 'F') {
                disks.push_back(TinyDisk::floppy(360));
                pc.add_fixed_disk(letter, disks.back().device());
            }
            if (c.letters[i] == 'N')
                pc.add_network_drive(letter, net);
        }
        ScopedPc use(pc);
        Regs r;
        int11(r);
        EXPECT_EQ(r.ax & 0xC1, c.diskette_bits);
        r = Regs{};
        r.set_ah(DOS_CURRENT_DRIVE);
        int21(r);
        uint8_t current = r.al();
        EXPECT_EQ(current, 2) << "the first fixed disk is current";
        r = Regs{};
        r.set_ah(DOS_SELECT_DRIVE);
        // Selecting the drive that is already current changes nothing and returns the count in AL.
        r.set_dl(current);
        int21(r);
        EXPECT_EQ(r.al(), c.drive_count);
    }
}

TEST(MediumStamp, ChangesAtEveryWriteToTheMediumAndWithAnotherDisk) {
    TinyDisk first = TinyDisk::floppy(360, "FIRST");
    TinyDisk second = TinyDisk::floppy(360, "SECOND");
    Pc pc;
    pc.add_diskette_drive('A');
    pc.add_network_drive('E', lv::test::scratch_dir("stamp_net"));
    pc.insert_diskette('A', first.device());
    ScopedPc use(pc);
    EXPECT_EQ(medium_stamp(0), 0u) << "nothing mounted yet";
    ASSERT_TRUE(dos_write_file("A:\\F.TXT", "first"));
    ASSERT_TRUE(dos_write_file("E:\\H.TXT", "host"));
    EXPECT_EQ(medium_stamp(4), 0u) << "a host folder cannot tell";
    // Collects the stamps seen so far; a new one must differ from all of them, not just from the
    // last.
    std::set<uint64_t> seen{medium_stamp(0)};
    EXPECT_NE(*seen.begin(), 0u);

    // Reading changes nothing.
    const uint64_t before = medium_stamp(0);
    EXPECT_EQ(dos_read_file("A:\\F.TXT").value_or(""), "first");
    EXPECT_EQ(dos_list("A:\\*.*").size(), 1u);
    EXPECT_EQ(medium_stamp(0), before);

    uint8_t sector[512] = {};
    // The steps run in the loop below, not while the table is built, and their order matters:
    // G.TXT is created, renamed to H.TXT, hidden, then made visible and deleted.
    const std::pair<const char*, std::function<bool()>> writes[] = {
        {"data written into an open file",
         [] {
             Answer h = dos_open("A:\\F.TXT", 2);
             bool done = h.ok() && dos_write(h.ax, "FIRST").ok();
             return dos_close(h.ax).ok() && done;
         }},
        {"a file created", [] { return dos_write_file("A:\\G.TXT", "g"); }},
        {"a rename", [] { return dos_rename("A:\\G.TXT", "A:\\H.TXT").ok(); }},
        {"attributes", [] { return dos_path_call(DOS_ATTRIBUTES, "A:\\H.TXT", 1, ATTR_HIDDEN).ok(); }},
        {"a delete",
         [] {
             return dos_path_call(DOS_ATTRIBUTES, "A:\\H.TXT", 1, 0).ok() &&
                    dos_path_call(DOS_DELETE, "A:\\H.TXT").ok();
         }},
        {"a folder made", [] { return dos_path_call(DOS_MAKE_DIR, "A:\\SUB").ok(); }},
        {"a folder removed", [] { return dos_path_call(DOS_REMOVE_DIR, "A:\\SUB").ok(); }},
        {"a sector written by INT 26h (the same bytes), the disk read again at the next access",
         [&] {
             // The same bytes go back to the sector, so the stamp must follow the act of writing
             // and not the content. The listing makes the driver read the disk again and finds
             // F.TXT alone.
             return absolute(false, 0, 700, sector).ok() && absolute(true, 0, 700, sector).ok() &&
                    dos_list("A:\\*.*").size() == 1;
         }},
        {"another diskette",
         [&] {
             pc.insert_diskette('A', second.device());
             return dos_list("A:\\*.*").empty();
         }},
    };
    for (const auto& [what, write] : writes) {
        SCOPED_TRACE(what);
        ASSERT_TRUE(write());
        uint64_t now = medium_stamp(0);
        EXPECT_NE(now, 0u);
        EXPECT_TRUE(seen.insert(now).second) << "the stamp came back to an earlier value";
    }
}

}  // namespace
}  // namespace lv::dos::test
