/*
 * Turns a binary dialog template into a window with its controls and runs it, either modeless or
 * in a message loop of its own. Bytes are parsed into a ParsedTemplate, make_dialog creates the
 * windows from that and calls the dialog procedure with WM_INITDIALOG, and run_modal then pumps
 * messages until EndDialog sets a flag. Later messages go to the dialog procedure first and to
 * DefDlgProc when it declines them. The state shared by these steps is a DialogData kept in the
 * window's `internal`, so it must be looked up again after any call that may destroy the dialog.
 * Keyboard navigation happens in IsDialogMessage, before dispatch.
 */
#include "platform/user/dialog.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/byte_io.h"
#include "platform/gdi/system_font.h"
#include "platform/kernel/resource.h"
#include "platform/ne_layout.h"
#include "platform/user/detail/user_state.h"
#include "platform/user/detail/window_manager.h"
#include "platform/user/hooks.h"
#include "platform/user/keyboard_input.h"
#include "platform/user/message_queue.h"
#include "platform/user/paint.h"
#include "platform/user/system_metrics.h"
#include "platform/user/window.h"

using namespace lv::user::detail;

namespace {

// Owned by the window through Window::internal, so a pointer to it lasts only as long as the
// window does.
struct DialogData {
    DLGPROC proc = nullptr;
    bool modal = false;
    // Set by EndDialog; the loop in run_modal stops on it, while the window itself still exists.
    bool ended = false;
    // Stays -1 until EndDialog stores a value, so a loop left by a quit message reports -1.
    INT16 result = -1;
    // The control that gets the focus back when the dialog is activated. Its handle may have died
    // since, so it is checked before use there.
    HWND saved_focus = 0;
    WORD default_id = 0;  // set with DM_SETDEFID; 0: the BS_DEFPUSHBUTTON control, else IDOK
};

// Null unless the window is of DIALOG_CLASS: `internal` is an untyped pointer that other classes
// fill with their own data, and the cast is right only for this class.
DialogData* data_of(HWND dialog) {
    Window* w = find_window(dialog);
    if (!w || w->cls->name != DIALOG_CLASS || !w->internal)
        return nullptr;
    return static_cast<DialogData*>(w->internal.get());
}

// Dialog units to pixels: a horizontal unit is a quarter of the system font's character width,
// a vertical one an eighth of its height, so a dialog keeps its shape in characters on every
// display (8 x 12 cells on EGA and VGA, 8 x 8 on CGA). Results wrap at 16 bits.
INT16 du_x(int v) { return static_cast<INT16>(v * LOWORD(GetDialogBaseUnits()) / 4); }
// With a 12-pixel cell 10 units give 15 pixels; the division drops the remainder, so 3 units give
// 4 (36 / 8).
INT16 du_y(int v) { return static_cast<INT16>(v * HIWORD(GetDialogBaseUnits()) / 8); }

// Position and size are in dialog units, relative to the dialog's client area; make_dialog
// converts them.
struct ParsedItem {
    INT16 x, y, cx, cy;
    WORD id;
    DWORD style;
    std::string cls, text;
};

// The template as read, still in dialog units. The menu is given by `menu_id` or by `menu_name`,
// not both, and an empty `cls` stands for DIALOG_CLASS.
struct ParsedTemplate {
    DWORD style = 0;
    INT16 x = 0, y = 0, cx = 0, cy = 0;
    WORD menu_id = 0;
    std::string menu_name, cls, caption;
    std::vector<ParsedItem> items;
};

// Reads a zero-terminated text at `pos`; fails past the end.
bool read_text(lv::ByteReader& in, size_t& pos, std::string& out) {
    out.clear();
    for (;;) {
        // `pos` moves past the terminating zero too, so on success it stands at the next field.
        uint8_t c = in.u8(pos++);
        if (!in.ok())
            return false;
        if (c == 0)
            return true;
        out += static_cast<char>(c);
    }
}

// Decodes a dialog template; every count and offset is checked against the data's size.
bool parse(std::span<const uint8_t> bytes, ParsedTemplate& t) {
    namespace ne = lv::ne;
    lv::ByteReader in(bytes);
    t.style = in.u32le(ne::DIALOG_STYLE);
    unsigned count = in.u8(ne::DIALOG_ITEM_COUNT);
    t.x = static_cast<INT16>(in.u16le(ne::DIALOG_X));
    t.y = static_cast<INT16>(in.u16le(ne::DIALOG_Y));
    t.cx = static_cast<INT16>(in.u16le(ne::DIALOG_CX));
    t.cy = static_cast<INT16>(in.u16le(ne::DIALOG_CY));
    if (!in.ok())
        return false;
    size_t pos = ne::DIALOG_MENU;
    uint8_t first = in.u8(pos);
    if (!in.ok())
        return false;
    // An ordinal menu takes three bytes, the marker and a 16-bit id. Otherwise the byte just read
    // already belongs to the name, so read_text starts again from the same `pos`.
    if (first == ne::DIALOG_MENU_ORDINAL) {
        t.menu_id = in.u16le(pos + 1);
        pos += 3;
    } else if (!read_text(in, pos, t.menu_name)) {
        return false;
    }
    if (!read_text(in, pos, t.cls) || !read_text(in, pos, t.caption))
        return false;
    for (unsigned i = 0; i < count; ++i) {
        ParsedItem item;
        item.x = static_cast<INT16>(in.u16le(pos + ne::DIALOG_ITEM_X));
        item.y = static_cast<INT16>(in.u16le(pos + ne::DIALOG_ITEM_Y));
        item.cx = static_cast<INT16>(in.u16le(pos + ne::DIALOG_ITEM_CX));
        item.cy = static_cast<INT16>(in.u16le(pos + ne::DIALOG_ITEM_CY));
        item.id = in.u16le(pos + ne::DIALOG_ITEM_ID);
        item.style = in.u32le(pos + ne::DIALOG_ITEM_STYLE);
        pos += ne::DIALOG_ITEM_CLASS;
        uint8_t code = in.u8(pos);
        if (!in.ok())
            return false;
        // A class is one byte from 0x80 up or a zero-terminated name. The upper bound keeps the
        // index inside `names`: 0x81 gives index 1, "edit".
        if (code >= 0x80) {
            static const char* const names[] = {"button", "edit", "static", "listbox", "scrollbar"};
            if (code > ne::DIALOG_CLASS_SCROLLBAR)
                return false;
            item.cls = names[code - 0x80];
            ++pos;
        } else if (!read_text(in, pos, item.cls)) {
            return false;
        }
        if (!read_text(in, pos, item.text))
            return false;
        uint8_t extra = in.u8(pos);
        // Skips the length byte and the creation data it counts: a length of 4 moves `pos` by 5.
        // The skipped bytes are not read, so the comparison with the size is what catches a length
        // running past the end; `pos` equal to the size is right after the last item.
        pos += 1 + extra;
        if (!in.ok() || pos > bytes.size())
            return false;
        t.items.push_back(std::move(item));
    }
    return true;
}

// Window procedure of DIALOG_CLASS. While CreateWindow runs there is no DialogData yet, so those
// messages go straight to DefDlgProc.
LRESULT dialog_window_proc(HWND hwnd, WORD message, WPARAM wParam, LPARAM lParam) {
    DialogData* d = data_of(hwnd);
    if (d && d->proc) {
        BOOL handled = d->proc(hwnd, message, wParam, lParam);
        // The procedure may have destroyed the dialog; its extra bytes can then no longer be asked
        // for DWL_MSGRESULT.
        if (!find_window(hwnd))
            return handled;
        if (handled) {
            // Messages that answer with a value give it from the dialog procedure directly.
            if (message == WM_GETDLGCODE || message == WM_QUERYENDSESSION)
                return handled;
            // A nonzero DWL_MSGRESULT is the answer to the sender; with zero there, the
            // procedure's own return value is.
            return static_cast<LRESULT>(GetWindowLong(hwnd, DWL_MSGRESULT)) ? GetWindowLong(hwnd, DWL_MSGRESULT)
                                                                            : handled;
        }
    }
    return DefDlgProc(hwnd, message, wParam, lParam);
}

// Takes the first child in z-order that is a tab stop, visible and enabled; 0 when there is none.
HWND first_tab_item(HWND dialog) {
    Window* w = find_window(dialog);
    if (!w)
        return 0;
    for (HWND c : w->children) {
        Window* cw = find_window(c);
        if (cw && (cw->style & WS_TABSTOP) && (cw->style & WS_VISIBLE) && !(cw->style & WS_DISABLED))
            return c;
    }
    return 0;
}

// Returns 0 when the template is malformed, a window cannot be created, or the dialog procedure
// destroys the dialog during WM_INITDIALOG.
HWND make_dialog(HINSTANCE instance, std::span<const uint8_t> bytes, HWND owner, FARPROC proc, LPARAM param) {
    ParsedTemplate t;
    if (!parse(bytes, t))
        return 0;
    RECT r{0, 0, du_x(t.cx), du_y(t.cy)};
    // Created hidden, so that nothing shows before the controls exist and WM_INITDIALOG has filled
    // them; the template's WS_VISIBLE is honoured at the end.
    DWORD style = t.style & ~WS_VISIBLE;
    bool menu = t.menu_id != 0 || !t.menu_name.empty();
    AdjustWindowRect(&r, style, menu ? TRUE16 : FALSE16);
    // The template places the client area, relative to the owner's client area unless DS_ABSALIGN
    // is set. AdjustWindowRect moved r.left and r.top outwards by the frame, so adding them gives
    // the window's corner: a client at x 100 with r.left at -4 starts the window at 96.
    POINT at{du_x(t.x), du_y(t.y)};
    if (owner && !(t.style & DS_ABSALIGN))
        ClientToScreen(owner, &at);
    INT16 width = static_cast<INT16>(r.right - r.left), height = static_cast<INT16>(r.bottom - r.top);
    const char* cls = t.cls.empty() ? DIALOG_CLASS : t.cls.c_str();
    HWND dlg = CreateWindow(cls, t.caption.c_str(), style, static_cast<INT16>(at.x + r.left),
                            static_cast<INT16>(at.y + r.top), width, height, owner, 0, instance, nullptr);
    if (!dlg)
        return 0;
    Window* w = find_window(dlg);
    auto data = std::make_shared<DialogData>();
    data->proc = reinterpret_cast<DLGPROC>(proc);
    w->internal = data;
    // A template may name a class registered with fewer extra bytes, yet the DWL_ values need
    // their room.
    if (w->extra.size() < static_cast<size_t>(DLGWINDOWEXTRA))
        w->extra.resize(DLGWINDOWEXTRA, 0);
    for (const auto& item : t.items) {
        HWND c = CreateWindow(item.cls.c_str(), item.text.c_str(), item.style | WS_CHILD, du_x(item.x), du_y(item.y),
                              du_x(item.cx), du_y(item.cy), dlg, item.id, instance, nullptr);
        if (!c) {
            // One control that cannot be made fails the whole dialog; destroying it takes the
            // controls made so far along.
            DestroyWindow(dlg);
            return 0;
        }
    }
    HWND focus = first_tab_item(dlg);
    if (data->proc) {
        // Called directly, with the proposed focus control in wParam. A nonzero return accepts
        // that control; zero means the procedure chose the focus itself, so nothing is saved here.
        BOOL set_focus = data->proc(dlg, WM_INITDIALOG, focus, param);
        if (!find_window(dlg))
            return 0;
        if (set_focus && focus && find_window(focus))
            data->saved_focus = focus;
    }
    if (t.style & DS_SYSMODAL)
        SetSysModalWindow(dlg);
    if (t.style & WS_VISIBLE)
        ShowWindow(dlg, SW_SHOWNORMAL);
    // A dialog that is hidden or not active keeps its choice in saved_focus, for run_modal or
    // WM_ACTIVATE to use later.
    if (data->saved_focus && IsWindowVisible(dlg) && GetActiveWindow() == dlg)
        SetFocus(data->saved_focus);
    return dlg;
}

// Runs the dialog until it ends, then destroys it and returns the result; -1 also when the window
// has no DialogData.
INT16 run_modal(HWND dlg, HWND owner) {
    DialogData* d = data_of(dlg);
    if (!d)
        return -1;
    d->modal = true;
    // Remembered so that an owner already disabled, by another modal dialog for instance, stays
    // disabled afterwards.
    bool owner_was_enabled = owner && IsWindowEnabled(owner);
    if (owner_was_enabled)
        EnableWindow(owner, FALSE16);
    // EndDialog may have been called during WM_INITDIALOG; the dialog is then not shown here and
    // the loop below is not entered.
    if (!d->ended)
        ShowWindow(dlg, SW_SHOWNORMAL);
    UpdateWindow(dlg);
    if (HWND f = d->saved_focus ? d->saved_focus : first_tab_item(dlg))
        SetFocus(f);
    // Any message handled in the loop can destroy the dialog, so both the window and its data are
    // looked up afresh on each turn.
    while (find_window(dlg) && !data_of(dlg)->ended) {
        MSG m;
        if (!GetMessage(&m, 0, 0, 0)) {
            PostQuitMessage(static_cast<INT16>(m.wParam));  // the quit is for the program's own loop
            break;
        }
        // A hook that returns nonzero has consumed the message.
        if (lv::user::call_hooks(WH_MSGFILTER, MSGF_DIALOGBOX, 0, reinterpret_cast<LPARAM>(&m)))
            continue;
        if (!IsDialogMessage(dlg, &m)) {
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
    }
    // Read before DestroyWindow, since the data goes with the window. A dialog the program
    // destroyed itself gives -1.
    INT16 result = data_of(dlg) ? data_of(dlg)->result : -1;
    // The owner is enabled while the dialog still exists, so that it can take the activation when
    // the dialog goes.
    if (owner_was_enabled && find_window(owner))
        EnableWindow(owner, TRUE16);
    if (find_window(dlg)) {
        if (GetSysModalWindow() == dlg)
            SetSysModalWindow(0);
        DestroyWindow(dlg);
    }
    if (owner_was_enabled && find_window(owner))
        SetActiveWindow(owner);
    return result;
}

// An empty vector stands for a resource that was not found; the callers turn it into 0 or -1.
std::vector<uint8_t> load_template(HINSTANCE instance, const char* name) {
    auto data = lv::kernel::read_resource(instance, name, RT_DIALOG);
    return data ? *data : std::vector<uint8_t>{};
}

LRESULT dlg_code(HWND control, MSG* msg) {
    return SendMessage(control, WM_GETDLGCODE, 0, reinterpret_cast<LPARAM>(msg));
}

bool is_push_button(HWND control) {
    Window* w = find_window(control);
    if (!w || lv::user::window_class(control) != "button")
        return false;
    DWORD type = w->style & BS_TYPEMASK;
    return type == BS_PUSHBUTTON || type == BS_DEFPUSHBUTTON;
}

// Looks first at the id set with DM_SETDEFID, then for the first child button of style
// BS_DEFPUSHBUTTON, whose id is kept in `menu`. IDOK is the answer even if the dialog has no such
// control.
WORD default_id(HWND dlg) {
    DialogData* d = data_of(dlg);
    if (d && d->default_id)
        return d->default_id;
    Window* w = find_window(dlg);
    for (HWND c : w->children)
        if (Window* cw = find_window(c);
            cw && lv::user::window_class(c) == "button" && (cw->style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
            return cw->menu;
    return IDOK;
}

// Sends the command a click would cause. A disabled control only beeps, but a missing one still
// sends it with a control handle of 0, so Escape gives IDCANCEL in a dialog without a Cancel
// button.
void press(HWND dlg, WORD id) {
    HWND control = GetDlgItem(dlg, static_cast<INT16>(id));
    if (control && !IsWindowEnabled(control)) {
        MessageBeep(0);
        return;
    }
    SendMessage(dlg, WM_COMMAND, id, MAKELPARAM(control, BN_CLICKED));
}

}  // namespace

HWND CreateDialog(HINSTANCE instance, const char* name, HWND owner, FARPROC proc) {
    return CreateDialogParam(instance, name, owner, proc, 0);
}

HWND CreateDialogParam(HINSTANCE instance, const char* name, HWND owner, FARPROC proc, LPARAM param) {
    auto bytes = load_template(instance, name);
    if (bytes.empty())
        return 0;
    return make_dialog(instance, bytes, owner, proc, param);
}

INT16 DialogBox(HINSTANCE instance, const char* name, HWND owner, FARPROC proc) {
    return DialogBoxParam(instance, name, owner, proc, 0);
}

INT16 DialogBoxParam(HINSTANCE instance, const char* name, HWND owner, FARPROC proc, LPARAM param) {
    auto bytes = load_template(instance, name);
    if (bytes.empty())
        return -1;
    return DialogBoxIndirect(instance, bytes, owner, proc, param);
}

HWND CreateDialogIndirect(HINSTANCE instance, std::span<const uint8_t> bytes, HWND owner, FARPROC proc, LPARAM param) {
    return make_dialog(instance, bytes, owner, proc, param);
}

// Returns -1 when no dialog came into being, which a program cannot tell from EndDialog called
// with -1.
INT16 DialogBoxIndirect(HINSTANCE instance, std::span<const uint8_t> bytes, HWND owner, FARPROC proc, LPARAM param) {
    HWND dlg = make_dialog(instance, bytes, owner, proc, param);
    if (!dlg)
        return -1;
    return run_modal(dlg, owner);
}

// Destroys nothing: a modal dialog is destroyed by run_modal once its loop sees `ended`, while a
// modeless one is only hidden and remains for the program to destroy.
void EndDialog(HWND dialog, INT16 result) {
    DialogData* d = data_of(dialog);
    if (!d)
        return;
    d->ended = true;
    d->result = result;
    if (!d->modal)
        ShowWindow(dialog, SW_HIDE);
}

// Default handling for what the dialog procedure declined. It must cope without DialogData, as `d`
// is null during creation and for windows of other classes.
LRESULT DefDlgProc(HWND dialog, WORD message, WPARAM wParam, LPARAM lParam) {
    DialogData* d = data_of(dialog);
    switch (message) {
    case WM_ERASEBKGND: {
        RECT r;
        GetClientRect(dialog, &r);
        FillRect(static_cast<HDC>(wParam), &r, GetStockObject(WHITE_BRUSH));
        return 1;
    }
    case WM_CLOSE: press(dialog, IDCANCEL); return 0;
    case WM_ACTIVATE:
        if (wParam != WA_INACTIVE) {
            HWND f = d && find_window(d->saved_focus) ? d->saved_focus : first_tab_item(dialog);
            if (f)
                SetFocus(f);
            else
                SetFocus(dialog);
        } else if (d && IsChild(dialog, GetFocus())) {
            // Saved only when a control inside the dialog has the focus, so reactivation returns
            // to that control.
            d->saved_focus = GetFocus();
        }
        return 0;
    case WM_SETFOCUS:
        // The dialog passes the focus on to a control and keeps it only when it has none that can
        // take it.
        if (HWND f = d && find_window(d->saved_focus) ? d->saved_focus : first_tab_item(dialog))
            SetFocus(f);
        return 0;
    case DM_GETDEFID: return MAKELONG(default_id(dialog), DC_HASDEFID);
    case DM_SETDEFID:
        if (d)
            d->default_id = wParam;
        return 1;
    default: return DefWindowProc(dialog, message, wParam, lParam);
    }
}

// Tab order is the z-order of the children, wrapping at both ends. A `control` that is no tab
// stop, or 0, gives the first stop, or the last one when going back.
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
    Window* w = find_window(dialog);
    if (!w)
        return 0;
    std::vector<HWND> stops;
    for (HWND c : w->children)
        if (Window* cw = find_window(c);
            cw && (cw->style & WS_TABSTOP) && (cw->style & WS_VISIBLE) && !(cw->style & WS_DISABLED))
            stops.push_back(c);
    if (stops.empty())
        return 0;
    auto it = std::find(stops.begin(), stops.end(), control);
    if (it == stops.end())
        return previous ? stops.back() : stops.front();
    size_t i = static_cast<size_t>(it - stops.begin());
    size_t n = stops.size();
    // Adding n before subtracting keeps the unsigned index from going below zero: with 3 stops,
    // back from 0 gives (0 + 3 - 1) % 3 = 2.
    return stops[previous ? (i + n - 1) % n : (i + 1) % n];
}

HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) {
    Window* w = find_window(dialog);
    Window* c = find_window(control);
    if (!w || !c)
        return 0;
    // The group: from the last WS_GROUP control at or before `control` to the one before the next WS_GROUP.
    auto& kids = w->children;
    auto pos = std::find(kids.begin(), kids.end(), control);
    if (pos == kids.end())
        return 0;
    size_t i = static_cast<size_t>(pos - kids.begin());
    size_t start = i;
    while (start > 0 && !(find_window(kids[start])->style & WS_GROUP))
        --start;
    size_t end = i + 1;
    while (end < kids.size() && !(find_window(kids[end])->style & WS_GROUP))
        ++end;
    size_t n = end - start;
    for (size_t step = 1; step < n; ++step) {
        // Walks round the group without leaving it. For a group at indexes 2 to 4, forward from 4
        // gives 2 + (2 + 1) % 3 = 2, and back from 2 gives 2 + (0 + 3 - 1) % 3 = 4. Hidden and
        // disabled controls are passed over; `step` stays below n, so `control` itself is returned
        // only when no other fits.
        size_t k = previous ? start + (i - start + n - step) % n : start + (i - start + step) % n;
        Window* kw = find_window(kids[k]);
        if (kw && (kw->style & WS_VISIBLE) && !(kw->style & WS_DISABLED))
            return kids[k];
    }
    return control;
}

// TRUE16 means the message is dealt with, dispatched here if it was no navigation key, and the
// caller must not dispatch it again. FALSE16 leaves a message for another window to the caller.
BOOL IsDialogMessage(HWND dialog, MSG* msg) {
    if (!msg || !find_window(dialog) || (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)))
        return FALSE16;
    HWND focus = GetFocus();
    if (!IsChild(dialog, focus))
        focus = 0;
    if (msg->message == WM_KEYDOWN) {
        // The focused control is asked first which keys it wants for itself; with no focus inside
        // the dialog the code is 0 and every navigation key belongs to the dialog.
        LRESULT code = focus ? dlg_code(focus, msg) : 0;
        BYTE vk = static_cast<BYTE>(msg->wParam);
        if (!(code & (DLGC_WANTALLKEYS | DLGC_WANTMESSAGE))) {
            if (vk == VK_TAB && !(code & DLGC_WANTTAB)) {
                bool back = GetKeyState(VK_SHIFT) < 0;
                if (HWND next = GetNextDlgTabItem(dialog, focus, back ? TRUE16 : FALSE16)) {
                    SetFocus(next);
                    // Tabbing into an edit control selects its text, so that typing replaces it.
                    if (lv::user::window_class(next) == "edit")
                        SendMessage(next, EM_SETSEL, 0, MAKELPARAM(0, 0x7FFF));
                }
                return TRUE16;
            }
            if ((vk == VK_LEFT || vk == VK_RIGHT || vk == VK_UP || vk == VK_DOWN) && focus &&
                !(code & DLGC_WANTARROWS)) {
                HWND next = GetNextDlgGroupItem(dialog, focus, (vk == VK_LEFT || vk == VK_UP) ? TRUE16 : FALSE16);
                if (next && next != focus) {
                    SetFocus(next);
                    if (dlg_code(next, msg) & DLGC_RADIOBUTTON)
                        SendMessage(next, WM_LBUTTONUP, 0, 0);  // a radio button follows the focus
                }
                return TRUE16;
            }
            if (vk == VK_RETURN) {
                // Enter presses the focused push button, else the default one; a focused check box
                // or radio button therefore does not receive it.
                if (focus && is_push_button(focus))
                    press(dialog, static_cast<WORD>(GetDlgCtrlID(focus)));
                else
                    press(dialog, default_id(dialog));
                return TRUE16;
            }
            if (vk == VK_ESCAPE) {
                press(dialog, IDCANCEL);
                return TRUE16;
            }
        }
    }
    // Letters with Alt are matched against the '&' letters of the controls whatever has the focus.
    // Plain letters are matched only when the focused control does not take characters, so typing
    // in an edit or list box is left alone.
    if (msg->message == WM_SYSCHAR ||
        (msg->message == WM_CHAR && focus && !(dlg_code(focus, msg) & DLGC_WANTCHARS) &&
         lv::user::window_class(focus) != "edit" && lv::user::window_class(focus) != "listbox")) {
        char c = static_cast<char>(std::toupper(static_cast<int>(msg->wParam)));
        Window* w = find_window(dialog);
        for (HWND child : w->children) {
            const std::string& t = find_window(child)->text;
            size_t amp = t.find('&');
            // Both sides are compared in upper case, so 's' finds "&Save"; the first enabled child
            // with the letter wins.
            if (amp != std::string::npos && amp + 1 < t.size() &&
                std::toupper(static_cast<unsigned char>(t[amp + 1])) == c && IsWindowEnabled(child)) {
                if (lv::user::window_class(child) == "button") {
                    SetFocus(child);
                    SendMessage(child, WM_LBUTTONUP, 0, 0);
                } else {
                    // A static label gives the focus to the control after it.
                    if (HWND next = GetNextDlgTabItem(dialog, child, FALSE16))
                        SetFocus(next);
                }
                return TRUE16;
            }
        }
        if (msg->message == WM_SYSCHAR)
            return TRUE16;
    }
    TranslateMessage(msg);
    DispatchMessage(msg);
    return TRUE16;
}

