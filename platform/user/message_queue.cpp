/*
 * Stores posted messages per task and hands them out again. GetMessage and PeekMessage both choose
 * through find_message, stamp the result, pass it to the hooks and only then copy it to the
 * caller. PostQuitMessage and invalid windows queue nothing: their WM_QUIT and WM_PAINT are made
 * up at retrieval from a task flag and from update areas. The caller's loop then gives the message
 * to TranslateMessage, which may queue a character, and to DispatchMessage, which calls the window
 * procedure through SendMessage.
 */
#include "platform/user/message_queue.h"

#include <algorithm>
#include <cctype>

#include "platform/user/detail/input_queue.h"
#include "platform/user/detail/user_state.h"
#include "platform/user/detail/window_manager.h"
#include "platform/user/hooks.h"
#include "platform/user/keyboard_input.h"
#include "platform/user/task.h"
#include "platform/user/window.h"

using namespace lv::user::detail;

namespace {

int g_beeps = 0;
int g_unvalidated_paints = 0;
// The last message stamped, as it was before the hooks ran; GetMessageTime and GetMessagePos read
// it.
MSG g_last{};

// A window filter also admits the window's children, and the number range includes both ends.
bool matches(const MSG& m, HWND hwnd, WORD first, WORD last) {
    if (hwnd && m.hwnd != hwnd && !IsChild(hwnd, m.hwnd))
        return false;
    if (first == 0 && last == 0)
        return true;
    return m.message >= first && m.message <= last;
}

// Looks for the next message of the current task without waiting.
bool find_message(Task& self, MSG* out, HWND hwnd, WORD first, WORD last, bool remove) {
    update_screen_layout();
    auto& q = self.queue;
    for (auto it = q.begin(); it != q.end(); ++it) {
        if (matches(*it, hwnd, first, last)) {
            *out = *it;
            if (remove)
                q.erase(it);
            return true;
        }
    }
    // Looks without taking first, so that input the filter refuses stays for a later call. A
    // refusal may leave that input in *out, which is therefore meaningful only after a true
    // result.
    if (take_input(self, out, false) && matches(*out, hwnd, first, last)) {
        if (remove)
            take_input(self, out, true);
        return true;
    }
    // The quit flag is reached only when no posted message or input matched. It ignores the number
    // range but is held back while a window filter is set.
    if (self.quit_posted && !hwnd) {
        *out = MSG{};
        out->message = WM_QUIT;
        out->wParam = self.quit_code;
        if (remove)
            self.quit_posted = false;
        return true;
    }
    // Nothing is removed here even when remove is set: the same window is found again until its
    // update area is empty.
    if (first <= WM_PAINT && (last >= WM_PAINT || last == 0)) {
        if (Window* w = window_to_paint(self, hwnd)) {
            *out = MSG{};
            out->hwnd = w->handle;
            out->message = WM_PAINT;
            return true;
        }
    }
    return false;
}

// Time is a counter that advances with each retrieval, including a peek that leaves the message in
// place.
void stamp(MSG* m) {
    auto& s = state();
    m->time = ++s.tick;
    g_last = *m;
}

// The hooks receive a pointer to the retrieved copy, so they can change what the program sees but
// not what is still queued.
void run_getmessage_hooks(MSG* m) {
    if (lv::user::hook_count(WH_GETMESSAGE))
        lv::user::call_hooks(WH_GETMESSAGE, HC_ACTION, 0, reinterpret_cast<LPARAM>(m));
}

}  // namespace

