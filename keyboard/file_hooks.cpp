#include "keyboard/file_hooks.h"

#include "core/library_instance.h"
#include "platform/user/hooks.h"
#include "platform/user/menu.h"
#include "platform/user/message_queue.h"
#include "platform/user/window.h"

namespace lv::keyboard {
namespace {

HWND g_file_window = 0;
FARPROC g_get_message = nullptr, g_get_message_next = nullptr;
FARPROC g_sys_filter = nullptr, g_sys_filter_next = nullptr;
WORD g_pending = 0;

bool file_window_shown() { return g_file_window != 0 && !IsIconic(g_file_window); }

}  // namespace

WORD pending_arrange_command() { return g_pending; }

}  // namespace lv::keyboard

using namespace lv::keyboard;

WORD LVFILEHOOKS(WORD install, HWND window) {
    if (install != 0) {
        g_file_window = window;
        if (g_get_message == nullptr) {
            g_get_message = MakeProcInstance(reinterpret_cast<FARPROC>(&LVFILEGETMESSAGEHOOK), lv_library_instance());
            g_get_message_next = SetWindowsHook(WH_GETMESSAGE, g_get_message);
        }
        if (g_sys_filter == nullptr) {
            g_sys_filter = MakeProcInstance(reinterpret_cast<FARPROC>(&LVFILESYSMSGFILTERHOOK), lv_library_instance());
            g_sys_filter_next = SetWindowsHook(WH_SYSMSGFILTER, g_sys_filter);
        }
        return 0;
    }
    if (g_get_message != nullptr) {
        UnhookWindowsHook(WH_GETMESSAGE, g_get_message);
        FreeProcInstance(g_get_message);
        g_get_message = g_get_message_next = nullptr;
    }
    if (g_sys_filter != nullptr) {
        UnhookWindowsHook(WH_SYSMSGFILTER, g_sys_filter);
        FreeProcInstance(g_sys_filter);
        g_sys_filter = g_sys_filter_next = nullptr;
    }
    g_pending = 0;
    return 0;
}

LRESULT LVFILEGETMESSAGEHOOK(INT16 code, WPARAM wParam, LPARAM lParam) {
    const MSG* msg = reinterpret_cast<const MSG*>(lParam);
    if (code >= 0 && msg != nullptr && file_window_shown()) {
        if (msg->message == WM_SYSCHAR || msg->message == WM_NCLBUTTONDOWN) {
            // GetMenuState answers -1 for an item that is not there; any other answer (0 for a
            // plain item, other flags when it is grayed or checked) means it is there already.
            HMENU menu = GetSystemMenu(msg->hwnd, 0);
            if (menu != 0 && GetMenuState(menu, SYSMENU_TILE, MF_BYCOMMAND) == 0xFFFF) {
                ChangeMenu(menu, 0, nullptr, SYSMENU_SEPARATOR, MF_APPEND | MF_SEPARATOR);
                ChangeMenu(menu, 0, "&Tile", SYSMENU_TILE, MF_APPEND);
                ChangeMenu(menu, 0, "C&ascade", SYSMENU_CASCADE, MF_APPEND);
            }
        } else if (msg->message == WM_SYSCOMMAND && g_pending != 0 && msg->wParam == g_pending) {
            // The highlighted item was chosen: the menu posts it to its window as a system
            // command once it closes. Reporting on any key or button release instead would
            // report an item that was only passed over with the arrow keys.
            PostMessage(g_file_window, WM_FILE_ARRANGE, g_pending, 0);
            g_pending = 0;
        }
    }
    return DefHookProc(code, wParam, lParam, &g_get_message_next);
}

LRESULT LVFILESYSMSGFILTERHOOK(INT16 code, WPARAM wParam, LPARAM lParam) {
    const MSG* msg = reinterpret_cast<const MSG*>(lParam);
    // Flags 0xFFFF tell that the menu closed, which is no highlighting of another item: the
    // choice just made must survive it until the key or button that made it is released.
    const WORD flags = static_cast<WORD>(static_cast<DWORD>(msg != nullptr ? msg->lParam : 0) & 0xFFFF);
    if (code >= 0 && msg != nullptr && file_window_shown() && msg->message == WM_MENUSELECT && flags != 0xFFFF &&
        (flags & MF_SYSMENU)) {
        g_pending = (msg->wParam == SYSMENU_TILE || msg->wParam == SYSMENU_CASCADE) ? msg->wParam : 0;
    }
    DefHookProc(code, wParam, lParam, &g_sys_filter_next);
    return 0;
}

namespace lv::keyboard {

void forget_file_hooks() {
    g_file_window = 0;
    g_get_message = g_get_message_next = nullptr;
    g_sys_filter = g_sys_filter_next = nullptr;
    g_pending = 0;
}

}  // namespace lv::keyboard
