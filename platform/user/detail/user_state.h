#pragma once
// Private to platform/user: the tables behind the USER calls. One instance per simulated
// Windows session; only the task that holds the scheduler's baton touches it, so it needs no
// locks of its own.
#include <array>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "platform/gdi/gdi_types.h"
#include "platform/gdi/region.h"
#include "platform/user/messages.h"
#include "platform/user/window.h"

namespace lv::user::detail {

enum class TaskState { NotStarted, Running, Waiting, Done };

struct Task {
    HTASK id = 0;
    std::string name;
    std::function<int()> main;
    std::thread thread;
    std::condition_variable wake;
    bool has_baton = false;
    bool killed = false;
    TaskState state = TaskState::NotStarted;
    std::deque<MSG> queue;  // posted messages
    bool quit_posted = false;
    WPARAM quit_code = 0;
    int exit_code = 0;
    std::exception_ptr error;
};

struct WindowClass {
    std::string name;  // as registered; compared without regard to case
    WORD style = 0;
    WNDPROC proc = nullptr;
    INT16 class_extra = 0;
    INT16 window_extra = 0;
    HINSTANCE instance = 0;
    HICON icon = 0;
    HCURSOR cursor = 0;
    HBRUSH background = 0;
    std::string menu_name;
    std::vector<uint8_t> extra;
    bool system = false;  // a class of the platform (button, edit, dialog, ...)
};

struct Window {
    HWND handle = 0;
    std::shared_ptr<WindowClass> cls;
    WNDPROC proc = nullptr;
    DWORD style = 0;
    HWND parent = 0;  // child windows: the parent; top-level windows: 0
    HWND owner = 0;   // top-level windows: the owner (the parent given to CreateWindow)
    HMENU menu = 0;   // top-level: the menu bar; child: the control id
    HINSTANCE instance = 0;
    HTASK task = 0;
    RECT rect{};           // window rectangle: screen coordinates for top-level, parent-client for children
                           // (an iconic top-level window keeps its normal rectangle here for its restoring)
    INT16 icon_slot = -1;  // iconic top-level window: its place in the icon area; -1 otherwise
    std::string text;
    std::vector<uint8_t> extra;
    lv::gdi::Region update;  // invalid part of the client area, client coordinates
    bool erase_pending = false;
    bool destroyed = false;
    bool redraw = true;
    HMENU system_menu = 0;
    std::vector<HWND> children;  // z-order, top first
    // Scroll bar of the window (SB_VERT / SB_HORZ).
    INT16 scroll_min[2] = {0, 0}, scroll_max[2] = {0, 0}, scroll_pos[2] = {0, 0};
    // Private data of the platform's own classes (dialog, controls).
    std::shared_ptr<void> internal;
};

inline bool is_top_level(const Window& w) { return (w.style & WS_CHILD) == 0; }

struct HookEntry {
    LRESULT (*proc)(INT16, WPARAM, LPARAM) = nullptr;
};

struct UserState {
    std::map<HTASK, std::unique_ptr<Task>> tasks;
    HTASK next_task = 2;
    Task* current = nullptr;
    std::vector<std::shared_ptr<WindowClass>> classes;
    std::map<HWND, std::unique_ptr<Window>> windows;  // live windows only
    // Windows find_window found, by the low bits of their handles (handles are given out in
    // turn, so the few windows of a dialog seldom share a slot); forgotten whenever a window
    // enters or leaves `windows`.
    struct Found {
        HWND handle = 0;
        Window* window = nullptr;
    };
    std::array<Found, 16> found{};
    // Destroyed windows, out of the map and their handles free, kept until no window procedure
    // and no DestroyWindow runs: a caller up the stack may still hold one by pointer.
    std::vector<std::unique_ptr<Window>> destroyed_windows;
    int procedures_running = 0;   // window procedures entered through SendMessage, all tasks
    int destroys_running = 0;     // DestroyWindow calls in progress
    std::vector<HWND> top_level;  // z-order, top first
    HWND focus = 0;
    HWND active = 0;
    HWND capture = 0;
    HWND sys_modal = 0;
    std::map<std::string, WORD> registered_messages;  // upper-cased name -> number
    WORD next_registered = WM_REGISTERED_FIRST;
    std::map<INT16, std::vector<HookEntry>> hooks;        // newest first
    std::vector<std::pair<INT16, size_t>> running_hooks;  // (id, index) of each hook call in progress
    DWORD tick = 0;
    std::deque<std::function<void()>> script;
    bool system_classes = false;       // the platform's classes are registered
    std::map<HWND, RECT> icon_titles;  // screen rectangle of each icon title drawn on the desktop
    // False when no window has anything to paint; set as an update area grows, cleared when a
    // look for a window to paint finds none with an update area at all.
    bool paint_pending = false;
};

inline UserState& state() {
    static UserState s;
    return s;
}
// The task that holds the baton: the driving thread's task unless a task thread runs.
Task& current_task();
Task* find_task(HTASK id);
// The window of a handle: null for 0, unknown and destroyed windows. Most calls ask for a
// window asked for just before, which `found` holds.
Window* find_window_in_table(HWND hwnd);
inline Window* find_window(HWND hwnd) {
    const UserState::Found& found = state().found[hwnd % state().found.size()];
    return found.handle == hwnd ? found.window : find_window_in_table(hwnd);
}
// Frees the destroyed windows kept for callers up the stack, when none can hold one.
void release_destroyed_windows();

// The first window `take` accepts, in the order of lv::user::all_windows() (top-level windows
// in z-order, each followed by its children, each child by its own), without listing them.
// `take` must leave the windows as they are.
template <typename Take>
Window* first_window(const std::vector<HWND>& list, Take& take) {
    for (HWND h : list) {
        Window* w = find_window(h);
        if (!w)
            continue;
        if (take(*w))
            return w;
        if (Window* child = first_window(w->children, take))
            return child;
    }
    return nullptr;
}
template <typename Take>
Window* first_window(Take take) {
    return first_window(state().top_level, take);
}
WindowClass* find_class(const std::string& name);

// Scheduler: called by a task with nothing to do. Returns once has_work() is true; on the
// driving task, when every task waits and the script is empty, throws ScriptEnded.
void wait_for_work(Task& self, const std::function<bool()>& has_work, const char* where);
// Lets each other task that has work run until it yields; returns with the baton back.
void yield_to_others(Task& self);
// True when `task` has something to retrieve (posted or input message, paint, quit).
bool task_has_work(const Task& task);
// A visible window of `task` (of `only` and its children, when not 0) with something to paint,
// parents before their children; null when none. The layout is taken as it stands.
Window* window_to_paint(const Task& task, HWND only);

// Screen rectangle of a window and of its client area.
RECT window_rect_on_screen(const Window& w);
RECT client_rect_on_screen(const Window& w);
// Offset of the client area inside the window rectangle.
POINT client_offset(const Window& w);
bool is_visible(const Window& w);  // the window and all its parents have WS_VISIBLE
void destroy_task_windows(HTASK task);

}  // namespace lv::user::detail
