/*
 * Runs a modal dialog that edits the printer settings of a port. run_setup_dialog loads the stored
 * settings into a SetupState and publishes it through g_state, because the dialog procedure has no
 * parameter to carry it. setup_proc checks the matching buttons on WM_INITDIALOG; on Ok it reads
 * them back and stores them before it ends the dialog.
 */
#include "platform/printers/setup_dialog.h"

#include <string>

#include "platform/gdi/printer.h"
#include "platform/kernel/resource.h"
#include "platform/printers/environment.h"
#include "platform/user/dialog.h"
#include "platform/user/message_box.h"
#include "platform/user/messages.h"

namespace lv::printers {
namespace {

struct SetupState {
    std::string device;
    std::string port;
    PrinterSettings settings;
};

// A setting that is not the value tested for falls back to portrait, Letter or near-letter
// quality, so one button of each pair is always asked for.
void on_init(HWND dialog, const SetupState& s) {
    CheckRadioButton(dialog, SETUP_PORTRAIT, SETUP_LANDSCAPE,
                     s.settings.orientation == ORIENTATION_LANDSCAPE ? SETUP_LANDSCAPE : SETUP_PORTRAIT);
    CheckRadioButton(dialog, SETUP_LETTER, SETUP_A4, s.settings.paper == PAPER_A4 ? SETUP_A4 : SETUP_LETTER);
    CheckRadioButton(dialog, SETUP_DRAFT, SETUP_NLQ, s.settings.quality == QUALITY_DRAFT ? SETUP_DRAFT : SETUP_NLQ);
}

void store(HWND dialog, SetupState& s) {
    s.settings.orientation = IsDlgButtonChecked(dialog, SETUP_LANDSCAPE) ? ORIENTATION_LANDSCAPE : ORIENTATION_PORTRAIT;
    s.settings.paper = IsDlgButtonChecked(dialog, SETUP_A4) ? PAPER_A4 : PAPER_LETTER;
    s.settings.quality = IsDlgButtonChecked(dialog, SETUP_DRAFT) ? QUALITY_DRAFT : QUALITY_NLQ;
    std::vector<uint8_t> block = write_environment(s.device, s.settings);
    SetEnvironment(s.port.c_str(), block.data(), static_cast<WORD>(block.size()));
}

SetupState* g_state = nullptr;  // the dialog runs modally, one at a time

BOOL setup_proc(HWND dialog, WORD message, WPARAM wParam, LPARAM) {
    switch (message) {
    case WM_INITDIALOG: on_init(dialog, *g_state); return 1;
    case WM_COMMAND:
        if (wParam == IDOK)
            store(dialog, *g_state);
        if (wParam == IDOK || wParam == IDCANCEL)
            EndDialog(dialog, wParam == IDOK ? 1 : 0);
        return 1;
    default: return 0;
    }
}

}  // namespace

INT16 run_setup_dialog(HWND parent, HINSTANCE module, const char* device, const char* port) {
    // A non-null g_state means a dialog is still open, and a second one would replace the state
    // the first is using.
    if (!device || !port || g_state)
        return -1;
    SetupState state{device, port, stored_settings(port, device)};
    g_state = &state;
    INT16 result = DialogBox(module, MAKEINTRESOURCE(SETUP_DIALOG), parent, reinterpret_cast<FARPROC>(setup_proc));
    // The state is a local, so the pointer must not outlive this call; clearing it also lets the
    // next dialog open.
    g_state = nullptr;
    return result;
}

// Cancel (0) and failure (-1) both come out as 0.
INT16 setup_device_mode(HWND parent, HINSTANCE driver, const char* device, const char* port) {
    return run_setup_dialog(parent, driver, device, port) == 1 ? 1 : 0;
}

}  // namespace lv::printers
