// The "listbox" class: a list of texts with one selected entry, scrolled a row at a time.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "platform/user/controls.h"
#include "platform/user/detail/control_helpers.h"
#include "platform/user/detail/user_state.h"
#include "platform/user/dialog.h"
#include "platform/user/keyboard_input.h"
#include "platform/user/message_queue.h"
#include "platform/user/paint.h"
#include "platform/user/window.h"

namespace lv::user::detail {
namespace {


struct ListItem {
    std::string text;
    DWORD data = 0;
    bool selected = false;
};

struct ListData {
    std::vector<ListItem> items;
    int cur = -1;
    int top = 0;
};

ListData& list_data(Window& w) {
    if (!w.internal)
        w.internal = std::make_shared<ListData>();
    return *static_cast<ListData*>(w.internal.get());
}

int list_visible_rows(const Window& w) {
    RECT c = client_rect_on_screen(w);
    return std::max(1, (c.bottom - c.top) / line_height());
}

bool less_nocase(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::toupper(static_cast<unsigned char>(x)) < std::toupper(static_cast<unsigned char>(y));
    });
}

void list_update_scroll(HWND hwnd, Window& w, ListData& l) {
    int rows = list_visible_rows(w);
    int max_top = std::max(0, static_cast<int>(l.items.size()) - rows);
    l.top = std::clamp(l.top, 0, max_top);
    if (w.style & WS_VSCROLL) {
        SetScrollRange(hwnd, SB_VERT, 0, static_cast<INT16>(max_top), FALSE16);
        SetScrollPos(hwnd, SB_VERT, static_cast<INT16>(l.top), FALSE16);
    }
    if (w.redraw)
        repaint(hwnd);
}

void list_show(Window& w, ListData& l, int index) {
    int rows = list_visible_rows(w);
    if (index < l.top)
        l.top = index;
    else if (index >= l.top + rows)
        l.top = index - rows + 1;
}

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

}  // namespace

