/*
 * Brings the simulated session back to its starting state and saves pictures of its screen. The
 * reset begins with the tasks, goes on to the shared user state and each module's own state, and
 * ends with the display and GDI.
 */
#include "platform/user/session.h"

#include "platform/gdi/gdi.h"
#include "platform/gdi/screen.h"
#include "platform/kernel/handle_table.h"
#include "platform/user/detail/input_queue.h"
#include "platform/user/detail/user_state.h"
#include "platform/user/detail/window_manager.h"
#include "platform/user/message_box.h"

namespace lv::user {
namespace detail {
void kill_all_tasks();
void reset_paint_state();
void reset_caret_state();
void reset_menus();
}  // namespace detail

void reset_session(Display display) {
    using namespace detail;
    // Joins the task threads, which must happen before clear() destroys their Task objects:
    // destroying a joinable std::thread terminates the program.
    kill_all_tasks();
    state().tasks.clear();
    state() = UserState{};
    lv::kernel::free_handles(lv::kernel::HandleKind::Window);
    reset_input();
    reset_paint_state();
    reset_caret_state();
    reset_menus();
    reset_message_boxes();
    set_display(display);
    lv::gdi::reset_gdi();
    screen_layout_settled();  // no window, and the screen all desktop
}

Result<void> save_screenshot(const std::filesystem::path& path) {
    detail::update_screen_layout();
    return lv::gdi::write_screen_png(path);
}

}  // namespace lv::user
