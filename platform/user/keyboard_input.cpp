/*
 * Holds one queue of keyboard and mouse events and turns its head into a message for the task that
 * owns the target window. The functions near the end append events; input_waiting_for() and
 * take_input() run the head through build(), which picks the window and message, and then through
 * apply(), which updates the key state and cursor. Targets, hit tests and key states are therefore
 * settled at retrieval, not when an event is queued. build() must run before apply(), since it
 * reads the state from before the event. An event with no receiver is applied and discarded; one
 * for another task stays and holds back everything behind it.
 */
#include "platform/user/keyboard_input.h"

#include <array>
#include <cctype>
#include <cstring>
#include <deque>
#include <functional>

#include "platform/user/detail/input_queue.h"
#include "platform/user/detail/user_state.h"
#include "platform/user/detail/window_manager.h"
#include "platform/user/message_queue.h"
#include "platform/user/system_metrics.h"
#include "platform/user/window.h"

using namespace lv::user::detail;

namespace {

// One queued event. The key kinds use scan; the mouse kinds use pt, or resolve in its place when
// that is set, and the two button kinds also use button.
struct InputEvent {
    enum Kind { KeyDown, KeyUp, ButtonDown, ButtonUp, Move } kind = KeyDown;
    BYTE scan = 0;
    lv::user::Button button = lv::user::Button::Left;
    POINT pt{};
    bool double_click = false;
    std::function<POINT()> resolve;  // a point known only when the event is retrieved
};

// The keys and the cursor describe the events already applied, so they lag behind what is still in
// the queue.
struct InputState {
    std::deque<InputEvent> queue;
    std::array<BYTE, 256> keys{};  // bit 7 down, bit 0 toggled
    POINT cursor{};
    bool alt_alone = false;   // Alt is down and nothing else was pressed since
    bool alt_tapped = false;  // the last event retrieved released such an Alt
};

// The single shared state, built on first use; a reference is returned, so callers change it in
// place.
InputState& input() {
    static InputState s;
    return s;
}

// Scan code (set 1) -> virtual key, US layout. Keypad keys 71..83 depend on Num Lock.
BYTE base_vk(BYTE scan) {
    static const BYTE table[89] = {0,
                                   VK_ESCAPE,
                                   '1',
                                   '2',
                                   '3',
                                   '4',
                                   '5',
                                   '6',
                                   '7',
                                   '8',
                                   '9',
                                   '0',
                                   VK_OEM_MINUS,
                                   VK_OEM_PLUS,
                                   VK_BACK,
                                   VK_TAB,
                                   'Q',
                                   'W',
                                   'E',
                                   'R',
                                   'T',
                                   'Y',
                                   'U',
                                   'I',
                                   'O',
                                   'P',
                                   VK_OEM_4,
                                   VK_OEM_6,
                                   VK_RETURN,
                                   VK_CONTROL,
                                   'A',
                                   'S',
                                   'D',
                                   'F',
                                   'G',
                                   'H',
                                   'J',
                                   'K',
                                   'L',
                                   VK_OEM_1,
                                   VK_OEM_7,
                                   VK_OEM_3,
                                   VK_SHIFT,
                                   VK_OEM_5,
                                   'Z',
                                   'X',
                                   'C',
                                   'V',
                                   'B',
                                   'N',
                                   'M',
                                   VK_OEM_COMMA,
                                   VK_OEM_PERIOD,
                                   VK_OEM_2,
                                   VK_SHIFT,
                                   VK_MULTIPLY,
                                   VK_MENU,
                                   VK_SPACE,
                                   VK_CAPITAL,
                                   VK_F1,
                                   VK_F1 + 1,
                                   VK_F1 + 2,
                                   VK_F1 + 3,
                                   VK_F1 + 4,
                                   VK_F1 + 5,
                                   VK_F1 + 6,
                                   VK_F1 + 7,
                                   VK_F1 + 8,
                                   VK_F10,
                                   VK_NUMLOCK,
                                   VK_SCROLL,
                                   VK_HOME,
                                   VK_UP,
                                   VK_PRIOR,
                                   VK_SUBTRACT,
                                   VK_LEFT,
                                   VK_CLEAR,
                                   VK_RIGHT,
                                   VK_ADD,
                                   VK_END,
                                   VK_DOWN,
                                   VK_NEXT,
                                   VK_INSERT,
                                   VK_DELETE,
                                   0,
                                   0,
                                   0,
                                   VK_F1 + 10,
                                   VK_F12};
    // The entries are one byte each, so sizeof is also their number: scan codes 0 to 88 are looked
    // up, and higher ones give 0.
    return scan < sizeof table ? table[scan] : 0;
}

// The gaps at 74 and 78 are the keypad minus and plus, which do not depend on Num Lock; they give
// 0 here and scan_to_vk() falls back to base_vk().
BYTE keypad_digit_vk(BYTE scan) {
    switch (scan) {
    case 71: return VK_NUMPAD7;
    case 72: return VK_NUMPAD8;
    case 73: return VK_NUMPAD9;
    case 75: return VK_NUMPAD4;
    case 76: return VK_NUMPAD5;
    case 77: return VK_NUMPAD6;
    case 79: return VK_NUMPAD1;
    case 80: return VK_NUMPAD2;
    case 81: return VK_NUMPAD3;
    case 82: return VK_NUMPAD0;
    case 83: return VK_DECIMAL;
    default: return 0;
    }
}

// Whether a key or mouse button was down after the last applied event; the event being built is
// not counted yet.
bool down(BYTE vk) { return (input().keys[vk] & 0x80) != 0; }

// The window a key event goes to and whether it is a "system" key (Alt held, or F10, or no
// focus at all: then the active window gets WM_SYSKEY*).
HWND key_target(bool* system) {
    auto& s = state();
    HWND target = s.focus;
    *system = false;
    // A focus handle that no longer names a window counts as no focus.
    if (!find_window(target)) {
        target = s.active;
        *system = true;
    }
    // A system-modal window takes keys meant for any other top-level window. They go to the modal
    // window itself as system keys, while a focus inside it keeps its keys.
    if (s.sys_modal && top_level_of(target) != s.sys_modal)
        target = s.sys_modal, *system = true;
    // 0 tells build() that nobody can take the key, and the event is then dropped.
    return find_window(target) ? target : 0;
}

HWND mouse_target(POINT pt) {
    auto& s = state();
    // Capture comes first, so it wins even over a system-modal window and whatever lies under the
    // point.
    if (find_window(s.capture))
        return s.capture;
    HWND h = WindowFromPoint(pt);
    // With a system-modal window up, a point over any other top-level window has no target, so the
    // mouse event is swallowed.
    if (s.sys_modal && h && top_level_of(h) != s.sys_modal)
        return 0;
    return h;
}

WPARAM mouse_keys() {
    WPARAM w = 0;
    if (down(VK_SHIFT))
        w |= MK_SHIFT;
    if (down(VK_CONTROL))
        w |= MK_CONTROL;
    if (down(VK_LBUTTON))
        w |= MK_LBUTTON;
    if (down(VK_RBUTTON))
        w |= MK_RBUTTON;
    if (down(VK_MBUTTON))
        w |= MK_MBUTTON;
    return w;
}

// Where in a window a screen point lies, as WM_NCHITTEST would say.
WPARAM hit_test(const Window& w, POINT pt) {
    // This comes before the client test because an icon has no frame parts to tell apart.
    if (shows_as_icon(w))
        return HTCAPTION;  // all of an icon is its handle, its own painting included
    RECT client = client_rect_on_screen(w);
    if (PtInRect(&client, pt))
        return HTCLIENT;
    // PtInRect leaves out the right and bottom edges, so the scroll bar starts exactly at
    // client.right. With client.right 200 and a bar 16 wide, x from 200 to 215 hits it.
    if ((w.style & WS_VSCROLL) && pt.x >= client.right && pt.y >= client.top && pt.y < client.bottom &&
        pt.x < client.right + GetSystemMetrics(SM_CXVSCROLL))
        return HTVSCROLL;
    if ((w.style & WS_HSCROLL) && pt.y >= client.bottom && pt.x >= client.left && pt.x < client.right &&
        pt.y < client.bottom + GetSystemMetrics(SM_CYHSCROLL))
        return HTHSCROLL;
    // The menu row is the SM_CYMENU pixels just above the client area, across the whole window
    // width. It must be tested before the caption, whose test takes in everything above the client
    // area.
    if (!(w.style & WS_CHILD) && w.menu) {
        RECT wr = window_rect_on_screen(w);
        INT16 menu_bottom = client.top;
        INT16 menu_top = static_cast<INT16>(menu_bottom - GetSystemMetrics(SM_CYMENU));
        if (pt.y >= menu_top && pt.y < menu_bottom && pt.x >= wr.left && pt.x < wr.right)
            return HTMENU;
    }
    // WS_CAPTION is made of two style bits, so both must be compared; a plain non-zero test would
    // also accept a window that has just a border. The system menu box is taken to be as wide as
    // the caption is high.
    if ((w.style & WS_CAPTION) == WS_CAPTION && pt.y < client.top)
        return (w.style & WS_SYSMENU) && pt.x < window_rect_on_screen(w).left + GetSystemMetrics(SM_CYCAPTION)
                   ? HTSYSMENU
                   : HTCAPTION;
    return 0;
}

// Builds the message of the head event for `task`; false when it is not for this task.
// Sets *drop when the event has no window to go to.
bool build(const InputEvent& e, const Task& task, MSG* m, bool* drop) {
    *drop = false;
    *m = MSG{};
    // A key message carries the cursor position left by the last applied mouse event.
    m->pt = input().cursor;
    if (e.kind == InputEvent::KeyDown || e.kind == InputEvent::KeyUp) {
        bool system = false;
        HWND target = key_target(&system);
        if (!target) {
            *drop = true;
            return false;
        }
        // key_target() returns either 0 or a handle find_window() knows, so w is not null here.
        Window* w = find_window(target);
        if (w->task != task.id)
            return false;
        bool num_lock = input().keys[VK_NUMLOCK] & 1;
        // Shift turns the Num Lock digits back into cursor keys: scan 71 gives VK_NUMPAD7 with Num
        // Lock on, and VK_HOME when Shift is also down.
        BYTE vk = lv::user::scan_to_vk(e.scan, num_lock && !down(VK_SHIFT));
        // The press of Alt itself is not in the key state yet, so it is added by hand. Its release
        // needs no such help, because the key still reads as down.
        bool alt = down(VK_MENU) || (vk == VK_MENU && e.kind == InputEvent::KeyDown);
        // Ctrl cancels the effect of Alt: Alt+F makes WM_SYSKEYDOWN, but Ctrl+Alt+F makes
        // WM_KEYDOWN. F10 is a system key in either case.
        bool sys = system || (alt && !down(VK_CONTROL)) || vk == VK_F10;
        m->hwnd = target;
        if (e.kind == InputEvent::KeyDown)
            m->message = sys ? WM_SYSKEYDOWN : WM_KEYDOWN;
        else
            m->message = sys ? WM_SYSKEYUP : WM_KEYUP;
        m->wParam = vk;
        // Repeat count 1 in the low word and the scan code in bits 16 to 23: a first press of A,
        // scan 30, gives 0x001E0001.
        uint32_t lp = 1u | (static_cast<uint32_t>(e.scan) << 16);
        if (alt)
            lp |= KEY_ALT_DOWN;
        // A press of a key that already reads as down is an auto-repeat, which the previously-down
        // bit tells the receiver.
        if (e.kind == InputEvent::KeyUp)
            lp |= KEY_PREVIOUSLY_DOWN | KEY_RELEASED;
        else if (down(vk))
            lp |= KEY_PREVIOUSLY_DOWN;
        m->lParam = static_cast<LPARAM>(lp);
        return true;
    }
    // resolve runs each time the event is built and again when it is applied, so one event may
    // call it several times.
    POINT at = e.resolve ? e.resolve() : e.pt;
    HWND target = mouse_target(at);
    Window* w = find_window(target);
    // A disabled target swallows the event. A disabled top-level window does so for its children
    // too, except while the mouse is captured.
    if (!w || (w->style & WS_DISABLED) || (!find_window(state().capture) && !IsWindowEnabled(top_level_of(target)))) {
        *drop = true;
        return false;
    }
    // Not a drop: the event waits at the head until the owning task retrieves it, which keeps the
    // input in order across tasks.
    if (w->task != task.id)
        return false;
    m->hwnd = target;
    m->pt = at;
    // The capture window gets every event as a client event, even for a point outside it. Its
    // client coordinates may then be negative: x = -5 is packed as the word 0xFFFB.
    WPARAM hit = find_window(state().capture) ? HTCLIENT : hit_test(*w, at);
    if (e.kind == InputEvent::Move) {
        if (hit != HTCLIENT) {
            *drop = true;  // moves over a frame tell nobody
            return false;
        }
        POINT c = at;
        ScreenToClient(target, &c);
        m->message = WM_MOUSEMOVE;
        m->wParam = mouse_keys();
        m->lParam = MAKELPARAM(static_cast<WORD>(c.x), static_cast<WORD>(c.y));
        return true;
    }
    bool down_event = e.kind == InputEvent::ButtonDown;
    WORD base;
    switch (e.button) {
    case lv::user::Button::Left: base = down_event ? WM_LBUTTONDOWN : WM_LBUTTONUP; break;
    case lv::user::Button::Right: base = down_event ? WM_RBUTTONDOWN : WM_RBUTTONUP; break;
    default: base = down_event ? WM_MBUTTONDOWN : WM_MBUTTONUP; break;
    }
    if (hit == HTCLIENT) {
        POINT c = at;
        ScreenToClient(target, &c);
        m->message = base;
        // For each button the down, up and double-click messages are consecutive, so
        // WM_LBUTTONDOWN 0x0201 plus 2 is WM_LBUTTONDBLCLK 0x0203. A class without CS_DBLCLKS gets
        // a second plain press.
        if (down_event && e.double_click && (w->cls->style & CS_DBLCLKS))
            m->message = static_cast<WORD>(base + 2);
        m->wParam = mouse_keys();
        m->lParam = MAKELPARAM(static_cast<WORD>(c.x), static_cast<WORD>(c.y));
    } else {
        // The callers still apply a dropped event, so the button state stays right although no
        // window hears of it.
        if (e.button != lv::user::Button::Left || !down_event) {
            *drop = true;  // only the left press in the frame matters here
            return false;
        }
        // An icon tells a double click apart (it restores the window); elsewhere in the frame
        // the second press is one more press.
        m->message = e.double_click && shows_as_icon(*w) ? WM_NCLBUTTONDBLCLK : WM_NCLBUTTONDOWN;
        m->wParam = hit;
        // Frame messages carry screen coordinates, unlike the client messages above.
        m->lParam = MAKELPARAM(static_cast<WORD>(at.x), static_cast<WORD>(at.y));
    }
    return true;
}

// The keyboard state follows an event as it is retrieved.
void apply(const InputEvent& e, bool num_lock_at_press) {
    auto& keys = input().keys;
    auto& in = input();
    // Any applied event ends the tap, dropped ones included, so the flag holds just until the next
    // one.
    in.alt_tapped = false;
    switch (e.kind) {
    case InputEvent::KeyDown: {
        BYTE vk = lv::user::scan_to_vk(e.scan, num_lock_at_press);
        if (vk != VK_MENU)
            in.alt_alone = false;
        else if (!(keys[vk] & 0x80))
            in.alt_alone = true;  // a first press; the repeats of a held Alt change nothing
        // The toggle flips on the change from up to down, so auto-repeat leaves it alone. The test
        // has to come before the down bit is set below.
        if (!(keys[vk] & 0x80) && (vk == VK_CAPITAL || vk == VK_NUMLOCK || vk == VK_SCROLL))
            keys[vk] ^= 1;
        keys[vk] |= 0x80;
        break;
    }
    case InputEvent::KeyUp: {
        // Release whichever of the key's two virtual keys is down (Num Lock may have changed).
        BYTE a = lv::user::scan_to_vk(e.scan, true), b = lv::user::scan_to_vk(e.scan, false);
        // Alt down, F down, F up, Alt up is not a tap, because F cleared alt_alone. A release with
        // no recorded press does not count either.
        if (a == VK_MENU && (keys[a] & 0x80)) {
            in.alt_tapped = in.alt_alone;
            in.alt_alone = false;
        }
        // The mask keeps bit 0, so releasing Caps Lock does not lose its toggle. For keys off the
        // keypad a and b are the same.
        keys[a] &= 0x7F;
        keys[b] &= 0x7F;
        break;
    }
    // A move leaves alt_alone as it is, so moving the mouse while Alt is held does not spoil the
    // tap; a button press does.
    case InputEvent::Move: input().cursor = e.resolve ? e.resolve() : e.pt; break;
    case InputEvent::ButtonDown:
    case InputEvent::ButtonUp: {
        if (e.kind == InputEvent::ButtonDown)
            in.alt_alone = false;
        BYTE vk = e.button == lv::user::Button::Left    ? VK_LBUTTON
                  : e.button == lv::user::Button::Right ? VK_RBUTTON
                                                        : VK_MBUTTON;
        if (e.kind == InputEvent::ButtonDown)
            keys[vk] |= 0x80;
        else
            keys[vk] &= 0x7F;
        input().cursor = e.resolve ? e.resolve() : e.pt;
        break;
    }
    }
}

void push(InputEvent e) { input().queue.push_back(std::move(e)); }

InputEvent event(InputEvent::Kind kind, BYTE scan = 0) {
    InputEvent e;
    e.kind = kind;
    e.scan = scan;
    return e;
}

}  // namespace

