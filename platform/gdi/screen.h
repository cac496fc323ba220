#pragma once
// The display: a framebuffer of the PC display chosen with lv::gdi::set_display (CGA 640 x 200,
// EGA 640 x 350, VGA 640 x 480) in sixteen colours, and which window owns each pixel.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/gdi/gdi_types.h"
#include "platform/result.h"
#include "platform/zeroed_pages.h"

namespace lv::gdi {

inline constexpr COLORREF DESKTOP_COLOUR = RGB(0x00, 0x80, 0x80);

// Which window owns each pixel of the screen, row by row (0: the desktop).
using OwnerMap = ZeroedTable<uint16_t>;
// The screen's pixels as drawn, row by row.
using ScreenPixels = ZeroedTable<COLORREF>;

// The sixteen colours of the display; every pixel drawn on the screen is the nearest of them.
const COLORREF* display_palette();
COLORREF nearest_display_colour(COLORREF c);

INT16 screen_width();
INT16 screen_height();

// What the display lays over the drawn pixels: the caret, which inverts the pixels under its
// shape. The overlay never enters the framebuffer; only the read-outs below apply it, so
// nothing a window draws, scrolls, moves or destroys can leave inverted pixels behind, and
// drawing that reads the screen back (inverting, blits) sees what was drawn. The overlay adds
// to `inverted` the screen pixels inside `area` it shows inverted; platform/user
// installs it, 0 removes it.
using ScreenOverlay = void (*)(RECT area, std::vector<POINT>& inverted);
void set_screen_overlay(ScreenOverlay overlay);

// The screen as a person sees it: the framebuffer with the overlay applied (an inverted pixel
// shows the display colour nearest to the complement of the drawn one, as InvertRect draws).
COLORREF screen_pixel(INT16 x, INT16 y);  // black outside the screen
// A copy of the screen rows as seen (width x height, row by row).
std::vector<COLORREF> screen_pixels();
// A pixel as drawn, without the overlay; black outside the screen.
COLORREF framebuffer_pixel(INT16 x, INT16 y);
// Makes the screen the size of the current display and fills it with the desktop colour.
void reset_screen();

// Stores one pixel whoever owns it (snapped to the display's colours); outside the screen: nothing.
void set_screen_pixel(INT16 x, INT16 y, COLORREF c);
// Stores a rectangle of pixels the same way; what lies outside the screen is left out.
void set_screen_rect(RECT r, COLORREF c);

// Which window owns each pixel (0 the desktop); platform/user keeps it up to date.
OwnerMap& screen_owners();

// Writes the screen as seen (overlay applied), or a rectangle of it, as an 8-bit RGB PNG.
Result<void> write_screen_png(const std::filesystem::path& path);
Result<void> write_screen_png(const std::filesystem::path& path, RECT area);
// Writes width x height colours, row by row, as an 8-bit RGB PNG (what a front end read back
// from its own window, say).
Result<void> write_png(const std::filesystem::path& path, const std::vector<COLORREF>& pixels, INT16 width,
                       INT16 height);
// Reads a PNG written by write_screen_png into RGB pixels.
Result<std::vector<COLORREF>> read_png(const std::filesystem::path& path, INT16* width, INT16* height);

}  // namespace lv::gdi
