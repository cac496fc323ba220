#pragma once
// Copying, measuring, deleting, renaming and moving files and folders for the client programs
// and the Move/Copy dialog. The copies ask before replacing, check the destination's free space,
// show their progress in a wait box with a Stop button, keep each file's date, time and
// attributes and carry the extended information (DISKINFO.LV) along. A drive's DISKINFO.LV is
// never overwritten, copied onto, deleted, renamed or moved; files of running programs and
// folders that running programs use are refused (apps/run_programs.h).
//
// Nothing is lost on any way out: a copy that cannot read or write everything reports it,
// removes what it wrote and fails; a move removes its source only after that source was
// copied completely; a folder moved within a drive by rewriting directory entries stays
// reachable whichever sector write fails. A file is never copied onto itself and a folder
// never into itself or a folder below it.
//
// Paths are zero-terminated, begin with a drive letter and a colon, and are at most 79
// characters for the items a folder walk builds.
#include "core/resource_ids.h"
#include "disk/dos_primitives.h"
#include "platform/win_types.h"

// Results of the copies and moves (16-bit, signed).
inline constexpr INT16 FILEOP_DONE = 0;
inline constexpr INT16 FILEOP_REPLACED = 5;    // done after replacing or merging into a target
inline constexpr INT16 FILEOP_STOPPED = 1;     // LVDELETEFOLDER and the moves: stopped, rest kept
inline constexpr INT16 FILEOP_NO_SPACE = -1;   // LVCOPYFILE; refused or failed for the moves
inline constexpr INT16 FILEOP_NO_MEMORY = -2;  // LVMOVEFILE: the source is a running program
inline constexpr INT16 FILEOP_NO_SOURCE = -3;  // the source cannot be opened or read
inline constexpr INT16 FILEOP_NO_TARGET = -4;  // the destination cannot be created or written
inline constexpr INT16 FILEOP_NOT_REPLACED = -5;
inline constexpr INT16 FILEOP_NO_ROOM = -6;  // LVCOPYFOLDER; the moves: source not removed

// LVGETFILEORFOLDERSIZE modes.
inline constexpr WORD SIZE_CONTINUE = 0;  // go on adding to an outer call's counts
inline constexpr WORD SIZE_TREE = 1;      // the whole tree below the folder
inline constexpr WORD SIZE_LEVEL = 2;     // the folder's own level; subfolders counted only

// The copy buffer takes this share (percent) of the largest free global block.
inline constexpr DWORD COPY_BUFFER_PERCENT = 70;
// The most bytes one DOS read or write moves.
inline constexpr WORD COPY_TRANSFER_MAX = 0xFFF0;
// The buffers of a folder walk's paths.
inline constexpr WORD FOLDER_PATH_SIZE = 80;

