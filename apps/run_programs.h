#pragma once
// Starting programs: the interface the keyboard command system calls to start a program of the
// application list, or bring its running copy forward, as the run options say.
#include "platform/win_types.h"

extern "C" {
// Starts the program at `path` with `parameters` for `caller`, or brings a running copy of it
// to the front, following the run options (option byte 1: "Create new application", "Icon");
// `force_new` non-zero always starts a new copy. Returns 1 started or brought forward, 0 failed.
WORD LVRUNASPREFERENCES(HWND caller, const char* path, const char* parameters, WORD force_new);
}
