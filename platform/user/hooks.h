#pragma once
// Message hooks. A hook is a procedure that sees messages before their window does:
// WH_GETMESSAGE every message any task retrieves with GetMessage or PeekMessage (lParam
// points at the MSG, which the hook may change), WH_SYSMSGFILTER the messages of the system's
// modal loops (menus, message boxes; code is MSGF_*). Hooks of one kind form a chain, newest
// first; each passes the message on with DefHookProc.
#include "platform/kernel/module.h"
#include "platform/user/messages.h"

inline constexpr INT16 WH_MSGFILTER = -1;
inline constexpr INT16 WH_GETMESSAGE = 3;
inline constexpr INT16 WH_SYSMSGFILTER = 6;

inline constexpr INT16 MSGF_DIALOGBOX = 0;
inline constexpr INT16 MSGF_MESSAGEBOX = 1;
inline constexpr INT16 MSGF_MENU = 2;

inline constexpr INT16 HC_ACTION = 0;

// The shape of a hook procedure; hooks are installed as FARPROC (MakeProcInstance's result).
using HOOKPROC = LRESULT (*)(INT16 code, WPARAM wParam, LPARAM lParam);

// Installs `proc` at the head of the chain of `id`; returns the hook it now stands before
// (null when it is the first), to be passed to DefHookProc. Null for an unknown id.
FARPROC SetWindowsHook(INT16 id, FARPROC proc);
// Takes `proc` out of the chain of `id`; FALSE when it is not there.
BOOL UnhookWindowsHook(INT16 id, FARPROC proc);
// Passes a hook call on to the next hook of the chain (the one installed before the caller)
// and returns its answer; 0 at the end of the chain. `next` is the value SetWindowsHook gave
// the caller; the chain itself decides who is next, so a hook unhooked in between is skipped.
LRESULT DefHookProc(INT16 code, WPARAM wParam, LPARAM lParam, FARPROC* next);

namespace lv::user {

// Runs the chain of `id` from its head; returns the head's answer (0 with no hooks).
LRESULT call_hooks(INT16 id, INT16 code, WPARAM wParam, LPARAM lParam);
// How many hooks of `id` are installed.
size_t hook_count(INT16 id);

}  // namespace lv::user
