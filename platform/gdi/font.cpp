/*
 * Makes logical font objects and lists the fonts a device offers. A font's fields are only stored
 * here; selected_font hands them back for the font a DC has selected. Enumeration takes its list
 * from the printer driver for a printer DC, and otherwise from the single system face built out of
 * the DC's text metrics.
 */
#include "platform/gdi/font.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string_view>
#include <vector>

#include "platform/gdi/detail/gdi_state.h"
#include "platform/gdi/printer_device.h"
#include "platform/gdi/system_font.h"

using namespace lv::gdi;
using namespace lv::gdi::detail;

namespace {

// The one face of the screen and of memory DCs.
DeviceFont system_face(HDC dc) {
    DeviceFont f;
    // The logical font is filled from these metrics, so the two structures a callback receives
    // agree.
    GetTextMetrics(dc, &f.metrics);
    f.font.lfHeight = f.metrics.tmHeight;
    f.font.lfWidth = f.metrics.tmAveCharWidth;
    f.font.lfWeight = f.metrics.tmWeight;
    f.font.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
    std::strcpy(f.font.lfFaceName, "System");
    f.type = RASTER_FONTTYPE;
    return f;
}

// Face names compare without regard to case.
bool same_face(std::string_view a, std::string_view b) {
    // The sizes are compared first, since std::equal would otherwise read past a shorter b.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

}  // namespace

namespace lv::gdi::detail {

// A stock font, or a handle that finds no font, gives an all-zero LOGFONT, which leaves size and
// face to the device.
LOGFONT selected_font(const Dc& dc) {
    const Object* o = find_object(dc.st.font);
    return o && !o->stock && o->kind == ObjectKind::Font ? o->font : LOGFONT{};
}

}  // namespace lv::gdi::detail

HFONT CreateFontIndirect(const LOGFONT* font) {
    if (!font || creation_fails())
        return 0;
    Object o;
    o.kind = ObjectKind::Font;
    o.font = *font;
    // The caller's array may be full without a terminator, so the last byte is forced to zero.
    o.font.lfFaceName[LF_FACESIZE - 1] = 0;
    return add_object(std::move(o));
}

HFONT CreateFont(INT16 height, INT16 width, INT16 escapement, INT16 orientation, INT16 weight, BYTE italic,
                 BYTE underline, BYTE strike_out, BYTE charset, BYTE out_precision, BYTE clip_precision, BYTE quality,
                 BYTE pitch_and_family, const char* face) {
    LOGFONT f;
    f.lfHeight = height;
    f.lfWidth = width;
    f.lfEscapement = escapement;
    f.lfOrientation = orientation;
    f.lfWeight = weight;
    f.lfItalic = italic;
    f.lfUnderline = underline;
    f.lfStrikeOut = strike_out;
    f.lfCharSet = charset;
    f.lfOutPrecision = out_precision;
    f.lfClipPrecision = clip_precision;
    f.lfQuality = quality;
    f.lfPitchAndFamily = pitch_and_family;
    if (face) {
        // strncpy writes no terminator when the name fills the space, hence the next line.
        std::strncpy(f.lfFaceName, face, LF_FACESIZE - 1);
        f.lfFaceName[LF_FACESIZE - 1] = 0;
    }
    return CreateFontIndirect(&f);
}

INT16 EnumFonts(HDC h, const char* face, FARPROC proc, LPARAM data) {
    const Dc* dc = find_dc(h);
    if (!dc || !proc)
        return 0;
    std::vector<DeviceFont> fonts = dc->kind == DcKind::Printer ? printer_fonts(*dc)
                                                                : std::vector<DeviceFont>{system_face(h)};
    auto callback = reinterpret_cast<FONTENUMPROC>(proc);
    INT16 result = 0;
    std::string_view previous;
    for (const DeviceFont& f : fonts) {
        std::string_view name = f.font.lfFaceName;
        // Only neighbours are compared, so fonts of one face must stand together: A, A, B calls
        // back for A and B, but A, B, A would give A twice.
        if (face ? !same_face(name, face) : name == previous)
            continue;  // a face by itself: its first font only
        previous = name;
        // The callback may run a message loop that makes or deletes DCs: it gets copies.
        const LOGFONT logfont = f.font;
        const TEXTMETRIC metrics = f.metrics;
        result = callback(&logfont, &metrics, f.type, data);
        if (result == 0)
            break;
    }
    return result;
}
