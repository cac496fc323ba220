#pragma once
// The print settings dialog (template 106, "- Print -"): printer, font face and point size,
// bold, italic, pitch, header, margins, quality, line numbers and double spacing. "Ok" stores
// the choices in the print settings record and makes the chosen printer WIN.INI's default.
// The face list comes from the printer's fonts (EnumFonts); a raster face's sizes are widened
// with the heights that whole-factor scaling gives.
#include "core/resource_ids.h"
#include "platform/gdi/font.h"
#include "platform/win_types.h"

inline constexpr INT16 PS_ID_SIZES = 10;
inline constexpr INT16 PS_ID_FONTS = 11;
inline constexpr INT16 PS_ID_PRINTERS = 12;
inline constexpr INT16 PS_ID_DRAFT = 13;
inline constexpr INT16 PS_ID_NLQ = 14;
inline constexpr INT16 PS_ID_BOLD = 15;
inline constexpr INT16 PS_ID_ITALIC = 16;
inline constexpr INT16 PS_ID_LINE_NUMBERS = 17;
inline constexpr INT16 PS_ID_DOUBLE_SPACING = 18;
inline constexpr INT16 PS_ID_TOP = 19;
inline constexpr INT16 PS_ID_BOTTOM = 20;
inline constexpr INT16 PS_ID_HEADER_ON = 21;
inline constexpr INT16 PS_ID_HEADER = 22;
inline constexpr INT16 PS_ID_SETTINGS = 23;
inline constexpr INT16 PS_ID_FIXED = 24;
inline constexpr INT16 PS_ID_VARIABLE = 25;
inline constexpr INT16 PS_ID_PORT = 26;

// Font size node, in the local heap: LOGFONT (50 bytes), derived (8 bits), raster (8 bits),
// next (near pointer).
inline constexpr WORD SIZE_NODE_FONT = 0;
inline constexpr WORD SIZE_NODE_DERIVED = 50;
inline constexpr WORD SIZE_NODE_RASTER = 51;
inline constexpr WORD SIZE_NODE_NEXT = 52;
inline constexpr WORD SIZE_NODE_SIZE = 54;

// Size enumeration state handed to LVENUMSIZEFONTS.
struct SIZEENUMSTATE {
    HLOCAL head = 0;
    HLOCAL tail = 0;
    WORD first_only = 0;
};

extern "C" {
// Runs the dialog over `owner`: 1 confirmed, 0 cancelled (or no procedure instance), -1 when
// the dialog cannot be made.
INT16 LVSETPRINTPARAMETERS(HWND owner);
BOOL LVSETPRINTPARAMETERSPROC(HWND dialog, WORD message, WPARAM wParam, LPARAM lParam);
// The text of list `id`'s selection into `buffer`: 1, or 0 when nothing is selected.
WORD LVGETCURRENTSELECTION(HWND dialog, INT16 id, char* buffer);
// EnumFonts callback filling the face list of the dialog in the low word of `data`.
INT16 LVENUMFONTS(const LOGFONT* font, const TEXTMETRIC* metrics, INT16 type, LPARAM data);
// Fills list `id` with the point sizes of `face` on `dc` (72 points an inch at the printer's
// resolution, 72 without a printer), selecting the entry of height `current`. 1 filled.
WORD LVFILLSIZELIST(HWND dialog, INT16 id, HDC dc, const char* face, WORD current, const char* printer);
// EnumFonts callback building the sorted list of heights in the SIZEENUMSTATE at `data`.
INT16 LVENUMSIZEFONTS(const LOGFONT* font, const TEXTMETRIC* metrics, INT16 type, LPARAM data);
}
