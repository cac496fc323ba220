#pragma once
// Remapping: the Remap Commands dialog (template 100), the Define Keystroke dialog (template
// 103) with its buttons laid out like the keyboard and the mouse, the checks of new key
// sequences against the keys in use (messages 18101 to 18105), and the free-keystroke finder.
// Changes go straight into the key table and the key lists in memory; saving them is the
// client's business.
//
// Keystroke definition buffer: KEY_BUFFER_SIZE bytes, a count byte and seven 2-byte slots (scan
// code byte, flags byte), so the count and slots read as a key sequence. The slot after the
// last complete keystroke collects the modifier flags chosen for the next one. A dialog that
// opens the Define Keystroke dialog stores in the count byte whether to check conflicts (1) or
// not (0); the Define Keystroke dialog keeps that and clears the buffer.
#include <cstdint>
#include <optional>
#include <span>

#include "core/resource_ids.h"
#include "platform/win_types.h"

namespace lv::keyboard {

inline constexpr WORD KEY_BUFFER_SIZE = 15;

// Control ids the dialogs use.
inline constexpr INT16 ID_ITEMS = 905;      // remap: commands, macros, programs
inline constexpr INT16 ID_EMULATIONS = 11;  // remap: the nine emulations
inline constexpr INT16 ID_MAIN_TEXT = 900;  // main key text; the keystroke dialog's representation
inline constexpr INT16 ID_ALTERNATE_TEXT = 901;
inline constexpr INT16 ID_MAIN = 13;
inline constexpr INT16 ID_ALTERNATE = 14;
inline constexpr INT16 ID_CLEAR = 12;
inline constexpr INT16 KEY_BUTTON_OFFSET = 15;  // a key button's id is its scan code + 15
inline constexpr INT16 ID_LEFT_BUTTON = 101;    // disabled: the left button selects
inline constexpr INT16 ID_SCROLL_LOCK = 85;     // disabled

// Dialog words: the application number (or the keystroke dialog's check flag) and the changed
// flag.
inline constexpr INT16 DIALOG_WORD_NUMBER = 8;
inline constexpr INT16 DIALOG_WORD_CHANGED = 10;

// The library-wide dialog parameters: the application number of the dialog being opened and
// the keystroke definition buffer the Define Keystroke dialog works on (0 when none).
WORD dialog_application();
void set_dialog_application(WORD number);
NEARPTR key_buffer();
void set_key_buffer(NEARPTR buffer);
// WM_INITDIALOG of a dialog that defines keys (remap, assign application, assign macro): the
// dialog application number into the number word, the changed flag 0 and a fresh keystroke
// definition buffer. The application number; nullopt after ending the dialog with 0 when the
// buffer cannot be had.
std::optional<WORD> begin_key_dialog(HWND dialog);

// The key data of list item `index` of the Remap Commands list of application `number`: a
// command position (from 0), then the client's macros, then the programs of the application
// list. Empty without keys or past the three lists; `found` tells which.
std::span<const uint8_t> item_keys(WORD number, WORD index, bool* found = nullptr);

}  // namespace lv::keyboard

extern "C" {
// Runs the Remap Commands dialog for application `number` over `owner`. The dialog's result
// (1), or -1 when it cannot be shown.
INT16 LVREMAPCOMMANDS(WORD number, HWND owner);
BOOL LVREMAPCOMMANDSPROC(HWND dialog, WORD message, WPARAM wParam, LPARAM lParam);
// The Define Keystroke dialog's procedure: buttons add keys and modifiers to the keystroke
// definition buffer, checked as they come when the caller asked for it. Ends with 1 (Ok) or
// 0 (Cancel).
BOOL LVKEYSBOX(HWND dialog, WORD message, WPARAM wParam, LPARAM lParam);
// Appends to list box `list` of `dialog`: kind 0 the client's commands (names without '&'),
// its macros (display names) and the programs (file names); 1 the macros; 2 the programs;
// 3 the commands. Other kinds add nothing.
void LVFILLCOMMANDLIST(HWND dialog, WORD kind, WORD number, WORD list);
// A free single keystroke for application `number`: Ctrl, Ctrl+Shift, Alt, Ctrl+Alt, Alt+Shift
// with F1 to F10, A to L, Q to P, Z to M and the keypad keys to the mouse buttons. Writes it to
// `out` (1, scan, flags) and returns 3; 0 with out[0] = 0 when none is free.
WORD LVMAKEUNIQUEKEYSTROKE(WORD ignored, WORD number, BYTE* out);
}

// What a sequence (count byte and keystrokes) meets among the keys in use of application
// `number`: MATCH_NONE (2), MATCH_COMPLETE (1, an equal sequence) or MATCH_PREFIX (0, it begins
// a longer one), looking at the programs, then the client's macros, then its commands.
// `command` gets the conflicting command's position - 1, or -1 for a program, a macro or
// Alt+Space.
WORD FINDKEYCONFLICT(WORD number, std::span<const uint8_t> sequence, INT16* command);
// Shows the message for a conflict of `sequence` and answers 1 when it is acceptable: no
// conflict, or while typing (`finished` 0) a sequence that begins a longer one.
WORD CHECKKEYCONFLICT(HWND dialog, WORD number, std::span<const uint8_t> sequence, WORD finished);
// One button press of the Define Keystroke dialog: `scan` 0 adds the modifier `flags` to the
// next keystroke, else the keystroke is completed and, with `check`, refused when it makes a
// conflict (Alt+Tab and Alt+Space are reserved for Windows). Returns 1 taken, 0 refused.
WORD ADDKEYTOBUFFER(HWND dialog, WORD flags, WORD scan, WORD check);
// Makes the buffer's sequence the main (main = 1) or alternate sequence of item `index`; a
// count of 0 removes it, and an alternate left alone becomes the main sequence. False when
// the item is past the lists or memory runs out.
bool SETITEMKEYS(WORD number, WORD index, BOOL main, std::span<const uint8_t> sequence);
// Shows the main and alternate key texts of item `index` in 900 and 901, and enables
// "Alternate" only when the item has keys.
void SHOWITEMKEYS(HWND dialog, WORD number, WORD index);
