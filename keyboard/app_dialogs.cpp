/*
 * Runs the library dialogs that assign programs to keys, remove them again and set the run
 * options, and removes single hot keys. The entry functions leave the application number in shared
 * state, start a dialog, and the dialog procedure then keeps its own state in window words.
 * Changes to the key lists are made at once, while the menus are rebuilt when the dialog is
 * destroyed, and only if its changed word is set. The keystroke being defined lives in a shared
 * key buffer, which the assign dialog and the keystroke dialog both use. The run options instead
 * stay in the dialog word until OK stores them.
 */
#include "keyboard/app_dialogs.h"

#include <cstring>
#include <optional>
#include <string>

#include "controls/icons.h"
#include "controls/listings.h"
#include "controls/picture_controls.h"
#include "core/config/resource_config.h"
#include "core/error_report.h"
#include "core/resource_ids.h"
#include "core/texts.h"
#include "disk/path_pieces.h"
#include "keyboard/app_records.h"
#include "keyboard/key_lists.h"
#include "keyboard/key_text.h"
#include "keyboard/local_records.h"
#include "keyboard/menus.h"
#include "keyboard/remap.h"
#include "keyboard/translate.h"
#include "platform/kernel/ansi_string.h"
#include "platform/kernel/local_heap.h"
#include "platform/user/controls.h"
#include "platform/user/dialog.h"
#include "platform/user/menu.h"
#include "platform/user/message_box.h"
#include "platform/user/system_metrics.h"
#include "platform/user/window.h"

using namespace lv::apps;
using namespace lv::keyboard;