namespace lv::user::detail {

// A window of `task` that needs painting, parents before their children. A look that walks
// every window without meeting an update area notes that nothing is left to paint.
Window* window_to_paint(const Task& task, HWND only) {
    auto& s = state();
    // While this flag is false no window is examined, so code that adds an update area must set it
    // too, or the window stays unpainted.
    if (!s.paint_pending)
        return nullptr;
    bool any = false;
    Window* found = first_window([&](const Window& w) {
        if (w.update.empty())
            return false;
        // Noted before the task and visibility tests, so an update area of a hidden window or of
        // another task also keeps the flag set.
        any = true;
        return w.task == task.id && is_visible(w) && (!only || w.handle == only || IsChild(only, w.handle));
    });
    if (!found && !any)
        s.paint_pending = false;
    return found;
}

// Checks the same four sources as find_message, without any filter.
bool task_has_work(const Task& task) {
    if (!task.queue.empty() || task.quit_posted || input_waiting_for(task))
        return true;
    return window_to_paint(task, 0) != nullptr;
}

}  // namespace lv::user::detail

BOOL GetMessage(MSG* msg, HWND hwnd, WORD first, WORD last) {
    Task& self = current_task();
    MSG m;
    // The condition must not remove anything, since it may be tried repeatedly; the message is
    // taken once, after the wait.
    wait_for_work(
        self, [&] { return find_message(self, &m, hwnd, first, last, false); }, "GetMessage");
    find_message(self, &m, hwnd, first, last, true);
    stamp(&m);
    run_getmessage_hooks(&m);
    *msg = m;
    // Tested after the hooks, so a hook that changes the message number also changes this result.
    return m.message == WM_QUIT ? FALSE16 : TRUE16;
}

BOOL PeekMessage(MSG* msg, HWND hwnd, WORD first, WORD last, WORD flags) {
    Task& self = current_task();
    MSG m;
    // A look that removes what it finds finds what a look without removing would have.
    const bool remove = flags & PM_REMOVE;
    if (!find_message(self, &m, hwnd, first, last, remove)) {
        // The other tasks get one turn in which they may post something here, and the second look
        // picks it up.
        if (!(flags & PM_NOYIELD))
            yield_to_others(self);
        if (!find_message(self, &m, hwnd, first, last, remove))
            return FALSE16;
    }
    stamp(&m);
    run_getmessage_hooks(&m);
    *msg = m;
    return TRUE16;
}

BOOL PostMessage(HWND hwnd, WORD message, WPARAM wParam, LPARAM lParam) {
    Task* task = nullptr;
    if (hwnd == 0) {
        task = &current_task();
    } else if (hwnd == HWND_BROADCAST) {  // every top-level window
        // Posting calls no window procedure, so the live list can be walked directly.
        for (HWND h : state().top_level)
            PostMessage(h, message, wParam, lParam);
        return TRUE16;
    } else {
        Window* w = find_window(hwnd);
        if (!w)
            return FALSE16;
        task = find_task(w->task);
    }
    // A finished task no longer retrieves messages, so the post is refused.
    if (!task || task->state == TaskState::Done)
        return FALSE16;
    MSG m;
    m.hwnd = hwnd;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    task->queue.push_back(m);
    return TRUE16;
}

// The message keeps window 0, so DispatchMessage ignores it and the receiving loop has to handle
// it itself.
BOOL PostAppMessage(HTASK id, WORD message, WPARAM wParam, LPARAM lParam) {
    Task* task = find_task(id);
    if (!task || task->state == TaskState::Done)
        return FALSE16;
    MSG m;
    m.message = message;
    m.wParam = wParam;
    m.lParam = lParam;
    task->queue.push_back(m);
    return TRUE16;
}

LRESULT SendMessage(HWND hwnd, WORD message, WPARAM wParam, LPARAM lParam) {
    if (hwnd == HWND_BROADCAST) {
        // A copy, because the procedures called may create or destroy windows and thereby change
        // top_level during the loop.
        std::vector<HWND> list = state().top_level;
        for (HWND h : list)
            SendMessage(h, message, wParam, lParam);
        return 0;
    }
    Window* w = find_window(hwnd);
    if (!w || !w->proc)
        return 0;
    // Counted so that a window destroyed inside stays allocated while this call may hold it.
    struct Running {
        int& count;
        explicit Running(int& c) : count(c) { ++count; }
        // Runs on an exception as well, so nested sends always leave the count balanced.
        ~Running() { --count; }
    } running(state().procedures_running);
    return w->proc(hwnd, message, wParam, lParam);
}

