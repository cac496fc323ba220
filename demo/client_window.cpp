/*
 * Gives the demo's client programs their common frame: a registered main window, its place on the
 * screen, the commands they share and the message loop. A window must be made here before its loop
 * runs, because the loop and the commands pass its handle and application number on to the
 * library. Nothing is remembered between calls, so the caller supplies both each time.
 */
#include "demo/client_window.h"

#include <algorithm>

#include "core/config/resource_config.h"
#include "core/library_instance.h"
#include "core/startup/registration.h"
#include "fileops/move_copy.h"
#include "keyboard/app_dialogs.h"
#include "keyboard/help.h"
#include "keyboard/key_table.h"
#include "keyboard/menus.h"
#include "keyboard/remap.h"
#include "keyboard/translate.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/module.h"
#include "platform/user/message_box.h"
#include "platform/user/message_queue.h"
#include "platform/user/paint.h"
#include "platform/user/system_metrics.h"

namespace lv::demo {
namespace {

// The client's help file lies beside the library file: DSHELP.HLP for FILE, TEHELP.HLP for TEXT.
std::string help_file(WORD application) {
    char library[128] = {};
    GetModuleFileName(lv_library_instance(), library, sizeof library);
    std::string path = library;
    // Keeps everything up to and including the last separator: "C:\LIB\X.EXE" becomes "C:\LIB\".
    // With no separator, npos + 1 wraps to 0, the whole path is erased and the bare help file name
    // remains.
    path.erase(path.find_last_of("\\:") + 1);
    return path + (application == 0 ? "DSHELP.HLP" : "TEHELP.HLP");
}

}  // namespace

HWND make_client_window(WORD application, const char* class_name, WNDPROC proc, const std::string& title, INT16 x,
                        INT16 y, INT16 cx, INT16 cy) {
    WNDCLASS wc;
    wc.lpfnWndProc = proc;
    wc.hInstance = lv_library_instance();
    wc.hbrBackground = GetStockObject(WHITE_BRUSH);
    wc.lpszClassName = class_name;
    RegisterClass(&wc);  // already there when the demo ran before in this session
    // The window has to exist before it can be registered, so `proc` already receives its creation
    // messages while the library does not yet know the window.
    HWND window = CreateWindow(class_name, title.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE, x, y, cx, cy, 0, 0,
                               lv_library_instance(), nullptr);
    // A window the library turned down is destroyed, so a non-zero result always means created and
    // registered.
    if (window != 0 && LVREGISTERWINDOW(application, window) == 0) {
        DestroyWindow(window);
        return 0;
    }
    return window;
}

RECT cascade_place(int slot) {
    // Each slot moves right and down by two caption heights, and the size is the screen less one
    // step. With a caption of 20 on 640 by 480, slot 0 spans 0,0 to 600,440 and slot 1 spans 40,40
    // to 640,480.
    const INT16 step = static_cast<INT16>(2 * GetSystemMetrics(SM_CYCAPTION));
    const INT16 width = static_cast<INT16>(GetSystemMetrics(SM_CXSCREEN));
    const INT16 height = static_cast<INT16>(GetSystemMetrics(SM_CYSCREEN));
    const INT16 at = static_cast<INT16>(slot * step);
    return RECT{at, at, static_cast<INT16>(at + width - step), static_cast<INT16>(at + height - step)};
}

RECT tile_place(int slot) {
    const INT16 width = static_cast<INT16>(GetSystemMetrics(SM_CXSCREEN));
    const INT16 height = static_cast<INT16>(GetSystemMetrics(SM_CYSCREEN));
    // The lower tile ends at `height`, not at twice `half`, so an odd height loses no row: 481
    // gives 240 above and 241 below.
    const INT16 half = static_cast<INT16>(height / 2);
    return slot == 0 ? RECT{0, 0, width, half} : RECT{0, half, width, height};
}

// The result says whether the command was recognised, not whether it succeeded; a failed save also
// returns true.
bool run_shared_command(WORD application, HWND window, WORD command) {
    constexpr WORD MOVE_COPY = 6, KEEP_AS_DEFAULT = 35, REMAP_KEYS = 36, ASSIGN_APPLICATION = 48,
                   REMOVE_APPLICATION = 49, RUN_OPTIONS = 50, COMMAND_EXPLANATION = 53;
    switch (command) {
    case ASSIGN_APPLICATION: LVASSIGNAPPLICATIONTOKEY(application, window); return true;
    case REMOVE_APPLICATION: LVREMOVEAPPLICATIONS(application, window); return true;
    case RUN_OPTIONS: LVRUNOPTIONS(window); return true;
    // The temporary path string lives until the call returns, so its c_str() is valid throughout
    // the call.
    case COMMAND_EXPLANATION: LVHELPSYSTEM(application, window, help_file(application).c_str()); return true;
    case MOVE_COPY: LVMOVECOPY(window); return true;
    case REMAP_KEYS: LVREMAPCOMMANDS(application, window); return true;
    case KEEP_AS_DEFAULT:
        // In this order: the key table block starts where the application block ends.
        if (!LVACCESSLIBRARYOPTIONS(1) || !LVACCESSMACROSAPPLICATIONS(application, window, 0, 0, 1) ||
            !LVACCESSDEFAULTKEYTABLE(1))
            MessageBox(window, "The settings could not be saved in the library file.", "Demo", MB_OK | MB_ICONHAND);
        return true;
    default: return false;
    }
}

int run_client_loop(WORD application, HWND window) {
    MSG msg;
    while (GetMessage(&msg, 0, 0, 0)) {
        if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN || msg.message == WM_RBUTTONUP ||
            msg.message == WM_MBUTTONUP)
            LVTRANSLATE(application, window, &msg);
        // Runs for every message, after any translation, so the window procedure gets `msg` as
        // LVTRANSLATE left it.
        DispatchMessage(&msg);
    }
    return 0;
}

INT16 text_line_height(HWND window, INT16* char_width) {
    HDC dc = GetDC(window);
    // Zeroed so that a failed GetTextMetrics leaves 0 in each field. The results are then raised
    // to 1, so callers can divide by them.
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    ReleaseDC(window, dc);
    if (char_width)
        *char_width = std::max<INT16>(1, tm.tmAveCharWidth);
    return std::max<INT16>(1, static_cast<INT16>(tm.tmHeight + tm.tmExternalLeading));
}

}  // namespace lv::demo
