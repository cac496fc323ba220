#pragma once
// The standard control classes: "button" (push buttons, check boxes, radio buttons, group
// boxes), "static" (texts, frames and icons), "edit" (one line), "listbox" and "scrollbar".
// Controls tell their parent what happens with WM_COMMAND: wParam the control id, lParam the
// control's handle in the low word and the notification code in the high word.
#include "platform/user/messages.h"

// Buttons.
inline constexpr DWORD BS_PUSHBUTTON = 0x00;
inline constexpr DWORD BS_DEFPUSHBUTTON = 0x01;
inline constexpr DWORD BS_CHECKBOX = 0x02;
inline constexpr DWORD BS_AUTOCHECKBOX = 0x03;
inline constexpr DWORD BS_RADIOBUTTON = 0x04;
inline constexpr DWORD BS_3STATE = 0x05;
inline constexpr DWORD BS_AUTO3STATE = 0x06;
inline constexpr DWORD BS_GROUPBOX = 0x07;
inline constexpr DWORD BS_USERBUTTON = 0x08;
inline constexpr DWORD BS_AUTORADIOBUTTON = 0x09;
inline constexpr DWORD BS_LEFTTEXT = 0x20;
inline constexpr DWORD BS_TYPEMASK = 0x0F;  // the style bits that hold the button's type
inline constexpr WORD BM_GETCHECK = WM_USER + 0;
inline constexpr WORD BM_SETCHECK = WM_USER + 1;
inline constexpr WORD BM_GETSTATE = WM_USER + 2;
inline constexpr WORD BM_SETSTATE = WM_USER + 3;
inline constexpr WORD BM_SETSTYLE = WM_USER + 4;
inline constexpr WORD BN_CLICKED = 0;
// BM_GETSTATE: the check state (0, 1 or 2 for indeterminate) in the low bits, then these.
inline constexpr LRESULT BST_CHECKMASK = 0x0003;
inline constexpr LRESULT BST_PUSHED = 0x0004;
inline constexpr LRESULT BST_FOCUS = 0x0008;

// Statics.
inline constexpr DWORD SS_LEFT = 0x00;
inline constexpr DWORD SS_CENTER = 0x01;
inline constexpr DWORD SS_RIGHT = 0x02;
inline constexpr DWORD SS_ICON = 0x03;
inline constexpr DWORD SS_BLACKRECT = 0x04;
inline constexpr DWORD SS_GRAYRECT = 0x05;
inline constexpr DWORD SS_WHITERECT = 0x06;
inline constexpr DWORD SS_BLACKFRAME = 0x07;
inline constexpr DWORD SS_GRAYFRAME = 0x08;
inline constexpr DWORD SS_WHITEFRAME = 0x09;
inline constexpr DWORD SS_SIMPLE = 0x0B;
inline constexpr DWORD SS_LEFTNOWORDWRAP = 0x0C;
inline constexpr DWORD SS_NOPREFIX = 0x80;
inline constexpr DWORD SS_TYPEMASK = 0x0F;  // the style bits that hold the static's type

// Edits.
inline constexpr DWORD ES_LEFT = 0x0000;
inline constexpr DWORD ES_CENTER = 0x0001;
inline constexpr DWORD ES_RIGHT = 0x0002;
inline constexpr DWORD ES_MULTILINE = 0x0004;
inline constexpr DWORD ES_UPPERCASE = 0x0008;
inline constexpr DWORD ES_LOWERCASE = 0x0010;
inline constexpr DWORD ES_PASSWORD = 0x0020;
inline constexpr DWORD ES_AUTOVSCROLL = 0x0040;
inline constexpr DWORD ES_AUTOHSCROLL = 0x0080;
inline constexpr WORD EM_GETSEL = WM_USER + 0;
inline constexpr WORD EM_SETSEL = WM_USER + 1;
inline constexpr WORD EM_GETMODIFY = WM_USER + 8;
inline constexpr WORD EM_SETMODIFY = WM_USER + 9;
inline constexpr WORD EM_REPLACESEL = WM_USER + 18;
inline constexpr WORD EM_LIMITTEXT = WM_USER + 21;
inline constexpr WORD EN_SETFOCUS = 0x0100;
inline constexpr WORD EN_KILLFOCUS = 0x0200;
inline constexpr WORD EN_CHANGE = 0x0300;
inline constexpr WORD EN_UPDATE = 0x0400;
inline constexpr WORD EN_MAXTEXT = 0x0501;

