/*
 * Lets the user redefine the keys of commands, macros and programs, and tests new key sequences
 * against those in use. Both dialogs work on one shared buffer: the remap dialog allocates it,
 * puts a check flag in its count byte and runs the keystroke dialog, which reads the flag, clears
 * the buffer and collects keys there. After Ok the remap dialog stores the sequence with
 * SETITEMKEYS, so the buffer has to outlive the inner dialog; it is freed when the remap dialog is
 * destroyed. A position in the remap list identifies an item throughout, so the order used to fill
 * the list and the order used to look items up have to agree.
 */
#include "keyboard/remap.h"

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "controls/listings.h"
#include "core/config/resource_config.h"
#include "core/error_report.h"
#include "core/formatter.h"
#include "core/texts.h"
#include "disk/path_pieces.h"
#include "keyboard/app_records.h"
#include "keyboard/key_lists.h"
#include "keyboard/key_table.h"
#include "keyboard/key_text.h"
#include "keyboard/keystroke.h"
#include "keyboard/local_records.h"
#include "keyboard/matching.h"
#include "keyboard/menus.h"
#include "platform/kernel/local_heap.h"
#include "platform/user/controls.h"
#include "platform/user/dialog.h"
#include "platform/user/message_box.h"
#include "platform/user/message_queue.h"
#include "platform/user/window.h"

