#pragma once
// The current key table: one for the whole library, in its local heap.
//
// The table is an array of entry-count records of KEY_ENTRY_SIZE bytes (fixed local memory):
//   offset 0  WORD     application mask: bit 0 FILE, bit 1 TEXT (kept and saved; matching
//                      goes by the clients' command lists instead)
//   offset 2  WORD     command number, 1 to 126
//   offset 4  BYTE     key length: bytes of key data
//   offset 5  NEARPTR  key data in its own fixed local block; 0 when the key length is 0
// Entry i (from 0) holds command i + 1: command lists index the table by command number - 1
// and key names are string entry count + scan code.
//
// Stored tables (resource type 999, and the key table block of resource 1000 id 1 after its
// size word): entry count (WORD), then per entry mask (WORD), command number (WORD), key
// length (BYTE) and that many bytes of key data; all words low byte first.
#include <cstdint>
#include <span>
#include <vector>

#include "core/resource_ids.h"
#include "platform/win_types.h"

namespace lv::keyboard {

inline constexpr WORD KEY_ENTRY_SIZE = 7;
inline constexpr WORD KEY_ENTRY_MASK = 0;
inline constexpr WORD KEY_ENTRY_COMMAND = 2;
inline constexpr WORD KEY_ENTRY_LENGTH = 4;
inline constexpr WORD KEY_ENTRY_DATA = 5;
inline constexpr WORD STORED_ENTRY_HEADER = 5;  // mask, command number, key length

inline constexpr WORD COMMAND_COUNT = 126;
inline constexpr WORD RESOURCE_TYPE_COMMAND_LIST = 997;
inline constexpr WORD RESOURCE_TYPE_MENU_LAYOUT = 998;
inline constexpr WORD RESOURCE_TYPE_EMULATION = 999;
inline constexpr WORD EMULATION_COUNT = 9;
// The name of emulation `index` is string entry count + EMULATION_NAME_OFFSET + index.
inline constexpr WORD EMULATION_NAME_OFFSET = STR_EMULATION_NAME_FIRST - COMMAND_COUNT;
static_assert(STR_COMMAND_NAME_LAST - STR_COMMAND_NAME_FIRST + 1 == COMMAND_COUNT);
static_assert(STR_EMULATION_NAME_LAST - STR_EMULATION_NAME_FIRST + 1 == EMULATION_COUNT);

// One entry as C++ code sees it.
struct KeyEntry {
    WORD mask = 0;
    WORD command = 0;
    BYTE key_length = 0;
    NEARPTR key_data = 0;
};

// The current table: its near pointer (0 when none) and entry count (0 when none).
NEARPTR key_table();
WORD key_table_count();
// Entry `index` (from 0) of the current table; all zero past its end.
KeyEntry key_entry(WORD index);
// The key data of entry `index`; empty when it has none or the index is past the end.
std::span<const uint8_t> key_entry_data(WORD index);
// Replaces the key data of entry `index` (remapping changes entries in place). The data must be
// well formed. Returns false, changing nothing, for a bad index or data, or without memory.
bool set_key_entry_data(WORD index, std::span<const uint8_t> key_data);

// Frees the current table, its key data and all, and leaves none (count 0).
void release_key_table();

// The current table in the stored form (entry count and entries, no size word).
std::vector<uint8_t> stored_key_table();

// Checks a stored table without building anything: it has COMMAND_COUNT entries, entry i
// holds command i + 1, every entry's header and key data lie within the bytes, and each key
// data is well formed. Returns the entry count, or 0 when it is malformed.
WORD check_stored_key_table(std::span<const uint8_t> block);

// Forgets the key table without freeing (the local heap was reset under it); for tests.
void forget_key_table();

}  // namespace lv::keyboard

// Builds a new current key table from a stored table of `size` bytes at `block`. The old
// table is released whatever happens. Returns the entry count, which becomes the table's; 0
// (no current table, so no keystroke is a command) when the data is malformed or truncated or
// local memory runs out (after the out-of-memory box).
WORD PARSEKEYTABLE(const BYTE* block, WORD size);

// Makes emulation `index` (0 to 8, resource 999 id index + 1) the current key table. When a
// table is loaded and `index` equals option byte 0, nothing changes and the user's changes
// stay. A missing or empty resource gives 0 and the current table stays; a malformed one gives
// 0 with no current table. On success option byte 0 becomes `index`, the menus of every client
// are rebuilt when an older table was replaced, and the result is 1.
WORD LOADEMULATION(WORD index);

extern "C" {
// Reads (write = 0) or writes (write != 0) the current key table in the key table block of
// the library's resource 1000 id 1, which starts at the offset that the application block's
// size word gives. Writing stores the size word, the entry count and every entry; reading
// replaces the current table. Returns 1 done, 0 failed (resource missing, no memory, or on
// reading a block that is malformed: then there is no current table).
WORD LVACCESSDEFAULTKEYTABLE(WORD write);
}
