/*
 * Builds a client's menu bar from its command list and menu layout, and adds the items of the
 * application and macro lists to it. A stock item's id is its command list position; a list item's
 * id has its kind in the high byte and its place in the list in the low byte, and the other
 * functions find items by these ids. REBUILDMENUS replaces whole bars: it saves the item states,
 * destroys the old menu, builds the new one, adds the list items and restores the states.
 * LVACCESSMACROSAPPLICATIONS writes a list to a configuration resource or reads it back, replacing
 * both the list and its menu items.
 */
#include "keyboard/menus.h"

#include <cstring>
#include <string>

#include "controls/icons.h"
#include "controls/item_pictures.h"
#include "core/config/resource_config.h"
#include "core/error_report.h"
#include "core/library_instance.h"
#include "core/string_utils.h"
#include "core/texts.h"
#include "disk/dos_primitives.h"
#include "disk/path_pieces.h"
#include "keyboard/app_records.h"
#include "keyboard/key_lists.h"
#include "keyboard/key_table.h"
#include "keyboard/key_text.h"
#include "keyboard/keystroke.h"
#include "keyboard/local_records.h"
#include "keyboard/macros.h"
#include "keyboard/translate.h"
#include "platform/byte_io.h"
#include "platform/dos/registers.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/ansi_string.h"
#include "platform/kernel/global_memory.h"
#include "platform/kernel/local_heap.h"
#include "platform/kernel/module.h"
#include "platform/kernel/open_file.h"
#include "platform/kernel/resource.h"
#include "platform/user/dialog.h"
#include "platform/user/menu.h"
#include "platform/user/paint.h"

namespace lv::keyboard {
namespace {

// Null until set_client_source is called; REBUILDMENUS does nothing until then.
ClientSource g_clients = nullptr;

}  // namespace

// The key data of command list position `position` of a client.
std::span<const uint8_t> position_keys(const AppRecord& r, WORD position) {
    WORD entry = command_list_entry(r, position);
    return entry < key_table_count() ? key_entry_data(entry) : std::span<const uint8_t>{};
}

// The string id of the name of command list position `position`: the command number of its key
// table entry (entry i holds command i + 1, which is the answer without a table too).
WORD position_name_id(const AppRecord& r, WORD position) {
    WORD entry = command_list_entry(r, position);
    // 0xFFFF stands for no entry at this position, and 0 for no name.
    if (entry == 0xFFFF)
        return 0;
    WORD command = key_entry(entry).command;
    // Entry 4 without a command of its own gives 5.
    return command != 0 ? command : static_cast<WORD>(entry + 1);
}

namespace {

// The position among the menu bar's drop-down menus of the header marked with `mark`, or -1.
int marked_menu(const AppRecord& r, WORD mark) {
    // Counts headers because LVBUILDMENU makes one drop-down menu for each, in the same order; the
    // count is therefore the index that GetSubMenu needs. With headers at positions 1, 6 and 12
    // and the mark on the last, the result is 2.
    int headers = 0;
    for (WORD p = 1; p <= r.menu_count && p <= r.command_count; ++p) {
        WORD flags = menu_layout_entry(r, p);
        if (!(flags & LAYOUT_HEADER))
            continue;
        if (flags & mark)
            return headers;
        ++headers;
    }
    return -1;
}

}  // namespace

std::string macro_display_name(NEARPTR entry) {
    const std::string name = key_list_entry_name(entry);
    // The file is opened on each call. One that is missing or has no title is shown by its file
    // name without the folder.
    if (auto title = macro_file_title(name.c_str()))
        return *title;
    return LVGETFILEFROMPATH(nullptr, name.c_str());
}

namespace {

// Takes the items of the application list (macro = 0) or of the macro list out of the
// application or macro menu of `window`, with the separator put before the first of them, so
// that a list read again does not show its entries twice (nor pictures it has deleted).
void remove_list_items(WORD macro, WORD number, HWND window) {
    const AppRecord* r = app_record(number);
    const int position = r != nullptr ? marked_menu(*r, macro ? LAYOUT_MACROS : LAYOUT_APPS) : -1;
    // Becomes 0 without a window or a marked menu, and then there is nothing to take out.
    HMENU menu = position >= 0 && window != 0 ? GetSubMenu(GetMenu(window), static_cast<INT16>(position)) : 0;
    if (menu == 0)
        return;
    const WORD kind = macro ? MENU_ID_MACRO : MENU_ID_PROGRAM;
    // Runs from the end because deleting an item moves the later ones down by one, which would
    // make an upward loop skip items.
    for (INT16 i = static_cast<INT16>(GetMenuItemCount(menu) - 1); i >= 0; --i) {
        const WORD id = GetMenuItemID(menu, i);
        // A drop-down entry has no id and reports 0xFFFF, so it is excluded before the high byte
        // is compared.
        if (id != 0xFFFF && (id & 0xFF00) == kind)
            ChangeMenu(menu, static_cast<WORD>(i), nullptr, 0, MF_DELETE | MF_BYPOSITION);
    }
    // The list's items come last, after a separator; no stock menu ends with one otherwise.
    const INT16 last = static_cast<INT16>(GetMenuItemCount(menu) - 1);
    if (last >= 0 && (GetMenuState(menu, static_cast<WORD>(last), MF_BYPOSITION) & MF_SEPARATOR))
        ChangeMenu(menu, static_cast<WORD>(last), nullptr, 0, MF_DELETE | MF_BYPOSITION);
}

}  // namespace

void set_client_source(ClientSource source) { g_clients = source; }

}  // namespace lv::keyboard

