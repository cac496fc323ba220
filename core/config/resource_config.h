#pragma once
// The library's settings live in custom resources of type 1000 inside its own executable
// file, read through AccessResource and written back into the file in place; after a write
// the file gets back its previous date and time, so it looks untouched.
//
//   resource 1000 id 2 (declared 16 bytes): the option bytes
//     0  current emulation, index 0 to 8 of the key tables of type 999 (0 = "Default")
//     1  run options: bit 0 "Create new application", bit 1 start programs as an "Icon"
//     2  spare, read and written with the others
//   resource 1000 id 1 (declared 912 bytes): the application block, then the key table block
//     at the offset given by the application block's size word.
//
// The two type-1000 resources are the last data of the file, id 1 last, so a write longer
// than the declared length simply lengthens the file; readers take every length from the size
// words inside the data, never from the resource table.
#include <cstddef>

#include "platform/win_types.h"

inline constexpr WORD RESOURCE_TYPE_CONFIG = 1000;
inline constexpr WORD CONFIG_ID_BLOCKS = 1;   // application block and key table block
inline constexpr WORD CONFIG_ID_OPTIONS = 2;  // option bytes (a client's macro block in its own module)

inline constexpr size_t OPTION_BYTE_COUNT = 3;
inline constexpr size_t OPTION_EMULATION = 0;
inline constexpr size_t OPTION_RUN = 1;
inline constexpr size_t OPTION_SPARE = 2;
inline constexpr BYTE RUN_CREATE_NEW = 0x01;  // clear: return to the active application
inline constexpr BYTE RUN_AS_ICON = 0x02;     // clear: open a window

extern "C" {

// Reads (write = 0) or writes (write != 0) `count` bytes at `offset` from the start of the
// resource `name` of `type` (integer ids in the low word, high word 0) of `module`'s file.
// A write goes into the file in place, through DOS, and puts the file's date and time back.
// Nothing checks that offset + count fits in the resource: the caller knows the layout.
// Returns 1 done, 0 when the resource is missing, the file cannot be opened or scratch
// memory cannot be had; `buffer` is then unchanged.
WORD LVACCESSRESOURCECONF(HMODULE module, DWORD name, DWORD type, void* buffer, WORD offset, WORD count, WORD write);

// Reads or writes the library's three option bytes (resource 1000 id 2 of the library).
// Without a mouse, bit 1 of the run options ("Icon") is cleared in memory afterwards.
// Returns 1 done, 0 failed (the bytes are then unchanged).
WORD LVACCESSLIBRARYOPTIONS(WORD write);

}  // extern "C"

namespace lv::core {

// The library's option bytes in its one data segment (OPTION_BYTE_COUNT bytes), shared by
// every client: the emulation index, the run options and the spare byte.
BYTE* library_option_bytes();
// Clears them, as a library never loaded has them (a whole session's reset).
void forget_option_bytes();

}  // namespace lv::core
