// Registers the platform's own window classes: the controls, each in a file named after its
// class, the menu pop-up, the dialog and the message box.
#include "platform/user/controls.h"

#include "platform/user/detail/control_classes.h"
#include "platform/user/detail/user_state.h"
#include "platform/user/window.h"

using namespace lv::user::detail;

namespace {

void register_one(const char* name, WNDPROC proc, WORD style = 0) {
    WNDCLASS wc;
    wc.style = style;
    wc.lpfnWndProc = proc;
    wc.lpszClassName = name;
    RegisterClass(&wc);
    if (auto* c = find_class(name))
        c->system = true;
}

}  // namespace

namespace lv::user::detail {
void register_message_box_class();
void register_system_classes() { lv::user::register_control_classes(); }
}  // namespace lv::user::detail

namespace lv::user {
void register_dialog_class();

void register_control_classes() {
    register_one("button", button_proc);
    register_one("static", static_proc);
    register_one("edit", edit_proc, CS_DBLCLKS);
    register_one("listbox", list_box_proc, CS_DBLCLKS);
    register_one("scrollbar", scroll_bar_proc);
    register_one("#menu", menu_popup_proc);
    register_dialog_class();
    register_message_box_class();
}

}  // namespace lv::user
