#pragma once
// Window classes and windows: registration, creation and destruction, window words, texts,
// geometry, visibility, focus and activation, enumeration.
#include <string>
#include <vector>

#include "platform/gdi/gdi_types.h"
#include "platform/user/messages.h"

// Class styles.
inline constexpr WORD CS_VREDRAW = 0x0001;
inline constexpr WORD CS_HREDRAW = 0x0002;
inline constexpr WORD CS_DBLCLKS = 0x0008;

// Window styles.
inline constexpr DWORD WS_OVERLAPPED = 0x00000000;
inline constexpr DWORD WS_POPUP = 0x80000000;
inline constexpr DWORD WS_CHILD = 0x40000000;
inline constexpr DWORD WS_MINIMIZE = 0x20000000;
inline constexpr DWORD WS_VISIBLE = 0x10000000;
inline constexpr DWORD WS_DISABLED = 0x08000000;
inline constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
inline constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
inline constexpr DWORD WS_MAXIMIZE = 0x01000000;
inline constexpr DWORD WS_CAPTION = 0x00C00000;  // border and dialog frame together
inline constexpr DWORD WS_BORDER = 0x00800000;
inline constexpr DWORD WS_DLGFRAME = 0x00400000;
inline constexpr DWORD WS_VSCROLL = 0x00200000;
inline constexpr DWORD WS_HSCROLL = 0x00100000;
inline constexpr DWORD WS_SYSMENU = 0x00080000;
inline constexpr DWORD WS_THICKFRAME = 0x00040000;
inline constexpr DWORD WS_GROUP = 0x00020000;
inline constexpr DWORD WS_TABSTOP = 0x00010000;
inline constexpr DWORD WS_OVERLAPPEDWINDOW = WS_CAPTION | WS_SYSMENU | WS_THICKFRAME;

inline constexpr INT16 CW_USEDEFAULT = static_cast<INT16>(0x8000);

// Window words and longs (negative indices are the system's, others the window's extra bytes).
inline constexpr INT16 GWL_WNDPROC = -4;
inline constexpr INT16 GWW_HINSTANCE = -6;
inline constexpr INT16 GWW_HWNDPARENT = -8;
inline constexpr INT16 GWW_ID = -12;
inline constexpr INT16 GWL_STYLE = -16;
// Class words.
inline constexpr INT16 GCW_HBRBACKGROUND = -10;
inline constexpr INT16 GCW_HICON = -14;

// ShowWindow commands.
inline constexpr INT16 SW_HIDE = 0;
inline constexpr INT16 SW_SHOWNORMAL = 1;
inline constexpr INT16 SW_SHOWMINIMIZED = 2;
inline constexpr INT16 SW_SHOWMAXIMIZED = 3;
inline constexpr INT16 SW_SHOWNOACTIVATE = 4;
inline constexpr INT16 SW_SHOW = 5;
inline constexpr INT16 SW_MINIMIZE = 6;
inline constexpr INT16 SW_SHOWMINNOACTIVE = 7;
inline constexpr INT16 SW_SHOWNA = 8;
inline constexpr INT16 SW_RESTORE = 9;

// WM_SIZE kinds (wParam), and the question an icon is asked before it opens (answer 0: stay an icon).
inline constexpr WPARAM SIZE_RESTORED = 0;
inline constexpr WPARAM SIZEICONIC = 1;
inline constexpr WPARAM SIZEFULLSCREEN = 2;
inline constexpr WORD WM_QUERYOPEN = 0x0013;

// WM_ACTIVATE states.
inline constexpr WPARAM WA_INACTIVE = 0;
inline constexpr WPARAM WA_ACTIVE = 1;
inline constexpr WPARAM WA_CLICKACTIVE = 2;

// GetWindow relations.
inline constexpr WORD GW_HWNDFIRST = 0;
inline constexpr WORD GW_HWNDNEXT = 2;
inline constexpr WORD GW_OWNER = 4;
inline constexpr WORD GW_CHILD = 5;

struct WNDCLASS {
    WORD style = 0;
    WNDPROC lpfnWndProc = nullptr;
    INT16 cbClsExtra = 0;
    INT16 cbWndExtra = 0;
    HINSTANCE hInstance = 0;
    HICON hIcon = 0;
    HCURSOR hCursor = 0;
    HBRUSH hbrBackground = 0;
    const char* lpszMenuName = nullptr;
    const char* lpszClassName = nullptr;
};

// The parameter block of WM_CREATE: lParam points at it.
struct CREATESTRUCT {
    void* lpCreateParams = nullptr;
    HINSTANCE hInstance = 0;
    HMENU hMenu = 0;
    HWND hwndParent = 0;
    INT16 cy = 0, cx = 0, y = 0, x = 0;
    DWORD style = 0;
    const char* lpszName = nullptr;
    const char* lpszClass = nullptr;
};

