#include "platform/user/window.h"

#include <algorithm>
#include <cctype>
#include <cstring>

#include "platform/kernel/handle_table.h"
#include "platform/user/detail/input_queue.h"
#include "platform/user/detail/menu_items.h"
#include "platform/user/detail/scroll_bars.h"
#include "platform/user/detail/user_state.h"
#include "platform/user/detail/window_manager.h"
#include "platform/user/keyboard_input.h"
#include "platform/user/menu.h"
#include "platform/user/message_queue.h"
#include "platform/user/paint.h"
#include "platform/user/system_metrics.h"

namespace lv::user::detail {

UserState& state() {
    static UserState s;
    return s;
}

namespace {

bool same_name(const std::string& a, const char* b) {
    if (a.size() != std::strlen(b))
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

bool is_top_level(const Window& w) { return (w.style & WS_CHILD) == 0; }

// The frame widths of a style: left/right, top (with caption) and bottom.
struct Frame {
    INT16 x = 0, top = 0, bottom = 0;
};

Frame frame_of(DWORD style, bool menu) {
    Frame f;
    if ((style & WS_CAPTION) == WS_CAPTION) {
        f.x = static_cast<INT16>(GetSystemMetrics(SM_CXBORDER));
        f.bottom = static_cast<INT16>(GetSystemMetrics(SM_CYBORDER));
        f.top = static_cast<INT16>(GetSystemMetrics(SM_CYCAPTION));
    } else if (style & WS_DLGFRAME) {
        f.x = static_cast<INT16>(GetSystemMetrics(SM_CXDLGFRAME));
        f.top = f.bottom = static_cast<INT16>(GetSystemMetrics(SM_CYDLGFRAME));
    } else if (style & WS_BORDER) {
        f.x = static_cast<INT16>(GetSystemMetrics(SM_CXBORDER));
        f.top = f.bottom = static_cast<INT16>(GetSystemMetrics(SM_CYBORDER));
    }
    if (style & WS_THICKFRAME) {
        f.x = static_cast<INT16>(f.x + 3);
        f.top = static_cast<INT16>(f.top + 3);
        f.bottom = static_cast<INT16>(f.bottom + 3);
    }
    if (menu)
        f.top = static_cast<INT16>(f.top + GetSystemMetrics(SM_CYMENU));
    return f;
}

bool has_menu_bar(const Window& w) { return is_top_level(w) && w.menu != 0; }

}  // namespace

Window* find_window(HWND hwnd) {
    if (hwnd == 0)
        return nullptr;
    auto& windows = state().windows;
    auto it = windows.find(hwnd);
    if (it == windows.end() || it->second->destroyed)
        return nullptr;
    return it->second.get();
}

void release_destroyed_windows() {
    auto& s = state();
    if (s.procedures_running == 0 && s.destroys_running == 0)
        s.destroyed_windows.clear();
}

void register_system_classes();  // controls.cpp

WindowClass* find_class(const std::string& name) {
    if (!state().system_classes) {
        state().system_classes = true;
        register_system_classes();
    }
    for (auto& c : state().classes)
        if (same_name(c->name, name.c_str()))
            return c.get();
    return nullptr;
}

POINT client_offset(const Window& w) {
    if (shows_as_icon(w)) {
        RECT icon = icon_slot_rect(w.icon_slot), client = icon_client_rect(w);
        return POINT{static_cast<INT16>(client.left - icon.left), static_cast<INT16>(client.top - icon.top)};
    }
    Frame f = frame_of(w.style, has_menu_bar(w));
    return POINT{f.x, f.top};
}

RECT window_rect_on_screen(const Window& w) {
    if (shows_as_icon(w))
        return icon_slot_rect(w.icon_slot);
    RECT r = w.rect;
    if (!is_top_level(w)) {
        if (const Window* p = find_window(w.parent)) {
            RECT pc = client_rect_on_screen(*p);
            OffsetRect(&r, pc.left, pc.top);
        }
    }
    return r;
}

RECT client_rect_on_screen(const Window& w) {
    if (shows_as_icon(w))
        return icon_client_rect(w);
    RECT r = window_rect_on_screen(w);
    Frame f = frame_of(w.style, has_menu_bar(w));
    r.left = static_cast<INT16>(r.left + f.x);
    r.right = static_cast<INT16>(r.right - f.x);
    r.top = static_cast<INT16>(r.top + f.top);
    r.bottom = static_cast<INT16>(r.bottom - f.bottom);
    if (w.style & WS_VSCROLL)
        r.right = static_cast<INT16>(r.right - GetSystemMetrics(SM_CXVSCROLL));
    if (w.style & WS_HSCROLL)
        r.bottom = static_cast<INT16>(r.bottom - GetSystemMetrics(SM_CYHSCROLL));
    if (r.right < r.left)
        r.right = r.left;
    if (r.bottom < r.top)
        r.bottom = r.top;
    return r;
}

bool is_visible(const Window& w) {
    const Window* p = &w;
    while (p) {
        if (!(p->style & WS_VISIBLE))
            return false;
        if (is_top_level(*p))
            return true;
        p = find_window(p->parent);
    }
    return false;
}

void invalidate_client(Window& w, const RECT* client_rect, bool erase) {
    RECT all = client_rect_on_screen(w);
    OffsetRect(&all, static_cast<INT16>(-all.left), static_cast<INT16>(-all.top));
    RECT r = all;
    if (client_rect)
        IntersectRect(&r, client_rect, &all);
    if (IsRectEmpty(&r))
        return;
    w.update.add(r);
    if (erase)
        w.erase_pending = true;
}

void destroy_task_windows(HTASK task) {
    std::vector<HWND> doomed;
    for (HWND h : state().top_level)
        if (Window* w = find_window(h); w && w->task == task)
            doomed.push_back(h);
    for (HWND h : doomed)
        DestroyWindow(h);
}

}  // namespace lv::user::detail

using namespace lv::user::detail;


BOOL RegisterClass(const WNDCLASS* wc) {
    if (!wc || !wc->lpszClassName || !*wc->lpszClassName || !wc->lpfnWndProc || wc->cbClsExtra < 0 ||
        wc->cbWndExtra < 0)
        return FALSE16;
    if (find_class(wc->lpszClassName))
        return FALSE16;
    auto c = std::make_shared<WindowClass>();
    c->name = wc->lpszClassName;
    c->style = wc->style;
    c->proc = wc->lpfnWndProc;
    c->class_extra = wc->cbClsExtra;
    c->window_extra = wc->cbWndExtra;
    c->instance = wc->hInstance;
    c->icon = wc->hIcon;
    c->cursor = wc->hCursor;
    c->background = wc->hbrBackground;
    c->menu_name = wc->lpszMenuName ? wc->lpszMenuName : "";
    c->extra.assign(static_cast<size_t>(wc->cbClsExtra), 0);
    state().classes.push_back(std::move(c));
    return TRUE16;
}

BOOL UnregisterClass(const char* class_name, HINSTANCE) {
    auto& classes = state().classes;
    for (auto it = classes.begin(); it != classes.end(); ++it) {
        if (!(*it)->system && same_name((*it)->name, class_name)) {
            classes.erase(it);  // windows of the class keep their shared copy
            return TRUE16;
        }
    }
    return FALSE16;
}

BOOL GetClassInfo(HINSTANCE, const char* class_name, WNDCLASS* out) {
    WindowClass* c = find_class(class_name);
    if (!c || !out)
        return FALSE16;
    out->style = c->style;
    out->lpfnWndProc = c->proc;
    out->cbClsExtra = c->class_extra;
    out->cbWndExtra = c->window_extra;
    out->hInstance = c->instance;
    out->hIcon = c->icon;
    out->hCursor = c->cursor;
    out->hbrBackground = c->background;
    out->lpszMenuName = nullptr;
    out->lpszClassName = c->name.c_str();
    return TRUE16;
}

INT16 GetClassName(HWND hwnd, char* buffer, INT16 max) {
    Window* w = find_window(hwnd);
    if (!w || !buffer || max <= 0)
        return 0;
    size_t n = std::min(w->cls->name.size(), static_cast<size_t>(max - 1));
    std::memcpy(buffer, w->cls->name.data(), n);
    buffer[n] = 0;
    return static_cast<INT16>(n);
}

WORD GetClassWord(HWND hwnd, INT16 index) {
    Window* w = find_window(hwnd);
    if (!w)
        return 0;
    switch (index) {
    case GCW_HBRBACKGROUND: return w->cls->background;
    case GCW_HICON: return w->cls->icon;
    default: break;
    }
    if (index < 0 || static_cast<size_t>(index) + 2 > w->cls->extra.size())
        return 0;
    return static_cast<WORD>(w->cls->extra[index] | (w->cls->extra[index + 1] << 8));
}

HWND CreateWindow(const char* class_name, const char* title, DWORD style, INT16 x, INT16 y, INT16 cx, INT16 cy,
                  HWND parent, HMENU menu, HINSTANCE instance, void* param) {
    auto& s = state();
    WindowClass* cls = class_name ? find_class(class_name) : nullptr;
    if (!cls)
        return 0;
    Window* parent_window = find_window(parent);
    if ((style & WS_CHILD) && !parent_window)
        return 0;
    release_destroyed_windows();
    HWND handle = lv::kernel::allocate_handle(lv::kernel::HandleKind::Window);
    if (!handle)
        return 0;
    auto w = std::make_unique<Window>();
    w->handle = handle;
    for (auto& c : s.classes)
        if (c.get() == cls)
            w->cls = c;
    w->proc = cls->proc;
    w->style = style & ~WS_VISIBLE;
    w->instance = instance;
    w->task = current_task().id;
    w->text = title ? title : "";
    w->extra.assign(static_cast<size_t>(cls->window_extra), 0);
    if (style & WS_CHILD) {
        w->parent = parent;
        w->menu = menu;  // the control id
    } else {
        w->owner = top_level_of(parent);
        w->menu = menu;
        if (x == CW_USEDEFAULT) {
            INT16 step = static_cast<INT16>(GetSystemMetrics(SM_CYCAPTION) * ((s.top_level.size() % 8) + 1));
            x = y = step;
        }
        if (cx == CW_USEDEFAULT) {
            cx = static_cast<INT16>(GetSystemMetrics(SM_CXSCREEN) * 2 / 3);
            cy = static_cast<INT16>(GetSystemMetrics(SM_CYSCREEN) * 2 / 3);
        }
    }
    w->rect = RECT{x, y, static_cast<INT16>(x + cx), static_cast<INT16>(y + cy)};
    Window* raw = w.get();
    s.windows[handle] = std::move(w);
    if (!(style & WS_CHILD) && (style & WS_MINIMIZE))
        raw->icon_slot = free_icon_slot(handle);  // made minimised: an icon from the start
    if (style & WS_CHILD)
        parent_window->children.push_back(handle);  // controls keep creation order, last at the bottom
    else
        s.top_level.insert(s.top_level.begin(), handle);

    CREATESTRUCT cs;
    cs.lpCreateParams = param;
    cs.hInstance = instance;
    cs.hMenu = menu;
    cs.hwndParent = parent;
    cs.cx = cx;
    cs.cy = cy;
    cs.x = x;
    cs.y = y;
    cs.style = style;
    cs.lpszName = title;
    cs.lpszClass = class_name;
    if (SendMessage(handle, WM_CREATE, 0, reinterpret_cast<LPARAM>(&cs)) == -1) {
        DestroyWindow(handle);
        return 0;
    }
    if (!find_window(handle))
        return 0;
    if (style & WS_VISIBLE)
        ShowWindow(handle, (style & WS_CHILD) ? SW_SHOWNA : SW_SHOW);
    return handle;
}

BOOL DestroyWindow(HWND hwnd) {
    Window* w = find_window(hwnd);
    if (!w)
        return FALSE16;
    auto& s = state();
    ++s.destroys_running;
    // Owned top-level windows go first, as their owner leaves.
    if (!(w->style & WS_CHILD)) {
        std::vector<HWND> owned;
        for (HWND h : s.top_level)
            if (Window* o = find_window(h); o && o->owner == hwnd)
                owned.push_back(h);
        for (HWND h : owned)
            DestroyWindow(h);
    }
    bool was_visible = is_visible(*w);
    bool was_active = s.active == hwnd;
    if (w->style & WS_VISIBLE) {
        w->style &= ~WS_VISIBLE;
        screen_layout_changed();
    }
    if (s.focus == hwnd || IsChild(hwnd, s.focus))
        drop_focus();
    if (s.capture == hwnd || IsChild(hwnd, s.capture))
        s.capture = 0;
    if (s.sys_modal == hwnd)
        s.sys_modal = 0;
    SendMessage(hwnd, WM_DESTROY, 0, 0);
    lv::user::destroy_caret_of(hwnd);  // a caret goes with its owner
    // Children after their parent, each told before it goes.
    std::vector<HWND> children = w->children;
    for (HWND c : children)
        DestroyWindow(c);
    SendMessage(hwnd, WM_NCDESTROY, 0, 0);
    destroy_window_menus(*w);
    w->destroyed = true;
    s.destroyed_windows.push_back(std::move(s.windows.extract(hwnd).mapped()));
    lv::kernel::free_handle(hwnd, lv::kernel::HandleKind::Window);
    if (w->style & WS_CHILD) {
        if (Window* p = find_window(w->parent)) {
            auto& list = p->children;
            list.erase(std::remove(list.begin(), list.end(), hwnd), list.end());
        }
    } else {
        s.top_level.erase(std::remove(s.top_level.begin(), s.top_level.end(), hwnd), s.top_level.end());
    }
    // Drop messages still queued for it.
    for (auto& [id, task] : s.tasks)
        task->queue.erase(std::remove_if(task->queue.begin(), task->queue.end(),
                                         [&](const MSG& m) { return m.hwnd == hwnd; }),
                          task->queue.end());
    if (was_active) {
        s.active = 0;
        if (HWND next = next_active(hwnd))
            SetActiveWindow(next);
    }
    (void)was_visible;
    update_screen_layout();
    --s.destroys_running;
    release_destroyed_windows();
    return TRUE16;
}

BOOL IsWindow(HWND hwnd) { return find_window(hwnd) ? TRUE16 : FALSE16; }

WORD GetWindowWord(HWND hwnd, INT16 index) {
    Window* w = find_window(hwnd);
    if (!w)
        return 0;
    switch (index) {
    case GWW_HINSTANCE: return w->instance;
    case GWW_HWNDPARENT: return (w->style & WS_CHILD) ? w->parent : w->owner;
    case GWW_ID: return (w->style & WS_CHILD) ? w->menu : 0;
    default: break;
    }
    if (index < 0 || static_cast<size_t>(index) + 2 > w->extra.size())
        return 0;
    return static_cast<WORD>(w->extra[index] | (w->extra[index + 1] << 8));
}

WORD SetWindowWord(HWND hwnd, INT16 index, WORD value) {
    Window* w = find_window(hwnd);
    if (!w)
        return 0;
    WORD old = GetWindowWord(hwnd, index);
    switch (index) {
    case GWW_HINSTANCE: w->instance = value; return old;
    case GWW_ID:
        if (w->style & WS_CHILD)
            w->menu = value;
        return old;
    default: break;
    }
    if (index < 0 || static_cast<size_t>(index) + 2 > w->extra.size())
        return 0;
    w->extra[index] = LOBYTE(value);
    w->extra[index + 1] = HIBYTE(value);
    return old;
}

LONG GetWindowLong(HWND hwnd, INT16 index) {
    Window* w = find_window(hwnd);
    if (!w)
        return 0;
    if (index == GWL_STYLE)
        return static_cast<LONG>(w->style);
    if (index < 0 || static_cast<size_t>(index) + 4 > w->extra.size())
        return 0;
    return static_cast<LONG>(MAKELONG(GetWindowWord(hwnd, index), GetWindowWord(hwnd, static_cast<INT16>(index + 2))));
}

LONG SetWindowLong(HWND hwnd, INT16 index, LONG value) {
    Window* w = find_window(hwnd);
    if (!w)
        return 0;
    LONG old = GetWindowLong(hwnd, index);
    if (index == GWL_STYLE) {
        w->style = static_cast<DWORD>(value);
        screen_layout_changed();
        return old;
    }
    if (index < 0 || static_cast<size_t>(index) + 4 > w->extra.size())
        return 0;
    SetWindowWord(hwnd, index, LOWORD(static_cast<uint32_t>(value)));
    SetWindowWord(hwnd, static_cast<INT16>(index + 2), HIWORD(static_cast<uint32_t>(value)));
    return old;
}

WNDPROC GetWindowProc(HWND hwnd) {
    Window* w = find_window(hwnd);
    return w ? w->proc : nullptr;
}

WNDPROC SetWindowProc(HWND hwnd, WNDPROC proc) {
    Window* w = find_window(hwnd);
    if (!w)
        return nullptr;
    WNDPROC old = w->proc;
    w->proc = proc;
    return old;
}

HTASK GetWindowTask(HWND hwnd) {
    Window* w = find_window(hwnd);
    return w ? w->task : 0;
}

void SetWindowText(HWND hwnd, const char* text) {
    if (find_window(hwnd))
        SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : ""));
}

