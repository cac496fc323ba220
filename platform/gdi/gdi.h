#pragma once
// The simulated GDI: device contexts on the screen, on bitmaps in memory and (later) on
// printers; pens, brushes, fonts and bitmaps as 16-bit object handles; the drawing calls the
// library uses. Every pixel is a COLORREF; a monochrome bitmap holds only black and white.
//
// A DC for a window (platform/user GetDC, BeginPaint) draws only on the screen pixels that
// window owns, inside its clip rectangle, so windows never draw over each other.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "platform/gdi/gdi_types.h"
#include "platform/win_types.h"

// GetDeviceCaps indices.
inline constexpr INT16 DRIVERVERSION = 0;
inline constexpr INT16 TECHNOLOGY = 2;
inline constexpr INT16 HORZSIZE = 4;
inline constexpr INT16 VERTSIZE = 6;
inline constexpr INT16 HORZRES = 8;
inline constexpr INT16 VERTRES = 10;
inline constexpr INT16 BITSPIXEL = 12;
inline constexpr INT16 PLANES = 14;
inline constexpr INT16 NUMCOLORS = 24;
inline constexpr INT16 ASPECTX = 40;
inline constexpr INT16 ASPECTY = 42;
inline constexpr INT16 ASPECTXY = 44;
inline constexpr INT16 LOGPIXELSX = 88;
inline constexpr INT16 LOGPIXELSY = 90;
inline constexpr INT16 DT_RASDISPLAY = 1;
inline constexpr INT16 DT_RASPRINTER = 2;

// Stock objects.
inline constexpr INT16 WHITE_BRUSH = 0;
inline constexpr INT16 LTGRAY_BRUSH = 1;
inline constexpr INT16 GRAY_BRUSH = 2;
inline constexpr INT16 DKGRAY_BRUSH = 3;
inline constexpr INT16 BLACK_BRUSH = 4;
inline constexpr INT16 NULL_BRUSH = 5;
inline constexpr INT16 HOLLOW_BRUSH = NULL_BRUSH;
inline constexpr INT16 WHITE_PEN = 6;
inline constexpr INT16 BLACK_PEN = 7;
inline constexpr INT16 NULL_PEN = 8;
inline constexpr INT16 OEM_FIXED_FONT = 10;
inline constexpr INT16 ANSI_FIXED_FONT = 11;
inline constexpr INT16 ANSI_VAR_FONT = 12;
inline constexpr INT16 SYSTEM_FONT = 13;
inline constexpr INT16 SYSTEM_FIXED_FONT = 16;

// Background modes.
inline constexpr INT16 TRANSPARENT = 1;
inline constexpr INT16 OPAQUE = 2;

// Stretching modes: how StretchBlt combines the pixels it drops when it shrinks.
inline constexpr INT16 BLACKONWHITE = 1;  // AND: black wins, thin black lines survive
inline constexpr INT16 WHITEONBLACK = 2;  // OR: white wins
inline constexpr INT16 COLORONCOLOR = 3;  // dropped pixels are deleted

// Raster operations (the high word's low byte is the truth table over pattern, source, dest).
inline constexpr DWORD SRCCOPY = 0x00CC0020;
inline constexpr DWORD SRCPAINT = 0x00EE0086;
inline constexpr DWORD SRCAND = 0x008800C6;
inline constexpr DWORD SRCINVERT = 0x00660046;
inline constexpr DWORD SRCERASE = 0x00440328;
inline constexpr DWORD NOTSRCCOPY = 0x00330008;
inline constexpr DWORD NOTSRCERASE = 0x001100A6;
inline constexpr DWORD MERGECOPY = 0x00C000CA;
inline constexpr DWORD MERGEPAINT = 0x00BB0226;
inline constexpr DWORD PATCOPY = 0x00F00021;
inline constexpr DWORD PATPAINT = 0x00FB0A09;
inline constexpr DWORD PATINVERT = 0x005A0049;
inline constexpr DWORD DSTINVERT = 0x00550009;
inline constexpr DWORD BLACKNESS = 0x00000042;
inline constexpr DWORD WHITENESS = 0x00FF0062;

// Pen styles.
inline constexpr INT16 PS_SOLID = 0;
inline constexpr INT16 PS_NULL = 5;

struct BITMAP {
    INT16 bmType = 0;
    INT16 bmWidth = 0;
    INT16 bmHeight = 0;
    INT16 bmWidthBytes = 0;  // bytes per row in the GetBitmapBits form (rows padded to 16 bits)
    BYTE bmPlanes = 0;
    BYTE bmBitsPixel = 0;
    void* bmBits = nullptr;
};

struct TEXTMETRIC {
    INT16 tmHeight = 0;
    INT16 tmAscent = 0;
    INT16 tmDescent = 0;
    INT16 tmInternalLeading = 0;
    INT16 tmExternalLeading = 0;
    INT16 tmAveCharWidth = 0;
    INT16 tmMaxCharWidth = 0;
    INT16 tmWeight = 0;
    BYTE tmItalic = 0;
    BYTE tmUnderlined = 0;
    BYTE tmStruckOut = 0;
    BYTE tmFirstChar = 0;
    BYTE tmLastChar = 0;
    BYTE tmDefaultChar = 0;
    BYTE tmBreakChar = 0;
    BYTE tmPitchAndFamily = 0;
    BYTE tmCharSet = 0;
    INT16 tmOverhang = 0;
    INT16 tmDigitizedAspectX = 0;
    INT16 tmDigitizedAspectY = 0;
};