using namespace lv::keyboard;
using lv::ByteReader;
using lv::ByteWriter;

WORD LVBUILDMENU(WORD number, HWND window) {
    const AppRecord* r = app_record(number);
    if (r == nullptr)
        return 0;
    HMENU bar = CreateMenu();
    if (bar == 0)
        return 0;
    // The drop-down menu of the latest header; the items that follow go into it until the next
    // header.
    HMENU popup = 0;
    HINSTANCE library = lv_library_instance();
    for (WORD p = 1; p <= r->command_count && p <= r->menu_count; ++p) {
        const WORD flags = menu_layout_entry(*r, p);
        char text[MENU_TEXT_SIZE] = {};
        LoadString(library, position_name_id(*r, p), text, MENU_TEXT_SIZE);
        if (flags & LAYOUT_HEADER) {
            popup = CreateMenu();
            if (popup == 0) {
                DestroyMenu(bar);
                return 0;
            }
            // Attached to the bar before it is filled, so the DestroyMenu(bar) of a later failure
            // frees the earlier drop-down menus as well.
            ChangeMenu(bar, 0, text, popup, MF_APPEND | MF_POPUP);
            continue;
        }
        if (popup == 0)
            continue;  // an item before any header has no menu to go into
        auto keys = position_keys(*r, p);
        // A position without a name gets no key text either.
        if (text[0] != '\0' && !keys.empty())
            APPENDKEYTEXT(text, MENU_TEXT_SIZE, keys);
        // The id is the position itself; SAVEMENUSTATES, RESTOREMENUSTATES and LVCHANGEMENUSTRING
        // address the item by it.
        ChangeMenu(popup, 0, text, p, MF_APPEND | ((flags & LAYOUT_CHECKED) ? MF_CHECKED : 0));
        if (flags & LAYOUT_SEPARATOR)
            ChangeMenu(popup, 0, nullptr, 0, MF_APPEND | MF_SEPARATOR);
    }
    // SetMenu does not destroy the window's former menu; REBUILDMENUS does that before it calls
    // this function.
    SetMenu(window, bar);
    return 1;
}

