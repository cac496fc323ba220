// Windows themselves: their creation and destruction, their words, texts and relations.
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

// Looks the handle up in the window table and remembers a hit in the cache slot hwnd % size, so
// handles that share a slot displace each other. Zero, unknown and destroyed handles give null and
// leave the cache as it was.
Window* find_window_in_table(HWND hwnd) {
    if (hwnd == 0)
        return nullptr;
    auto& s = state();
    auto& found = s.found[hwnd % s.found.size()];
    auto it = s.windows.find(hwnd);
    if (it == s.windows.end() || it->second->destroyed)
        return nullptr;
    found = UserState::Found{hwnd, it->second.get()};
    return found.window;
}

// Destroyed Window objects are kept until no window procedure and no DestroyWindow is counted as
// running, because callers further up the stack may still hold pointers to them.
void release_destroyed_windows() {
    auto& s = state();
    if (s.procedures_running == 0 && s.destroys_running == 0)
        s.destroyed_windows.clear();
}

void destroy_task_windows(HTASK task) {
    std::vector<HWND> doomed;
    for (HWND h : state().top_level)
        if (Window* w = find_window(h); w && w->task == task)
            doomed.push_back(h);
    // The handles were collected first because DestroyWindow edits top_level. A window that
    // already went with its owner is simply not found any more.
    for (HWND h : doomed)
        DestroyWindow(h);
}

}  // namespace lv::user::detail

using namespace lv::user::detail;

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
    // The window copies the class list's smart pointer and so shares ownership: the class object
    // lives at least as long as the window.
    for (auto& c : s.classes)
        if (c.get() == cls)
            w->cls = c;
    // Each window has its own copy of the procedure, so SetWindowProc changes one window and not
    // its class.
    w->proc = cls->proc;
    // WS_VISIBLE is held back until the ShowWindow call at the end, so the window is still hidden
    // while it handles WM_CREATE.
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
        // Default positions step down diagonally by caption heights and start again after eight.
        // With a 15 pixel caption, the first window goes to 15, the eighth to 120 and the ninth to
        // 15 again. The y passed in is ignored.
        if (x == CW_USEDEFAULT) {
            INT16 step = static_cast<INT16>(GetSystemMetrics(SM_CYCAPTION) * ((s.top_level.size() % 8) + 1));
            x = y = step;
        }
        // A default size is two thirds of the screen, rounded down: 640 by 350 gives 426 by 233.
        // The cy passed in is ignored.
        if (cx == CW_USEDEFAULT) {
            cx = static_cast<INT16>(GetSystemMetrics(SM_CXSCREEN) * 2 / 3);
            cy = static_cast<INT16>(GetSystemMetrics(SM_CYSCREEN) * 2 / 3);
        }
    }
    w->rect = RECT{x, y, static_cast<INT16>(x + cx), static_cast<INT16>(y + cy)};
    // The table takes over the object; raw still points at it after the move.
    Window* raw = w.get();
    s.windows[handle] = std::move(w);
    s.found = {};
    if (!(style & WS_CHILD) && (style & WS_MINIMIZE))
        raw->icon_slot = free_icon_slot(handle);  // made minimised: an icon from the start
    if (style & WS_CHILD)
        parent_window->children.push_back(handle);  // controls keep creation order, last at the bottom
    else
        s.top_level.insert(s.top_level.begin(), handle);

    // Carries the caller's arguments, with default positions and sizes already replaced by real
    // ones. It lives on this stack frame, so a procedure may use the lParam pointer only during
    // WM_CREATE.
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
    // The procedure may have destroyed its own window during WM_CREATE without answering -1, so
    // the handle is looked up again.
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
    // Holds back the release of destroyed windows, so that w stays valid through the nested calls
    // and messages below.
    ++s.destroys_running;
    // Owned top-level windows go first, as their owner leaves.
    if (!(w->style & WS_CHILD)) {
        // Collected before any is destroyed, because each DestroyWindow call edits top_level.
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
        screen_layout_changed(*w);
    }
    // Focus, capture and system-modal state leave the window before WM_DESTROY is sent. IsChild
    // follows the parent links, so this has to happen while the children still exist.
    if (s.focus == hwnd || IsChild(hwnd, s.focus))
        drop_focus();
    if (s.capture == hwnd || IsChild(hwnd, s.capture))
        s.capture = 0;
    if (s.sys_modal == hwnd)
        s.sys_modal = 0;
    // Sent while the window and its children are still in the tables, so the handler can still
    // read its controls.
    SendMessage(hwnd, WM_DESTROY, 0, 0);
    lv::user::destroy_caret_of(hwnd);  // a caret goes with its owner
    // Children after their parent, each told before it goes.
    std::vector<HWND> children = w->children;
    // Goes through a copy, since each child removes itself from w->children as it is destroyed.
    for (HWND c : children)
        DestroyWindow(c);
    SendMessage(hwnd, WM_NCDESTROY, 0, 0);
    destroy_window_menus(*w);
    w->destroyed = true;
    // Ownership moves from the table to the waiting list and the object stays where it is, so w
    // can still be used below. The cache is emptied because it may still map the handle to this
    // window.
    s.destroyed_windows.push_back(std::move(s.windows.extract(hwnd).mapped()));
    s.found = {};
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
        task->queue.erase(
            std::remove_if(task->queue.begin(), task->queue.end(), [&](const MSG& m) { return m.hwnd == hwnd; }),
            task->queue.end());
    if (was_active) {
        s.active = 0;
        if (HWND next = next_active(hwnd))
            SetActiveWindow(next);
    }
    (void)was_visible;
    update_screen_layout();
    // Must come before the release, which does nothing while the count is above zero. In nested
    // calls the outermost one gets to free the objects.
    --s.destroys_running;
    release_destroyed_windows();
    return TRUE16;
}