namespace lv::user::detail {

// Discards undeliverable events from the front until it meets one for this task, one for another
// task, or the end. The queue can thus shrink even when the caller is only looking.
bool input_waiting_for(const Task& task) {
    auto& q = input().queue;
    while (!q.empty()) {
        MSG m;
        bool drop = false;
        if (build(q.front(), task, &m, &drop))
            return true;
        if (!drop)
            return false;
        // Discarded events still change the key state, or a key whose release went nowhere would
        // stay down.
        apply(q.front(), input().keys[VK_NUMLOCK] & 1);
        q.pop_front();
    }
    return false;
}

// Fills *msg with the next event for this task. Without remove the event stays queued and its
// effect on the key state waits.
bool take_input(Task& task, MSG* msg, bool remove) {
    if (!input_waiting_for(task))
        return false;
    auto& q = input().queue;
    bool drop = false;
    // The result can be ignored: input_waiting_for() has just left an event for this task at the
    // front.
    build(q.front(), task, msg, &drop);
    if (remove) {
        InputEvent e = q.front();
        q.pop_front();
        // The Num Lock value is worked out as in build(), so the virtual key marked as down is the
        // one the message named.
        apply(e, (input().keys[VK_NUMLOCK] & 1) && !down(VK_SHIFT));
        // A press on a window of another top-level window activates that one first.
        if (e.kind == InputEvent::ButtonDown) {
            HWND top = top_level_of(msg->hwnd);
            // With the mouse captured, a press activates nothing. The event has already left the
            // queue and been applied when activation starts.
            if (top && top != state().active && !find_window(state().capture))
                SetActiveWindow(top);
        }
    }
    return true;
}

// Discards waiting events and clears the keys, the toggles, the cursor and the Alt flags together.
void reset_input() { input() = InputState{}; }

// Must be asked before another event is applied, as that clears the answer.
bool alt_released_alone() { return input().alt_tapped; }

// Lets a caller use up an Alt press: if Alt is still held, its later release no longer counts as a
// tap. The key itself stays down.
void forget_alt_press() {
    input().alt_alone = false;
    input().alt_tapped = false;
}

// Queues a left-button release, the default button, at a point that is asked for on retrieval.
// Whatever `where` refers to must live until then, and it must bear being called more than once.
void queue_deferred_release(std::function<POINT()> where) {
    InputEvent e = event(InputEvent::ButtonUp);
    e.resolve = std::move(where);
    push(std::move(e));
}

}  // namespace lv::user::detail