extern "C" {

// Copies the file `source` to the file path `destination`; `record` is the source's FINDRECORD
// or null (then it is looked up), `box` the caller's wait box or 0 (a box of the copy's own is
// opened for a file that is not empty). Results: 0 copied to a new file, 5 copied over a file
// the user agreed to replace (both also after a Stop, which leaves the part written so far),
// -1 not enough space and the user chose Cancel (or the disk filled during the copy), -2 no
// memory, -3 the source cannot be opened or read, -4 the destination cannot be created or
// written (or it would be a new DISKINFO.LV), -5 not replaced (DISKINFO.LV, a running program,
// the user said No, or the destination is the source itself). A copy that fails part-way
// removes its destination and reports why.
INT16 LVCOPYFILE(const char* source, const char* destination, const FINDRECORD* record, HWND box);

// Copies the folder `source` with everything below it to the folder path `destination` (the
// new folder itself). `top_level` is 1 for the folder the user chose (it asks about an existing
// destination, checks for room, copies the folder's date and time and opens the wait box) and
// 0 inside the recursion, with the box of the top level. Results: 0 copied (also when ended
// early by Stop or by a file not replaced), 5 as 0 into a folder that existed already, -2 no
// memory, -3 / -4 the last file or folder could not be read or created (-4 also for Cancel at
// the folder question and for a destination inside the source), -6 not enough space.
INT16 LVCOPYFOLDER(WORD top_level, const char* source, const char* destination, HWND box);

// The total size in bytes of the files below `folder` (mode SIZE_TREE: the whole tree,
// SIZE_LEVEL: its own files only, SIZE_CONTINUE: as the tree, adding to an outer call's counts),
// with the number of files and folders added to `files` and `folders` when given (modes other
// than SIZE_CONTINUE start them at 0). Read-only, hidden and system files are left out. 0 when
// its working memory cannot be had.
DWORD LVGETFILEORFOLDERSIZE(WORD mode, const char* folder, WORD* files, WORD* folders);

// Deletes the file `path` (even a read-only one) with its extended information. 0 removed, or
// refused because it is a running program's file; 1 refused: a DISKINFO.LV; otherwise the DOS
// error code of the delete.
INT16 LVREMOVEFILE(const char* path);

// Deletes the folder `folder` with everything in it, in `box` or a box of its own. 0 deleted
// (or the folder is a drive's root, which is left alone), 1 stopped by the user (what is
// deleted stays deleted), -1 refused (in use) or failed.
INT16 LVDELETEFOLDER(const char* folder, HWND box);

// Renames `old_path` to `new_path` (files and folders, within a folder or between folders of
// one drive). With `no_question` 0 an existing target of the same kind is replaced after the
// user agrees; otherwise an existing target fails the rename. 0 renamed, 5 renamed after
// replacing, -1 refused or failed (the extended information then stays with `old_path`).
INT16 LVRENAMEFILE(const char* old_path, const char* new_path, WORD no_question);

// Moves the file `source` to the file path `destination` (a rename on one drive, a copy and a
// delete across drives). 0 moved, 5 moved onto a replaced file, 1 stopped (the source is kept),
// -1 refused or the rename failed, -2 the source is a running program, -6 copied but the source
// cannot be removed, or a code of LVCOPYFILE (the source is then kept).
INT16 LVMOVEFILE(const char* source, const char* destination, const FINDRECORD* record);

// Moves the folder `source` to `destination` (its new path): within a drive by moving its
// directory entry, across drives by copying and deleting. 0 moved, 5 moved onto a replaced
// folder, 1 stopped or not copied completely (the source is kept whole), -1 the move within the
// drive failed or was declined, -3 the folder is in use, -6 copied but the source cannot be
// deleted, or a code of LVCOPYFOLDER.
INT16 LVMOVEFOLDER(const char* source, const char* destination);

// Makes the folders of `destination` (a file path) that are missing, each given the extended
// information of the folder of `source` at the same depth from its end when it has one.
void MAKEDESTFOLDERS(const char* source, const char* destination);

// Moves the directory entry of the folder `source` to `destination` on the same drive by
// absolute sectors, with its ".." entry made to name the new parent. 0 moved, 5 moved after
// replacing an existing destination, 1 failed or declined (the folder is then where it was).
INT16 MOVEFOLDERENTRY(const char* source, const char* destination);

}  // extern "C"

namespace lv::fileops {

// Whether `path` is a drive's DISKINFO.LV: its part after the drive letter and colon equals
// string 28002 "\DISKINFO.LV".
bool is_store_file(const char* path);

// Whether the two paths name the same file or folder (each qualified: upper case, "." and ".."
// resolved, relative parts from the drive's current folder).
bool same_path(const char* a, const char* b);

// Whether `inner` is `outer` or lies below it.
bool path_within(const char* outer, const char* inner);

// What a copy did, for the moves: whether every byte of the source reached the destination.
struct CopyOutcome {
    bool complete = true;
};

// LVCOPYFILE and LVCOPYFOLDER telling whether they copied everything.
INT16 copy_file(const char* source, const char* destination, const FINDRECORD* record, HWND box, CopyOutcome& outcome);
INT16 copy_folder(WORD top_level, const char* source, const char* destination, HWND box, CopyOutcome& outcome);

}  // namespace lv::fileops
