#pragma once
// The system font: fixed-pitch bitmap faces of our own drawing, 8 pixels wide, one per kind of
// display. EGA and VGA use cells 8 x 12; CGA, whose 200 lines are too few for dialogs laid out
// in that face, uses cells 8 x 8. Everything that measures or draws text (GetTextMetrics,
// GetTextExtent, TextOut, dialog base units, the window parts of system metrics, the controls'
// line heights) asks system_font() for the face of the display chosen now.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gdi/display.h"

namespace lv::gdi {

// The 8 x 12 face of EGA and VGA (also the face of the distribution disks' font file).
inline constexpr int SYSTEM_FONT_WIDTH = 8;
inline constexpr int SYSTEM_FONT_HEIGHT = 12;
inline constexpr int SYSTEM_FONT_ASCENT = 9;  // rows above the base line, leading included
inline constexpr int SYSTEM_FONT_INTERNAL_LEADING = 2;
inline constexpr int SYSTEM_FONT_EXTERNAL_LEADING = 0;
// The characters the faces draw; any other is an empty cell.
inline constexpr unsigned char SYSTEM_FONT_FIRST = 0x20, SYSTEM_FONT_LAST = 0x7E;

// One row of a character's cell in the 8 x 12 face, most significant bit leftmost; 0 outside
// the face.
uint8_t system_font_row(unsigned char c, int row);

// One face: its metrics and the rows of its characters 20h..7Eh.
struct FontFace {
    int width = 0;              // every character's advance and cell width (fixed pitch)
    int height = 0;             // rows of a cell: tmHeight
    int ascent = 0;             // rows from the cell's top to the base line, leading included
    int internal_leading = 0;   // blank rows at the top of every cell, inside the height
    int external_leading = 0;   // rows the face asks for between lines, outside the cell
    std::vector<uint8_t> rows;  // `height` rows per character, 20h first
    // The first character whose drawing in the glyph table does not fit its cell (too many rows,
    // a row not five pixels wide), 0 when every one fits. Such a glyph is cut to the cell.
    unsigned char misdrawn = 0;

    // One row of a character's cell, most significant bit leftmost; 0 for a character outside
    // 20h..7Eh (drawn as an empty cell of the same width) and for a row outside the cell.
    uint8_t row(unsigned char c, int r) const {
        const uint8_t* g = glyph(c);
        return g && r >= 0 && r < height ? g[r] : 0;
    }
    // The `height` rows of a character's cell; null for a character outside 20h..7Eh.
    const uint8_t* glyph(unsigned char c) const {
        if (c < SYSTEM_FONT_FIRST || c > SYSTEM_FONT_LAST)
            return nullptr;
        return rows.data() + static_cast<size_t>(c - SYSTEM_FONT_FIRST) * static_cast<size_t>(height);
    }
};

// The system font of `display`: the one place that says which face a display uses.
const FontFace& system_font(lv::gdi::Display display);
// The system font of the display chosen now (lv::gdi::set_display).
const FontFace& system_font();

}  // namespace lv::gdi
