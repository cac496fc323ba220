#pragma once
// The Move/Copy dialog (template 107): a source picked on the left (listing set 0, "From") and
// a target on the right (set 1, "To"), each with its name field (915 Source, 916 Target). Each
// press of Move or Copy is one transaction: both fields are read and checked (the Source field
// first), the pair of kinds is judged, a move asks before it replaces anything, the file
// operation runs, and the lists are brought up to date. The dialog stays open until Cancel.
//
// Pairs of kinds (source, target), the first rule that matches decides:
//   the same name                     refused: 13101 "Cannot Move/Copy %s over itself."
//   folder or pattern onto a file      refused: 13102 (a folder) or 13103 (a pattern)
//   file onto a file                   Copy: the copy asks; Move: a running program refuses,
//                                      28005 asks, the old file is removed first
//   file into a folder                 the target becomes folder\file name
//   file to a new name                 a drive's root becomes root\file name
//   folder to a new name               a root becomes root\folder name; a name inside the
//                                      source itself is refused: 13105
//   folder onto a folder               Copy: the folder copy handles it; Move: 28006 asks, the
//                                      existing folder is deleted first
//   anything else (patterns)           goes on as it is
#include "core/resource_ids.h"
#include "disk/dos_primitives.h"
#include "fileops/file_ops.h"
#include "platform/win_types.h"

inline constexpr WORD MOVE_BUTTON = 16;
inline constexpr WORD COPY_BUTTON = 17;
inline constexpr WORD SOURCE_FIELD = 915;
inline constexpr WORD TARGET_FIELD = 916;
// A name field gives at most this many characters.
inline constexpr INT16 NAME_FIELD_MAX = 63;

// Field kinds, READNAMEFIELD's answers (-1 and the name kinds 1, 2, 3, 5 of the listings).
inline constexpr INT16 FIELD_ERROR = -1;

extern "C" {
// Runs the Move/Copy dialog over `owner`. 1 closed with Cancel (or the working names could not
// be allocated); 0 a list could not be filled or refilled; -1 the dialog could not run.
INT16 LVMOVECOPY(HWND owner);
// The dialog's procedure: 1 for WM_INITDIALOG and WM_COMMAND, 0 for every other message.
BOOL LVMOVECOPYPROC(HWND dialog, WORD message, WPARAM wParam, LPARAM lParam);
}

// Reads name field `field` (SOURCE_FIELD or TARGET_FIELD) into `buffer` (80 bytes) as a full
// upper-case name and answers its kind: 1 file, 2 folder, 3 pattern, 5 new name or a drive's
// root (target only), or FIELD_ERROR after the field's message (the field then has the focus).
INT16 READNAMEFIELD(HWND dialog, char* buffer, WORD field);
// Moves (MOVE_BUTTON) or copies (COPY_BUTTON) `source` to `target`; `file` is 1 for a file or a
// pattern, 0 for a folder. A pattern is worked file by file and refreshes the lists. 0 done;
// -1 not done or failed (also when the operation reports done after replacing).
INT16 PERFORMMOVECOPY(HWND dialog, WORD command, char* source, char* target, WORD file);
// Adds (add 1) or removes (add 0) the entry that name field `field` names to or from the file
// list of `set`, when it lies in the folder the set lists; an empty field names the set's
// folder and the file name of `other_field`. 1 when the list changed.
WORD UPDATELISTENTRY(HWND dialog, WORD add, WORD field, WORD other_field, WORD set);

namespace lv::fileops {

// The file operations the dialog runs, with the results of the library's file operations (0
// done, 5 done after replacing, negative refused or failed).
struct FileOperations {
    INT16 (*copy_file)(const char* source, const char* target, const FINDRECORD* found, HWND box);
    INT16 (*copy_folder)(WORD top_level, const char* source, const char* target, HWND box);
    INT16 (*move_file)(const char* source, const char* target, const FINDRECORD* found);
    INT16 (*move_folder)(const char* source, const char* target);
    INT16 (*remove_file)(const char* path);
    INT16 (*delete_folder)(const char* path, HWND box);
};

// The operations the dialog calls now. An entry that is null is an operation this build does
// not have: the dialog reports it as failed.
const FileOperations& file_operations();
void set_file_operations(const FileOperations& operations);
// Back to the library's own operations (a whole session's reset).
void restore_file_operations();

}  // namespace lv::fileops
