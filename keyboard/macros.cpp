/*
 * Recognises macro files by their head, adds them to an application's macro list and menu, and
 * runs the dialog that pairs a file with a key sequence. The signature and title checks work on a
 * reader function, and the versions that take a path merely open the file around them. The dialog
 * keeps its state in two local blocks, the candidate paths (held in a window word) and the shared
 * key buffer. WM_INITDIALOG lists the files and asks for a unique keystroke, the keystroke button
 * changes the buffer, and OK assigns from both blocks before they are freed.
 */
#include "keyboard/macros.h"

#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "controls/listings.h"
#include "core/error_report.h"
#include "disk/dos_primitives.h"
#include "keyboard/app_records.h"
#include "keyboard/key_lists.h"
#include "keyboard/key_text.h"
#include "keyboard/local_records.h"
#include "keyboard/menus.h"
#include "keyboard/remap.h"
#include "platform/byte_io.h"
#include "platform/kernel/ansi_string.h"
#include "platform/kernel/file_io.h"
#include "platform/kernel/local_heap.h"
#include "platform/kernel/open_file.h"
#include "platform/user/controls.h"
#include "platform/user/dialog.h"
#include "platform/user/message_queue.h"
#include "platform/user/window.h"

namespace lv::keyboard {
namespace {

// Compared for equality in fill_list, so a file with a further attribute is left out too, for
// example a read-only one (0x21), as are the folders that SEARCH_MASK lets through.
constexpr WORD ATTR_ARCHIVE_ONLY = 0x20;
constexpr WORD SEARCH_MASK = 0x30;  // folders and archive files
// Counts the closing zero: fill_list takes paths of up to 79 characters.
constexpr size_t PATH_SIZE = 80;

// Reads a file through OpenFile; nullopt when it cannot be opened.
template <typename T>
std::optional<T> with_file(const char* path, const std::function<T(const MacroReader&)>& use) {
    OFSTRUCT of{};
    HFILE file = OpenFile(path, &of, OF_READ);
    if (file == HFILE_ERROR)
        return std::nullopt;
    // The reader holds the open handle, so it works only until the _lclose below; `use` must not
    // keep it.
    const MacroReader read = [file](WORD offset, uint8_t* out, WORD count) -> WORD {
        // Seeking from the start on every call makes the reads independent of each other's order.
        if (_llseek(file, offset, SEEK_FROM_START) < 0)
            return 0;
        const WORD got = _lread(file, out, count);
        // 0xFFFF is _lread's error value; as 0 it fails the callers' comparisons with the expected
        // count.
        return got == 0xFFFF ? 0 : got;
    };
    T result = use(read);
    _lclose(file);
    return result;
}

// The dialog's candidates: the full paths of the listed files, one after the other with their
// zeros, in a local block kept in dialog word 10.
std::vector<std::string> candidates(HWND dialog) {
    std::vector<std::string> out;
    // The strings made from these bytes are copies and outlive free_dialog. A window word of 0
    // gives an empty span and so no candidates.
    auto bytes = local_bytes(GetWindowWord(dialog, DIALOG_WORD_CHANGED));
    // An empty string ends the list. With "C:\A.MAC" (8 characters) at offset 0, the next path
    // starts at 9.
    for (size_t at = 0; at < bytes.size() && bytes[at] != 0;) {
        out.emplace_back(reinterpret_cast<const char*>(bytes.data() + at));
        at += out.back().size() + 1;
    }
    return out;
}

// Both handles are set to 0 once freed, so a second call does nothing. That happens regularly: OK
// and Cancel call this, and WM_DESTROY calls it again.
void free_dialog(HWND dialog) {
    if (NEARPTR list = GetWindowWord(dialog, DIALOG_WORD_CHANGED); list != 0)
        LocalFree(list);
    SetWindowWord(dialog, DIALOG_WORD_CHANGED, 0);
    if (key_buffer() != 0)
        LocalFree(key_buffer());
    set_key_buffer(0);
}

// Compares the stored entry name with the whole path, so a file of the same name in another folder
// is still listed. An unknown application has nothing assigned.
bool already_assigned(WORD number, const std::string& path) {
    const AppRecord* r = app_record(number);
    for (NEARPTR p = r != nullptr ? r->macro_head : 0; p != 0; p = read_key_list_entry(p).next)
        if (lstrcmp(key_list_entry_name(p).c_str(), path.c_str()) == 0)
            return true;
    return false;
}

// Lists the macro files of the current folder that are not yet assigned; the number listed,
// or -1 without memory.
int fill_list(HWND dialog, WORD number) {
    char folder[PATH_SIZE] = {};
    folder[0] = static_cast<char>('A' + LVCURRENTDRIVE());
    folder[1] = ':';
    folder[2] = '\\';
    LVGETCURRENTDIR(0, folder + 3);
    std::string pattern = folder;
    // A root folder already ends in a backslash ("C:\"); any other needs one before the pattern,
    // as in "C:\MACROS\*.MAC".
    if (pattern.back() != '\\')
        pattern += '\\';
    pattern += "*.MAC";
    std::string paths;
    FINDRECORD found{};
    for (WORD mode = FILES_FIRST; LVFILESDIR(pattern.c_str(), mode, SEARCH_MASK, &found) == 1; mode = FILES_NEXT) {
        if (found.attribute() != ATTR_ARCHIVE_ONLY)
            continue;
        SEARCHSTATE state{};
        // The files are opened in the middle of a folder search, so the search state is put aside
        // here and restored before FILES_NEXT continues from it.
        LVSAVEDTA(&state);
        // Cuts the five characters "*.MAC" off the pattern, which leaves the folder with its
        // backslash.
        const std::string path = pattern.substr(0, pattern.size() - 5) + found.name();
        if (path.size() < PATH_SIZE && macro_file_signature_ok(path.c_str()) && !already_assigned(number, path)) {
            paths += path;
            paths += '\0';
            const std::string shown = macro_file_title(path.c_str()).value_or(path);
            // Index -1 appends without sorting, so list box positions equal the order of the paths
            // in the block; OK relies on this to turn the selection into a path.
            SendDlgItemMessage(dialog, ID_MACRO_FILES, LB_INSERTSTRING, static_cast<WPARAM>(-1),
                               reinterpret_cast<LPARAM>(shown.c_str()));
        }
        LVRESTOREDTA(&state);
    }
    if (paths.empty())
        return 0;
    if (paths.size() + 1 > 0xFFFF)
        return -1;
    // The extra zeroed byte is the empty string at which candidates() stops.
    NEARPTR block = LOCALALLOCCHECKED(LMEM_FIXED | LMEM_ZEROINIT, static_cast<WORD>(paths.size() + 1));
    if (block == 0)
        return -1;
    std::memcpy(local_bytes(block).data(), paths.data(), paths.size());
    SetWindowWord(dialog, DIALOG_WORD_CHANGED, block);
    return static_cast<int>(candidates(dialog).size());
}

// The count byte and its keystrokes, two bytes each: a count of 2 gives 5 bytes. A count of 0 or
// above 7 gives no keys.
std::span<const uint8_t> dialog_keys() {
    auto bytes = local_bytes(key_buffer(), KEY_BUFFER_SIZE);
    if (bytes.empty() || bytes[0] == 0 || bytes[0] > 7)
        return {};
    return bytes.first(1 + 2 * static_cast<size_t>(bytes[0]));
}

}  // namespace

bool macro_signature_ok(const MacroReader& read) {
    // One byte more than is read, so strcmp finds a zero even when the file's 12 bytes hold none.
    uint8_t head[MACRO_SIGNATURE_SIZE + 1] = {};
    if (read(0, head, MACRO_SIGNATURE_SIZE) != MACRO_SIGNATURE_SIZE)
        return false;  // a file cut inside its signature
    return std::strcmp(reinterpret_cast<const char*>(head), MACRO_SIGNATURE) == 0;
}

std::optional<std::string> macro_title(const MacroReader& read) {
    uint8_t length[2];
    if (read(MACRO_SIGNATURE_SIZE, length, 2) != 2)
        return std::nullopt;
    // A stated length of 200 becomes 79. A file cut inside its title still gives the part that
    // could be read.
    const WORD n = std::min<WORD>(lv::ByteReader(length).u16le(0), MACRO_TITLE_SIZE - 1);
    char title[MACRO_TITLE_SIZE] = {};
    const WORD got = n != 0 ? read(MACRO_SIGNATURE_SIZE + 2, reinterpret_cast<uint8_t*>(title), n) : 0;
    if (got == 0)
        return std::nullopt;
    return std::string(title, std::min<WORD>(got, n));
}

bool macro_file_signature_ok(const char* path) {
    return with_file<bool>(path, [](const MacroReader& r) { return macro_signature_ok(r); }).value_or(false);
}

std::optional<std::string> macro_file_title(const char* path) {
    auto title = with_file<std::optional<std::string>>(path, [](const MacroReader& r) { return macro_title(r); });
    // The outer optional is empty when the file cannot be opened, the inner one when it has no
    // title; callers see no difference.
    return title ? *title : std::nullopt;
}

}  // namespace lv::keyboard

