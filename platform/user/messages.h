#pragma once
// Window messages and the MSG record. Messages are 16-bit numbers; WM_USER and up belong to
// window classes and programs, C000h and up to RegisterWindowMessage.
#include "platform/gdi/gdi_types.h"
#include "platform/win_types.h"

inline constexpr WORD WM_NULL = 0x0000;
inline constexpr WORD WM_CREATE = 0x0001;
inline constexpr WORD WM_DESTROY = 0x0002;
inline constexpr WORD WM_MOVE = 0x0003;
inline constexpr WORD WM_SIZE = 0x0005;
inline constexpr WORD WM_ACTIVATE = 0x0006;
inline constexpr WORD WM_SETFOCUS = 0x0007;
inline constexpr WORD WM_KILLFOCUS = 0x0008;
inline constexpr WORD WM_ENABLE = 0x000A;
inline constexpr WORD WM_SETREDRAW = 0x000B;
inline constexpr WORD WM_SETTEXT = 0x000C;
inline constexpr WORD WM_GETTEXT = 0x000D;
inline constexpr WORD WM_GETTEXTLENGTH = 0x000E;
inline constexpr WORD WM_PAINT = 0x000F;
inline constexpr WORD WM_CLOSE = 0x0010;
inline constexpr WORD WM_QUERYENDSESSION = 0x0011;
inline constexpr WORD WM_QUIT = 0x0012;
inline constexpr WORD WM_ERASEBKGND = 0x0014;
inline constexpr WORD WM_ENDSESSION = 0x0016;
inline constexpr WORD WM_SHOWWINDOW = 0x0018;
inline constexpr WORD WM_WININICHANGE = 0x001A;
inline constexpr WORD WM_SETCURSOR = 0x0020;
inline constexpr WORD WM_NCDESTROY = 0x0082;
inline constexpr WORD WM_NCLBUTTONDOWN = 0x00A1;
inline constexpr WORD WM_NCLBUTTONDBLCLK = 0x00A3;
inline constexpr WORD WM_GETDLGCODE = 0x0087;
inline constexpr WORD WM_KEYDOWN = 0x0100;
inline constexpr WORD WM_KEYUP = 0x0101;
inline constexpr WORD WM_CHAR = 0x0102;
inline constexpr WORD WM_SYSKEYDOWN = 0x0104;
inline constexpr WORD WM_SYSKEYUP = 0x0105;
inline constexpr WORD WM_SYSCHAR = 0x0106;
inline constexpr WORD WM_INITDIALOG = 0x0110;
inline constexpr WORD WM_COMMAND = 0x0111;
inline constexpr WORD WM_SYSCOMMAND = 0x0112;
inline constexpr WORD WM_HSCROLL = 0x0114;
inline constexpr WORD WM_VSCROLL = 0x0115;
inline constexpr WORD WM_INITMENU = 0x0116;
inline constexpr WORD WM_INITMENUPOPUP = 0x0117;
inline constexpr WORD WM_MENUSELECT = 0x011F;
inline constexpr WORD WM_MOUSEMOVE = 0x0200;
inline constexpr WORD WM_LBUTTONDOWN = 0x0201;
inline constexpr WORD WM_LBUTTONUP = 0x0202;
inline constexpr WORD WM_LBUTTONDBLCLK = 0x0203;
inline constexpr WORD WM_RBUTTONDOWN = 0x0204;
inline constexpr WORD WM_RBUTTONUP = 0x0205;
inline constexpr WORD WM_MBUTTONDOWN = 0x0207;
inline constexpr WORD WM_MBUTTONUP = 0x0208;
inline constexpr WORD WM_USER = 0x0400;
inline constexpr WORD WM_REGISTERED_FIRST = 0xC000;  // first number RegisterWindowMessage hands out

// lParam of a key message: the repeat count in the low word, the scan code in bits 16-23, then
// these bits.
inline constexpr uint32_t KEY_ALT_DOWN = 1u << 29;         // Alt was held (the context code)
inline constexpr uint32_t KEY_PREVIOUSLY_DOWN = 1u << 30;  // the key was down before this message
inline constexpr uint32_t KEY_RELEASED = 1u << 31;         // a key-up message

// WM_SYSCOMMAND codes; the low four bits of wParam are the system's own, SC_CODE_MASK leaves them.
inline constexpr WPARAM SC_CODE_MASK = 0xFFF0;
inline constexpr WPARAM SC_CLOSE = 0xF060;
inline constexpr WPARAM SC_KEYMENU = 0xF100;
inline constexpr WPARAM SC_RESTORE = 0xF120;

// Hit-test codes (wParam of WM_NCLBUTTONDOWN).
inline constexpr WPARAM HTCLIENT = 1;
inline constexpr WPARAM HTCAPTION = 2;
inline constexpr WPARAM HTSYSMENU = 3;
inline constexpr WPARAM HTMENU = 5;
inline constexpr WPARAM HTHSCROLL = 6;
inline constexpr WPARAM HTVSCROLL = 7;

// Mouse-key flags in wParam of the mouse messages.
inline constexpr WPARAM MK_LBUTTON = 0x0001;
inline constexpr WPARAM MK_RBUTTON = 0x0002;
inline constexpr WPARAM MK_SHIFT = 0x0004;
inline constexpr WPARAM MK_CONTROL = 0x0008;
inline constexpr WPARAM MK_MBUTTON = 0x0010;

// Scroll codes (wParam of WM_VSCROLL / WM_HSCROLL) and bars.
inline constexpr WPARAM SB_LINEUP = 0;
inline constexpr WPARAM SB_LINEDOWN = 1;
inline constexpr WPARAM SB_PAGEUP = 2;
inline constexpr WPARAM SB_PAGEDOWN = 3;
inline constexpr WPARAM SB_THUMBPOSITION = 4;
inline constexpr WPARAM SB_THUMBTRACK = 5;
inline constexpr WPARAM SB_TOP = 6;
inline constexpr WPARAM SB_BOTTOM = 7;
inline constexpr WPARAM SB_ENDSCROLL = 8;
inline constexpr INT16 SB_HORZ = 0;
inline constexpr INT16 SB_VERT = 1;
inline constexpr INT16 SB_CTL = 2;

// The window handle that sends or posts a message to every top-level window; no window has it.
inline constexpr HWND HWND_BROADCAST = 0xFFFF;

// A message as a queue holds it and GetMessage returns it. Not a disk record: native layout.
struct MSG {
    HWND hwnd = 0;
    WORD message = 0;
    WPARAM wParam = 0;
    LPARAM lParam = 0;
    DWORD time = 0;
    POINT pt{};
};

using WNDPROC = LRESULT (*)(HWND, WORD, WPARAM, LPARAM);

inline constexpr LPARAM MAKELPARAM(WORD lo, WORD hi) { return static_cast<LPARAM>(MAKELONG(lo, hi)); }
