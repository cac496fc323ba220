#pragma once
// The clients' menu bars, built at run time from their menu layouts, command lists, the command
// names of the string table and the current key table, so that every item shows the keys the
// current emulation or the user's remapping gives it. The menu marked as the application menu
// lists the programs of the application list, the one marked as the macro menu the client's
// macros (item ids: command items their position, macros 0x0800 | position in the macro list,
// programs 0x1000 | position in the application list).
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/win_types.h"

inline constexpr WORD MENU_TEXT_SIZE = 64;

extern "C" {
// Builds and sets the menu bar of application `number`'s `window`. Returns 1 built, 0 when a
// menu cannot be made (the registration then fails).
WORD LVBUILDMENU(WORD number, HWND window);
// Changes a command item's text while keeping its key text and check mark: `text`, a tab and
// the key text of the command at position `id`. Returns ChangeMenu's result.
BOOL LVCHANGEMENUSTRING(WORD number, HMENU menu, WORD id, const char* text);
// Fills a client dialog whose control ids are command indexes with the non-menu commands: each
// name tabbed to column 16 and its key text. Returns 1, or 0 when the client has none.
WORD LVFILLNONMENUCOMMANDS(HWND dialog, WORD number);
// Writes (write != 0) or reads the application list (macros = 0) or the macro list of
// `number` in the block layout of the type-1000 resources: the library's resource 1000 id 1
// when module is 0, else resource 1000 id 2 of `module`. Reading empties the list once the
// whole block is read and sound, then adds every stored entry again with ADDKEYENTRY and its
// menu item to `window`. Returns 1 done, 0 failed (the list is unchanged then).
WORD LVACCESSMACROSAPPLICATIONS(WORD number, HWND window, HMODULE module, WORD macros, WORD write);
}

// Appends one entry of the application list (macro = 0) or of the macro list (macro = 1) to
// the application or macro menu of `window`. Returns 1, or 0 when the layout has no such menu.
WORD ADDMENUENTRY(WORD macro, WORD number, HWND window, NEARPTR entry);
// Rebuilds the menus of the registered clients of application `number` (every client for -1),
// keeping the items' enabled and checked states and adding the programs and macros again.
void REBUILDMENUS(INT16 number);
// Keeps the enabled and checked states of the command items of `window`'s menu in a local block
// (two bits per item); RESTOREMENUSTATES applies them to its new menu and frees the block.
NEARPTR SAVEMENUSTATES(WORD number, HWND window);
void RESTOREMENUSTATES(WORD number, HWND window, NEARPTR states);
// The picture of a program's menu item for `menu` of `window`: the program's icon (its own, or
// the library's icon for Windows programs without one or for other programs) with its file name
// (padded to the menu's longest text) and key text beside it, in the menu colour. 0 for a name
// that is no .EXE, .BAT or .COM file, or when no picture can be made.
HBITMAP PROGRAMITEMBITMAP(HWND window, HMENU menu, NEARPTR entry);

namespace lv::keyboard {

// The windows whose menus REBUILDMENUS rebuilds: the registered clients, in registration
// order, as {application number, window}. Registration keeps the list; until it tells the
// menus, a rebuild reaches no one.
struct ClientWindow {
    WORD number;
    HWND window;
};
using ClientSource = std::vector<ClientWindow> (*)();
void set_client_source(ClientSource source);

struct AppRecord;
// The key data of command list position `position` (1-based) of a client; empty without keys.
std::span<const uint8_t> position_keys(const AppRecord& r, WORD position);
// The string id of the name of command list position `position`: its command number; 0
// outside the list.
WORD position_name_id(const AppRecord& r, WORD position);

// A macro's display name: the title of its file, or the file name when it has none.
std::string macro_display_name(NEARPTR entry);

}  // namespace lv::keyboard
