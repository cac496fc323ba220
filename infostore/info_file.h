#pragma once
// The exported functions of the extended information store and its internal operations, over
// the DISKINFO.LV of the drive named by the first letter of the path each is given. Every call
// opens the file, does its work through info_store.h and closes it again (the two that take an
// open handle leave it open). What a call read of the drive's file is kept for the next call as
// long as nothing at all was written to the disk in between (dos_block_file.h).
//
// Modes: 0 = the entry of a file (a folder path and an 8.3 name, or one full path that is split
// at its last backslash or colon), non-zero = the own entry of a folder (its path). Paths are
// stored and compared exactly as passed; an entry is added only under a folder path of DOS names
// and, for a file, a DOS name (store_names.h), so a pattern, "." or ".." is refused, never
// stored. Records are 128 bytes of the caller's.
//
// Each operation takes from the library's local heap the blocks the library has always taken
// for it (a folder record, one or two nodes, the first map block, the 136-byte OFSTRUCT), so
// a full heap stops it at the same point; the OFSTRUCT is OpenFile's, the others are held for
// the length of the call while the store code works in memory of its own. When the heap cannot
// supply one, the operation gives up with its failure result and shows no box.
#include <cstdint>

#include "core/resource_ids.h"
#include "platform/kernel/open_file.h"
#include "platform/win_types.h"

// Mode values and the LVINFOWRITEREAD direction.
inline constexpr WORD INFO_MODE_FILE = 0;
inline constexpr WORD INFO_MODE_FOLDER = 1;
inline constexpr WORD INFO_WRITE = 1;
inline constexpr WORD INFO_READ = 0;

// LVUPDATEEXTENDEDINFO's answer when the entry could not be set (after the box for an add).
inline constexpr INT16 INFO_UPDATE_FAILED = -1;

extern "C" {

// Opens the DISKINFO.LV of drive `drive_letter` (low byte, ASCII upper case) with OpenFile
// `style` (OF_READWRITE, OF_WRITE, or OF_CREATE | OF_READWRITE). Returns the DOS handle, or -1
// when the letter is below A or past the last drive LVDRIVECOUNT reports, when the OFSTRUCT
// cannot be allocated, or when OpenFile fails.
HFILE LVOPENINFOFILE(WORD drive_letter, WORD style);

// Seeks `handle` to 128 * block and writes (direction 1) or reads (any other) `count` bytes of
// `buffer`: 128 for records, folder records and map blocks, 121 for nodes, 4 for the header.
// Returns the bytes transferred, or -1 (FFFFh) when the seek or the transfer fails.
WORD LVINFOWRITEREAD(HFILE handle, WORD direction, WORD block, void* buffer, WORD count);

// Looks an entry up: returns the block of its record, or 0 when there is none, when the file
// cannot be opened or is damaged, or when memory is short. When found and `record` is not null
// the record is read into it. With `remove` = 1 (mode 0 only) the entry is taken out of its
// leaf; its record block stays allocated for the caller to free. Only a removal opens the file
// for writing.
WORD LVSEARCHNODE(WORD mode, const char* folder, const char* name, BYTE* record, WORD remove);

// Sets the entry to `record`: looks it up, writes over it when found (result 0), else adds it
// (result 1). When it cannot be set, returns INFO_UPDATE_FAILED; an add that fails first shows
// message 5001 (caption "Lorvane", MB_OK, no owner).
INT16 LVUPDATEEXTENDEDINFO(WORD mode, const char* folder, const char* name, const BYTE* record);

// Adds the entry on the drive's file (creating the file when it does not exist), through the
// open `handle` when it is not 0, which is then left open. 1 = added; 0 = failure (memory, the
// file could neither be opened nor created, it is damaged, or the path or name is none). A file that exists but cannot be
// opened for reading and writing is never created anew (that would empty it): 0. A name that
// has an entry already gets the record written over it instead of a second key.
WORD LVSAVEANDINDEXRECORD(WORD mode, const char* folder, const char* name, const BYTE* record, HFILE handle);

// Removes an entry. Mode 0 (`path` a file's full path): 1 removed, -1 the file had no entry,
// 0 the store cannot be opened (or is damaged) or memory is short. Mode non-zero (`path` a
// folder): removes the folder's records and those of every folder below it; 1 done, 0 as above.
INT16 LVDELETEINFOENTRY(WORD mode, const char* path);

// Moves an entry (mode 0: full file paths, possibly across drives) or a folder's entries and
// those of the folders below it (non-zero: folder paths, within one drive). 2 = the source has
// no entry, nothing changed; 1 = moved; 0 = failed, after message 5002 with the source path
// (caption "Lorvane", MB_ICONHAND); the source's entries are then kept.
INT16 LVMOVEINFOENTRY(WORD mode, const char* source, const char* destination);

// Moves a renamed file's entry (mode 0, as LVMOVEINFOENTRY) or rewrites the paths of a renamed
// folder and of the folders below it in place (non-zero). When the drive has no store file a
// folder rename creates one with an empty own entry for the new path. Always 0.
INT16 LVRENAMEINFOENTRY(WORD mode, const char* old_path, const char* new_path);

}  // extern "C"

// Internal operations.

// The store file's path after a drive's colon: string 28002 "\DISKINFO.LV", or the built-in name
// when the string cannot be loaded. Loaded at the first call: every store operation opens the
// file, and the name is the same for every drive and never changes.
const char* INFOFILENAME();

// Copies (move = 0) or moves (move non-zero) an entry from `source` to `destination`: 2 the
// source has no entry, 1 done, 0 failed (message 5001 for a failed add, MB_ICONHAND). A folder
// move (mode non-zero with move) proceeds when the source or any folder below it has entries.
INT16 COPYINFOENTRY(WORD mode, const char* source, const char* destination, WORD move);
// Removes the records of `path` and of the folders below it: 1 done, 0 failed.
INT16 DELETEFOLDERINFO(const char* path);
// Adds every entry of `source` and of the folders below it under `destination` (one drive); the
// old entries stay. Each entry that cannot be added shows message 5001 (MB_ICONHAND) and the
// walk goes on; the result is then 0, as it is when the file cannot be opened, the paths are on
// different drives or one covers the other; 1 when every entry was added.
INT16 MOVEFOLDERINFO(const char* source, const char* destination);
// Adds every entry of the tree at `node_block` of the open file under `folder`, showing message
// 5001 for each that cannot be added; `node_buffer` (121 bytes) holds that node afterwards.
// Returns 1 when every entry was added, 0 otherwise.
INT16 MOVEFILETREE(HFILE handle, WORD node_block, BYTE* node_buffer, const char* folder);
