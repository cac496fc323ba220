#pragma once
// The formatter for blank FAT volumes: every standard diskette format and fixed disks of a
// given size, with a volume label. It never makes a volume of 4085 to 4095 clusters, where the
// FAT tools (12-bit below 4085) and the library (12-bit up to 4095) would read it differently.
#include "platform/dos/block_device.h"

#include <filesystem>
#include <optional>
#include <string>

namespace lv::dos {

struct FatFormat {
    uint32_t size_kb = 0;
    uint32_t total_sectors = 0;
    uint8_t media = 0;
    uint16_t sectors_per_track = 0;
    uint16_t heads = 0;
    uint8_t sectors_per_cluster = 0;
    uint16_t root_entries = 0;
    bool fixed = false;
};

// The diskette format of `size_kb` (160, 180, 320, 360, 720, 1200, 1440), else nullopt.
std::optional<FatFormat> diskette_format(uint32_t size_kb);
// The sizes of fixed disk the formatter makes: from 64 KB to the largest that 65,524 clusters
// of 32 KB and their FATs fill.
inline constexpr uint32_t FIXED_DISK_MIN_KB = 64;
inline constexpr uint32_t FIXED_DISK_MAX_KB = 2097072;
// A fixed disk (media F8h) of `size_kb` from FIXED_DISK_MIN_KB to FIXED_DISK_MAX_KB: FAT16
// wherever the size allows more than 4095 clusters, FAT12 with at most 4084 below that.
std::optional<FatFormat> fixed_disk_format(uint32_t size_kb);
// The format for a size: a diskette size from the table, otherwise a fixed disk.
std::optional<FatFormat> format_for_size(uint32_t size_kb);

// Writes an empty volume over the first sectors of `device` (boot sector, both FATs, root
// folder, label). The device must have at least format.total_sectors sectors; a label that no
// label can hold (label_name) is refused with InvalidData before anything is written.
Result<void> format_volume(BlockDevice& device, const FatFormat& format, const std::string& label,
                           uint32_t serial = 0x4C560001);
// Creates (or replaces) an image file of exactly the format's size and formats it.
Result<void> format_image_file(const std::filesystem::path& path, const FatFormat& format, const std::string& label,
                               uint32_t serial = 0x4C560001);

}  // namespace lv::dos