INT16 GetWindowText(HWND hwnd, char* buffer, INT16 max) {
    if (!find_window(hwnd) || !buffer || max <= 0)
        return 0;
    return static_cast<INT16>(SendMessage(hwnd, WM_GETTEXT, static_cast<WPARAM>(max), reinterpret_cast<LPARAM>(buffer)));
}

INT16 GetWindowTextLength(HWND hwnd) {
    if (!find_window(hwnd))
        return 0;
    return static_cast<INT16>(SendMessage(hwnd, WM_GETTEXTLENGTH, 0, 0));
}

HWND GetParent(HWND hwnd) {
    Window* w = find_window(hwnd);
    if (!w)
        return 0;
    return (w->style & WS_CHILD) ? w->parent : w->owner;
}

HWND GetWindow(HWND hwnd, WORD relation) {
    Window* w = find_window(hwnd);
    if (!w)
        return 0;
    if (relation == GW_OWNER)
        return (w->style & WS_CHILD) ? 0 : w->owner;
    if (relation == GW_CHILD)
        return w->children.empty() ? 0 : w->children.front();
    auto& list = (w->style & WS_CHILD) ? find_window(w->parent)->children : state().top_level;
    if (relation == GW_HWNDFIRST)
        return list.empty() ? 0 : list.front();
    if (relation == GW_HWNDNEXT) {
        auto it = std::find(list.begin(), list.end(), hwnd);
        if (it != list.end() && ++it != list.end())
            return *it;
    }
    return 0;
}

