// The Move/Copy dialog: its procedure, the reading and checking of the two name fields, the
// judgement of each pair of kinds, the operation itself and the upkeep of the two file lists.
#include "fileops/move_copy.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "apps/run_programs.h"
#include "controls/icons.h"
#include "controls/listings.h"
#include "controls/name_text.h"
#include "controls/picture_controls.h"
#include "core/error_report.h"
#include "core/string_utils.h"
#include "disk/path_pieces.h"
#include "platform/kernel/ansi_string.h"
#include "platform/kernel/local_heap.h"
#include "platform/user/dialog.h"
#include "platform/user/window.h"

using namespace lv::controls;

namespace {

constexpr WORD FROM_SET = 0;
constexpr WORD TO_SET = 1;
constexpr WORD SEARCH_ORDINARY_FILES = ATTR_ARCHIVE;  // 20h: no hidden or system files, no folders
constexpr WORD LOOK_UP_ATTRIBUTE = 0xFFFF;
constexpr size_t NAME_SIZE = LISTING_NAME_SIZE;

// The library's own file operations, and the ones the dialog calls now.
constexpr lv::fileops::FileOperations OWN_OPERATIONS{LVCOPYFILE,   LVCOPYFOLDER, LVMOVEFILE,
                                                     LVMOVEFOLDER, LVREMOVEFILE, LVDELETEFOLDER};
lv::fileops::FileOperations g_operations = OWN_OPERATIONS;

// A drive letter, a colon and at most a backslash.
bool is_root(const char* s) {
    size_t n = std::strlen(s);
    return n >= 2 && n <= 3 && s[1] == ':' && (n == 2 || s[2] == '\\');
}

char current_drive_letter() { return static_cast<char>('A' + LVCURRENTDRIVE()); }

// `folder`, a backslash unless it ends with one, and `name`, into `out`.
void join(char* out, const char* folder, const char* name) {
    char joined[NAME_SIZE];
    copy_text(joined, sizeof joined, folder);
    if (!ends_with_backslash(joined))
        append_text(joined, sizeof joined, "\\");
    append_text(joined, sizeof joined, name);
    copy_text(out, NAME_SIZE, joined);
}

void field_text(HWND dialog, WORD field, char* out) {
    out[0] = 0;
    GetDlgItemText(dialog, static_cast<INT16>(field), out, NAME_FIELD_MAX + 1);
}

void upper_path(HWND dialog, WORD set, char* out) {
    LVGETPATHFROMLIST(dialog, out, set);
    AnsiUpper(out);
}

// A name counted from the root of the current drive when it has a backslash but no drive.
void with_current_drive(char* name) {
    char full[NAME_SIZE] = {current_drive_letter(), ':', 0};
    if (name[0] != '\\')
        append_text(full, sizeof full, "\\");
    append_text(full, sizeof full, name);
    copy_text(name, NAME_SIZE, full);
}

// Whether `a` begins with the first `n` characters of `b` (n at least 1).
bool same_start(const char* a, const char* b, size_t n) {
    return LVSTRNCMP(a, b, static_cast<WORD>(std::max<size_t>(n, 1))) == 0;
}

int show(HWND owner, WORD id, WORD style = MB_ICONHAND) {
    return REPORTMESSAGE(owner, id, MessageCaption::Lorvane, style);
}
int show(HWND owner, WORD id, const char* name, WORD style = MB_ICONHAND) {
    return REPORTMESSAGE(owner, id, MessageCaption::Lorvane, style, name);
}

INT16 missing_operation() { return -1; }

// The result of one move, with the dialog's own messages for a move that failed (-1) or that
// copied but could not remove the source (-6).
INT16 move_one(HWND dialog, const char* source, const char* target, const FINDRECORD* found, bool file) {
    INT16 r;
    if (file)
        r = g_operations.move_file ? g_operations.move_file(source, target, found) : missing_operation();
    else
        r = g_operations.move_folder ? g_operations.move_folder(source, target) : missing_operation();
    if (r == -1)
        show(dialog, STR_CANNOT_MOVE, source);
    else if (r == -6)
        show(dialog, STR_NOT_ERASED, source);
    return r;
}

INT16 copy_one(const char* source, const char* target, const FINDRECORD* found, bool file) {
    if (file)
        return g_operations.copy_file ? g_operations.copy_file(source, target, found, 0) : missing_operation();
    return g_operations.copy_folder ? g_operations.copy_folder(1, source, target, 0) : missing_operation();
}

// Empties and refills the file list of `set` from the path it shows; false when that failed
// (the out-of-memory box owned by the dialog has then been shown).
bool refill(HWND dialog, WORD set) {
    char path[NAME_SIZE];
    LVGETPATHFROMLIST(dialog, path, set);
    const WORD list = static_cast<WORD>(LISTING_FILE_LIST + set);
    SendDlgItemMessage(dialog, static_cast<INT16>(list), BLM_RESETCONTENT, 0, 0);
    if (FILLFILELIST(dialog, path, 0, nullptr, list, 0, 1))
        return true;
    LVOUTOFMEMORYMESSAGE(dialog);
    return false;
}

// Every ordinary file the pattern `source` matches, moved or copied into the folder `target`
// names; each failure is reported and the rest still go. The result of the last file.
INT16 perform_pattern(HWND dialog, WORD command, const char* source, const char* target, char* from, char* to) {
    copy_text(from, NAME_SIZE, source);
    if (char* at = LVGETPATHFROMFILE(from, nullptr))
        at[1] = 0;
    else
        from[0] = 0;
    copy_text(to, NAME_SIZE, target);
    if (has_wildcards(to)) {
        if (char* at = std::strrchr(to, '\\'))
            at[1] = 0;
    } else if (!ends_with_backslash(to)) {
        append_text(to, NAME_SIZE, "\\");
    }
    const size_t from_end = std::strlen(from), to_end = std::strlen(to);
    INT16 r = 0;
    FINDRECORD found{};
    for (WORD mode = FILES_FIRST; LVFILESDIR(source, mode, SEARCH_ORDINARY_FILES, &found); mode = FILES_NEXT) {
        std::string name = found.name();
        if (name.empty() || name[0] == '.')
            continue;
        append_text(from, NAME_SIZE, name.c_str());
        append_text(to, NAME_SIZE, name.c_str());
        SEARCHSTATE state;
        LVSAVEDTA(&state);
        r = command == MOVE_BUTTON ? move_one(dialog, from, to, &found, true) : copy_one(from, to, &found, true);
        LVRESTOREDTA(&state);
        from[from_end] = 0;
        to[to_end] = 0;
    }
    if (r == 0 && ((command == MOVE_BUTTON && !refill(dialog, FROM_SET)) || !refill(dialog, TO_SET)))
        r = -1;
    return r;
}

// Judges the pair of kinds and asks what has to be asked; false when the pair is refused or
// the user said No (the messages have been shown). May complete the target name.
bool judge_pair(HWND dialog, WORD command, INT16 s, INT16 t, const char* source, char* target) {
    if (lstrcmp(source, target) == 0) {
        show(dialog, STR_OVER_ITSELF, source);
        return false;
    }
    if (t == NAME_FILE && s != NAME_FILE) {
        show(dialog, s == NAME_FOLDER ? STR_FOLDER_INTO_FILE : STR_MANY_INTO_FILE);
        return false;
    }
    const bool move = command == MOVE_BUTTON;
    if (s == NAME_FILE && t == NAME_FILE) {
        if (!move)
            return true;
        if (CHECKPROGRAMRUNNING(target, STR_VERB_REPLACE))
            return false;
        if (show(dialog, STR_REPLACE_FILE, target, MB_YESNO | MB_ICONQUESTION) != IDYES)
            return false;
        INT16 removed = g_operations.remove_file ? g_operations.remove_file(target) : missing_operation();
        if (removed != 0) {
            show(dialog, STR_CANNOT_MOVE, source);
            return false;
        }
        return true;
    }
    if (s == NAME_FILE && t == NAME_FOLDER) {
        join(target, target, LVGETFILEFROMPATH(nullptr, source));
        AnsiUpper(target);
        return true;
    }
    if (s == NAME_FILE && t == NAME_NEW) {
        if (is_root(target)) {
            char drive[4] = {target[0], ':', 0};
            join(target, drive, LVGETFILEFROMPATH(nullptr, source));
        }
        return true;
    }
    if (s == NAME_FOLDER && t == NAME_NEW) {
        if (is_root(target)) {
            char drive[4] = {target[0], ':', 0};
            join(target, drive, LVGETFILEFROMPATH(nullptr, source));
        }
        if (same_start(source, target, std::strlen(source) - 1)) {
            REPORTMESSAGE(dialog, STR_CANNOT_MOVE_COPY_TO, MessageCaption::Lorvane, MB_ICONHAND, source, target);
            return false;
        }
        return true;
    }
    if (s == NAME_FOLDER && t == NAME_FOLDER && move) {
        if (show(dialog, STR_REPLACE_FOLDER, target, MB_YESNO | MB_ICONQUESTION) != IDYES)
            return false;
        INT16 deleted = g_operations.delete_folder ? g_operations.delete_folder(target, 0) : missing_operation();
        if (deleted < 0) {
            show(dialog, STR_CANNOT_MOVE, source);
            return false;
        }
    }
    return true;
}

// After a done operation: the new entry shows in the To list when the target lies in its
// folder; a moved entry leaves the From list; the fields are emptied (a copy keeps the Source).
void after_done(HWND dialog, WORD command, const char* source, const char* target) {
    char path[NAME_SIZE];
    upper_path(dialog, TO_SET, path);
    if (same_start(target, path, std::strlen(path) - 1))
        UPDATELISTENTRY(dialog, 1, TARGET_FIELD, SOURCE_FIELD, TO_SET);
    if (command == MOVE_BUTTON) {
        upper_path(dialog, FROM_SET, path);
        if (same_start(source, path, std::strlen(path) - 1))
            UPDATELISTENTRY(dialog, 0, SOURCE_FIELD, TARGET_FIELD, FROM_SET);
        SetDlgItemText(dialog, SOURCE_FIELD, "");
    }
    SetDlgItemText(dialog, TARGET_FIELD, "");
}

// One press of Move or Copy, with the two working names.
void move_or_copy(HWND dialog, WORD command, char* source, char* target) {
    const INT16 s = READNAMEFIELD(dialog, source, SOURCE_FIELD);
    if (s == FIELD_ERROR)
        return;
    const INT16 t = READNAMEFIELD(dialog, target, TARGET_FIELD);
    if (t == FIELD_ERROR)
        return;
    AnsiUpper(source);
    AnsiUpper(target);
    if (!judge_pair(dialog, command, s, t, source, target))
        return;
    const WORD file = s == NAME_FILE || s == NAME_PATTERN;
    const INT16 r = PERFORMMOVECOPY(dialog, command, source, target, file);
    if (r == 0)
        after_done(dialog, command, source, target);
    if (command == MOVE_BUTTON && !file) {
        char path[NAME_SIZE];
        upper_path(dialog, TO_SET, path);
        if (same_start(source, path, std::strlen(source) - 1) && !refill(dialog, FROM_SET))
            EndDialog(dialog, 0);
    }
}

void on_move_or_copy(HWND dialog, WORD command) {
    HLOCAL source = LOCALALLOCCHECKED(LMEM_FIXED, NAME_SIZE);
    HLOCAL target = source ? LOCALALLOCCHECKED(LMEM_FIXED, NAME_SIZE) : 0;
    if (!target) {
        if (source)
            LocalFree(source);
        EndDialog(dialog, 1);
        return;
    }
    move_or_copy(dialog, command, static_cast<char*>(lv::kernel::local_ptr(source)),
                 static_cast<char*>(lv::kernel::local_ptr(target)));
    LocalFree(target);
    LocalFree(source);
}

WORD set_of_control(WORD id) {
    for (WORD base : {LISTING_DRIVE_MENU, LISTING_FOLDER_MENU, LISTING_FILE_LIST})
        if (id == base || id == base + 1)
            return static_cast<WORD>(id - base);
    return 0;
}

}  // namespace

