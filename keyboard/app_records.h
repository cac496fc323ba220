#pragma once
// The per-application records of the keyboard command system: for each application number
// (0 FILE, 1 TEXT) its command list (resource 997, id number + 1), its menu layout (resource
// 998, id number + 1) and its macro list. The lists are copies in the library's local heap,
// made on the first registration of that application number and kept for the life of the
// library.
//
// Command list: count words of key table indexes (command number - 1); the 1-based position of
// a command is its command index (sent with command messages, the id of its menu item).
// Menu layout: count flag words, one per menu position (the first count positions of the
// command list):
#include <cstdint>
#include <span>

#include "platform/win_types.h"

namespace lv::keyboard {

inline constexpr WORD LAYOUT_HEADER = 0x01;     // a drop-down menu; its mnemonic in the high byte
inline constexpr WORD LAYOUT_SEPARATOR = 0x02;  // item: a separator follows it
inline constexpr WORD LAYOUT_DIALOG = 0x04;     // item: reported as WM_LORVANE_DIALOG
inline constexpr WORD LAYOUT_MACROS = 0x08;     // header: the macro menu
inline constexpr WORD LAYOUT_APPS = 0x10;       // header: the application menu
inline constexpr WORD LAYOUT_CHECKED = 0x20;    // item: checked when the menu is built

inline constexpr WORD APPLICATION_FILE = 0;
inline constexpr WORD APPLICATION_TEXT = 1;
inline constexpr WORD APPLICATION_COUNT = 2;

// APPRECORD: near pointers and counts of the two lists, head and tail of the macro list.
struct AppRecord {
    NEARPTR command_list = 0;
    WORD command_count = 0;
    NEARPTR menu_layout = 0;
    WORD menu_count = 0;
    NEARPTR macro_head = 0;
    NEARPTR macro_tail = 0;
};

// The record of application `number`; null for a number that is no application.
AppRecord* app_record(WORD number);

// Position `index` (1-based) of the client's command list: the key table index, or 0xFFFF when
// the position is outside the list.
WORD command_list_entry(const AppRecord& record, WORD index);
// The layout flags of menu position `index` (1-based); 0 outside the layout.
WORD menu_layout_entry(const AppRecord& record, WORD index);

// Empties both records without freeing (the local heap was reset under them); for tests.
void forget_app_records();

}  // namespace lv::keyboard

// Copy resource 997 (LOADCOMMANDLIST) or 998 (LOADMENULAYOUT), id number + 1, into the
// application's record unless it is already there. The command list gets zero-initialised
// local memory, the layout fixed memory. Returns 1 done or already there; 0 for a number that
// is no application, a missing or empty resource, data whose count runs past it, a command list
// entry that is no command (126 and up), or no memory.
WORD LOADCOMMANDLIST(WORD number);
WORD LOADMENULAYOUT(WORD number);
