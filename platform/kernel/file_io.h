#pragma once
// KERNEL's small file calls on DOS handles (those OpenFile and AccessResource give): seek,
// read and close through INT 21h, with KERNEL's error values instead of the carry flag.
#include "platform/kernel/open_file.h"
#include "platform/win_types.h"

inline constexpr INT16 SEEK_FROM_START = 0;
inline constexpr INT16 SEEK_FROM_CURRENT = 1;
inline constexpr INT16 SEEK_FROM_END = 2;

// Moves the file position (INT 21h 42h); returns the new position from the start, or -1 when
// DOS refuses (bad handle, or a position before the start).
LONG _llseek(HFILE file, LONG offset, INT16 origin);
// Reads up to `count` bytes (INT 21h 3Fh); returns the bytes read (0 at the end of the file),
// or 0xFFFF on failure.
WORD _lread(HFILE file, void* buffer, WORD count);
// Closes the handle (INT 21h 3Eh); returns 0, or HFILE_ERROR for a handle that is not open.
HFILE _lclose(HFILE file);
