#include "keyboard/translate.h"

#include <cstring>

#include "apps/run_programs.h"
#include "core/library_instance.h"
#include "core/message_index.h"
#include "keyboard/app_records.h"
#include "keyboard/key_lists.h"
#include "keyboard/keystroke.h"
#include "keyboard/matching.h"
#include "platform/kernel/global_memory.h"
#include "platform/user/hooks.h"
#include "platform/user/keyboard_input.h"
#include "platform/user/message_queue.h"
#include "platform/user/window.h"

namespace lv::keyboard {
namespace {

FARPROC g_hook_instance = nullptr;
FARPROC g_previous_hook = nullptr;
ProgramStarter g_starter;

constexpr WORD MESSAGE_INSTRUCTION = 1, MESSAGE_CHAR = 2, MESSAGE_DIALOG = 3, MESSAGE_MACRO = 4;
constexpr WORD SC_KEYMENU_SPACE = 32;

WORD registered(WORD index) { return LVGETLORVANEMESSAGEORINDEX(1, index); }

WORD start_program(HWND caller, const char* path) {
    if (g_starter)
        return g_starter(caller, path);
    return LVRUNASPREFERENCES(caller, path, "", 0);
}

bool is_key_message(WORD message) { return message == WM_KEYDOWN || message == WM_SYSKEYDOWN; }

// The keystroke of a key or mouse-button message as the hook records it; 0 for a message it
// does not record.
WORD keystroke_of(const MSG& msg) {
    if (is_key_message(msg.message)) {
        const WORD scan = (static_cast<DWORD>(msg.lParam) >> 16) & 0xFF;
        if (is_modifier_scan(scan))
            return 0;
        WORD flags = 0;
        if (GetKeyState(VK_MENU) < 0)
            flags |= KEY_ALT;
        if (GetKeyState(VK_CONTROL) < 0)
            flags |= KEY_CTRL;
        if (GetKeyState(VK_SHIFT) < 0)
            flags |= KEY_SHIFT;
        for (BYTE vk = VK_NUMPAD0; vk <= VK_NUMPAD9; ++vk)
            if (GetKeyState(vk) < 0)
                flags |= KEY_NUMPAD;
        if (GetKeyState(VK_DECIMAL) < 0)
            flags |= KEY_NUMPAD;
        return static_cast<WORD>(flags | scan);
    }
    if (msg.message == WM_RBUTTONUP || msg.message == WM_MBUTTONUP) {
        WORD flags = 0;
        if (msg.wParam & MK_CONTROL)
            flags |= KEY_CTRL;
        if (msg.wParam & MK_SHIFT)
            flags |= KEY_SHIFT;
        return static_cast<WORD>(flags | (msg.message == WM_RBUTTONUP ? SCAN_MOUSE_RIGHT : SCAN_MOUSE_MIDDLE));
    }
    return 0;
}

// Sends WM_LORVANE_MACRO with the macro's name, the data segment locked around the call as it
// is while a client holds a far pointer into it.
void send_macro(HWND window, WPARAM position, const char* name) {
    LockSegment(0xFFFF);
    SendMessage(window, registered(MESSAGE_MACRO), position, reinterpret_cast<LPARAM>(name));
    UnlockSegment(0xFFFF);
}

}  // namespace

bool install_keyboard_hook() {
    if (g_hook_instance != nullptr)
        return true;
    FARPROC instance = MakeProcInstance(reinterpret_cast<FARPROC>(&LVKEYBOARDHOOK), lv_library_instance());
    if (instance == nullptr)
        return false;
    g_previous_hook = SetWindowsHook(WH_GETMESSAGE, instance);
    g_hook_instance = instance;
    return true;
}

void remove_keyboard_hook() {
    if (g_hook_instance == nullptr)
        return;
    UnhookWindowsHook(WH_GETMESSAGE, g_hook_instance);
    FreeProcInstance(g_hook_instance);
    g_hook_instance = nullptr;
    g_previous_hook = nullptr;
}

bool keyboard_hook_installed() { return g_hook_instance != nullptr; }

void forget_keyboard_hook() {
    g_hook_instance = nullptr;
    g_previous_hook = nullptr;
}

void set_program_starter(ProgramStarter starter) { g_starter = std::move(starter); }

}  // namespace lv::keyboard

using namespace lv::keyboard;

