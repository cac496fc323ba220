/*
 * Runs a dialog that shows a command's keys and help text, the command being picked in a list or
 * found by typing its keys. LVHELPSYSTEM leaves the application number and path in g_parameter,
 * and WM_INITDIALOG moves them into the dialog's window words, the path as a local heap copy that
 * the dialog owns. Both ways of picking end in show_command, which opens the help file, lets
 * read_help_entry check and split the entry, and closes the file again.
 */
#include "keyboard/help.h"
#include "core/resource_ids.h"

#include <cstring>

#include "controls/listings.h"
#include "core/error_report.h"
#include "core/texts.h"
#include "keyboard/app_records.h"
#include "keyboard/key_text.h"
#include "keyboard/keystroke.h"
#include "keyboard/local_records.h"
#include "keyboard/matching.h"
#include "keyboard/remap.h"
#include "platform/byte_io.h"
#include "platform/kernel/file_io.h"
#include "platform/kernel/local_heap.h"
#include "platform/kernel/open_file.h"
#include "platform/user/controls.h"
#include "platform/user/dialog.h"
#include "platform/user/message_box.h"
#include "platform/user/window.h"

namespace lv::keyboard {
namespace {

// Room for the path with its closing zero, so a path has at most 79 characters.
constexpr WORD PATH_SIZE = 80;

// The dialog parameter of LVHELPSYSTEM: the application number and the help file's path.
struct HelpParameter {
    WORD number = 0;
    const char* file = nullptr;
};
HelpParameter g_parameter;

// Shows entry `index` of the help file at `path` in the text lines; leaves them as they are
// when the file cannot be opened or has no such entry.
void show_entry(HWND dialog, WORD index, const char* path) {
    OFSTRUCT of{};
    // OF_PROMPT asks the user about a file that is not found, and OF_CANCEL lets them give up,
    // which ends here as HFILE_ERROR.
    HFILE file = OpenFile(path, &of, OF_READ | OF_PROMPT | OF_CANCEL);
    if (file == HFILE_ERROR)
        return;
    auto lines = read_help_entry(
        [file](WORD offset, uint8_t* out, WORD count) -> WORD {
            if (_llseek(file, offset, SEEK_FROM_START) < 0)
                return 0;
            const WORD got = _lread(file, out, count);
            return got == 0xFFFF ? 0 : got;
        },
        index);
    _lclose(file);
    if (!lines)
        return;
    // Every line is written: an entry with 2 lines fills controls 11 and 12 and blanks 13 to 23,
    // so no text of the previous command stays.
    for (WORD k = 0; k < HELP_LINES; ++k)
        SetDlgItemText(dialog, static_cast<INT16>(ID_HELP_FIRST_LINE + k),
                       k < lines->size() ? (*lines)[k].c_str() : "");
}

// Shows command position `index` (from 0): its keys in 900 and 901 and its help entry.
void show_command(HWND dialog, WORD number, WORD index, const char* path) {
    const KeySequences s = key_sequences(item_keys(number, index));
    SetDlgItemText(dialog, ID_MAIN_TEXT, key_text(s.main).c_str());
    SetDlgItemText(dialog, ID_ALTERNATE_TEXT, key_text(s.alternate).c_str());
    show_entry(dialog, index, path);
}

const char* dialog_path(HWND dialog) {
    auto bytes = local_bytes(GetWindowWord(dialog, DIALOG_WORD_CHANGED));
    return bytes.empty() ? "" : reinterpret_cast<const char*>(bytes.data());
}

void free_path(HWND dialog) {
    // Clearing the word makes a second call harmless: Ok frees the path, and the WM_DESTROY that
    // follows finds 0.
    if (NEARPTR p = GetWindowWord(dialog, DIALOG_WORD_CHANGED); p != 0) {
        LocalFree(p);
        SetWindowWord(dialog, DIALOG_WORD_CHANGED, 0);
    }
}

// "By KeyStroke": the keys typed in the Define Keystroke dialog select their command.
void find_by_keystroke(HWND dialog, WORD number) {
    NEARPTR sequence = LOCALALLOCCHECKED(LMEM_FIXED | LMEM_ZEROINIT, KEY_BUFFER_SIZE);
    if (sequence == 0)
        return;
    const NEARPTR outer = key_buffer();
    set_key_buffer(sequence);
    const INT16 done = RUNLIBRARYDIALOG(dialog, DIALOG_KEYSTROKE, reinterpret_cast<FARPROC>(&LVKEYSBOX));
    if (done == 1) {
        INT16 command = -1;
        const WORD r = FINDKEYCONFLICT(number, local_bytes(sequence, KEY_BUFFER_SIZE), &command);
        if (r == MATCH_COMPLETE && command >= 0) {
            // LB_SETCURSEL sends no LBN_SELCHANGE, so the command has to be shown by a direct
            // call.
            show_command(dialog, number, static_cast<WORD>(command), dialog_path(dialog));
            SendDlgItemMessage(dialog, ID_ITEMS, LB_SETCURSEL, static_cast<WPARAM>(command), 0);
        } else {
            char text[LOAD_STRING_MAX + 1] = {}, caption[LOAD_STRING_MAX + 1] = {};
            LVLOADSTRING(STR_KEYSTROKE_NOT_DEFINED, text, LOAD_STRING_MAX);
            LVLOADSTRING(STR_CAPTION_LORVANE, caption, LOAD_STRING_MAX);
            MessageBox(dialog, text, caption, MB_ICONHAND);
        }
    }
    // Put back before the block is freed, so that the shared key buffer is not left pointing at
    // freed memory.
    set_key_buffer(outer);
    LocalFree(sequence);
}

}  // namespace

std::optional<std::vector<std::string>> read_help_entry(const HelpReader& read, WORD index) {
    uint8_t word[2];
    if (read(0, word, 2) != 2)
        return std::nullopt;
    const WORD n = lv::ByteReader(word).u16le(0);
    // With N = 5 the indexes 0 to 3 pass; N = 1 has no entry at all.
    if (n == 0 || index >= n - 1)
        return std::nullopt;
    uint8_t bounds[4];
    // Entry 2 has its start at byte 6 and its end at byte 8, so one read of 4 bytes takes both.
    if (read(static_cast<WORD>(2 + 2 * index), bounds, 4) != 4)
        return std::nullopt;
    lv::ByteReader r(bounds);
    const INT16 start = static_cast<INT16>(r.u16le(0)), end = static_cast<INT16>(r.u16le(2));
    // With N = 5 the table ends at 12, so a start of 11 is refused; so is a start of 0x8000 or
    // more, which is negative as INT16.
    const long table_end = 2 + 2L * n;
    if (start < table_end || end < start)
        return std::nullopt;
    const WORD size = static_cast<WORD>(end - start);
    std::vector<uint8_t> block(size + 1u, 0);  // zero-filled: the last line ends in the block
    if (size != 0 && read(static_cast<WORD>(start), block.data(), size) != size)
        return std::nullopt;
    std::vector<std::string> lines;
    // The 5 bytes "ab", 0, 0, "c" give "ab", an empty line and "c", with `at` going 0, 3, 4, 6;
    // the extra zero ends the "c". An entry of size 0 gives no lines, which is still a success and
    // blanks the text.
    for (size_t at = 0; at < size && lines.size() < HELP_LINES;) {
        const char* text = reinterpret_cast<const char*>(block.data() + at);
        lines.emplace_back(text);
        at += lines.back().size() + 1;
    }
    return lines;
}

}  // namespace lv::keyboard

