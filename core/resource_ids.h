#pragma once
// The ids of the library's own resources, one table for all: the strings (STR_), the dialog
// templates (DIALOG_) and the icons (ICON_) that resources/ defines and the code loads. Code
// takes every such id from here and writes none itself.
//
// A NAME_FIRST / NAME_LAST pair names a run of ids that are all defined; a NAME_LOW /
// NAME_HIGH pair a range whose ends are defined and whose ids between may be missing. The test
// tests/core/resource_ids_test.cpp reads this file and the .lvr sources: every id named here
// is defined there with the kind its prefix says, and every string, dialog and icon defined
// there is named here (alone or inside a run).
#include "platform/win_types.h"

// --- strings ----------------------------------------------------------------------------------

// Command names: the string id is the command number (made from resources/keys at build time).
inline constexpr WORD STR_COMMAND_NAME_FIRST = 1;
inline constexpr WORD STR_COMMAND_NAME_LAST = 126;
// Key names: string id = key table count (126) + scan code, 84 and 85 the mouse buttons; not
// every scan code has a name. Some double as the modifier prefixes of key texts.
inline constexpr WORD STR_KEY_NAME_LOW = 127;   // "Esc "
inline constexpr WORD STR_KEY_NAME_HIGH = 211;  // the right mouse button
// The nine emulation names, emulation index 0 ("Default") to 8: key table count + 87 + index.
inline constexpr WORD STR_EMULATION_NAME_FIRST = 213;
inline constexpr WORD STR_EMULATION_NAME_LAST = 221;

// Month names, January to December: the date texts take their first three letters.
inline constexpr WORD STR_MONTH_NAME_FIRST = 710;
inline constexpr WORD STR_MONTH_NAME_LAST = 721;

// The words of printer port descriptions.
inline constexpr WORD STR_PORT_PARALLEL = 860;
inline constexpr WORD STR_PORT_SERIAL = 870;
inline constexpr WORD STR_PORT_PRIMARY = 890;
inline constexpr WORD STR_PORT_SECONDARY = 900;
inline constexpr WORD STR_PORT_TERTIARY = 910;

// Application keys.
inline constexpr WORD STR_ALREADY_ASSIGNED = 1001;  // "Application already assigned."

// Copying files and folders.
inline constexpr WORD STR_STORE_NOT_OVERWRITTEN = 3001;
inline constexpr WORD STR_CANNOT_OPEN_FILE = 3002;  // "Cannot open file %s."
inline constexpr WORD STR_STORE_NOT_COPIED = 3003;
inline constexpr WORD STR_NO_SPACE_FILE = 3004;
inline constexpr WORD STR_CANNOT_CREATE_FILE = 3005;
inline constexpr WORD STR_NO_SPACE_FOLDER = 3006;
inline constexpr WORD STR_CANNOT_CREATE_FOLDER = 3007;
inline constexpr WORD STR_COPYING = 3008;  // the wait box's title

// Renaming, deleting, programs and folders in use, listings.
inline constexpr WORD STR_VERB_RENAME = 4001;
inline constexpr WORD STR_STORE_NOT_RENAMED = 4002;
inline constexpr WORD STR_VERB_DELETE = 4003;
inline constexpr WORD STR_DELETING = 4004;  // the wait box's title
inline constexpr WORD STR_STORE_NOT_DELETED = 4006;
inline constexpr WORD STR_PROGRAM_RUNNING = 4007;  // "Program %s running, can't %s it."
inline constexpr WORD STR_FOLDER_IN_USE = 4008;    // "Can not %s folder %s in use by active application."
inline constexpr WORD STR_ROOT_FOLDER = 4101;      // "Root"
inline constexpr WORD STR_PATH_TOO_LONG = 4102;    // "Unable to open folder pathname too long."

// The extended information store.
inline constexpr WORD STR_CANNOT_SAVE_INFO = 5001;  // "Unable to save extended information."
inline constexpr WORD STR_CANNOT_MOVE_INFO = 5002;  // "The extended info for %s couldn't be moved."

