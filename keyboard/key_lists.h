#pragma once
// Key lists: the application list (programs assigned to keys and shown in the Applications
// menu; one for the whole library) and each application's macro list. Both are chains of
// KEYLISTENTRY records of KEY_LIST_ENTRY_SIZE bytes of fixed local memory, appended at the
// tail and kept in that order:
//   offset 0  HGLOBAL  name: movable global block with the program's or macro file's path,
//                      zero-terminated
//   offset 2  HBITMAP  picture of the program's menu item; 0 for macros and until it is made
//   offset 4  BYTE     key length: bytes of key data; 0 = no keys
//   offset 5  NEARPTR  key data (key sequences) in local memory; 0 when the key length is 0
//   offset 7  NEARPTR  next entry, 0 at the end
#include <cstdint>
#include <span>
#include <string>

#include "platform/win_types.h"

namespace lv::keyboard {

inline constexpr WORD KEY_LIST_ENTRY_SIZE = 9;
inline constexpr WORD KLE_NAME = 0;
inline constexpr WORD KLE_PICTURE = 2;
inline constexpr WORD KLE_KEY_LENGTH = 4;
inline constexpr WORD KLE_KEY_DATA = 5;
inline constexpr WORD KLE_NEXT = 7;

struct KeyListEntry {
    HGLOBAL name = 0;
    HBITMAP picture = 0;
    BYTE key_length = 0;
    NEARPTR key_data = 0;
    NEARPTR next = 0;
};

// Which list: the application list (macro = 0) or the macro list of an application.
struct KeyList {
    NEARPTR* head;
    NEARPTR* tail;
};
// The list ADDKEYENTRY and REMOVEKEYENTRY work on; head and tail null for a macro list of a
// number that is no application.
KeyList key_list(WORD macro, WORD number);

NEARPTR application_list_head();

// The record at `entry`; all zero for 0 or a block that is not a whole record.
KeyListEntry read_key_list_entry(NEARPTR entry);
void write_key_list_entry(NEARPTR entry, const KeyListEntry& value);
// The entry's key data; empty when it has none.
std::span<const uint8_t> key_list_entry_keys(NEARPTR entry);
// The entry's name (the global block's text up to its zero); "" when it has none.
std::string key_list_entry_name(NEARPTR entry);
// The n-th entry (from 0) of a list starting at `head`; 0 when there is none.
NEARPTR key_list_at(NEARPTR head, WORD n);
// The number of entries of a list starting at `head`.
WORD key_list_length(NEARPTR head);

// Stored key lists (the application block of resource 1000 id 1, a client's macro block):
// a size word counting itself, then entries of a name length n (1 to KEY_LIST_NAME_MAX), n name
// characters, a key length k and k bytes of key data, up to the size exactly. True when
// `block` (the size word's bytes and no more) is such a block with well-formed key data.
inline constexpr BYTE KEY_LIST_NAME_MAX = 79;
bool key_list_block_sound(std::span<const uint8_t> block);

// Forgets the application list without freeing (the heaps were reset under it); for tests.
void forget_application_list();

}  // namespace lv::keyboard

// Appends an entry to the application list (macro = 0) or to the macro list of application
// `number` (macro != 0): a copy of `name` in a new movable global block, a copy of the key
// data, picture 0. Names compare by their file name part when their second character is ':'
// (the text after the last '\' or ':'), else whole, with lstrcmp. Returns 1 added; 0 when an
// entry has an equal name, `number` is no application, the key data is not well formed, or
// memory runs out (nothing is then added).
WORD ADDKEYENTRY(WORD macro, WORD number, const char* name, WORD key_length, const BYTE* key_data);
// Removes the n-th entry (from 0) of the same list, freeing its name block, picture, key data
// and record. Returns 1 removed, 0 when there is no n-th entry.
WORD REMOVEKEYENTRY(WORD macro, WORD number, WORD n);
