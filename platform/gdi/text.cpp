#include <algorithm>
#include <cstring>

#include "platform/byte_io.h"
#include "platform/gdi/detail/gdi_state.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/system_font.h"

using namespace lv::gdi;
using namespace lv::gdi::detail;

// Every DC draws with the system font of the display chosen now.
BOOL TextOut(HDC h, INT16 x, INT16 y, const char* text, INT16 count) {
    Dc* dc = find_dc(h);
    if (!dc || !text || count < 0)
        return FALSE16;
    if (dc->kind == DcKind::Printer)
        return printer_text_out(*dc, x, y, text, count);
    const FontFace& font = system_font();
    for (INT16 i = 0; i < count; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        int cx = x + i * font.width;
        for (int row = 0; row < font.height; ++row) {
            uint8_t bits = font.row(c, row);
            for (int col = 0; col < font.width; ++col) {
                bool ink = bits & (0x80 >> col);
                if (ink)
                    put_pixel(*dc, cx + col, y + row, dc->st.text);
                else if (dc->st.bk_mode == OPAQUE)
                    put_pixel(*dc, cx + col, y + row, dc->st.bk);
            }
        }
    }
    dc->st.pos = POINT{static_cast<INT16>(x + count * font.width), y};
    return TRUE16;
}

BOOL GetTextMetrics(HDC h, TEXTMETRIC* out) {
    const Dc* dc = find_dc(h);
    if (!dc || !out)
        return FALSE16;
    if (dc->kind == DcKind::Printer)
        return printer_text_metrics(*dc, out);
    const FontFace& font = system_font();
    TEXTMETRIC tm;
    tm.tmHeight = static_cast<INT16>(font.height);
    tm.tmAscent = static_cast<INT16>(font.ascent);
    tm.tmDescent = static_cast<INT16>(font.height - font.ascent);
    tm.tmInternalLeading = static_cast<INT16>(font.internal_leading);
    tm.tmExternalLeading = static_cast<INT16>(font.external_leading);
    tm.tmAveCharWidth = static_cast<INT16>(font.width);
    tm.tmMaxCharWidth = static_cast<INT16>(font.width);
    tm.tmWeight = 700;
    tm.tmFirstChar = 0x20;
    tm.tmLastChar = 0x7E;
    tm.tmDefaultChar = 0x20;
    tm.tmBreakChar = 0x20;
    tm.tmPitchAndFamily = 0x30;  // fixed pitch, modern family
    tm.tmCharSet = 0;
    tm.tmDigitizedAspectX = GetDeviceCaps(h, ASPECTX);
    tm.tmDigitizedAspectY = GetDeviceCaps(h, ASPECTY);
    *out = tm;
    return TRUE16;
}

// Width in the low word (wrapping at 16 bits as the system's does), height in the high word.
DWORD GetTextExtent(HDC h, const char* text, INT16 count) {
    const FontFace& font = system_font();
    const WORD height = static_cast<WORD>(font.height);
    if (const Dc* dc = find_dc(h); dc && dc->kind == DcKind::Printer)
        return printer_text_extent(*dc, text, count);
    if (!find_dc(h) || !text || count <= 0)
        return MAKELONG(0, height);
    return MAKELONG(static_cast<WORD>(count * font.width), height);
}
