// The "listbox" class: a list of texts with one selected entry, scrolled a row at a time.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "platform/user/controls.h"
#include "platform/user/detail/control_classes.h"
#include "platform/user/detail/control_helpers.h"
#include "platform/user/detail/user_state.h"
#include "platform/user/dialog.h"
#include "platform/user/keyboard_input.h"
#include "platform/user/message_queue.h"
#include "platform/user/paint.h"
#include "platform/user/window.h"

namespace lv::user::detail {
namespace {

// Answers the messages of a list box window from a vector of entries, a current index and a scroll
// position, all kept in the window's `internal` slot. list_box_proc finds the window, binds it and
// its data into a List and passes that to a handler for the message. Handlers that add, remove or
// scroll change the data first and then call list_update_scroll, which brings `top` back into
// range and sets the scroll bar. Mouse and keyboard choices go through list_select with
// notification on; choices made by message send none.
struct ListItem {
    std::string text;
    DWORD data = 0;
    // Set by LB_SETSEL and independent of `cur`; LB_GETSEL and painting treat an entry as selected
    // when either one says so.
    bool selected = false;
};

struct ListData {
    std::vector<ListItem> items;
    // Index of the current entry, or -1 for none. Inserting and deleting must adjust it so that it
    // stays on the same entry.
    int cur = -1;
    int top = 0;
};

// The data is made on the first message that needs it, so no creation step has to come first. The
// cast relies on `internal` of such a window holding nothing but a ListData.
ListData& list_data(Window& w) {
    if (!w.internal)
        w.internal = std::make_shared<ListData>();
    return *static_cast<ListData*>(w.internal.get());
}

// Counts whole rows only: a height of 40 with 16-pixel lines gives 2. The minimum of 1 keeps
// paging and list_show working in a window lower than one line.
int list_visible_rows(const Window& w) {
    RECT c = client_rect_on_screen(w);
    return std::max(1, (c.bottom - c.top) / line_height());
}

bool less_nocase(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        // toupper is defined only for unsigned char values and EOF, so a plain char that is
        // negative must be converted first.
        return std::toupper(static_cast<unsigned char>(x)) < std::toupper(static_cast<unsigned char>(y));
    });
}

void list_update_scroll(HWND hwnd, Window& w, ListData& l) {
    int rows = list_visible_rows(w);
    // The last `top` that still fills the window: 10 entries in 4 rows give 6. With fewer entries
    // than rows it is 0, which also keeps the clamp's bounds in order.
    int max_top = std::max(0, static_cast<int>(l.items.size()) - rows);
    l.top = std::clamp(l.top, 0, max_top);
    if (w.style & WS_VSCROLL) {
        SetScrollRange(hwnd, SB_VERT, 0, static_cast<INT16>(max_top), FALSE16);
        SetScrollPos(hwnd, SB_VERT, static_cast<INT16>(l.top), FALSE16);
    }
    if (w.redraw)
        repaint(hwnd);
}

// Moves `top` by the least that brings the entry into view. With top 2 and 4 rows, index 7 gives
// top 4, so rows 4 to 7 show. The caller runs list_update_scroll afterwards to pass this on to the
// scroll bar.
void list_show(Window& w, ListData& l, int index) {
    int rows = list_visible_rows(w);
    if (index < l.top)
        l.top = index;
    else if (index >= l.top + rows)
        l.top = index - rows + 1;
}

// Ignores an index out of range and the entry that is already current, so choosing the same entry
// twice sends one LBN_SELCHANGE. `tell` is false when the program itself asked for the selection.
void list_select(HWND hwnd, Window& w, ListData& l, int index, bool tell) {
    if (index < 0 || index >= static_cast<int>(l.items.size()) || index == l.cur) {
        return;
    }
    l.cur = index;
    list_show(w, l, index);
    list_update_scroll(hwnd, w, l);
    if (tell && (w.style & LBS_NOTIFY))
        notify(hwnd, LBN_SELCHANGE);
}

// The list box a message is for, with its entries.
struct List {
    HWND hwnd;
    Window& w;
    ListData& l;
    int count() const { return static_cast<int>(l.items.size()); }
    // The entry numbered by a message's 16-bit index, or null when there is none.
    ListItem* item(WPARAM index) const {
        // Reads the low 16 bits as signed, so 0xFFFF becomes -1 and finds no entry. The pointer
        // returned goes into the vector and does not outlive an insert or erase.
        int i = static_cast<INT16>(index);
        return i >= 0 && i < count() ? &l.items[static_cast<size_t>(i)] : nullptr;
    }
};

