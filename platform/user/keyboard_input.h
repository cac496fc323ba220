#pragma once
// The keyboard and the mouse: virtual-key codes, the keyboard state that GetKeyState reads,
// and the system queue that keystrokes and clicks wait in until the task of the window they
// are for retrieves them. Keys come as PC scan codes (set 1), the way the keyboard delivers
// them; their virtual keys and characters follow a US layout.
#include <string>

#include "platform/user/messages.h"

inline constexpr BYTE VK_LBUTTON = 0x01;
inline constexpr BYTE VK_RBUTTON = 0x02;
inline constexpr BYTE VK_MBUTTON = 0x04;
inline constexpr BYTE VK_BACK = 0x08;
inline constexpr BYTE VK_TAB = 0x09;
inline constexpr BYTE VK_RETURN = 0x0D;
inline constexpr BYTE VK_SHIFT = 0x10;
inline constexpr BYTE VK_CONTROL = 0x11;
inline constexpr BYTE VK_MENU = 0x12;
inline constexpr BYTE VK_PAUSE = 0x13;
inline constexpr BYTE VK_CAPITAL = 0x14;
inline constexpr BYTE VK_ESCAPE = 0x1B;
inline constexpr BYTE VK_SPACE = 0x20;
inline constexpr BYTE VK_PRIOR = 0x21;
inline constexpr BYTE VK_NEXT = 0x22;
inline constexpr BYTE VK_END = 0x23;
inline constexpr BYTE VK_HOME = 0x24;
inline constexpr BYTE VK_LEFT = 0x25;
inline constexpr BYTE VK_UP = 0x26;
inline constexpr BYTE VK_RIGHT = 0x27;
inline constexpr BYTE VK_DOWN = 0x28;
inline constexpr BYTE VK_PRINT = 0x2A;
inline constexpr BYTE VK_INSERT = 0x2D;
inline constexpr BYTE VK_DELETE = 0x2E;
inline constexpr BYTE VK_CLEAR = 0x0C;
// '0'..'9' and 'A'..'Z' are their own virtual keys.
inline constexpr BYTE VK_NUMPAD0 = 0x60;
inline constexpr BYTE VK_NUMPAD1 = 0x61;
inline constexpr BYTE VK_NUMPAD2 = 0x62;
inline constexpr BYTE VK_NUMPAD3 = 0x63;
inline constexpr BYTE VK_NUMPAD4 = 0x64;
inline constexpr BYTE VK_NUMPAD5 = 0x65;
inline constexpr BYTE VK_NUMPAD6 = 0x66;
inline constexpr BYTE VK_NUMPAD7 = 0x67;
inline constexpr BYTE VK_NUMPAD8 = 0x68;
inline constexpr BYTE VK_NUMPAD9 = 0x69;
inline constexpr BYTE VK_MULTIPLY = 0x6A;
inline constexpr BYTE VK_ADD = 0x6B;
inline constexpr BYTE VK_SUBTRACT = 0x6D;
inline constexpr BYTE VK_DECIMAL = 0x6E;
inline constexpr BYTE VK_DIVIDE = 0x6F;
inline constexpr BYTE VK_F1 = 0x70;
inline constexpr BYTE VK_F10 = 0x79;
inline constexpr BYTE VK_F12 = 0x7B;
inline constexpr BYTE VK_NUMLOCK = 0x90;
inline constexpr BYTE VK_SCROLL = 0x91;
inline constexpr BYTE VK_OEM_1 = 0xBA;       // ; :
inline constexpr BYTE VK_OEM_PLUS = 0xBB;    // = +
inline constexpr BYTE VK_OEM_COMMA = 0xBC;   // , <
inline constexpr BYTE VK_OEM_MINUS = 0xBD;   // - _
inline constexpr BYTE VK_OEM_PERIOD = 0xBE;  // . >
inline constexpr BYTE VK_OEM_2 = 0xBF;       // / ?
inline constexpr BYTE VK_OEM_3 = 0xC0;       // ` ~
inline constexpr BYTE VK_OEM_4 = 0xDB;       // [ {
inline constexpr BYTE VK_OEM_5 = 0xDC;       // \ |
inline constexpr BYTE VK_OEM_6 = 0xDD;       // ] }
inline constexpr BYTE VK_OEM_7 = 0xDE;       // ' "

// Scan codes of the keys the system itself looks at.
inline constexpr BYTE SCAN_ESCAPE = 1;
inline constexpr BYTE SCAN_TAB = 15;
inline constexpr BYTE SCAN_ENTER = 28;
inline constexpr BYTE SCAN_CTRL = 29;
inline constexpr BYTE SCAN_LSHIFT = 42;
inline constexpr BYTE SCAN_RSHIFT = 54;
inline constexpr BYTE SCAN_ALT = 56;
inline constexpr BYTE SCAN_SPACE = 57;
inline constexpr BYTE SCAN_CAPSLOCK = 58;
inline constexpr BYTE SCAN_F1 = 59;
inline constexpr BYTE SCAN_F10 = 68;
inline constexpr BYTE SCAN_NUMLOCK = 69;
inline constexpr BYTE SCAN_SCROLLLOCK = 70;
inline constexpr BYTE SCAN_UP = 72;
inline constexpr BYTE SCAN_LEFT = 75;
inline constexpr BYTE SCAN_RIGHT = 77;
inline constexpr BYTE SCAN_DOWN = 80;

// The state of a key when the message being handled was made: bit 15 set while it is down,
// bit 0 the toggle (Caps Lock, Num Lock on).
INT16 GetKeyState(INT16 vk);
// The whole keyboard state, 256 bytes: bit 7 down, bit 0 toggled.
void GetKeyboardState(BYTE* state);
void SetKeyboardState(const BYTE* state);

namespace lv::user {

enum Modifier : unsigned {
    NO_MODIFIER = 0,
    SHIFT = 1,
    CTRL = 2,
    ALT = 4,
};

// The virtual key of a scan code with Num Lock as given; 0 for an unknown scan code.
BYTE scan_to_vk(BYTE scan, bool num_lock);
// The character a key types (US layout), or 0.
char vk_to_char(BYTE vk, bool shift, bool caps_lock);

// Input for tests and demos, appended to the system queue.
void key_down(BYTE scan);
void key_up(BYTE scan);
// Presses and releases a key with modifiers held: modifiers down, key down, key up, modifiers up.
void press_key(BYTE scan, unsigned modifiers = NO_MODIFIER);
// Types printable ASCII characters, each with Shift when it needs one.
void type_text(const std::string& text);
// Sets the toggle of Caps Lock or Num Lock directly (as if pressed before the session).
void set_toggle(BYTE vk, bool on);

enum class Button { Left, Right, Middle };
// A press and release at a screen point.
void click_at(POINT screen, Button button = Button::Left, unsigned modifiers = NO_MODIFIER);
// Press and release twice at a screen point: the second press arrives as a double click on
// windows whose class has CS_DBLCLKS.
void double_click_at(POINT screen);
// Clicks the middle of a window's client area (a control, a button).
void click_window(HWND hwnd, Button button = Button::Left);
void double_click_window(HWND hwnd);
void mouse_button(POINT screen, Button button, bool down, unsigned modifiers = NO_MODIFIER);
// The mouse moves to a screen point: WM_MOUSEMOVE to the window under it (or the capture).
void move_mouse(POINT screen);
// A left-button press at `from`, a move to `to` and the release there.
void drag(POINT from, POINT to);
// Events in the system queue not yet retrieved.
size_t pending_input();

}  // namespace lv::user