namespace lv::keyboard {
namespace {

// Carries the application number into WM_INITDIALOG, where begin_key_dialog copies it to the
// dialog's own window word. Later messages read the word, not this variable.
WORD g_dialog_application = 0;
NEARPTR g_key_buffer = 0;

constexpr WORD MESSAGE_BUFFER_SIZE = 128;
constexpr WORD NAME_SIZE = 64;
constexpr BYTE SCAN_TAB_KEY = 15, SCAN_SPACE_BAR = 57;

// The modifier buttons of the Define Keystroke dialog and the flag each sets.
struct ModifierButton {
    INT16 id;
    BYTE flag;  // high byte of the keystroke
};
// These ids also fall in the range of the plain key buttons: 44 - 15 is scan 29 and 57 - 15 is
// scan 42. LVKEYSBOX therefore looks here first; otherwise a modifier would be added as a complete
// keystroke.
constexpr ModifierButton MODIFIER_BUTTONS[] = {
    {44, KEY_CTRL >> 8}, {57, KEY_SHIFT >> 8}, {69, KEY_SHIFT >> 8},
    {71, KEY_ALT >> 8},  {73, KEY_CAPS >> 8},  {84, KEY_NUMPAD >> 8},
};

// The keystroke definition buffer's bytes; empty when there is none.
std::span<uint8_t> buffer_bytes() {
    return g_key_buffer != 0 ? local_bytes(g_key_buffer, KEY_BUFFER_SIZE) : std::span<uint8_t>{};
}

// The typed keys of a sequence as 16-bit keystrokes, at most seven.
std::vector<WORD> sequence_keys(std::span<const uint8_t> sequence) {
    std::vector<WORD> keys;
    const size_t count = sequence.empty() ? 0 : std::min<size_t>(sequence[0], MAX_SEQUENCE_KEYS);
    // The second condition demands that a slot's flags byte lies inside the span, so a count
    // larger than the data yields just the whole keystrokes present.
    for (size_t i = 0; i < count && 2 + 2 * i < sequence.size(); ++i)
        keys.push_back(keystroke_at(sequence, i));
    return keys;
}

// Which list an item of the Remap Commands list lies in, and its entry there.
struct Item {
    enum Kind { None, Command, Macro, Program } kind = None;
    WORD table_index = 0;  // Command: the key table entry
    NEARPTR entry = 0;     // Macro, Program: the KEYLISTENTRY
};

// Walks the three lists in the order LVFILLCOMMANDLIST adds them for kind 0. With 10 commands and
// 3 macros, index 11 leaves rest 1, the second macro; index 14 leaves rest 4, then 1, the second
// program.
Item find_item(WORD number, WORD index) {
    const AppRecord* r = app_record(number);
    if (r == nullptr)
        return {};
    if (index < r->command_count) {
        const WORD entry = command_list_entry(*r, static_cast<WORD>(index + 1));
        // A command without a valid key table entry still takes up its position, so the indexes
        // after it do not shift, but it cannot be given keys.
        return entry < key_table_count() ? Item{Item::Command, entry, 0} : Item{};
    }
    WORD rest = static_cast<WORD>(index - r->command_count);
    const WORD macros = key_list_length(r->macro_head);
    if (rest < macros)
        return {Item::Macro, 0, key_list_at(r->macro_head, rest)};
    rest = static_cast<WORD>(rest - macros);
    NEARPTR program = key_list_at(application_list_head(), rest);
    return program != 0 ? Item{Item::Program, 0, program} : Item{};
}

// Shows a message of the conflict check: string `id`, with `name` for its "%s".
void conflict_message(HWND dialog, WORD id, const char* name) {
    char format[LOAD_STRING_MAX + 1] = {};
    LVLOADSTRING(id, format, LOAD_STRING_MAX);
    char text[MESSAGE_BUFFER_SIZE] = {};
    if (name != nullptr)
        COMPOSETEXT(text, sizeof text, format, name);
    else
        std::memcpy(text, format, strnlen(format, sizeof text - 1));  // `text` keeps its zero
    MessageBox(dialog, text, nullptr, MB_ICONHAND);
}

// The text of the buffer, with the modifiers chosen for the next keystroke.
std::string buffer_text(std::span<const uint8_t> buffer) {
    if (buffer.size() < KEY_BUFFER_SIZE)
        return {};
    // Works on a copy, because counting the pending modifiers as a keystroke in the real buffer
    // would complete it without a key.
    uint8_t shown[KEY_BUFFER_SIZE];
    std::memcpy(shown, buffer.data(), KEY_BUFFER_SIZE);
    const BYTE count = std::min<BYTE>(shown[0], MAX_SEQUENCE_KEYS);
    // With count 1 the next slot is bytes 3 and 4, so its flags are at 2 + 2 * 1 = 4. A full
    // buffer has no next slot, hence the test of count before the read.
    if (count < MAX_SEQUENCE_KEYS && shown[2 + 2 * count] != 0)
        shown[0] = static_cast<uint8_t>(count + 1);  // pending modifiers on a keystroke of scan 0
    if (shown[0] == 0)
        return {};
    return key_text(std::span<const uint8_t>(shown, 1 + 2 * shown[0]));
}

void show_buffer(HWND dialog) { SetDlgItemText(dialog, ID_MAIN_TEXT, buffer_text(buffer_bytes()).c_str()); }

// "Ok" is usable unless modifiers wait for their key.
void update_ok(HWND dialog) {
    auto buffer = buffer_bytes();
    bool pending = false;
    if (buffer.size() == KEY_BUFFER_SIZE) {
        const BYTE count = buffer[0];
        pending = count < MAX_SEQUENCE_KEYS && buffer[2 + 2 * count] != 0;
    }
    EnableWindow(GetDlgItem(dialog, IDOK), !pending);
}

// Clears the pending modifiers as well as the count and the complete keystrokes; without a buffer
// the span is empty and nothing happens.
void clear_buffer() {
    auto buffer = buffer_bytes();
    std::fill(buffer.begin(), buffer.end(), 0);
}

}  // namespace

WORD dialog_application() { return g_dialog_application; }
void set_dialog_application(WORD number) { g_dialog_application = number; }
NEARPTR key_buffer() { return g_key_buffer; }
void set_key_buffer(NEARPTR buffer) { g_key_buffer = buffer; }

// Has to run before anything that uses the number word or the buffer. The zero-filled block means
// an empty sequence with no pending modifiers.
std::optional<WORD> begin_key_dialog(HWND dialog) {
    const WORD number = dialog_application();
    SetWindowWord(dialog, DIALOG_WORD_NUMBER, number);
    SetWindowWord(dialog, DIALOG_WORD_CHANGED, 0);
    NEARPTR buffer = LOCALALLOCCHECKED(LMEM_FIXED | LMEM_ZEROINIT, KEY_BUFFER_SIZE);
    if (buffer == 0) {
        // No new buffer is registered here, so the caller has to stop its initialisation on
        // nullopt.
        EndDialog(dialog, 0);
        return std::nullopt;
    }
    set_key_buffer(buffer);
    return number;
}

std::span<const uint8_t> item_keys(WORD number, WORD index, bool* found) {
    const Item item = find_item(number, index);
    if (found != nullptr)
        *found = item.kind != Item::None;
    switch (item.kind) {
    case Item::Command: return key_entry_data(item.table_index);
    case Item::Macro:
    case Item::Program: return key_list_entry_keys(item.entry);
    default: return {};
    }
}

}  // namespace lv::keyboard

