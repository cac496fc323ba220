#pragma once
// Loading the library module LORVANE from its NE file on a drive of the simulated PC.
#include "platform/user/system_metrics.h"
#include "platform/win_types.h"

namespace lv::resources {

// The DOS path where the library lives on an installed PC.
inline constexpr const char* LIBRARY_DOS_PATH = "C:\\LORVANE\\LORVANE.EXE";
// The module name in the library file's resident name table.
inline constexpr const char* LIBRARY_MODULE_NAME = "LORVANE";

// Registers the library's native binding (its export table and entry routine) under
// "LORVANE", so that LoadLibrary of the library file gives a module whose GetProcAddress
// answers with the library's functions. Safe to call more than once.
void register_library_binding();

// register_library_binding(), then LoadLibrary(dos_path) on the current PC. Returns the
// library's instance handle, or LoadLibrary's error value (below 32).
HINSTANCE load_library_module(const char* dos_path = LIBRARY_DOS_PATH);

// Forgets every piece of the library's own state, as if the library had never been loaded:
// its instance, the clients and their records, the registered messages' numbers, the option
// bytes, text slots, key table, key sequence, application list, hooks, dialog parameters,
// kind table, drive types, picture classes, stop box, print settings and jobs, the logo box's
// procedure and the file operations the Move/Copy dialog calls. Nothing is freed or removed:
// the heap, the hooks and the windows that the state names are the session's, which ends
// with it (reset_whole_session).
void reset_library();

// Ends the whole simulated session: USER and GDI (lv::user::reset_session with `display`:
// tasks, windows, hooks, classes, menus, DCs), then the library's state (reset_library), then
// KERNEL (lv::kernel::reset_kernel: modules, local heap, global memory, resources). A session
// after it is numbered and laid out as the first was. The current PC and its drives are the
// caller's and stay as they are.
void reset_whole_session(lv::user::Display display = lv::user::Display::Ega);

}  // namespace lv::resources
