#pragma once
// What the two demo clients share: their main window, registered with the library, and the
// client message loop that hands keys to the library's translation.
#include <string>

#include "platform/user/window.h"

namespace lv::demo {

// Registers a class `class_name` for `proc` with a white background, makes a shown main window
// with `title` at x, y (cx by cy) and registers it as client `application` with
// LVREGISTERWINDOW. Returns the window, or 0 when it cannot be made or registered (nothing is
// left behind).
HWND make_client_window(WORD application, const char* class_name, WNDPROC proc, const std::string& title, INT16 x,
                        INT16 y, INT16 cx, INT16 cy);
// Where the demo windows go. Cascaded (how they start): the file manager (slot 0) at the top
// left, the editor (slot 1) two caption heights lower and to the right, each leaving the
// other's caption in view, so the library's dialogs, which open at their owner's client area,
// stay on the screen. Tiled: slot 0 the upper half, slot 1 the lower.
RECT cascade_place(int slot);
RECT tile_place(int slot);
// The commands both demo clients carry out the same way, by the library's dialogs and stores:
// Move/Copy..., Keep as default (options, application list, key table saved into the
// library file), Remap keys..., Assign application to key..., Remove application..., Run
// options... and Command explanation... False for any other command.
bool run_shared_command(WORD application, HWND window, WORD command);
// The client's message loop: every key press and middle or right button release goes to
// LVTRANSLATE before it is dispatched. Returns when the task's WM_QUIT arrives.
int run_client_loop(WORD application, HWND window);
// The height of a line of the window's text (the display's system font) and its average
// character width.
INT16 text_line_height(HWND window, INT16* char_width = nullptr);

}  // namespace lv::demo