// Width in the low word, height in the high word: an 8 x 12 font gives 0x000C0008.
DWORD GetDialogBaseUnits() {
    const lv::gdi::FontFace& font = lv::gdi::system_font();
    return MAKELONG(static_cast<WORD>(font.width), static_cast<WORD>(font.height));
}

void MapDialogRect(HWND, RECT* rect) {
    if (!rect)
        return;
    rect->left = du_x(rect->left);
    rect->right = du_x(rect->right);
    rect->top = du_y(rect->top);
    rect->bottom = du_y(rect->bottom);
}

void SetDlgItemText(HWND dialog, INT16 id, const char* text) { SetWindowText(GetDlgItem(dialog, id), text); }

INT16 GetDlgItemText(HWND dialog, INT16 id, char* buffer, INT16 max) {
    HWND c = GetDlgItem(dialog, id);
    if (!c) {
        // The buffer is emptied for a missing control, so GetDlgItemInt reads an empty text and
        // reports failure.
        if (buffer && max > 0)
            buffer[0] = 0;
        return 0;
    }
    return GetWindowText(c, buffer, max);
}

void SetDlgItemInt(HWND dialog, INT16 id, WORD value, BOOL is_signed) {
    // The longest text, "-32768", takes 7 bytes with its zero. The value 0xFFFF is written as -1
    // when signed and as 65535 otherwise.
    char text[8];
    std::snprintf(text, sizeof text, "%d",
                  is_signed ? static_cast<int>(static_cast<INT16>(value)) : static_cast<int>(value));
    SetDlgItemText(dialog, id, text);
}

