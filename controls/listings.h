#pragma once
// Drive, folder and file listings: the one way the library shows a disk in a dialog.
//
// A listing set n (0, 1 or 2) is four controls of a dialog with fixed child ids:
//   drive menu   bmenu      906 + n   the listed drive first, then the following drive letters
//                                     in order, wrapping from the last to A
//   folder menu  bmenu      909 + n   the listed folder's name, its parents up to the top, "Root"
//   file list    blistbox   912 + n   the subfolders, then the files, as DOS finds them
//   name field   edit       915 + n   the name picked in the list, or typed
// A set keeps no state outside its controls: the path it shows is rebuilt from the drive
// menu's first item and the folder menu's items (C:\Docs\Letters, or C: for a root). The DOS
// current drive and each drive's current folder follow the navigation: a listed folder becomes
// its drive's current folder, a picked drive becomes the current drive.
//
// A dialog with listing sets calls LVDLGREGISTERCLASS before it is made, LVINITDISKINTERFASE at
// WM_INITDIALOG and LVPROCESSDISKINPUT with every WM_COMMAND; it reads the name field and
// LVGETPATHFROMLIST when it acts on the user's choice.
#include "core/resource_ids.h"
#include "platform/kernel/module.h"
#include "platform/win_types.h"

inline constexpr WORD LISTING_DRIVE_MENU = 906;
inline constexpr WORD LISTING_FOLDER_MENU = 909;
inline constexpr WORD LISTING_FILE_LIST = 912;
inline constexpr WORD LISTING_NAME_FIELD = 915;
inline constexpr WORD LISTING_SETS = 3;

// Names, texts and paths pass through buffers of this size.
inline constexpr size_t LISTING_NAME_SIZE = 80;
// The longest folder path LVDLGUPDATELISTINGS lists.
inline constexpr size_t LISTING_MAX_FOLDER_PATH = 66;

// Name kinds, CLASSIFYNAME's answers.
inline constexpr INT16 NAME_NO_USABLE_DISK = -1;  // a drive letter and colon of a drive without a usable disk
inline constexpr INT16 NAME_INVALID = 0;          // does not exist and is no valid file name
inline constexpr INT16 NAME_FILE = 1;             // an existing file
inline constexpr INT16 NAME_FOLDER = 2;           // an existing folder, or a usable drive's root
inline constexpr INT16 NAME_PATTERN = 3;          // wildcards matching an existing file
inline constexpr INT16 NAME_DRIVE_PATTERN = 4;    // as 3, beginning with a drive letter and colon
inline constexpr INT16 NAME_NEW = 5;              // does not exist, but is a valid new file name

// LVDLGUPDATELISTINGS's answers.
inline constexpr WORD LISTING_IS_FILE = 0;   // the name is an existing file (or listing failed)
inline constexpr WORD LISTING_MOVED = 1;     // listed the folder, or nothing usable and nothing changed
inline constexpr WORD LISTING_NEW_NAME = 5;  // a valid new name

extern "C" {

// Acts on one WM_COMMAND of a dialog with listing sets: a selection in the file list copies its
// text into the name field, a choice (double click, Enter) opens a folder or, on a file, posts
// IDOK to the dialog; a pick in a menu lists the picked drive or parent folder. `set` is the
// control's id minus 906, 909 or 912, 0 for other controls. 1 handled or not concerned; 0 for a
// set above 2, or when a control refused an item while refilling (the dialog then shows the
// out-of-memory box and ends).
WORD LVPROCESSDISKINPUT(HWND dialog, WORD id, WORD code, WORD programs_only, WORD set);

// Fills the drive menu `menu` (and `menu2` when not 0) with every drive that exists, starting
// at `first` ('A'...; 0 = the current drive) and wrapping to A; with `diskettes_only`, only
// diskette drives. A wait box over the menu counts the drives. 1 filled; 0 a control refused
// an item (what was added stays).
WORD LVDLGBITMAPDRIVELIST(HWND dialog, WORD first, WORD menu, WORD menu2, WORD redraw, WORD diskettes_only);

// Lists the folder that `name` names in `set` (a relative name counts from the listed folder),
// with `pattern` (may be null) restricting the files. Leading spaces of `name` may be removed
// in place. LISTING_IS_FILE for an existing file (or when listing failed, or the folder path is
// longer than 66 characters: a system-modal box says so), LISTING_NEW_NAME for a valid new
// name, LISTING_MOVED otherwise (also for a name that is no use: nothing changes then).
WORD LVDLGUPDATELISTINGS(HWND dialog, char* name, WORD programs_only, const char* pattern, WORD set);

// WM_INITDIALOG of a dialog with listing sets: `set` (and `set2` when not 0) show the current
// drive and folder. Nothing is redrawn. 1 filled; 0 failed.
WORD LVINITDISKINTERFASE(HWND dialog, WORD programs_only, WORD set, WORD set2);

// 1 when every character of `name` is allowed in a DOS file name (letters, digits, the dot and
// ! # $ % & ' ( ) - < > @ ^ _ ` { } ~); 0 otherwise or for an empty name. Length and dots are
// not checked.
WORD LVTESTVALIDNAME(const char* name);

// The path `set` shows, into `buffer` (LISTING_NAME_SIZE bytes): C:\Docs\Letters, or C: alone.
void LVGETPATHFROMLIST(HWND dialog, char* buffer, WORD set);

}  // extern "C"

// The folder menu `menu` (and `menu2` when not 0) of `path` (null: the current folder of the
// current drive), which becomes its drive's current folder. 1, or 0 when a control refused an
// item.
WORD FILLFOLDERMENU(HWND dialog, WORD menu, WORD menu2, const char* path, WORD redraw);
// The file list `list` (and `list2` when not 0) of `path` (null: the current folder of the
// current drive): subfolders, then files matching `pattern` (null: all; an absolute pattern
// names the folder itself); with `programs_only` only files with no extension or EXE, BAT, COM.
// 1, or 0 when a control refused an item.
WORD FILLFILELIST(HWND dialog, const char* path, WORD programs_only, const char* pattern, WORD list, WORD list2,
                  WORD redraw);
// What `name` is, seen from `set` (NAME_*). May remove leading spaces of `name` in place.
INT16 CLASSIFYNAME(HWND dialog, char* name, WORD set);
// A pick in the drive menu or folder menu `id` of `set`: lists the picked drive's current
// folder or the picked parent. 1, or 0 when refilling failed.
WORD ONMENUPICK(HWND dialog, WORD id, WORD programs_only, WORD set);
// Runs the library's dialog template `template_id` modally over `owner` with `procedure`.
// The dialog's result; -1 when it cannot run (the out-of-memory box has been shown).
INT16 RUNLIBRARYDIALOG(HWND owner, WORD template_id, FARPROC procedure);
