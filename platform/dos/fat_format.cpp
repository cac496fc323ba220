/*
 * Chooses the geometry of a blank FAT12 or FAT16 volume from its size in KB and writes the
 * volume's metadata to a block device or a new image file. The format pickers yield a plain
 * FatFormat; format_volume then derives the FAT size and width again through the same layout_of,
 * so picker and writer agree. Writing runs in disk order: boot sector, both FATs, root folder,
 * flush. It stops at the first failure and undoes nothing, and the data area is never touched.
 */
#include "platform/dos/fat_format.h"

#include "platform/byte_io.h"
#include "platform/dos/dos_name.h"
#include "platform/dos/fat_layout.h"
#include "platform/dos/volume.h"

#include <fcntl.h>
#include <unistd.h>
#include <cstring>

namespace lv::dos {
using namespace fat;

namespace {

constexpr uint16_t SECTOR = 512;

// sectors_per_fat of 0 means no layout fits; callers test that field before using the others.
struct Layout {
    uint16_t sectors_per_fat = 0;
    uint32_t clusters = 0;
    bool fat16 = false;
};

// The smallest FAT that can map every data cluster left beside it.
Layout layout_of(const FatFormat& f) {
    // Growing the FAT shrinks the data area, so the width and the bytes needed are worked out
    // again for each candidate. For 1440 KB, 8 sectors leave 2849 clusters needing 4277 bytes,
    // more than 4096; 9 leave 2847 needing 4274, which fit in 4608.
    uint32_t root_sectors = (f.root_entries * DIR_ENTRY_BYTES + SECTOR - 1) / SECTOR;
    for (uint32_t spf = 1; spf <= 0xFFFF; ++spf) {
        uint32_t overhead = 1 + 2 * spf + root_sectors;
        if (overhead >= f.total_sectors)
            return {};
        uint32_t clusters = (f.total_sectors - overhead) / f.sectors_per_cluster;
        bool fat16 = clusters > FAT12_MAX_CLUSTERS;
        // The 2 extra entries are the reserved ones before the first cluster. A FAT12 entry takes
        // a byte and a half, rounded up for an odd count.
        uint64_t need = fat16 ? (clusters + 2) * 2ull : ((clusters + 2) * 3ull + 1) / 2;
        if (need <= static_cast<uint64_t>(spf) * SECTOR)
            return Layout{static_cast<uint16_t>(spf), clusters, fat16};
    }
    return {};
}

}  // namespace

std::optional<FatFormat> diskette_format(uint32_t size_kb) {
    struct Row {
        uint32_t kb;
        uint8_t media;
        uint16_t spt, heads;
        uint8_t spc;
        uint16_t root;
    };
    // Each root count fills whole sectors (64, 112 and 224 entries take 4, 7 and 14), as
    // read_fat_geometry demands.
    static const Row rows[] = {
        {160, 0xFE, 8, 1, 1, 64},  {180, 0xFC, 9, 1, 1, 64},    {320, 0xFF, 8, 2, 2, 112},   {360, 0xFD, 9, 2, 2, 112},
        {720, 0xF9, 9, 2, 2, 112}, {1200, 0xF9, 15, 2, 1, 224}, {1440, 0xF0, 18, 2, 1, 224},
    };
    for (const Row& r : rows)
        if (r.kb == size_kb)
            return FatFormat{r.kb, r.kb * 2, r.media, r.spt, r.heads, r.spc, r.root, false};
    return std::nullopt;
}

std::optional<FatFormat> fixed_disk_format(uint32_t size_kb) {
    if (size_kb < FIXED_DISK_MIN_KB || size_kb > FIXED_DISK_MAX_KB)
        return std::nullopt;
    FatFormat f;
    f.size_kb = size_kb;
    f.total_sectors = size_kb * 2;
    f.media = 0xF8;
    f.sectors_per_track = 63;
    f.heads = 16;
    f.root_entries = 512;
    f.fixed = true;
    // Takes the smallest cluster that gives an allowed count. At 2078 KB, one sector per cluster
    // gives 4091 clusters, inside the disputed range, so two are tried and give 2054 with FAT12.
    for (uint32_t spc = 1; spc <= 64; spc *= 2) {
        f.sectors_per_cluster = static_cast<uint8_t>(spc);
        Layout l = layout_of(f);
        if (l.sectors_per_fat == 0)
            return std::nullopt;
        if (l.clusters <= FAT16_MAX_CLUSTERS &&
            (l.clusters <= FAT12_MAX_CLUSTERS || l.clusters > LIBRARY_FAT12_MAX_CLUSTERS))
            return f;
    }
    return std::nullopt;
}

std::optional<FatFormat> format_for_size(uint32_t size_kb) {
    // Diskettes go first because their sizes also lie in the fixed disk range: 720 KB would
    // otherwise become a fixed disk.
    if (auto d = diskette_format(size_kb))
        return d;
    return fixed_disk_format(size_kb);
}

Result<void> format_volume(BlockDevice& device, const FatFormat& f, const std::string& label, uint32_t serial) {
    if (device.sector_size() != SECTOR || device.sector_count() < f.total_sectors)
        return Error(DosError::SectorNotFound);
    // Cluster count limits are enforced in fixed_disk_format, not here, so a FatFormat built by
    // hand must respect them itself.
    Layout l = layout_of(f);
    auto given = label_name(label);
    if (l.sectors_per_fat == 0 || (!label.empty() && !given))
        return Error(DosError::InvalidData);
    // The fallback only gives the variable a value; with an empty label these bytes are never
    // written.
    const FcbName name = given.value_or(to_fcb_name(""));

    std::vector<uint8_t> sector(SECTOR, 0);
    ByteWriter boot(sector);
    // The short jump counts from offset 2, so 3Ch lands on 62, right after the file system type.
    // The stub below must stay at that offset.
    const uint8_t jump[3] = {0xEB, 0x3C, 0x90};
    boot.bytes(BOOT_JUMP, jump);
    boot.bytes(BOOT_OEM, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>("LORVANE "), 8));
    boot.u16le(BPB_BYTES_PER_SECTOR, SECTOR);
    boot.u8(BPB_SECTORS_PER_CLUSTER, f.sectors_per_cluster);
    boot.u16le(BPB_RESERVED_SECTORS, 1);
    boot.u8(BPB_FAT_COUNT, 2);
    boot.u16le(BPB_ROOT_ENTRIES, f.root_entries);
    // Just one of the two total fields is nonzero. A 32768 KB disk has 65536 sectors, so this one
    // holds 0 and readers turn to the 32-bit field.
    boot.u16le(BPB_TOTAL_SECTORS_16, f.total_sectors > 0xFFFF ? 0 : static_cast<uint16_t>(f.total_sectors));
    boot.u8(BPB_MEDIA, f.media);
    boot.u16le(BPB_SECTORS_PER_FAT, l.sectors_per_fat);
    boot.u16le(BPB_SECTORS_PER_TRACK, f.sectors_per_track);
    boot.u16le(BPB_HEADS, f.heads);
    boot.u32le(BPB_HIDDEN_SECTORS, 0);
    boot.u32le(BPB_TOTAL_SECTORS_32, f.total_sectors > 0xFFFF ? f.total_sectors : 0);
    boot.u8(EBPB_DRIVE_NUMBER, f.fixed ? 0x80 : 0x00);
    boot.u8(EBPB_SIGNATURE, EXTENDED_BOOT_SIGNATURE);
    boot.u32le(EBPB_SERIAL, serial);
    const char* no_name = "NO NAME    ";
    boot.bytes(EBPB_LABEL,
               std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(label.empty() ? no_name : name.data()), 11));
    boot.bytes(EBPB_FS_TYPE,
               std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(l.fat16 ? "FAT16   " : "FAT12   "), 8));
    // A boot program that hands over to the next boot device: this disk starts no system.
    const uint8_t stub[2] = {0xCD, 0x18};
    boot.bytes(62, stub);
    boot.u8(BOOT_SIGNATURE, 0x55);
    boot.u8(BOOT_SIGNATURE + 1, 0xAA);
    auto done = device.write(0, sector);
    if (!done)
        return done;

    // Must round as layout_of does, or the root folder and the data area would no longer meet.
    uint32_t root_sectors = (f.root_entries * DIR_ENTRY_BYTES + SECTOR - 1) / SECTOR;
    for (uint32_t copy = 0; copy < 2; ++copy) {
        for (uint32_t s = 0; s < l.sectors_per_fat; ++s) {
            std::fill(sector.begin(), sector.end(), 0);
            if (s == 0) {
                // Entries 0 and 1: the media descriptor and an end-of-chain mark.
                sector[0] = f.media;
                sector[1] = 0xFF;
                sector[2] = 0xFF;
                // Two FAT12 entries fill three bytes, two FAT16 entries four. A fourth FFh on
                // FAT12 would mark cluster 2 as partly used.
                if (l.fat16)
                    sector[3] = 0xFF;
            }
            // On a 1440 KB diskette the copies occupy sectors 1 to 9 and 10 to 18, and the root
            // folder starts at 19.
            done = device.write(1 + copy * l.sectors_per_fat + s, sector);
            if (!done)
                return done;
        }
    }
    uint32_t root_start = 1 + 2u * l.sectors_per_fat;
    for (uint32_t s = 0; s < root_sectors; ++s) {
        // Zeroed entries read as the end of the directory, so old names vanish even when no label
        // is written.
        std::fill(sector.begin(), sector.end(), 0);
        if (s == 0 && !label.empty()) {
            ByteWriter entry(sector);
            entry.bytes(DIR_NAME, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(name.data()), 11));
            entry.u8(DIR_ATTRIBUTES, ATTR_VOLUME);
            entry.u16le(DIR_DATE, pack_date(1980, 1, 1));
        }
        done = device.write(root_start + s, sector);
        if (!done)
            return done;
    }
    return device.flush();
}

Result<void> format_image_file(const std::filesystem::path& path, const FatFormat& f, const std::string& label,
                               uint32_t serial) {
    // A label that cannot be written leaves the file as it was.
    if (!label.empty() && !label_name(label))
        return Error(DosError::InvalidData);
    // Truncation drops the old contents here, so a later failure leaves the file changed.
    int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return Error(DosError::PathNotFound);
    // Growing from empty makes the whole image read as zeros, including the data area that
    // format_volume skips.
    bool sized = ::ftruncate(fd, static_cast<off_t>(f.total_sectors) * SECTOR) == 0;
    ::close(fd);
    if (!sized)
        return Error(DosError::DiskFull);
    auto device = ImageFileDevice::open(path);
    if (!device)
        return Error(device.error());
    return format_volume(**device, f, label, serial);
}

}  // namespace lv::dos
