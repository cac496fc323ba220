// What the FAT driver refuses: boot sectors whose FAT, root folder and data area cannot fit
// the volume ("not a DOS disk", while every volume the formatter makes is taken and passes
// fsck.fat), and volume labels with characters no label holds.
#include "platform/byte_io.h"
#include "platform/dos/fat_format.h"
#include "platform/dos/fat_layout.h"
#include "platform/dos/fat_volume.h"
#include "tests/platform/dos/outside_tools.h"
#include "tests/support/tiny_disk.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <regex>

namespace lv::dos::test {
namespace {

namespace fs = std::filesystem;
using namespace fat;

// A boot sector written field by field over an otherwise empty device, with the FAT's first
// two entries in place: what a hand-made or damaged disk holds.
struct BootNumbers {
    uint8_t sectors_per_cluster = 1;
    uint16_t reserved = 1;
    uint8_t fats = 2;
    uint16_t root_entries = 512;
    // Zero until a layout is worked out; with_clusters() sets it together with sectors_per_fat, as
    // both follow from the cluster count.
    uint32_t total = 0;
    uint16_t sectors_per_fat = 0;
    uint8_t media = 0xF8;
};

// Writes the numbers as given, without checking them, so impossible layouts can be built.
// device_sectors is separate from n.total so the two may disagree; it must be at least 1, because
// the boot fields go into sector 0.
std::vector<uint8_t> raw_volume(const BootNumbers& n, uint32_t device_sectors) {
    std::vector<uint8_t> bytes(static_cast<size_t>(device_sectors) * 512, 0);
    ByteWriter boot(bytes);
    boot.u8(BOOT_JUMP, 0xEB);
    boot.u8(BOOT_JUMP + 1, 0x3C);
    boot.u8(BOOT_JUMP + 2, 0x90);
    boot.u16le(BPB_BYTES_PER_SECTOR, 512);
    boot.u8(BPB_SECTORS_PER_CLUSTER, n.sectors_per_cluster);
    boot.u16le(BPB_RESERVED_SECTORS, n.reserved);
    boot.u8(BPB_FAT_COUNT, n.fats);
    boot.u16le(BPB_ROOT_ENTRIES, n.root_entries);
    // The count goes into one of the two fields and the other is left zero: 4,141 sectors fit the
    // 16-bit one, 66,070 go to the 32-bit one.
    boot.u16le(BPB_TOTAL_SECTORS_16, n.total > 0xFFFF ? 0 : static_cast<uint16_t>(n.total));
    boot.u32le(BPB_TOTAL_SECTORS_32, n.total > 0xFFFF ? n.total : 0);
    boot.u8(BPB_MEDIA, n.media);
    boot.u16le(BPB_SECTORS_PER_FAT, n.sectors_per_fat);
    boot.u8(BOOT_SIGNATURE, 0x55);
    boot.u8(BOOT_SIGNATURE + 1, 0xAA);
    for (uint32_t copy = 0; copy < n.fats; ++copy) {
        size_t fat = (n.reserved + static_cast<size_t>(copy) * n.sectors_per_fat) * 512;
        // Four bytes make two 16-bit entries; with media F8h they read FFF8h and FFFFh. The bound
        // on fat + i keeps a FAT placed past the device's end from being written outside the
        // vector.
        for (size_t i = 0; i < 4 && fat + i < bytes.size(); ++i)
            bytes[fat + i] = i == 0 ? n.media : 0xFF;
    }
    return bytes;
}

// A volume of exactly `clusters` one-sector clusters with the smallest FAT of `fat16` width.
BootNumbers with_clusters(uint32_t clusters, bool fat16) {
    BootNumbers n;
    // Two entries more than clusters, because cluster numbers start at 2. A 12-bit entry takes a
    // byte and a half, rounded up: 4,084 clusters need 6,129 bytes, or 12 sectors; 4,085 clusters
    // at 16 bits need 8,174 bytes, or 16 sectors.
    uint32_t fat_bytes = fat16 ? (clusters + 2) * 2 : ((clusters + 2) * 3 + 1) / 2;
    n.sectors_per_fat = static_cast<uint16_t>((fat_bytes + 511) / 512);
    // One reserved sector, two FATs and 32 sectors of root (512 entries of 32 bytes) repeat the
    // defaults of BootNumbers, so a changed default must be changed here too. For 4,084 clusters:
    // 1 + 24 + 32 + 4,084 = 4,141.
    n.total = 1 + 2u * n.sectors_per_fat + 32 + clusters;
    return n;
}

// Takes the bytes by value, so a caller that passes its vector by name keeps it unchanged and can
// edit and mount it again.
Result<std::shared_ptr<Volume>> mount_bytes(std::vector<uint8_t> bytes) {
    return mount_fat(std::make_shared<MemoryDevice>(std::move(bytes)));
}

// The size must be one format_for_size() knows, as its answer is dereferenced unchecked. The
// result is read back from the device, where the formatter wrote.
std::vector<uint8_t> formatted(uint32_t kb) {
    std::vector<uint8_t> bytes(kb * 1024ull, 0);
    MemoryDevice device(bytes);
    EXPECT_TRUE(format_volume(device, *format_for_size(kb), "GEOMETRY"));
    return device.bytes();
}

// Each case starts from a disk that mounts and spoils its boot sector, so the refusal can only
// come from the edit.
TEST(FatGeometry, VolumesThatCannotFitTheirDeviceAreNoDosDisks) {
    const std::vector<uint8_t> fixed = formatted(20480);
    // Read from a real 20 MB format, so that the 16-bit case below can ask for exactly one sector
    // less than the formatter chose.
    const uint16_t fat16_sectors = ByteReader(fixed).u16le(BPB_SECTORS_PER_FAT);
    struct Case {
        const char* what;
        uint32_t kb;  // formatted first, then edited
        std::function<void(ByteWriter&)> edit;
    };
    // The edits sit close to the limits: 15 root entries are 480 bytes, less than a sector; 520
    // are 32 and a half sectors; 1,441 sectors are one more than 720 KB holds; 8 FAT sectors hold
    // 2,730 twelve-bit entries, too few for a 1440 KB disk. 32,768 KB is 65,536 sectors, the first
    // size that needs the 32-bit count.
    const Case cases[] = {
        {"128 sectors a cluster, 100 sectors, one FAT, one root entry", 1440,
         [](ByteWriter& b) {
             // One cluster of 128 sectors is already larger than the whole volume of 100.
             b.u8(BPB_SECTORS_PER_CLUSTER, 128);
             b.u16le(BPB_TOTAL_SECTORS_16, 100);
             b.u8(BPB_FAT_COUNT, 1);
             b.u16le(BPB_ROOT_ENTRIES, 1);
         }},
        {"one root entry", 1440, [](ByteWriter& b) { b.u16le(BPB_ROOT_ENTRIES, 1); }},
        {"root folder of 15 entries", 160, [](ByteWriter& b) { b.u16le(BPB_ROOT_ENTRIES, 15); }},
        {"root folder ends part-way into a sector", 20480, [](ByteWriter& b) { b.u16le(BPB_ROOT_ENTRIES, 520); }},
        {"root folder past the volume", 1440, [](ByteWriter& b) { b.u16le(BPB_ROOT_ENTRIES, 0xFFF0); }},
        {"FATs past the volume", 720, [](ByteWriter& b) { b.u16le(BPB_RESERVED_SECTORS, 1440); }},
        {"more sectors than the device", 720, [](ByteWriter& b) { b.u16le(BPB_TOTAL_SECTORS_16, 1441); }},
        {"no room for a data cluster", 1440, [](ByteWriter& b) { b.u16le(BPB_TOTAL_SECTORS_16, 33); }},
        {"twelve-bit FAT too small for the clusters", 1440, [](ByteWriter& b) { b.u16le(BPB_SECTORS_PER_FAT, 8); }},
        {"sixteen-bit FAT too small for the clusters", 20480,
         [fat16_sectors](ByteWriter& b) { b.u16le(BPB_SECTORS_PER_FAT, static_cast<uint16_t>(fat16_sectors - 1)); }},
        {"sectors per cluster not a power of two", 1440, [](ByteWriter& b) { b.u8(BPB_SECTORS_PER_CLUSTER, 3); }},
        {"three FATs", 1440, [](ByteWriter& b) { b.u8(BPB_FAT_COUNT, 3); }},
        {"zero bytes per sector", 1440, [](ByteWriter& b) { b.u16le(BPB_BYTES_PER_SECTOR, 0); }},
        {"zero sectors per cluster", 1440, [](ByteWriter& b) { b.u8(BPB_SECTORS_PER_CLUSTER, 0); }},
        {"zero reserved sectors", 1440, [](ByteWriter& b) { b.u16le(BPB_RESERVED_SECTORS, 0); }},
        {"zero FATs", 1440, [](ByteWriter& b) { b.u8(BPB_FAT_COUNT, 0); }},
        {"zero root entries", 1440, [](ByteWriter& b) { b.u16le(BPB_ROOT_ENTRIES, 0); }},
        {"zero total sectors", 1440, [](ByteWriter& b) { b.u16le(BPB_TOTAL_SECTORS_16, 0); }},
        {"zero 32-bit total sectors", 32768, [](ByteWriter& b) { b.u32le(BPB_TOTAL_SECTORS_32, 0); }},
        {"zero sectors per FAT", 1440, [](ByteWriter& b) { b.u16le(BPB_SECTORS_PER_FAT, 0); }},
        {"zero media descriptor", 1440, [](ByteWriter& b) { b.u8(BPB_MEDIA, 0); }},
        {"media descriptor below F0h", 1440, [](ByteWriter& b) { b.u8(BPB_MEDIA, 0xEF); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<uint8_t> bytes = formatted(c.kb);
        ASSERT_TRUE(mount_bytes(bytes)) << "the disk before the edit";
        ByteWriter boot(bytes);
        c.edit(boot);
        auto mounted = mount_bytes(bytes);
        ASSERT_FALSE(mounted);
        EXPECT_EQ(mounted.error(), DosError::NotDosDisk);
    }
}

TEST(FatGeometry, ClusterCountsWhereTheWidthIsInDoubtAreRefused) {
    // FAT tools give 16-bit entries from 4085 clusters, the library from 4096: in between one
    // volume would be read two ways. Each count has a FAT just large enough for it.
    struct Case {
        uint32_t clusters;
        bool fat16;
        bool mounts;
    };
    // 4,095 appears with both widths, since neither a 12-bit nor a 16-bit FAT settles how such a
    // volume is read. 4,084 and 4,096 are the nearest counts that mount.
    const Case cases[] = {{4084, false, true}, {4085, true, false},  {4090, true, false},
                          {4095, true, false}, {4095, false, false}, {4096, true, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.clusters) + (c.fat16 ? " clusters, 16-bit FAT" : " clusters, 12-bit FAT"));
        BootNumbers n = with_clusters(c.clusters, c.fat16);
        // The device is exactly as long as the volume claims, so its size cannot be the cause of a
        // refusal.
        auto mounted = mount_bytes(raw_volume(n, n.total));
        EXPECT_EQ(mounted.has_value(), c.mounts);
        if (!mounted) {
            EXPECT_EQ(mounted.error(), DosError::NotDosDisk);
        }
    }
    // More clusters than 16-bit entries can number.
    BootNumbers too_many = with_clusters(65525, true);
    // 65,524 is the most clusters FAT16 allows. This volume has one more, 66,070 sectors in all,
    // with a FAT of 256 sectors that does hold every entry.
    auto mounted = mount_bytes(raw_volume(too_many, too_many.total));
    ASSERT_FALSE(mounted);
    EXPECT_EQ(mounted.error(), DosError::NotDosDisk);
}

TEST(FatGeometry, EveryFormatTheFormatterMakesMountsAndPassesFsck) {
    auto dir = lv::test::scratch_dir("fat_geometry_formats");
    // Every diskette, the smallest fixed disk, both sides of the FAT12/FAT16 switch, the
    // first size with 32-bit sector counts and the largest.
    for (uint32_t kb :
         {160u, 180u, 320u, 360u, 720u, 1200u, 1440u, FIXED_DISK_MIN_KB, 2040u, 2100u, 32768u, FIXED_DISK_MAX_KB}) {
        SCOPED_TRACE(kb);
        auto format = format_for_size(kb);
        ASSERT_TRUE(format);
        auto image = dir / ("f" + std::to_string(kb) + ".img");
        ASSERT_TRUE(format_image_file(image, *format, "FORMATTED"));
        auto device = ImageFileDevice::open(image);
        ASSERT_TRUE(device);
        auto volume = mount_fat(*device);
        ASSERT_TRUE(volume) << static_cast<int>(volume.error());
        EXPECT_EQ((*volume)->label().value_or("?"), "FORMATTED");
        std::string report;
        EXPECT_TRUE(fsck_clean(image, &report)) << report;
        // Removed before the next size is made, so the large images do not pile up in the scratch
        // folder.
        fs::remove(image);
    }
    // Every size in between has a format; none outside.
    for (uint32_t kb = FIXED_DISK_MIN_KB; kb < FIXED_DISK_MAX_KB; kb += 4099)
        EXPECT_TRUE(format_for_size(kb)) << kb;
    // Both neighbours of the permitted range, and a value that would wrap if turned into sectors
    // or bytes in 32 bits.
    for (uint32_t kb : {0u, 1u, FIXED_DISK_MIN_KB - 1, FIXED_DISK_MAX_KB + 1, UINT32_MAX})
        EXPECT_FALSE(format_for_size(kb)) << kb;
}

// fsck.fat -n finds nothing to say: it exits 0 even when it would remove a bad label.
bool fsck_silent(const fs::path& image, std::string* report) {
    // A quiet run prints two lines, the program's version and the summary, so a third line is a
    // complaint. fsck_clean() has to run first, as it fills the report counted here; report must
    // not be null.
    return fsck_clean(image, report) && std::count(report->begin(), report->end(), '\n') == 2;
}

// Mounts the image, sets its label and lets the volume go (writing everything through).
Result<void> set_label(const fs::path& image, const std::string& label) {
    // Failures to open or mount come back through the same Result as a refused label, so callers
    // tell them apart by the error code.
    auto device = ImageFileDevice::open(image);
    if (!device)
        return Error(device.error());
    auto volume = mount_fat(*device);
    if (!volume)
        return Error(volume.error());
    return (*volume)->set_label(label);
}

TEST(FatLabels, CharactersNoLabelHoldsAreRefusedAndTheRestPassFsck) {
    // The entry with a NUL inside gives its length, because a plain literal would end at the NUL
    // and become the valid label A. The last one has 12 characters, one more than a label holds.
    const std::string refused[] = {
        "\xC3\xA9",  // é as UTF-8
        "CAF\x82",   // é in code page 437
        "A\xFF",        " LEAD", " ",    "A.B", "A*B", "A?B",  "A\"B",
        "A+B",          "A,B",   "A/B",  "A:B", "A;B", "A<B",  "A=B",
        "A>B",          "A[B",   "A\\B", "A]B", "A|B", "A\tB", std::string("A\0B", 3),
        "TWELVE CHARS",
    };
    const std::string taken[] = {"MY DISK", "A&B'C", "{~}^_-@#$%", "(1)!", "ELEVEN CHRS", "X"};
    auto dir = lv::test::scratch_dir("fat_labels");
    auto image = dir / "label.img";
    ASSERT_TRUE(format_image_file(image, *diskette_format(720), "START"));
    // The whole image is kept, so that a refused label which changed even one byte anywhere shows
    // up.
    auto before = lv::test::read_host_file(image);
    for (const std::string& label : refused) {
        SCOPED_TRACE("refused: " + label);
        auto set = set_label(image, label);
        ASSERT_FALSE(set);
        EXPECT_EQ(set.error(), DosError::AccessDenied);
        EXPECT_EQ(lv::test::read_host_file(image), before) << "nothing was written";
        auto other = dir / "formatted.img";
        EXPECT_FALSE(format_image_file(other, *diskette_format(720), label)) << "the formatter refuses it too";
    }
    // The labels go onto the same image one after another, so each has to replace the one before
    // rather than add a second.
    for (const std::string& label : taken) {
        SCOPED_TRACE("taken: " + label);
        ASSERT_TRUE(set_label(image, label));
        std::string report, listing;
        EXPECT_TRUE(fsck_silent(image, &report)) << report;
        mtools(LV_MDIR, image, "::/", &listing);
        // The label is padded to its full 11 characters: X must be followed by ten spaces, which
        // shows that nothing is left of the 11-character label set just before it.
        EXPECT_NE(listing.find("Volume in drive : is " + label + std::string(11 - label.size(), ' ') + "\n"),
                  std::string::npos)
            << listing;
        auto other = dir / "formatted.img";
        ASSERT_TRUE(format_image_file(other, *diskette_format(720), label));
        EXPECT_TRUE(fsck_silent(other, &report)) << report;
    }
}

}  // namespace
}  // namespace lv::dos::test