// Registers a class; FALSE when the name is taken (names compare without regard to case) or
// the description is unusable (no name, no procedure, negative extra bytes).
BOOL RegisterClass(const WNDCLASS* wc);
BOOL UnregisterClass(const char* class_name, HINSTANCE instance);
BOOL GetClassInfo(HINSTANCE instance, const char* class_name, WNDCLASS* out);
// Copies the class name of the window (at most max - 1 characters and a zero); returns its length.
INT16 GetClassName(HWND hwnd, char* buffer, INT16 max);
WORD GetClassWord(HWND hwnd, INT16 index);

// Makes a window: WM_CREATE is sent before CreateWindow returns (a -1 answer destroys the window
// and gives 0). A WS_CHILD window lies inside `parent` and `menu` is its control id; any other
// window is top-level and `parent` is its owner. With WS_VISIBLE it is shown (a top-level
// window that is not a WS_POPUP is also activated).
HWND CreateWindow(const char* class_name, const char* title, DWORD style, INT16 x, INT16 y, INT16 cx, INT16 cy,
                  HWND parent, HMENU menu, HINSTANCE instance, void* param);
// Sends WM_DESTROY to the window and then its children, removes them; the focus, capture and
// activation leave them.
BOOL DestroyWindow(HWND hwnd);
BOOL IsWindow(HWND hwnd);

WORD GetWindowWord(HWND hwnd, INT16 index);
WORD SetWindowWord(HWND hwnd, INT16 index, WORD value);
LONG GetWindowLong(HWND hwnd, INT16 index);
LONG SetWindowLong(HWND hwnd, INT16 index, LONG value);
// The window procedure (GetWindowLong cannot carry a native pointer).
WNDPROC GetWindowProc(HWND hwnd);
WNDPROC SetWindowProc(HWND hwnd, WNDPROC proc);
HTASK GetWindowTask(HWND hwnd);

void SetWindowText(HWND hwnd, const char* text);
INT16 GetWindowText(HWND hwnd, char* buffer, INT16 max);
INT16 GetWindowTextLength(HWND hwnd);

HWND GetParent(HWND hwnd);  // children: the parent; top-level windows: the owner
HWND GetWindow(HWND hwnd, WORD relation);
HWND GetDlgItem(HWND dialog, INT16 id);
INT16 GetDlgCtrlID(HWND hwnd);
BOOL IsChild(HWND parent, HWND hwnd);

// Geometry. Window rectangles are in screen coordinates, client rectangles start at (0, 0).
void GetWindowRect(HWND hwnd, RECT* out);
void GetClientRect(HWND hwnd, RECT* out);
void ClientToScreen(HWND hwnd, POINT* p);
void ScreenToClient(HWND hwnd, POINT* p);
// Grows a client rectangle into the window rectangle of a window with this style.
void AdjustWindowRect(RECT* rect, DWORD style, BOOL menu);
// Moves and sizes (x, y in the parent's client coordinates for children); repaints when asked.
void MoveWindow(HWND hwnd, INT16 x, INT16 y, INT16 cx, INT16 cy, BOOL repaint);
// The visible, enabled-or-not window at a screen point, deepest child first; 0 for the desktop.
HWND WindowFromPoint(POINT p);
HWND ChildWindowFromPoint(HWND parent, POINT client_point);

// Visibility, activation and focus.
BOOL ShowWindow(HWND hwnd, INT16 command);  // returns whether the window was visible before
BOOL IsWindowVisible(HWND hwnd);
BOOL IsIconic(HWND hwnd);
// Restores a minimised window (asking it with WM_QUERYOPEN first), shows and activates it;
// FALSE when there is no such window or it answered 0 and stays an icon.
BOOL OpenIcon(HWND hwnd);
void BringWindowToTop(HWND hwnd);
HWND SetActiveWindow(HWND hwnd);
HWND GetActiveWindow();
HWND SetFocus(HWND hwnd);
HWND GetFocus();
BOOL EnableWindow(HWND hwnd, BOOL enable);  // returns whether it was disabled before
BOOL IsWindowEnabled(HWND hwnd);
HWND SetCapture(HWND hwnd);
void ReleaseCapture();
HWND GetCapture();
HWND GetSysModalWindow();
HWND SetSysModalWindow(HWND hwnd);

// Calls `proc(hwnd, param)` for every top-level window, top first, until it answers 0.
using WNDENUMPROC = BOOL (*)(HWND, LPARAM);
BOOL EnumWindows(WNDENUMPROC proc, LPARAM param);
BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM param);

// The default handling of every message a window procedure does not handle itself.
LRESULT DefWindowProc(HWND hwnd, WORD message, WPARAM wParam, LPARAM lParam);

namespace lv::user {

// Every live window, top-level ones top first, each followed by its children.
std::vector<HWND> all_windows();
// The title or text of a window as a std::string (tests).
std::string window_text(HWND hwnd);
// The class name of a window as a std::string (tests).
std::string window_class(HWND hwnd);

}  // namespace lv::user
