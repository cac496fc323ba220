#pragma once
// GetSystemMetrics: sizes of the display and of the window parts, and whether a mouse is
// present. The display is GDI's (platform/gdi/display.h), chosen per session.
#include "platform/gdi/display.h"
#include "platform/win_types.h"

inline constexpr int SM_CXSCREEN = 0;
inline constexpr int SM_CYSCREEN = 1;
inline constexpr int SM_CXVSCROLL = 2;
inline constexpr int SM_CYHSCROLL = 3;
inline constexpr int SM_CYCAPTION = 4;
inline constexpr int SM_CXBORDER = 5;
inline constexpr int SM_CYBORDER = 6;
inline constexpr int SM_CXDLGFRAME = 7;
inline constexpr int SM_CYDLGFRAME = 8;
inline constexpr int SM_CXICON = 11;
inline constexpr int SM_CYICON = 12;
inline constexpr int SM_CXCURSOR = 13;
inline constexpr int SM_CYCURSOR = 14;
inline constexpr int SM_CYMENU = 15;
inline constexpr int SM_MOUSEPRESENT = 19;

// Returns the metric `index`, or 0 for an index this system does not know.
int GetSystemMetrics(int index);

namespace lv::user {

using lv::gdi::Display;
using lv::gdi::display;
using lv::gdi::set_display;

enum class Mouse { Present, Absent };

// Test control: makes SM_MOUSEPRESENT report `mouse`.
void set_mouse(Mouse mouse);
// Back to the start-up settings: EGA with a mouse.
void reset_system_metrics();

}  // namespace lv::user
