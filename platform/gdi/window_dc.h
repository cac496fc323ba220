#pragma once
// For platform/user: device contexts on parts of the screen.
#include "platform/gdi/gdi_types.h"
#include "platform/win_types.h"

namespace lv::gdi {

// Any pixel of the screen, whoever owns it.
inline constexpr uint16_t ANY_OWNER = 0xFFFF;

// A DC whose logical (0, 0) is the screen point `origin`, drawing only inside `clip` (screen
// coordinates) on pixels owned by `owner` (or any pixel with ANY_OWNER). 0 when out of DCs.
HDC create_screen_dc(POINT origin, RECT clip, uint16_t owner);
// Narrows a screen DC's clip rectangle to `clip` (screen coordinates).
void set_screen_dc_clip(HDC dc, RECT clip);
// Releases a DC made by create_screen_dc; FALSE for any other.
BOOL release_screen_dc(HDC dc);

}  // namespace lv::gdi
