// The "static" class: texts, filled and framed rectangles and icons. It takes no input.
#include <string>

#include "platform/kernel/resource.h"
#include "platform/user/controls.h"
#include "platform/user/detail/control_classes.h"
#include "platform/user/detail/control_helpers.h"
#include "platform/user/dialog.h"

namespace lv::user::detail {
namespace {

// The control's text is the name of the icon resource, looked up in the window's instance. With an
// empty text or a failed load the control stays a white rectangle.
void paint_icon(HDC dc, RECT r, const Window& w) {
    FillRect(dc, &r, GetStockObject(WHITE_BRUSH));
    const std::string& t = w.text;
    HICON icon = 0;
    if (!t.empty())
        icon = LoadIcon(w.instance, t.c_str());
    if (icon)
        DrawIcon(dc, 0, 0, icon);
}

// Draws one line at the top of the control. The width is the character count after prefix handling
// times a fixed character width: 5 characters of 8 pixels take 40, so in a client area 100 wide
// they start at 30 when centred and at 60 when right-aligned. r.right serves as the width because
// client rectangles start at 0.
void paint_text(HDC dc, RECT r, const Window& w, DWORD type) {
    FillRect(dc, &r, GetStockObject(WHITE_BRUSH));
    std::string s = (w.style & SS_NOPREFIX) ? w.text : shown_text(w.text);
    INT16 tw = static_cast<INT16>(s.size() * char_width());
    INT16 x = type == SS_CENTER  ? static_cast<INT16>((r.right - tw) / 2)
              : type == SS_RIGHT ? static_cast<INT16>(r.right - tw)
                                 : 0;
    SetTextColor(dc, (w.style & WS_DISABLED) ? RGB(0x80, 0x80, 0x80) : RGB(0, 0, 0));
    text_at(dc, x, 0, s);
}

void paint(const Window& w, HDC dc, RECT r) {
    HBRUSH black = GetStockObject(BLACK_BRUSH), gray = GetStockObject(GRAY_BRUSH), white = GetStockObject(WHITE_BRUSH);
    DWORD type = w.style & SS_TYPEMASK;
    switch (type) {
    case SS_ICON: paint_icon(dc, r, w); break;
    case SS_BLACKRECT: FillRect(dc, &r, black); break;
    case SS_GRAYRECT: FillRect(dc, &r, gray); break;
    case SS_WHITERECT: FillRect(dc, &r, white); break;
    case SS_BLACKFRAME: FrameRect(dc, &r, black); break;
    case SS_GRAYFRAME: FrameRect(dc, &r, gray); break;
    case SS_WHITEFRAME: FrameRect(dc, &r, white); break;
    // Types without a case of their own are texts; paint_text tells centred and right-aligned ones
    // apart and puts the rest at the left.
    default: paint_text(dc, r, w, type); break;
    }
    // The border comes last, as the fills above cover the whole rectangle and would paint over it.
    if (w.style & WS_BORDER)
        FrameRect(dc, &r, black);
}

}  // namespace

LRESULT static_proc(HWND hwnd, WORD message, WPARAM wParam, LPARAM lParam) {
    Window* w = find_window(hwnd);
    if (!w)
        return 0;
    switch (message) {
    case WM_GETDLGCODE: return DLGC_STATIC;
    case WM_SETTEXT: return set_text_and_repaint(hwnd, wParam, lParam);
    case WM_PAINT: paint_client(hwnd, [&](HDC dc, RECT r) { paint(*w, dc, r); }); return 0;
    default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

}  // namespace lv::user::detail
