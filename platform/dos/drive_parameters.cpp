// The DOS 3 drive parameter block that INT 21h 32h hands out (32 bytes):
//   0 drive (0 = A)            1 unit within its driver      2 bytes per sector (16)
//   4 sectors per cluster - 1  5 cluster-to-sector shift     6 reserved sectors (16)
//   8 number of FATs           9 root entries (16)          11 first data sector (16)
//  13 highest cluster (16)    15 sectors per FAT (8)         16 first root sector (16)
//  18 driver header (far)     22 media descriptor           23 access flag: FFh = re-read
//  24 next block (far)        28 cluster to search from     30 free clusters (FFFFh unknown)
// A program sets byte 23 to FFh to make DOS read the medium again at its next access.
#include "platform/byte_io.h"
#include "platform/dos/detail/pc_state.h"
#include "platform/dos/fat_volume.h"

namespace lv::dos {

inline constexpr size_t DPB_DRIVE = 0;
inline constexpr size_t DPB_UNIT = 1;
inline constexpr size_t DPB_BYTES_PER_SECTOR = 2;
inline constexpr size_t DPB_CLUSTER_MASK = 4;
inline constexpr size_t DPB_CLUSTER_SHIFT = 5;
inline constexpr size_t DPB_RESERVED = 6;
inline constexpr size_t DPB_FATS = 8;
inline constexpr size_t DPB_ROOT_ENTRIES = 9;
inline constexpr size_t DPB_FIRST_DATA = 11;
inline constexpr size_t DPB_HIGHEST_CLUSTER = 13;
inline constexpr size_t DPB_SECTORS_PER_FAT = 15;
inline constexpr size_t DPB_FIRST_ROOT = 16;
inline constexpr size_t DPB_MEDIA = 22;
inline constexpr size_t DPB_ACCESS_FLAG = 23;
inline constexpr size_t DPB_FREE_SEARCH = 28;
inline constexpr size_t DPB_FREE_CLUSTERS = 30;

void fill_drive_parameters(Pc& pc, uint8_t drive, std::span<uint8_t> dpb) {
    ByteWriter w(dpb);
    std::fill(dpb.begin(), dpb.end(), 0);
    w.u8(DPB_DRIVE, drive);
    w.u8(DPB_UNIT, drive);
    w.u16le(DPB_FREE_CLUSTERS, 0xFFFF);
    auto device = pc.device(drive);
    if (!device)
        return;
    std::vector<uint8_t> boot(device->sector_size());
    if (!device->read(0, boot))
        return;
    auto g = read_fat_geometry(boot, device->sector_size(), device->sector_count());
    if (!g)
        return;
    uint8_t shift = 0;
    while ((1u << shift) < g->sectors_per_cluster)
        ++shift;
    w.u16le(DPB_BYTES_PER_SECTOR, g->bytes_per_sector);
    w.u8(DPB_CLUSTER_MASK, static_cast<uint8_t>(g->sectors_per_cluster - 1));
    w.u8(DPB_CLUSTER_SHIFT, shift);
    w.u16le(DPB_RESERVED, g->reserved_sectors);
    w.u8(DPB_FATS, g->fat_count);
    w.u16le(DPB_ROOT_ENTRIES, g->root_entries);
    w.u16le(DPB_FIRST_DATA, static_cast<uint16_t>(g->data_start));
    w.u16le(DPB_HIGHEST_CLUSTER, static_cast<uint16_t>(g->last_cluster()));
    w.u8(DPB_SECTORS_PER_FAT, static_cast<uint8_t>(std::min<uint16_t>(g->sectors_per_fat, 0xFF)));
    w.u16le(DPB_FIRST_ROOT, static_cast<uint16_t>(g->root_start));
    w.u8(DPB_MEDIA, g->media);
    w.u8(DPB_ACCESS_FLAG, 0);
    w.u16le(DPB_FREE_SEARCH, 2);
    auto vol = pc.volume(drive);
    if (vol)
        if (auto space = (*vol)->space())
            w.u16le(DPB_FREE_CLUSTERS, space->free_clusters);
}

}  // namespace lv::dos