// List boxes.
inline constexpr DWORD LBS_NOTIFY = 0x0001;
inline constexpr DWORD LBS_SORT = 0x0002;
inline constexpr DWORD LBS_NOREDRAW = 0x0004;
inline constexpr DWORD LBS_MULTIPLESEL = 0x0008;
inline constexpr DWORD LBS_HASSTRINGS = 0x0040;
inline constexpr DWORD LBS_STANDARD = 0x00A00003;  // LBS_NOTIFY | LBS_SORT | WS_VSCROLL | WS_BORDER
inline constexpr WORD LB_ADDSTRING = WM_USER + 1;
inline constexpr WORD LB_INSERTSTRING = WM_USER + 2;
inline constexpr WORD LB_DELETESTRING = WM_USER + 3;
inline constexpr WORD LB_RESETCONTENT = WM_USER + 5;
inline constexpr WORD LB_SETSEL = WM_USER + 6;
inline constexpr WORD LB_SETCURSEL = WM_USER + 7;
inline constexpr WORD LB_GETSEL = WM_USER + 8;
inline constexpr WORD LB_GETCURSEL = WM_USER + 9;
inline constexpr WORD LB_GETTEXT = WM_USER + 10;
inline constexpr WORD LB_GETTEXTLEN = WM_USER + 11;
inline constexpr WORD LB_GETCOUNT = WM_USER + 12;
inline constexpr WORD LB_SELECTSTRING = WM_USER + 13;
inline constexpr WORD LB_GETTOPINDEX = WM_USER + 15;
inline constexpr WORD LB_FINDSTRING = WM_USER + 16;
inline constexpr WORD LB_SETTOPINDEX = WM_USER + 24;
inline constexpr WORD LB_GETITEMDATA = WM_USER + 26;
inline constexpr WORD LB_SETITEMDATA = WM_USER + 27;
inline constexpr LRESULT LB_OKAY = 0;
inline constexpr LRESULT LB_ERR = -1;
inline constexpr LRESULT LB_ERRSPACE = -2;
inline constexpr WORD LBN_ERRSPACE = static_cast<WORD>(-2);
inline constexpr WORD LBN_SELCHANGE = 1;
inline constexpr WORD LBN_DBLCLK = 2;
inline constexpr WORD LBN_SELCANCEL = 3;
inline constexpr WORD LBN_SETFOCUS = 4;
inline constexpr WORD LBN_KILLFOCUS = 5;

// Scroll bars (SB_* codes and bars in messages.h).
inline constexpr DWORD SBS_HORZ = 0x0000;
inline constexpr DWORD SBS_VERT = 0x0001;
// Scroll bars of a window (SB_VERT, SB_HORZ) or a scroll-bar control (SB_CTL).
INT16 SetScrollPos(HWND hwnd, INT16 bar, INT16 pos, BOOL redraw);  // returns the old position
INT16 GetScrollPos(HWND hwnd, INT16 bar);
void SetScrollRange(HWND hwnd, INT16 bar, INT16 min, INT16 max, BOOL redraw);
void GetScrollRange(HWND hwnd, INT16 bar, INT16* min, INT16* max);

namespace lv::user {

// Registers the system's classes (controls, dialogs, menus, message boxes) in a fresh session.
void register_control_classes();

}  // namespace lv::user
