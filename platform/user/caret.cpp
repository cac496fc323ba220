#include "platform/user/paint.h"
#include "platform/user/detail/user_state.h"
#include "platform/user/detail/window_manager.h"

using namespace lv::user::detail;

namespace {

lv::user::CaretState& caret_state() {
    static lv::user::CaretState s;
    return s;
}

}  // namespace

namespace lv::user::detail {

void reset_caret_state() { caret_state() = lv::user::CaretState{}; }

}  // namespace lv::user::detail

BOOL CreateCaret(HWND hwnd, HBITMAP, INT16 width, INT16 height) {
    if (!find_window(hwnd))
        return FALSE16;
    auto& c = caret_state();
    c = lv::user::CaretState{};
    c.owner = hwnd;
    c.width = width ? width : 1;
    c.height = height ? height : 12;
    return TRUE16;
}

void DestroyCaret() { caret_state() = lv::user::CaretState{}; }
void SetCaretPos(INT16 x, INT16 y) { caret_state().pos = POINT{x, y}; }

void GetCaretPos(POINT* p) {
    if (p)
        *p = caret_state().pos;
}

void ShowCaret(HWND hwnd) {
    auto& c = caret_state();
    if (c.owner && (hwnd == 0 || hwnd == c.owner))
        ++c.shown;
}

void HideCaret(HWND hwnd) {
    auto& c = caret_state();
    if (c.owner && (hwnd == 0 || hwnd == c.owner))
        --c.shown;
}

namespace lv::user {

CaretState caret() { return caret_state(); }

}  // namespace lv::user
