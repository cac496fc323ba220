#pragma once
// The FAT12/FAT16 file system read and edited by absolute sectors (LVABSDISKREADWRITE), for
// the two operations DOS offers no service for: moving a folder within a drive by moving its
// directory entry, and giving a copied folder its source's date and time. After every direct
// write the caller (or SETFOLDERDATETIME itself) calls LVDISCARDFAT, because DOS may hold the
// old sectors or FAT in its buffers.
//
// The library keeps no copy of the FAT: each lookup reads the sectors it needs afresh into a
// buffer of its caller that holds at least one sector (callers allocate 1024 bytes, or one
// sector after reading the sector size). Sector numbers are 16-bit, so only volumes of at most
// 65535 sectors are handled; the drive type table marks other drives, and callers test
// LVCANREADABSSECTORS first.
//
// Parameter copy: the 17 bytes at boot-sector offsets 11 to 27, used at (boot offset - 11):
//   boot offset  copy offset  width  field
//   11           0            16     bytes per sector
//   13           2            8      sectors per cluster
//   14           3            16     reserved sectors (before the first FAT)
//   16           5            8      number of FATs
//   17           6            16     root directory entries
//   19           8            16     total sectors
//   21           10           8      media descriptor
//   22           11           16     sectors per FAT
//   24           13           16     sectors per track
//   26           15           16     heads
//
// Directory entries and the rest of the boot sector: platform/dos/fat_layout.h.
#include <cstddef>
#include <cstdint>

#include "platform/dos/fat_layout.h"
#include "platform/win_types.h"

inline constexpr size_t FAT_PARAMS_SIZE = 17;
inline constexpr size_t FAT_PARAMS_BOOT_OFFSET = lv::dos::fat::BPB_BYTES_PER_SECTOR;
inline constexpr size_t FAT_SECTOR_BUFFER_SIZE = 1024;

extern "C" {

// The starting cluster of the folder `path` (drive letter, colon, backslash, folders) on
// `drive` (zero-based); 0 for the root (a bare "C:" or "C:\"). The root directory spans
// sectors first_root_sector up to first_data_sector. Returns 0 as well when a component is
// not found, or when the layout in `params` cannot be right.
WORD LVINITIALDIRCLUST(const char* path, WORD drive, WORD first_root_sector, WORD first_data_sector, const BYTE* params,
                       BYTE* sector_buffer);

// The starting cluster of the entry whose 11-character name (blank-padded name and extension,
// zero-terminated) is `name11`, in the directory that spans sectors first_sector up to
// end_sector; a directory in the data area is followed along its cluster chain. Volume labels
// are skipped; a file matches as well as a folder. Returns 0 when there is no such entry.
WORD LVFINDDIRCLUSTER(WORD drive, const char* name11, WORD first_sector, WORD end_sector, WORD first_data_sector,
                      const BYTE* params, BYTE* sector_buffer);

// The next cluster after `cluster` in its chain, read from the first FAT; 0 at the end of the
// chain, and for a cluster or link outside the volume's clusters.
WORD LVGETNEXTCLUSTER(WORD drive, WORD cluster, const BYTE* params, BYTE* sector_buffer);

// Tells DOS to re-read `drive` (zero-based) at its next access by setting the not-yet-
// accessed flag of its drive parameter block. Returns 1 done, 0 when DOS has no drive
// parameter block for it.
WORD LVDISCARDFAT(WORD drive);

// 1 when the library may use absolute sector access on `drive` (zero-based, low byte), 0 when
// not; probes the drive first when its type is not yet known.
WORD LVCANREADABSSECTORS(WORD drive);

// The logical sector that holds the directory entry of the full path `path`, with the entry's
// byte offset in that sector stored through `entry_offset`; 0 (and offset 0) when not found.
// `sector_buffer` holds at least one sector and is left holding the found sector.
WORD FINDDIRENTRY(const char* path, WORD* entry_offset, BYTE* sector_buffer);

// The sector of the first free slot (never used or deleted) in the folder `folder` (a full path;
// "C:" or "C:\" for the root), with the slot's byte offset through `entry_offset` and the
// folder's starting cluster (0 for the root) through `folder_cluster`; 0 when the folder is full
// (its last cluster has no free slot) or not found. `sector_buffer` is left holding that sector.
WORD FINDFREEDIRSLOT(const char* folder, WORD* entry_offset, WORD* folder_cluster, BYTE* sector_buffer);

// The logical sector where cluster `cluster` of `drive` (zero-based) begins; 0 for a cluster
// outside the volume.
WORD FIRSTSECTOROFCLUSTER(WORD drive, WORD cluster, BYTE* sector_buffer);

// Sets the date and time (DOS packed) in the directory entry of the folder `folder`, then
// makes DOS re-read the drive. Does nothing on a drive without absolute sector access, or
// when the entry is not found.
void SETFOLDERDATETIME(const char* folder, WORD date, WORD time);

}  // extern "C"
