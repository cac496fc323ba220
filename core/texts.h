#pragma once
// The library's texts: string resources of the library module looked up by 16-bit id, and the
// two shared 64-byte text slots that messages are built in. By convention slot 0 holds the
// message text or format and slot 1 the caption of the box being built; a text stays in its
// slot until the next fetch into that slot, and no program keeps a pointer to a slot across a
// message loop (the slots are shared by every client program).
#include "platform/win_types.h"

inline constexpr WORD TEXT_SLOT_SIZE = 64;
inline constexpr WORD LOAD_STRING_MAX = 128;

// Loads string `id` of the library without its menu mnemonics: every '&' is dropped (so
// "&Open..." gives "Open..." and "&&" vanishes). At most `max` characters of the string are
// examined (max above LOAD_STRING_MAX counts as LOAD_STRING_MAX); `buffer` must hold max + 1
// bytes (the characters kept and a zero). Returns the number of characters stored; a missing string stores "" and returns 0. A null buffer or max 0 stores nothing.
extern "C" WORD LVLOADSTRING(WORD id, char* buffer, WORD max);

// Loads string `id` of the library into text slot 0 (`slot` 0) or 1 (any other value), at most
// 63 characters and a zero, and returns the slot; null when the string is missing or empty
// (the slot then holds "").
char* FETCHTEXT(int slot, WORD id);

// Loads string `id` of the library whole into `buffer` of `size` bytes (messages use the
// 128-byte message buffer, so texts longer than a slot come out in full), cut to size - 1
// characters and a zero. Returns `buffer`, or null when the string is missing or empty (the
// buffer then holds "").
char* FETCHMESSAGE(WORD id, char* buffer, WORD size);

namespace lv::core {

// The slot's current text (never null).
const char* text_slot(int slot);
// Empties both slots (a whole session's reset).
void forget_text_slots();

}  // namespace lv::core
