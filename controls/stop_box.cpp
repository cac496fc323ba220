/*
 * Keeps one shared record for a modeless Stop dialog and ties its opening, polling and closing
 * together. LVINITSTOPPROCESS creates the dialog, and LVTRYTOSTOPPROCESS pumps the queue so that a
 * press reaches LVDLGSTOPPROCESS, which sets the flag the poll returns. LVENDSTOPPROCESS is needed
 * even after a press, because the press destroys the window but leaves the flag and the procedure
 * instance.
 */
#include "controls/stop_box.h"

#include "core/library_instance.h"
#include "platform/kernel/module.h"
#include "platform/kernel/resource.h"
#include "platform/user/dialog.h"
#include "platform/user/message_queue.h"
#include "platform/user/window.h"
#include "print/logo.h"

namespace {

// The library-wide state of the one stop box.
struct StopBoxState {
    WORD stopped = 0;
    // Has to outlive the dialog, since the system calls the dialog procedure through it.
    FARPROC instance = nullptr;
    HWND dialog = 0;  // the open stop box, 0 once it is gone
};

StopBoxState& state() {
    static StopBoxState s;
    return s;
}

void release_instance() {
    auto& s = state();
    if (s.instance) {
        FreeProcInstance(s.instance);
        s.instance = nullptr;
    }
}

}  // namespace

namespace lv::controls {

// Resets the record only; it destroys no window and frees no instance, so an open box should be
// ended first.
void forget_stop_box() { state() = StopBoxState{}; }

}  // namespace lv::controls

extern "C" HWND LVINITSTOPPROCESS(HWND owner, const char* text) {
    auto& s = state();
    release_instance();  // a box that was never ended leaves no instance behind
    s.instance = MakeProcInstance(reinterpret_cast<FARPROC>(LVDLGSTOPPROCESS), lv_library_instance());
    EnableWindow(owner, FALSE16);
    s.stopped = 0;
    HWND dialog = CreateDialog(lv_library_instance(), MAKEINTRESOURCE(DIALOG_STOP_BOX), owner, s.instance);
    s.dialog = dialog;
    if (!dialog) {
        EnableWindow(owner, TRUE16);  // the caller would otherwise have no way back to its window
        release_instance();
        return 0;
    }
    SetDlgItemText(dialog, STOP_BOX_FIRST_LINE, text ? text : "");
    SetFocus(dialog);
    return dialog;
}

extern "C" BOOL LVDLGSTOPPROCESS(HWND dialog, WORD message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG: LVCENTERPOPUP(dialog); return 1;
    case WM_COMMAND:
        if (wParam == STOP_BOX_STOP) {
            auto& s = state();
            // The owner is enabled before the box is destroyed, so that the system can activate it
            // again rather than some other window.
            EnableWindow(GetParent(dialog), TRUE16);
            DestroyWindow(dialog);
            if (s.dialog == dialog)
                s.dialog = 0;
            // The procedure instance is not released here, because this very call is running
            // through it.
            s.stopped = 1;
        }
        return 1;
    default: return 0;
    }
}

extern "C" void LVSTOPPROCESSPROC(HWND dialog) {
    if (dialog == 0)
        return;
    // A handle whose box has gone still gets the queue pumped, but without the dialog handling.
    const bool open = dialog == state().dialog && IsWindow(dialog);
    MSG msg;
    while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<INT16>(msg.wParam));  // the program's own loop must see it
            return;
        }
        // IsDialogMessage has already dispatched what it accepts, so dispatching again would
        // deliver it twice. It also turns Esc into command 2, which is STOP_BOX_STOP.
        if (open && IsDialogMessage(dialog, &msg))
            return;
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
}

extern "C" WORD LVTRYTOSTOPPROCESS(HWND dialog) {
    LVSTOPPROCESSPROC(dialog);
    return state().stopped;
}

extern "C" void LVENDSTOPPROCESS(HWND dialog) {
    auto& s = state();
    if (dialog != 0 && dialog == s.dialog && IsWindow(dialog)) {
        EnableWindow(GetParent(dialog), TRUE16);
        DestroyWindow(dialog);
    }
    if (dialog == s.dialog)
        s.dialog = 0;
    // Cleared whatever handle was passed, so the caller must read the flag before ending the box.
    s.stopped = 0;
    release_instance();
}
