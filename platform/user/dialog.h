#pragma once
// Dialog boxes made from dialog templates (the NE layout of platform/ne_layout.h, in a
// module's resources or in memory), the dialog manager's keyboard interface and the calls on
// dialog items. Dialog units: a quarter of the system font's average character width across,
// an eighth of its height down. The template gives the client size; x and y are relative to
// the owner's client area (the screen when there is no owner).
#include <cstdint>
#include <span>

#include "platform/kernel/module.h"
#include "platform/user/controls.h"
#include "platform/user/message_box.h"
#include "platform/user/messages.h"

using DLGPROC = BOOL (*)(HWND, WORD, WPARAM, LPARAM);

// Dialog styles.
inline constexpr DWORD DS_ABSALIGN = 0x01;
inline constexpr DWORD DS_SYSMODAL = 0x02;
inline constexpr DWORD DS_LOCALEDIT = 0x20;
inline constexpr DWORD DS_SETFONT = 0x40;
inline constexpr DWORD DS_MODALFRAME = 0x80;
inline constexpr DWORD DS_NOIDLEMSG = 0x100;

// Dialog window words: the dialog class keeps 30 extra bytes; bytes 8 onward belong to the
// dialog's owner program (the library keeps its application number at 8, a flag at 10).
inline constexpr INT16 DWL_MSGRESULT = 0;
inline constexpr INT16 DWL_DLGPROC = 4;
inline constexpr INT16 DWL_USER = 8;
inline constexpr INT16 DLGWINDOWEXTRA = 30;

// WM_GETDLGCODE answers.
inline constexpr LRESULT DLGC_WANTARROWS = 0x0001;
inline constexpr LRESULT DLGC_WANTTAB = 0x0002;
inline constexpr LRESULT DLGC_WANTALLKEYS = 0x0004;
inline constexpr LRESULT DLGC_WANTMESSAGE = 0x0004;
inline constexpr LRESULT DLGC_HASSETSEL = 0x0008;
inline constexpr LRESULT DLGC_DEFPUSHBUTTON = 0x0010;
inline constexpr LRESULT DLGC_UNDEFPUSHBUTTON = 0x0020;
inline constexpr LRESULT DLGC_RADIOBUTTON = 0x0040;
inline constexpr LRESULT DLGC_WANTCHARS = 0x0080;
inline constexpr LRESULT DLGC_STATIC = 0x0100;
inline constexpr LRESULT DLGC_BUTTON = 0x2000;

inline constexpr WORD DM_GETDEFID = WM_USER + 0;
inline constexpr WORD DM_SETDEFID = WM_USER + 1;
inline constexpr WORD DC_HASDEFID = 0x534B;

// The class name of dialogs made from templates without a class.
inline constexpr const char* DIALOG_CLASS = "#32770";

// Makes a modeless dialog from template `name` of `instance`'s module; WM_INITDIALOG is sent
// (lParam 0) before it returns; a template with WS_VISIBLE is shown. 0 on failure.
HWND CreateDialog(HINSTANCE instance, const char* name, HWND owner, FARPROC proc);
HWND CreateDialogParam(HINSTANCE instance, const char* name, HWND owner, FARPROC proc, LPARAM param);
// Runs a modal dialog: the owner is disabled, the dialog shown, and its messages pumped (in
// the current task, other tasks running whenever it waits) until EndDialog; returns the
// EndDialog result, or -1 when the dialog cannot be made.
INT16 DialogBox(HINSTANCE instance, const char* name, HWND owner, FARPROC proc);
INT16 DialogBoxParam(HINSTANCE instance, const char* name, HWND owner, FARPROC proc, LPARAM param);
// The same from template bytes in memory (tests, programs that build templates).
HWND CreateDialogIndirect(HINSTANCE instance, std::span<const uint8_t> dialog_template, HWND owner, FARPROC proc,
                          LPARAM param = 0);
INT16 DialogBoxIndirect(HINSTANCE instance, std::span<const uint8_t> dialog_template, HWND owner, FARPROC proc,
                        LPARAM param = 0);
// Ends a modal dialog with `result` (its loop returns after the current message); a modeless
// dialog is only hidden: the program destroys it.
void EndDialog(HWND dialog, INT16 result);
// Handles the dialog manager's keys for a message meant for `dialog` or one of its controls:
// Tab and Shift+Tab move the focus between WS_TABSTOP controls, arrows move within a group,
// Enter presses the focused push button or else the default button (IDOK when none is), Esc
// sends IDCANCEL, Alt+letter presses the control with that mnemonic. Every other message of
// the dialog is translated and dispatched. FALSE (nothing done) for a message of another window.
BOOL IsDialogMessage(HWND dialog, MSG* msg);
// The dialog class's default handling (what a dialog procedure's 0 answer leaves to it).
LRESULT DefDlgProc(HWND dialog, WORD message, WPARAM wParam, LPARAM lParam);
// The size of a dialog's base unit in pixels, from the system font of the display chosen now:
// the character width in the low word, the character height in the high word. A horizontal
// dialog unit is a quarter of the first, a vertical one an eighth of the second.
DWORD GetDialogBaseUnits();
// Turns a rectangle in dialog units into pixels with the base units.
void MapDialogRect(HWND dialog, RECT* rect);
HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous);

void SetDlgItemText(HWND dialog, INT16 id, const char* text);
INT16 GetDlgItemText(HWND dialog, INT16 id, char* buffer, INT16 max);
void SetDlgItemInt(HWND dialog, INT16 id, WORD value, BOOL is_signed);
WORD GetDlgItemInt(HWND dialog, INT16 id, BOOL* translated, BOOL is_signed);
LRESULT SendDlgItemMessage(HWND dialog, INT16 id, WORD message, WPARAM wParam, LPARAM lParam);
void CheckDlgButton(HWND dialog, INT16 id, WORD check);
WORD IsDlgButtonChecked(HWND dialog, INT16 id);
// Checks `check` and unchecks every other button with an id from first to last.
void CheckRadioButton(HWND dialog, INT16 first, INT16 last, INT16 check);

namespace lv::user {

// The result EndDialog gave a dialog that still exists (modeless ones), or -1.
INT16 dialog_result(HWND dialog);
// True while the dialog runs a modal loop.
bool dialog_is_modal(HWND dialog);
// Clicks the dialog control with `id` (scripted input).
bool click_dialog_item(HWND dialog, INT16 id);

}  // namespace lv::user
