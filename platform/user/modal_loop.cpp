#include "platform/user/detail/modal_loop.h"

#include "platform/user/detail/input_queue.h"
#include "platform/user/detail/window_manager.h"
#include "platform/user/hooks.h"
#include "platform/user/message_queue.h"
#include "platform/user/paint.h"
#include "platform/user/window.h"

namespace lv::user::detail {

namespace {

// A visible window of the task with something to paint (parents before their children), or 0.
HWND window_with_paint(const Task& self) {
    update_screen_layout();
    Window* w = window_to_paint(self, 0);
    return w ? w->handle : 0;
}

}  // namespace

bool next_modal_input(Task& self, MSG* msg, const char* where) {
    wait_for_work(
        self, [&] { return take_input(self, msg, false) || window_with_paint(self) != 0; }, where);
    if (take_input(self, msg, true)) {
        msg->time = ++state().tick;
        lv::user::call_hooks(WH_GETMESSAGE, HC_ACTION, 0, reinterpret_cast<LPARAM>(msg));
        return true;
    }
    if (HWND h = window_with_paint(self)) {
        MSG paint{};
        paint.hwnd = h;
        paint.message = WM_PAINT;
        DispatchMessage(&paint);  // validates a window that paints without BeginPaint
    }
    return false;
}

}  // namespace lv::user::detail
