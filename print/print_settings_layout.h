#pragma once
// The print settings record: 68 bytes, byte-packed, one for the whole library (clients reach
// it through LVGETPRINTERSETS), read and written field by field.
//
// | offset | width    | field        | meaning                                                  |
// |--------|----------|--------------|----------------------------------------------------------|
// | 0      | 32 bits  | printer name | far pointer (near pointer, library data segment) to the  |
// |        |          |              | chosen device name in the local heap; 0 = none chosen    |
// | 4      | 32 bits  | header       | far pointer to the header text; 0 = no header            |
// | 8      | 8 bits   | point size   | as chosen in the settings dialog                          |
// | 9      | 50 bytes | font         | a LOGFONT, layout below                                   |
// | 59     | 16 bits  | flags        | PRINT_FLAG_NLQ, PRINT_FLAG_DOUBLE_SPACING; others kept   |
// | 61     | 16 bits  | line numbers | 0 none; 1 on; in a job's copy the next number to print   |
// | 63     | 16 bits  | top margin   | lines                                                     |
// | 65     | 16 bits  | bottom margin| lines                                                     |
// | 67     | 8 bits   | spare        | 0                                                         |
//
// LOGFONT, 50 bytes: height, width, escapement, orientation, weight (16 bits each), then
// italic, underline, strike-out, charset, out precision, clip precision, quality, pitch and
// family (8 bits each), then the face name (32 bytes, zero-terminated).
#include <cstddef>
#include <cstdint>

#include "platform/win_types.h"

inline constexpr size_t PRINTSET_PRINTER = 0;
inline constexpr size_t PRINTSET_HEADER = 4;
inline constexpr size_t PRINTSET_POINT_SIZE = 8;
inline constexpr size_t PRINTSET_FONT = 9;
inline constexpr size_t PRINTSET_FLAGS = 59;
inline constexpr size_t PRINTSET_LINE_NUMBERS = 61;
inline constexpr size_t PRINTSET_TOP_MARGIN = 63;
inline constexpr size_t PRINTSET_BOTTOM_MARGIN = 65;
inline constexpr size_t PRINTSET_SPARE = 67;
inline constexpr size_t PRINTSET_SIZE = 68;

inline constexpr WORD PRINT_FLAG_NLQ = 4;
inline constexpr WORD PRINT_FLAG_DOUBLE_SPACING = 8;
inline constexpr WORD PRINT_DEFAULT_MARGIN = 4;  // lines, top and bottom, until a printer is chosen

inline constexpr size_t LOGFONT_HEIGHT = 0;
inline constexpr size_t LOGFONT_WIDTH = 2;
inline constexpr size_t LOGFONT_ESCAPEMENT = 4;
inline constexpr size_t LOGFONT_ORIENTATION = 6;
inline constexpr size_t LOGFONT_WEIGHT = 8;
inline constexpr size_t LOGFONT_ITALIC = 10;
inline constexpr size_t LOGFONT_UNDERLINE = 11;
inline constexpr size_t LOGFONT_STRIKE_OUT = 12;
inline constexpr size_t LOGFONT_CHARSET = 13;
inline constexpr size_t LOGFONT_OUT_PRECISION = 14;
inline constexpr size_t LOGFONT_CLIP_PRECISION = 15;
inline constexpr size_t LOGFONT_QUALITY = 16;
inline constexpr size_t LOGFONT_PITCH_AND_FAMILY = 17;
inline constexpr size_t LOGFONT_FACE = 18;
inline constexpr size_t LOGFONT_FACE_SIZE = 32;
inline constexpr size_t LOGFONT_SIZE = 50;
static_assert(PRINTSET_FONT + LOGFONT_SIZE == PRINTSET_FLAGS);
static_assert(LOGFONT_FACE + LOGFONT_FACE_SIZE == LOGFONT_SIZE);