using namespace lv::keyboard;

// The first list with a match decides and later ones are not searched. Since MATCH_PREFIX is 0,
// compare the result with MATCH_NONE instead of testing it as true or false. An empty sequence
// conflicts with nothing, which lets Ok accept a cleared buffer.
WORD FINDKEYCONFLICT(WORD number, std::span<const uint8_t> sequence, INT16* command) {
    if (command != nullptr)
        *command = -1;
    const std::vector<WORD> keys = sequence_keys(sequence);
    const WORD count = static_cast<WORD>(keys.size());
    if (count == 0)
        return MATCH_NONE;
    WORD r = MATCHLIST(application_list_head(), keys.data(), count, 0, nullptr, 0);
    if (r != MATCH_NONE)
        return r;
    if (const AppRecord* record = app_record(number)) {
        r = MATCHLIST(record->macro_head, keys.data(), count, 0, nullptr, 0);
        if (r != MATCH_NONE)
            return r;
    }
    r = MATCHCOMMAND(number, keys.data(), count, 0);
    // MATCHCOMMAND packs the kind in the low byte and a 1-based command position in the high byte.
    // For example 0x0501 is MATCH_COMPLETE at position 5, so `command` becomes 4; a high byte of 0
    // leaves it at -1.
    const WORD kind = r & 0xFF, index = r >> 8;
    if (kind == MATCH_NONE)
        return MATCH_NONE;
    if (command != nullptr && index != 0)
        *command = static_cast<INT16>(index - 1);
    return kind;
}

WORD CHECKKEYCONFLICT(HWND dialog, WORD number, std::span<const uint8_t> sequence, WORD finished) {
    INT16 command = -1;
    const WORD r = FINDKEYCONFLICT(number, sequence, &command);
    // While keys are still being typed, a sequence that begins a longer one may yet grow into
    // something different, so it is refused only once finished.
    if (r == MATCH_NONE || (r == MATCH_PREFIX && finished == 0))
        return 1;
    char name[NAME_SIZE + 1] = {};
    const AppRecord* record = app_record(number);
    // Adds back the 1 that FINDKEYCONFLICT took off, as list positions count from 1.
    if (command >= 0 && record != nullptr)
        LVLOADSTRING(position_name_id(*record, static_cast<WORD>(command + 1)), name, NAME_SIZE);
    if (r == MATCH_COMPLETE)
        conflict_message(dialog, command >= 0 ? STR_KEY_USED_BY_COMMAND : STR_KEY_USED_BY_OTHER,
                         command >= 0 ? name : nullptr);
    else
        conflict_message(dialog, command >= 0 ? STR_KEY_BEGINS_COMMAND : STR_KEY_BEGINS_OTHER,
                         command >= 0 ? name : nullptr);
    return 0;
}

// Modifiers gather in the flags byte of the next slot, and the count rises only with a real key.
// From an empty buffer, flag 0x08 sets byte 2; scan 30 then sets byte 1 and the count, giving 1,
// 30, 8.
WORD ADDKEYTOBUFFER(HWND dialog, WORD flags, WORD scan, WORD check) {
    auto buffer = buffer_bytes();
    if (buffer.size() != KEY_BUFFER_SIZE)
        return 0;
    const BYTE count = buffer[0];
    if (count >= MAX_SEQUENCE_KEYS) {
        MessageBeep(0);
        return 0;
    }
    const size_t slot = 1 + 2 * static_cast<size_t>(count);
    if (scan == 0) {
        // Flags are only ever added: pressing a modifier twice does not take it back, but Clear
        // does.
        buffer[slot + 1] = static_cast<uint8_t>(buffer[slot + 1] | flags);
        show_buffer(dialog);
        return 1;
    }
    // The key is tried in a copy, so a refusal leaves the buffer as it was, with the chosen
    // modifiers still waiting for another key.
    uint8_t next[KEY_BUFFER_SIZE];
    std::memcpy(next, buffer.data(), KEY_BUFFER_SIZE);
    next[slot] = static_cast<uint8_t>(scan);
    next[0] = static_cast<uint8_t>(count + 1);
    if (check != 0) {
        // The application number comes from the parent, because the keystroke dialog's own number
        // word holds the check flag.
        const WORD number = GetWindowWord(GetParent(dialog), DIALOG_WORD_NUMBER);
        // Only the Alt bit is tested, so Alt together with further modifiers is refused for these
        // two keys too.
        if ((next[slot + 1] & (KEY_ALT >> 8)) && (scan == SCAN_TAB_KEY || scan == SCAN_SPACE_BAR)) {
            conflict_message(dialog, STR_KEY_RESERVED, nullptr);
            return 0;
        }
        // Checking after each key lets a shorter sequence already in use stop a longer one that
        // would start with it.
        if (CHECKKEYCONFLICT(dialog, number, std::span<const uint8_t>(next, 1 + 2 * next[0]), 0) == 0)
            return 0;
    }
    std::memcpy(buffer.data(), next, KEY_BUFFER_SIZE);
    show_buffer(dialog);
    return 1;
}