LRESULT on_add_string(const List& c, WORD message, WPARAM wParam, LPARAM lParam) {
    const char* t = reinterpret_cast<const char*>(lParam);
    ListItem item{t ? t : ""};
    ListData& l = c.l;
    int count = c.count();
    int at;
    if (message == LB_ADDSTRING) {
        if (c.w.style & LBS_SORT) {
            // upper_bound puts a text after those equal to it, so equal texts keep the order they
            // were added in. It needs the entries already in less_nocase order.
            auto it = std::upper_bound(l.items.begin(), l.items.end(), item, [](const ListItem& a, const ListItem& b) {
                return less_nocase(a.text, b.text);
            });
            at = static_cast<int>(it - l.items.begin());
        } else {
            at = count;
        }
    } else {
        int want = static_cast<INT16>(wParam);
        if (want > count)
            return LB_ERR;
        // A negative position appends, and a position equal to the count does the same; only a
        // larger one is refused above.
        at = want < 0 ? count : want;
    }
    // Indexes travel as signed 16-bit numbers, so the list stops at 32767 entries, the last having
    // index 32766.
    if (count >= 0x7FFF)
        return LB_ERRSPACE;
    l.items.insert(l.items.begin() + at, item);
    // An entry put at or before the current one pushes it down: with cur 2, an insert at 2 makes
    // cur 3.
    if (l.cur >= at)
        ++l.cur;
    list_update_scroll(c.hwnd, c.w, l);
    return at;
}

LRESULT on_delete_string(const List& c, WPARAM wParam) {
    int i = static_cast<INT16>(wParam);
    if (!c.item(wParam))
        return LB_ERR;
    int count = c.count();
    c.l.items.erase(c.l.items.begin() + i);
    // Deleting the current entry leaves none current; deleting one above it moves the index up by
    // one to follow its entry.
    if (c.l.cur == i)
        c.l.cur = -1;
    else if (c.l.cur > i)
        --c.l.cur;
    list_update_scroll(c.hwnd, c.w, c.l);
    // The count was taken before the erase, so this is the number of entries left.
    return count - 1;
}

void on_reset_content(const List& c) {
    // A fresh ListData also puts `cur` back to -1 and `top` to 0. It is assigned in place, so the
    // reference in `c` stays valid.
    c.l = ListData{};
    list_update_scroll(c.hwnd, c.w, c.l);
}

LRESULT on_set_cur_sel(const List& c, WPARAM wParam) {
    int i = static_cast<INT16>(wParam);
    // Any index without an entry clears the selection, but only -1 counts as a proper request for
    // that and returns 0.
    if (!c.item(wParam)) {
        c.l.cur = -1;
        repaint(c.hwnd);
        return i == -1 ? 0 : LB_ERR;
    }
    if (i != c.l.cur) {
        c.l.cur = i;
        list_show(c.w, c.l, i);
        list_update_scroll(c.hwnd, c.w, c.l);
    }
    return i;
}

LRESULT on_set_sel(const List& c, WPARAM wParam, LPARAM lParam) {
    // Here the index comes in the low word of lParam, because wParam carries the new state.
    ListItem* item = c.item(LOWORD(static_cast<uint32_t>(lParam)));
    if (!item)
        return LB_ERR;
    item->selected = wParam != 0;
    repaint(c.hwnd);
    return 0;
}

LRESULT on_get_sel(const List& c, WPARAM wParam) {
    const ListItem* item = c.item(wParam);
    if (!item)
        return LB_ERR;
    return (static_cast<INT16>(wParam) == c.l.cur || item->selected) ? 1 : 0;
}

LRESULT on_get_text(const List& c, WPARAM wParam, LPARAM lParam) {
    const ListItem* item = c.item(wParam);
    char* out = reinterpret_cast<char*>(lParam);
    if (!item || !out)
        return LB_ERR;
    // The extra byte is the terminating zero, so the buffer must hold one more than LB_GETTEXTLEN
    // reports. The length returned leaves it out.
    std::memcpy(out, item->text.c_str(), item->text.size() + 1);
    return static_cast<LRESULT>(item->text.size());
}