BOOL IsWindow(HWND hwnd) { return find_window(hwnd) ? TRUE16 : FALSE16; }

namespace {

// The extra bytes of a window from `index` on, when `size` of them are there; null otherwise.
uint8_t* extra_bytes(Window& w, INT16 index, size_t size) {
    // The whole value has to fit: with 4 extra bytes, a word may start at 0 to 2 and a long only
    // at 0. Negative indices give null, so system indices that have no case of their own read as
    // 0.
    if (index < 0 || static_cast<size_t>(index) + size > w.extra.size())
        return nullptr;
    return w.extra.data() + index;
}

// Words are stored low byte first and read byte by byte, so an odd index works too: 0x1234 is kept
// as 0x34, 0x12.
WORD word_at(const uint8_t* p) { return static_cast<WORD>(p[0] | (p[1] << 8)); }

void put_word(uint8_t* p, WORD value) {
    p[0] = LOBYTE(value);
    p[1] = HIBYTE(value);
}

WORD window_word(Window& w, INT16 index) {
    switch (index) {
    case GWW_HINSTANCE: return w.instance;
    case GWW_HWNDPARENT: return (w.style & WS_CHILD) ? w.parent : w.owner;
    // In a top-level window the menu field holds a menu handle and not a control id, so the answer
    // is 0.
    case GWW_ID: return (w.style & WS_CHILD) ? w.menu : 0;
    default: break;
    }
    const uint8_t* p = extra_bytes(w, index, 2);
    return p ? word_at(p) : 0;
}

LONG window_long(Window& w, INT16 index) {
    if (index == GWL_STYLE)
        return static_cast<LONG>(w.style);
    const uint8_t* p = extra_bytes(w, index, 4);
    // The low word comes first: 0x12345678 is kept as 0x5678 at p and 0x1234 at p + 2.
    return p ? static_cast<LONG>(MAKELONG(word_at(p), word_at(p + 2))) : 0;
}

}  // namespace

WORD GetWindowWord(HWND hwnd, INT16 index) {
    Window* w = find_window(hwnd);
    return w ? window_word(*w, index) : 0;
}

