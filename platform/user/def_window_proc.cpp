// What a window does with a message its own procedure passes on.
#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/user/detail/input_queue.h"
#include "platform/user/detail/menu_items.h"
#include "platform/user/detail/scroll_bars.h"
#include "platform/user/detail/user_state.h"
#include "platform/user/detail/window_manager.h"
#include "platform/user/keyboard_input.h"
#include "platform/user/menu.h"
#include "platform/user/message_queue.h"
#include "platform/user/paint.h"
#include "platform/user/window.h"

using namespace lv::user::detail;

LRESULT DefWindowProc(HWND hwnd, WORD message, WPARAM wParam, LPARAM lParam) {
    Window* w = find_window(hwnd);
    if (!w)
        return 0;
    switch (message) {
    case WM_PAINT: {
        PAINTSTRUCT ps;
        BeginPaint(hwnd, &ps);
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_ERASEBKGND: {
        HBRUSH brush = w->cls->background;
        if (!brush)
            return 0;
        RECT r;
        GetClientRect(hwnd, &r);
        FillRect(static_cast<HDC>(wParam), &r, brush);
        return 1;
    }
    case WM_SETTEXT: {
        const char* text = reinterpret_cast<const char*>(lParam);
        w->text = text ? text : "";
        if (is_visible(*w))
            paint_non_client(*w);
        return 1;
    }
    case WM_GETTEXT: {
        char* buffer = reinterpret_cast<char*>(lParam);
        if (!buffer || wParam == 0)
            return 0;
        size_t n = std::min(w->text.size(), static_cast<size_t>(wParam - 1));
        std::memcpy(buffer, w->text.data(), n);
        buffer[n] = 0;
        return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(w->text.size());
    case WM_CLOSE: DestroyWindow(hwnd); return 0;
    case WM_ACTIVATE:
        if (wParam != WA_INACTIVE && !(w->style & WS_MINIMIZE) && !IsChild(hwnd, GetFocus()))
            SetFocus(hwnd);
        return 0;
    case WM_QUERYENDSESSION: return 1;
    case WM_QUERYOPEN: return 1;
    case WM_SETREDRAW: w->redraw = wParam != 0; return 0;
    case WM_SYSKEYDOWN:
        // F10 opens keyboard menu mode on its first press (not on the repeats of a held key).
        if (wParam == VK_F10 && !(static_cast<uint32_t>(lParam) & KEY_PREVIOUSLY_DOWN))
            SendMessage(top_level_of(hwnd), WM_SYSCOMMAND, SC_KEYMENU, 0);
        return 0;
    case WM_SYSKEYUP:
        // Alt pressed and released with no other key or click in between does the same.
        if (wParam == VK_MENU && alt_released_alone()) {
            forget_alt_press();
            SendMessage(top_level_of(hwnd), WM_SYSCOMMAND, SC_KEYMENU, 0);
        }
        return 0;
    case WM_SYSCHAR:
        // Alt+letter and Alt+Space open the menus; a key typed without Alt comes as a system
        // character only because nothing has the focus (an icon is active) and opens nothing.
        if ((static_cast<uint32_t>(lParam) & KEY_ALT_DOWN) && (wParam == ' ' || std::isalnum(static_cast<int>(wParam))))
            SendMessage(top_level_of(hwnd), WM_SYSCOMMAND, SC_KEYMENU, static_cast<LPARAM>(wParam));
        return 0;
    case WM_SYSCOMMAND:
        if ((wParam & SC_CODE_MASK) == SC_KEYMENU) {
            track_menu_with_key(top_level_of(hwnd), static_cast<WORD>(lParam));
        } else if ((wParam & SC_CODE_MASK) == SC_CLOSE) {
            SendMessage(hwnd, WM_CLOSE, 0, 0);
        } else if ((wParam & SC_CODE_MASK) == SC_MINIMIZE) {
            ShowWindow(hwnd, SW_MINIMIZE);
        } else if ((wParam & SC_CODE_MASK) == SC_RESTORE) {
            if (IsIconic(hwnd))
                OpenIcon(hwnd);  // the window may refuse with WM_QUERYOPEN
            else
                ShowWindow(hwnd, SW_RESTORE);
        }
        return 0;
    case WM_NCLBUTTONDBLCLK:
        // A double click on an icon restores the window.
        if (shows_as_icon(*w))
            SendMessage(hwnd, WM_SYSCOMMAND, SC_RESTORE, 0);
        return 0;
    case WM_NCLBUTTONDOWN:
        if (wParam == HTMENU || wParam == HTSYSMENU) {
            POINT p{static_cast<INT16>(LOWORD(static_cast<uint32_t>(lParam))),
                    static_cast<INT16>(HIWORD(static_cast<uint32_t>(lParam)))};
            track_menu_bar_with_mouse(hwnd, p);
        } else if (wParam == HTVSCROLL || wParam == HTHSCROLL) {
            press_on_scroll_bar(hwnd, wParam == HTVSCROLL,
                                POINT{static_cast<INT16>(LOWORD(static_cast<uint32_t>(lParam))),
                                      static_cast<INT16>(HIWORD(static_cast<uint32_t>(lParam)))});
        }
        return 0;
    default: return 0;
    }
}
