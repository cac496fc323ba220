#pragma once
// The system font: a fixed-pitch bitmap font of our own drawing, 8 x 12 pixel cells.
#include <cstdint>

namespace lv::gdi {

inline constexpr int SYSTEM_FONT_WIDTH = 8;
inline constexpr int SYSTEM_FONT_HEIGHT = 12;
inline constexpr int SYSTEM_FONT_ASCENT = 9;  // rows above the base line, leading included
inline constexpr int SYSTEM_FONT_INTERNAL_LEADING = 2;
inline constexpr int SYSTEM_FONT_EXTERNAL_LEADING = 0;

// One row of a character's cell, most significant bit leftmost; 0 outside the font.
uint8_t system_font_row(unsigned char c, int row);

}  // namespace lv::gdi