WORD ADDMENUENTRY(WORD macro, WORD number, HWND window, NEARPTR entry) {
    const AppRecord* r = app_record(number);
    if (r == nullptr || entry == 0)
        return 0;
    int position = marked_menu(*r, macro ? LAYOUT_MACROS : LAYOUT_APPS);
    if (position < 0)
        return 0;
    HMENU menu = GetSubMenu(GetMenu(window), static_cast<INT16>(position));
    if (menu == 0)
        return 0;
    NEARPTR head = macro ? r->macro_head : application_list_head();
    // The entry's place in its list, counted from 1 and held at 0xFF so that it stays within the
    // low byte of the id. The third macro gets MENU_ID_MACRO | 3.
    WORD k = 1;
    for (NEARPTR p = head; p != 0 && p != entry && k < 0xFF; p = read_key_list_entry(p).next)
        ++k;
    // The first entry of a list brings the separator that remove_list_items later takes out, so
    // entries have to be added in list order, starting with the head.
    if (head == entry)
        ChangeMenu(menu, 0, nullptr, 0, MF_APPEND | MF_SEPARATOR);
    if (macro) {
        const WORD id = static_cast<WORD>(MENU_ID_MACRO | k);
        char text[MENU_TEXT_SIZE] = {};
        std::strncpy(text, macro_display_name(entry).c_str(), sizeof text - 1);
        auto keys = key_list_entry_keys(entry);
        if (!keys.empty())
            APPENDKEYTEXT(text, sizeof text, keys);
        ChangeMenu(menu, 0, text, id, MF_APPEND);
        return 1;
    }
    KeyListEntry e = read_key_list_entry(entry);
    // The picture is made once and kept in the entry, so later rebuilds and the menus of other
    // clients use the same bitmap.
    if (e.picture == 0) {
        e.picture = PROGRAMITEMBITMAP(window, menu, entry);
        write_key_list_entry(entry, e);
    }
    // An entry without a picture, such as a file that is no program, gets no item. It still counts
    // in `k`, so the ids of later entries keep matching their places in the list.
    if (e.picture != 0) {
        const WORD id = static_cast<WORD>(MENU_ID_PROGRAM | k);
        // With MF_BITMAP the text parameter carries the bitmap handle instead of a pointer.
        ChangeMenu(menu, 0, reinterpret_cast<const char*>(static_cast<uintptr_t>(e.picture)), id,
                   MF_APPEND | MF_BITMAP);
    }
    return 1;
}

HBITMAP PROGRAMITEMBITMAP(HWND window, HMENU menu, NEARPTR entry) {
    std::string path = key_list_entry_name(entry);
    const char* extension = LVGETEXTENSION(path.c_str());
    if (extension == nullptr)
        return 0;
    bool program = false;
    for (WORD id : {STR_EXTENSION_EXE, STR_EXTENSION_BAT, STR_EXTENSION_COM}) {
        char kind[8] = {};
        LoadString(lv_library_instance(), id, kind, sizeof kind);
        // The extensions come from the library's string resources; one that cannot be loaded stays
        // empty and matches nothing.
        program |= kind[0] != '\0' && lstrcmp(extension, kind) == 0;
    }
    if (!program)
        return 0;
    HDC dc = GetDC(window);
    if (dc == 0)
        return 0;
    TEXTMETRIC tm;
    GetTextMetrics(dc, &tm);
    // At least 1, because the picture width is divided by it below.
    const INT16 char_width = std::max<INT16>(tm.tmMaxCharWidth, 1);
    WORD width = 0, height = 0;
    LVFONTICONDIMENTIONS(dc, 0, 0, &width, &height);
    // The program's own icon when it is a Windows program that has one; the library's icon 9
    // for a file that is no Windows program (or cannot be opened), icon 8 for a Windows program
    // without an icon.
    WORD windows = 0;
    HGLOBAL own = LVGETICON(path.c_str(), &windows);
    HICON icon = own != 0 ? static_cast<HICON>(own)
                          : LVLOADICON(MAKEINTRESOURCE(
                                static_cast<WORD>(windows != 0 ? KIND_WINDOWS_PROGRAM : KIND_OTHER_PROGRAM)));
    const COLORREF colour = GetSysColor(COLOR_MENU);
    HBITMAP picture = icon != 0 ? LVSMALLICONMEMORYBITMAP(dc, icon, width, height, colour) : 0;
    // LVGETICON's block is freed here, after the picture has been drawn from it; an icon from
    // LVLOADICON is not freed.
    if (own != 0)
        GlobalFree(own);
    HBITMAP result = 0;
    if (picture != 0) {
        // The name, padded so that picture and name reach the longest text of the menu, then
        // the key text after a blank.
        std::string text = LVGETFILEFROMPATH(nullptr, path.c_str());
        size_t longest = 0;
        for (INT16 i = 0; i < GetMenuItemCount(menu); ++i) {
            char item[MENU_TEXT_SIZE] = {};
            INT16 n = GetMenuString(menu, static_cast<WORD>(i), item, sizeof item, MF_BYPOSITION);
            longest = std::max<size_t>(longest, static_cast<size_t>(std::max<INT16>(n, 0)));
        }
        const size_t picture_chars = width / static_cast<WORD>(char_width);
        // A picture 32 wide with characters 8 wide counts as 4 characters. If the longest text has
        // 20, "EDIT.EXE" gets 8 blanks, and 4 + 16 reaches 20.
        while (picture_chars + text.size() < longest && text.size() < MENU_TEXT_SIZE - 1)
            text += ' ';
        auto keys = key_list_entry_keys(entry);
        if (!keys.empty())
            text += ' ' + key_text(keys);
        if (text.size() > MENU_TEXT_SIZE - 1)
            text.resize(MENU_TEXT_SIZE - 1);
        // One character more than the text, plus the picture: 16 characters of width 8 and a
        // picture of 32 give 8 * 17 + 32 = 168.
        const WORD total = static_cast<WORD>(char_width * (text.size() + 1) + width);
        result = MAKEMENUPICTURE(dc, picture, text.c_str(), total, height, static_cast<WORD>(char_width),
                                 static_cast<WORD>(tm.tmHeight), colour);
        // The small picture was needed just to compose `result`, which passes to the caller.
        DeleteObject(picture);
    }
    ReleaseDC(window, dc);
    return result;
}