HWND GetDlgItem(HWND dialog, INT16 id) {
    Window* w = find_window(dialog);
    if (!w)
        return 0;
    for (HWND c : w->children)
        if (Window* cw = find_window(c); cw && static_cast<INT16>(cw->menu) == id)
            return c;
    return 0;
}

INT16 GetDlgCtrlID(HWND hwnd) { return static_cast<INT16>(GetWindowWord(hwnd, GWW_ID)); }

BOOL IsChild(HWND parent, HWND hwnd) {
    Window* w = find_window(hwnd);
    while (w && (w->style & WS_CHILD)) {
        if (w->parent == parent)
            return TRUE16;
        w = find_window(w->parent);
    }
    return FALSE16;
}

void GetWindowRect(HWND hwnd, RECT* out) {
    Window* w = find_window(hwnd);
    if (!out)
        return;
    if (!w) {
        *out = RECT{0, 0, static_cast<INT16>(GetSystemMetrics(SM_CXSCREEN)), static_cast<INT16>(GetSystemMetrics(SM_CYSCREEN))};
        return;
    }
    *out = window_rect_on_screen(*w);
}

void GetClientRect(HWND hwnd, RECT* out) {
    if (!out)
        return;
    Window* w = find_window(hwnd);
    if (!w) {
        *out = RECT{0, 0, static_cast<INT16>(GetSystemMetrics(SM_CXSCREEN)), static_cast<INT16>(GetSystemMetrics(SM_CYSCREEN))};
        return;
    }
    RECT r = client_rect_on_screen(*w);
    *out = RECT{0, 0, static_cast<INT16>(r.right - r.left), static_cast<INT16>(r.bottom - r.top)};
}

