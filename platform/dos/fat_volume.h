#pragma once
// The FAT12/FAT16 file system driver on a block device. Every number read from the disk is
// checked before use: a boot sector that cannot describe a volume on its device is refused, and
// a cluster chain that leaves 2..last cluster, runs into a free or bad cluster, is longer than
// the volume has clusters, or shares a cluster with another chain (cross-link) is broken: the
// call fails with GeneralFailure and nothing is written.
//
// Writes go through at once, in an order that leaves lost clusters rather than cross-links
// if a write fails midway: data first, then both FAT copies (kept the same), then the
// directory entry; deletes clear the entry first and free the chain afterwards.
#include "platform/dos/block_device.h"
#include "platform/dos/volume.h"

#include <functional>
#include <utility>

namespace lv::dos {

// The packed time and date stamped on what the driver creates.
using FatClock = std::function<std::pair<uint16_t, uint16_t>()>;

// Layout of a mounted volume, from its boot sector.
struct FatGeometry {
    uint16_t bytes_per_sector = 0;
    uint8_t sectors_per_cluster = 0;
    uint16_t reserved_sectors = 0;
    uint8_t fat_count = 0;
    uint16_t root_entries = 0;
    uint32_t total_sectors = 0;
    uint8_t media = 0;
    uint16_t sectors_per_fat = 0;
    uint32_t root_start = 0;
    uint32_t root_sectors = 0;
    uint32_t data_start = 0;
    uint32_t clusters = 0;  // data clusters, numbered 2..clusters+1
    bool fat16 = false;

    uint32_t last_cluster() const { return clusters + 1; }
    uint32_t cluster_bytes() const { return static_cast<uint32_t>(bytes_per_sector) * sectors_per_cluster; }
    uint32_t cluster_sector(uint32_t cluster) const { return data_start + (cluster - 2) * sectors_per_cluster; }
};

// Reads the layout from a boot sector; NotDosDisk when a field is zero, not a power of two
// where it must be, or describes more sectors than the device has or a FAT too small.
Result<FatGeometry> read_fat_geometry(std::span<const uint8_t> boot, uint16_t device_sector_size,
                                      uint32_t device_sectors);

// The FAT volume of a fixed-disk image: the whole device when sector 0 is a FAT boot sector;
// otherwise, when sector 0 is a partition table (55h AAh), the first primary partition of a FAT
// type (01h, 04h, 06h, 0Eh) whose sectors lie on the device; otherwise the device unchanged.
std::shared_ptr<BlockDevice> fat_partition_of(std::shared_ptr<BlockDevice> disk);

// Mounts the volume on `device`: checks its boot sector and loads its first FAT (the second
// where a sector of the first cannot be read). Fails with NotDosDisk or the device's error.
Result<std::shared_ptr<Volume>> mount_fat(std::shared_ptr<BlockDevice> device, FatClock clock = {});

}  // namespace lv::dos