namespace lv::fileops {

const FileOperations& file_operations() { return g_operations; }
void set_file_operations(const FileOperations& operations) { g_operations = operations; }

void restore_file_operations() { g_operations = OWN_OPERATIONS; }

}  // namespace lv::fileops

INT16 READNAMEFIELD(HWND dialog, char* buffer, WORD field) {
    const bool source = field == SOURCE_FIELD;
    const WORD set = source ? FROM_SET : TO_SET;
    char text[NAME_SIZE];
    field_text(dialog, field, text);
    AnsiUpper(text);
    if (std::strpbrk(text, "\\:")) {
        copy_text(buffer, NAME_SIZE, text);
        if (text[1] != ':')
            with_current_drive(buffer);
    } else {
        char path[NAME_SIZE];
        LVGETPATHFROMLIST(dialog, path, set);
        char name[NAME_SIZE];
        if (text[0] || source) {
            copy_text(name, sizeof name, text);
        } else {
            char other[NAME_SIZE];
            field_text(dialog, SOURCE_FIELD, other);
            AnsiUpper(other);
            copy_text(name, sizeof name, LVGETFILEFROMPATH(nullptr, other));
        }
        join(buffer, path, name);
    }
    INT16 kind = CLASSIFYNAME(dialog, buffer, set);
    WORD error = 0;
    // An empty Source field names the listed folder with a backslash after it: no source at all.
    const bool no_source = source && !text[0];
    if (kind == NAME_INVALID || no_source || std::strchr(buffer, ' ') || buffer[0] == '.')
        error = source ? STR_BAD_SOURCE : STR_BAD_TARGET;
    else if (source && buffer[1] == ':' && std::strlen(buffer) <= 3)
        error = STR_ROOT_SOURCE;
    else if (source && (kind == NAME_NO_USABLE_DISK || kind == NAME_NEW))
        error = STR_CANNOT_FIND;
    else if (!source && kind == NAME_NO_USABLE_DISK) {
        buffer[2] = 0;
        error = STR_CANNOT_FIND;
    } else if (!source && kind == NAME_FOLDER && is_root(buffer))
        kind = NAME_NEW;
    else if (has_wildcards(buffer))
        kind = NAME_PATTERN;
    if (!error)
        return kind;
    show(dialog, error, buffer);
    SetFocus(GetDlgItem(dialog, static_cast<INT16>(field)));
    return FIELD_ERROR;
}

