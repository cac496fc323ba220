#pragma once
// Private to platform/gdi: the object and DC tables.
#include <algorithm>
#include <map>
#include <memory>
#include <vector>

#include "platform/gdi/font.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/printer_device.h"
#include "platform/gdi/region.h"
#include "platform/gdi/screen.h"

namespace lv::gdi::detail {

struct BitmapData {
    INT16 width = 0, height = 0;
    bool mono = true;
    std::vector<COLORREF> pixels;
    HDC selected_in = 0;
};

enum class ObjectKind { Brush, Pen, Font, Bitmap };

struct Object {
    ObjectKind kind = ObjectKind::Brush;
    bool stock = false;
    COLORREF colour = 0;
    bool null = false;  // NULL_BRUSH, NULL_PEN
    INT16 width = 1;
    std::unique_ptr<BitmapData> bitmap;
    LOGFONT font;  // fonts: what was asked for
};

enum class DcKind { Screen, Memory, Printer };

// A printer DC's driver, device and document (platform/gdi/printer_dc.cpp).
struct PrinterDc;

struct DcState {
    HBRUSH brush = 0;
    HGDIOBJ pen = 0;
    HFONT font = 0;
    HBITMAP bitmap = 0;
    COLORREF text = RGB(0, 0, 0);
    COLORREF bk = RGB(255, 255, 255);
    INT16 bk_mode = OPAQUE;
    INT16 stretch = BLACKONWHITE;
    POINT pos{};
};

struct Dc {
    DcKind kind = DcKind::Screen;
    POINT origin{};
    Region clip;  // device coordinates: the only pixels the DC may change
    uint16_t owner = 0;
    DcState st;
    std::vector<DcState> saved;
    BitmapData* bitmap = nullptr;        // the data of st.bitmap (memory DCs), kept in step with it
    std::shared_ptr<PrinterDc> printer;  // printer DCs
};

struct GdiState {
    std::map<HGDIOBJ, Object> objects;
    std::map<HDC, Dc> dcs;
    int fail_after = 0;
};

inline GdiState& gdi_state() {
    static GdiState s;
    return s;
}
// Adds an object or a DC to its table; 0 when the handles are used up.
HGDIOBJ add_object(Object o);
HDC add_dc(Dc dc);
// The logical font selected into a DC (all zero for the stock fonts).
LOGFONT selected_font(const Dc& dc);
// Printer DCs: the device's capabilities and text calls (printer_dc.cpp).
INT16 printer_caps(const Dc& dc, INT16 index);
BOOL printer_text_out(Dc& dc, INT16 x, INT16 y, const char* text, INT16 count);
BOOL printer_text_metrics(const Dc& dc, TEXTMETRIC* out);
DWORD printer_text_extent(const Dc& dc, const char* text, INT16 count);
// The fonts of a printer DC's device, for EnumFonts.
std::vector<lv::gdi::DeviceFont> printer_fonts(const Dc& dc);
// Drops every stored environment and port connection.
void reset_printing();
Object* find_object(HGDIOBJ h);
Dc* find_dc(HDC h);
bool creation_fails();
void ensure_stock();
// What a new DC draws with: the white brush, the black pen, the system font.
DcState default_state();
// The bitmap a memory DC draws on (null for other DCs), and the re-pointing of that cache at
// the DC's selected bitmap after a selection.
BitmapData* dc_bitmap(const Dc& dc);
void refresh_bitmap(Dc& dc);

// The one clip test of every drawing call: may the DC change the device pixel (x, y)? Inside
// its clip region, on its surface, and on the screen only on pixels of its owner.
bool dc_may_touch(const Dc& dc, int x, int y);
// Pixel access through a DC, in logical coordinates; false/black outside what it may touch.
bool put_pixel(Dc& dc, int x, int y, COLORREF c);
COLORREF get_pixel(const Dc& dc, int x, int y);
bool dc_is_mono(const Dc& dc);
COLORREF to_mono(COLORREF c);
// Stores a pixel of the screen (snapped to the display's colours).
void put_screen_pixel(size_t index, COLORREF c);
// The screen's pixels, row by row (for loops that fill many at once), each held as its colour
// XOR SCREEN_KEY: the zeroed pages of a new screen show the desktop without being written.
inline constexpr COLORREF SCREEN_KEY = DESKTOP_COLOUR;
ScreenPixels& screen_buffer();

// What a DC draws on, for loops that store many pixels at once: the pixels row by row, the
// screen's owners when the DC may change only its owner's pixels, and how a colour is stored.
// No pixels (an empty surface) for a printer DC or a memory DC without a bitmap.
struct Surface {
    COLORREF* pixels = nullptr;
    int width = 0, height = 0;
    const uint16_t* owners = nullptr;  // null: every pixel of the surface is the DC's
    uint16_t owner = 0;
    bool mono = false;

    COLORREF key = 0;  // what each pixel is held XOR (SCREEN_KEY on the screen)

    bool owns(size_t index) const { return !owners || owners[index] == owner; }
    // What pixel `index` holds, and what a pixel of colour `c` is held as.
    COLORREF at(size_t index) const { return pixels[index] ^ key; }
    COLORREF stored(COLORREF c) const { return (mono ? to_mono(c) : nearest_display_colour(c)) ^ key; }
};
Surface surface(Dc& dc);

// Calls `piece(RECT)` for each piece of the DC's clip inside the device area [left, right) x
// [top, bottom) and on its surface. The pieces are disjoint and together hold exactly the
// pixels there that dc_may_touch allows, but for the owner test (Surface::owns).
template <typename Piece>
void for_each_piece(const Dc& dc, const Surface& s, int left, int top, int right, int bottom, Piece piece) {
    left = std::max(left, 0);
    top = std::max(top, 0);
    right = std::min(right, s.width);
    bottom = std::min(bottom, s.height);
    if (left >= right || top >= bottom)
        return;
    const RECT area{static_cast<INT16>(left), static_cast<INT16>(top), static_cast<INT16>(right),
                    static_cast<INT16>(bottom)};
    for (const RECT& r : dc.clip.rects())
        if (RECT p; IntersectRect(&p, &r, &area))
            piece(p);
}

}  // namespace lv::gdi::detail
