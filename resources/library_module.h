#pragma once
// Loading the library module LORVANE from its NE file on a drive of the simulated PC.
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

}  // namespace lv::resources
