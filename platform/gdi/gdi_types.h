#pragma once
// Points, rectangles and colours shared by GDI and USER. Coordinates are 16-bit signed, as
// the display drivers of the time kept them; a rectangle excludes its right and bottom edges.
#include "platform/win_types.h"

struct POINT {
    INT16 x = 0;
    INT16 y = 0;
};

struct RECT {
    INT16 left = 0;
    INT16 top = 0;
    INT16 right = 0;
    INT16 bottom = 0;
};

using COLORREF = DWORD;  // 0x00BBGGRR

inline constexpr COLORREF RGB(BYTE r, BYTE g, BYTE b) {
    return static_cast<COLORREF>(r) | (static_cast<COLORREF>(g) << 8) | (static_cast<COLORREF>(b) << 16);
}
inline constexpr BYTE GetRValue(COLORREF c) { return static_cast<BYTE>(c & 0xFF); }
inline constexpr BYTE GetGValue(COLORREF c) { return static_cast<BYTE>((c >> 8) & 0xFF); }
inline constexpr BYTE GetBValue(COLORREF c) { return static_cast<BYTE>((c >> 16) & 0xFF); }

// Rectangle helpers with the platform's names.
void SetRect(RECT* r, INT16 left, INT16 top, INT16 right, INT16 bottom);
void SetRectEmpty(RECT* r);
BOOL IsRectEmpty(const RECT* r);
BOOL PtInRect(const RECT* r, POINT p);
void OffsetRect(RECT* r, INT16 dx, INT16 dy);
void InflateRect(RECT* r, INT16 dx, INT16 dy);
// The overlap of a and b into *out; returns FALSE (and an empty *out) when they do not meet.
BOOL IntersectRect(RECT* out, const RECT* a, const RECT* b);
// The smallest rectangle holding a and b (an empty one counts for nothing).
BOOL UnionRect(RECT* out, const RECT* a, const RECT* b);
