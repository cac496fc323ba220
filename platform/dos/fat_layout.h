#pragma once
// On-disk layout of FAT12/FAT16 volumes, as named byte offsets read and written through
// ByteReader/ByteWriter (never as packed structs).
//
// Boot sector (logical sector 0):
//   offset size  field
//   0      3     jump instruction (EB xx 90)
//   3      8     OEM name
//   11     2     bytes per sector
//   13     1     sectors per cluster (a power of two)
//   14     2     reserved sectors before the first FAT (at least 1)
//   16     1     number of FATs (1 or 2)
//   17     2     root directory entries
//   19     2     total sectors (0: the 32-bit count at 32 holds it)
//   21     1     media descriptor
//   22     2     sectors per FAT
//   24     2     sectors per track
//   26     2     heads
//   28     4     hidden sectors
//   32     4     total sectors when more than 65,535
//   36     1     drive number (00h diskette, 80h fixed disk)
//   38     1     extended boot signature 29h: the next three fields are valid
//   39     4     volume serial number
//   43     11    volume label
//   54     8     file system type ("FAT12   ", "FAT16   ")
//   510    2     55h AAh
//
// Directory entry (32 bytes):
//   0 8 name (blank padded; 00h = end of directory, E5h = deleted, 05h = a name starting E5h)
//   8 3 extension   11 1 attributes   22 2 time   24 2 date   26 2 first cluster   28 4 size
#include <cstddef>
#include <cstdint>

namespace lv::dos::fat {

inline constexpr size_t BOOT_JUMP = 0;
inline constexpr size_t BOOT_OEM = 3;
inline constexpr size_t BPB_BYTES_PER_SECTOR = 11;
inline constexpr size_t BPB_SECTORS_PER_CLUSTER = 13;
inline constexpr size_t BPB_RESERVED_SECTORS = 14;
inline constexpr size_t BPB_FAT_COUNT = 16;
inline constexpr size_t BPB_ROOT_ENTRIES = 17;
inline constexpr size_t BPB_TOTAL_SECTORS_16 = 19;
inline constexpr size_t BPB_MEDIA = 21;
inline constexpr size_t BPB_SECTORS_PER_FAT = 22;
inline constexpr size_t BPB_SECTORS_PER_TRACK = 24;
inline constexpr size_t BPB_HEADS = 26;
inline constexpr size_t BPB_HIDDEN_SECTORS = 28;
inline constexpr size_t BPB_TOTAL_SECTORS_32 = 32;
inline constexpr size_t EBPB_DRIVE_NUMBER = 36;
inline constexpr size_t EBPB_SIGNATURE = 38;
inline constexpr size_t EBPB_SERIAL = 39;
inline constexpr size_t EBPB_LABEL = 43;
inline constexpr size_t EBPB_FS_TYPE = 54;
inline constexpr size_t BOOT_SIGNATURE = 510;
inline constexpr uint8_t EXTENDED_BOOT_SIGNATURE = 0x29;
// Media descriptors start at F0h (3.5-inch diskettes); a lower byte is no DOS disk.
inline constexpr uint8_t MEDIA_LOWEST = 0xF0;

inline constexpr size_t DIR_NAME = 0;
inline constexpr size_t DIR_ATTRIBUTES = 11;
inline constexpr size_t DIR_TIME = 22;
inline constexpr size_t DIR_DATE = 24;
inline constexpr size_t DIR_FIRST_CLUSTER = 26;
inline constexpr size_t DIR_SIZE = 28;
inline constexpr size_t DIR_ENTRY_BYTES = 32;

inline constexpr uint8_t DIR_END = 0x00;
inline constexpr uint8_t DIR_DELETED = 0xE5;
inline constexpr uint8_t DIR_E5_NAME = 0x05;
inline constexpr uint8_t ATTR_LONG_NAME = 0x0F;  // pieces of long names written by later systems

// FAT12 volumes have fewer than 4085 clusters (the rule of every FAT tool); the library's own
// rule gives 12-bit entries up to 4095. Neither the formatter nor the driver takes a volume of
// 4085 to 4095 clusters, where the two would disagree.
inline constexpr uint32_t FAT12_MAX_CLUSTERS = 4084;
inline constexpr uint32_t LIBRARY_FAT12_MAX_CLUSTERS = 4095;
inline constexpr uint32_t FAT16_MAX_CLUSTERS = 65524;
inline constexpr uint16_t FAT12_EOC = 0x0FFF;
inline constexpr uint16_t FAT16_EOC = 0xFFFF;
inline constexpr uint16_t FAT12_BAD = 0x0FF7;
inline constexpr uint16_t FAT16_BAD = 0xFFF7;
inline constexpr uint32_t FIRST_CLUSTER = 2;

}  // namespace lv::dos::fat
