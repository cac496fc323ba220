/*
 * Checks how a drive number becomes a disk type, an icon number and a listing text, and whether
 * single sectors may be read from it. Most tests set up drives on the emulated PC and compare the
 * answers of both lookups through expect_view. What a probe finds is kept in a drive table, as a
 * type combined with a flag that forbids absolute access. Fixed disks are answered from that table
 * after the first probe, so the order of calls matters, while diskettes are looked at again.
 */
#include "disk/drives.h"

#include <cstring>
#include <fstream>
#include <string>

#include "disk/dos_primitives.h"
#include "disk/fat_sectors.h"
#include "platform/byte_io.h"
#include "platform/kernel/local_heap.h"
#include "platform/user/message_box.h"
#include "tests/disk/disk_fixture.h"

namespace lv::test {
namespace {

// The type, icon and text the drive listing gets for `drive`; the text is "(unchanged)" when
// the call wrote none.
struct DriveView {
    WORD type;
    INT16 id;
    std::string text;
};
// The buffer is filled beforehand so that a call which writes no text can be told from one that
// writes an empty one. The text is asked for before the type.
DriveView view(WORD drive) {
    char text[DRIVE_TEXT_SIZE];
    std::strcpy(text, "(unchanged)");
    INT16 id = LVGETIDANDTEXTFORDRIVE(drive, text);
    return {LVGETDISKTYPE(drive, nullptr), id, text};
}

void expect_view(WORD drive, WORD type, INT16 id, const std::string& text) {
    DriveView v = view(drive);
    EXPECT_EQ(v.type, type);
    EXPECT_EQ(v.id, id);
    EXPECT_EQ(v.text, text);
}

// Makes `image` a disk of the backup program: its OEM name, set name, disk number and flag.
void make_backup_disk(const std::filesystem::path& image, const char* set_name, uint16_t number, uint8_t flag) {
    // Opening for both input and output keeps the image as it is, whereas output alone would empty
    // it.
    std::fstream file(image, std::ios::binary | std::ios::in | std::ios::out);
    std::vector<uint8_t> boot(512);
    file.read(reinterpret_cast<char*>(boot.data()), 512);
    std::memcpy(boot.data() + 3, "LVBACKUP", 8);
    ByteWriter out(boot);
    out.u16le(30, number);
    // The name field is 8 bytes without a terminator. Clearing it first keeps old bytes out of the
    // tail of a shorter name.
    std::memset(boot.data() + 32, 0, 8);
    std::memcpy(boot.data() + 32, set_name, std::min<size_t>(std::strlen(set_name), 8));
    out.u8(46, flag);
    // The read has moved the file position, and a stream needs a seek between reading and writing.
    file.seekp(0);
    file.write(reinterpret_cast<const char*>(boot.data()), 512);
}

TEST(FloppyFormat, KnowsTheSevenDisketteFormats) {
    struct Case {
        uint8_t media;
        uint16_t bytes_per_sector, sectors;
        uint16_t kilobytes;  // 0: not known
    };
    // The media byte alone does not decide: 0xF9 with 1440 sectors is 720 KB, but with 2400
    // sectors it is 1200 KB. Sector size counts too, as 0xF0 with 1440 sectors is known at 1024
    // bytes and unknown at 512. The last rows each miss a known format by one value.
    const Case cases[] = {
        {0xFE, 512, 320, 160},  {0xFC, 512, 360, 180},   {0xFF, 512, 640, 320},   {0xFD, 512, 720, 360},
        {0xF9, 512, 1440, 720}, {0xF9, 512, 2400, 1200}, {0xF0, 512, 2880, 1440}, {0xF0, 1024, 1440, 1440},
        {0xF0, 512, 1440, 0},   {0xF8, 512, 2880, 0},    {0xFD, 512, 722, 0},     {0xF9, 0, 1440, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << int(c.media) << " " << std::dec << c.sectors);
        uint8_t boot[BOOT_BUFFER_SIZE] = {};
        ByteWriter out(boot);
        out.u16le(11, c.bytes_per_sector);
        out.u16le(19, c.sectors);
        out.u8(21, c.media);
        // The media byte is in the low word and the kilobytes in the high word, and 0 means that
        // the format is not known.
        EXPECT_EQ(FLOPPYFORMAT(boot), c.kilobytes ? MAKELONG(c.media, c.kilobytes) : 0u);
    }
}

class DriveTypes : public DiskTest {};

TEST_F(DriveTypes, SecondLetterOfTheOnlyDisketteDriveIsNotUsable) {
    auto disk = std::make_shared<RecordingDevice>(open_image(make_fat_image("a.img", 1440)));
    pc.add_diskette_drive('A');
    pc.insert_diskette('A', disk);
    pc.add_network_drive('C', test_scratch());
    // With a single diskette drive, DOS treats B: as a second name for A:. The equipment word is
    // enough to rule the letter out without reading the disk.
    ASSERT_EQ(LVEQUIPMENTLIST() & 0xC1, 0x01);

    EXPECT_EQ(LVGETDISKTYPE(1, nullptr), DISK_NONE);
    expect_view(1, DISK_NONE, ICON_NONE, "(unchanged)");
    EXPECT_EQ(disk::drive_table_byte(1), DRIVE_NO_ABSOLUTE_ACCESS | DISK_NONE);
    EXPECT_TRUE(disk->reads().empty()) << "the drive was not touched";
    EXPECT_EQ(LVCANREADABSSECTORS(1), 0);
}

TEST_F(DriveTypes, LettersPastTheLastDriveDoNotExist) {
    pc.add_network_drive('C', test_scratch());
    // Drives count from zero, so the count itself is the first number past the last letter.
    WORD count = LVDRIVECOUNT();
    expect_view(count, DISK_NO_SUCH_DRIVE, ICON_NO_SUCH_DRIVE, "(unchanged)");
    expect_view(0xFF, DISK_NO_SUCH_DRIVE, ICON_NO_SUCH_DRIVE, "(unchanged)");
    EXPECT_EQ(disk::drive_table_byte(count), DRIVE_NOT_PROBED);
    EXPECT_EQ(LVCANREADABSSECTORS(count), 0);
    // Only the low byte names the drive.
    EXPECT_EQ(LVGETDISKTYPE(0x0102, nullptr), LVGETDISKTYPE(2, nullptr));
}

TEST_F(DriveTypes, DisketteDriveFollowsTheDiskInIt) {
    pc.add_diskette_drive('A');
    // The second drive makes the equipment word report two.
    pc.add_diskette_drive('B');
    pc.add_network_drive('C', test_scratch());
    ASSERT_EQ(LVEQUIPMENTLIST() & 0xC1, 0x41) << "two diskette drives";

    expect_view(0, DISK_NO_DISK, ICON_NO_DISK, "A:No disk");
    pc.insert_diskette('A', open_image(make_fat_image("hd.img", 1440, "-n WORKDISK123")));
    // The icon follows the capacity: 720 and 1440 KB show the 3.5-inch diskette, 360 and 1200 KB
    // the 5.25-inch one.
    expect_view(0, DISK_DISKETTE, ICON_DISKETTE_35, "A:WORKDISK123");
    EXPECT_EQ(LVCANREADABSSECTORS(0), 1);
    pc.insert_diskette('A', open_image(make_fat_image("dd.img", 360)));
    expect_view(0, DISK_DISKETTE, ICON_DISKETTE_525, "A:");
    // The two blanks fall inside the 11-character label, at the end of its 8-character part, and
    // do not appear in the text.
    pc.insert_diskette('A', open_image(make_fat_image("dd35.img", 720, "-n 'MYDISK  LBL'")));
    expect_view(0, DISK_DISKETTE, ICON_DISKETTE_35, "A:MYDISKLBL");
    pc.insert_diskette('A', open_image(make_fat_image("hd525.img", 1200)));
    expect_view(0, DISK_DISKETTE, ICON_DISKETTE_525, "A:");

    auto blank = test_scratch() / "blank.img";
    std::ofstream(blank, std::ios::binary).close();
    // The file grows to 2880 sectors of 512 bytes with no file system on them, so the disk can be
    // read but is not formatted.
    std::filesystem::resize_file(blank, 1474560);
    pc.insert_diskette('A', open_image(blank));
    expect_view(0, DISK_UNREADABLE, ICON_NO_DISK, "A:Unformatted");
    pc.eject_diskette('A');
    expect_view(0, DISK_NO_DISK, ICON_NO_DISK, "A:No disk");

    // The boot sector comes back in the caller's buffer.
    pc.insert_diskette('B', open_image(make_fat_image("b.img", 1440)));
    uint8_t boot[BOOT_BUFFER_SIZE] = {};
    EXPECT_EQ(LVGETDISKTYPE(1, boot), DISK_DISKETTE);
    EXPECT_EQ(FLOPPYFORMAT(boot), MAKELONG(0xF0, 1440));
}

TEST_F(DriveTypes, FixedDisksAboveSixtyFiveThousandSectorsAllowNoAbsoluteAccess) {
    // 40 MB is 81920 sectors, more than a 16-bit sector number can reach, while the 20 MB of D: is
    // 40960.
    pc.add_fixed_disk('C', open_image(make_fat_image("c.img", 40 * 1024, "-F 16 -n BIG")));
    pc.add_fixed_disk('D', open_image(make_fat_image("d.img", 20 * 1024, "-F 16 -n SMALL")));
    expect_view(2, DISK_FIXED, ICON_FIXED_DISK, "C:BIG");
    EXPECT_EQ(disk::drive_table_byte(2), DRIVE_NO_ABSOLUTE_ACCESS | DISK_FIXED);
    EXPECT_EQ(LVCANREADABSSECTORS(2), 0);
    expect_view(3, DISK_FIXED, ICON_FIXED_DISK, "D:SMALL");
    EXPECT_EQ(disk::drive_table_byte(3), DISK_FIXED);
    EXPECT_EQ(LVCANREADABSSECTORS(3), 1);
    // What the flag stands for: the one-sector request fails on the larger volume.
    uint8_t sector[512];
    EXPECT_EQ(LOBYTE(LVABSDISKREADWRITE(0, 0, 2, sector)), 7) << "unknown media";
    EXPECT_EQ(LVABSDISKREADWRITE(0, 0, 3, sector), 0);
}

TEST_F(DriveTypes, NetworkDriveIsTypeFiveWithoutAbsoluteAccess) {
    pc.add_network_drive('E', test_scratch());
    // The result is the remote bit as DOS gives it, so callers should test for nonzero and not for
    // 1.
    EXPECT_EQ(LVISNETWORKDRIVE(4), 0x1000);
    expect_view(4, DISK_NETWORK, ICON_NETWORK, "E:");
    EXPECT_EQ(disk::drive_table_byte(4), DRIVE_NO_ABSOLUTE_ACCESS | DISK_NETWORK);
    EXPECT_EQ(LVCANREADABSSECTORS(4), 0);
}

// Stands for a handler installed before the probe. Its answer 0 means ignore, and its address is
// compared afterwards to see that the vector was restored.
void previous_critical_handler(dos::Regs& r) { r.set_al(0); }

TEST_F(DriveTypes, FixedDiskWithCriticalErrorsIsNotUsable) {
    pc.add_fixed_disk('C', std::make_shared<UnreadableDevice>(40960));
    pc.add_fixed_disk('D', open_image(make_fat_image("d.img", 2048)));
    pc.set_vector(0x24, previous_critical_handler);

    EXPECT_EQ(LVGETDISKTYPE(2, nullptr), DISK_NONE);
    EXPECT_EQ(disk::drive_table_byte(2), DRIVE_NO_ABSOLUTE_ACCESS | DISK_NONE);
    EXPECT_EQ(pc.vector(0x24), &previous_critical_handler) << "the probe puts the old handler back";
    expect_view(2, DISK_NONE, ICON_NONE, "(unchanged)");
    // The critical error of one drive does not stick to the next probe.
    EXPECT_EQ(LVGETDISKTYPE(3, nullptr), DISK_FIXED);
}

TEST_F(DriveTypes, FixedDisksAreProbedOnceRemovableOnesEveryTime) {
    pc.add_fixed_disk('C', open_image(make_fat_image("c.img", 2048)));
    pc.add_network_drive('D', test_scratch());
    pc.add_diskette_drive('A');
    pc.add_diskette_drive('B');
    EXPECT_EQ(LVGETDISKTYPE(2, nullptr), DISK_FIXED);
    EXPECT_EQ(LVGETDISKTYPE(3, nullptr), DISK_NETWORK);
    EXPECT_EQ(LVGETDISKTYPE(0, nullptr), DISK_NO_DISK);
    // Behind the same letters now: a disk that cannot be read, and an empty host folder.
    pc.add_fixed_disk('C', std::make_shared<UnreadableDevice>(4096));
    pc.insert_diskette('A', open_image(make_fat_image("a.img", 1440)));
    // A new probe would meet the unreadable device and give DISK_NONE, so this answer can only
    // come from the table.
    EXPECT_EQ(LVGETDISKTYPE(2, nullptr), DISK_FIXED) << "kept from the first probe";
    EXPECT_EQ(LVGETDISKTYPE(3, nullptr), DISK_NETWORK);
    EXPECT_EQ(LVGETDISKTYPE(0, nullptr), DISK_DISKETTE) << "the diskette is looked at again";
}

TEST_F(DriveTypes, BackupDisksByNumberAndFlag) {
    pc.add_diskette_drive('A');
    pc.add_diskette_drive('B');
    struct Case {
        const char* set_name;
        uint16_t number;
        uint8_t flag;
        WORD type;
        INT16 id;
        const char* text;
    };
    // Number 1 needs the flag to count as a first disk, and without it the disk shows as
    // unformatted, while other numbers do without it. The name is padded to 8 characters and the
    // number to 3 digits, so "DAY" and 1000 give "DAY     1000". As a signed word 0x8000 is
    // -32768, of which "-3276" fits.
    const Case cases[] = {
        {"MONTHLY", 1, 1, DISK_BACKUP_FIRST, ICON_BACKUP_FIRST, "A:MONTHLY 001"},
        {"MONTHLY", 3, 0, DISK_BACKUP_OTHER, ICON_BACKUP_OTHER, "A:MONTHLY 003"},
        {"MONTHLY", 1, 0, DISK_UNREADABLE, ICON_NO_DISK, "A:Unformatted"},
        {"WEEKLY12", 42, 0, DISK_BACKUP_OTHER, ICON_BACKUP_OTHER, "A:WEEKLY12042"},
        {"DAY", 1000, 0, DISK_BACKUP_OTHER, ICON_BACKUP_OTHER, "A:DAY     1000"},
        // A wild disk number is shown as the formatter gives it and cut to the buffer.
        {"LONGNAME", 0x8000, 0, DISK_BACKUP_OTHER, ICON_BACKUP_OTHER, "A:LONGNAME-3276"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        auto image = make_fat_image("backup.img", 360);
        make_backup_disk(image, c.set_name, c.number, c.flag);
        pc.insert_diskette('A', open_image(image));
        expect_view(0, c.type, c.id, c.text);
    }
}

TEST_F(DriveTypes, DriveTextWithoutLocalMemoryIsRefused) {
    pc.add_network_drive('C', test_scratch());
    user::reset_message_boxes();
    // The argument says which allocation fails, here the very next one.
    kernel::local_heap_fail_after(1);
    char text[DRIVE_TEXT_SIZE] = "(unchanged)";
    // The shortage gives the same number as a missing drive although C: exists. Only the message
    // box tells them apart.
    EXPECT_EQ(LVGETIDANDTEXTFORDRIVE(2, text), ICON_NO_SUCH_DRIVE);
    EXPECT_STREQ(text, "(unchanged)");
    ASSERT_EQ(user::message_box_log().size(), 1u);
    EXPECT_EQ(user::message_box_log()[0].text, "Canceled. Not enough memory");
    user::reset_message_boxes();
}

}  // namespace
}  // namespace lv::test
