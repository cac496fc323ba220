#pragma once
// The desktop in a real window (SDL2): the simulated screen scaled by a whole factor, the
// real keyboard and mouse fed in as PC scan codes and key states.
//     F11   switches to the next key emulation
//     F12   saves a PNG screenshot (desktop-NNN.png in the current folder)
// Closing the window ends the session; the disk images are flushed.
#include <string>

#include "tools/desktop/desktop.h"

namespace lv::desktop {

struct WindowOptions {
    int scale = 2;                // 1 to 4; the window can be resized, the picture keeps whole factors
    std::string script;           // a script played into the window instead of waiting for a person
    std::filesystem::path shots;  // where `shot NAME` of a script writes NAME.png (read back from the window)
                                  // and NAME.platform.png (the platform's own screen PNG)
};

// Runs the window until it is closed or both demo clients end (or the script ends). Returns 0,
// or 1 with `error` set when SDL cannot open a window or the script fails.
int run_window(Desktop& desktop, const WindowOptions& options, std::string& error);

// The PC set-1 scan code of an SDL scan code; 0 for a key the PC keyboard does not have.
BYTE pc_scan_of_sdl(int sdl_scancode);

}  // namespace lv::desktop