INT16 PERFORMMOVECOPY(HWND dialog, WORD command, char* source, char* target, WORD file) {
    HLOCAL a = LOCALALLOCCHECKED(LMEM_FIXED, NAME_SIZE);
    HLOCAL b = a ? LOCALALLOCCHECKED(LMEM_FIXED, NAME_SIZE) : 0;
    if (!b) {
        if (a)
            LocalFree(a);
        return -1;
    }
    INT16 r;
    if (!has_wildcards(source))
        r = command == MOVE_BUTTON ? move_one(dialog, source, target, nullptr, file != 0)
                                   : copy_one(source, target, nullptr, file != 0);
    else
        r = perform_pattern(dialog, command, source, target, static_cast<char*>(lv::kernel::local_ptr(a)),
                            static_cast<char*>(lv::kernel::local_ptr(b)));
    LocalFree(b);
    LocalFree(a);
    return r == 0 ? 0 : -1;
}

WORD UPDATELISTENTRY(HWND dialog, WORD add, WORD field, WORD other_field, WORD set) {
    char path[NAME_SIZE];
    LVGETPATHFROMLIST(dialog, path, set);
    char name[NAME_SIZE];
    field_text(dialog, field, name);
    if (!name[0]) {
        char other[NAME_SIZE];
        field_text(dialog, other_field, other);
        join(name, path, LVGETFILEFROMPATH(nullptr, other));
    }
    AnsiUpper(name);
    if (std::strpbrk(name, ":\\")) {
        if (name[0] == '\\')
            with_current_drive(name);
        char folder[NAME_SIZE] = "";
        LVGETPATHFROMFILE(name, folder);
        char shown[NAME_SIZE];
        copy_text(shown, sizeof shown, path);
        AnsiUpper(shown);
        if (lstrcmp(folder, shown) != 0)
            return 0;
        char last[NAME_SIZE];
        copy_text(last, sizeof last, LVGETFILEFROMPATH(nullptr, name));
        copy_text(name, sizeof name, last);
    }
    const INT16 list = static_cast<INT16>(LISTING_FILE_LIST + set);
    for (WORD i = 0;; ++i) {
        char text[256] = "";
        if (SendDlgItemMessage(dialog, list, BLM_GETTEXT, i, reinterpret_cast<LPARAM>(text)) == -1)
            break;
        if (lstrcmp(text, name) != 0)
            continue;
        if (!add) {
            SendDlgItemMessage(dialog, list, BLM_DELETEITEM, i, 0);
            return 1;
        }
        return 0;
    }
    if (!add)
        return 0;
    char full[NAME_SIZE];
    join(full, path, name);
    WORD kind = 0;
    WORD icon = LVGETICONIDFROMNAME(&kind, full, LOOK_UP_ATTRIBUTE, 0);
    bool own = kind == KIND_WINDOWS_PROGRAM && icon != KIND_WINDOWS_PROGRAM;
    SendDlgItemMessage(dialog, list, own ? BLM_ADDITEMBYHANDLE : BLM_ADDITEMBYID, icon, reinterpret_cast<LPARAM>(name));
    SendDlgItemMessage(dialog, list, BLM_REDRAW, 0, 0);
    return 1;
}

extern "C" BOOL LVMOVECOPYPROC(HWND dialog, WORD message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
        // Both sides show the current drive and folder with all files.
        if (!LVINITDISKINTERFASE(dialog, 0, FROM_SET, TO_SET))
            EndDialog(dialog, 0);
        return 1;
    }
    if (message != WM_COMMAND)
        return 0;
    const WORD id = wParam;
    if (id == IDCANCEL)
        EndDialog(dialog, 1);
    else if (id == MOVE_BUTTON || id == COPY_BUTTON)
        on_move_or_copy(dialog, id);
    if (!LVPROCESSDISKINPUT(dialog, id, HIWORD(static_cast<uint32_t>(lParam)), 0, set_of_control(id))) {
        LVOUTOFMEMORYMESSAGE(dialog);
        EndDialog(dialog, 0);
    }
    return 1;
}

extern "C" INT16 LVMOVECOPY(HWND owner) {
    LVDLGREGISTERCLASS();
    return RUNLIBRARYDIALOG(owner, DIALOG_MOVE_COPY, reinterpret_cast<FARPROC>(LVMOVECOPYPROC));
}
