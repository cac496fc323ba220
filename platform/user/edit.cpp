// The "edit" class, one line: typing replaces the selection, the arrow keys, Home and End move
// the caret (with Shift they stretch the selection), Backspace and Del remove. The mouse places
// the caret, a drag (or a click with Shift) stretches the selection, a double click selects the
// word under it. The parent hears EN_UPDATE and EN_CHANGE after each change and EN_MAXTEXT when
// the limit refuses one; EM_GETMODIFY tells whether the user changed the text since it was set.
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

// Caret, anchor and scroll are character indexes into the window's text, not pixels. The caret is
// the moving end of the selection and sel_start the fixed one, so either may be the smaller; equal
// values mean nothing is selected.
struct EditData {
    size_t caret = 0;
    size_t sel_start = 0;  // selection [sel_start, caret) or (caret, sel_start]
    size_t limit = DEFAULT_LIMIT;
    size_t scroll = 0;      // first character shown
    bool dragging = false;  // the left button went down here and is still down
    bool modified = false;  // changed by the user (or EM_REPLACESEL) since WM_SETTEXT / EM_SETMODIFY
};

// What a handler needs for one message, rebuilt by edit_proc each time. The references point into
// the window, so an Edit must not outlive the message.
struct Edit {
    HWND hwnd;
    Window& w;
    EditData& e;
};

// The state is made on first use, whichever message comes first. The cast is unchecked, so nothing
// but an EditData may be put in this window's internal slot.
EditData& edit_data(Window& w) {
    if (!w.internal)
        w.internal = std::make_shared<EditData>();
    return *static_cast<EditData*>(w.internal.get());
}

// Only a control without ES_AUTOHSCROLL is bound by its width. With 8-pixel characters and a
// client width of 82, 80 pixels are usable: 10 characters fit, 11 do not.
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

// Moves the view just far enough to show the caret, then places the caret on screen. With room for
// 10 characters, scroll 0 and caret 15, scroll becomes 5. Call it after each change of caret or
// text, since painting and mouse positions both count from scroll.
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

// Typing, Backspace, Del and EM_REPLACESEL all edit through here. With "hello", anchor 4 and caret
// 1, replacing by "a" keeps "h" and "o" and gives "hao" with the caret at 2. Both refusals come
// before anything is stored, so text and selection then stay as they were.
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
    e.modified = true;
    // Text, caret and scroll are settled before edit_changed, so a parent that reads the control
    // on EN_UPDATE or EN_CHANGE finds the new state.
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
    // The selection is drawn only while the control has the focus, so gaining or losing it needs a
    // repaint.
    repaint(c.hwnd);
}

void on_kill_focus(const Edit& c) {
    DestroyCaret();
    notify(c.hwnd, EN_KILLFOCUS);
    repaint(c.hwnd);
}

// The character position under client x, scrolling the text when x lies beyond either edge.
size_t position_at(const Edit& c, LPARAM lParam) {
    INT16 x = static_cast<INT16>(LOWORD(static_cast<uint32_t>(lParam)));
    // One character before the first shown; edit_scroll_to_caret then brings it into view, so a
    // drag past the left edge scrolls a character per mouse move.
    if (x < 0)
        return c.e.scroll > 0 ? c.e.scroll - 1 : 0;
    // Adding 3 rounds to a nearby gap between characters. With 8-pixel characters and scroll 0, x
    // 12 gives position 1 and x 13 gives 2.
    return std::min(c.w.text.size(), c.e.scroll + static_cast<size_t>((x + 3) / char_width()));
}

void on_button_down(const Edit& c, LPARAM lParam) {
    SetFocus(c.hwnd);
    c.e.caret = position_at(c, lParam);
    // A negative key state means Shift is down; the old anchor then stays and the selection
    // stretches to the click.
    if (GetKeyState(VK_SHIFT) >= 0)
        c.e.sel_start = c.e.caret;
    c.e.dragging = true;
    // With the capture, moves and the button release still arrive once the pointer has left the
    // control.
    SetCapture(c.hwnd);
    edit_scroll_to_caret(c.w, c.e);
    repaint(c.hwnd);
}

void on_mouse_move(const Edit& c, LPARAM lParam) {
    if (!c.e.dragging)
        return;
    size_t at = position_at(c, lParam);
    if (at == c.e.caret)
        return;
    c.e.caret = at;
    edit_scroll_to_caret(c.w, c.e);
    repaint(c.hwnd);
}

void on_button_up(const Edit& c) {
    if (!c.e.dragging)
        return;
    c.e.dragging = false;
    // The capture may have passed to another window meanwhile, and that one must keep it.
    if (GetCapture() == c.hwnd)
        ReleaseCapture();
}

// Selects the word under the pointer: the run of characters other than blanks around it.
void on_double_click(const Edit& c, LPARAM lParam) {
    // In "one two", position 5 selects 4 to 7. Position 3, the blank itself, selects "one",
    // because the leftward scan looks at the character before it.
    const std::string& t = c.w.text;
    size_t at = std::min(position_at(c, lParam), t.size());
    size_t a = at, b = at;
    while (a > 0 && t[a - 1] != ' ')
        --a;
    while (b < t.size() && t[b] != ' ')
        ++b;
    c.e.sel_start = a;
    c.e.caret = b;
    edit_scroll_to_caret(c.w, c.e);
    repaint(c.hwnd);
}

