#pragma once
// String functions of KERNEL over zero-terminated bytes of the ANSI character set.
//
// Character set: bytes 20h-7Eh are ASCII; C0h-DEh (except D7h, the multiplication sign) are
// the accented capitals and E0h-FEh (except F7h, the division sign) their small letters, each
// small letter 20h above its capital; DFh (sharp s) and FFh (y with diaeresis) are small
// letters with no capital in the set.
//
// Collation of lstrcmp (used everywhere a sorted order or a name comparison is made: the store's
// keys, listings, lookups). Strings compare in three passes, each deciding only on a tie of the
// passes before:
//   1. Letters without regard to case or accent, in alphabetical order, and every other byte by
//      its primary weight: controls and ASCII punctuation below '0' first, then the digits,
//      then ':' to '@', then the letters A to Z (accented letters with their base letter:
//      "Eclair" and an accented "Eclair" tie here), then the remaining ASCII punctuation
//      ([ \ ] ^ _ ` { | } ~), then the other ANSI bytes in byte order. A shorter string that is
//      a prefix of the other comes first.
//   2. Accents: at the first place where the base letters agree but the accents differ, the
//      plain letter comes first, then the accented forms in byte order.
//   3. Case: at the first place where only the case differs, the small letter comes first
//      ("abc" < "Abc" < "abd").
//   4. Last, a plain byte comparison, so only identical strings compare equal.
// DOS names (upper-case ASCII) therefore sort as "!X" < "1X" < "AX" < "A_X" < "BX".
#include <cstdint>

#include "platform/win_types.h"

// Negative, 0 or positive (-1, 0, 1) as `a` sorts before, equal to or after `b`. A null string
// sorts as an empty one.
INT16 lstrcmp(const char* a, const char* b);
// Copies `source` with its zero over `dest` and returns dest. The caller sizes dest.
char* lstrcpy(char* dest, const char* source);
// Appends `source` with its zero to `dest` and returns dest. The caller sizes dest.
char* lstrcat(char* dest, const char* source);
// The number of bytes before the zero (16-bit, wraps past 65,535); 0 for a null string.
INT16 lstrlen(const char* s);
// Converts the string to upper case in place (ASCII and the accented small letters above) and
// returns it; null stays null.
char* AnsiUpper(char* s);

namespace lv::kernel {

// The upper-case form of one ANSI byte; bytes without one come back unchanged.
uint8_t ansi_upper_char(uint8_t c);
// True for the letters of the set (ASCII and accented, either case).
bool ansi_is_alpha(uint8_t c);

// lstrcmp's answer (-1, 0, 1) by a shorter road for the usual names. Bytes that are no letter,
// and the ASCII capitals, have first-pass weights that rise with the byte value and that no
// other byte shares; so when the first byte in which two strings differ is such a byte in both
// (or the end of one), the first pass decides there, in byte order, and the later passes are
// never reached. Names of DOS files and folders (capitals, digits, punctuation) are always
// decided that way; any other difference is left to lstrcmp. Null sorts as empty.
int collate(const char* a, const char* b);

}  // namespace lv::kernel