// Rebuilds the item's whole key data, main sequence first and alternate directly behind it, each
// with its own count byte. Main 1, 30, 8 and alternate 1, 31, 8 give six bytes; removing the main
// sequence then leaves 1, 31, 8 as the new main.
bool SETITEMKEYS(WORD number, WORD index, BOOL main, std::span<const uint8_t> sequence) {
    const Item item = find_item(number, index);
    if (item.kind == Item::None)
        return false;
    const auto current = item_keys(number, index);
    const KeySequences old = key_sequences(current);
    // Copies both old sequences, since the storage they are read from is replaced further down.
    std::vector<uint8_t> main_seq(old.main.begin(), old.main.end()),
        alternate(old.alternate.begin(), old.alternate.end());
    std::vector<uint8_t> typed;
    if (!sequence.empty() && sequence[0] != 0) {
        const size_t n = std::min<size_t>(sequence[0], MAX_SEQUENCE_KEYS);
        if (sequence.size() < 1 + 2 * n)
            return false;
        // Takes only the counted keystrokes: the buffer span is always 15 bytes long, and its
        // unused slots must not end up in the stored data.
        typed.assign(sequence.begin(), sequence.begin() + static_cast<std::ptrdiff_t>(1 + 2 * n));
        typed[0] = static_cast<uint8_t>(n);
    }
    (main ? main_seq : alternate) = typed;
    if (main_seq.empty())
        main_seq.swap(alternate);  // an alternate left alone becomes the main sequence
    std::vector<uint8_t> data = main_seq;
    data.insert(data.end(), alternate.begin(), alternate.end());
    if (item.kind == Item::Command)
        return set_key_entry_data(item.table_index, data);
    // The new block is made before the old one is freed, so the entry keeps its old keys when
    // memory runs out.
    NEARPTR block = 0;
    if (!copy_to_local(data, &block))
        return false;
    KeyListEntry e = read_key_list_entry(item.entry);
    if (e.key_data != 0)
        LocalFree(e.key_data);
    e.key_data = block;
    // Two full sequences take 2 * 15 = 30 bytes, so the length fits in a byte.
    e.key_length = static_cast<BYTE>(data.size());
    write_key_list_entry(item.entry, e);
    return true;
}

void SHOWITEMKEYS(HWND dialog, WORD number, WORD index) {
    const auto keys = item_keys(number, index);
    const KeySequences s = key_sequences(keys);
    EnableWindow(GetDlgItem(dialog, ID_ALTERNATE), !keys.empty());
    SetDlgItemText(dialog, ID_MAIN_TEXT, key_text(s.main).c_str());
    SetDlgItemText(dialog, ID_ALTERNATE_TEXT, key_text(s.alternate).c_str());
}

// For kind 0 the order of commands, macros and programs has to stay that of find_item, as the list
// box index is later used as the item index.
void LVFILLCOMMANDLIST(HWND dialog, WORD kind, WORD number, WORD list) {
    const AppRecord* r = app_record(number);
    if (r == nullptr || kind > 3)
        return;
    auto add = [&](const std::string& text) {
        // LB_INSERTSTRING with -1 appends without sorting, even in a sorted list box; LB_ADDSTRING
        // could break the link between row and item.
        SendDlgItemMessage(dialog, static_cast<INT16>(list), LB_INSERTSTRING, static_cast<WPARAM>(-1),
                           reinterpret_cast<LPARAM>(text.c_str()));
    };
    if (kind == 0 || kind == 3)
        for (WORD p = 1; p <= r->command_count; ++p) {
            char name[NAME_SIZE + 1] = {};
            LVLOADSTRING(position_name_id(*r, p), name, NAME_SIZE);
            add(name);
        }
    if (kind == 0 || kind == 1)
        for (NEARPTR p = r->macro_head; p != 0; p = read_key_list_entry(p).next)
            add(macro_display_name(p));
    if (kind == 0 || kind == 2)
        for (NEARPTR p = application_list_head(); p != 0; p = read_key_list_entry(p).next)
            add(LVGETFILEFROMPATH(nullptr, key_list_entry_name(p).c_str()));
}

