#pragma once
// Starting programs and telling which program file a window belongs to.
//
// The keyboard command system and the Applications menu start a program of the application
// list through LVRUNASPREFERENCES, which brings a running copy forward or starts a new one as
// the run options say (option byte 1: bit 0 "Create new application", bit 1 "Icon"). A
// program is started through MS-DOS load and execute as Windows provides it, from its own
// folder; the caller's current drive and folder are put back afterwards.
#include "platform/win_types.h"

// The show commands a started program is given: "Open window" and "Icon".
inline constexpr WORD RUN_SHOW_WINDOW = 1;  // SW_SHOWNORMAL
inline constexpr WORD RUN_SHOW_ICON = 2;    // SW_SHOWMINIMIZED
// The size of the command line LVRUN passes: a length byte, up to 126 characters, CR.
inline constexpr WORD RUN_COMMAND_LINE_SIZE = 128;
// The buffer LVGETMODULEFILENAME fills.
inline constexpr WORD MODULE_FILE_NAME_SIZE = 80;
// Load-and-execute results below this are failures (DOS and Windows error numbers); a
// started program answers its instance handle.
inline constexpr WORD RUN_FIRST_INSTANCE = 32;

extern "C" {
// Starts the program at `path` with `parameters` for `caller`, or brings a running copy of it
// to the front, following the run options (option byte 1: "Create new application", "Icon");
// `force_new` non-zero always starts a new copy. Returns 1 started or brought forward, 0 failed.
WORD LVRUNASPREFERENCES(HWND caller, const char* path, const char* parameters, WORD force_new);

// EnumWindows callback; `path` (a program path, a pointer carried in the LPARAM) is compared by
// file name with the program file of `window` (Windows programs only): on a match the window
// is restored when iconic and made active, and the answer is 0 (stop); else 1 (go on).
BOOL LVJUMPTOAPPL(HWND window, LPARAM path);

// Starts `path` with `show` (RUN_SHOW_WINDOW or RUN_SHOW_ICON) and `parameters` (null: none)
// with the program's folder current: its drive is made the current drive and its folder that
// drive's current folder for the start; afterwards the caller's drive is current again and
// the caller's folder current on it. Returns 1 started, 0 failed (also for a path of 80 or
// more characters, which no DOS path is).
WORD LVRUNAPPL(const char* path, WORD show, const char* parameters);

// Starts `path` through load and execute (INT 21h 4B00h) with the Windows parameter block:
// the caller's environment, a command line of `parameters` (cut to 126 characters) and the
// show command. Returns AX as the service answers: the instance handle of the started
// program, or a value below RUN_FIRST_INSTANCE when it failed; 0 when the command line cannot
// be allocated (the out-of-memory box has been shown).
WORD LVRUN(const char* path, WORD show, const char* parameters);

// The program file of `window` into `buffer` (MODULE_FILE_NAME_SIZE bytes): 1 with the module
// path of a Windows program; 0 with the path of the MS-DOS program when the window belongs to
// the old-application support (WINOLDAP), or with an empty buffer when no path is known.
WORD LVGETMODULEFILENAME(HWND window, char* buffer);
}

// Whether the file at `path` (a full path) is the module file of a loaded program: the module
// named as the file's name up to its first dot is loaded from exactly that path. Then string
// 4007 "Program %s running, can't %s it." is shown with the module name and the text of string
// `verb` (4003 "delete", 13002 "move", 28004 "replace", 4001 for a rename) and the answer is
// 1; otherwise 0.
WORD CHECKPROGRAMRUNNING(const char* path, WORD verb);

// Whether a top-level window (not a pop-up) belongs to a program whose file lies in `folder`
// (a full path) or below it: every folder whose path begins with `folder` counts. Then string
// 4008 "Can not %s folder %s in use by active application." is shown with the verb's text and
// the folder, and the answer is 1; otherwise 0.
WORD CHECKFOLDERINUSE(const char* folder, WORD verb);