using namespace lv::keyboard;

WORD LVASSIGNMACROTOKEY(WORD number, HWND window, const char* path, WORD key_length, const BYTE* key_data) {
    if (path == nullptr || ADDKEYENTRY(1, number, path, key_length, key_data) == 0)
        return 0;
    // Looked up after the entry is added, so that macro_tail is the new entry. If ADDMENUENTRY
    // then gives 0, the macro stays in the list without an item.
    const AppRecord* r = app_record(number);
    return r != nullptr ? ADDMENUENTRY(1, number, window, r->macro_tail) : 0;
}

void LVASSIGNMACRODIALOG(WORD number, HWND owner, const char* folder) {
    char saved[PATH_SIZE] = {};
    saved[0] = static_cast<char>('A' + LVCURRENTDRIVE());
    saved[1] = ':';
    saved[2] = '\\';
    LVGETCURRENTDIR(0, saved + 3);
    // fill_list searches the current folder, so this is how `folder` reaches the dialog; null
    // keeps the current one.
    if (folder != nullptr)
        LVCHANGEDIRECTORY(folder);
    set_dialog_application(number);
    RUNLIBRARYDIALOG(owner, DIALOG_ASSIGN_MACRO, reinterpret_cast<FARPROC>(&LVASSIGNMACROPROC));
    LVCHANGEDIRECTORY(saved);
}