namespace {

constexpr WORD NAME_MAX = 64;

// The key sequence in the keystroke definition buffer, as key data (empty for none).
std::span<const uint8_t> buffer_sequence() {
    // The first byte counts the keystrokes, 1 to 7, and each takes two bytes, so a count of 2
    // gives 5 bytes. A missing buffer or a count outside that range gives an empty span. The
    // result is a view of the buffer and must not be used after the buffer is refilled or freed.
    auto bytes = local_bytes(key_buffer(), KEY_BUFFER_SIZE);
    if (bytes.empty() || bytes[0] == 0 || bytes[0] > 7)
        return {};
    return bytes.first(1 + 2 * static_cast<size_t>(bytes[0]));
}

void show_key(HWND dialog) { SetDlgItemText(dialog, ID_KEY_TEXT, key_text(buffer_sequence()).c_str()); }

// Proposes a free single keystroke for the next program, and leaves "Keystroke" until a file
// is picked.
void propose_key(HWND dialog, WORD number) {
    // Cleared first so that nothing of the previous sequence stays behind; a count of 0 reads as
    // no key. show_key then reads the buffer again, so the dialog shows what the buffer holds.
    auto bytes = local_bytes(key_buffer(), KEY_BUFFER_SIZE);
    std::fill(bytes.begin(), bytes.end(), 0);
    LVMAKEUNIQUEKEYSTROKE(0, number, bytes.data());
    show_key(dialog);
    EnableWindow(GetDlgItem(dialog, ID_KEYSTROKE), FALSE16);
}

void message(HWND dialog, WORD id) {
    char text[LOAD_STRING_MAX + 1] = {}, caption[LOAD_STRING_MAX + 1] = {};
    LVLOADSTRING(id, text, LOAD_STRING_MAX);
    LVLOADSTRING(STR_CAPTION_LORVANE, caption, LOAD_STRING_MAX);
    MessageBox(dialog, text, caption, MB_ICONHAND);
}

// Adds the program named in the name field, when it is an existing file of the listing.
void assign(HWND dialog, WORD number) {
    // Anything other than an existing file ends the attempt here, with the key lists and the
    // proposed key untouched.
    char name[LISTING_NAME_SIZE] = {};
    GetDlgItemText(dialog, ID_NAME, name, NAME_MAX + 1);
    if (LVDLGUPDATELISTINGS(dialog, name, 1, nullptr, 0) != LISTING_IS_FILE)
        return;
    char path[2 * LISTING_NAME_SIZE] = {};
    LVGETPATHFROMLIST(dialog, path, 0);
    const size_t folder = std::strlen(path);
    // A root folder already ends in a backslash: "C:\" and "APP.EXE" give "C:\APP.EXE", while
    // "C:\WORK" needs one added to give "C:\WORK\APP.EXE".
    if (folder != 0 && path[folder - 1] != '\\')
        std::strcat(path, "\\");
    std::strncat(path, LVGETFILEFROMPATH(nullptr, name), sizeof path - std::strlen(path) - 1);
    path[KEY_LIST_NAME_MAX] = '\0';  // the stored list keeps at most this many characters
    AnsiUpper(path);
    const auto keys = buffer_sequence();
    // A nonzero result means the entry was added. The changed word only marks that the menus need
    // rebuilding, which WM_DESTROY does once for all the programs added.
    if (ADDKEYENTRY(0, number, path, static_cast<WORD>(keys.size()), keys.empty() ? nullptr : keys.data()) != 0)
        SetWindowWord(dialog, DIALOG_WORD_CHANGED, 1);
    else
        message(dialog, STR_ALREADY_ASSIGNED);
    // Runs after a refusal as well, so the dialog stays open with a fresh key and must have a file
    // picked again before the keystroke can be edited.
    propose_key(dialog, number);
}

// Fills the remove dialog's list with the programs and their icons; false when an item could
// not be added.
bool fill_programs(HWND dialog) {
    // Items go in strictly in the order of the key list, because remove_selected uses an item's
    // position as the index of its entry. Skipping or sorting items here would make it remove a
    // different program.
    for (NEARPTR p = application_list_head(); p != 0; p = read_key_list_entry(p).next) {
        const std::string path = key_list_entry_name(p);
        WORD kind = 0;
        const WORD icon = LVGETICONIDFROMNAME(&kind, path.c_str(), 0, 0);
        // For a Windows program the icon word is passed as a handle, unless it equals
        // KIND_WINDOWS_PROGRAM, in which case it is passed as an id like the icons of other kinds.
        const bool handle = kind == KIND_WINDOWS_PROGRAM && icon != KIND_WINDOWS_PROGRAM;
        const char* name = LVGETFILEFROMPATH(nullptr, path.c_str());
        if (SendDlgItemMessage(dialog, ID_PROGRAMS, handle ? BLM_ADDITEMBYHANDLE : BLM_ADDITEMBYID, icon,
                               reinterpret_cast<LPARAM>(name)) == BLM_FAILED)
            return false;
    }
    return true;
}

void remove_selected(HWND dialog, WORD number) {
    // The position is read once, before anything is deleted, so that the list item and the key
    // entry removed belong together. A negative value means nothing is selected.
    const LRESULT selection = SendDlgItemMessage(dialog, ID_PROGRAMS, BLM_GETSELECTION, 0, 0);
    if (selection < 0)
        return;
    const LRESULT left = SendDlgItemMessage(dialog, ID_PROGRAMS, BLM_DELETEITEM, static_cast<WPARAM>(selection), 0);
    REMOVEKEYENTRY(0, number, static_cast<WORD>(selection));
    SetWindowWord(dialog, DIALOG_WORD_CHANGED, 1);
    // The delete message returns how many items are left; with none there is nothing more to
    // remove.
    if (left <= 0)
        EnableWindow(GetDlgItem(dialog, IDOK), FALSE16);
}

}  // namespace

INT16 LVASSIGNAPPLICATIONTOKEY(WORD number, HWND owner) {
    LVDLGREGISTERCLASS();
    // Must come before the dialog starts: the number is not among the arguments of
    // RUNLIBRARYDIALOG, so it travels through shared state.
    set_dialog_application(number);
    return RUNLIBRARYDIALOG(owner, DIALOG_ASSIGN_APPLICATION, reinterpret_cast<FARPROC>(&LVASSIGNAPPLPROC));
}