// Tries up to 5 * 51 = 255 keystrokes, all keys with one modifier set before the next set,
// starting with 1, 59, 0x08. One that merely begins a longer sequence counts as taken. Nothing is
// reserved: until the caller stores the result, another call returns the same keystroke. `out`
// needs room for three bytes.
WORD LVMAKEUNIQUEKEYSTROKE(WORD, WORD number, BYTE* out) {
    if (out == nullptr)
        return 0;
    constexpr BYTE modifiers[] = {0x08, 0x0C, 0x10, 0x18, 0x14};
    constexpr std::pair<BYTE, BYTE> ranges[] = {{59, 68}, {30, 38}, {16, 25}, {44, 50}, {71, 85}};
    for (BYTE flags : modifiers)
        for (auto [first, last] : ranges)
            for (BYTE scan = first; scan <= last; ++scan) {
                const uint8_t candidate[] = {1, scan, flags};
                if (FINDKEYCONFLICT(number, candidate, nullptr) == MATCH_NONE) {
                    std::memcpy(out, candidate, sizeof candidate);
                    return 3;
                }
            }
    out[0] = 0;
    return 0;
}

INT16 LVREMAPCOMMANDS(WORD number, HWND owner) {
    // Must come before the dialog runs, because WM_INITDIALOG reads the number from there.
    set_dialog_application(number);
    return RUNLIBRARYDIALOG(owner, DIALOG_REMAP, reinterpret_cast<FARPROC>(&LVREMAPCOMMANDSPROC));
}

BOOL LVREMAPCOMMANDSPROC(HWND dialog, WORD message, WPARAM wParam, LPARAM lParam) {
    const WORD number = GetWindowWord(dialog, DIALOG_WORD_NUMBER);
    switch (message) {
    case WM_INITDIALOG: {
        const std::optional<WORD> started = begin_key_dialog(dialog);
        if (!started)
            return TRUE16;
        // `number` above was read before begin_key_dialog set the window word, so initialisation
        // has to use the returned value.
        const WORD n = *started;
        LVFILLCOMMANDLIST(dialog, 0, n, ID_ITEMS);
        for (WORD i = 0; i < EMULATION_COUNT; ++i) {
            char name[31] = {};
            // The emulation names are found relative to the key table's size, so their string ids
            // move when entries are added to that table.
            LVLOADSTRING(static_cast<WORD>(key_table_count() + EMULATION_NAME_OFFSET + i), name, 30);
            SendDlgItemMessage(dialog, ID_EMULATIONS, LB_INSERTSTRING, static_cast<WPARAM>(-1),
                               reinterpret_cast<LPARAM>(name));
        }
        SendDlgItemMessage(dialog, ID_ITEMS, LB_SETCURSEL, 0, 0);
        SHOWITEMKEYS(dialog, n, 0);
        SendDlgItemMessage(dialog, ID_EMULATIONS, LB_SETCURSEL, lv::core::library_option_bytes()[OPTION_EMULATION], 0);
        return TRUE16;
    }
    case WM_COMMAND: {
        const INT16 id = static_cast<INT16>(wParam);
        const WORD notification = static_cast<WORD>(static_cast<DWORD>(lParam) >> 16);
        if ((id == ID_MAIN || id == ID_ALTERNATE) && notification == 0) {
            auto buffer = buffer_bytes();
            if (buffer.empty())
                return TRUE16;
            // Has to be set before each run, since the keystroke dialog reads this byte once and
            // then clears the buffer.
            buffer[0] = 1;  // check conflicts
            const INT16 done = RUNLIBRARYDIALOG(dialog, DIALOG_KEYSTROKE, reinterpret_cast<FARPROC>(&LVKEYSBOX));
            const LRESULT selection = SendDlgItemMessage(dialog, ID_ITEMS, LB_GETCURSEL, 0, 0);
            // A cancelled dialog can leave typed keys in the buffer, so it is used only after a
            // result of 1. A negative selection means no row is selected.
            if (done == 1 && selection >= 0) {
                SETITEMKEYS(number, static_cast<WORD>(selection), id == ID_MAIN, buffer_bytes());
                SHOWITEMKEYS(dialog, number, static_cast<WORD>(selection));
                SetWindowWord(dialog, DIALOG_WORD_CHANGED, 1);
                // The new keys are already in memory and Cancel restores nothing, so it is no
                // longer offered.
                EnableWindow(GetDlgItem(dialog, IDCANCEL), FALSE16);
            }
        } else if (id == ID_ITEMS && notification == LBN_SELCHANGE) {
            const LRESULT selection = SendDlgItemMessage(dialog, ID_ITEMS, LB_GETCURSEL, 0, 0);
            if (selection >= 0)
                SHOWITEMKEYS(dialog, number, static_cast<WORD>(selection));
        } else if (id == ID_EMULATIONS && notification == LBN_SELCHANGE) {
            const LRESULT selection = SendDlgItemMessage(dialog, ID_EMULATIONS, LB_GETCURSEL, 0, 0);
            if (selection >= 0)
                LOADEMULATION(static_cast<WORD>(selection));
            SendDlgItemMessage(dialog, ID_ITEMS, LB_SETCURSEL, 0, 0);
            SHOWITEMKEYS(dialog, number, 0);
            // Ok then skips REBUILDMENUS unless another sequence is defined after the emulation
            // was chosen.
            SetWindowWord(dialog, DIALOG_WORD_CHANGED, 0);
            EnableWindow(GetDlgItem(dialog, IDCANCEL), FALSE16);
        } else if (id == IDOK) {
            if (GetWindowWord(dialog, DIALOG_WORD_CHANGED) != 0)
                REBUILDMENUS(static_cast<INT16>(number));
            EndDialog(dialog, 1);
        } else if (id == IDCANCEL) {
            EndDialog(dialog, 1);
        }
        return TRUE16;
    }
    case WM_DESTROY:
        // Resetting the handle after freeing makes buffer_bytes return an empty span instead of
        // one over freed memory.
        if (key_buffer() != 0) {
            LocalFree(key_buffer());
            set_key_buffer(0);
        }
        return FALSE16;
    default: return FALSE16;
    }
}

