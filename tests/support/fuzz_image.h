#pragma once
// For the disk fuzz targets: the fuzzer's bytes as a disk image, padded with zero sectors up to
// the size its boot sector gives (at most MAX_FUZZ_IMAGE_SECTORS), so that a seed may be an image
// without its empty tail; a boot sector that gives less keeps the input's own length.
#include "platform/dos/fat_layout.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace lv::test {

inline constexpr size_t FUZZ_SECTOR = 512;
inline constexpr size_t MAX_FUZZ_IMAGE_SECTORS = 8192;

inline std::vector<uint8_t> fuzz_disk_image(const uint8_t* data, size_t size) {
    std::vector<uint8_t> bytes(data, data + size);
    size_t sectors = std::max<size_t>(1, (size + FUZZ_SECTOR - 1) / FUZZ_SECTOR);
    if (size >= FUZZ_SECTOR) {
        auto u16 = [&](size_t at) { return static_cast<uint32_t>(data[at] | (data[at + 1] << 8)); };
        uint32_t claimed = u16(lv::dos::fat::BPB_TOTAL_SECTORS_16);
        if (claimed == 0)
            claimed = u16(lv::dos::fat::BPB_TOTAL_SECTORS_32) | (u16(lv::dos::fat::BPB_TOTAL_SECTORS_32 + 2) << 16);
        sectors = std::max<size_t>(sectors, std::min<size_t>(claimed, MAX_FUZZ_IMAGE_SECTORS));
    }
    bytes.resize(sectors * FUZZ_SECTOR, 0);
    return bytes;
}

}  // namespace lv::test
