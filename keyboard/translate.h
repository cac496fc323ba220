#pragma once
// The keystroke hook and the translation of keystrokes and menu choices into the messages the
// clients get.
//
// The hook (LVKEYBOARDHOOK, WH_GETMESSAGE) runs for every message any program retrieves: it
// records key presses and middle/right button releases into the key sequence buffer and starts
// the programs of the application list whose key sequence was typed, wherever the user is.
// The client then hands the same message to LVTRANSLATE, which matches the buffer against the
// client's macros and commands and posts (or, for a macro, sends) one of the registered
// messages: WM_LORVANE_INSTRUCTION or WM_LORVANE_DIALOG with the command index, WM_LORVANE_CHAR
// with a typed character, WM_LORVANE_MACRO with the macro's name, or WM_SYSCOMMAND SC_KEYMENU to
// open a menu.
#include <functional>

#include "platform/kernel/module.h"
#include "platform/user/messages.h"

// Menu item ids: low byte the position (1-based), high byte the kind.
inline constexpr WORD MENU_ID_MACRO = 0x0800;
inline constexpr WORD MENU_ID_PROGRAM = 0x1000;
inline constexpr WORD NAME_BUFFER_SIZE = 80;

extern "C" {
// The keystroke hook; returns DefHookProc's result. Never changes the message.
LRESULT LVKEYBOARDHOOK(INT16 code, WPARAM wParam, LPARAM msg);
// Translates one WM_KEYDOWN, WM_SYSKEYDOWN, WM_RBUTTONUP or WM_MBUTTONUP of application
// `number`'s `window` (other messages are ignored); see above.
void LVTRANSLATE(WORD number, HWND window, const MSG* msg);
// A choice from a client's menu: a command (posted as WM_LORVANE_DIALOG or _INSTRUCTION with
// lParam 0), a macro (sent as WM_LORVANE_MACRO with its position) or a program (started).
// Returns 1 handled, 0 when there is no such macro or program.
WORD LVTRANSLATEMENUCOMMAND(WORD number, HWND window, WORD id);
}

namespace lv::keyboard {

// Installs the keystroke hook once (a procedure instance of LVKEYBOARDHOOK with the library
// instance, SetWindowsHook WH_GETMESSAGE, keeping the previous hook for DefHookProc); true when
// it is installed afterwards. Registration calls it for every client.
bool install_keyboard_hook();
// Removes it (the last client unregistered): unhooks, frees the procedure instance.
void remove_keyboard_hook();
// Forgets the hook without removing it (USER's hooks and KERNEL's procedure instances went
// with the session), so the next registration installs it anew.
void forget_keyboard_hook();
bool keyboard_hook_installed();

// Who starts a program: LVRUNASPREFERENCES(caller, path, "", 0). Tests replace it to see what
// is started; an empty function restores the default.
using ProgramStarter = std::function<WORD(HWND caller, const char* path)>;
void set_program_starter(ProgramStarter starter);

}  // namespace lv::keyboard
