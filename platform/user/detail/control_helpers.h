#pragma once
// Private to platform/user: what the control classes share.
#include <string>

#include "platform/gdi/system_font.h"
#include "platform/user/detail/user_state.h"
#include "platform/user/message_queue.h"
#include "platform/user/paint.h"
#include "platform/user/window.h"

namespace lv::user::detail {

inline void notify(HWND control, WORD code) {
    Window* w = find_window(control);
    if (!w || !(w->style & WS_CHILD))
        return;
    SendMessage(w->parent, WM_COMMAND, w->menu, MAKELPARAM(control, code));
}

inline void repaint(HWND hwnd) { InvalidateRect(hwnd, nullptr, TRUE16); }

// WM_SETTEXT of a control that shows its text: stores it as DefWindowProc does, then redraws.
inline LRESULT set_text_and_repaint(HWND hwnd, WPARAM wParam, LPARAM lParam) {
    LRESULT r = DefWindowProc(hwnd, WM_SETTEXT, wParam, lParam);
    repaint(hwnd);
    return r;
}

inline std::string shown_text(const std::string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '&' && i + 1 < s.size())
            ++i;
        out += s[i];
    }
    return out;
}

// A line of text and a character of it in the system font of the display: controls size
// their rows and place their labels by these.
inline INT16 line_height() { return static_cast<INT16>(lv::gdi::system_font().height); }
inline INT16 char_width() { return static_cast<INT16>(lv::gdi::system_font().width); }

// WM_PAINT of a control: `draw(dc, client)` between BeginPaint and EndPaint.
template <typename Draw>
void paint_client(HWND hwnd, Draw draw) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT client;
    GetClientRect(hwnd, &client);
    draw(dc, client);
    EndPaint(hwnd, &ps);
}

inline void text_at(HDC dc, INT16 x, INT16 y, const std::string& s) {
    SetBkMode(dc, TRANSPARENT);
    TextOut(dc, x, y, s.c_str(), static_cast<INT16>(s.size()));
}

}  // namespace lv::user::detail