LRESULT on_get_text_len(const List& c, WPARAM wParam) {
    const ListItem* item = c.item(wParam);
    return item ? static_cast<LRESULT>(item->text.size()) : LB_ERR;
}

LRESULT on_set_top_index(const List& c, WPARAM wParam) {
    if (!c.item(wParam))
        return LB_ERR;
    // list_update_scroll may lower this: asking for 8 with 10 entries and 4 rows ends at 6.
    c.l.top = static_cast<INT16>(wParam);
    list_update_scroll(c.hwnd, c.w, c.l);
    return 0;
}

// LB_FINDSTRING and LB_SELECTSTRING: the first entry after `wParam` that starts with the text,
// without regard to case, going round to the top.
LRESULT on_find_string(const List& c, WORD message, WPARAM wParam, LPARAM lParam) {
    const char* t = reinterpret_cast<const char*>(lParam);
    std::string prefix = t ? t : "";
    int start = static_cast<INT16>(wParam);
    int count = c.count();
    for (int n = 1; n <= count; ++n) {
        // Starts just after `start` and reaches `start` itself last. With 5 entries and start 3
        // the order is 4, 0, 1, 2, 3; a negative start begins at entry 0.
        int i = ((start < 0 ? -1 : start) + n) % count;
        const std::string& s = c.l.items[static_cast<size_t>(i)].text;
        // Two texts are equal without regard to case when neither sorts before the other.
        if (s.size() >= prefix.size() && !less_nocase(s.substr(0, prefix.size()), prefix) &&
            !less_nocase(prefix, s.substr(0, prefix.size()))) {
            if (message == LB_SELECTSTRING)
                list_select(c.hwnd, c.w, c.l, i, false);
            return i;
        }
    }
    return LB_ERR;
}

LRESULT on_get_item_data(const List& c, WPARAM wParam) {
    const ListItem* item = c.item(wParam);
    return item ? static_cast<LRESULT>(item->data) : LB_ERR;
}

LRESULT on_set_item_data(const List& c, WPARAM wParam, LPARAM lParam) {
    ListItem* item = c.item(wParam);
    if (!item)
        return LB_ERR;
    item->data = static_cast<DWORD>(lParam);
    return 0;
}

void on_set_redraw(const List& c, WPARAM wParam) {
    c.w.redraw = wParam != 0;
    // Changes made while redrawing was off did not repaint through list_update_scroll, so turning
    // it on paints them all at once.
    if (c.w.redraw)
        repaint(c.hwnd);
}

void on_button_down(const List& c, WORD message, LPARAM lParam) {
    SetFocus(c.hwnd);
    int y = static_cast<INT16>(HIWORD(static_cast<uint32_t>(lParam)));
    // With 16-pixel lines, top 3 and y 35 the click is in row 2 and picks entry 5. A click below
    // the last entry changes nothing.
    int i = c.l.top + y / line_height();
    if (i < c.count()) {
        if (i != c.l.cur)
            list_select(c.hwnd, c.w, c.l, i, true);
        if (message == WM_LBUTTONDBLCLK && (c.w.style & LBS_NOTIFY))
            notify(c.hwnd, LBN_DBLCLK);
    }
}

// Computes a target and leaves the limits to the clamp below. With nothing current (-1), Up and
// Down both lead to entry 0.
void on_key_down(const List& c, WPARAM vk) {
    int rows = list_visible_rows(c.w);
    int count = c.count();
    int cur = c.l.cur;
    int next = cur;
    switch (vk) {
    case VK_UP: next = cur <= 0 ? 0 : cur - 1; break;
    case VK_DOWN: next = cur + 1; break;
    case VK_PRIOR: next = std::max(0, cur - rows); break;
    case VK_NEXT: next = std::min(count - 1, cur + rows); break;
    case VK_HOME: next = 0; break;
    case VK_END: next = count - 1; break;
    default: return;
    }
    // An empty list would give the clamp an upper bound of -1, below its lower bound, so it is
    // skipped.
    if (count)
        list_select(c.hwnd, c.w, c.l, std::clamp(next, 0, count - 1), true);
}

