#pragma once
// File-kind icons: the library's own 33 icons, the first icon of a program file converted to
// the display's icon size, and the kind table from WIN.INI's [LVIcons] section that ties file
// extensions to the document kinds 16 to 22.
//
// KINDENTRY, 6 bytes in the library's local heap, linked by near pointers:
//   offset 0  16 bits  kind, 16 to 22
//   offset 2  16 bits  near pointer to the extensions: upper case, each zero-terminated, the
//                      list ended by one more zero
//   offset 4  16 bits  near pointer to the next entry, 0 for the last
#include "core/resource_ids.h"
#include "platform/win_types.h"

inline constexpr WORD KINDENTRY_SIZE = 6;
inline constexpr WORD KINDENTRY_KIND = 0;
inline constexpr WORD KINDENTRY_EXTENSIONS = 2;
inline constexpr WORD KINDENTRY_NEXT = 4;

// File kinds stored by LVGETICONIDFROMNAME; also the ids of the icons that show them.
inline constexpr WORD KIND_FOLDER = ICON_FOLDER;
inline constexpr WORD KIND_DOCUMENT = ICON_DOCUMENT;
inline constexpr WORD KIND_WINDOWS_PROGRAM = ICON_WINDOWS_PROGRAM;
inline constexpr WORD KIND_OTHER_PROGRAM = ICON_OTHER_PROGRAM;

extern "C" {
// LoadIcon(library instance, name): a name, or an icon id made with MAKEINTRESOURCE. The handle
// belongs to the library's resources and is not freed by the caller; 0 when there is none.
HICON LVLOADICON(const char* name);
// The first icon of the program file at `path`, converted to the display's icon size, as a
// movable global block in the in-memory icon form that the caller frees with GlobalFree; 0
// when the program has none or it cannot be read. *windows_out (when not null) is 1 for a
// Windows program, with or without an icon, and 0 when the file cannot be opened or is not one.
HGLOBAL LVGETICON(const char* path, WORD* windows_out);
// The kind of `name` (stored through kind_out) and the icon that shows it: attribute FFFFh
// looks the file up first. Mode 0: an icon id, or for a Windows program with an icon of its
// own that icon's handle (kind 8 with a result other than 8); mode 1: always an icon handle;
// mode 2: an icon handle, EXE files only tested for being Windows programs; mode 3 and above:
// an icon id, EXE files never opened.
WORD LVGETICONIDFROMNAME(WORD* kind_out, const char* name, WORD attribute, WORD mode);
// The first KINDENTRY of the kind table, or null when the table is empty. Read-only to callers.
const BYTE* LVGETICONSCHAIN(void);
}

// Builds the kind table from WIN.INI's [LVIcons] keys (once, at the first client registration);
// 1 when the section has keys, else 0. Keys whose first three letters name no kind, and
// empty values, are skipped.
WORD LOADKINDTABLE();
// Converts the icon resource in `block` (locked at `bits`, 1040 bytes with 64 x 64 masks) in
// place to the in-memory form at the display's icon size; returns the block's handle after it
// has been shrunk to 12 + 2 * (cx * cy / 8) bytes. The block is unlocked.
HGLOBAL CONVERTICONRESOURCE(HGLOBAL block, BYTE* bits);
// Stretches a 64 x 64 monochrome mask to the display's icon size with StretchBlt (the default
// black-on-white mode) and writes cx * cy / 8 bytes to `output`, which may be `source` itself:
// the source is read completely first. Returns the bytes written (0 when no bitmap could be made).
WORD STRETCHICONMASK(const BYTE* source, BYTE* output);

// The kind table's head word (0 when empty): for tests and the library's own walkers.
NEARPTR kind_table_head();
// Forgets the kind table (the library being loaded again); the heap itself is the caller's.
void reset_kind_table();
