#include "platform/gdi/display.h"

namespace lv::gdi {
namespace {

Display& chosen() {
    static Display d = Display::Ega;
    return d;
}

}  // namespace

void set_display(Display display) { chosen() = display; }
Display display() { return chosen(); }

DisplaySize display_size(Display display) {
    switch (display) {
    case Display::Cga: return {640, 200, 32, 16};
    case Display::Vga: return {640, 480, 32, 32};
    case Display::Ega: break;
    }
    return {640, 350, 32, 32};
}

}  // namespace lv::gdi
