#pragma once
// Font objects: a LOGFONT says what is wanted; the device that draws with it (the screen, a
// printer driver) decides what it gets. The screen and memory DCs have one face, the system
// font, whatever is asked; printer DCs ask their driver (platform/gdi/printer_device.h).
#include "platform/gdi/gdi.h"
#include "platform/kernel/module.h"
#include "platform/win_types.h"

inline constexpr int LF_FACESIZE = 32;

// lfWeight
inline constexpr INT16 FW_DONTCARE = 0;
inline constexpr INT16 FW_NORMAL = 400;
inline constexpr INT16 FW_BOLD = 700;
// lfQuality
inline constexpr BYTE DEFAULT_QUALITY = 0;
inline constexpr BYTE DRAFT_QUALITY = 1;
inline constexpr BYTE PROOF_QUALITY = 2;
// lfPitchAndFamily, low bits
inline constexpr BYTE DEFAULT_PITCH = 0;
inline constexpr BYTE FIXED_PITCH = 1;
inline constexpr BYTE VARIABLE_PITCH = 2;
// Families, high bits.
inline constexpr BYTE FF_DONTCARE = 0x00;
inline constexpr BYTE FF_ROMAN = 0x10;
inline constexpr BYTE FF_SWISS = 0x20;
inline constexpr BYTE FF_MODERN = 0x30;
// Font types handed to EnumFonts callbacks.
inline constexpr INT16 RASTER_FONTTYPE = 1;
inline constexpr INT16 DEVICE_FONTTYPE = 2;

struct LOGFONT {
    INT16 lfHeight = 0;  // device units; 0 = the device's default size
    INT16 lfWidth = 0;   // 0 = as the height gives
    INT16 lfEscapement = 0;
    INT16 lfOrientation = 0;
    INT16 lfWeight = 0;
    BYTE lfItalic = 0;
    BYTE lfUnderline = 0;
    BYTE lfStrikeOut = 0;
    BYTE lfCharSet = 0;
    BYTE lfOutPrecision = 0;
    BYTE lfClipPrecision = 0;
    BYTE lfQuality = 0;
    BYTE lfPitchAndFamily = 0;
    char lfFaceName[LF_FACESIZE] = {};  // zero-terminated; "" = the device's choice
};

// A logical font object; 0 when out of objects or `font` is null. The face name is cut to 31
// characters.
HFONT CreateFontIndirect(const LOGFONT* font);
HFONT CreateFont(INT16 height, INT16 width, INT16 escapement, INT16 orientation, INT16 weight, BYTE italic,
                 BYTE underline, BYTE strike_out, BYTE charset, BYTE out_precision, BYTE clip_precision, BYTE quality,
                 BYTE pitch_and_family, const char* face);

// EnumFonts calls `proc` (an instance made by MakeProcInstance, really a FONTENUMPROC) once for
// every face of the device when `face` is null (with its first font), else once for every font
// of that face, in the device's order, until `proc` returns 0. Returns what the last call
// returned, 0 when there was nothing to enumerate or the DC is not known.
using FONTENUMPROC = INT16 (*)(const LOGFONT* font, const TEXTMETRIC* metrics, INT16 font_type, LPARAM data);
INT16 EnumFonts(HDC dc, const char* face, FARPROC proc, LPARAM data);