BOOL LVASSIGNMACROPROC(HWND dialog, WORD message, WPARAM wParam, LPARAM lParam) {
    const WORD number = GetWindowWord(dialog, DIALOG_WORD_NUMBER);
    if (message == WM_INITDIALOG) {
        const std::optional<WORD> started = begin_key_dialog(dialog);
        if (!started)
            return TRUE16;
        const WORD n = *started;
        const int listed = fill_list(dialog, n);
        if (listed > 0) {
            LVMAKEUNIQUEKEYSTROKE(0, n, local_bytes(key_buffer(), KEY_BUFFER_SIZE).data());
            SetDlgItemText(dialog, ID_MACRO_KEY_TEXT, key_text(dialog_keys()).c_str());
            SendDlgItemMessage(dialog, ID_MACRO_FILES, LB_SETCURSEL, 0, 0);
        } else {
            // Reached both when no file is listed (0) and when memory ran out (-1): without
            // candidates, neither a keystroke nor OK has a use.
            EnableWindow(GetDlgItem(dialog, ID_MACRO_KEYSTROKE), FALSE16);
            EnableWindow(GetDlgItem(dialog, IDOK), FALSE16);
        }
        return TRUE16;
    }
    if (message == WM_DESTROY) {
        free_dialog(dialog);
        return FALSE16;
    }
    if (message != WM_COMMAND)
        return FALSE16;
    const INT16 id = static_cast<INT16>(wParam);
    const WORD notification = static_cast<WORD>(static_cast<DWORD>(lParam) >> 16);
    if (id == IDOK) {
        const LRESULT selection = SendDlgItemMessage(dialog, ID_MACRO_FILES, LB_GETCURSEL, 0, 0);
        const auto paths = candidates(dialog);
        // Without a selection the list box answers with a negative value, and OK leaves the dialog
        // open.
        if (selection >= 0 && !paths.empty()) {
            const std::string& path = paths[std::min<size_t>(static_cast<size_t>(selection), paths.size() - 1)];
            const auto keys = dialog_keys();
            // `keys` points into the key buffer, so the assignment has to come before free_dialog.
            // The menu to extend belongs to the dialog's parent, not to the dialog.
            LVASSIGNMACROTOKEY(number, GetParent(dialog), path.c_str(), static_cast<WORD>(keys.size()),
                               keys.empty() ? nullptr : keys.data());
            free_dialog(dialog);
            EndDialog(dialog, 1);
        }
    } else if (id == IDCANCEL) {
        free_dialog(dialog);
        EndDialog(dialog, 1);
    } else if (id == ID_MACRO_KEYSTROKE && notification == 0) {
        auto bytes = local_bytes(key_buffer(), KEY_BUFFER_SIZE);
        if (!bytes.empty()) {
            bytes[0] = 1;  // check conflicts
            // The keystroke dialog empties the buffer as it opens, so the text follows it even
            // after Cancel: what is shown is what will be assigned.
            RUNLIBRARYDIALOG(dialog, DIALOG_KEYSTROKE, reinterpret_cast<FARPROC>(&LVKEYSBOX));
            SetDlgItemText(dialog, ID_MACRO_KEY_TEXT, key_text(dialog_keys()).c_str());
        }
    }
    // Posted rather than sent, so the OK branch runs after this message has been handled and a
    // double click takes the same path as the button.
    if (id == ID_MACRO_FILES && notification == LBN_DBLCLK)
        PostMessage(dialog, WM_COMMAND, IDOK, 0);
    return TRUE16;
}