void on_char(const Edit& c, WPARAM wParam) {
    unsigned char ch = static_cast<unsigned char>(wParam);
    if (ch == '\b') {
        // With no selection, the character before the caret is selected first, so one removal path
        // serves both cases. At position 0 nothing is selected and nothing happens.
        if (c.e.sel_start == c.e.caret && c.e.caret > 0)
            c.e.sel_start = c.e.caret - 1;
        if (c.e.sel_start != c.e.caret)
            edit_replace_selection(c, "");
        return;
    }
    if (ch < 0x20 || ch == 0x7F)
        return;
    // The character is kept unsigned because toupper and tolower are undefined for negative values
    // other than EOF.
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
    case VK_LEFT:
        if (e.caret > 0)
            --e.caret;
        break;
    case VK_RIGHT:
        if (e.caret < c.w.text.size())
            ++e.caret;
        break;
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
    // Without Shift the anchor follows the caret, which drops the selection.
    if (!shift)
        e.sel_start = e.caret;
    if (old != e.caret) {
        edit_scroll_to_caret(c.w, e);
        repaint(c.hwnd);
    }
}

LRESULT on_get_sel(const Edit& c) {
    size_t a = std::min(c.e.sel_start, c.e.caret), b = std::max(c.e.sel_start, c.e.caret);
    // The smaller position goes in the low word, so the caller cannot tell at which end the caret
    // stands.
    return static_cast<LRESULT>(MAKELONG(static_cast<WORD>(a), static_cast<WORD>(b)));
}

void on_set_sel(const Edit& c, LPARAM lParam) {
    // Positions past the end are clamped, so 0 in the low word and 0xFFFF in the high word select
    // a whole text shorter than that.
    c.e.sel_start = std::min<size_t>(LOWORD(static_cast<uint32_t>(lParam)), c.w.text.size());
    c.e.caret = std::min<size_t>(HIWORD(static_cast<uint32_t>(lParam)), c.w.text.size());
    edit_scroll_to_caret(c.w, c.e);
    repaint(c.hwnd);
}

void on_set_text(const Edit& c, LPARAM lParam) {
    const char* t = reinterpret_cast<const char*>(lParam);
    std::string s = t ? t : "";
    // Text over the limit is cut without EN_MAXTEXT.
    if (s.size() > c.e.limit)
        s.resize(c.e.limit);
    c.w.text = s;
    c.e.caret = c.e.sel_start = 0;
    c.e.scroll = 0;
    c.e.modified = false;
    edit_changed(c.hwnd);
}

void paint(const Edit& c, HDC dc, RECT r) {
    const EditData& e = c.e;
    FillRect(dc, &r, GetStockObject(WHITE_BRUSH));
    // The clamp matters because substr throws when its start lies beyond the end.
    std::string s = c.w.text.substr(std::min(e.scroll, c.w.text.size()));
    if (c.w.style & ES_PASSWORD)
        s.assign(s.size(), '*');
    SetTextColor(dc, RGB(0, 0, 0));
    text_at(dc, 1, 1, s);
    if (GetFocus() == c.hwnd && e.sel_start != e.caret) {
        size_t a = std::min(e.sel_start, e.caret), b = std::max(e.sel_start, e.caret);
        // Signed arithmetic, because the selection may begin left of the view: with start 3,
        // scroll 5 and 8-pixel characters x0 is -15, which is then raised to 0.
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
    // Tab is not asked for, so it stays with the dialog manager for moving the focus.
    case WM_GETDLGCODE: return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    case WM_SETFOCUS: on_set_focus(c); return 0;
    case WM_KILLFOCUS: on_kill_focus(c); return 0;
    case WM_LBUTTONDOWN: on_button_down(c, lParam); return 0;
    case WM_MOUSEMOVE: on_mouse_move(c, lParam); return 0;
    case WM_LBUTTONUP: on_button_up(c); return 0;
    case WM_LBUTTONDBLCLK: on_double_click(c, lParam); return 0;
    case WM_CHAR: on_char(c, wParam); return 0;
    case WM_KEYDOWN: on_key_down(c, wParam); return 0;
    case EM_GETSEL: return on_get_sel(c);
    case EM_SETSEL: on_set_sel(c, lParam); return 1;
    // Zero restores the default limit. Text already longer is not cut here.
    case EM_LIMITTEXT: c.e.limit = wParam ? wParam : DEFAULT_LIMIT; return 0;
    case EM_REPLACESEL: edit_replace_selection(c, lParam ? reinterpret_cast<const char*>(lParam) : ""); return 0;
    case EM_GETMODIFY: return c.e.modified ? 1 : 0;
    case EM_SETMODIFY: c.e.modified = wParam != 0; return 0;
    case WM_SETTEXT: on_set_text(c, lParam); return 1;
    case WM_PAINT: paint_client(hwnd, [&](HDC dc, RECT r) { paint(c, dc, r); }); return 0;
    default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

}  // namespace lv::user::detail
