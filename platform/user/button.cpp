// The "button" class: push buttons, check boxes, radio buttons and group boxes. A press with
// the mouse or the space bar pushes the button in; letting go over it clicks it, which turns
// an automatic check box or radio button and tells the parent BN_CLICKED.
#include <string>

#include "platform/user/controls.h"
#include "platform/user/detail/control_classes.h"
#include "platform/user/detail/control_helpers.h"
#include "platform/user/detail/window_manager.h"
#include "platform/user/dialog.h"
#include "platform/user/keyboard_input.h"

namespace lv::user::detail {
namespace {

// Lives in Window::internal, so it lasts from one message to the next. The check is 0 for clear, 1
// for checked and 2 for indeterminate.
struct ButtonData {
    WORD check = 0;
    bool pushed = false;
};

// A view of one button, built afresh by button_proc for each message. It holds references, so a
// handler that writes through it changes the window itself, and type() follows a BM_SETSTYLE at
// once.
struct Button {
    HWND hwnd;
    Window& w;
    ButtonData& b;
    DWORD type() const { return w.style & BS_TYPEMASK; }
};

// Creates the data on first use. The cast is unchecked: nothing but ButtonData may be put in the
// internal pointer of a button window.
ButtonData& button_data(Window& w) {
    if (!w.internal)
        w.internal = std::make_shared<ButtonData>();
    return *static_cast<ButtonData*>(w.internal.get());
}

// Takes the handle and looks the window up again. The check changes before the parent is notified,
// so a parent that asks for it while handling BN_CLICKED gets the new value. Types that are not
// automatic keep their check and only notify.
void on_clicked(HWND hwnd) {
    Window* w = find_window(hwnd);
    if (!w)
        return;
    DWORD type = w->style & BS_TYPEMASK;
    ButtonData& b = button_data(*w);
    if (type == BS_AUTOCHECKBOX) {
        b.check = b.check ? 0 : 1;
        repaint(hwnd);
    } else if (type == BS_AUTO3STATE) {
        // Cycles 0, 1, 2 and back to 0: from 2, (2 + 1) % 3 is 0.
        b.check = static_cast<WORD>((b.check + 1) % 3);
        repaint(hwnd);
    } else if (type == BS_AUTORADIOBUTTON && w->parent) {
        Window* p = find_window(w->parent);
        // Clears the other automatic radio buttons under the same parent. Going through
        // BM_SETCHECK makes each one repaint itself, and only if its mark really changes.
        for (HWND c : p->children)
            if (Window* cw = find_window(c); cw && c != hwnd && (cw->style & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
                SendMessage(c, BM_SETCHECK, 0, 0);
        b.check = 1;
        repaint(hwnd);
    }
    notify(hwnd, BN_CLICKED);
}

// Tells a dialog how to treat the button: the default push button and the radio buttons are marked
// as such, and a group box answers as a static because it takes no input.
LRESULT on_get_dlg_code(const Button& c) {
    DWORD type = c.type();
    if (type == BS_DEFPUSHBUTTON)
        return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
    if (type == BS_PUSHBUTTON)
        return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
    if (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON)
        return DLGC_BUTTON | DLGC_RADIOBUTTON;
    return type == BS_GROUPBOX ? DLGC_STATIC : DLGC_BUTTON;
}

void on_button_down(const Button& c) {
    if (c.type() == BS_GROUPBOX)
        return;
    SetFocus(c.hwnd);
    // With the capture, the release arrives here even when the mouse has left the button.
    SetCapture(c.hwnd);
    c.b.pushed = true;
    repaint(c.hwnd);
}

void on_button_up(const Button& c, LPARAM lParam) {
    // Read before the flag is cleared below. A mouse release without an earlier press finds it
    // false and clicks nothing.
    bool was_pushed = c.b.pushed || lParam == 0;  // lParam 0: pressed from the keyboard
    // The capture is given up before the click, so whatever the parent starts on BN_CLICKED can
    // receive the mouse.
    if (GetCapture() == c.hwnd)
        ReleaseCapture();
    c.b.pushed = false;
    repaint(c.hwnd);
    if (was_pushed && c.type() != BS_GROUPBOX)
        on_clicked(c.hwnd);
}

void on_key_down(const Button& c, WPARAM vk) {
    if (vk == VK_SPACE && c.type() != BS_GROUPBOX) {
        c.b.pushed = true;
        repaint(c.hwnd);
    }
}

void on_key_up(const Button& c, WPARAM vk) {
    // The flag ties the release to a press seen here: a space bar that went down while another
    // window had the focus does not click.
    if (vk == VK_SPACE && c.b.pushed) {
        c.b.pushed = false;
        on_clicked(c.hwnd);
    }
}

// Sets the mark without notifying the parent, and skips the repaint when nothing changes.
void on_set_check(const Button& c, WPARAM check) {
    if (c.b.check != check) {
        c.b.check = check;
        repaint(c.hwnd);
    }
}

// Combines the parts as bits: a checked button that is pushed and has the focus gives 1 + 4 + 8 =
// 13.
LRESULT on_get_state(const Button& c) {
    return c.b.check | (c.b.pushed ? BST_PUSHED : 0) | (GetFocus() == c.hwnd ? BST_FOCUS : 0);
}

void on_set_style(const Button& c, WPARAM style) {
    // Must be read before the style changes, since it is compared with the new type. Only the type
    // bits are replaced; other bits in the message's style are ignored.
    const bool was_box = is_group_box(c.w);
    c.w.style = (c.w.style & ~BS_TYPEMASK) | (style & BS_TYPEMASK);
    if (is_group_box(c.w) != was_box)
        screen_layout_changed(c.w);  // a group box lies under its siblings, a button over them
    repaint(c.hwnd);
}

// The default button gets a second frame one pixel inside the first. The pushed look inverts the
// area from two pixels inwards, after the text is drawn, so the label inverts too while both
// frames stay black.
void paint_push_button(const Button& c, HDC dc, RECT r, const std::string& label, INT16 tw) {
    HBRUSH black = GetStockObject(BLACK_BRUSH);
    FillRect(dc, &r, GetStockObject(WHITE_BRUSH));
    FrameRect(dc, &r, black);
    if (c.type() == BS_DEFPUSHBUTTON) {
        RECT inner = r;
        InflateRect(&inner, -1, -1);
        FrameRect(dc, &inner, black);
    }
    text_at(dc, static_cast<INT16>((r.right - tw) / 2), static_cast<INT16>((r.bottom - line_height()) / 2), label);
    if (c.b.pushed) {
        RECT inv = r;
        InflateRect(&inv, -2, -2);
        InvertRect(dc, &inv);
    }
}

// The frame starts half a line down, so its top edge runs through the middle of the label. The
// white patch leaves two pixels on each side of the text: with a label 40 wide it covers 6 to 50
// and the text 8 to 48.
void paint_group_box(HDC dc, RECT r, const std::string& label, INT16 tw) {
    const INT16 lh = line_height();
    RECT frame{0, static_cast<INT16>(lh / 2), r.right, r.bottom};
    FrameRect(dc, &frame, GetStockObject(BLACK_BRUSH));
    RECT behind{6, 0, static_cast<INT16>(10 + tw), lh};
    FillRect(dc, &behind, GetStockObject(WHITE_BRUSH));
    text_at(dc, 8, 0, label);
}

void paint_check_box(const Button& c, HDC dc, RECT r, const std::string& label) {
    FillRect(dc, &r, GetStockObject(WHITE_BRUSH));
    // Centres the 10-pixel box: in a client area 20 high it spans 5 to 15.
    INT16 box_y = static_cast<INT16>((r.bottom - 10) / 2);
    RECT box{0, box_y, 10, static_cast<INT16>(box_y + 10)};
    bool radio = c.type() == BS_RADIOBUTTON || c.type() == BS_AUTORADIOBUTTON;
    FrameRect(dc, &box, GetStockObject(BLACK_BRUSH));
    if (c.b.check) {
        RECT mark = box;
        // The mark is 4 pixels square in a radio button and 6 in a check box; an indeterminate
        // check fills it grey instead of black.
        InflateRect(&mark, radio ? -3 : -2, radio ? -3 : -2);
        FillRect(dc, &mark, c.b.check == 2 ? GetStockObject(GRAY_BRUSH) : GetStockObject(BLACK_BRUSH));
    }
    text_at(dc, 14, static_cast<INT16>((r.bottom - line_height()) / 2), label);
}

// Reads the style, check and focus each time, so other handlers only change the state and ask for
// a repaint. The label's width is its length times one character width.
void paint(const Button& c, HDC dc, RECT r) {
    std::string label = shown_text(c.w.text);
    bool grayed = c.w.style & WS_DISABLED;
    SetTextColor(dc, grayed ? RGB(0x80, 0x80, 0x80) : RGB(0, 0, 0));
    INT16 tw = static_cast<INT16>(label.size() * char_width());
    const INT16 lh = line_height();
    DWORD type = c.type();
    if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_USERBUTTON)
        paint_push_button(c, dc, r, label, tw);
    else if (type == BS_GROUPBOX)
        paint_group_box(dc, r, label, tw);
    else
        paint_check_box(c, dc, r, label);
    if (GetFocus() == c.hwnd && type != BS_GROUPBOX) {
        RECT f = r;
        InflateRect(&f, -3, -3);
        if (type != BS_PUSHBUTTON && type != BS_DEFPUSHBUTTON)
            f = RECT{13, static_cast<INT16>((r.bottom - lh) / 2 - 1), static_cast<INT16>(15 + tw),
                     static_cast<INT16>((r.bottom - lh) / 2 + lh)};
        FrameRect(dc, &f, GetStockObject(GRAY_BRUSH));
    }
}

}  // namespace

// Messages for a handle that no longer names a window give 0. Focus and enable changes need only a
// repaint, and BM_SETSTATE changes the pushed look without clicking.
LRESULT button_proc(HWND hwnd, WORD message, WPARAM wParam, LPARAM lParam) {
    Window* w = find_window(hwnd);
    if (!w)
        return 0;
    const Button c{hwnd, *w, button_data(*w)};
    switch (message) {
    case WM_GETDLGCODE: return on_get_dlg_code(c);
    case WM_LBUTTONDOWN: on_button_down(c); return 0;
    case WM_LBUTTONUP: on_button_up(c, lParam); return 0;
    case WM_KEYDOWN: on_key_down(c, wParam); return 0;
    case WM_KEYUP: on_key_up(c, wParam); return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ENABLE: repaint(hwnd); return 0;
    case BM_GETCHECK: return c.b.check;
    case BM_SETCHECK: on_set_check(c, wParam); return 0;
    case BM_GETSTATE: return on_get_state(c);
    case BM_SETSTATE:
        c.b.pushed = wParam != 0;
        repaint(hwnd);
        return 0;
    case BM_SETSTYLE: on_set_style(c, wParam); return 0;
    case WM_SETTEXT: return set_text_and_repaint(hwnd, wParam, lParam);
    case WM_PAINT: paint_client(hwnd, [&](HDC dc, RECT r) { paint(c, dc, r); }); return 0;
    default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

}  // namespace lv::user::detail
