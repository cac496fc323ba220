// The "edit" class, one line: typing replaces the selection, the arrow keys, Home and End move
// the caret (with Shift they stretch the selection), Backspace and Del remove. The parent hears
// EN_UPDATE and EN_CHANGE after each change and EN_MAXTEXT when the limit refuses one.
#include <algorithm>
#include <cctype>
#include <string>

#include "platform/user/controls.h"
#include "platform/user/detail/control_classes.h"
#include "platform/user/detail/control_helpers.h"
#include "platform/user/dialog.h"
#include "platform/user/keyboard_input.h"

namespace lv::user::detail {
namespace {

constexpr size_t DEFAULT_LIMIT = 30000;

struct EditData {
    size_t caret = 0;
    size_t sel_start = 0;  // selection [sel_start, caret) or (caret, sel_start]
    size_t limit = DEFAULT_LIMIT;
    size_t scroll = 0;     // first character shown
};

struct Edit {
    HWND hwnd;
    Window& w;
    EditData& e;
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

bool edit_replace_selection(const Edit& c, const std::string& with) {
    EditData& e = c.e;
    size_t a = std::min(e.sel_start, e.caret), b = std::max(e.sel_start, e.caret);
    std::string next = c.w.text.substr(0, a) + with + c.w.text.substr(b);
    if (next.size() > e.limit) {
        notify(c.hwnd, EN_MAXTEXT);
        return false;
    }
    if (!edit_fits(c.w, next.size())) {
        MessageBeep(0);
        return false;
    }
    c.w.text = next;
    e.caret = e.sel_start = a + with.size();
    edit_scroll_to_caret(c.w, e);
    edit_changed(c.hwnd);
    return true;
}

void on_set_focus(const Edit& c) {
    CreateCaret(c.hwnd, 0, 1, line_height());
    edit_scroll_to_caret(c.w, c.e);
    ShowCaret(c.hwnd);
    notify(c.hwnd, EN_SETFOCUS);
    repaint(c.hwnd);
}

void on_kill_focus(const Edit& c) {
    DestroyCaret();
    notify(c.hwnd, EN_KILLFOCUS);
    repaint(c.hwnd);
}

void on_button_down(const Edit& c, LPARAM lParam) {
    SetFocus(c.hwnd);
    INT16 x = static_cast<INT16>(LOWORD(static_cast<uint32_t>(lParam)));
    c.e.caret = c.e.sel_start =
        std::min(c.w.text.size(), c.e.scroll + static_cast<size_t>(std::max(0, (x + 3) / char_width())));
    edit_scroll_to_caret(c.w, c.e);
    repaint(c.hwnd);
}

void on_char(const Edit& c, WPARAM wParam) {
    unsigned char ch = static_cast<unsigned char>(wParam);
    if (ch == '\b') {
        if (c.e.sel_start == c.e.caret && c.e.caret > 0)
            c.e.sel_start = c.e.caret - 1;
        if (c.e.sel_start != c.e.caret)
            edit_replace_selection(c, "");
        return;
    }
    if (ch < 0x20 || ch == 0x7F)
        return;
    if (c.w.style & ES_UPPERCASE)
        ch = static_cast<unsigned char>(std::toupper(ch));
    if (c.w.style & ES_LOWERCASE)
        ch = static_cast<unsigned char>(std::tolower(ch));
    edit_replace_selection(c, std::string(1, static_cast<char>(ch)));
}

void on_key_down(const Edit& c, WPARAM vk) {
    EditData& e = c.e;
    bool shift = GetKeyState(VK_SHIFT) < 0;
    size_t old = e.caret;
    switch (vk) {
    case VK_LEFT: if (e.caret > 0) --e.caret; break;
    case VK_RIGHT: if (e.caret < c.w.text.size()) ++e.caret; break;
    case VK_HOME: e.caret = 0; break;
    case VK_END: e.caret = c.w.text.size(); break;
    case VK_DELETE:
        if (e.sel_start == e.caret && e.caret < c.w.text.size())
            e.sel_start = e.caret + 1;
        if (e.sel_start != e.caret)
            edit_replace_selection(c, "");
        return;
    default: return;
    }
    if (!shift)
        e.sel_start = e.caret;
    if (old != e.caret) {
        edit_scroll_to_caret(c.w, e);
        repaint(c.hwnd);
    }
}

LRESULT on_get_sel(const Edit& c) {
    size_t a = std::min(c.e.sel_start, c.e.caret), b = std::max(c.e.sel_start, c.e.caret);
    return static_cast<LRESULT>(MAKELONG(static_cast<WORD>(a), static_cast<WORD>(b)));
}

void on_set_sel(const Edit& c, LPARAM lParam) {
    c.e.sel_start = std::min<size_t>(LOWORD(static_cast<uint32_t>(lParam)), c.w.text.size());
    c.e.caret = std::min<size_t>(HIWORD(static_cast<uint32_t>(lParam)), c.w.text.size());
    edit_scroll_to_caret(c.w, c.e);
    repaint(c.hwnd);
}

void on_set_text(const Edit& c, LPARAM lParam) {
    const char* t = reinterpret_cast<const char*>(lParam);
    std::string s = t ? t : "";
    if (s.size() > c.e.limit)
        s.resize(c.e.limit);
    c.w.text = s;
    c.e.caret = c.e.sel_start = 0;
    c.e.scroll = 0;
    edit_changed(c.hwnd);
}

void paint(const Edit& c, HDC dc, RECT r) {
    const EditData& e = c.e;
    FillRect(dc, &r, GetStockObject(WHITE_BRUSH));
    std::string s = c.w.text.substr(std::min(e.scroll, c.w.text.size()));
    if (c.w.style & ES_PASSWORD)
        s.assign(s.size(), '*');
    SetTextColor(dc, RGB(0, 0, 0));
    text_at(dc, 1, 1, s);
    if (GetFocus() == c.hwnd && e.sel_start != e.caret) {
        size_t a = std::min(e.sel_start, e.caret), b = std::max(e.sel_start, e.caret);
        INT16 x0 = static_cast<INT16>(1 + char_width() * (static_cast<long>(a) - static_cast<long>(e.scroll)));
        INT16 x1 = static_cast<INT16>(1 + char_width() * (static_cast<long>(b) - static_cast<long>(e.scroll)));
        RECT sel{std::max<INT16>(x0, 0), 1, x1, static_cast<INT16>(1 + line_height())};
        InvertRect(dc, &sel);
    }
    if (c.w.style & WS_BORDER)
        FrameRect(dc, &r, GetStockObject(BLACK_BRUSH));
}

}  // namespace

LRESULT edit_proc(HWND hwnd, WORD message, WPARAM wParam, LPARAM lParam) {
    Window* w = find_window(hwnd);
    if (!w)
        return 0;
    const Edit c{hwnd, *w, edit_data(*w)};
    switch (message) {
    case WM_GETDLGCODE: return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    case WM_SETFOCUS: on_set_focus(c); return 0;
    case WM_KILLFOCUS: on_kill_focus(c); return 0;
    case WM_LBUTTONDOWN: on_button_down(c, lParam); return 0;
    case WM_CHAR: on_char(c, wParam); return 0;
    case WM_KEYDOWN: on_key_down(c, wParam); return 0;
    case EM_GETSEL: return on_get_sel(c);
    case EM_SETSEL: on_set_sel(c, lParam); return 1;
    case EM_LIMITTEXT: c.e.limit = wParam ? wParam : DEFAULT_LIMIT; return 0;
    case WM_SETTEXT: on_set_text(c, lParam); return 1;
    case WM_PAINT: paint_client(hwnd, [&](HDC dc, RECT r) { paint(c, dc, r); }); return 0;
    default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

}  // namespace lv::user::detail