void ClientToScreen(HWND hwnd, POINT* p) {
    Window* w = find_window(hwnd);
    if (!w || !p)
        return;
    RECT r = client_rect_on_screen(*w);
    p->x = static_cast<INT16>(p->x + r.left);
    p->y = static_cast<INT16>(p->y + r.top);
}

void ScreenToClient(HWND hwnd, POINT* p) {
    Window* w = find_window(hwnd);
    if (!w || !p)
        return;
    RECT r = client_rect_on_screen(*w);
    p->x = static_cast<INT16>(p->x - r.left);
    p->y = static_cast<INT16>(p->y - r.top);
}

void AdjustWindowRect(RECT* rect, DWORD style, BOOL menu) {
    if (!rect)
        return;
    Frame f = frame_of(style, menu != 0);
    rect->left = static_cast<INT16>(rect->left - f.x);
    rect->right = static_cast<INT16>(rect->right + f.x);
    rect->top = static_cast<INT16>(rect->top - f.top);
    rect->bottom = static_cast<INT16>(rect->bottom + f.bottom);
}

void MoveWindow(HWND hwnd, INT16 x, INT16 y, INT16 cx, INT16 cy, BOOL repaint) {
    Window* w = find_window(hwnd);
    if (!w)
        return;
    RECT old = w->rect;
    w->rect = RECT{x, y, static_cast<INT16>(x + cx), static_cast<INT16>(y + cy)};
    bool resized = (old.right - old.left) != cx || (old.bottom - old.top) != cy;
    if (is_visible(*w))
        screen_layout_changed();
    if (old.left != x || old.top != y)
        SendMessage(hwnd, WM_MOVE, 0, MAKELPARAM(static_cast<WORD>(x), static_cast<WORD>(y)));
    if (resized) {
        RECT c;
        GetClientRect(hwnd, &c);
        SendMessage(hwnd, WM_SIZE, 0, MAKELPARAM(static_cast<WORD>(c.right), static_cast<WORD>(c.bottom)));
    }
    if (repaint && is_visible(*w)) {
        invalidate_client(*w, nullptr, true);
    }
    update_screen_layout();
}