// Returns the previous value; 0 can also mean an unknown window or an index out of range. The
// parent cannot be changed here: GWW_HWNDPARENT has no case, and as a negative index it fails in
// extra_bytes.
WORD SetWindowWord(HWND hwnd, INT16 index, WORD value) {
    Window* w = find_window(hwnd);
    if (!w)
        return 0;
    WORD old = window_word(*w, index);
    switch (index) {
    case GWW_HINSTANCE: w->instance = value; return old;
    case GWW_ID:
        if (w->style & WS_CHILD)
            w->menu = value;
        return old;
    default: break;
    }
    uint8_t* p = extra_bytes(*w, index, 2);
    if (!p)
        return 0;
    put_word(p, value);
    return old;
}

LONG GetWindowLong(HWND hwnd, INT16 index) {
    Window* w = find_window(hwnd);
    return w ? window_long(*w, index) : 0;
}

LONG SetWindowLong(HWND hwnd, INT16 index, LONG value) {
    Window* w = find_window(hwnd);
    if (!w)
        return 0;
    LONG old = window_long(*w, index);
    if (index == GWL_STYLE) {
        // Replaces the whole style word, so a caller who wants to change one bit must read the old
        // style first.
        w->style = static_cast<DWORD>(value);
        screen_layout_changed();
        return old;
    }
    uint8_t* p = extra_bytes(*w, index, 4);
    if (!p)
        return 0;
    put_word(p, LOWORD(static_cast<uint32_t>(value)));
    put_word(p + 2, HIWORD(static_cast<uint32_t>(value)));
    return old;
}

WNDPROC GetWindowProc(HWND hwnd) {
    Window* w = find_window(hwnd);
    return w ? w->proc : nullptr;
}

// Returns the old procedure, which a replacement needs in order to pass messages on to it.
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

// Goes through WM_SETTEXT and does not write the field directly, so the window's procedure can
// react, as the static control does by repainting. A null text becomes an empty one.
void SetWindowText(HWND hwnd, const char* text) {
    if (find_window(hwnd))
        SendMessage(hwnd, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text ? text : ""));
}

INT16 GetWindowText(HWND hwnd, char* buffer, INT16 max) {
    // Besides the null check, this keeps a negative max from turning into a large unsigned count
    // in the cast below.
    if (!find_window(hwnd) || !buffer || max <= 0)
        return 0;
    return static_cast<INT16>(
        SendMessage(hwnd, WM_GETTEXT, static_cast<WPARAM>(max), reinterpret_cast<LPARAM>(buffer)));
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
    // Siblings are the parent's children, or the top-level list for other windows. The last one
    // has no next and gives 0, as does an unknown relation.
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
    // Looks at direct children only, and with duplicate ids the earliest in the list wins. Ids
    // compare as signed 16-bit values, so one stored as 0xFFFF matches -1.
    for (HWND c : w->children)
        if (Window* cw = find_window(c); cw && static_cast<INT16>(cw->menu) == id)
            return c;
    return 0;
}

INT16 GetDlgCtrlID(HWND hwnd) { return static_cast<INT16>(GetWindowWord(hwnd, GWW_ID)); }

// Climbs the parent links until it meets parent or a window that is not a child. A window is not
// its own child, and ownership does not count.
BOOL IsChild(HWND parent, HWND hwnd) {
    Window* w = find_window(hwnd);
    while (w && (w->style & WS_CHILD)) {
        if (w->parent == parent)
            return TRUE16;
        w = find_window(w->parent);
    }
    return FALSE16;
}

BOOL EnumWindows(WNDENUMPROC proc, LPARAM param) {
    // The callback may create or destroy windows, so the walk uses a copy. Windows that went
    // meanwhile are skipped, and new ones are not visited.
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
        // The nested call also returns FALSE when the callback destroyed h. The walk therefore
        // stops only if h still exists and has children; otherwise it goes on with the next
        // sibling.
        if (!EnumChildWindows(h, proc, param) && find_window(h) && !find_window(h)->children.empty())
            return FALSE16;
    }
    return TRUE16;
}

namespace lv::user {

std::vector<HWND> all_windows() {
    std::vector<HWND> out;
    // A std::function, because a lambda held in an auto variable could not call itself by name. It
    // adds a window before its children, to any depth.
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
