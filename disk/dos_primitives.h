#pragma once
// The library's lowest layer: one small function per MS-DOS or BIOS service. Each loads the
// service's registers, issues the interrupt through the simulated PC (platform/dos/registers.h)
// and turns what the service leaves into a result by a rule of its own; the rules differ from
// primitive to primitive and callers depend on them, so every declaration states its rule.
//
// No primitive keeps state. What they touch belongs to DOS: the current drive, each drive's
// current folder, the program's disk transfer area (which holds a running file search) and
// open file handles. Integers are 16 bits; pointers are native where the 16-bit interface takes
// far pointers.
//
// Drive numbers come in two conventions, fixed per function:
//   zero-based     0 = A, 1 = B, 2 = C, ...
//   default-based  0 = the current drive, 1 = A, 2 = B, ...
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/dos/int21.h"
#include "platform/dos/registers.h"
#include "platform/dos/volume.h"
#include "platform/win_types.h"

// Attribute bits of directory entries and of FINDRECORD.attribute().
inline constexpr WORD ATTR_READ_ONLY = lv::dos::ATTR_READ_ONLY;
inline constexpr WORD ATTR_HIDDEN = lv::dos::ATTR_HIDDEN;
inline constexpr WORD ATTR_SYSTEM = lv::dos::ATTR_SYSTEM;
inline constexpr WORD ATTR_VOLUME_LABEL = lv::dos::ATTR_VOLUME;
inline constexpr WORD ATTR_FOLDER = lv::dos::ATTR_DIRECTORY;
inline constexpr WORD ATTR_ARCHIVE = lv::dos::ATTR_ARCHIVE;
// Every kind of entry (mask for LVFILESDIR): read-only, hidden, system, label, folder, archive.
inline constexpr WORD ATTR_ALL = lv::dos::ATTR_ALL;

// LVFILESDIR modes.
inline constexpr WORD FILES_FIRST = 0;
inline constexpr WORD FILES_NEXT = 1;

// LVREAD and LVWRITE answer this on failure.
inline constexpr WORD LV_IO_FAILED = 0xFFFF;
// LVDISKSPACE answers this for a drive that does not exist.
inline constexpr WORD LV_INVALID_DRIVE = 0xFFFF;

// FINDRECORD: 23 bytes filled by LVFILESDIR, the tail of the find data in the transfer area
// (transfer-area bytes 21 to 42) with the attribute byte widened to a word. Little-endian:
//   offset  width  field
//   0       16     attribute, zero-extended from the DOS attribute byte
//   2       16     time of last write, packed: bits 15-11 hour, 10-5 minute, 4-0 seconds / 2
//   4       16     date of last write, packed: bits 15-9 years since 1980, 8-5 month, 4-0 day
//   6       32     size in bytes (0 for folders and labels)
//   10      13     8.3 name as DOS returns it (upper case, no path), zero-terminated
// The 32 bits at offset 2 (time low, date high) are the date-time LVSETFILEDATETIME takes.
inline constexpr size_t FINDRECORD_SIZE = 23;
inline constexpr size_t FIND_ATTRIBUTE = 0;
inline constexpr size_t FIND_TIME = 2;
inline constexpr size_t FIND_DATE = 4;
inline constexpr size_t FIND_SIZE = 6;
inline constexpr size_t FIND_NAME = 10;
inline constexpr size_t FIND_NAME_LENGTH = 13;

struct FINDRECORD {
    BYTE bytes[FINDRECORD_SIZE];

    // Field readers, little-endian, straight from the bytes.
    WORD attribute() const;
    WORD time() const;
    WORD date() const;
    DWORD size() const;
    DWORD date_time() const;  // time in the low word, date in the high word
    // The name up to its terminator (at most 12 characters).
    std::string name() const;
};
static_assert(sizeof(FINDRECORD) == FINDRECORD_SIZE);

