#include "platform/user/controls.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "platform/kernel/resource.h"
#include "platform/user/detail/control_helpers.h"
#include "platform/user/detail/scroll_bars.h"
#include "platform/user/detail/user_state.h"
#include "platform/user/detail/window_manager.h"
#include "platform/user/dialog.h"
#include "platform/user/keyboard_input.h"
#include "platform/user/message_queue.h"
#include "platform/user/paint.h"
#include "platform/user/window.h"

using namespace lv::user::detail;

namespace {

// ---- button ----

struct ButtonData {
    WORD check = 0;
    bool pushed = false;
};

ButtonData& button_data(Window& w) {
    if (!w.internal)
        w.internal = std::make_shared<ButtonData>();
    return *static_cast<ButtonData*>(w.internal.get());
}

void button_clicked(HWND hwnd) {
    Window* w = find_window(hwnd);
    if (!w)
        return;
    DWORD type = w->style & 0x0F;
    ButtonData& b = button_data(*w);
    if (type == BS_AUTOCHECKBOX) {
        b.check = b.check ? 0 : 1;
        repaint(hwnd);
    } else if (type == BS_AUTO3STATE) {
        b.check = static_cast<WORD>((b.check + 1) % 3);
        repaint(hwnd);
    } else if (type == BS_AUTORADIOBUTTON && w->parent) {
        Window* p = find_window(w->parent);
        for (HWND c : p->children)
            if (Window* cw = find_window(c); cw && c != hwnd && (cw->style & 0x0F) == BS_AUTORADIOBUTTON)
                SendMessage(c, BM_SETCHECK, 0, 0);
        b.check = 1;
        repaint(hwnd);
    }
    notify(hwnd, BN_CLICKED);
}

LRESULT button_proc(HWND hwnd, WORD message, WPARAM wParam, LPARAM lParam) {
    Window* w = find_window(hwnd);
    if (!w)
        return 0;
    DWORD type = w->style & 0x0F;
    ButtonData& b = button_data(*w);
    switch (message) {
    case WM_GETDLGCODE:
        if (type == BS_DEFPUSHBUTTON)
            return DLGC_BUTTON | DLGC_DEFPUSHBUTTON;
        if (type == BS_PUSHBUTTON)
            return DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON;
        if (type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON)
            return DLGC_BUTTON | DLGC_RADIOBUTTON;
        return type == BS_GROUPBOX ? DLGC_STATIC : DLGC_BUTTON;
    case WM_LBUTTONDOWN:
        if (type == BS_GROUPBOX)
            return 0;
        SetFocus(hwnd);
        SetCapture(hwnd);
        b.pushed = true;
        repaint(hwnd);
        return 0;
    case WM_LBUTTONUP: {
        bool was_pushed = b.pushed || lParam == 0;  // lParam 0: pressed from the keyboard
        if (GetCapture() == hwnd)
            ReleaseCapture();
        b.pushed = false;
        repaint(hwnd);
        if (was_pushed && type != BS_GROUPBOX)
            button_clicked(hwnd);
        return 0;
    }
    case WM_KEYDOWN:
        if (wParam == VK_SPACE && type != BS_GROUPBOX) {
            b.pushed = true;
            repaint(hwnd);
        }
        return 0;
    case WM_KEYUP:
        if (wParam == VK_SPACE && b.pushed) {
            b.pushed = false;
            button_clicked(hwnd);
        }
        return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
    case WM_ENABLE: repaint(hwnd); return 0;
    case BM_GETCHECK: return b.check;
    case BM_SETCHECK:
        if (b.check != wParam) {
            b.check = wParam;
            repaint(hwnd);
        }
        return 0;
    case BM_GETSTATE: return b.check | (b.pushed ? 4 : 0) | (GetFocus() == hwnd ? 8 : 0);
    case BM_SETSTATE: b.pushed = wParam != 0; repaint(hwnd); return 0;
    case BM_SETSTYLE:
        w->style = (w->style & ~0x0Fu) | (wParam & 0x0F);
        repaint(hwnd);
        return 0;
    case WM_SETTEXT: {
        LRESULT r = DefWindowProc(hwnd, message, wParam, lParam);
        repaint(hwnd);
        return r;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT r;
        GetClientRect(hwnd, &r);
        std::string label = shown_text(w->text);
        bool grayed = w->style & WS_DISABLED;
        SetTextColor(dc, grayed ? RGB(0x80, 0x80, 0x80) : RGB(0, 0, 0));
        HBRUSH black = GetStockObject(BLACK_BRUSH);
        INT16 tw = static_cast<INT16>(label.size() * char_width());
        const INT16 lh = line_height();
        if (type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON || type == BS_USERBUTTON) {
            FillRect(dc, &r, GetStockObject(WHITE_BRUSH));
            FrameRect(dc, &r, black);
            if (type == BS_DEFPUSHBUTTON) {
                RECT inner = r;
                InflateRect(&inner, -1, -1);
                FrameRect(dc, &inner, black);
            }
            text_at(dc, static_cast<INT16>((r.right - tw) / 2), static_cast<INT16>((r.bottom - lh) / 2), label);
            if (b.pushed) {
                RECT inv = r;
                InflateRect(&inv, -2, -2);
                InvertRect(dc, &inv);
            }
        } else if (type == BS_GROUPBOX) {
            RECT frame{0, static_cast<INT16>(lh / 2), r.right, r.bottom};
            FrameRect(dc, &frame, black);
            RECT behind{6, 0, static_cast<INT16>(10 + tw), lh};
            FillRect(dc, &behind, GetStockObject(WHITE_BRUSH));
            text_at(dc, 8, 0, label);
        } else {
            FillRect(dc, &r, GetStockObject(WHITE_BRUSH));
            INT16 box_y = static_cast<INT16>((r.bottom - 10) / 2);
            RECT box{0, box_y, 10, static_cast<INT16>(box_y + 10)};
            bool radio = type == BS_RADIOBUTTON || type == BS_AUTORADIOBUTTON;
            FrameRect(dc, &box, black);
            if (b.check) {
                RECT mark = box;
                InflateRect(&mark, radio ? -3 : -2, radio ? -3 : -2);
                FillRect(dc, &mark, b.check == 2 ? GetStockObject(GRAY_BRUSH) : black);
            }
            text_at(dc, 14, static_cast<INT16>((r.bottom - lh) / 2), label);
        }
        if (GetFocus() == hwnd && type != BS_GROUPBOX) {
            RECT f = r;
            InflateRect(&f, -3, -3);
            if (type != BS_PUSHBUTTON && type != BS_DEFPUSHBUTTON)
                f = RECT{13, static_cast<INT16>((r.bottom - lh) / 2 - 1), static_cast<INT16>(15 + tw),
                         static_cast<INT16>((r.bottom - lh) / 2 + lh)};
            FrameRect(dc, &f, GetStockObject(GRAY_BRUSH));
        }
        EndPaint(hwnd, &ps);
        return 0;
    }
    default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

// ---- static ----

LRESULT static_proc(HWND hwnd, WORD message, WPARAM wParam, LPARAM lParam) {
    Window* w = find_window(hwnd);
    if (!w)
        return 0;
    DWORD type = w->style & 0x0F;
    switch (message) {
    case WM_GETDLGCODE: return DLGC_STATIC;
    case WM_SETTEXT: {
        LRESULT r = DefWindowProc(hwnd, message, wParam, lParam);
        repaint(hwnd);
        return r;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT r;
        GetClientRect(hwnd, &r);
        HBRUSH black = GetStockObject(BLACK_BRUSH), gray = GetStockObject(GRAY_BRUSH), white = GetStockObject(WHITE_BRUSH);
        switch (type) {
        case SS_ICON: {
            FillRect(dc, &r, white);
            const std::string& t = w->text;
            HICON icon = 0;
            if (!t.empty())
                icon = LoadIcon(w->instance, t.c_str());
            if (icon)
                DrawIcon(dc, 0, 0, icon);
            break;
        }
        case SS_BLACKRECT: FillRect(dc, &r, black); break;
        case SS_GRAYRECT: FillRect(dc, &r, gray); break;
        case SS_WHITERECT: FillRect(dc, &r, white); break;
        case SS_BLACKFRAME: FrameRect(dc, &r, black); break;
        case SS_GRAYFRAME: FrameRect(dc, &r, gray); break;
        case SS_WHITEFRAME: FrameRect(dc, &r, white); break;
        default: {
            FillRect(dc, &r, white);
            std::string s = (w->style & SS_NOPREFIX) ? w->text : shown_text(w->text);
            INT16 tw = static_cast<INT16>(s.size() * char_width());
            INT16 x = type == SS_CENTER ? static_cast<INT16>((r.right - tw) / 2) : type == SS_RIGHT ? static_cast<INT16>(r.right - tw) : 0;
            SetTextColor(dc, (w->style & WS_DISABLED) ? RGB(0x80, 0x80, 0x80) : RGB(0, 0, 0));
            text_at(dc, x, 0, s);
            break;
        }
        }
        if (w->style & WS_BORDER)
            FrameRect(dc, &r, black);
        EndPaint(hwnd, &ps);
        return 0;
    }
    default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

// ---- edit (one line) ----

struct EditData {
    size_t caret = 0;
    size_t sel_start = 0;  // selection [sel_start, caret) or (caret, sel_start]
    size_t limit = 30000;
    size_t scroll = 0;     // first character shown
};

EditData& edit_data(Window& w) {
    if (!w.internal)
        w.internal = std::make_shared<EditData>();
    return *static_cast<EditData*>(w.internal.get());
}

bool edit_fits(const Window& w, size_t length) {
    if (w.style & ES_AUTOHSCROLL)
        return true;
    RECT c = client_rect_on_screen(w);
    return static_cast<int>(length) * char_width() <= (c.right - c.left) - 2;
}

void edit_changed(HWND hwnd) {
    repaint(hwnd);
    notify(hwnd, EN_UPDATE);
    notify(hwnd, EN_CHANGE);
}

void edit_scroll_to_caret(Window& w, EditData& e) {
    RECT c = client_rect_on_screen(w);
    size_t visible = static_cast<size_t>(std::max(1, ((c.right - c.left) - 2) / char_width()));
    if (e.caret < e.scroll)
        e.scroll = e.caret;
    else if (e.caret > e.scroll + visible)
        e.scroll = e.caret - visible;
    if (!(w.style & ES_AUTOHSCROLL))
        e.scroll = 0;
    SetCaretPos(static_cast<INT16>(1 + char_width() * static_cast<int>(e.caret - e.scroll)), 1);
}

bool edit_replace_selection(HWND hwnd, Window& w, EditData& e, const std::string& with) {
    size_t a = std::min(e.sel_start, e.caret), b = std::max(e.sel_start, e.caret);
    std::string next = w.text.substr(0, a) + with + w.text.substr(b);
    if (next.size() > e.limit) {
        notify(hwnd, EN_MAXTEXT);
        return false;
    }
    if (!edit_fits(w, next.size())) {
        MessageBeep(0);
        return false;
    }
    w.text = next;
    e.caret = e.sel_start = a + with.size();
    edit_scroll_to_caret(w, e);
    edit_changed(hwnd);
    return true;
}

LRESULT edit_proc(HWND hwnd, WORD message, WPARAM wParam, LPARAM lParam) {
    Window* w = find_window(hwnd);
    if (!w)
        return 0;
    EditData& e = edit_data(*w);
    switch (message) {
    case WM_GETDLGCODE: return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    case WM_SETFOCUS:
        CreateCaret(hwnd, 0, 1, line_height());
        edit_scroll_to_caret(*w, e);
        ShowCaret(hwnd);
        notify(hwnd, EN_SETFOCUS);
        repaint(hwnd);
        return 0;
    case WM_KILLFOCUS:
        DestroyCaret();
        notify(hwnd, EN_KILLFOCUS);
        repaint(hwnd);
        return 0;
    case WM_LBUTTONDOWN: {
        SetFocus(hwnd);
        INT16 x = static_cast<INT16>(LOWORD(static_cast<uint32_t>(lParam)));
        e.caret = e.sel_start = std::min(w->text.size(), e.scroll + static_cast<size_t>(std::max(0, (x + 3) / char_width())));
        edit_scroll_to_caret(*w, e);
        repaint(hwnd);
        return 0;
    }
    case WM_CHAR: {
        unsigned char c = static_cast<unsigned char>(wParam);
        if (c == '\b') {
            if (e.sel_start == e.caret && e.caret > 0)
                e.sel_start = e.caret - 1;
            if (e.sel_start != e.caret)
                edit_replace_selection(hwnd, *w, e, "");
            return 0;
        }
        if (c < 0x20 || c == 0x7F)
            return 0;
        if (w->style & ES_UPPERCASE)
            c = static_cast<unsigned char>(std::toupper(c));
        if (w->style & ES_LOWERCASE)
            c = static_cast<unsigned char>(std::tolower(c));
        edit_replace_selection(hwnd, *w, e, std::string(1, static_cast<char>(c)));
        return 0;
    }
    case WM_KEYDOWN: {
        bool shift = GetKeyState(VK_SHIFT) < 0;
        size_t old = e.caret;
        switch (wParam) {
        case VK_LEFT: if (e.caret > 0) --e.caret; break;
        case VK_RIGHT: if (e.caret < w->text.size()) ++e.caret; break;
        case VK_HOME: e.caret = 0; break;
        case VK_END: e.caret = w->text.size(); break;
        case VK_DELETE:
            if (e.sel_start == e.caret && e.caret < w->text.size())
                e.sel_start = e.caret + 1;
            if (e.sel_start != e.caret)
                edit_replace_selection(hwnd, *w, e, "");
            return 0;
        default: return 0;
        }
        if (!shift)
            e.sel_start = e.caret;
        if (old != e.caret) {
            edit_scroll_to_caret(*w, e);
            repaint(hwnd);
        }
        return 0;
    }
    case EM_GETSEL: {
        size_t a = std::min(e.sel_start, e.caret), b = std::max(e.sel_start, e.caret);
        return static_cast<LRESULT>(MAKELONG(static_cast<WORD>(a), static_cast<WORD>(b)));
    }
    case EM_SETSEL: {
        size_t a = std::min<size_t>(LOWORD(static_cast<uint32_t>(lParam)), w->text.size());
        size_t b = std::min<size_t>(HIWORD(static_cast<uint32_t>(lParam)), w->text.size());
        e.sel_start = a;
        e.caret = b;
        edit_scroll_to_caret(*w, e);
        repaint(hwnd);
        return 1;
    }
    case EM_LIMITTEXT: e.limit = wParam ? wParam : 30000; return 0;
    case WM_SETTEXT: {
        const char* t = reinterpret_cast<const char*>(lParam);
        std::string s = t ? t : "";
        if (s.size() > e.limit)
            s.resize(e.limit);
        w->text = s;
        e.caret = e.sel_start = 0;
        e.scroll = 0;
        edit_changed(hwnd);
        return 1;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT r;
        GetClientRect(hwnd, &r);
        FillRect(dc, &r, GetStockObject(WHITE_BRUSH));
        std::string s = w->text.substr(std::min(e.scroll, w->text.size()));
        if (w->style & ES_PASSWORD)
            s.assign(s.size(), '*');
        SetTextColor(dc, RGB(0, 0, 0));
        text_at(dc, 1, 1, s);
        if (GetFocus() == hwnd && e.sel_start != e.caret) {
            size_t a = std::min(e.sel_start, e.caret), b = std::max(e.sel_start, e.caret);
            INT16 x0 = static_cast<INT16>(1 + char_width() * (static_cast<long>(a) - static_cast<long>(e.scroll)));
            INT16 x1 = static_cast<INT16>(1 + char_width() * (static_cast<long>(b) - static_cast<long>(e.scroll)));
            RECT sel{std::max<INT16>(x0, 0), 1, x1, static_cast<INT16>(1 + line_height())};
            InvertRect(dc, &sel);
        }
        if (w->style & WS_BORDER)
            FrameRect(dc, &r, GetStockObject(BLACK_BRUSH));
        EndPaint(hwnd, &ps);
        return 0;
    }
    default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

// ---- scroll bar control ----

LRESULT scrollbar_proc(HWND hwnd, WORD message, WPARAM wParam, LPARAM lParam) {
    Window* w = find_window(hwnd);
    if (!w)
        return 0;
    bool vertical = w->style & SBS_VERT;
    switch (message) {
    case WM_LBUTTONDOWN: {
        POINT at{static_cast<INT16>(LOWORD(static_cast<uint32_t>(lParam))),
                 static_cast<INT16>(HIWORD(static_cast<uint32_t>(lParam)))};
        lv::user::detail::press_on_scroll_bar_control(hwnd, vertical, at);
        return 0;
    }
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT r;
        GetClientRect(hwnd, &r);
        lv::user::detail::draw_scroll_bar(dc, r, vertical, RGB(0xC0, 0xC0, 0xC0), w->scroll_min[0], w->scroll_max[0],
                                          w->scroll_pos[0]);
        EndPaint(hwnd, &ps);
        return 0;
    }
    default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

void register_one(const char* name, WNDPROC proc, WORD style = 0) {
    WNDCLASS wc;
    wc.style = style;
    wc.lpfnWndProc = proc;
    wc.lpszClassName = name;
    RegisterClass(&wc);
    if (auto* c = find_class(name))
        c->system = true;
}

}  // namespace

namespace lv::user::detail {
LRESULT list_box_proc(HWND hwnd, WORD message, WPARAM wParam, LPARAM lParam);
LRESULT menu_popup_proc(HWND hwnd, WORD message, WPARAM wParam, LPARAM lParam);
void register_message_box_class();
void register_system_classes() { lv::user::register_control_classes(); }
}  // namespace lv::user::detail

namespace lv::user {
void register_dialog_class();

void register_control_classes() {
    register_one("button", button_proc);
    register_one("static", static_proc);
    register_one("edit", edit_proc);
    register_one("listbox", detail::list_box_proc, CS_DBLCLKS);
    register_one("scrollbar", scrollbar_proc);
    register_one("#menu", detail::menu_popup_proc);
    register_dialog_class();
    detail::register_message_box_class();
}

}  // namespace lv::user

INT16 SetScrollPos(HWND hwnd, INT16 bar, INT16 pos, BOOL redraw) {
    Window* w = find_window(hwnd);
    if (!w)
        return 0;
    int i = bar == SB_HORZ ? 1 : 0;
    INT16 old = w->scroll_pos[i];
    w->scroll_pos[i] = std::clamp(pos, std::min(w->scroll_min[i], w->scroll_max[i]), std::max(w->scroll_min[i], w->scroll_max[i]));
    if (redraw) {
        if (bar == SB_CTL)
            repaint(hwnd);
        else
            paint_non_client(*w);
    }
    return old;
}

INT16 GetScrollPos(HWND hwnd, INT16 bar) {
    Window* w = find_window(hwnd);
    return w ? w->scroll_pos[bar == SB_HORZ ? 1 : 0] : 0;
}

void SetScrollRange(HWND hwnd, INT16 bar, INT16 min, INT16 max, BOOL redraw) {
    Window* w = find_window(hwnd);
    if (!w)
        return;
    int i = bar == SB_HORZ ? 1 : 0;
    w->scroll_min[i] = min;
    w->scroll_max[i] = max;
    SetScrollPos(hwnd, bar, w->scroll_pos[i], redraw);
}

void GetScrollRange(HWND hwnd, INT16 bar, INT16* min, INT16* max) {
    Window* w = find_window(hwnd);
    int i = bar == SB_HORZ ? 1 : 0;
    if (min)
        *min = w ? w->scroll_min[i] : 0;
    if (max)
        *max = w ? w->scroll_max[i] : 0;
}
