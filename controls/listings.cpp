// The listing sets: filling a set's drive menu, folder menu and file list, classifying a name
// typed or picked in it, and acting on the notifications its controls send.
#include "controls/listings.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "controls/icons.h"
#include "controls/name_text.h"
#include "controls/picture_controls.h"
#include "controls/wait_box.h"
#include "core/error_report.h"
#include "core/library_instance.h"
#include "disk/dos_primitives.h"
#include "disk/drives.h"
#include "disk/path_pieces.h"
#include "platform/kernel/ansi_string.h"
#include "platform/kernel/module.h"
#include "platform/kernel/resource.h"
#include "platform/user/dialog.h"
#include "platform/user/message_queue.h"
#include "platform/user/paint.h"
#include "platform/user/window.h"

using namespace lv::controls;

namespace {

// The first pass of list_entries needs folders and files together; the second leaves the folder
// bit out, because it adds what it finds as a file without testing for folders.
constexpr WORD SEARCH_FOLDERS_AND_FILES = ATTR_FOLDER | ATTR_ARCHIVE;  // 30h
constexpr WORD SEARCH_FILES = ATTR_ARCHIVE | ATTR_READ_ONLY;           // 21h
constexpr const char* ALL_FILES = "*.*";
// A bmenu or blistbox text read back whole: every text the listings add is far shorter.
constexpr size_t CONTROL_TEXT_SIZE = 256;

// The control ids of one listing set. Each is a base id plus the set number, so the ids of one
// kind of control are consecutive across the sets, and ONMENUPICK recognises the menus by those
// ranges.
struct SetIds {
    WORD drive_menu, folder_menu, list, field;
};

SetIds set_ids(WORD set) {
    return {static_cast<WORD>(LISTING_DRIVE_MENU + set), static_cast<WORD>(LISTING_FOLDER_MENU + set),
            static_cast<WORD>(LISTING_FILE_LIST + set), static_cast<WORD>(LISTING_NAME_FIELD + set)};
}

char upper(char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; }
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool usable_type(WORD type) { return type == DISK_DISKETTE || type == DISK_FIXED || type == DISK_NETWORK; }

// Drive numbers start at 0 for A. A character that is no letter gives a number outside 0 to 25:
// the 0 of an empty drive menu becomes 191.
WORD drive_of_letter(char letter) { return static_cast<BYTE>(upper(letter) - 'A'); }

bool drive_usable(char letter) { return usable_type(LVGETDISKTYPE(drive_of_letter(letter), nullptr)); }

LRESULT send(HWND dialog, WORD id, WORD message, WPARAM wParam = 0, LPARAM lParam = 0) {
    return SendDlgItemMessage(dialog, static_cast<INT16>(id), message, wParam, lParam);
}

LPARAM text_param(const char* text) { return reinterpret_cast<LPARAM>(text); }

// Adds one item by icon id to `id` and, when not 0, to `id2`; false when a control refused it.
bool add_by_id(HWND dialog, WORD id, WORD id2, WORD icon, const char* text) {
    // When the first control refuses the item the second is not tried; when only the second
    // refuses, the first keeps it.
    if (send(dialog, id, BLM_ADDITEMBYID, icon, text_param(text)) == BLM_FAILED)
        return false;
    return !id2 || send(dialog, id2, BLM_ADDITEMBYID, icon, text_param(text)) != BLM_FAILED;
}

void redraw(HWND dialog, WORD id, WORD id2) {
    send(dialog, id, BLM_REDRAW);
    if (id2)
        send(dialog, id2, BLM_REDRAW);
}

// The text of item `index` of a picture control, cut to `size` bytes.
void item_text(HWND dialog, WORD id, WORD index, char* out, size_t size) {
    // The message carries no buffer size, so the text is received in a buffer large enough for a
    // whole item and cut afterwards. Starting it empty gives an empty result if the control writes
    // nothing.
    char text[CONTROL_TEXT_SIZE] = "";
    send(dialog, id, BLM_GETTEXT, index, reinterpret_cast<LPARAM>(text));
    copy_text(out, size, text);
}

// The drive letter the set's drive menu shows first (0 when it is empty).
char shown_drive(HWND dialog, const SetIds& ids) {
    // Item 0 is the set's drive because LVDLGBITMAPDRIVELIST adds the drives starting from the one
    // it is asked to show first.
    char text[CONTROL_TEXT_SIZE];
    item_text(dialog, ids.drive_menu, 0, text, sizeof text);
    return text[0];
}

// Makes the current path of the set its drive's current folder, so that coming back to the
// drive finds it again.
void keep_current_folder(HWND dialog, WORD set) {
    char path[LISTING_NAME_SIZE];
    LVGETPATHFROMLIST(dialog, path, set);
    // A root comes back from LVGETPATHFROMLIST as a bare C:, which to DOS means the current folder
    // of C; the backslash makes it the root.
    if (std::strlen(path) == 2)
        append_text(path, sizeof path, "\\");
    LVCHANGEDIRECTORY(path);
}

// Shows drive `letter` in the set's drive menu, making it the current drive when it is usable
// (the folder being left stays its drive's current folder). false when the menu refused an item.
bool show_drive(HWND dialog, const SetIds& ids, WORD set, char letter) {
    // This must run before the drive menu is emptied, since keep_current_folder reads the path
    // being left from the set's menus. An unusable drive is still shown, but the current drive
    // stays as it was.
    if (drive_usable(letter)) {
        keep_current_folder(dialog, set);
        LVSELECTCURRENTDRIVE(drive_of_letter(letter));
    }
    send(dialog, ids.drive_menu, BLM_RESETCONTENT);
    return LVDLGBITMAPDRIVELIST(dialog, static_cast<BYTE>(upper(letter)), ids.drive_menu, 0, 1, 0) != 0;
}

// Empties and refills the folder menu and the file list of a set with `folder`.
WORD list_folder(HWND dialog, const SetIds& ids, const char* folder, WORD programs_only, const char* pattern) {
    // FILLFOLDERMENU also makes the folder current. If it fails, the file list keeps its old
    // contents.
    send(dialog, ids.folder_menu, BLM_RESETCONTENT);
    if (!FILLFOLDERMENU(dialog, ids.folder_menu, 0, folder, 1))
        return 0;
    send(dialog, ids.list, BLM_RESETCONTENT);
    return FILLFILELIST(dialog, folder, programs_only, pattern, ids.list, 0, 1) ? 1 : 0;
}

// One file of FILLFILELIST's second pass into `list`: a Windows program with an icon of its own
// gets that icon (the control takes the handle), every other file the icon of its kind.
bool add_file(HWND dialog, WORD list, const char* full_name, const char* name, WORD attribute) {
    WORD kind = 0;
    WORD icon = LVGETICONIDFROMNAME(&kind, full_name, attribute, 0);
    // In mode 0 the result is an icon id unless the kind is a Windows program and the value
    // differs from that kind's own id; only then is it a handle, which needs the other message.
    bool own = kind == KIND_WINDOWS_PROGRAM && icon != KIND_WINDOWS_PROGRAM;
    return send(dialog, list, own ? BLM_ADDITEMBYHANDLE : BLM_ADDITEMBYID, icon, text_param(name)) != BLM_FAILED;
}

bool program_extension(const char* name) {
    // DOS names have a single dot, so the first one starts the extension. A name without a dot
    // passes as a program.
    const char* dot = std::strchr(name, '.');
    if (!dot)
        return true;
    for (WORD id : {STR_EXTENSION_EXE, STR_EXTENSION_BAT, STR_EXTENSION_COM}) {
        char ext[8];
        LVLOADSTRING(id, ext, sizeof ext - 1);
        if (lstrcmp(dot + 1, ext) == 0)
            return true;
    }
    return false;
}

// The two passes of FILLFILELIST over `search` (folder, backslash, "*.*"), whose file part
// begins at `file_part`. false when a control refused an item.
bool list_entries(HWND dialog, char* search, size_t file_part, WORD programs_only, const char* filter, WORD list,
                  WORD list2) {
    FINDRECORD found{};
    LONG files = 0;
    // The first pass runs over *.* whatever the filter is, so folders are listed even when the
    // pattern would not match them. It also counts the files for the wait box, unfiltered, so with
    // a filter the box may be told of more files than the second pass steps through.
    for (WORD mode = FILES_FIRST; LVFILESDIR(search, mode, SEARCH_FOLDERS_AND_FILES, &found); mode = FILES_NEXT) {
        std::string name = found.name();
        // This drops the . and .. entries that DOS reports in subfolders.
        if (name.empty() || name[0] == '.')
            continue;
        if (!(found.attribute() & ATTR_FOLDER)) {
            ++files;
            continue;
        }
        SEARCHSTATE state;
        // DOS keeps the position of a running search in the DTA. Adding an item can lead to other
        // disk work that overwrites it, so the state is saved around the call; otherwise
        // FILES_NEXT could go on with the wrong search.
        LVSAVEDTA(&state);
        bool added = add_by_id(dialog, list, list2, ICON_FOLDER, name.c_str());
        LVRESTOREDTA(&state);
        if (!added)
            return false;
    }
    if (files == 0)
        return true;

    HWND box = LVBEGINWAIT(dialog, GetDlgItem(dialog, static_cast<INT16>(list)), files, nullptr);
    if (filter) {
        search[file_part] = 0;
        append_text(search, LISTING_NAME_SIZE, filter);
    }
    bool ok = true;
    for (WORD mode = FILES_FIRST; ok && LVFILESDIR(search, mode, SEARCH_FILES, &found); mode = FILES_NEXT) {
        // The step is counted before the program test, so files that are passed over move the box
        // on as well.
        LVADDWAITAMOUNT(box, 1, nullptr);
        std::string name = found.name();
        if (programs_only && !program_extension(name.c_str()))
            continue;
        char full[LISTING_NAME_SIZE];
        copy_text(full, sizeof full, search);
        // The cut removes the pattern and keeps the folder with its backslash, ready for the found
        // name.
        full[file_part] = 0;
        append_text(full, sizeof full, name.c_str());
        SEARCHSTATE state;
        LVSAVEDTA(&state);
        // The second list gets its own lookup rather than the first one's icon: a control takes
        // over an icon handle it is given, so two lists cannot share one.
        ok = add_file(dialog, list, full, name.c_str(), found.attribute()) &&
             (!list2 || add_file(dialog, list2, full, name.c_str(), found.attribute()));
        LVRESTOREDTA(&state);
    }
    // A refused item ends the loop through ok instead of returning, so the wait box is closed on
    // both outcomes.
    LVENDWAIT(box);
    return ok;
}

// Cuts the last `levels` components off `path` (each at its last backslash or colon), stopping
// early when there is none.
void cut_components(char* path, WORD levels) {
    // C:\WORK\OLD cut by one level is C:\WORK, and by two it is C:, the form LVGETPATHFROMLIST
    // uses for a root. Further levels leave C: unchanged.
    for (WORD i = 0; i < levels; ++i) {
        char* at = LVGETPATHFROMFILE(path, nullptr);
        if (!at)
            break;
        // A cut at the colon keeps it: the root of a drive is its letter and colon.
        if (*at == ':')
            at[1] = 0;
        else
            *at = 0;
    }
}

}  // namespace