BOOL LVASSIGNAPPLPROC(HWND dialog, WORD message, WPARAM wParam, LPARAM lParam) {
    // Read anew for each message. During WM_INITDIALOG the word is not yet set up, which is why
    // that case works with the number from begin_key_dialog instead.
    const WORD number = GetWindowWord(dialog, DIALOG_WORD_NUMBER);
    switch (message) {
    case WM_INITDIALOG: {
        if (LVINITDISKINTERFASE(dialog, 1, 0, 0) == 0) {
            LVOUTOFMEMORYMESSAGE(dialog);
            EndDialog(dialog, 0);
            return TRUE16;
        }
        const std::optional<WORD> started = begin_key_dialog(dialog);
        if (!started)
            return TRUE16;
        const WORD n = *started;
        propose_key(dialog, n);
        return TRUE16;
    }
    case WM_COMMAND: {
        const INT16 id = static_cast<INT16>(wParam);
        // The high word of lParam is the control's notification code; 0 is a plain button click.
        const WORD notification = static_cast<WORD>(static_cast<DWORD>(lParam) >> 16);
        if (id == IDOK && notification == 0) {
            assign(dialog, number);
        } else if (id == ID_KEYSTROKE && notification == 0) {
            auto bytes = local_bytes(key_buffer(), KEY_BUFFER_SIZE);
            if (!bytes.empty()) {
                bytes[0] = 1;  // check conflicts
                // The keystroke dialog empties the buffer as it opens, so the text follows it
                // even after Cancel: what is shown is what will be assigned.
                RUNLIBRARYDIALOG(dialog, DIALOG_KEYSTROKE, reinterpret_cast<FARPROC>(&LVKEYSBOX));
                show_key(dialog);
            }
        } else if (id == IDCANCEL) {
            EndDialog(dialog, 1);
            return TRUE16;
        }
        if (id >= LISTING_DRIVE_MENU && id <= LISTING_FILE_LIST + 2) {
            // Turns the control id into its offset within its group, so LISTING_FOLDER_MENU + 1
            // gives 1. The bases are tested from the highest down, which relies on the drive,
            // folder and file ids rising in that order.
            const WORD set = static_cast<WORD>(id >= LISTING_FILE_LIST     ? id - LISTING_FILE_LIST
                                               : id >= LISTING_FOLDER_MENU ? id - LISTING_FOLDER_MENU
                                                                           : id - LISTING_DRIVE_MENU);
            if (LVPROCESSDISKINPUT(dialog, static_cast<WORD>(id), notification, 1, set) == 0) {
                LVOUTOFMEMORYMESSAGE(dialog);
                EndDialog(dialog, 0);
                return TRUE16;
            }
        }
        if (id == ID_PROGRAMS && notification == BLN_SELCHANGE) {
            // A DOS 8.3 name has at most 12 characters, so 13 leaves room for the terminating
            // zero. The keystroke can be edited unless the name is that of a folder.
            char name[14] = {};
            GetDlgItemText(dialog, ID_NAME, name, 13);
            EnableWindow(GetDlgItem(dialog, ID_KEYSTROKE), CLASSIFYNAME(dialog, name, 0) != NAME_FOLDER);
        }
        return TRUE16;
    }
    case WM_DESTROY:
        // The buffer can be missing here, because the dialog also ends when the disk controls fail
        // to start, before begin_key_dialog has run. Clearing the handle after the free keeps
        // later readers from using released memory.
        if (key_buffer() != 0) {
            LocalFree(key_buffer());
            set_key_buffer(0);
        }
        if (GetWindowWord(dialog, DIALOG_WORD_CHANGED) != 0)
            REBUILDMENUS(-1);
        return FALSE16;
    default: return FALSE16;
    }
}