NEARPTR SAVEMENUSTATES(WORD number, HWND window) {
    const AppRecord* r = app_record(number);
    if (r == nullptr)
        return 0;
    const WORD count = r->menu_count;
    // Two bits for each item, four items to a byte: 10 items take 10 / 4 + 1 = 3 bytes.
    NEARPTR states = LOCALALLOCCHECKED(LMEM_FIXED | LMEM_ZEROINIT, static_cast<WORD>(count / 4 + 1));
    if (states == 0)
        return 0;
    auto bits = local_bytes(states);
    HMENU menu = GetMenu(window);
    for (WORD i = 1; i <= count; ++i) {
        // Item 6 has its bits in byte 1 at shift 2.
        const size_t byte = (i - 1) / 4, shift = 2 * ((i - 1) % 4);
        // The old state is what these calls return while they change it, so the menu is left with
        // its items enabled and unchecked. REBUILDMENUS destroys that menu next; any other caller
        // has to restore it.
        if (EnableMenuItem(menu, i, MF_ENABLED) == 0)
            bits[byte] = static_cast<uint8_t>(bits[byte] | (1u << shift));
        if (CheckMenuItem(menu, i, MF_UNCHECKED) == MF_CHECKED)
            bits[byte] = static_cast<uint8_t>(bits[byte] | (2u << shift));
    }
    return states;
}

// Takes over `states` and frees the block even when the application has no record. With 0 for
// `states` no item is touched, and the menu keeps the marks it was built with.
void RESTOREMENUSTATES(WORD number, HWND window, NEARPTR states) {
    const AppRecord* r = app_record(number);
    auto bits = local_bytes(states);
    HMENU menu = GetMenu(window);
    // The block's size bounds the loop too, since it was made for the menu count at the time of
    // saving.
    for (WORD i = 1; r != nullptr && i <= r->menu_count && static_cast<size_t>((i - 1) / 4) < bits.size(); ++i) {
        const size_t byte = (i - 1) / 4, shift = 2 * ((i - 1) % 4);
        // The lower bit means enabled and the upper one checked: 3 is enabled and checked, 2
        // greyed and checked, 0 greyed and unchecked.
        EnableMenuItem(menu, i, (bits[byte] >> shift) & 1 ? MF_ENABLED : MF_GRAYED);
        CheckMenuItem(menu, i, (bits[byte] >> shift) & 2 ? MF_CHECKED : MF_UNCHECKED);
    }
    if (states != 0)
        LocalFree(states);
}

