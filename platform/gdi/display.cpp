/*
 * Keeps the session's display choice and maps a display to fixed sizes; a value outside the enum
 * gets Ega's.
 */
#include "platform/gdi/display.h"

namespace lv::gdi {

void set_display(Display display) { detail::chosen_display = display; }

DisplaySize display_size(Display display) {
    switch (display) {
    case Display::Cga: return {640, 200, 32, 16};
    case Display::Vga: return {640, 480, 32, 32};
    case Display::Ega: break;
    }
    return {640, 350, 32, 32};
}

}  // namespace lv::gdi
