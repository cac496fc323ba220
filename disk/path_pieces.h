#pragma once
// Splitting and building paths. A full path is a drive letter, a colon and a
// backslash-separated path (C:\DOCS\A.TXT). The separators of a path are backslashes and
// the drive colon; the routines scan from the last character backwards to the first of them.
//
//   path            path part   file part
//   C:\DOCS\A.TXT   C:\DOCS     A.TXT
//   C:\A.TXT        C:          A.TXT
//   C:A.TXT         C           A.TXT   (the colon is the separator and is not copied)
//   C:\DOCS\        C:\DOCS     ""      (a path ending in a backslash has no file part)
//   A.TXT           (none)      A.TXT
//
// Note the argument orders: LVGETFILEFROMPATH takes the destination first, LVGETPATHFROMFILE
// the path first.
#include <cstddef>

#include "platform/win_types.h"

// The buffer sizes callers provide: the current-directory path has at most 66 characters
// (drive part and up to 63 from DOS) and its zero; folder walks use 80-byte paths.
inline constexpr size_t LV_CURRENT_DIRECTORY_SIZE = 67;
inline constexpr size_t LV_PATH_SIZE = 80;

extern "C" {

// Writes the current drive's letter, a colon, a backslash and that drive's current folder
// into `buffer` (at least LV_CURRENT_DIRECTORY_SIZE bytes): C:\WORK, or C:\ for the root.
void LVGETCURRENTDIRECTORY(char* buffer);

// Returns a pointer into `path` to the part after its last backslash or colon (the whole
// path when it has none). When `destination` is not null it receives a copy of that part.
char* LVGETFILEFROMPATH(char* destination, const char* path);

// Returns a pointer into `path` to its last backslash or colon, or null when it has none.
// When `destination` is not null and there is a separator, it receives the characters before
// the separator; otherwise `destination` is left unchanged.
char* LVGETPATHFROMFILE(const char* path, char* destination);

// Replaces the name in `name` (a buffer of at least LV_PATH_SIZE bytes) by the current
// directory path, one backslash (none after the root's) and the name: X.TXT becomes
// C:\WORK\X.TXT. A result that would not fit in LV_PATH_SIZE bytes leaves `name` unchanged.
void LVINSERTCURRENTPATH(char* name);

}  // extern "C"