// Key sequences.
inline constexpr WORD STR_KEYSTROKE_NOT_DEFINED = 6003;

// The logo box's nine lines; the last four are the terms.
inline constexpr WORD STR_LOGO_NOTICE = 12001;
inline constexpr WORD STR_LOGO_MAKER = 12002;
inline constexpr WORD STR_LOGO_FILE_MANAGER = 12003;
inline constexpr WORD STR_LOGO_TEXT_EDITOR = 12004;
inline constexpr WORD STR_LOGO_VERSION = 12005;
inline constexpr WORD STR_LOGO_RIGHTS = 12006;
inline constexpr WORD STR_LOGO_TERMS_FIRST = 12007;
inline constexpr WORD STR_LOGO_TERMS_LAST = 12010;

// Moving, and the Move/Copy dialog.
inline constexpr WORD STR_STORE_NOT_MOVED = 13001;
inline constexpr WORD STR_VERB_MOVE = 13002;
inline constexpr WORD STR_MOVE_KEPT_SOURCE = 13003;     // "%s was not moved completely and is kept."
inline constexpr WORD STR_OVER_ITSELF = 13101;          // "Cannot Move/Copy %s over itself."
inline constexpr WORD STR_FOLDER_INTO_FILE = 13102;     // "Cannot Move/Copy a folder into a file."
inline constexpr WORD STR_MANY_INTO_FILE = 13103;       // "Cannot Move/Copy more than one file into a single file."
inline constexpr WORD STR_CANNOT_MOVE = 13104;          // "Cannot move %s."
inline constexpr WORD STR_CANNOT_MOVE_COPY_TO = 13105;  // "Cannot Move/Copy %s to %s."
inline constexpr WORD STR_BAD_SOURCE = 13106;           // "Invalid source file name."
inline constexpr WORD STR_BAD_TARGET = 13107;           // "Invalid destination file name."
inline constexpr WORD STR_ROOT_SOURCE = 13108;          // "Cannot Move/Copy the root folder."
inline constexpr WORD STR_CANNOT_FIND = 13109;          // "Cannot find %s."
inline constexpr WORD STR_NOT_ERASED = 13110;           // "Could not erase %s, copy performed."

// Printing.
inline constexpr WORD STR_PRINTER_DRIVER_NOT_FOUND = 16001;
inline constexpr WORD STR_PRINTER_ERROR = 16002;

// The session end, the registered window messages and the wait box's window classes.
inline constexpr WORD STR_END_SESSION = 17001;  // "Do you want to end this session?"
// The five message names, in index order: WM_LORVANE_INSTRUCTION to WM_LORVANE_OPEN.
inline constexpr WORD STR_MESSAGE_NAME_FIRST = 18001;
inline constexpr WORD STR_MESSAGE_NAME_LAST = 18005;

// Keystroke conflicts while remapping.
inline constexpr WORD STR_KEY_RESERVED = 18101;         // "Keystroke reserved for Windows manager."
inline constexpr WORD STR_KEY_BEGINS_COMMAND = 18102;   // "... used in '%s' command key sequence."
inline constexpr WORD STR_KEY_BEGINS_OTHER = 18103;     // "... used for another command key sequence."
inline constexpr WORD STR_KEY_USED_BY_COMMAND = 18104;  // "... used by '%s' command."
inline constexpr WORD STR_KEY_USED_BY_OTHER = 18105;    // "... used by another command."

inline constexpr WORD STR_WAIT_CLASS = 23001;  // "LvWait"
inline constexpr WORD STR_ICON_CLASS = 23002;  // "LvIcon"

// Names shared by many parts.
inline constexpr WORD STR_CAPTION_LORVANE = 28001;  // "Lorvane"
inline constexpr WORD STR_INFO_FILE_NAME = 28002;   // "\DISKINFO.LV"
inline constexpr WORD STR_CAPTION_SYSTEM_ERROR = 28003;
inline constexpr WORD STR_VERB_REPLACE = 28004;
inline constexpr WORD STR_REPLACE_FILE = 28005;    // "Replace existing file %s."
inline constexpr WORD STR_REPLACE_FOLDER = 28006;  // "Replace existing folder %s."
// The extensions of programs.
inline constexpr WORD STR_EXTENSION_EXE = 28007;
inline constexpr WORD STR_EXTENSION_BAT = 28008;
inline constexpr WORD STR_EXTENSION_COM = 28009;

