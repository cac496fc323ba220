#pragma once
// The library's string and path utilities, exported to the client programs. Strings are
// zero-terminated ANSI bytes; lengths and offsets are 16 bits and wrap as
// 16-bit arithmetic does.
#include "platform/win_types.h"

extern "C" {

// Decimal value of the digits of `s`, read from the last character to the first: each adds
// (character - '0') times its place, the place growing tenfold, in 16-bit arithmetic. No sign,
// no blanks skipped, no check of the characters: "" is 0, "0123" is 123. Null gives 0.
INT16 LVATOI(const char* s);
// The first byte of `s` equal to the low byte of `ch`, the terminating zero included (ch 0
// finds the terminator); null when there is none.
char* LVSTRCHR(const char* s, WORD ch);
// Copies `count` bytes, safe for overlapping areas: backwards when the source lies below the
// destination and reaches into it, forwards otherwise.
void LVMEMCPY(void* dest, const void* source, WORD count);
// Compares up to `n` bytes like a memory comparison (a zero byte does not stop it); returns
// the unsigned byte of a minus that of b at the first difference, 0 when the n bytes agree.
INT16 LVSTRNCMP(const char* a, const char* b, WORD n);
// Shortens a display name in place to at most `max` characters: parenthesised groups go
// first, then small vowels and doubled blanks from the left, then characters from the end
// (trailing blanks too). "Microsoft Word (tm) Document", 10 gives "Mcrsft Wrd". A name
// already within max is left alone.
void LVCOMPRESSNAME(char* name, WORD max);
// The character after the last '.' of `name`; null when it has none.
char* LVGETEXTENSION(const char* name);
// Cuts every component of a path to DOS 8.3 form in place: '\LONGDIRECTORY\LONGFILENAME.TEXT'
// gives '\LONGDIRE\LONGFILE.TEX'. With `classes` non-zero a "[...]" class counts as one
// character. Returns 1, or 0 with the path unchanged for an unterminated '[' in classes mode
// or when no working copy can be allocated (the out-of-memory box has then been shown).
BOOL LVTRUNCTOEIGHT(char* path, WORD classes);
// Writes a form of `path` of at most about 16 characters to `out` (which must hold at least
// 17 bytes for a DOS path of up to 80): the path itself when it has at most 16 characters,
// else "X:\...\" and the last components that fit in 9 characters, else "X:" and the file
// name.
void LVCOMPRESSPATH(const char* path, char* out);

}  // extern "C"

// Removes the first '.' of `s` by moving the rest, with its zero, one place left; a string
// without a '.' is unchanged. Turns a volume label found as "NAME.EXT" into its 11 characters.
void REMOVEFIRSTDOT(char* s);
