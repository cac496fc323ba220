#include <algorithm>
#include <bit>
#include <cstring>

#include "platform/byte_io.h"
#include "platform/gdi/detail/gdi_state.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/system_font.h"

using namespace lv::gdi;
using namespace lv::gdi::detail;

namespace {

// The cells of `count` characters from the device point (left, top), piece by piece of the
// clip: a cell at a time, row by row, ink in the text colour and, when opaque, paper in the
// background colour, each pixel tested only for its owner. Transparent text visits only the
// ink of each row.
void draw_text(Dc& dc, int left, int top, const char* text, INT16 count, const FontFace& font) {
    Surface s = surface(dc);
    const COLORREF ink = s.stored(dc.st.text), paper = s.stored(dc.st.bk);
    const bool opaque = dc.st.bk_mode == OPAQUE;
    const int right = left + count * font.width, bottom = top + font.height;
    for_each_piece(dc, s, left, top, right, bottom, [&](RECT p) {
        const int first = (p.left - left) / font.width, last = (p.right - 1 - left) / font.width;
        for (int i = first; i <= last; ++i) {
            const int cell = left + i * font.width;
            const int from = std::max<int>(p.left, cell), to = std::min<int>(p.right, cell + font.width);
            // The columns from - cell .. to - cell - 1 of the cell (a face is at most 8 wide).
            const unsigned columns = (0xFFu >> (from - cell)) & ~(0xFFu >> std::min(to - cell, 8));
            const uint8_t* glyph = font.glyph(static_cast<unsigned char>(text[i]));
            if (!opaque) {
                if (!glyph)
                    continue;  // no ink
                // Each ink pixel of a row, the lowest bit (the rightmost column) first.
                size_t at_cell = static_cast<size_t>(p.top) * s.width + cell + 7;
                for (int y = p.top; y < p.bottom; ++y, at_cell += s.width)
                    for (unsigned on = glyph[y - top] & columns; on; on &= on - 1)
                        if (const size_t at = at_cell - std::countr_zero(on); s.owns(at))
                            s.pixels[at] = ink;
                continue;
            }
            for (int y = p.top; y < p.bottom; ++y) {
                const size_t row = static_cast<size_t>(y) * s.width;
                const unsigned bits = glyph ? glyph[y - top] : 0;
                for (int x = from; x < to; ++x) {
                    const bool on = bits & (0x80u >> (x - cell));
                    if (s.owns(row + x))
                        s.pixels[row + x] = on ? ink : paper;
                }
            }
        }
    });
}

}  // namespace

// Every DC draws with the system font of the display chosen now.
BOOL TextOut(HDC h, INT16 x, INT16 y, const char* text, INT16 count) {
    Dc* dc = find_dc(h);
    if (!dc || !text || count < 0)
        return FALSE16;
    if (dc->kind == DcKind::Printer)
        return printer_text_out(*dc, x, y, text, count);
    const FontFace& font = system_font();
    draw_text(*dc, x + dc->origin.x, y + dc->origin.y, text, count, font);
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