BOOL LVKEYSBOX(HWND dialog, WORD message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: {
        auto buffer = buffer_bytes();
        // The flag has to be saved before clear_buffer wipes the count byte that carries it.
        SetWindowWord(dialog, DIALOG_WORD_NUMBER, buffer.empty() ? 0 : buffer[0]);
        EnableWindow(GetDlgItem(dialog, ID_LEFT_BUTTON), FALSE16);
        EnableWindow(GetDlgItem(dialog, ID_SCROLL_LOCK), FALSE16);
        clear_buffer();
        return TRUE16;
    }
    case WM_COMMAND: {
        const INT16 id = static_cast<INT16>(wParam);
        if (static_cast<WORD>(static_cast<DWORD>(lParam) >> 16) != 0)
            return TRUE16;  // only presses
        const WORD check = GetWindowWord(dialog, DIALOG_WORD_NUMBER);
        if (id == IDOK) {
            auto buffer = buffer_bytes();
            // The final check passes `finished` as 1, so a sequence that begins a longer one,
            // accepted while typing, is refused here and the dialog stays open. An empty sequence
            // passes, and the caller then removes the item's keys.
            if (check == 0 || buffer.empty() ||
                CHECKKEYCONFLICT(dialog, GetWindowWord(GetParent(dialog), DIALOG_WORD_NUMBER), buffer, 1) != 0)
                EndDialog(dialog, 1);
            return TRUE16;
        }
        if (id == IDCANCEL) {
            EndDialog(dialog, 0);
            return TRUE16;
        }
        if (id == ID_CLEAR) {
            clear_buffer();
            show_buffer(dialog);
        } else {
            BYTE flag = 0;
            for (const ModifierButton& m : MODIFIER_BUTTONS)
                if (m.id == id)
                    flag = m.flag;
            if (flag != 0)
                ADDKEYTOBUFFER(dialog, flag, 0, check);
            else if (id > KEY_BUTTON_OFFSET && id <= KEY_BUTTON_OFFSET + SCAN_MOUSE_RIGHT)
                ADDKEYTOBUFFER(dialog, 0, static_cast<WORD>(id - KEY_BUTTON_OFFSET), check);
        }
        // Runs after refused keys too: their modifiers are still pending, so Ok stays disabled
        // until a key is accepted or Clear is pressed.
        update_ok(dialog);
        return TRUE16;
    }
    default: return FALSE16;
    }
}
