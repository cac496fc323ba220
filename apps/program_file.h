#pragma once
// Telling Windows programs from others by their file: the MZ header's relocation offset 40h
// and an "NE" new header. Program files come from users' disks and may be damaged: every
// field read from them is checked before it is used, and a short read counts as "not a
// Windows program".
#include "platform/win_types.h"

extern "C" {
// Returns the file offset of the NE header of the open DOS file, with the file positioned
// there; 0 when the file is no Windows executable (word at 18h not 40h, or no "NE" where the
// double word at 3Ch points). The file position changes in every case.
DWORD LVISWINDOWFILE(WORD file);
// 1 when `path` is a Windows executable, else 0 (also when it cannot be opened). With a
// buffer (41 bytes), stores the module description, the first entry of the non-resident name
// table, cut to 40 characters and zero-terminated (empty when the table cannot be read).
WORD LVGETHEADER(const char* path, char* buffer);
}