LRESULT list_box_proc(HWND hwnd, WORD message, WPARAM wParam, LPARAM lParam) {
    Window* w = find_window(hwnd);
    if (!w)
        return 0;
    ListData& l = list_data(*w);
    int count = static_cast<int>(l.items.size());
    switch (message) {
    case WM_GETDLGCODE: return DLGC_WANTARROWS | DLGC_WANTCHARS;
    case LB_ADDSTRING:
    case LB_INSERTSTRING: {
        const char* t = reinterpret_cast<const char*>(lParam);
        ListItem item{t ? t : ""};
        int at;
        if (message == LB_ADDSTRING) {
            if (w->style & LBS_SORT) {
                auto it = std::upper_bound(l.items.begin(), l.items.end(), item,
                                           [](const ListItem& a, const ListItem& b) { return less_nocase(a.text, b.text); });
                at = static_cast<int>(it - l.items.begin());
            } else {
                at = count;
            }
        } else {
            int want = static_cast<INT16>(wParam);
            if (want > count)
                return LB_ERR;
            at = want < 0 ? count : want;
        }
        if (count >= 0x7FFF)
            return LB_ERRSPACE;
        l.items.insert(l.items.begin() + at, item);
        if (l.cur >= at)
            ++l.cur;
        list_update_scroll(hwnd, *w, l);
        return at;
    }
    case LB_DELETESTRING: {
        int i = static_cast<INT16>(wParam);
        if (i < 0 || i >= count)
            return LB_ERR;
        l.items.erase(l.items.begin() + i);
        if (l.cur == i)
            l.cur = -1;
        else if (l.cur > i)
            --l.cur;
        list_update_scroll(hwnd, *w, l);
        return count - 1;
    }
    case LB_RESETCONTENT:
        l = ListData{};
        list_update_scroll(hwnd, *w, l);
        return 0;
    case LB_SETCURSEL: {
        int i = static_cast<INT16>(wParam);
        if (i < 0 || i >= count) {
            l.cur = -1;
            repaint(hwnd);
            return i == -1 ? 0 : LB_ERR;
        }
        if (i != l.cur) {
            l.cur = i;
            list_show(*w, l, i);
            list_update_scroll(hwnd, *w, l);
        }
        return i;
    }
    case LB_GETCURSEL: return l.cur;
    case LB_SETSEL: {
        int i = static_cast<INT16>(LOWORD(static_cast<uint32_t>(lParam)));
        if (i < 0 || i >= count)
            return LB_ERR;
        l.items[static_cast<size_t>(i)].selected = wParam != 0;
        repaint(hwnd);
        return 0;
    }
    case LB_GETSEL: {
        int i = static_cast<INT16>(wParam);
        if (i < 0 || i >= count)
            return LB_ERR;
        return (i == l.cur || l.items[static_cast<size_t>(i)].selected) ? 1 : 0;
    }
    case LB_GETTEXT: {
        int i = static_cast<INT16>(wParam);
        char* out = reinterpret_cast<char*>(lParam);
        if (i < 0 || i >= count || !out)
            return LB_ERR;
        const std::string& t = l.items[static_cast<size_t>(i)].text;
        std::memcpy(out, t.c_str(), t.size() + 1);
        return static_cast<LRESULT>(t.size());
    }
    case LB_GETTEXTLEN: {
        int i = static_cast<INT16>(wParam);
        if (i < 0 || i >= count)
            return LB_ERR;
        return static_cast<LRESULT>(l.items[static_cast<size_t>(i)].text.size());
    }
    case LB_GETCOUNT: return count;
    case LB_GETTOPINDEX: return l.top;
    case LB_SETTOPINDEX:
        if (static_cast<INT16>(wParam) < 0 || static_cast<INT16>(wParam) >= count)
            return LB_ERR;
        l.top = static_cast<INT16>(wParam);
        list_update_scroll(hwnd, *w, l);
        return 0;
    case LB_FINDSTRING:
    case LB_SELECTSTRING: {
        const char* t = reinterpret_cast<const char*>(lParam);
        std::string prefix = t ? t : "";
        int start = static_cast<INT16>(wParam);
        for (int n = 1; n <= count; ++n) {
            int i = ((start < 0 ? -1 : start) + n) % count;
            const std::string& s = l.items[static_cast<size_t>(i)].text;
            if (s.size() >= prefix.size() && !less_nocase(s.substr(0, prefix.size()), prefix) &&
                !less_nocase(prefix, s.substr(0, prefix.size()))) {
                if (message == LB_SELECTSTRING)
                    list_select(hwnd, *w, l, i, false);
                return i;
            }
        }
        return LB_ERR;
    }
    case LB_GETITEMDATA: {
        int i = static_cast<INT16>(wParam);
        if (i < 0 || i >= count)
            return LB_ERR;
        return static_cast<LRESULT>(l.items[static_cast<size_t>(i)].data);
    }
    case LB_SETITEMDATA: {
        int i = static_cast<INT16>(wParam);
        if (i < 0 || i >= count)
            return LB_ERR;
        l.items[static_cast<size_t>(i)].data = static_cast<DWORD>(lParam);
        return 0;
    }
    case WM_SETREDRAW:
        w->redraw = wParam != 0;
        if (w->redraw)
            repaint(hwnd);
        return 0;
    case WM_LBUTTONDOWN:
    case WM_LBUTTONDBLCLK: {
        SetFocus(hwnd);
        int y = static_cast<INT16>(HIWORD(static_cast<uint32_t>(lParam)));
        int i = l.top + y / line_height();
        if (i < count) {
            if (i != l.cur)
                list_select(hwnd, *w, l, i, true);
            if (message == WM_LBUTTONDBLCLK && (w->style & LBS_NOTIFY))
                notify(hwnd, LBN_DBLCLK);
        }
        return 0;
    }
    case WM_KEYDOWN: {
        int rows = list_visible_rows(*w);
        int next = l.cur;
        switch (wParam) {
        case VK_UP: next = l.cur <= 0 ? 0 : l.cur - 1; break;
        case VK_DOWN: next = l.cur + 1; break;
        case VK_PRIOR: next = std::max(0, l.cur - rows); break;
        case VK_NEXT: next = std::min(count - 1, l.cur + rows); break;
        case VK_HOME: next = 0; break;
        case VK_END: next = count - 1; break;
        default: return 0;
        }
        if (count)
            list_select(hwnd, *w, l, std::clamp(next, 0, count - 1), true);
        return 0;
    }
    case WM_CHAR: {
        char c = static_cast<char>(std::toupper(static_cast<int>(wParam)));
        if (wParam == '\r' && (w->style & LBS_NOTIFY)) {
            notify(hwnd, LBN_DBLCLK);
            return 0;
        }
        for (int n = 1; n <= count; ++n) {
            int i = (std::max(l.cur, -1) + n) % count;
            const std::string& s = l.items[static_cast<size_t>(i)].text;
            if (!s.empty() && std::toupper(static_cast<unsigned char>(s[0])) == c) {
                list_select(hwnd, *w, l, i, true);
                break;
            }
        }
        return 0;
    }
    case WM_VSCROLL: {
        int rows = list_visible_rows(*w);
        switch (wParam) {
        case SB_LINEUP: --l.top; break;
        case SB_LINEDOWN: ++l.top; break;
        case SB_PAGEUP: l.top -= rows; break;
        case SB_PAGEDOWN: l.top += rows; break;
        case SB_THUMBPOSITION:
        case SB_THUMBTRACK: l.top = static_cast<INT16>(LOWORD(static_cast<uint32_t>(lParam))); break;
        default: break;
        }
        list_update_scroll(hwnd, *w, l);
        return 0;
    }
    case WM_SETFOCUS:
    case WM_KILLFOCUS:
        repaint(hwnd);
        if (w->style & LBS_NOTIFY)
            notify(hwnd, message == WM_SETFOCUS ? LBN_SETFOCUS : LBN_KILLFOCUS);
        return 0;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT r;
        GetClientRect(hwnd, &r);
        FillRect(dc, &r, GetStockObject(WHITE_BRUSH));
        SetTextColor(dc, RGB(0, 0, 0));
        const int h = line_height();
        for (int i = l.top, row = 0; i < count && row * h < r.bottom; ++i, ++row) {
            text_at(dc, 2, static_cast<INT16>(row * h), l.items[static_cast<size_t>(i)].text);
            if (i == l.cur || l.items[static_cast<size_t>(i)].selected) {
                RECT line{0, static_cast<INT16>(row * h), r.right, static_cast<INT16>(row * h + h)};
                InvertRect(dc, &line);
            }
        }
        EndPaint(hwnd, &ps);
        return 0;
    }
    default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

}  // namespace lv::user::detail