void REBUILDMENUS(INT16 number) {
    if (g_clients == nullptr)
        return;
    HCURSOR previous = SetCursor(LoadCursor(0, IDC_WAIT));
    for (const ClientWindow& c : g_clients()) {
        // -1 rebuilds the menus of all clients, any other number just those of that application.
        if (number != -1 && c.number != static_cast<WORD>(number))
            continue;
        // Has to come first, as the states can be read only while the old menu exists.
        NEARPTR states = SAVEMENUSTATES(c.number, c.window);
        DestroyMenu(GetMenu(c.window));
        LVBUILDMENU(c.number, c.window);
        // Walking from the head gives ADDMENUENTRY the order it needs for the separator and the
        // item numbers.
        for (NEARPTR p = application_list_head(); p != 0; p = read_key_list_entry(p).next)
            ADDMENUENTRY(0, c.number, c.window, p);
        if (const AppRecord* r = app_record(c.number))
            for (NEARPTR p = r->macro_head; p != 0; p = read_key_list_entry(p).next)
                ADDMENUENTRY(1, c.number, c.window, p);
        RESTOREMENUSTATES(c.number, c.window, states);
    }
    SetCursor(previous);
}

BOOL LVCHANGEMENUSTRING(WORD number, HMENU menu, WORD id, const char* text) {
    char buffer[MENU_TEXT_SIZE] = {};
    if (text != nullptr)
        std::strncpy(buffer, text, sizeof buffer - 1);
    // Called for its return value, the former check mark; ChangeMenu sets the item's flags anew,
    // so the mark is passed to it again below.
    BOOL previous = CheckMenuItem(menu, id, MF_CHECKED);
    if (const AppRecord* r = app_record(number)) {
        // The item id doubles as the command list position, so the key text belongs to the same
        // command.
        auto keys = position_keys(*r, id);
        if (!keys.empty())
            APPENDKEYTEXT(buffer, sizeof buffer, keys);
    }
    WORD state = previous == MF_CHECKED ? MF_CHECKED : MF_UNCHECKED;
    return ChangeMenu(menu, id, buffer, id, static_cast<WORD>(state | MF_CHANGE));
}

WORD LVFILLNONMENUCOMMANDS(HWND dialog, WORD number) {
    const AppRecord* r = app_record(number);
    // The positions after menu_count are the commands without a menu item; when there are none,
    // the dialog is left untouched.
    if (r == nullptr || r->command_count <= r->menu_count)
        return 0;
    for (WORD p = static_cast<WORD>(r->menu_count + 1); p <= r->command_count; ++p) {
        char text[MENU_TEXT_SIZE + 1] = {};
        LVLOADSTRING(position_name_id(*r, p), text, MENU_TEXT_SIZE);
        size_t length = std::strlen(text);
        if (length != 0) {
            // Tab stops every 8 characters: tabs until the text reaches column 16.
            size_t column = length;
            // A name of 5 characters gets two tabs (columns 8 and 16), one of 10 gets one, and one
            // of 16 or more gets none. `length` counts bytes and `column` the place on screen, so
            // the buffer limit is tested on `length`.
            while (column < 16 && length + 1 < sizeof text) {
                text[length++] = '\t';
                column = (column / 8 + 1) * 8;
            }
            text[length] = '\0';
            auto keys = position_keys(*r, p);
            if (!keys.empty())
                APPENDKEYTEXT(text, MENU_TEXT_SIZE, keys);
        }
        // The dialog's control ids are the command positions. A command without a name empties its
        // control.
        SetDlgItemText(dialog, static_cast<INT16>(p), text);
    }
    return 1;
}