// SEARCHSTATE: the first 21 bytes of the transfer area after a find-first or find-next; DOS
// continues a search from them. Opaque to the library: saved before a nested search of a
// subfolder (LVSAVEDTA) and put back before the parent's next find-next (LVRESTOREDTA).
inline constexpr size_t SEARCHSTATE_SIZE = lv::dos::DTA_STATE_BYTES;
struct SEARCHSTATE {
    BYTE bytes[SEARCHSTATE_SIZE];
};
static_assert(sizeof(SEARCHSTATE) == SEARCHSTATE_SIZE);

// DATERECORD: 6 bytes filled by LVGETSYSTEMDATE. Seconds are not kept: `zero` is always 0.
struct DATERECORD {
    BYTE year_since_1900;  // the year 2000 is 100
    BYTE month;            // 1-12
    BYTE day;              // 1-31
    BYTE hour;             // 0-23
    BYTE minute;           // 0-59
    BYTE zero;
};
static_assert(sizeof(DATERECORD) == 6);

extern "C" {

// ---- Exported primitives ---------------------------------------------------------------

// The number of logical drive letters, found by selecting the current drive again (INT 21h
// 19h, then 0Eh reports the count in AL). The current drive does not change.
WORD LVDRIVECOUNT(void);

// One step of a directory search: mode FILES_FIRST starts one (INT 21h 4Eh with `pattern`,
// wildcards allowed, and the attribute `mask`), FILES_NEXT continues the search held in the
// transfer area (4Fh; pattern and mask are ignored). Returns 1 with `record` filled when an entry
// was found, 0 when there are no (more) entries or the service failed; `record` is then left
// as it was. Success is judged by AL = 0, which is what the clients test.
WORD LVFILESDIR(const char* pattern, WORD mode, WORD mask, FINDRECORD* record);

// The current drive, zero-based (INT 21h 19h).
WORD LVCURRENTDRIVE(void);

// Writes the current folder of `drive` (default-based) into `buffer` (at least 64 bytes),
// without drive letter or leading backslash, zero-terminated, empty for the root (INT 21h
// 47h). The result is AX as the service leaves it and has no defined meaning.
WORD LVGETCURRENTDIR(WORD drive, char* buffer);

// Reads (write = 0) or writes (write = 1) exactly one sector: logical sector `sector` of
// `drive` (zero-based) into or from `buffer`, which holds at least one sector (INT 25h/26h).
// Returns 0 on success, otherwise AX as DOS returns it: low byte the critical-error code
// (0 write-protected, 1 unknown unit, 2 not ready, 4 data error, 6 seek error, 7 unknown
// media, 8 sector not found, 10 write fault, 11 read fault, 12 general failure), high byte
// the BIOS status. Sectors above 65535 cannot be addressed.
WORD LVABSDISKREADWRITE(WORD write, WORD sector, WORD drive, void* buffer);

// The BIOS equipment word unchanged (INT 11h): bit 0 diskette drives present, bits 7-6
// number of diskette drives minus 1.
WORD LVEQUIPMENTLIST(void);

// Fills `date` from the system clock (INT 21h 2Ah and 2Ch). Returns 0.
WORD LVGETSYSTEMDATE(DATERECORD* date);

// Makes `path` the current folder of its drive (INT 21h 3Bh). Returns 0 or a DOS error code.
WORD LVCHANGEDIRECTORY(const char* path);

// Makes `drive` (zero-based) the current drive (INT 21h 0Eh). The low byte of the result is
// the number of logical drives; the high byte is not defined.
WORD LVSELECTCURRENTDRIVE(WORD drive);

// The segment of the current program segment prefix (INT 21h 62h, BX).
WORD LVGETPSPADDRESS(void);

// Sets the date and time of the open file `handle` (INT 21h 5701h); `date_time` carries the
// packed time in its low word and the packed date in its high word, as FINDRECORD holds them.
// Returns AX as the service leaves it; no caller relies on it.
WORD LVSETFILEDATETIME(WORD handle, DWORD date_time);

// Reads up to `count` bytes from `handle` (INT 21h 3Fh). Returns the bytes read (0 at the
// end of the file) or LV_IO_FAILED.
WORD LVREAD(WORD handle, void* buffer, WORD count);

// Writes `count` bytes to `handle` (INT 21h 40h). Returns the bytes written or LV_IO_FAILED.
WORD LVWRITE(WORD handle, const void* buffer, WORD count);

// Creates `path` with `attributes`, or truncates an existing file to length 0 (INT 21h 3Ch).
// Returns the new handle, or 0 on failure (0 is never a valid handle here).
WORD LVCREATEFILE(WORD attributes, const char* path);

// Free space of `drive` (default-based; INT 21h 36h). Returns sectors per cluster, or
// LV_INVALID_DRIVE. The three outputs (available clusters, bytes per sector, all clusters)
// are stored in every case; for an invalid drive their values are undefined.
WORD LVDISKSPACE(WORD drive, WORD* available_clusters, WORD* bytes_per_sector, WORD* total_clusters);

// Copies the 21 bytes of the running search out of the transfer area into `state`. Returns 0.
WORD LVSAVEDTA(SEARCHSTATE* state);

// Copies `state` back into the transfer area, so the next find-next goes on from it. Returns 0.
WORD LVRESTOREDTA(const SEARCHSTATE* state);

// Flushes all DOS file buffers (INT 21h 0Dh). No defined result; the library never calls it.
WORD LVDISKRESET(void);

// Makes the folder `path` (INT 21h 39h). Returns 0 or a DOS error code.
WORD LVMAKEDIRECTORY(const char* path);

// Removes the empty folder `path` (INT 21h 3Ah). Returns 0 or a DOS error code (16: it is the
// current folder).
WORD LVREMOVEDIRECTORY(const char* path);

// The DOS drive parameter block of `drive` (default-based; INT 21h 32h, DS:BX), or null when
// DOS answers AL = FFh (no such drive). Its layout is DOS's; the library writes only the
// not-yet-accessed flag at offset 23 (see LVDISCARDFAT in disk/fat_sectors.h).
BYTE* LVGETDOSDISKBLOCK(WORD drive);

// ---- Internal primitives ---------------------------------------------------------------

// Renames `old_path` to `new_path`, or moves it between folders of one drive (INT 21h 56h).
// Returns 0 or a DOS error code (17: not the same drive).
WORD DOSRENAME(const char* old_path, const char* new_path);

// Deletes the file `path` even when it is read-only, hidden or system: its attributes are
// first reset to archive only (INT 21h 4301h, result ignored), then it is deleted (41h).
// Returns 0 or the error code of the delete.
WORD DOSREMOVEFILE(const char* path);

// Loads and runs `program` with `parameter_block` (INT 21h 4B00h). Returns AX as the service
// leaves it, without a test of the carry flag; the caller builds the block and reads AX.
WORD DOSEXECUTE(const char* program, void* parameter_block);

// Block-device IOCTL (INT 21h 44h) on `drive` (default-based). Function 9 (is it remote):
// DX AND 1000h, non-zero for a network drive. Any other function (the library uses 8, is it
// removable): AX as the service leaves it: 0 removable, 1 fixed, or a DOS error code
// (1 function not supported, 15 invalid drive).
WORD DOSIOCTLQUERY(WORD function, WORD drive);

// The library's INT 24h handler, installed by the fixed-drive probe for one call. Stores DI
// (the critical-error code in its low byte) in the critical-error word and answers AL = 3,
// so the DOS call that met the error fails instead of prompting Abort, Retry, Ignore.
void CRITERRHANDLER(lv::dos::Regs& r);

}  // extern "C"

namespace lv::disk {

// The critical-error word: written by CRITERRHANDLER and cleared by the probe that installs
// it. Non-zero after the probe means a critical error happened (code 0, write-protected,
// cannot arise from a read-only probe).
WORD critical_error_word();
void clear_critical_error_word();

}  // namespace lv::disk
