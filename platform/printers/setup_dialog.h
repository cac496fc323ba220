#pragma once
// The set-up dialog of our printer drivers: template SETUP_DIALOG in each driver module, with
// the radio buttons that module's settings have (orientation; paper or quality), Ok and Cancel.
// Ok stores the choices as the port's environment (SetEnvironment).
#include "platform/win_types.h"

namespace lv::printers {

inline constexpr WORD SETUP_DIALOG = 1;
inline constexpr INT16 SETUP_PORTRAIT = 10;
inline constexpr INT16 SETUP_LANDSCAPE = 11;
inline constexpr INT16 SETUP_LETTER = 12;
inline constexpr INT16 SETUP_A4 = 13;
inline constexpr INT16 SETUP_DRAFT = 14;
inline constexpr INT16 SETUP_NLQ = 15;

// Runs the dialog of `module` over `parent` for `device` on `port`, starting from the settings
// stored for the port. Returns 1 when the user confirmed (the environment is stored), 0 when
// cancelled, -1 when the dialog cannot be made.
INT16 run_setup_dialog(HWND parent, HINSTANCE module, const char* device, const char* port);
// The DEVICEMODE export of every driver: the dialog, 1 when confirmed, else 0.
INT16 setup_device_mode(HWND parent, HINSTANCE driver, const char* device, const char* port);

}  // namespace lv::printers
