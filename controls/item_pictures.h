#pragma once
// The pictures of the picture controls and of the Applications menu: an item picture is an
// icon drawn into a bitmap one row high (a size factor in eighths of the font's text height)
// and as wide as the icon's aspect allows, with the item's text drawn beside it.
#include "platform/gdi/gdi.h"
#include "platform/win_types.h"

inline constexpr WORD DEFAULT_SIZE_FACTOR = 12;  // one and a half text heights

extern "C" {
// The size of an item picture for `font` (0: the DC's current one) in `dc` (0: the screen's):
// height = factor eighths of the text height (factor 0 counts as 12), width = height times
// the icon's aspect in tenths. Either pointer may be null.
void LVFONTICONDIMENTIONS(HDC dc, HFONT font, WORD factor, WORD* width_out, WORD* height_out);
// A bitmap of width x height in dc's format holding `icon` on `colour`: shrunk with a margin
// of a fourteenth when the icon is larger than the bitmap, else centred at its own size. The
// icon is not freed. 0 when a DC, bitmap or brush cannot be made (nothing is left behind).
HBITMAP LVSMALLICONMEMORYBITMAP(HDC dc, HICON icon, WORD width, WORD height, COLORREF colour);
// Draws `picture` at (x, y) and beside it a strip of width x height in `colour` holding
// `text` at the first multiple of `gap` beyond the picture, both with `rop` (NOTSRCCOPY draws
// the whole row inverted). `spare` is not used. Returns 1.
WORD LVDRAWBITMAPANDTEXT(HDC dc, HBITMAP picture, HFONT font, const char* text, WORD text_height, WORD spare, WORD gap,
                         INT16 x, INT16 y, WORD width, WORD height, INT16 src_x, INT16 src_y, DWORD rop,
                         COLORREF colour);
}

// Draws `text` with its tabs expanded to columns of 8 at (x, (height - text_height) / 2) with
// a transparent background. Draws nothing when the copy cannot be made in local memory.
// The expanded copy holds at most TABBED_TEXT_MAX characters; a longer text is cut there.
inline constexpr WORD TABBED_TEXT_MAX = 255;
void DRAWTABBEDTEXT(HDC dc, INT16 x, WORD height, const char* text, WORD spare, WORD text_height);
// A pop-up menu entry's picture: a width x height bitmap in `colour` with `picture` at (0, 0)
// and the text in the system font at the first multiple of `gap` beyond it. 0 on failure.
HBITMAP MAKEMENUPICTURE(HDC dc, HBITMAP picture, const char* text, WORD width, WORD height, WORD gap, WORD text_height,
                        COLORREF colour);
