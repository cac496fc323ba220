#pragma once
// Private to platform/user: the window procedures of the platform's own classes, each in the
// file named after its class; controls.cpp registers them.
#include "platform/user/messages.h"

namespace lv::user::detail {

LRESULT button_proc(HWND hwnd, WORD message, WPARAM wParam, LPARAM lParam);      // button.cpp
LRESULT static_proc(HWND hwnd, WORD message, WPARAM wParam, LPARAM lParam);      // static_control.cpp
LRESULT edit_proc(HWND hwnd, WORD message, WPARAM wParam, LPARAM lParam);        // edit.cpp
LRESULT list_box_proc(HWND hwnd, WORD message, WPARAM wParam, LPARAM lParam);    // list_box.cpp
LRESULT scroll_bar_proc(HWND hwnd, WORD message, WPARAM wParam, LPARAM lParam);  // scroll_bar_control.cpp
LRESULT menu_popup_proc(HWND hwnd, WORD message, WPARAM wParam, LPARAM lParam);  // menu_tracking.cpp

}  // namespace lv::user::detail
