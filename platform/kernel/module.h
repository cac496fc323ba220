#pragma once
// The module table of the simulated Windows KERNEL.
//
// A module is an NE file loaded from a drive of the simulated PC: LoadLibrary opens the file
// through INT 21h, checks its headers, takes its name from the resident name table and keeps
// its DOS path. Every later resource call reads the file again as it is on disk then.
//
// Code cannot be loaded from an NE file here, so the functions behind a module's entry table
// come from a native binding: a table {ordinal, name, address} registered under the module's
// name before the module is loaded (a library registers its own, made from its export list).
// GetProcAddress answers from that table; a module without a binding has resources only.
//
// Handles: a module's instance handle and module handle are the same 16-bit value here (each
// module has one data segment and one instance), taken from the platform's handle table
// (handle_table.h): never a value below 32 (LoadLibrary's errors), never 0xFFFF, never the
// number of another live object, and a freed number comes back only after every other free
// one. A number can therefore name two modules in turn over a long session; a module's load
// number (ModuleInfo) tells them apart.
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/kernel/ne_file.h"
#include "platform/result.h"
#include "platform/win_types.h"

// A far procedure address: an exported function's native address, cast to this type. Callers
// cast it back to the function's real type before calling it.
using FARPROC = void (*)();

// GetModuleHandle: the handle of the loaded module whose name (resident name table, compared
// without regard to case) is `name`; a name with a path or extension ("C:\\X\\CLOCK.EXE")
// is reduced to its base name first. 0 when no such module is loaded.
HMODULE GetModuleHandle(const char* name);
// GetModuleFileName: copies the module's full DOS path ("C:\\CLOCK\\CLOCK.EXE") into
// `buffer`, cut to `size` - 1 characters and always zero-terminated (nothing written when size
// is 0). Returns the number of characters stored, 0 for a handle that is not loaded.
INT16 GetModuleFileName(HMODULE module, char* buffer, INT16 size);
// LoadLibrary: loads the NE file at DOS path `path` (a bare name is looked for in the current
// folder, then in the Windows directory of profile.h, "C:\\WINDOWS" by default; ".EXE" is added
// to a name without an extension) or, when a module of that name is already loaded, adds one
// to its use count.
// The first load runs the binding's entry routine, if any. Returns the module's instance
// handle (above 32), or a value below 32 as Windows does: 2 file not found, 3 path not found,
// 11 not a valid NE file, 8 out of memory (also: every handle taken), 14 the entry routine
// refused.
HINSTANCE LoadLibrary(const char* path);
// FreeLibrary: takes one from the use count; at 0 the module leaves the table (the binding's
// exit routine, if any, runs first). A handle that is not loaded is ignored.
void FreeLibrary(HINSTANCE module);
// GetProcAddress: the address of an export of `module`, found by name (case-insensitive,
// through the binding's table) or, when `name` carries an ordinal (MAKEINTRESOURCE-style: a
// value below 65536 cast to a pointer), by ordinal. Null when not found or not bound.
FARPROC GetProcAddress(HMODULE module, const char* name);
// GetModuleUsage: the use count of a loaded module, 0 when not loaded.
INT16 GetModuleUsage(HMODULE module);

// MakeProcInstance: returns a callable instance of `proc` for `instance` (here the procedure
// itself, since there is one data segment per module) and records it, so that an instance
// never released is visible to tests. Null `proc` gives null and records nothing.
FARPROC MakeProcInstance(FARPROC proc, HINSTANCE instance);
// FreeProcInstance: releases one instance made for `proc`. Releasing one that was never made
// (or twice) changes nothing but is counted as a stray release.
void FreeProcInstance(FARPROC proc);

// FatalExit: ends the simulated Windows session with `code` (0 is the normal end that returns
// to MS-DOS). The end is recorded and the session's end handler, if one is set, is called;
// the call then returns to its caller, which must go no further.
void FatalExit(INT16 code);

// An ordinal as GetProcAddress takes it, in place of a name.
inline const char* MAKEINTORDINAL(WORD ordinal) {
    return reinterpret_cast<const char*>(static_cast<uintptr_t>(ordinal));
}

namespace lv::kernel {

inline constexpr HINSTANCE LOAD_FILE_NOT_FOUND = 2;
inline constexpr HINSTANCE LOAD_PATH_NOT_FOUND = 3;
inline constexpr HINSTANCE LOAD_OUT_OF_MEMORY = 8;
inline constexpr HINSTANCE LOAD_BAD_FORMAT = 11;
inline constexpr HINSTANCE LOAD_INIT_FAILED = 14;
inline constexpr HINSTANCE LOAD_FIRST_HANDLE = 32;

struct NativeExport {
    WORD ordinal;
    const char* name;
    FARPROC address;
};

// What a module's code is made of in this simulation.
struct NativeBinding {
    std::span<const NativeExport> exports;
    // Runs once when the module is first loaded, with its instance handle and the local heap
    // size of its NE header; returns false to refuse the load. May be null.
    bool (*entry)(HINSTANCE instance, WORD heap_size) = nullptr;
    // Runs when the module leaves the table. May be null.
    void (*exit)(HINSTANCE instance) = nullptr;
};

// Registers (or replaces) the binding for modules named `module_name` (upper case, as in the
// resident name table). Modules already loaded keep the binding they were loaded with.
void register_native_binding(const std::string& module_name, const NativeBinding& binding);

// A loaded module as the kernel sees it; for the resource layer and tests.
struct ModuleInfo {
    HMODULE handle = 0;
    std::string name;      // from the resident name table, e.g. "CLOCK"
    std::string dos_path;  // full DOS path of the file, upper case
    WORD usage = 0;
    WORD heap_size = 0;  // the NE header's local heap size
    // Which load of this process made the module (1, 2, ...): never the same for two loads,
    // while the handle's number may come back for a later module.
    uint64_t load_number = 0;
};
// The module of `handle`; nullptr when not loaded. The pointer is valid until the next
// LoadLibrary or FreeLibrary.
const ModuleInfo* find_module(HMODULE handle);
std::vector<ModuleInfo> loaded_modules();

// Procedure instances made by MakeProcInstance and not yet released, and stray releases.
struct ProcInstanceStats {
    size_t live = 0;
    size_t stray_frees = 0;
};
ProcInstanceStats proc_instance_stats();
// How many live instances were made for `proc`.
size_t live_proc_instances(FARPROC proc);

// The session's end as FatalExit records it.
struct SessionEnd {
    bool ended = false;
    INT16 code = 0;
};
SessionEnd session_end();
// Called by FatalExit after it records the end (a harness stops its task loop there). Null: none.
void set_session_end_handler(void (*handler)(INT16 code));

// Unloads every module (no exit routines run; their handles are free again), forgets proc
// instances and the session end; bindings stay registered. For tests.
void reset_modules();
// reset_modules() as a whole session's reset (reset_kernel) does it: once USER and GDI have
// freed their handles too, the handle table is empty and the next module loaded gets the
// first handle again, as in a fresh process.
void reset_module_table();

}  // namespace lv::kernel

namespace lv::kernel {

// --- the DOS side of module files, shared with the resource layer -------------------------
// Reads the NE tables of the file at DOS path `path` through INT 21h (only the head of the
// file that holds them). Fails with the DOS error of the open, or BadFormat.
Result<ne::NeFile> read_ne_tables(const std::string& path);
// Reads `count` bytes at file offset `offset` of the file at `path` through INT 21h; fails
// with the DOS error, or ReadFault when the file ends first.
Result<std::vector<uint8_t>> read_file_range(const std::string& path, uint32_t offset, uint32_t count);

}  // namespace lv::kernel