// Sets a flag instead of queueing, so messages already posted come out first. A second call before
// retrieval replaces the code.
void PostQuitMessage(INT16 code) {
    Task& self = current_task();
    self.quit_posted = true;
    self.quit_code = static_cast<WPARAM>(code);
}

BOOL TranslateMessage(const MSG* msg) {
    if (!msg || (msg->message != WM_KEYDOWN && msg->message != WM_SYSKEYDOWN))
        return FALSE16;
    BYTE vk = static_cast<BYTE>(msg->wParam);
    // GetKeyState reports a held key in the sign bit and a toggled one in the low bit, hence the
    // different test for Caps Lock.
    bool shift = GetKeyState(VK_SHIFT) < 0;
    bool ctrl = GetKeyState(VK_CONTROL) < 0;
    bool caps = GetKeyState(VK_CAPITAL) & 1;
    char c = lv::user::vk_to_char(vk, shift, caps);
    // Ctrl with a letter of either case gives 1 to 26: for C, 'C' - 'A' + 1 = 3.
    if (ctrl && std::isalpha(static_cast<unsigned char>(c)))
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)) - 'A' + 1);
    if (c == 0)
        return FALSE16;
    WORD message = msg->message == WM_SYSKEYDOWN ? WM_SYSCHAR : WM_CHAR;
    // The step through unsigned char stops codes above 7Fh from being sign-extended.
    PostMessage(msg->hwnd, message, static_cast<WPARAM>(static_cast<unsigned char>(c)), msg->lParam);
    return TRUE16;
}

LRESULT DispatchMessage(const MSG* msg) {
    if (!msg || !msg->hwnd)
        return 0;
    if (msg->message == WM_PAINT) {
        // A procedure that answers WM_PAINT without BeginPaint leaves its window invalid, and
        // the next GetMessage would hand out the same WM_PAINT for ever: the task would never
        // wait again. Such a window is validated here (and counted, for tests).
        LRESULT r = SendMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam);
        // Looked up again because the procedure may have destroyed the window.
        if (Window* w = find_window(msg->hwnd); w && !w->update.empty()) {
            w->update.clear();
            w->erase_pending = false;
            ++g_unvalidated_paints;
        }
        return r;
    }
    return SendMessage(msg->hwnd, msg->message, msg->wParam, msg->lParam);
}

WORD RegisterWindowMessage(const char* name) {
    if (!name || !*name)
        return 0;
    std::string key(name);
    for (auto& ch : key)
        ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
    auto& s = state();
    auto it = s.registered_messages.find(key);
    if (it != s.registered_messages.end())
        return it->second;
    // After FFFFh is handed out the WORD counter becomes 0 and stays there. Names registered
    // earlier are still found above.
    if (s.next_registered == 0)  // wrapped past FFFFh: no numbers left
        return 0;
    WORD number = s.next_registered++;
    s.registered_messages[key] = number;
    return number;
}

void MessageBeep(WORD) { ++g_beeps; }
DWORD GetMessageTime() { return g_last.time; }
DWORD GetMessagePos() { return MAKELONG(static_cast<WORD>(g_last.pt.x), static_cast<WORD>(g_last.pt.y)); }
// Computed from the session's tick counter rather than a clock: 10 ticks give 550.
DWORD GetTickCount() { return state().tick * 55; }

namespace lv::user {

int beep_count() { return g_beeps; }
int unvalidated_paints() { return g_unvalidated_paints; }

size_t queued_messages(HTASK id) {
    Task* t = find_task(id);
    return t ? t->queue.size() : 0;
}

// Returns copies, so the caller's list does not follow later changes to the queue; an unknown task
// gives an empty list.
std::vector<MSG> peek_queue(HTASK id) {
    Task* t = find_task(id);
    return t ? std::vector<MSG>(t->queue.begin(), t->queue.end()) : std::vector<MSG>{};
}

}  // namespace lv::user