WORD GetDlgItemInt(HWND dialog, INT16 id, BOOL* translated, BOOL is_signed) {
    char text[32];
    GetDlgItemText(dialog, id, text, sizeof text);
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    // The number must reach the end of the text and fit 16 bits: "12a" fails, and "-1" gives
    // 0xFFFF when signed but fails otherwise. Failure returns 0, so only `translated` tells it
    // from a real zero.
    bool ok = end != text && *end == 0 && (is_signed ? (v >= -32768 && v <= 32767) : (v >= 0 && v <= 65535));
    if (translated)
        *translated = ok ? TRUE16 : FALSE16;
    return ok ? static_cast<WORD>(v) : 0;
}

LRESULT SendDlgItemMessage(HWND dialog, INT16 id, WORD message, WPARAM wParam, LPARAM lParam) {
    return SendMessage(GetDlgItem(dialog, id), message, wParam, lParam);
}

void CheckDlgButton(HWND dialog, INT16 id, WORD check) { SendDlgItemMessage(dialog, id, BM_SETCHECK, check, 0); }

WORD IsDlgButtonChecked(HWND dialog, INT16 id) {
    return static_cast<WORD>(SendDlgItemMessage(dialog, id, BM_GETCHECK, 0, 0));
}

// Checks one button and clears the others with ids from `first` to `last`; ids without a control
// are skipped.
void CheckRadioButton(HWND dialog, INT16 first, INT16 last, INT16 check) {
    for (INT16 id = first; id <= last; ++id)
        if (GetDlgItem(dialog, id))
            CheckDlgButton(dialog, id, id == check ? 1 : 0);
}

namespace lv::user {

// Gives -1 until EndDialog was called, and for windows that are no dialogs.
INT16 dialog_result(HWND dialog) {
    DialogData* d = data_of(dialog);
    return d && d->ended ? d->result : -1;
}

// Still false during WM_INITDIALOG, as run_modal sets the flag only after make_dialog has
// returned.
bool dialog_is_modal(HWND dialog) {
    DialogData* d = data_of(dialog);
    return d && d->modal;
}

bool click_dialog_item(HWND dialog, INT16 id) {
    HWND c = GetDlgItem(dialog, id);
    if (!c)
        return false;
    click_window(c);
    return true;
}

void register_dialog_class() {
    WNDCLASS wc;
    wc.lpfnWndProc = dialog_window_proc;
    // Reserves the extra bytes that hold DWL_MSGRESULT for each dialog.
    wc.cbWndExtra = DLGWINDOWEXTRA;
    wc.lpszClassName = DIALOG_CLASS;
    RegisterClass(&wc);
    if (auto* c = find_class(DIALOG_CLASS))
        c->system = true;
}

}  // namespace lv::user