HWND ChildWindowFromPoint(HWND parent, POINT client_point) {
    Window* p = find_window(parent);
    if (!p)
        return 0;
    if (Window* top = find_window(top_level_of(parent)); top && shows_as_icon(*top))
        return parent;  // the children of an icon are not shown
    POINT screen = client_point;
    ClientToScreen(parent, &screen);
    for (HWND c : p->children) {
        Window* w = find_window(c);
        if (!w || !(w->style & WS_VISIBLE))
            continue;
        RECT r = window_rect_on_screen(*w);
        if (PtInRect(&r, screen))
            return c;
    }
    return parent;
}

HWND WindowFromPoint(POINT p) {
    for (HWND h : state().top_level) {
        Window* w = find_window(h);
        if (!w || !is_visible(*w))
            continue;
        RECT r = window_rect_on_screen(*w);
        if (!PtInRect(&r, p))
            continue;
        // Descend into the children that hold the point (an icon shows none).
        HWND found = h;
        while (!shows_as_icon(*w)) {
            Window* fw = find_window(found);
            RECT cr = client_rect_on_screen(*fw);
            if (!PtInRect(&cr, p))
                break;
            HWND next = 0;
            for (HWND c : fw->children) {
                Window* cw = find_window(c);
                if (!cw || !(cw->style & WS_VISIBLE))
                    continue;
                RECT r2 = window_rect_on_screen(*cw);
                if (PtInRect(&r2, p)) {
                    next = c;
                    break;
                }
            }
            if (!next)
                break;
            found = next;
        }
        return found;
    }
    return 0;
}