// Checks characters only, not the lengths of name and extension or the number of dots. Blanks,
// wildcards, colons and backslashes fail, so a path has to be reduced to its file part first. A
// null or empty name fails too.
extern "C" WORD LVTESTVALIDNAME(const char* name) {
    if (!name || !*name)
        return 0;
    static constexpr const char* OTHERS = "!#$%&'()-.<>@^_`{}~";
    for (const char* p = name; *p; ++p) {
        char c = upper(*p);
        bool ok = (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || (c != 0 && std::strchr(OTHERS, c) != nullptr);
        if (!ok)
            return 0;
    }
    return 1;
}

// Rebuilds the set's path from its controls: the letter and colon of the first drive item, then
// what the folder menu reports. The buffer must hold LISTING_NAME_SIZE bytes; an empty drive menu
// gives an empty path.
extern "C" void LVGETPATHFROMLIST(HWND dialog, char* buffer, WORD set) {
    if (!buffer)
        return;
    const SetIds ids = set_ids(set);
    char path[CONTROL_TEXT_SIZE];
    item_text(dialog, ids.drive_menu, 0, path, sizeof path);
    if (std::strlen(path) < 2) {
        buffer[0] = 0;
        return;
    }
    path[2] = '\\';
    path[3] = 0;
    send(dialog, ids.folder_menu, BLM_GETPATH, 0, reinterpret_cast<LPARAM>(path));
    // A length of 3 means a root, and its backslash is dropped. The path thus never ends in one,
    // and LVDLGUPDATELISTINGS can append a separator without looking.
    if (std::strlen(path) == 3)
        path[2] = 0;
    copy_text(buffer, LISTING_NAME_SIZE, path);
}

extern "C" WORD LVDLGBITMAPDRIVELIST(HWND dialog, WORD first, WORD menu, WORD menu2, WORD redraw_flag,
                                     WORD diskettes_only) {
    const WORD n = static_cast<BYTE>(LVDRIVECOUNT());
    HWND box = LVBEGINWAIT(dialog, GetDlgItem(dialog, static_cast<INT16>(menu)), n, nullptr);
    // A first of 0 means the current drive. A letter outside the drives present, including a
    // character below A, which wraps to a large number, falls back to the current drive.
    WORD start = first ? static_cast<WORD>(upper(static_cast<char>(first)) - 'A') : LVCURRENTDRIVE();
    if (n && start >= n)
        start = LVCURRENTDRIVE() % n;
    // The list wraps round so that the starting drive becomes item 0: with four drives and start 2
    // the order is C, D, A, B. shown_drive and LVGETPATHFROMLIST depend on this.
    for (WORD k = 0; k < n; ++k) {
        const WORD drive = static_cast<WORD>((start + k) % n);
        char text[DRIVE_TEXT_SIZE] = "";
        INT16 id = LVGETIDANDTEXTFORDRIVE(drive, text);
        bool shown = id != ICON_NONE && id != ICON_NO_SUCH_DRIVE;
        if (shown && diskettes_only)
            shown = id == ICON_DISKETTE_525 || id == ICON_NO_DISK || id == ICON_DISKETTE_35 ||
                    id == ICON_BACKUP_FIRST || id == ICON_BACKUP_OTHER;
        if (shown && !add_by_id(dialog, menu, menu2, static_cast<WORD>(id), text)) {
            LVENDWAIT(box);
            return 0;
        }
        // Drives that are not shown count as well, because the box was opened with the full number
        // of drives.
        LVADDWAITAMOUNT(box, 1, nullptr);
    }
    LVENDWAIT(box);
    if (redraw_flag)
        redraw(dialog, menu, menu2);
    return 1;
}

WORD FILLFOLDERMENU(HWND dialog, WORD menu, WORD menu2, const char* path, WORD redraw_flag) {
    char buffer[LISTING_NAME_SIZE];
    if (path) {
        copy_text(buffer, sizeof buffer, path);
        // To DOS a bare C: is the current folder of that drive, so the backslash is needed to move
        // to the root.
        if (std::strlen(buffer) == 2 && buffer[1] == ':')
            append_text(buffer, sizeof buffer, "\\");
        LVCHANGEDIRECTORY(buffer);
        // The menu is built from the path as it was given; the added backslash served only the
        // change of folder.
        copy_text(buffer, sizeof buffer, path);
    } else {
        LVGETCURRENTDIRECTORY(buffer);
    }
    char* first = std::strchr(buffer, '\\');
    if (first && first[1]) {
        // Works backwards, cutting each component off once it is added, and lowers the letters
        // that do not follow a backslash. C:\WORK\OLD gives Old, then Work, and the root is added
        // after the loop. ONMENUPICK relies on this deepest-first order: an item's index is the
        // number of levels to go up.
        for (char* p = buffer + std::strlen(buffer) - 1; p >= first; --p) {
            if (*p == '\\') {
                if (!add_by_id(dialog, menu, menu2, ICON_FOLDER_MENU, p + 1))
                    return 0;
                *p = 0;
            } else if (p[-1] != '\\') {
                *p = lower(*p);
            }
        }
    }
    const char* root = FETCHTEXT(0, STR_ROOT_FOLDER);
    if (!add_by_id(dialog, menu, menu2, ICON_FOLDER_MENU, root ? root : ""))
        return 0;
    if (redraw_flag)
        redraw(dialog, menu, menu2);
    return 1;
}

WORD FILLFILELIST(HWND dialog, const char* path, WORD programs_only, const char* pattern, WORD list, WORD list2,
                  WORD redraw_flag) {
    HCURSOR old_cursor = SetCursor(LoadCursor(0, IDC_WAIT));
    char search[LISTING_NAME_SIZE];
    const char* filter = nullptr;
    // A pattern that begins at a root or names a drive takes the place of path, and no filter is
    // set: D:\DOCS lists D:\DOCS\*.* in full. Any other pattern only restricts the files in the
    // folder.
    if (pattern && (pattern[0] == '\\' || (pattern[0] && pattern[1] == ':'))) {
        copy_text(search, sizeof search, pattern);
    } else {
        if (path)
            copy_text(search, sizeof search, path);
        else
            LVGETCURRENTDIRECTORY(search);
        filter = pattern;
    }
    if (!ends_with_backslash(search))
        append_text(search, sizeof search, "\\");
    const size_t file_part = std::strlen(search);
    append_text(search, sizeof search, ALL_FILES);
    // If *.* did not fit whole behind the folder, the length comes out short and the fill fails
    // instead of searching a cut path.
    bool ok = std::strlen(search) == file_part + std::strlen(ALL_FILES) &&
              list_entries(dialog, search, file_part, programs_only, filter, list, list2);
    // The cursor is put back before the outcome is tested, so a failure does not leave the
    // hourglass showing.
    SetCursor(old_cursor);
    if (!ok)
        return 0;
    if (redraw_flag)
        redraw(dialog, list, list2);
    return 1;
}

// Sorts a typed or picked name into one of the NAME_ kinds, using the disk where the text alone
// does not decide. The name must be writable, since leading blanks are removed from it in place
// when it is a file.
INT16 CLASSIFYNAME(HWND dialog, char* name, WORD set) {
    bool has_drive = false;
    if (name[0] && name[1] == ':') {
        if (!drive_usable(name[0]))
            return NAME_NO_USABLE_DISK;
        if (std::strlen(name) <= 3)
            return NAME_FOLDER;
        has_drive = true;
    }
    const char* dot = std::strchr(name, '.');
    // Names with a drive, a backslash or two dots in a row are searched as they stand. Others
    // count from the set's path: with C:\WORK shown, REPORT.TXT is looked up as
    // C:\WORK\REPORT.TXT.
    const bool complete = has_drive || std::strchr(name, '\\') || (dot && dot[1] == '.');
    char full[LISTING_NAME_SIZE];
    if (complete) {
        copy_text(full, sizeof full, name);
    } else {
        LVGETPATHFROMLIST(dialog, full, set);
        if (full[0] && !ends_with_backslash(full))
            append_text(full, sizeof full, "\\");
        append_text(full, sizeof full, name);
    }
    FINDRECORD found{};
    // A pattern that matches nothing ends as NAME_INVALID, not NAME_NEW, because the wildcards
    // fail the character test.
    if (!LVFILESDIR(full, FILES_FIRST, ATTR_ALL, &found))
        return LVTESTVALIDNAME(LVGETFILEFROMPATH(nullptr, name)) ? NAME_NEW : NAME_INVALID;
    if (found.attribute() & ATTR_FOLDER)
        return NAME_FOLDER;
    if (has_wildcards(name))
        return has_drive ? NAME_DRIVE_PATTERN : NAME_PATTERN;
    size_t blanks = std::strspn(name, " ");
    // The two ranges overlap, hence memmove; the added 1 carries the closing zero along.
    if (blanks)
        std::memmove(name, name + blanks, std::strlen(name + blanks) + 1);
    return NAME_FILE;
}

// Acts on a name typed or chosen in a set. CLASSIFYNAME decides what it is: a file or a new name
// is only reported back, while a folder or pattern is turned into a full path and the set is
// refilled from it.
extern "C" WORD LVDLGUPDATELISTINGS(HWND dialog, char* name, WORD programs_only, const char* pattern, WORD set) {
    if (!name || set >= LISTING_SETS)
        return LISTING_MOVED;
    const INT16 kind = CLASSIFYNAME(dialog, name, set);
    if (kind == NAME_FILE)
        return LISTING_IS_FILE;
    if (kind == NAME_NEW)
        return LISTING_NEW_NAME;
    // Invalid names and unusable disks end here with the listings untouched, although the result
    // is LISTING_MOVED.
    if (kind != NAME_FOLDER && kind != NAME_PATTERN && kind != NAME_DRIVE_PATTERN)
        return LISTING_MOVED;

    // The folder to list: the name itself, or for a pattern the part before its last separator
    // (the pattern after it then restricts the files); a relative one counts from the set's path.
    char folder[LISTING_NAME_SIZE];
    char name_pattern[LISTING_NAME_SIZE] = "";
    copy_text(folder, sizeof folder, name);
    if (kind != NAME_FOLDER) {
        // D:\DOCS\*.TXT splits into D:\DOCS and *.TXT, and D:*.TXT into D: and *.TXT. A plain
        // *.TXT leaves the folder empty, which the next step turns into the set's own path. The
        // pattern in the name replaces the caller's.
        char* separator = LVGETPATHFROMFILE(folder, nullptr);
        copy_text(name_pattern, sizeof name_pattern, separator ? separator + 1 : folder);
        if (separator && *separator == ':')
            separator[1] = 0;
        else if (separator)
            *separator = 0;
        else
            folder[0] = 0;
        pattern = name_pattern;
    }
    if (!(folder[0] && folder[1] == ':') && !(folder[0] == '\\')) {
        char relative[LISTING_NAME_SIZE];
        copy_text(relative, sizeof relative, folder);
        LVGETPATHFROMLIST(dialog, folder, set);
        if (relative[0]) {
            append_text(folder, sizeof folder, "\\");
            append_text(folder, sizeof folder, relative);
        }
    } else if (folder[0] == '\\') {
        // A path from the root, such as \DOCS, belongs to the drive the set shows, which need not
        // be the current drive of DOS.
        char from_root[LISTING_NAME_SIZE] = {shown_drive(dialog, set_ids(set)), ':', 0};
        append_text(from_root, sizeof from_root, folder);
        copy_text(folder, sizeof folder, from_root);
    }
    // The length is checked before any control is emptied, so a refused path leaves the set as it
    // was.
    if (std::strlen(folder) > LISTING_MAX_FOLDER_PATH) {
        REPORTMESSAGE(0, STR_PATH_TOO_LONG, MessageCaption::Lorvane, MB_SYSTEMMODAL | MB_ICONHAND);
        return LISTING_IS_FILE;
    }
    // The drive has to be switched before list_folder runs: show_drive saves the folder being
    // left, and reads it from the folder menu that list_folder empties.
    const SetIds ids = set_ids(set);
    // A folder of another drive: the drive menu follows, so that the path shown stays true.
    if (upper(folder[0]) != upper(shown_drive(dialog, ids)) && !show_drive(dialog, ids, set, folder[0]))
        return LISTING_IS_FILE;
    return list_folder(dialog, ids, folder, programs_only, pattern) ? LISTING_MOVED : LISTING_IS_FILE;
}

// Handles a pick in a drive or folder menu. Only the kind of menu is taken from id; the controls
// worked on are those of `set`. Both cases end in the shared refill of the folder menu and file
// list.
WORD ONMENUPICK(HWND dialog, WORD id, WORD programs_only, WORD set) {
    const SetIds ids = set_ids(set);
    char path[LISTING_NAME_SIZE] = "";
    // Left null for a drive pick, so the refill takes the current folder of the drive that
    // show_drive has just selected, which is where that drive was last left.
    const char* folder = nullptr;
    bool usable;
    if (id >= LISTING_DRIVE_MENU && id < LISTING_DRIVE_MENU + LISTING_SETS) {
        // The picked item is read before show_drive, which empties and reorders the menu.
        WORD picked = LOWORD(static_cast<uint32_t>(send(dialog, ids.drive_menu, BLM_GETPICKED)));
        char text[CONTROL_TEXT_SIZE];
        item_text(dialog, ids.drive_menu, picked, text, sizeof text);
        const char letter = text[0];
        usable = drive_usable(letter);
        if (!show_drive(dialog, ids, set, letter))
            return 0;
    } else if (id >= LISTING_FOLDER_MENU && id < LISTING_FOLDER_MENU + LISTING_SETS) {
        usable = drive_usable(shown_drive(dialog, ids));
        if (!usable) {
            // The shown drive can no longer be read, for instance after its diskette was taken
            // out. The drives are listed afresh from A, and the folder menu and file list are left
            // empty below.
            send(dialog, ids.drive_menu, BLM_RESETCONTENT);
            if (!LVDLGBITMAPDRIVELIST(dialog, 'A', ids.drive_menu, 0, 1, 0))
                return 0;
        } else {
            // The index of the picked item is the number of levels to climb. At C:\WORK\OLD the
            // items are Old, Work and the root, so index 1 gives C:\WORK and index 2 gives C:. The
            // path must be read before the folder menu is emptied.
            WORD levels = LOWORD(static_cast<uint32_t>(send(dialog, ids.folder_menu, BLM_GETPICKED)));
            LVGETPATHFROMLIST(dialog, path, set);
            cut_components(path, levels);
            folder = path;
        }
    } else {
        return 1;
    }
    send(dialog, ids.folder_menu, BLM_RESETCONTENT);
    send(dialog, ids.list, BLM_RESETCONTENT);
    if (!usable)
        return 1;
    // No pattern is passed on, so a pick ends an earlier restriction such as *.TXT and the full
    // list returns.
    if (!FILLFOLDERMENU(dialog, ids.folder_menu, 0, folder, 1) ||
        !FILLFILELIST(dialog, folder, programs_only, nullptr, ids.list, 0, 1))
        return 0;
    // A relative name left in the field would now count from the new folder, so it is cleared once
    // both refills have succeeded.
    SetDlgItemText(dialog, static_cast<INT16>(ids.field), "");
    return 1;
}

// Takes the notifications of a set's controls; 0 means a bad set number or a failed refill, 1
// anything else, including codes it does not act on. The id matters only for menu picks, as
// selections are read from the set's own list.
extern "C" WORD LVPROCESSDISKINPUT(HWND dialog, WORD id, WORD code, WORD programs_only, WORD set) {
    if (set >= LISTING_SETS)
        return 0;
    const SetIds ids = set_ids(set);
    if (code < BLN_SELCHANGE)
        return 1;
    if (code == BLN_SELCHANGE || code == BLN_CHOOSE) {
        WORD index = LOWORD(static_cast<uint32_t>(send(dialog, ids.list, BLM_GETSELECTION)));
        // FFFFh means that no item is selected.
        if (index == 0xFFFF)
            return 1;
        char text[LISTING_NAME_SIZE];
        item_text(dialog, ids.list, index, text, sizeof text);
        // A changed selection is only copied into the name field. A chosen item goes through
        // LVDLGUPDATELISTINGS, so a folder opens in place. The OK command is posted, not sent, so
        // that the dialog handles it after this notification has returned.
        if (code == BLN_SELCHANGE)
            SetDlgItemText(dialog, static_cast<INT16>(ids.field), text);
        else if (LVDLGUPDATELISTINGS(dialog, text, programs_only, nullptr, set) == LISTING_IS_FILE)
            PostMessage(dialog, WM_COMMAND, IDOK, 0);  // choosing a file acts as the OK button
        return 1;
    }
    if (code == BLN_MENUPICK)
        return ONMENUPICK(dialog, id, programs_only, set);
    return 1;
}

// Fills one or two sets from the current folder. Because set2 of 0 stands for no second set, set 0
// can only be passed as the first.
extern "C" WORD LVINITDISKINTERFASE(HWND dialog, WORD programs_only, WORD set, WORD set2) {
    if (set >= LISTING_SETS || set2 >= LISTING_SETS)
        return 0;
    const SetIds a = set_ids(set);
    const SetIds b = set_ids(set2);
    const bool two = set2 != 0;
    // With two sets, each item found goes to both controls in a single run over the disk. The
    // first fill that fails skips the rest, and no redraw is requested.
    return LVDLGBITMAPDRIVELIST(dialog, 0, a.drive_menu, two ? b.drive_menu : 0, 0, 0) &&
                   FILLFOLDERMENU(dialog, a.folder_menu, two ? b.folder_menu : 0, nullptr, 0) &&
                   FILLFILELIST(dialog, nullptr, programs_only, nullptr, a.list, two ? b.list : 0, 0)
               ? 1
               : 0;
}

// Runs a modal dialog from the library's resources. MakeProcInstance ties the procedure to the
// library's data segment, and the instance may be freed only after DialogBox returns, since the
// procedure is called through it until then.
INT16 RUNLIBRARYDIALOG(HWND owner, WORD template_id, FARPROC procedure) {
    FARPROC instance = MakeProcInstance(procedure, lv_library_instance());
    INT16 result = -1;
    if (instance) {
        result = DialogBox(lv_library_instance(), MAKEINTRESOURCE(template_id), owner, instance);
        FreeProcInstance(instance);
    }
    // A failed MakeProcInstance and a failed DialogBox both arrive here as -1, so a dialog
    // procedure must not end its dialog with that value.
    if (result == -1)
        LVOUTOFMEMORYMESSAGE(0);
    return result;
}