// A toggled key that is also held gives 0x8001, which is negative as an INT16, so callers can test
// for down with < 0. Codes outside 0 to 255 read as up and untoggled.
INT16 GetKeyState(INT16 vk) {
    if (vk < 0 || vk > 255)
        return 0;
    BYTE k = input().keys[static_cast<size_t>(vk)];
    INT16 r = (k & 1) ? 1 : 0;
    if (k & 0x80)
        r = static_cast<INT16>(r | static_cast<INT16>(0x8000));
    return r;
}

// The buffer must have room for 256 bytes; a null pointer is ignored.
void GetKeyboardState(BYTE* out) {
    if (out)
        std::memcpy(out, input().keys.data(), 256);
}

// Replaces all 256 key bytes at once. Queued events and the Alt flags are untouched, and later
// events build on the new state.
void SetKeyboardState(const BYTE* in) {
    if (in)
        std::memcpy(input().keys.data(), in, 256);
}

namespace lv::user {

BYTE scan_to_vk(BYTE scan, bool num_lock) {
    if (num_lock)
        if (BYTE k = keypad_digit_vk(scan))
            return k;
    return base_vk(scan);
}

char vk_to_char(BYTE vk, bool shift, bool caps_lock) {
    if (vk >= 'A' && vk <= 'Z') {
        // Shift and Caps Lock cancel each other: both on gives a lower-case letter. Caps Lock
        // affects letters alone.
        bool upper = shift != caps_lock;
        return static_cast<char>(upper ? vk : vk + ('a' - 'A'));
    }
    if (vk >= '0' && vk <= '9') {
        static const char shifted[] = ")!@#$%^&*(";
        // The string is indexed by digit, starting with 0, so Shift+2 picks index 2, '@'.
        return shift ? shifted[vk - '0'] : static_cast<char>(vk);
    }
    if (vk >= VK_NUMPAD0 && vk <= VK_NUMPAD9)
        return static_cast<char>('0' + (vk - VK_NUMPAD0));
    switch (vk) {
    case VK_SPACE: return ' ';
    case VK_RETURN: return '\r';
    case VK_TAB: return '\t';
    case VK_BACK: return '\b';
    case VK_ESCAPE: return 0x1B;
    case VK_DECIMAL: return '.';
    case VK_MULTIPLY: return '*';
    case VK_ADD: return '+';
    case VK_SUBTRACT: return '-';
    case VK_OEM_1: return shift ? ':' : ';';
    case VK_OEM_PLUS: return shift ? '+' : '=';
    case VK_OEM_COMMA: return shift ? '<' : ',';
    case VK_OEM_MINUS: return shift ? '_' : '-';
    case VK_OEM_PERIOD: return shift ? '>' : '.';
    case VK_OEM_2: return shift ? '?' : '/';
    case VK_OEM_3: return shift ? '~' : '`';
    case VK_OEM_4: return shift ? '{' : '[';
    case VK_OEM_5: return shift ? '|' : '\\';
    case VK_OEM_6: return shift ? '}' : ']';
    case VK_OEM_7: return shift ? '"' : '\'';
    default: return 0;
    }
}

void key_down(BYTE scan) { push(event(InputEvent::KeyDown, scan)); }
void key_up(BYTE scan) { push(event(InputEvent::KeyUp, scan)); }

// Only queues events. The modifiers are released in the reverse order of their presses, so they
// enclose the key.
void press_key(BYTE scan, unsigned modifiers) {
    if (modifiers & CTRL)
        key_down(SCAN_CTRL);
    if (modifiers & ALT)
        key_down(SCAN_ALT);
    if (modifiers & SHIFT)
        key_down(SCAN_LSHIFT);
    key_down(scan);
    key_up(scan);
    if (modifiers & SHIFT)
        key_up(SCAN_LSHIFT);
    if (modifiers & ALT)
        key_up(SCAN_ALT);
    if (modifiers & CTRL)
        key_up(SCAN_CTRL);
}

// Finds keys by searching vk_to_char() backwards, as if Caps Lock were off: 'A' is found at scan
// 30 with Shift. A character no key gives, such as '\n', is skipped silently; Enter is '\r'.
void type_text(const std::string& text) {
    for (char ch : text) {
        bool found = false;
        // Stops after the space bar, scan 57, so digits come from the top row and not the keypad.
        for (BYTE scan = 1; scan < 58 && !found; ++scan) {
            BYTE vk = base_vk(scan);
            for (bool shift : {false, true}) {
                if (vk_to_char(vk, shift, false) == ch && vk != VK_MULTIPLY) {
                    press_key(scan, shift ? SHIFT : NO_MODIFIER);
                    found = true;
                    break;
                }
            }
        }
    }
}

// Takes effect at once instead of through the queue, so it also affects events already waiting.
// The down bit is kept.
void set_toggle(BYTE vk, bool on) {
    auto& k = input().keys[vk];
    k = static_cast<BYTE>(on ? (k | 1) : (k & ~1));
}

// Queues one half of a click, with its own modifier presses and releases around it. Only CTRL and
// SHIFT are looked at.
void mouse_button(POINT screen, Button button, bool is_down, unsigned modifiers) {
    if (modifiers & CTRL)
        key_down(SCAN_CTRL);
    if (modifiers & SHIFT)
        key_down(SCAN_LSHIFT);
    InputEvent e = event(is_down ? InputEvent::ButtonDown : InputEvent::ButtonUp);
    e.button = button;
    e.pt = screen;
    push(e);
    if (modifiers & SHIFT)
        key_up(SCAN_LSHIFT);
    if (modifiers & CTRL)
        key_up(SCAN_CTRL);
}

void move_mouse(POINT screen) {
    InputEvent e = event(InputEvent::Move);
    e.pt = screen;
    push(e);
}

// Each event finds its window when retrieved. If the window takes the capture while handling the
// press, the move and release reach it even when `to` lies outside.
void drag(POINT from, POINT to) {
    mouse_button(from, Button::Left, true);
    move_mouse(to);
    mouse_button(to, Button::Left, false);
}

void click_at(POINT screen, Button button, unsigned modifiers) {
    if (modifiers & CTRL)
        key_down(SCAN_CTRL);
    if (modifiers & SHIFT)
        key_down(SCAN_LSHIFT);
    // Unlike two mouse_button() calls, this holds the modifiers down across both the press and the
    // release.
    for (bool d : {true, false}) {
        InputEvent e = event(d ? InputEvent::ButtonDown : InputEvent::ButtonUp);
        e.button = button;
        e.pt = screen;
        push(e);
    }
    if (modifiers & SHIFT)
        key_up(SCAN_LSHIFT);
    if (modifiers & CTRL)
        key_up(SCAN_CTRL);
}

// Queues four events: a plain click, then a pair whose press is marked. The mark alone makes the
// double click; no time or distance is measured.
void double_click_at(POINT screen) {
    click_at(screen);
    for (bool d : {true, false}) {
        InputEvent e = event(d ? InputEvent::ButtonDown : InputEvent::ButtonUp);
        e.pt = screen;
        e.double_click = d;
        push(e);
    }
}

// The point is worked out when the click is queued, so a window that moves before retrieval may be
// missed, and one covered there loses the click to the window above. An unknown handle gives (-1,
// -1).
static POINT middle_of(HWND hwnd) {
    Window* w = find_window(hwnd);
    if (!w)
        return POINT{-1, -1};
    RECT r = client_rect_on_screen(*w);
    return POINT{static_cast<INT16>((r.left + r.right) / 2), static_cast<INT16>((r.top + r.bottom) / 2)};
}

void click_window(HWND hwnd, Button button) { click_at(middle_of(hwnd), button); }
void double_click_window(HWND hwnd) { double_click_at(middle_of(hwnd)); }
// Counts events for all tasks, including any that will be dropped when they reach the front.
size_t pending_input() { return input().queue.size(); }

}  // namespace lv::user