// A letter selects the next entry that starts with it; Enter counts as a double click.
void on_char(const List& c, WPARAM wParam) {
    char ch = static_cast<char>(std::toupper(static_cast<int>(wParam)));
    if (wParam == '\r' && (c.w.style & LBS_NOTIFY)) {
        notify(c.hwnd, LBN_DBLCLK);
        return;
    }
    int count = c.count();
    for (int n = 1; n <= count; ++n) {
        // The current entry is tried last, so pressing a letter repeatedly goes round all entries
        // that begin with it.
        int i = (std::max(c.l.cur, -1) + n) % count;
        const std::string& s = c.l.items[static_cast<size_t>(i)].text;
        if (!s.empty() && std::toupper(static_cast<unsigned char>(s[0])) == ch) {
            list_select(c.hwnd, c.w, c.l, i, true);
            break;
        }
    }
}

void on_vscroll(const List& c, WPARAM code, LPARAM lParam) {
    int rows = list_visible_rows(c.w);
    // `top` may leave its range here, for example -1 after a line up at the start;
    // list_update_scroll clamps it before it is used.
    int& top = c.l.top;
    switch (code) {
    case SB_LINEUP: --top; break;
    case SB_LINEDOWN: ++top; break;
    case SB_PAGEUP: top -= rows; break;
    case SB_PAGEDOWN: top += rows; break;
    case SB_THUMBPOSITION:
    case SB_THUMBTRACK: top = static_cast<INT16>(LOWORD(static_cast<uint32_t>(lParam))); break;
    default: break;
    }
    list_update_scroll(c.hwnd, c.w, c.l);
}

void on_focus(const List& c, WORD message) {
    repaint(c.hwnd);
    if (c.w.style & LBS_NOTIFY)
        notify(c.hwnd, message == WM_SETFOCUS ? LBN_SETFOCUS : LBN_KILLFOCUS);
}

void paint(const List& c, HDC dc, RECT r) {
    FillRect(dc, &r, GetStockObject(WHITE_BRUSH));
    SetTextColor(dc, RGB(0, 0, 0));
    const int h = line_height();
    // A row cut off by the bottom edge is drawn too, although list_visible_rows does not count it.
    for (int i = c.l.top, row = 0; i < c.count() && row * h < r.bottom; ++i, ++row) {
        const ListItem& item = c.l.items[static_cast<size_t>(i)];
        text_at(dc, 2, static_cast<INT16>(row * h), item.text);
        if (i == c.l.cur || item.selected) {
            RECT line{0, static_cast<INT16>(row * h), r.right, static_cast<INT16>(row * h + h)};
            // Inverting comes after the text, turning black on white into white on black.
            InvertRect(dc, &line);
        }
    }
}

}  // namespace

LRESULT list_box_proc(HWND hwnd, WORD message, WPARAM wParam, LPARAM lParam) {
    Window* w = find_window(hwnd);
    if (!w)
        return 0;
    const List c{hwnd, *w, list_data(*w)};
    switch (message) {
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case LB_ADDSTRING:
    case LB_INSERTSTRING: return on_add_string(c, message, wParam, lParam);
    case LB_DELETESTRING: return on_delete_string(c, wParam);
    case LB_RESETCONTENT: on_reset_content(c); return 0;
    case LB_SETCURSEL: return on_set_cur_sel(c, wParam);
    case LB_GETCURSEL: return c.l.cur;
    case LB_SETSEL: return on_set_sel(c, wParam, lParam);
    case LB_GETSEL: return on_get_sel(c, wParam);
    case LB_GETTEXT: return on_get_text(c, wParam, lParam);
    case LB_GETTEXTLEN: return on_get_text_len(c, wParam);
    case LB_GETCOUNT: return c.count();
    case LB_GETTOPINDEX: return c.l.top;
    case LB_SETTOPINDEX: return on_set_top_index(c, wParam);
    case LB_FINDSTRING:
    case LB_SELECTSTRING: return on_find_string(c, message, wParam, lParam);
    case LB_GETITEMDATA: return on_get_item_data(c, wParam);
    case LB_SETITEMDATA: return on_set_item_data(c, wParam, lParam);
    case WM_SETREDRAW: on_set_redraw(c, wParam); return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: on_button_down(c, message, lParam); return 0;
    case WM_KEYDOWN: on_key_down(c, wParam); return 0;
    case WM_CHAR: on_char(c, wParam); return 0;
    case WM_VSCROLL: on_vscroll(c, wParam, lParam); return 0;
    case WM_SETFOCUS:
    case WM_KILLFOCUS: on_focus(c, message); return 0;
    case WM_PAINT: paint_client(hwnd, [&](HDC dc, RECT r) { paint(c, dc, r); }); return 0;
    default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

}  // namespace lv::user::detail