WORD LVACCESSMACROSAPPLICATIONS(WORD number, HWND window, HMODULE module, WORD macros, WORD write) {
    KeyList list = key_list(macros, number);
    if (list.head == nullptr)
        return 0;
    // Without a module the list goes to the library's own configuration, under a different
    // resource id.
    const HMODULE place = module != 0 ? module : lv_library_instance();
    const DWORD id = module != 0 ? CONFIG_ID_OPTIONS : CONFIG_ID_BLOCKS;
    const WORD macro = macros != 0 ? 1 : 0;
    if (write != 0) {
        // The block starts with a WORD for its whole size, itself included. Each entry follows as
        // a length byte and name, then a length byte and key data: a name of 8 characters with 3
        // bytes of keys takes 13, making 15 in all. This loop and the writing loop must cut names
        // alike, or the entries would not fit the block.
        size_t size = 2;
        for (NEARPTR p = *list.head; p != 0; p = read_key_list_entry(p).next)
            size += 2 + std::min<size_t>(key_list_entry_name(p).size(), KEY_LIST_NAME_MAX) +
                    read_key_list_entry(p).key_length;
        // The size is stored in a WORD, so a larger list is not written at all.
        if (size > 0xFFFF)
            return 0;
        HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
        if (block == 0) {
            LVOUTOFMEMORYMESSAGE(window);
            return 0;
        }
        auto* bytes = reinterpret_cast<uint8_t*>(GlobalLock(block));
        ByteWriter out({bytes, size});
        out.u16le(0, static_cast<WORD>(size));
        size_t at = 2;
        for (NEARPTR p = *list.head; p != 0; p = read_key_list_entry(p).next) {
            std::string name = key_list_entry_name(p);
            name.resize(std::min<size_t>(name.size(), KEY_LIST_NAME_MAX));
            auto keys = key_list_entry_keys(p);
            out.u8(at, static_cast<BYTE>(name.size()));
            out.bytes(at + 1, {reinterpret_cast<const uint8_t*>(name.data()), name.size()});
            out.u8(at + 1 + name.size(), static_cast<BYTE>(keys.size()));
            if (!keys.empty())
                out.bytes(at + 2 + name.size(), keys);
            at += 2 + name.size() + keys.size();
        }
        WORD done = LVACCESSRESOURCECONF(place, id, RESOURCE_TYPE_CONFIG, bytes, 0, static_cast<WORD>(size), 1);
        GlobalUnlock(block);
        GlobalFree(block);
        return done != 0 ? 1 : 0;
    }
    BYTE word[2] = {0, 0};
    // Reads just the size word first, to learn how much to allocate for the whole block.
    if (LVACCESSRESOURCECONF(place, id, RESOURCE_TYPE_CONFIG, word, 0, 2, 0) == 0)
        return 0;
    const WORD size = static_cast<WORD>(word[0] | (word[1] << 8));
    // A size of 0 means that nothing is stored: this succeeds and leaves the present list and menu
    // as they are.
    if (size == 0)
        return 1;
    if (size < 2)
        return 0;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, size);
    if (block == 0) {
        LVOUTOFMEMORYMESSAGE(window);
        return 0;
    }
    auto* bytes = reinterpret_cast<uint8_t*>(GlobalLock(block));
    std::span<const uint8_t> data(bytes, size);
    // The whole block is read and tested before anything is removed, so a failure keeps the old
    // list and menu. The loop below follows the length bytes without checks of its own and depends
    // on this test.
    if (LVACCESSRESOURCECONF(place, id, RESOURCE_TYPE_CONFIG, bytes, 0, size, 0) == 0 || !key_list_block_sound(data)) {
        GlobalUnlock(block);
        GlobalFree(block);
        return 0;
    }
    // The menu items go before the list entries, because program items show pictures that belong
    // to those entries.
    remove_list_items(macro, number, window);
    // Removes entry 0 again and again until none is left to remove.
    while (REMOVEKEYENTRY(macro, number, 0) != 0) {
    }
    size_t at = 2;
    while (at < data.size()) {
        const BYTE n = data[at];
        std::string name(reinterpret_cast<const char*>(&data[at + 1]), n);
        const BYTE k = data[at + 1 + n];
        // After a successful add the tail is the new entry. A refused one gets no menu item, and
        // the loop goes on with the next.
        if (ADDKEYENTRY(macro, number, name.c_str(), k, data.data() + at + 2 + n) != 0)
            ADDMENUENTRY(macro, number, window, *list.tail);
        // From offset 2, a name of 8 and key data of 3 lead to 15, the next entry or the end of
        // the block.
        at += 2 + n + k;
    }
    GlobalUnlock(block);
    GlobalFree(block);
    return 1;
}
