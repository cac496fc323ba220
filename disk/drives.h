#pragma once
// What kind of disk sits behind each drive letter, and the line of text and icon that a
// drive listing shows for it (A:MYDISK, B:No disk, C:WORK).
//
// No single DOS service tells a drive's kind, so several sources are asked in a fixed order:
// the BIOS equipment word (how many diskette drives), the block-device IOCTL (removable or
// fixed, local or remote), a free-space query under the library's own critical-error
// handler (is a fixed drive usable, and small enough for 16-bit sector numbers), and the
// boot sector (is there a diskette, which format, is it one of the backup disks).
//
// The drive type table keeps one byte per drive letter: the type in the low 7 bits, in bit 7
// the flag for no absolute sector access, FFh for not yet probed. Fixed and network drives
// are probed once; removable drives are classified again from their boot sector at every
// call, because the disk may have been changed. Drive numbers are zero-based (0 = A).
#include <cstddef>
#include <cstdint>

#include "core/resource_ids.h"
#include "platform/win_types.h"

// Disk types, the results of LVGETDISKTYPE.
inline constexpr WORD DISK_NONE = 0;           // no usable drive
inline constexpr WORD DISK_DISKETTE = 1;       // removable, readable disk of a known format
inline constexpr WORD DISK_NO_DISK = 2;        // removable, no disk in the drive
inline constexpr WORD DISK_UNREADABLE = 3;     // removable, unreadable or unknown format
inline constexpr WORD DISK_FIXED = 4;          // fixed disk
inline constexpr WORD DISK_NETWORK = 5;        // network drive
inline constexpr WORD DISK_NO_SUCH_DRIVE = 6;  // the letter is past the last drive
inline constexpr WORD DISK_BACKUP_FIRST = 7;   // first disk of a backup set
inline constexpr WORD DISK_BACKUP_OTHER = 8;   // other disk of a backup set

// Bits of a drive type table byte.
inline constexpr BYTE DRIVE_TYPE_MASK = 0x7F;
inline constexpr BYTE DRIVE_NO_ABSOLUTE_ACCESS = 0x80;
inline constexpr BYTE DRIVE_NOT_PROBED = 0xFF;

// Icon ids of LVGETIDANDTEXTFORDRIVE (icon resources of the library).
inline constexpr INT16 ICON_NONE = 0;            // no usable drive; no text is made
inline constexpr INT16 ICON_NO_SUCH_DRIVE = -1;  // or no memory; no text is made

// The boot sector buffer LVGETDISKTYPE and LVGETIDANDTEXTFORDRIVE use.
inline constexpr size_t BOOT_BUFFER_SIZE = 1024;
// The text buffer LVGETIDANDTEXTFORDRIVE writes.
inline constexpr size_t DRIVE_TEXT_SIZE = 16;

extern "C" {

// The disk type (DISK_*) of `drive` (low byte used). `boot_buffer` (BOOT_BUFFER_SIZE bytes)
// receives the boot sector of a removable drive; null makes the call use a buffer of its own.
// Creates the drive type table on its first call and records the probe's type and flag.
WORD LVGETDISKTYPE(WORD drive, BYTE* boot_buffer);

// Non-zero (1000h) when DOS reports `drive` as remote, 0 otherwise.
WORD LVISNETWORKDRIVE(WORD drive);

// The icon id (ICON_*) of `drive` (low byte used) and, for every type but 0 and 6, its line
// of text in `text` (at least DRIVE_TEXT_SIZE bytes): "A:MYDISK", "A:No disk",
// "A:Unformatted", "A:MONTHLY 003". Returns ICON_NO_SUCH_DRIVE without text when no buffer
// can be had.
INT16 LVGETIDANDTEXTFORDRIVE(WORD drive, char* text);

// Probes the fixed drive `drive` with a free-space query under CRITERRHANDLER. Returns 1 when
// the drive is usable, setting *no_absolute_access to 1 when it has more than 65535 sectors
// (and to 0 otherwise); 0 after a critical error.
WORD PROBEFIXEDDRIVE(WORD drive, WORD* no_absolute_access);

// The format of a diskette's boot sector (BOOT_BUFFER_SIZE bytes or at least 32): media
// descriptor in the low word and size in KB in the high word when the pair is one of the
// known diskette formats, 0 otherwise.
DWORD FLOPPYFORMAT(const BYTE* boot_sector);

}  // extern "C"

namespace lv::disk {

// The drive type table byte of `drive`: DRIVE_NOT_PROBED before its first probe or before
// the table exists, and for drives past its end.
BYTE drive_table_byte(WORD drive);

// Forgets the drive type table, as unloading the library does. For tests that start a new PC.
void forget_drive_types();

}  // namespace lv::disk