using namespace lv::keyboard;

INT16 LVHELPSYSTEM(WORD number, HWND owner, const char* file) {
    // The path is not copied yet, so `file` must stay valid until WM_INITDIALOG has run.
    g_parameter = {number, file};
    return RUNLIBRARYDIALOG(owner, DIALOG_HELP, reinterpret_cast<FARPROC>(&LVHELPPROC));
}

BOOL LVHELPPROC(HWND dialog, WORD message, WPARAM wParam, LPARAM lParam) {
    const WORD number = GetWindowWord(dialog, DIALOG_WORD_NUMBER);
    if (message == WM_INITDIALOG) {
        const HelpParameter p = g_parameter;
        g_parameter = {};
        const size_t length = p.file != nullptr ? std::strlen(p.file) : 0;
        NEARPTR path = length < PATH_SIZE ? LOCALALLOCCHECKED(LMEM_FIXED | LMEM_ZEROINIT, PATH_SIZE) : 0;
        if (path == 0) {
            EndDialog(dialog, 0);
            return TRUE16;
        }
        std::memcpy(local_bytes(path).data(), p.file, length);
        // Both words are set before the first show_command, as dialog_path reads the path from
        // there.
        SetWindowWord(dialog, DIALOG_WORD_NUMBER, p.number);
        SetWindowWord(dialog, DIALOG_WORD_CHANGED, path);
        LVFILLCOMMANDLIST(dialog, 3, p.number, ID_ITEMS);
        SendDlgItemMessage(dialog, ID_ITEMS, LB_SETCURSEL, 0, 0);
        show_command(dialog, p.number, 0, dialog_path(dialog));
        return TRUE16;
    }
    // Covers a dialog that goes away without Ok.
    if (message == WM_DESTROY) {
        free_path(dialog);
        return FALSE16;
    }
    if (message != WM_COMMAND)
        return FALSE16;
    const INT16 id = static_cast<INT16>(wParam);
    const WORD notification = static_cast<WORD>(static_cast<DWORD>(lParam) >> 16);
    if (id == IDOK) {
        free_path(dialog);
        EndDialog(dialog, 1);
    } else if (id == ID_BY_KEYSTROKE && notification == 0) {
        find_by_keystroke(dialog, number);
    } else if (id == ID_ITEMS && notification == LBN_SELCHANGE) {
        const LRESULT selection = SendDlgItemMessage(dialog, ID_ITEMS, LB_GETCURSEL, 0, 0);
        if (selection >= 0)
            show_command(dialog, number, static_cast<WORD>(selection), dialog_path(dialog));
    }
    return TRUE16;
}

namespace lv::keyboard {

void forget_help_parameter() { g_parameter = {}; }

}  // namespace lv::keyboard
