/*
 * Asks the user for a file name in a modal dialog whose template is built in memory, and returns
 * the full path or nothing. The dialog procedure passes input from the drive menu, folder menu and
 * file list to the library, which does the navigation, and handles OK itself. The outcome travels
 * through one shared pointer to a request on the caller's stack, set just before the dialog runs
 * and cleared right after it. That pointer also marks the dialog as busy, so a nested call returns
 * nothing.
 */
#include "demo/file_dialog.h"

#include <cctype>
#include <cstring>

#include "controls/listings.h"
#include "controls/picture_controls.h"
#include "core/library_instance.h"
#include "platform/byte_io.h"
#include "platform/kernel/module.h"
#include "platform/ne_layout.h"
#include "platform/user/controls.h"
#include "platform/user/dialog.h"
#include "platform/user/message_box.h"
#include "platform/user/window.h"

namespace lv::demo {
namespace {

// The template, in dialog units. The listing set's ids are the library's; OK and Cancel the
// dialog manager's.
std::vector<uint8_t> dialog_template(const std::string& title) {
    ByteBuilder b;
    auto text = [&](const std::string& s) {
        for (char c : s)
            b.u8(static_cast<uint8_t>(c));
        b.u8(0);
    };
    b.u32le(WS_POPUP | WS_CAPTION | WS_VISIBLE);
    // The item count; it must equal the number of item() calls below, or the dialog manager reads
    // the template wrongly.
    b.u8(7);
    b.u16le(20);
    b.u16le(16);
    b.u16le(170);
    b.u16le(136);
    b.u8(0);  // no menu
    b.u8(0);  // the system's dialog class
    text(title);
    auto item = [&](WORD x, WORD y, WORD cx, WORD cy, WORD id, DWORD style, const char* cls, uint8_t ordinal,
                    const std::string& label) {
        b.u16le(x);
        b.u16le(y);
        b.u16le(cx);
        b.u16le(cy);
        b.u16le(id);
        b.u32le(style | WS_CHILD | WS_VISIBLE);
        // A class is stored either as a zero-terminated name, for the library's picture controls,
        // or as a single ordinal byte for a built-in control.
        if (cls)
            text(cls);
        else
            b.u8(ordinal);
        text(label);
        b.u8(0);  // no extra bytes
    };
    item(8, 6, 76, 12, LISTING_DRIVE_MENU, WS_TABSTOP, PICTURE_MENU_CLASS, 0, "");
    item(88, 6, 76, 12, LISTING_FOLDER_MENU, WS_TABSTOP, PICTURE_MENU_CLASS, 0, "");
    item(8, 22, 156, 72, LISTING_FILE_LIST, WS_BORDER | WS_VSCROLL | WS_TABSTOP, PICTURE_LIST_CLASS, 0, "");
    item(8, 100, 30, 9, static_cast<WORD>(-1), SS_LEFT, nullptr, lv::ne::DIALOG_CLASS_STATIC, "Name:");
    item(40, 98, 124, 12, LISTING_NAME_FIELD, WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, nullptr,
         lv::ne::DIALOG_CLASS_EDIT, "");
    item(36, 116, 44, 14, IDOK, WS_TABSTOP | BS_DEFPUSHBUTTON, nullptr, lv::ne::DIALOG_CLASS_BUTTON, "OK");
    item(92, 116, 44, 14, IDCANCEL, WS_TABSTOP | BS_PUSHBUTTON, nullptr, lv::ne::DIALOG_CLASS_BUTTON, "Cancel");
    return b.data();
}

struct Request {
    FileChoice choice;
    std::string chosen;
};
// Points into the running choose_file's stack frame, so it is valid only while the modal dialog is
// up.
Request* g_request = nullptr;  // one file dialog at a time, on the editor's task

// OK: the name field names a file (done), a folder (listed) or, for Save As, a new name (done).
void on_ok(HWND dialog) {
    char name[LISTING_NAME_SIZE] = {};
    GetDlgItemText(dialog, LISTING_NAME_FIELD, name, sizeof name);
    WORD kind = LVDLGUPDATELISTINGS(dialog, name, 0, nullptr, 0);
    // The name led to another folder, so the field is emptied and the dialog stays open for the
    // next choice.
    if (kind == LISTING_MOVED) {
        SetDlgItemText(dialog, LISTING_NAME_FIELD, "");
        return;
    }
    if (kind == LISTING_NEW_NAME && g_request->choice == FileChoice::Existing) {
        MessageBox(dialog, "There is no such file.", "TEXT", MB_OK | MB_ICONHAND);
        return;
    }
    if (name[0] == 0)
        return;
    char folder[LISTING_NAME_SIZE] = {};
    LVGETPATHFROMLIST(dialog, folder, 0);
    // A name with a drive colon is used as it stands; another is put after the listed folder, so
    // a.txt in C:\DOCS becomes C:\DOCS\A.TXT once upper-cased.
    std::string path = std::strchr(name, ':') ? std::string(name) : std::string(folder) + "\\" + name;
    for (char& c : path)  // the folder menu shows names as words; DOS paths are upper case
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    g_request->chosen = path;
    EndDialog(dialog, IDOK);
}

BOOL file_dialog_proc(HWND dialog, WORD message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG:
        if (!LVINITDISKINTERFASE(dialog, 0, 0, 0))
            EndDialog(dialog, IDCANCEL);
        return 1;
    case WM_COMMAND: {
        const WORD id = static_cast<WORD>(wParam);
        const WORD code = HIWORD(static_cast<uint32_t>(lParam));
        if (id == IDOK) {
            on_ok(dialog);
        } else if (id == IDCANCEL) {
            EndDialog(dialog, IDCANCEL);
        } else if (id >= LISTING_DRIVE_MENU && id < LISTING_NAME_FIELD) {
            // The offset from the first listing id, modulo LISTING_SETS, is the set number; the
            // drive menu has offset 0 and so set 0.
            const WORD set = static_cast<WORD>((id - LISTING_DRIVE_MENU) % LISTING_SETS);
            if (!LVPROCESSDISKINPUT(dialog, id, code, 0, set))
                EndDialog(dialog, IDCANCEL);
        }
        return 1;
    }
    default: return 0;
    }
}

}  // namespace

std::optional<std::string> choose_file(HWND owner, const std::string& title, FileChoice choice) {
    if (g_request)
        return std::nullopt;
    // The template names the picture control classes, so they must be registered before the dialog
    // creates its items.
    LVDLGREGISTERCLASS();
    Request request{choice, {}};
    g_request = &request;
    auto bytes = dialog_template(title);
    INT16 result = DialogBoxIndirect(lv_library_instance(), bytes, owner, reinterpret_cast<FARPROC>(&file_dialog_proc),
                                     0);
    g_request = nullptr;
    // A dialog that could not be created ends here too, since its result is not IDOK.
    if (result != IDOK || request.chosen.empty())
        return std::nullopt;
    return request.chosen;
}

}  // namespace lv::demo
