#pragma once
// For platform/user: device contexts on parts of the screen.
#include "platform/gdi/gdi_types.h"
#include "platform/gdi/region.h"
#include "platform/win_types.h"

namespace lv::gdi {

// Any pixel of the screen, whoever owns it.
inline constexpr uint16_t ANY_OWNER = 0xFFFF;

// A DC whose logical (0, 0) is the screen point `origin`, drawing only inside `clip` (screen
// coordinates) on pixels owned by `owner` (or any pixel with ANY_OWNER). 0 when out of DCs.
HDC create_screen_dc(POINT origin, RECT clip, uint16_t owner);
// The same, drawing only inside the pieces of `clip` (BeginPaint: the invalid region).
HDC create_screen_dc(POINT origin, const Region& clip, uint16_t owner);
HDC create_screen_dc(POINT origin, Region&& clip, uint16_t owner);
// Narrows a screen DC's clip to what lies inside `clip` (screen coordinates).
void set_screen_dc_clip(HDC dc, RECT clip);
// Moves screen bits by (dx, dy), all in screen coordinates: each pixel inside `clip` that
// `owner` owns takes the pixel dx, dy before it, when that one lies in `source` and was
// owned by `owner` (shown on the screen, not covered by another window). Returns the pixels
// of `clip` that got no such source (owned or not): the caller must have them repainted.
Region scroll_screen_bits(RECT source, INT16 dx, INT16 dy, const Region& clip, uint16_t owner);
// Releases a DC made by create_screen_dc; FALSE for any other.
BOOL release_screen_dc(HDC dc);

}  // namespace lv::gdi
