#pragma once
// The printer drivers of the simulated Windows: modules whose files (built beside the library
// from this folder's resources) go into the Windows directory, each bound to its code here.
//
//   PSPRINT.DRV   a PostScript printer at 300 dots per inch; its port receives a PostScript
//                 document (Letter or A4, portrait or landscape) with the resident Courier
//                 faces at any size.
//   DOTPRINT.DRV  a dot-matrix printer; raster fonts in draft and near-letter quality, each
//                 page a bitmap written as a PNG file.
//
// Exports of each: ENABLE (platform/gdi/printer_device.h) and DEVICEMODE, the set-up dialog:
//   INT16 DEVICEMODE(HWND parent, HINSTANCE driver, const char* device, const char* port)
// returning 1 when the user confirmed the dialog, else 0.
#include <array>
#include <string_view>

#include "platform/win_types.h"

namespace lv::printers {

inline constexpr std::string_view POSTSCRIPT_DRIVER = "PSPRINT";
inline constexpr std::string_view DOT_MATRIX_DRIVER = "DOTPRINT";
inline constexpr std::array<std::string_view, 2> DRIVER_MODULES = {POSTSCRIPT_DRIVER, DOT_MATRIX_DRIVER};

using DEVICEMODEPROC = INT16 (*)(HWND parent, HINSTANCE driver, const char* device, const char* port);

// Registers the native code of every driver module (kernel's register_native_binding); a
// driver file loaded before this has resources only.
void register_printer_drivers();

}  // namespace lv::printers
