#pragma once
// Painting windows: device contexts of windows, the invalid area that makes WM_PAINT, system
// colours, cursors, the caret and bitmaps from resources.
#include <cstddef>

#include "platform/gdi/gdi.h"
#include "platform/user/messages.h"

struct PAINTSTRUCT {
    HDC hdc = 0;
    BOOL fErase = FALSE16;  // TRUE when the background still needs erasing
    RECT rcPaint{};         // the invalid area being painted, client coordinates
    BOOL fRestore = FALSE16;
    BOOL fIncUpdate = FALSE16;
    BYTE rgbReserved[16] = {};
};

// Icons in their in-memory form (platform/kernel LoadIcon), drawn at the display's icon size:
// the AND mask is applied to the screen, then the XOR mask.
BOOL DrawIcon(HDC dc, INT16 x, INT16 y, HICON icon);

// A DC on the window's client area (0: the whole screen). Release it with ReleaseDC.
HDC GetDC(HWND hwnd);
HDC GetWindowDC(HWND hwnd);
INT16 ReleaseDC(HWND hwnd, HDC dc);
// The invalid area of a window is a region (platform/gdi/region.h): a union of rectangles of
// the client area, which may have holes.
//
// Starts painting: a DC clipped to the invalid region itself (not its bounding box), which
// becomes valid; rcPaint is the region's bounding box. WM_ERASEBKGND is sent first when a
// part was invalidated with erasing.
HDC BeginPaint(HWND hwnd, PAINTSTRUCT* ps);
void EndPaint(HWND hwnd, const PAINTSTRUCT* ps);
// Adds a client rectangle (null: all of it) to the invalid region, and the part of each child
// under it to the child's.
void InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
// Takes a client rectangle (null: all of it) out of the invalid region.
void ValidateRect(HWND hwnd, const RECT* rect);
// The bounding box of the invalid region; FALSE when nothing is invalid.
BOOL GetUpdateRect(HWND hwnd, RECT* rect, BOOL erase);
// Sends WM_PAINT at once when the window has an invalid area.
void UpdateWindow(HWND hwnd);
// Moves the screen bits of the client area (or of `rect` in it) by dx, dy, changing only
// pixels inside `clip` when given. Invalidates what comes into view and every pixel whose
// source was not on the screen (under another window or a child, or off the screen); the
// invalid region moves with the bits, and so does the window's caret when it lies in them.
// Scrolling the whole client area (`rect` null) moves the children too (each gets WM_MOVE),
// which then repaint whole; with `rect` they stay where they are.
void ScrollWindow(HWND hwnd, INT16 dx, INT16 dy, const RECT* rect, const RECT* clip);

// System colours.
inline constexpr INT16 COLOR_SCROLLBAR = 0;
inline constexpr INT16 COLOR_BACKGROUND = 1;
inline constexpr INT16 COLOR_ACTIVECAPTION = 2;
inline constexpr INT16 COLOR_INACTIVECAPTION = 3;
inline constexpr INT16 COLOR_MENU = 4;
inline constexpr INT16 COLOR_WINDOW = 5;
inline constexpr INT16 COLOR_WINDOWFRAME = 6;
inline constexpr INT16 COLOR_MENUTEXT = 7;
inline constexpr INT16 COLOR_WINDOWTEXT = 8;
inline constexpr INT16 COLOR_CAPTIONTEXT = 9;
inline constexpr INT16 COLOR_ACTIVEBORDER = 10;
inline constexpr INT16 COLOR_INACTIVEBORDER = 11;
inline constexpr INT16 COLOR_APPWORKSPACE = 12;
inline constexpr INT16 COLOR_HIGHLIGHT = 13;
inline constexpr INT16 COLOR_HIGHLIGHTTEXT = 14;
inline constexpr INT16 COLOR_BTNFACE = 15;
inline constexpr INT16 COLOR_BTNSHADOW = 16;
inline constexpr INT16 COLOR_GRAYTEXT = 17;
inline constexpr INT16 COLOR_BTNTEXT = 18;
DWORD GetSysColor(INT16 index);

// Cursors: the system's own, by id.
inline const char* const IDC_ARROW = reinterpret_cast<const char*>(static_cast<uintptr_t>(32512));
inline const char* const IDC_IBEAM = reinterpret_cast<const char*>(static_cast<uintptr_t>(32513));
inline const char* const IDC_WAIT = reinterpret_cast<const char*>(static_cast<uintptr_t>(32514));
HCURSOR LoadCursor(HINSTANCE instance, const char* name);
HCURSOR SetCursor(HCURSOR cursor);  // returns the one it replaces

// The caret: one per system, owned by a window, drawn by inverting the screen pixels under its
// shape at a point of the owner's client area while it is visible (it does not blink).
// CreateCaret replaces any caret there is with one owned by `hwnd`, hidden (hide level 1), at
// (0, 0). Its shape: `bitmap` 0 a solid block width x height, 1 a grey (checkered) block of
// that size (width 0 or less: the system's line width SM_CXBORDER; height 0 or less: the
// system font's height); any other bitmap gives the shape of its set pixels (black, or any
// colour but white) at the bitmap's size, copied at once, so the bitmap may be deleted while
// the caret is up. FALSE, changing nothing, for an unknown window or a handle that is no
// bitmap.
BOOL CreateCaret(HWND hwnd, HBITMAP bitmap, INT16 width, INT16 height);
// Removes the caret (DestroyWindow does this for the window that owns it).
void DestroyCaret();
// Places the caret's top left corner at (x, y) in the owner's client coordinates; nothing
// without a caret.
void SetCaretPos(INT16 x, INT16 y);
void GetCaretPos(POINT* p);
// HideCaret raises the hide level, ShowCaret lowers it, never below 0: the caret is visible
// at level 0, and more ShowCaret calls than HideCaret calls do nothing. Both act only when
// `hwnd` owns the caret; 0 stands for the owner.
void ShowCaret(HWND hwnd);
void HideCaret(HWND hwnd);

// A bitmap resource of a module (the device-dependent layout: WORD type, width, height,
// bytes per row, BYTE planes, bits per pixel, DWORD 0, then the rows top first) as a
// bitmap object; 0 when it is missing or its numbers do not fit its size.
HBITMAP LoadBitmap(HINSTANCE instance, const char* name);
// Offsets of that layout.
inline constexpr size_t BITMAP_RES_TYPE = 0;
inline constexpr size_t BITMAP_RES_WIDTH = 2;
inline constexpr size_t BITMAP_RES_HEIGHT = 4;
inline constexpr size_t BITMAP_RES_ROW_BYTES = 6;
inline constexpr size_t BITMAP_RES_PLANES = 8;
inline constexpr size_t BITMAP_RES_BITS_PIXEL = 9;
inline constexpr size_t BITMAP_RES_BITS = 14;

namespace lv::user {

HCURSOR current_cursor();
struct CaretState {
    HWND owner = 0;  // 0: there is no caret
    POINT pos{};     // owner's client coordinates
    INT16 width = 0, height = 0;
    INT16 hide_level = 0;  // shown when 0
};
CaretState caret();
// True when the caret is on the screen: it exists at hide level 0 and its owner is visible and
// not minimised (covering windows may still hide some or all of its pixels).
bool caret_visible();
// Destroys the caret when `hwnd` owns it; DestroyWindow calls it for each window it destroys.
void destroy_caret_of(HWND hwnd);
// How many times a window's WM_PAINT has run BeginPaint (tests of repainting).
int paint_count(HWND hwnd);

}  // namespace lv::user
