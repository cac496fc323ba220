#pragma once
// The display the session runs on: one of the PC displays of the time, chosen per session.
// GDI draws its screen in the display's size and system font; USER's metrics follow it.
#include "platform/win_types.h"

namespace lv::gdi {

enum class Display {
    Cga,  // 640 x 200, icons 32 x 16
    Ega,  // 640 x 350, icons 32 x 32
    Vga,  // 640 x 480, icons 32 x 32
};

struct DisplaySize {
    INT16 width, height;            // the screen in pixels
    INT16 icon_width, icon_height;  // an icon (and a cursor's height)
};

namespace detail {
inline Display chosen_display = Display::Ega;
}  // namespace detail

// Chooses the display (the screen is made again in its size at the next drawing).
void set_display(Display display);
inline Display display() { return detail::chosen_display; }
DisplaySize display_size(Display display);
inline DisplaySize display_size() { return display_size(display()); }

}  // namespace lv::gdi