LRESULT LVKEYBOARDHOOK(INT16 code, WPARAM wParam, LPARAM lParam) {
    const MSG* msg = reinterpret_cast<const MSG*>(lParam);
    if (code >= 0 && msg != nullptr) {
        if (msg->message == WM_KILLFOCUS) {
            clear_key_sequence();
        } else if (WORD keystroke = keystroke_of(*msg); keystroke != 0) {
            record_keystroke(keystroke);
            KeySequenceBuffer& buffer = key_sequence();
            if (application_list_head() != 0) {
                char name[NAME_BUFFER_SIZE] = {};
                if (MATCHLIST(application_list_head(), buffer.keys, buffer.count, 1, name, sizeof name) ==
                        MATCH_COMPLETE &&
                    GetSysModalWindow() == 0) {
                    // The keystroke leaves the sequence, so a client's LVTRANSLATE of this same
                    // message finds no command in it.
                    --buffer.count;
                    start_program(msg->hwnd, name);
                }
            }
        }
    }
    return DefHookProc(code, wParam, lParam, &g_previous_hook);
}

void LVTRANSLATE(WORD number, HWND window, const MSG* msg) {
    if (msg == nullptr)
        return;
    const WORD message = msg->message;
    if (!is_key_message(message) && message != WM_RBUTTONUP && message != WM_MBUTTONUP)
        return;
    // The modifier keys by their scan code alone, as the hook leaves them out: the right Ctrl
    // and Alt keys come with the extended-key bit set.
    if (is_key_message(message) && is_modifier_scan((static_cast<DWORD>(msg->lParam) >> 16) & 0xFF))
        return;
    KeySequenceBuffer& buffer = key_sequence();
    if (buffer.count == 0)
        return;
    // A program's sequence still open: the hook's match left the sequence open and the client
    // waits for the next key. When the hook has just started the program, the sequence is
    // ended and what is left of it in the buffer is a prefix too: it posts nothing either.
    if (application_list_head() != 0 &&
        MATCHLIST(application_list_head(), buffer.keys, buffer.count, 0, nullptr, 0) == MATCH_PREFIX) {
        return;
    }
    AppRecord* record = app_record(number);
    if (record != nullptr && record->macro_head != 0) {
        char name[NAME_BUFFER_SIZE] = {};
        const WORD m = MATCHLIST(record->macro_head, buffer.keys, buffer.count, 1, name, sizeof name);
        if (m == MATCH_COMPLETE) {
            send_macro(window, 0, name);
            return;
        }
        if (m == MATCH_PREFIX)
            return;
    }
    const WORD r = MATCHCOMMAND(number, buffer.keys, buffer.count, 1);
    const WORD kind = r & 0xFF, index = r >> 8;
    if (kind == MATCH_NONE) {
        if (index != 0)
            PostMessage(window, registered(MESSAGE_CHAR), index, 0);
        return;
    }
    if (kind == MATCH_PREFIX)
        return;
    if (index == 0) {
        PostMessage(window, WM_SYSCOMMAND, SC_KEYMENU, SC_KEYMENU_SPACE);
        return;
    }
    const WORD layout = record != nullptr ? menu_layout_entry(*record, index) : 0;
    if (layout & LAYOUT_HEADER)
        PostMessage(window, WM_SYSCOMMAND, SC_KEYMENU, layout >> 8);
    else if (layout & LAYOUT_DIALOG)
        PostMessage(window, registered(MESSAGE_DIALOG), index, 1);
    else
        PostMessage(window, registered(MESSAGE_INSTRUCTION), index, 1);
}

WORD LVTRANSLATEMENUCOMMAND(WORD number, HWND window, WORD id) {
    const WORD position = id & 0xFF, kind = id >> 8;
    AppRecord* record = app_record(number);
    if ((kind & ((MENU_ID_MACRO | MENU_ID_PROGRAM) >> 8)) == 0) {
        const WORD layout = record != nullptr ? menu_layout_entry(*record, position) : 0;
        PostMessage(window, registered(layout & LAYOUT_DIALOG ? MESSAGE_DIALOG : MESSAGE_INSTRUCTION), position, 0);
        return 1;
    }
    const bool macro = (kind & (MENU_ID_MACRO >> 8)) != 0;
    if (macro && record == nullptr)
        return 0;
    NEARPTR head = macro ? record->macro_head : application_list_head();
    NEARPTR entry = position >= 1 ? key_list_at(head, static_cast<WORD>(position - 1)) : 0;
    if (entry == 0)
        return 0;
    char name[NAME_BUFFER_SIZE] = {};
    std::string text = key_list_entry_name(entry);
    std::memcpy(name, text.data(), std::min<size_t>(text.size(), sizeof name - 1));
    if (macro)
        send_macro(window, position, name);
    else if (GetSysModalWindow() == 0)
        start_program(window, name);
    return 1;
}