// --- dialog templates -------------------------------------------------------------------------

inline constexpr WORD DIALOG_LOGO = 99;
inline constexpr WORD DIALOG_REMAP = 100;
inline constexpr WORD DIALOG_ASSIGN_APPLICATION = 101;  // also listing set 0 for lvpc listing
inline constexpr WORD DIALOG_ASSIGN_MACRO = 102;
inline constexpr WORD DIALOG_KEYSTROKE = 103;
inline constexpr WORD DIALOG_REMOVE_APPLICATION = 104;
inline constexpr WORD DIALOG_HELP = 105;
inline constexpr WORD DIALOG_PRINT_SETTINGS = 106;
inline constexpr WORD DIALOG_MOVE_COPY = 107;
inline constexpr WORD DIALOG_RUN_OPTIONS = 108;
inline constexpr WORD DIALOG_PRINTER_INFO = 109;
inline constexpr WORD DIALOG_STOP_BOX = 110;

// --- icons ------------------------------------------------------------------------------------
// In the order their data lie in the library file: 101, 102, 103, 150, 1 to 15, 23 to 25,
// 16 to 22, 26 to 29.

inline constexpr WORD ICON_PROGRESS = 101;   // the wait box's progress picture; dialogs 109 and 110
inline constexpr WORD ICON_HOURGLASS = 102;  // for the clients
inline constexpr WORD ICON_STOP_SIGN = 103;  // for the clients
inline constexpr WORD ICON_MARK = 150;       // the Lorvane mark, for the clients
inline constexpr WORD ICON_FILE_MANAGER = 1;
inline constexpr WORD ICON_TEXT_EDITOR = 2;
inline constexpr WORD ICON_DISKETTE_525 = 3;  // a drive holding a 160, 180, 320, 360 or 1200 KB diskette
inline constexpr WORD ICON_FIXED_DISK = 4;
inline constexpr WORD ICON_PRINTER = 5;
inline constexpr WORD ICON_FOLDER = 6;           // a folder in a file list; file kind 6
inline constexpr WORD ICON_DOCUMENT = 7;         // file kind 7
inline constexpr WORD ICON_WINDOWS_PROGRAM = 8;  // without an icon of its own; file kind 8
inline constexpr WORD ICON_OTHER_PROGRAM = 9;    // an EXE that is no Windows program, BAT, COM; file kind 9
inline constexpr WORD ICON_NO_DISK = 10;         // a removable drive without a readable disk
inline constexpr WORD ICON_NETWORK = 11;
inline constexpr WORD ICON_WASTE_BASKET = 12;
inline constexpr WORD ICON_CLIPBOARD = 13;
inline constexpr WORD ICON_CALCULATOR = 14;
inline constexpr WORD ICON_FOLDER_MENU = 15;  // a folder menu's entries and its Root entry
inline constexpr WORD ICON_DISKETTE_35 = 23;  // a drive holding a 720 or 1440 KB diskette
inline constexpr WORD ICON_DISK_35 = 24;      // a 3.5-inch diskette
inline constexpr WORD ICON_DISK_525 = 25;     // a 5.25-inch diskette
// The document kinds of the kind table, ENV (16) to ACC (22): each kind is its icon's id.
inline constexpr WORD ICON_TABLE_KIND_FIRST = 16;
inline constexpr WORD ICON_TABLE_KIND_LAST = 22;
inline constexpr WORD ICON_BACKUP_FIRST = 26;  // the first diskette of a backup set
inline constexpr WORD ICON_BACKUP_OTHER = 27;  // another diskette of a backup set
inline constexpr WORD ICON_MACRO = 28;
inline constexpr WORD ICON_KEY = 29;