INT16 LVREMOVEAPPLICATIONS(WORD number, HWND owner) {
    LVDLGREGISTERCLASS();
    set_dialog_application(number);
    return RUNLIBRARYDIALOG(owner, DIALOG_REMOVE_APPLICATION, reinterpret_cast<FARPROC>(&LVREMOVEAPPLPROC));
}

BOOL LVREMOVEAPPLPROC(HWND dialog, WORD message, WPARAM wParam, LPARAM lParam) {
    const WORD number = GetWindowWord(dialog, DIALOG_WORD_NUMBER);
    switch (message) {
    case WM_INITDIALOG:
        // Copies the shared number into the dialog's own word; the later messages read it from
        // there.
        SetWindowWord(dialog, DIALOG_WORD_NUMBER, dialog_application());
        SetWindowWord(dialog, DIALOG_WORD_CHANGED, 0);
        if (!fill_programs(dialog)) {
            LVOUTOFMEMORYMESSAGE(dialog);
            EndDialog(dialog, 0);
            return TRUE16;
        }
        // OK stays disabled until BLN_SELCHANGE reports a selection.
        EnableWindow(GetDlgItem(dialog, IDOK), FALSE16);
        return TRUE16;
    case WM_COMMAND: {
        const INT16 id = static_cast<INT16>(wParam);
        const WORD notification = static_cast<WORD>(static_cast<DWORD>(lParam) >> 16);
        // Choosing an item in the list does the same as selecting it and pressing OK.
        if ((id == IDOK && notification == 0) || (id == ID_PROGRAMS && notification == BLN_CHOOSE))
            remove_selected(dialog, number);
        else if (id == ID_PROGRAMS && notification == BLN_SELCHANGE)
            EnableWindow(GetDlgItem(dialog, IDOK),
                         SendDlgItemMessage(dialog, ID_PROGRAMS, BLM_GETSELECTION, 0, 0) >= 0);
        else if (id == IDCANCEL)
            EndDialog(dialog, 1);
        return TRUE16;
    }
    case WM_DESTROY:
        if (GetWindowWord(dialog, DIALOG_WORD_CHANGED) != 0)
            REBUILDMENUS(-1);
        SendDlgItemMessage(dialog, ID_PROGRAMS, BLM_RESETCONTENT, 0, 0);
        return FALSE16;
    default: return FALSE16;
    }
}

// Removes entry `index` and returns 1, or returns 0 when memory runs out or the entry cannot be
// removed. For a macro the window's menu is patched in place and rebuilt only if `rebuild` is
// nonzero; otherwise the menus are always rebuilt.
WORD LVREMOVEHOTKEY(WORD macro, WORD number, HWND window, WORD index, WORD rebuild) {
    // Allocated before the removal, so a shortage of memory leaves lists and menus as they were.
    // The block is fixed because the loop below holds a plain pointer to it across menu calls.
    NEARPTR scratch = LOCALALLOCCHECKED(LMEM_FIXED, LISTING_NAME_SIZE);
    if (scratch == 0)
        return 0;
    WORD done = 0;
    if (REMOVEKEYENTRY(macro, number, index) != 0) {
        done = 1;
        if (macro != 0) {
            HMENU menu = GetMenu(window);
            // Menu items count from 1 and entries from 0, so entry 2 belongs to item 3.
            ChangeMenu(menu, static_cast<WORD>(MENU_ID_MACRO | (index + 1)), nullptr, 0, MF_DELETE | MF_BYCOMMAND);
            char* text = reinterpret_cast<char*>(local_bytes(scratch).data());
            // Closes the gap in the ids: after item 3 is deleted, item 4 becomes 3, then 5 becomes
            // 4. The order must be ascending, so that each new id has just been given up.
            for (WORD k = static_cast<WORD>(index + 2); k < 0xFF; ++k) {
                const WORD id = static_cast<WORD>(MENU_ID_MACRO | k);
                // An empty text alone does not prove that an item is missing; the state 0xFFFF,
                // which Windows returns for an unknown item, confirms the end of the run.
                if (GetMenuString(menu, id, text, LISTING_NAME_SIZE, MF_BYCOMMAND) <= 0 &&
                    GetMenuState(menu, id, MF_BYCOMMAND) == 0xFFFF)
                    break;
                ChangeMenu(menu, id, text, static_cast<WORD>(id - 1), MF_CHANGE | MF_BYCOMMAND);
            }
            if (rebuild != 0)
                REBUILDMENUS(-1);
        } else {
            REBUILDMENUS(-1);
        }
    }
    LocalFree(scratch);
    return done;
}