BOOL EnumWindows(WNDENUMPROC proc, LPARAM param) {
    std::vector<HWND> list = state().top_level;
    for (HWND h : list)
        if (find_window(h) && !proc(h, param))
            return FALSE16;
    return TRUE16;
}

BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM param) {
    Window* p = find_window(parent);
    if (!p)
        return FALSE16;
    std::vector<HWND> list = p->children;
    for (HWND h : list) {
        if (!find_window(h))
            continue;
        if (!proc(h, param))
            return FALSE16;
        if (!EnumChildWindows(h, proc, param) && find_window(h) && !find_window(h)->children.empty())
            return FALSE16;
    }
    return TRUE16;
}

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
        if (wParam == VK_F10 && !(static_cast<uint32_t>(lParam) & (1u << 30)))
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
        if ((static_cast<uint32_t>(lParam) & (1u << 29)) && (wParam == ' ' || std::isalnum(static_cast<int>(wParam))))
            SendMessage(top_level_of(hwnd), WM_SYSCOMMAND, SC_KEYMENU, static_cast<LPARAM>(wParam));
        return 0;
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_KEYMENU) {
            track_menu_with_key(top_level_of(hwnd), static_cast<WORD>(lParam));
        } else if ((wParam & 0xFFF0) == SC_CLOSE) {
            SendMessage(hwnd, WM_CLOSE, 0, 0);
        } else if ((wParam & 0xFFF0) == SC_MINIMIZE) {
            ShowWindow(hwnd, SW_MINIMIZE);
        } else if ((wParam & 0xFFF0) == SC_RESTORE) {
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
            press_on_scroll_bar(hwnd, wParam == HTVSCROLL, POINT{static_cast<INT16>(LOWORD(static_cast<uint32_t>(lParam))),
                                                             static_cast<INT16>(HIWORD(static_cast<uint32_t>(lParam)))});
        }
        return 0;
    default: return 0;
    }
}

namespace lv::user {

std::vector<HWND> all_windows() {
    std::vector<HWND> out;
    std::function<void(HWND)> add = [&](HWND h) {
        out.push_back(h);
        if (Window* w = find_window(h))
            for (HWND c : w->children)
                add(c);
    };
    for (HWND h : state().top_level)
        add(h);
    return out;
}

std::string window_text(HWND hwnd) {
    Window* w = find_window(hwnd);
    return w ? w->text : std::string();
}

std::string window_class(HWND hwnd) {
    Window* w = find_window(hwnd);
    return w ? w->cls->name : std::string();
}

}  // namespace lv::user
