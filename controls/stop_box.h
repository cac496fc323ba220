#pragma once
// The stop box: a modeless dialog (template 110) with one or two text lines and a Stop button
// that a client opens around a long job of its own and polls between steps. One stop box
// exists for the whole library: its stopped flag and dialog procedure instance are shared by
// every client.
#include "core/resource_ids.h"
#include "platform/win_types.h"

inline constexpr INT16 STOP_BOX_FIRST_LINE = 10;
inline constexpr INT16 STOP_BOX_SECOND_LINE = 11;
inline constexpr INT16 STOP_BOX_STOP = 2;

extern "C" {
// Disables `owner`, opens the stop box over it with `text` as its first line and gives it the
// focus. 0 when the dialog cannot be made; the owner is then enabled again.
HWND LVINITSTOPPROCESS(HWND owner, const char* text);
// Dialog procedure of template 110: Stop (also Enter and Esc) enables the owner, destroys the
// box and sets the stopped flag.
BOOL LVDLGSTOPPROCESS(HWND dialog, WORD message, WPARAM wParam, LPARAM lParam);
// Works through the task's queue up to and including the first message the stop box takes,
// or until it is empty.
void LVSTOPPROCESSPROC(HWND dialog);
// Polls (LVSTOPPROCESSPROC) and returns the stopped flag: 1 once the user pressed Stop.
WORD LVTRYTOSTOPPROCESS(HWND dialog);
// Closes the stop box if it is still there (enabling its owner), clears the flag and releases
// the procedure instance. A handle that is no longer the stop box touches no window.
void LVENDSTOPPROCESS(HWND dialog);
}

namespace lv::controls {

// Forgets the stop box's shared state (a fresh session); tests.
void forget_stop_box();

}  // namespace lv::controls