INT16 LVRUNOPTIONS(HWND owner) {
    return RUNLIBRARYDIALOG(owner, DIALOG_RUN_OPTIONS, reinterpret_cast<FARPROC>(&LVRUNOPTIONSPROC));
}

// Checks the radio buttons of both groups from the choice in dialog word 10 (the run option
// bits): each group keeps its own button whatever the other group's button did to it.
static void show_run_choice(HWND dialog) {
    const WORD choice = GetWindowWord(dialog, DIALOG_WORD_CHANGED);
    CheckRadioButton(dialog, ID_OPEN_WINDOW, ID_ICON, (choice & RUN_AS_ICON) ? ID_ICON : ID_OPEN_WINDOW);
    CheckRadioButton(dialog, ID_RETURN_TO_ACTIVE, ID_CREATE_NEW,
                     (choice & RUN_CREATE_NEW) ? ID_CREATE_NEW : ID_RETURN_TO_ACTIVE);
}

BOOL LVRUNOPTIONSPROC(HWND dialog, WORD message, WPARAM wParam, LPARAM) {
    // A reference into the library's option bytes, so assigning to it on OK changes the setting
    // itself.
    BYTE& options = lv::core::library_option_bytes()[OPTION_RUN];
    if (message == WM_INITDIALOG) {
        if (GetSystemMetrics(SM_MOUSEPRESENT) == 0)
            EnableWindow(GetDlgItem(dialog, ID_ICON), FALSE16);
        // This dialog uses the changed word for the pending choice rather than as a flag. Only the
        // two run bits are copied, which lets OK merge the word back without further masking.
        SetWindowWord(dialog, DIALOG_WORD_CHANGED, options & (RUN_AS_ICON | RUN_CREATE_NEW));
        show_run_choice(dialog);
        return TRUE16;
    }
    if (message != WM_COMMAND)
        return FALSE16;
    const INT16 id = static_cast<INT16>(wParam);
    WORD choice = GetWindowWord(dialog, DIALOG_WORD_CHANGED);
    if (id == ID_OPEN_WINDOW || id == ID_ICON || id == ID_RETURN_TO_ACTIVE || id == ID_CREATE_NEW) {
        const BYTE bit = (id == ID_OPEN_WINDOW || id == ID_ICON) ? RUN_AS_ICON : RUN_CREATE_NEW;
        // The second button of each group sets the group's bit and the first clears it: ID_ICON
        // sets RUN_AS_ICON, ID_OPEN_WINDOW clears it, and RUN_CREATE_NEW is kept in both cases.
        choice = static_cast<WORD>((id == ID_ICON || id == ID_CREATE_NEW) ? (choice | bit) : (choice & ~bit));
        SetWindowWord(dialog, DIALOG_WORD_CHANGED, choice);
        show_run_choice(dialog);
    } else if (id == IDOK) {
        // Replaces the two run bits and keeps the other bits of the option byte.
        options = static_cast<BYTE>((options & ~(RUN_AS_ICON | RUN_CREATE_NEW)) | choice);
        EndDialog(dialog, 1);
    } else if (id == IDCANCEL) {
        // The pending choice is dropped with the dialog. The result is 1 as for OK, so a caller
        // cannot tell the two apart by it.
        EndDialog(dialog, 1);
    }
    return TRUE16;
}
