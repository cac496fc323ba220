#pragma once
// The start-up logo box (dialog template 99 with the logo picture, bitmap 1, and nine lines
// of text, strings 12001 to 12010) and the centring of pop-up windows.
#include "core/resource_ids.h"
#include "platform/win_types.h"

// The logo picture.
inline constexpr WORD LOGO_BITMAP = 1;
// Dialog words of the logo box: the application number (DWL_USER, byte 8) and the painted flag.
inline constexpr INT16 LOGO_WORD_APPLICATION = 8;
inline constexpr INT16 LOGO_WORD_PAINTED = 10;

extern "C" {
// Dialog procedure of the logo box: centres it on the screen at WM_INITDIALOG and draws it
// on its first WM_PAINT only. Returns 1 for those two messages, 0 for the rest.
BOOL LVLOGOPROC(HWND dialog, WORD message, WPARAM wParam, LPARAM lParam);
// Moves a pop-up to the middle of its parent window (of the screen when it has no parent or
// the parent is minimised), kept inside the screen, without repainting, and shows it with
// SW_SHOWNORMAL; returns that ShowWindow's result.
BOOL LVCENTERPOPUP(HWND window);
}

// Opens the logo box for application `number` (0 FILE, 1 TEXT): modeless, no owner, shown
// without activation and painted at once. Returns its handle, 0 when it cannot be made.
HWND OPENLOGOBOX(WORD number);

namespace lv::print {
// Forgets the logo box's procedure instance (it went with KERNEL's procedure instances); for a
// whole session's reset.
void forget_logo_box();
}  // namespace lv::print