// Device contexts.
HDC CreateCompatibleDC(HDC dc);  // a memory DC with a 1 x 1 monochrome bitmap selected
BOOL DeleteDC(HDC dc);
INT16 GetDeviceCaps(HDC dc, INT16 index);
INT16 SaveDC(HDC dc);
BOOL RestoreDC(HDC dc, INT16 saved);

// Objects.
HGDIOBJ GetStockObject(INT16 index);
// Selects a pen, brush, font or (into a memory DC) bitmap; returns the one it replaces, 0
// when the object cannot go into this DC (a bitmap into a window DC, or one already selected
// into another DC).
HGDIOBJ SelectObject(HDC dc, HGDIOBJ object);
// Deletes a pen, brush, font or bitmap; FALSE for stock objects and for objects selected
// into a DC.
BOOL DeleteObject(HGDIOBJ object);
HBRUSH CreateSolidBrush(COLORREF colour);
HGDIOBJ CreatePen(INT16 style, INT16 width, COLORREF colour);
// Monochrome with planes = bits = 1, else colour. `bits` (may be null) in the GetBitmapBits form.
HBITMAP CreateBitmap(INT16 width, INT16 height, BYTE planes, BYTE bits_per_pixel, const void* bits);
// A bitmap of the DC's format: colour for the screen, the format of the selected bitmap for a
// memory DC.
HBITMAP CreateCompatibleBitmap(HDC dc, INT16 width, INT16 height);
// Bits of a bitmap row by row, top first, each row padded to 16 bits: monochrome 1 bit per
// pixel (1 = white, most significant bit first), colour 4 bits per pixel (an index into the
// sixteen colours of the display, high nibble first). Return the bytes copied.
LONG SetBitmapBits(HBITMAP bitmap, DWORD count, const void* bits);
LONG GetBitmapBits(HBITMAP bitmap, LONG count, void* bits);
// Copies up to `count` bytes of the object's description (BITMAP for bitmaps); returns the bytes copied.
INT16 GetObject(HGDIOBJ object, INT16 count, void* out);

// Attributes.
INT16 SetBkMode(HDC dc, INT16 mode);
INT16 GetBkMode(HDC dc);
COLORREF SetBkColor(HDC dc, COLORREF colour);
COLORREF GetBkColor(HDC dc);
COLORREF SetTextColor(HDC dc, COLORREF colour);
COLORREF GetTextColor(HDC dc);
INT16 SetStretchBltMode(HDC dc, INT16 mode);
INT16 GetStretchBltMode(HDC dc);

// Drawing.
INT16 FillRect(HDC dc, const RECT* rect, HBRUSH brush);
INT16 FrameRect(HDC dc, const RECT* rect, HBRUSH brush);
void InvertRect(HDC dc, const RECT* rect);
// Outlines with the current pen and fills the inside with the current brush; the rectangle
// covers left..right-1, top..bottom-1.
BOOL Rectangle(HDC dc, INT16 left, INT16 top, INT16 right, INT16 bottom);
DWORD MoveTo(HDC dc, INT16 x, INT16 y);
BOOL LineTo(HDC dc, INT16 x, INT16 y);
COLORREF SetPixel(HDC dc, INT16 x, INT16 y, COLORREF colour);
COLORREF GetPixel(HDC dc, INT16 x, INT16 y);
BOOL PatBlt(HDC dc, INT16 x, INT16 y, INT16 width, INT16 height, DWORD rop);
BOOL BitBlt(HDC dest, INT16 x, INT16 y, INT16 width, INT16 height, HDC src, INT16 sx, INT16 sy, DWORD rop);
BOOL StretchBlt(HDC dest, INT16 x, INT16 y, INT16 width, INT16 height, HDC src, INT16 sx, INT16 sy, INT16 swidth,
                INT16 sheight, DWORD rop);

// Text with the selected font (the system font: a bitmap font of fixed pitch).
BOOL TextOut(HDC dc, INT16 x, INT16 y, const char* text, INT16 count);
BOOL GetTextMetrics(HDC dc, TEXTMETRIC* out);
DWORD GetTextExtent(HDC dc, const char* text, INT16 count);  // width low word, height high word

namespace lv::gdi {

// Whether `dc` names a live device context.
bool is_dc(HDC dc);
// Draws a picture of two masks through `dc` with its top left at (x, y), as an icon is drawn:
// each pixel the DC may change keeps what is there where its AND bit is 1 and turns black
// where it is 0, then takes the complement of its colour where its XOR bit is 1. The masks
// hold a byte (0 or 1) per pixel of the width x height picture, row by row; FALSE for an
// unknown DC or masks of another size.
BOOL draw_masks(HDC dc, INT16 x, INT16 y, INT16 width, INT16 height, const std::vector<uint8_t>& and_mask,
                const std::vector<uint8_t>& xor_mask);
// Live objects and DCs (tests look for leaks).
size_t live_objects();
size_t live_dcs();
// Test control: the n-th creation of a DC or object from now fails (1 = the next); 0 turns it off.
void fail_creation_after(int n);
// Everything made since the start goes, stock objects stay; the screen turns to the desktop colour.
void reset_gdi();

}  // namespace lv::gdi
