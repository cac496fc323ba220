#include "platform/user/system_metrics.h"

#include "platform/gdi/system_font.h"

namespace lv::user {
namespace {

struct MetricsState {
    Mouse mouse = Mouse::Present;
};

MetricsState& state() {
    static MetricsState s;
    return s;
}

}  // namespace

void set_mouse(Mouse mouse) { state().mouse = mouse; }
void reset_system_metrics() {
    state() = MetricsState{};
    set_display(Display::Ega);
}

}  // namespace lv::user

int GetSystemMetrics(int index) {
    using namespace lv::user;
    const auto s = lv::gdi::display_size();
    // Captions and menu bars are one line of the display's system font (8 x 12 on EGA and VGA,
    // 8 x 8 on CGA) with a little room around it; the other window parts follow the pixels'
    // shape, halved in height on CGA.
    const bool cga = display() == Display::Cga;
    auto line = [] { return lv::gdi::system_font(display()).height; };
    switch (index) {
    case SM_CXSCREEN: return s.width;
    case SM_CYSCREEN: return s.height;
    case SM_CXVSCROLL: return 16;
    case SM_CYHSCROLL: return cga ? 8 : 16;
    case SM_CYCAPTION: return line() + 3;
    case SM_CXBORDER: return 1;
    case SM_CYBORDER: return 1;
    case SM_CXDLGFRAME: return 4;
    case SM_CYDLGFRAME: return cga ? 2 : 4;
    case SM_CXICON: return s.icon_width;
    case SM_CYICON: return s.icon_height;
    case SM_CXCURSOR: return 32;
    case SM_CYCURSOR: return s.icon_height;
    case SM_CYMENU: return line() + 2;
    case SM_MOUSEPRESENT: return state().mouse == Mouse::Present ? 1 : 0;
    default: return 0;
    }
}
