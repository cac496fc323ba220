#pragma once
// Message queues: every task has one. GetMessage and PeekMessage take, in this order, the
// task's posted messages, then input from the system queue meant for its windows, then a
// WM_PAINT for one of its windows with an invalid area. Sent messages call the window
// procedure at once, on the sender's stack. Every message a task retrieves passes the
// WH_GETMESSAGE hooks first (hooks.h).
#include <string>
#include <vector>

#include "platform/user/messages.h"

inline constexpr WORD PM_NOREMOVE = 0x0000;
inline constexpr WORD PM_REMOVE = 0x0001;
inline constexpr WORD PM_NOYIELD = 0x0002;

// Waits (letting other tasks run) for the next message of the current task for `hwnd`
// (0: any window) with a number in [first, last] (both 0: any). Returns FALSE when the
// message is WM_QUIT, else TRUE. On the driving task, a wait that nothing can end throws
// lv::user::ScriptEnded (task.h).
BOOL GetMessage(MSG* msg, HWND hwnd, WORD first, WORD last);
// As GetMessage without waiting: lets other tasks run once when nothing is there, then
// returns FALSE. PM_REMOVE takes the message from the queue.
BOOL PeekMessage(MSG* msg, HWND hwnd, WORD first, WORD last, WORD flags);
// Appends a message to the queue of the window's task (hwnd 0: the current task); FALSE for
// a window that does not exist.
BOOL PostMessage(HWND hwnd, WORD message, WPARAM wParam, LPARAM lParam);
BOOL PostAppMessage(HTASK task, WORD message, WPARAM wParam, LPARAM lParam);
// Calls the window procedure now and returns its answer; 0 for a window that does not exist.
LRESULT SendMessage(HWND hwnd, WORD message, WPARAM wParam, LPARAM lParam);
// Makes the next GetMessage of the current task return FALSE with wParam = code.
void PostQuitMessage(INT16 code);
// WM_KEYDOWN / WM_SYSKEYDOWN of a key that types a character: posts WM_CHAR / WM_SYSCHAR
// with it (from the keyboard state at the message). Returns TRUE when it posted one.
BOOL TranslateMessage(const MSG* msg);
// Calls the procedure of msg's window; returns its answer.
LRESULT DispatchMessage(const MSG* msg);
// The number of a message name, from C000h up; the same name (any case) gives the same
// number for the whole session. 0 for an empty name or when the numbers run out.
WORD RegisterWindowMessage(const char* name);
// Sounds the bell: counted for tests.
void MessageBeep(WORD type);
DWORD GetMessageTime();
DWORD GetMessagePos();  // screen point of the last message retrieved (x low word, y high)
DWORD GetTickCount();

namespace lv::user {

// How many times MessageBeep was called since the session began.
int beep_count();
// How many WM_PAINT messages were dispatched to a procedure that left the window invalid (the
// dispatcher validated it, so that the task does not spin on the same WM_PAINT).
int unvalidated_paints();
// Messages waiting in a task's queue (posted, not yet retrieved).
size_t queued_messages(HTASK task);
// The posted messages waiting in a task's queue, oldest first.
std::vector<MSG> peek_queue(HTASK task);

}  // namespace lv::user
