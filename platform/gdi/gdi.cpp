/*
 * Holds the tables of GDI objects and device contexts and carries out the calls that create,
 * select, draw with and delete them. A call turns its handles into table entries, reads the tools
 * named in the DC's state, and changes pixels through put_pixel, or through fill for areas of one
 * colour. Both honour the DC's clip and, on the screen, the owner recorded for each pixel. Stock
 * objects must be in the table before any other object is added, and a memory DC's cached bitmap
 * pointer must be refreshed whenever its selected bitmap changes.
 */
#include "platform/gdi/gdi.h"

#include <algorithm>
#include <cstring>

#include "platform/gdi/detail_gdi_state.h"
#include "platform/gdi/screen.h"
#include "platform/gdi/window_dc.h"
#include "platform/kernel/handle_table.h"
#include "platform/user/system_metrics.h"

namespace lv::gdi::detail {

GdiState& gdi_state() {
    static GdiState s;
    return s;
}

// Makes sure the stock objects exist before looking, so a stock handle works even as the first
// call. The pointer leads into the table and ends when the object is erased.
Object* find_object(HGDIOBJ h) {
    ensure_stock();
    auto& objects = gdi_state().objects;
    auto it = objects.find(h);
    return it == objects.end() ? nullptr : &it->second;
}

Dc* find_dc(HDC h) {
    auto& dcs = gdi_state().dcs;
    auto it = dcs.find(h);
    return it == dcs.end() ? nullptr : &it->second;
}

bool creation_fails() {
    auto& s = gdi_state();
    // Counts down only while positive: a setting of 3 lets two creations through and fails the
    // third. The counter is then 0, so later creations work again.
    if (s.fail_after > 0 && --s.fail_after == 0)
        return true;
    return false;
}

void ensure_stock() {
    auto& objects = gdi_state().objects;
    // An empty table is the sign that the stock is missing. Anything added before the stock would
    // make this test return early and leave the stock out for good.
    if (!objects.empty())
        return;
    auto add = [&](INT16 index, ObjectKind kind, COLORREF colour, bool null) {
        Object o;
        o.kind = kind;
        o.stock = true;
        o.colour = colour;
        o.null = null;
        // The handle is the index plus one, because handle 0 means failure throughout.
        objects[static_cast<HGDIOBJ>(index + 1)] = std::move(o);
    };
    add(WHITE_BRUSH, ObjectKind::Brush, RGB(255, 255, 255), false);
    add(LTGRAY_BRUSH, ObjectKind::Brush, RGB(192, 192, 192), false);
    add(GRAY_BRUSH, ObjectKind::Brush, RGB(128, 128, 128), false);
    add(DKGRAY_BRUSH, ObjectKind::Brush, RGB(64, 64, 64), false);
    add(BLACK_BRUSH, ObjectKind::Brush, RGB(0, 0, 0), false);
    add(NULL_BRUSH, ObjectKind::Brush, 0, true);
    add(WHITE_PEN, ObjectKind::Pen, RGB(255, 255, 255), false);
    add(BLACK_PEN, ObjectKind::Pen, RGB(0, 0, 0), false);
    add(NULL_PEN, ObjectKind::Pen, 0, true);
    for (INT16 f : {OEM_FIXED_FONT, ANSI_FIXED_FONT, ANSI_VAR_FONT, SYSTEM_FONT, SYSTEM_FIXED_FONT})
        add(f, ObjectKind::Font, 0, false);
    // The 1 x 1 monochrome bitmap every new memory DC starts with.
    Object b;
    b.kind = ObjectKind::Bitmap;
    b.stock = true;
    b.bitmap = std::make_unique<BitmapData>();
    b.bitmap->width = b.bitmap->height = 1;
    b.bitmap->pixels.assign(1, RGB(0, 0, 0));
    // This handle lies above those of the numbered stock objects. CreateCompatibleDC uses the same
    // number directly.
    objects[0x20] = std::move(b);
}

// The threshold is an average of 128 over the three parts: RGB(255, 129, 0) sums to 384 and
// becomes white, while pure red with 255 becomes black.
COLORREF to_mono(COLORREF c) {
    int sum = GetRValue(c) + GetGValue(c) + GetBValue(c);
    return sum >= 3 * 128 ? RGB(255, 255, 255) : RGB(0, 0, 0);
}

static BitmapData* dc_bitmap(const Dc& dc) { return dc.kind == DcKind::Memory ? dc.bitmap : nullptr; }

// Points the DC's cached bitmap data at its selected bitmap.
static void refresh_bitmap(Dc& dc) {
    // Must run after every change of st.bitmap, or drawing would go on in the old pixels. A handle
    // that no longer finds a bitmap leaves null, which the pixel routines take as nothing to draw
    // on.
    Object* o = dc.kind == DcKind::Memory ? find_object(dc.st.bitmap) : nullptr;
    dc.bitmap = o && o->bitmap ? o->bitmap.get() : nullptr;
}

bool dc_is_mono(const Dc& dc) {
    BitmapData* b = dc_bitmap(dc);
    return b ? b->mono : false;
}

// Takes device coordinates, with the DC's origin already added. The bounds are tested before the
// owner table is read, since x and y form the index there.
bool dc_may_touch(const Dc& dc, int x, int y) {
    if (dc.kind == DcKind::Printer)  // printers draw text only, through their driver
        return false;
    if (!dc.clip.contains(x, y) || x < 0 || y < 0)
        return false;
    if (dc.kind == DcKind::Memory) {
        BitmapData* b = dc_bitmap(dc);
        return b && x < b->width && y < b->height;
    }
    INT16 w = screen_width(), h = screen_height();
    if (x >= w || y >= h)
        return false;
    return dc.owner == ANY_OWNER || screen_owners()[static_cast<size_t>(y) * w + x] == dc.owner;
}

// Adds the origin and stores the colour only if dc_may_touch agrees. A bitmap keeps pure black and
// white or a display colour, so later comparisons with exact colours work. The result tells
// SetPixel whether anything was stored.
bool put_pixel(Dc& dc, int x, int y, COLORREF c) {
    int dx = x + dc.origin.x, dy = y + dc.origin.y;
    if (!dc_may_touch(dc, dx, dy))
        return false;
    if (dc.kind == DcKind::Memory) {
        BitmapData* b = dc_bitmap(dc);
        b->pixels[static_cast<size_t>(dy) * b->width + dx] = b->mono ? to_mono(c) : nearest_display_colour(c);
        return true;
    }
    put_screen_pixel(static_cast<size_t>(dy) * screen_width() + dx, c);
    return true;
}

// Reading ignores the clip and the owners, unlike put_pixel. Points outside a bitmap read as
// black, and a printer DC reads as white everywhere.
COLORREF get_pixel(const Dc& dc, int x, int y) {
    int dx = x + dc.origin.x, dy = y + dc.origin.y;
    if (dc.kind == DcKind::Printer)
        return RGB(255, 255, 255);
    if (dc.kind == DcKind::Memory) {
        BitmapData* b = dc_bitmap(dc);
        if (!b || dx < 0 || dy < 0 || dx >= b->width || dy >= b->height)
            return RGB(0, 0, 0);
        return b->pixels[static_cast<size_t>(dy) * b->width + dx];
    }
    return framebuffer_pixel(static_cast<INT16>(dx), static_cast<INT16>(dy));
}

}  // namespace lv::gdi::detail

using namespace lv::gdi;
using namespace lv::gdi::detail;

namespace lv::gdi::detail {

HGDIOBJ add_object(Object o) {
    auto& s = gdi_state();
    // The stock has to come first: once this object is in the table, ensure_stock would take the
    // table as already filled.
    ensure_stock();
    HGDIOBJ h = lv::kernel::allocate_handle(lv::kernel::HandleKind::GdiObject);
    // When no handle is left, nothing is stored and the caller gets 0; the object passed in is
    // destroyed with its pixels.
    if (h)
        s.objects[h] = std::move(o);
    return h;
}

HDC add_dc(Dc dc) {
    auto& s = gdi_state();
    ensure_stock();
    HDC h = lv::kernel::allocate_handle(lv::kernel::HandleKind::Dc);
    if (h)
        s.dcs[h] = std::move(dc);
    return h;
}

}  // namespace lv::gdi::detail

namespace {

// Only the three tools are set here; the remaining fields keep the values DcState starts with. The
// bitmap of a memory DC is added by CreateCompatibleDC.
DcState default_state() {
    DcState st;
    st.brush = GetStockObject(WHITE_BRUSH);
    st.pen = GetStockObject(BLACK_PEN);
    st.font = GetStockObject(SYSTEM_FONT);
    return st;
}

// Colour of a brush for a pixel; the gray brushes dither on monochrome surfaces.
COLORREF brush_colour(const Object& brush, const Dc& dc, int x, int y) {
    if (dc_is_mono(dc) && !brush.null) {
        int sum = GetRValue(brush.colour) + GetGValue(brush.colour) + GetBValue(brush.colour);
        // Black and white need no pattern. Dark gray with 64 in each part sums to 192, giving
        // level 1, so only the cell of order 0 is white: the pixels with both x and y even.
        if (sum > 0 && sum < 3 * 255) {
            // Ordered 2 x 2 dither: a quarter, half or three quarters of the pixels white.
            static const int order[2][2] = {{0, 2}, {3, 1}};
            int level = sum * 4 / (3 * 256);  // 0..3
            // x and y come in before the origin is added, so the pattern is fixed to the DC's own
            // coordinates. Masking with 1 also works for negative ones.
            return order[y & 1][x & 1] < level + (sum >= 3 * 128 ? 1 : 0) ? RGB(255, 255, 255) : RGB(0, 0, 0);
        }
    }
    return brush.colour;
}

// Applies a ternary raster operation bit by bit to pattern, source and destination colours.
COLORREF apply_rop(DWORD rop, COLORREF p, COLORREF s, COLORREF d) {
    // Bits 16 to 23 of the code are a truth table with one result for each combination of pattern,
    // source and destination bits.
    BYTE table = static_cast<BYTE>((rop >> 16) & 0xFF);
    uint32_t result = 0;
    for (int m = 0; m < 8; ++m) {
        if (!(table & (1u << m)))
            continue;
        // Entry m stands for pattern 4, source 2 and destination 1, and the term has a 1 wherever
        // the three bits match that combination. For table 0xCC the entries 2, 3, 6 and 7 are set,
        // exactly those with the source bit on, so the result is the source.
        uint32_t term = ((m & 4) ? p : ~p) & ((m & 2) ? s : ~s) & ((m & 1) ? d : ~d);
        result |= term;
    }
    // The complements also set bits in the unused top byte, which would spoil comparisons with RGB
    // values.
    return result & 0x00FFFFFF;
}

bool rop_uses_source(DWORD rop) {
    BYTE t = static_cast<BYTE>((rop >> 16) & 0xFF);
    // Compares the entries that differ only in the source bit: 2, 3, 6, 7 against 0, 1, 4, 5.
    // Table 0xF0 gives 0x30 on both sides and needs no source; 0xCC gives 0x33 against 0 and does.
    return ((t >> 2) & 0x33) != (t & 0x33);
}

// The source pixel as the destination DC sees it (monochrome/colour conversions).
COLORREF convert(const Dc& src, const Dc& dest, COLORREF s) {
    bool sm = dc_is_mono(src), dm = dc_is_mono(dest);
    // From monochrome to colour, white takes the destination's background colour and black its
    // text colour, so the destination DC's colours must be set before the blit.
    if (sm && !dm)
        return s == RGB(255, 255, 255) ? dest.st.bk : dest.st.text;
    // From colour to monochrome, only pixels of the source DC's background colour turn white,
    // which makes a mask of the rest. The background is first mapped to a display colour because
    // the stored pixels were.
    if (!sm && dm)
        return s == nearest_display_colour(src.st.bk) ? RGB(255, 255, 255) : RGB(0, 0, 0);
    return s;
}

// The display inverts a pixel by inverting the four bits of its colour number: each of the
// sixteen colours has a partner (black and white, light and dark gray, each dark colour and
// the bright colour nearest its complement), so inverting twice gives back what was there.
COLORREF inverted_display_colour(COLORREF c) {
    static const COLORREF pairs[8][2] = {
        {RGB(0, 0, 0), RGB(0xFF, 0xFF, 0xFF)},       {RGB(0, 0, 0x80), RGB(0xFF, 0xFF, 0)},
        {RGB(0, 0x80, 0), RGB(0xFF, 0, 0xFF)},       {RGB(0, 0x80, 0x80), RGB(0xFF, 0, 0)},
        {RGB(0x80, 0, 0), RGB(0, 0xFF, 0xFF)},       {RGB(0x80, 0, 0x80), RGB(0, 0xFF, 0)},
        {RGB(0x80, 0x80, 0), RGB(0, 0, 0xFF)},       {RGB(0xC0, 0xC0, 0xC0), RGB(0x80, 0x80, 0x80)},
    };
    // The table lists display colours only, so any other colour is mapped to its nearest one
    // before the search.
    c = nearest_display_colour(c);
    for (const auto& pair : pairs) {
        if (c == pair[0])
            return pair[1];
        if (c == pair[1])
            return pair[0];
    }
    return (~c) & 0x00FFFFFF;
}

// Fills with the right and bottom edges left out. A single colour is written straight into the
// pixel store; a brush that needs a dither goes pixel by pixel through put_pixel. A null brush
// changes nothing.
void fill(Dc& dc, const RECT& r, const Object& brush) {
    if (brush.null)
        return;
    bool solid = true;
    if (dc_is_mono(dc)) {
        int sum = GetRValue(brush.colour) + GetGValue(brush.colour) + GetBValue(brush.colour);
        // On a monochrome surface just black and white are one colour; whatever lies between has
        // to be dithered.
        solid = sum == 0 || sum == 3 * 255;
    }
    if (solid) {
        // One colour: each piece of the clip that meets the rectangle is stored row by row,
        // testing only the owner of each screen pixel (the pieces do not overlap).
        RECT area{static_cast<INT16>(r.left + dc.origin.x), static_cast<INT16>(r.top + dc.origin.y),
                  static_cast<INT16>(r.right + dc.origin.x), static_cast<INT16>(r.bottom + dc.origin.y)};
        BitmapData* b = dc_bitmap(dc);
        if (dc.kind == DcKind::Memory && !b)
            return;
        RECT bounds = b ? RECT{0, 0, b->width, b->height} : RECT{0, 0, screen_width(), screen_height()};
        // Cutting to the surface first keeps every index below inside the pixel store, since this
        // path does without put_pixel's tests.
        if (!IntersectRect(&area, &area, &bounds))
            return;
        Region pieces = dc.clip;
        pieces.intersect(area);
        if (b) {
            // The colour is converted once for the whole area, in the same way put_pixel would do
            // it for each pixel.
            COLORREF c = b->mono ? to_mono(brush.colour) : nearest_display_colour(brush.colour);
            for (const RECT& p : pieces.rects())
                for (int y = p.top; y < p.bottom; ++y)
                    std::fill(b->pixels.begin() + static_cast<long>(y) * b->width + p.left,
                              b->pixels.begin() + static_cast<long>(y) * b->width + p.right, c);
            return;
        }
        COLORREF c = nearest_display_colour(brush.colour);
        auto& pixels = screen_buffer();
        const auto& owners = screen_owners();
        for (const RECT& p : pieces.rects())
            for (int y = p.top; y < p.bottom; ++y)
                for (int x = p.left; x < p.right; ++x) {
                    // bounds starts at 0, so its right edge is the screen width and serves as the
                    // row length.
                    size_t i = static_cast<size_t>(y) * bounds.right + x;
                    if (dc.owner == ANY_OWNER || owners[i] == dc.owner)
                        pixels[i] = c;
                }
        return;
    }
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            put_pixel(dc, x, y, brush_colour(brush, dc, x, y));
}

}  // namespace

// The argument is not used: the new DC is the same whatever DC it is asked to match. It starts on
// the shared stock bitmap, so a bitmap of useful size must be selected before drawing.
HDC CreateCompatibleDC(HDC) {
    if (creation_fails())
        return 0;
    Dc dc;
    dc.kind = DcKind::Memory;
    // The clip covers nearly the whole 16-bit range, which leaves the bitmap's own size as the
    // limit in practice.
    dc.clip = Region(RECT{-32768 + 1, -32768 + 1, 32767, 32767});
    dc.st = default_state();
    dc.st.bitmap = 0x20;
    // The cached pointer leads to the bitmap's data and not into the DC, so it stays good when the
    // DC is moved into the table.
    refresh_bitmap(dc);
    return add_dc(std::move(dc));
}

BOOL DeleteDC(HDC h) {
    Dc* dc = find_dc(h);
    if (!dc)
        return FALSE16;
    // The mark has to be taken off while the DC can still be read. DeleteObject refuses a bitmap
    // that carries one, so a mark left behind would keep the bitmap alive.
    if (Object* b = find_object(dc->st.bitmap); b && b->bitmap && !b->stock)
        b->bitmap->selected_in = 0;
    for (auto& saved : dc->saved)
        if (Object* b = find_object(saved.bitmap); b && b->bitmap && !b->stock)
            b->bitmap->selected_in = 0;
    gdi_state().dcs.erase(h);
    lv::kernel::free_handle(h, lv::kernel::HandleKind::Dc);
    return TRUE16;
}

INT16 GetDeviceCaps(HDC h, INT16 index) {
    Dc* dc = find_dc(h);
    if (!dc)
        return 0;
    if (dc->kind == DcKind::Printer)
        return printer_caps(*dc, index);
    using lv::user::Display;
    Display d = lv::user::display();
    // A memory DC answers for the bitmap selected in it: 1 bit and 2 colours when monochrome, else
    // 4 bits and 16 colours.
    bool mono_memory = dc->kind == DcKind::Memory && dc_is_mono(*dc);
    switch (index) {
    case DRIVERVERSION: return 0x0200;
    case TECHNOLOGY: return DT_RASDISPLAY;
    case HORZSIZE: return 240;
    case VERTSIZE: return 180;
    case HORZRES: return screen_width();
    case VERTRES: return screen_height();
    case BITSPIXEL: return mono_memory ? 1 : 4;
    case PLANES: return 1;
    case NUMCOLORS: return mono_memory ? 2 : 16;
    case ASPECTX: return d == Display::Cga ? 20 : 36;
    case ASPECTY: return d == Display::Cga ? 48 : d == Display::Ega ? 49 : 36;
    // The diagonal of the two values above, rounded: 20 and 48 give 52, 36 and 49 give 61, 36 and
    // 36 give 51.
    case ASPECTXY: return d == Display::Cga ? 52 : d == Display::Ega ? 61 : 51;
    case LOGPIXELSX: return 96;
    case LOGPIXELSY: return d == Display::Cga ? 48 : d == Display::Ega ? 72 : 96;
    default: return 0;
    }
}

INT16 SaveDC(HDC h) {
    Dc* dc = find_dc(h);
    if (!dc)
        return 0;
    // Saves the tools, colours, modes and position held in DcState. The clip and origin belong to
    // the DC itself and are not saved. The returned level counts from 1, so 0 is free to mean
    // failure.
    dc->saved.push_back(dc->st);
    return static_cast<INT16>(dc->saved.size());
}

BOOL RestoreDC(HDC h, INT16 saved) {
    Dc* dc = find_dc(h);
    if (!dc || dc->saved.empty())
        return FALSE16;
    // A negative number counts back from the newest state and stops at the oldest; a positive one
    // is a level from SaveDC. With three saved, -1 gives index 2 and 2 gives index 1. Zero wraps
    // to a huge index and is refused by the next test.
    size_t index = saved < 0 ? dc->saved.size() - std::min<size_t>(dc->saved.size(), static_cast<size_t>(-saved))
                             : static_cast<size_t>(saved - 1);
    if (index >= dc->saved.size())
        return FALSE16;
    dc->st = dc->saved[index];
    // Drops the restored state and all newer ones, so a level can be restored once only.
    dc->saved.resize(index);
    refresh_bitmap(*dc);
    return TRUE16;
}

HGDIOBJ GetStockObject(INT16 index) {
    ensure_stock();
    // The upper limit also keeps the stock bitmap from being reached through an index.
    if (index < 0 || index > SYSTEM_FIXED_FONT)
        return 0;
    // The index numbers have gaps, so a number within the range can still have no object and gives
    // 0.
    return gdi_state().objects.count(static_cast<HGDIOBJ>(index + 1)) ? static_cast<HGDIOBJ>(index + 1) : 0;
}

// The kind of the object decides which tool it replaces, and the previous handle is returned so
// the caller can put it back. Select the old object again before deleting the new one, because
// DeleteObject refuses a tool in use.
HGDIOBJ SelectObject(HDC h, HGDIOBJ object) {
    Dc* dc = find_dc(h);
    Object* o = find_object(object);
    if (!dc || !o)
        return 0;
    HGDIOBJ old = 0;
    switch (o->kind) {
    case ObjectKind::Brush: old = dc->st.brush; dc->st.brush = object; break;
    case ObjectKind::Pen: old = dc->st.pen; dc->st.pen = object; break;
    case ObjectKind::Font: old = dc->st.font; dc->st.font = object; break;
    case ObjectKind::Bitmap:
        if (dc->kind != DcKind::Memory)
            return 0;
        // A bitmap can be selected in one memory DC at a time, tracked by selected_in. The stock
        // bitmap is exempt, being shared by all new memory DCs.
        if (!o->stock && o->bitmap->selected_in && o->bitmap->selected_in != h)
            return 0;
        old = dc->st.bitmap;
        // The old mark is cleared before the new one is set. When the same bitmap is selected
        // again, the opposite order would leave it unmarked while in use.
        if (Object* ob = find_object(old); ob && ob->bitmap && !ob->stock)
            ob->bitmap->selected_in = 0;
        dc->st.bitmap = object;
        if (!o->stock)
            o->bitmap->selected_in = h;
        refresh_bitmap(*dc);
        break;
    }
    return old;
}

// Refuses stock objects, a bitmap marked as selected, and any brush, pen or font that is current
// in some DC. Bitmaps are judged by their mark alone, the other kinds by a search through all DCs.
BOOL DeleteObject(HGDIOBJ object) {
    Object* o = find_object(object);
    if (!o || o->stock)
        return FALSE16;
    if (o->bitmap && o->bitmap->selected_in)
        return FALSE16;
    for (auto& [h, dc] : gdi_state().dcs)
        if (dc.st.brush == object || dc.st.pen == object || dc.st.font == object)
            return FALSE16;
    gdi_state().objects.erase(object);
    lv::kernel::free_handle(object, lv::kernel::HandleKind::GdiObject);
    return TRUE16;
}

HBRUSH CreateSolidBrush(COLORREF colour) {
    if (creation_fails())
        return 0;
    Object o;
    o.kind = ObjectKind::Brush;
    // Only the three colour bytes are kept, so flags in the top byte of a COLORREF have no effect.
    o.colour = colour & 0x00FFFFFF;
    return add_object(std::move(o));
}

HGDIOBJ CreatePen(INT16 style, INT16 width, COLORREF colour) {
    if (creation_fails())
        return 0;
    Object o;
    o.kind = ObjectKind::Pen;
    o.colour = colour & 0x00FFFFFF;
    // A null pen is still a valid object to select; Rectangle and LineTo test this flag and leave
    // its pixels out.
    o.null = style == PS_NULL;
    // A width of zero or less becomes 1.
    o.width = std::max<INT16>(1, width);
    return add_object(std::move(o));
}

HBITMAP CreateBitmap(INT16 width, INT16 height, BYTE planes, BYTE bits_per_pixel, const void* bits) {
    // creation_fails is asked last, so a call with bad sizes does not use up a step of its
    // countdown.
    if (width <= 0 || height <= 0 || planes == 0 || bits_per_pixel == 0 || creation_fails())
        return 0;
    Object o;
    o.kind = ObjectKind::Bitmap;
    o.bitmap = std::make_unique<BitmapData>();
    o.bitmap->width = width;
    o.bitmap->height = height;
    // One plane with one bit is monochrome; every other format is held as a 16-colour bitmap with
    // 4 bits a pixel.
    o.bitmap->mono = planes == 1 && bits_per_pixel == 1;
    o.bitmap->pixels.assign(static_cast<size_t>(width) * height, RGB(0, 0, 0));
    HBITMAP h = add_object(std::move(o));
    if (h && bits) {
        BITMAP info;
        // The row length comes from the finished bitmap, so bits must hold that many bytes for
        // each row, padding included.
        GetObject(h, sizeof info, &info);
        SetBitmapBits(h, static_cast<DWORD>(info.bmWidthBytes) * height, bits);
    }
    return h;
}

HBITMAP CreateCompatibleBitmap(HDC h, INT16 width, INT16 height) {
    Dc* dc = find_dc(h);
    if (!dc)
        return 0;
    // A memory DC passes on the format of its selected bitmap. For a colour bitmap, ask with a
    // screen DC or with a memory DC that already holds a colour one.
    bool mono = dc->kind == DcKind::Memory && dc_is_mono(*dc);
    return CreateBitmap(width, height, 1, mono ? 1 : 4, nullptr);
}

namespace {

INT16 row_bytes(const BitmapData& b) {
    int bits = b.width * (b.mono ? 1 : 4);
    // Rows are padded to whole 16-bit words: 10 monochrome pixels need 2 bytes, 17 need 4, and 5
    // colour pixels with 20 bits need 4. SetBitmapBits, GetBitmapBits and GetObject all rely on
    // this one length.
    return static_cast<INT16>(((bits + 15) / 16) * 2);
}

// Turns a colour back into its 4-bit number for GetBitmapBits, taking the first palette entry that
// matches and 0 when none does.
BYTE palette_index(COLORREF c) {
    const COLORREF* pal = display_palette();
    for (BYTE i = 0; i < 16; ++i)
        if (pal[i] == nearest_display_colour(c))
            return i;
    return 0;
}

}  // namespace

LONG SetBitmapBits(HBITMAP bitmap, DWORD count, const void* bits) {
    Object* o = find_object(bitmap);
    if (!o || !o->bitmap || !bits)
        return 0;
    BitmapData& b = *o->bitmap;
    const auto* in = static_cast<const uint8_t*>(bits);
    size_t stride = static_cast<size_t>(row_bytes(b));
    // Bytes beyond the last row are ignored, and a short count changes only the first pixels. The
    // result is the number of bytes used.
    size_t total = std::min<size_t>(count, stride * b.height);
    for (size_t i = 0; i < total; ++i) {
        // With a row length of 4, byte 5 is in row 1 at column 1 and holds monochrome pixels 8 to
        // 15, or colour pixels 2 and 3.
        size_t row = i / stride, col_byte = i % stride;
        if (b.mono) {
            for (int bit = 0; bit < 8; ++bit) {
                size_t x = col_byte * 8 + bit;
                // Padding at the end of a row has no pixel; without this test it would spill into
                // the next row.
                if (x < static_cast<size_t>(b.width))
                    b.pixels[row * b.width + x] = (in[i] & (0x80 >> bit)) ? RGB(255, 255, 255) : RGB(0, 0, 0);
            }
        } else {
            for (int nib = 0; nib < 2; ++nib) {
                // The high half of the byte is the left pixel: 0x1F gives palette colours 1 and
                // then 15.
                size_t x = col_byte * 2 + nib;
                if (x < static_cast<size_t>(b.width))
                    b.pixels[row * b.width + x] = display_palette()[nib ? (in[i] & 0x0F) : (in[i] >> 4)];
            }
        }
    }
    return static_cast<LONG>(total);
}

// Packs pixels in the layout SetBitmapBits reads, so the bytes can be given back to it. Padding
// comes out as zero bits. The signed count is tested above zero before its conversion to size_t,
// where a negative one would turn huge.
LONG GetBitmapBits(HBITMAP bitmap, LONG count, void* bits) {
    Object* o = find_object(bitmap);
    if (!o || !o->bitmap || !bits || count <= 0)
        return 0;
    BitmapData& b = *o->bitmap;
    auto* out = static_cast<uint8_t*>(bits);
    size_t stride = static_cast<size_t>(row_bytes(b));
    size_t total = std::min<size_t>(static_cast<size_t>(count), stride * b.height);
    for (size_t i = 0; i < total; ++i) {
        size_t row = i / stride, col_byte = i % stride;
        uint8_t v = 0;
        if (b.mono) {
            for (int bit = 0; bit < 8; ++bit) {
                size_t x = col_byte * 8 + bit;
                if (x < static_cast<size_t>(b.width) && b.pixels[row * b.width + x] == RGB(255, 255, 255))
                    v |= static_cast<uint8_t>(0x80 >> bit);
            }
        } else {
            for (int nib = 0; nib < 2; ++nib) {
                size_t x = col_byte * 2 + nib;
                if (x < static_cast<size_t>(b.width))
                    v |= static_cast<uint8_t>(palette_index(b.pixels[row * b.width + x]) << (nib ? 0 : 4));
            }
        }
        out[i] = v;
    }
    return static_cast<LONG>(total);
}

// Describes bitmaps only; other kinds give 0. A small count gets the first part of the structure,
// and the result is the number of bytes copied.
INT16 GetObject(HGDIOBJ object, INT16 count, void* out) {
    Object* o = find_object(object);
    if (!o || !out || count <= 0)
        return 0;
    if (o->kind == ObjectKind::Bitmap) {
        BITMAP info;
        info.bmType = 0;
        info.bmWidth = o->bitmap->width;
        info.bmHeight = o->bitmap->height;
        info.bmWidthBytes = row_bytes(*o->bitmap);
        info.bmPlanes = 1;
        info.bmBitsPixel = o->bitmap->mono ? 1 : 4;
        size_t n = std::min<size_t>(static_cast<size_t>(count), sizeof info);
        std::memcpy(out, &info, n);
        return static_cast<INT16>(n);
    }
    return 0;
}

INT16 SetBkMode(HDC h, INT16 mode) {
    Dc* dc = find_dc(h);
    if (!dc)
        return 0;
    INT16 old = dc->st.bk_mode;
    dc->st.bk_mode = mode;
    return old;
}

INT16 GetBkMode(HDC h) {
    Dc* dc = find_dc(h);
    return dc ? dc->st.bk_mode : 0;
}

// The background colour is used by convert as well as being returned here, so changing it alters
// blits between monochrome and colour. An unknown DC gives 0, which cannot be told from a black
// background.
COLORREF SetBkColor(HDC h, COLORREF c) {
    Dc* dc = find_dc(h);
    if (!dc)
        return 0;
    COLORREF old = dc->st.bk;
    dc->st.bk = c & 0x00FFFFFF;
    return old;
}

COLORREF GetBkColor(HDC h) {
    Dc* dc = find_dc(h);
    return dc ? dc->st.bk : 0;
}

COLORREF SetTextColor(HDC h, COLORREF c) {
    Dc* dc = find_dc(h);
    if (!dc)
        return 0;
    COLORREF old = dc->st.text;
    dc->st.text = c & 0x00FFFFFF;
    return old;
}

COLORREF GetTextColor(HDC h) {
    Dc* dc = find_dc(h);
    return dc ? dc->st.text : 0;
}

// The mode is stored unchecked. StretchBlt treats any value other than COLORONCOLOR and
// WHITEONBLACK as combining with AND.
INT16 SetStretchBltMode(HDC h, INT16 mode) {
    Dc* dc = find_dc(h);
    if (!dc)
        return 0;
    INT16 old = dc->st.stretch;
    dc->st.stretch = mode;
    return old;
}

INT16 GetStretchBltMode(HDC h) {
    Dc* dc = find_dc(h);
    return dc ? dc->st.stretch : 0;
}

INT16 FillRect(HDC h, const RECT* rect, HBRUSH brush) {
    Dc* dc = find_dc(h);
    Object* b = find_object(brush);
    if (!dc || !rect || !b || b->kind != ObjectKind::Brush)
        return 0;
    fill(*dc, *rect, *b);
    return 1;
}

INT16 FrameRect(HDC h, const RECT* r, HBRUSH brush) {
    Dc* dc = find_dc(h);
    Object* b = find_object(brush);
    if (!dc || !r || !b || b->kind != ObjectKind::Brush)
        return 0;
    // Four strips one pixel thick lie inside the rectangle, as its right and bottom are left out.
    // For 0, 0, 10, 5 the lower strip is row 4 and the right one column 9. The corners are filled
    // twice with the same brush.
    fill(*dc, RECT{r->left, r->top, r->right, static_cast<INT16>(r->top + 1)}, *b);
    fill(*dc, RECT{r->left, static_cast<INT16>(r->bottom - 1), r->right, r->bottom}, *b);
    fill(*dc, RECT{r->left, r->top, static_cast<INT16>(r->left + 1), r->bottom}, *b);
    fill(*dc, RECT{static_cast<INT16>(r->right - 1), r->top, r->right, r->bottom}, *b);
    return 1;
}

void InvertRect(HDC h, const RECT* r) {
    Dc* dc = find_dc(h);
    if (!dc || !r)
        return;
    // Each pixel is read and written once, and the colours swap in pairs, so a second call on the
    // same area restores it.
    for (int y = r->top; y < r->bottom; ++y)
        for (int x = r->left; x < r->right; ++x)
            put_pixel(*dc, x, y, inverted_display_colour(get_pixel(*dc, x, y)));
}

BOOL Rectangle(HDC h, INT16 left, INT16 top, INT16 right, INT16 bottom) {
    Dc* dc = find_dc(h);
    if (!dc)
        return FALSE16;
    Object* brush = find_object(dc->st.brush);
    Object* pen = find_object(dc->st.pen);
    // The brush covers the whole area first and the pen then draws its border over the edge; in
    // reverse, the fill would wipe out the border.
    if (brush)
        fill(*dc, RECT{left, top, right, bottom}, *brush);
    if (pen && !pen->null) {
        for (int x = left; x < right; ++x) {
            put_pixel(*dc, x, top, pen->colour);
            put_pixel(*dc, x, bottom - 1, pen->colour);
        }
        for (int y = top; y < bottom; ++y) {
            put_pixel(*dc, left, y, pen->colour);
            put_pixel(*dc, right - 1, y, pen->colour);
        }
    }
    return TRUE16;
}

// Sets where the next LineTo starts. The old position comes back with x in the low word and y in
// the high word.
DWORD MoveTo(HDC h, INT16 x, INT16 y) {
    Dc* dc = find_dc(h);
    if (!dc)
        return 0;
    POINT old = dc->st.pos;
    dc->st.pos = POINT{x, y};
    return MAKELONG(static_cast<WORD>(old.x), static_cast<WORD>(old.y));
}

BOOL LineTo(HDC h, INT16 x, INT16 y) {
    Dc* dc = find_dc(h);
    if (!dc)
        return FALSE16;
    Object* pen = find_object(dc->st.pen);
    int x0 = dc->st.pos.x, y0 = dc->st.pos.y;
    int dx = std::abs(x - x0), dy = -std::abs(y - y0);
    // dy is kept negative, so one error value serves both directions. From 0, 0 to 3, 1 it starts
    // at 2 and draws 0,0, then 1,0, then 2,1, stopping at 3,1.
    int sx = x0 < x ? 1 : -1, sy = y0 < y ? 1 : -1, err = dx + dy;
    // Bresenham; the end point itself is not drawn.
    while (!(x0 == x && y0 == y)) {
        if (pen && !pen->null)
            put_pixel(*dc, x0, y0, pen->colour);
        int e2 = 2 * err;
        if (e2 >= dy) {
            err += dy;
            x0 += sx;
        }
        if (e2 <= dx) {
            err += dx;
            y0 += sy;
        }
    }
    // The position moves even with a null pen. As the end point was left undrawn, a following
    // LineTo draws it as its first pixel.
    dc->st.pos = POINT{x, y};
    return TRUE16;
}

COLORREF SetPixel(HDC h, INT16 x, INT16 y, COLORREF c) {
    Dc* dc = find_dc(h);
    if (!dc || !put_pixel(*dc, x, y, c))
        return static_cast<COLORREF>(-1);
    // Reads the pixel back, since the colour stored may be a nearby display colour or plain black
    // or white.
    return get_pixel(*dc, x, y);
}

COLORREF GetPixel(HDC h, INT16 x, INT16 y) {
    Dc* dc = find_dc(h);
    return dc ? get_pixel(*dc, x, y) : static_cast<COLORREF>(-1);
}

// Combines the selected brush with what is there; the source counts as 0. A null or unknown brush
// gives pattern 0, and a width or height of zero or less draws nothing.
BOOL PatBlt(HDC h, INT16 x, INT16 y, INT16 width, INT16 height, DWORD rop) {
    Dc* dc = find_dc(h);
    if (!dc)
        return FALSE16;
    Object* brush = find_object(dc->st.brush);
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i) {
            COLORREF p = brush && !brush->null ? brush_colour(*brush, *dc, x + i, y + j) : 0;
            COLORREF d = get_pixel(*dc, x + i, y + j);
            put_pixel(*dc, x + i, y + j, apply_rop(rop, p, 0, d));
        }
    return TRUE16;
}

BOOL BitBlt(HDC dest, INT16 x, INT16 y, INT16 width, INT16 height, HDC src, INT16 sx, INT16 sy, DWORD rop) {
    if (!rop_uses_source(rop))
        return PatBlt(dest, x, y, width, height, rop);
    return StretchBlt(dest, x, y, width, height, src, sx, sy, width, height, rop);
}

BOOL StretchBlt(HDC dest, INT16 x, INT16 y, INT16 width, INT16 height, HDC src, INT16 sx, INT16 sy, INT16 swidth,
                INT16 sheight, DWORD rop) {
    Dc* d = find_dc(dest);
    if (!d)
        return FALSE16;
    // This comes before the source DC is looked up, so an operation without a source works with a
    // source handle of 0.
    if (!rop_uses_source(rop))
        return PatBlt(dest, x, y, width, height, rop);
    Dc* s = find_dc(src);
    // Zero extents are turned away here because span_of divides by the destination length.
    if (!s || width == 0 || height == 0 || swidth == 0 || sheight == 0)
        return FALSE16;
    // Mirroring: a negative extent on one side only flips the picture.
    bool flip_x = (width < 0) != (swidth < 0), flip_y = (height < 0) != (sheight < 0);
    int dw = std::abs(width), dh = std::abs(height), sw = std::abs(swidth), shh = std::abs(sheight);
    // A negative extent runs back from the start point, which is included: x 10 with width -4
    // covers 7 to 10, so dx0 is 7.
    int dx0 = width < 0 ? x + width + 1 : x, dy0 = height < 0 ? y + height + 1 : y;
    int sx0 = swidth < 0 ? sx + swidth + 1 : sx, sy0 = sheight < 0 ? sy + sheight + 1 : sy;
    // The source is read whole first, so a blit within one surface reads what was there.
    std::vector<COLORREF> source(static_cast<size_t>(sw) * shh);
    for (int j = 0; j < shh; ++j)
        for (int i = 0; i < sw; ++i)
            source[static_cast<size_t>(j) * sw + i] = convert(*s, *d, get_pixel(*s, sx0 + i, sy0 + j));
    Object* brush = find_object(d->st.brush);
    INT16 mode = d->st.stretch;
    // Rows and columns of the source that fall on destination row/column k: [k*s/d, (k+1)*s/d).
    auto span_of = [](int k, int src_len, int dst_len, int* first, int* last) {
        *first = static_cast<int>(static_cast<long>(k) * src_len / dst_len);
        *last = static_cast<int>(static_cast<long>(k + 1) * src_len / dst_len) - 1;
        // When enlarging, a span can come out empty and is widened to one pixel. From 2 to 4, k 0
        // gives 0 to -1 and becomes 0 to 0. When shrinking 5 to 2, the spans are 0 to 1 and 2 to
        // 4.
        if (*last < *first)
            *last = *first;
    };
    for (int j = 0; j < dh; ++j) {
        int r0, r1;
        span_of(j, shh, dh, &r0, &r1);
        for (int i = 0; i < dw; ++i) {
            int c0, c1;
            span_of(i, sw, dw, &c0, &c1);
            COLORREF v;
            // COLORONCOLOR keeps the first pixel of the span and drops the rest; a span of a
            // single pixel needs no combining in any mode.
            if (mode == COLORONCOLOR || (r0 == r1 && c0 == c1)) {
                v = source[static_cast<size_t>(r0) * sw + c0];
            } else {
                bool and_mode = mode != WHITEONBLACK;
                // The start value must not affect the outcome: all ones for AND, zero for OR. With
                // AND black pixels win over white, with OR white wins over black.
                uint32_t acc = and_mode ? 0x00FFFFFF : 0;
                for (int r = r0; r <= r1; ++r)
                    for (int c = c0; c <= c1; ++c) {
                        COLORREF p = source[static_cast<size_t>(r) * sw + c];
                        acc = and_mode ? (acc & p) : (acc | p);
                    }
                v = acc;
            }
            // Mirroring is done on the target side: the first source column lands on the last
            // destination column.
            int tx = flip_x ? dx0 + dw - 1 - i : dx0 + i;
            int ty = flip_y ? dy0 + dh - 1 - j : dy0 + j;
            COLORREF p = brush && !brush->null ? brush_colour(*brush, *d, tx, ty) : 0;
            // A plain copy does not depend on the destination, so that read is skipped.
            COLORREF dv = (rop == SRCCOPY) ? 0 : get_pixel(*d, tx, ty);
            put_pixel(*d, tx, ty, apply_rop(rop, p, v, dv));
        }
    }
    return TRUE16;
}

namespace lv::gdi {

size_t live_objects() {
    size_t n = 0;
    // Stock objects are left out, so a program that deleted all it created brings this back to 0.
    for (auto& [h, o] : gdi_state().objects)
        if (!o.stock)
            ++n;
    return n;
}

size_t live_dcs() { return gdi_state().dcs.size(); }
void fail_creation_after(int n) { gdi_state().fail_after = n; }

void reset_gdi() {
    auto& s = gdi_state();
    s.dcs.clear();
    s.objects.clear();
    lv::kernel::free_handles(lv::kernel::HandleKind::Dc);
    lv::kernel::free_handles(lv::kernel::HandleKind::GdiObject);
    s.fail_after = 0;
    // The tables must be empty by now, since ensure_stock does nothing when it finds any object.
    ensure_stock();
    reset_screen();
    reset_printing();
}

HDC create_screen_dc(POINT origin, RECT clip, uint16_t owner) { return create_screen_dc(origin, Region(clip), owner); }

// The clip is in screen coordinates, while drawing calls count from origin: point 0, 0 of the DC
// is the pixel at origin. The owner limits changes to pixels recorded as that owner's, unless it
// is ANY_OWNER.
HDC create_screen_dc(POINT origin, const Region& clip, uint16_t owner) {
    Dc dc;
    dc.kind = DcKind::Screen;
    dc.origin = origin;
    dc.clip = clip;
    dc.owner = owner;
    dc.st = default_state();
    return add_dc(std::move(dc));
}

void set_screen_dc_clip(HDC h, RECT clip) {
    // The new clip is intersected with the old, so this call can narrow the drawing area but not
    // widen it again.
    if (Dc* dc = find_dc(h); dc && dc->kind == DcKind::Screen)
        dc->clip.intersect(clip);
}

// Moves the screen bits of source by dx, dy within clip and returns the parts of clip for which no
// source pixel was available, so the caller knows what to paint again. The DC is local and never
// enters the table; its zero origin makes coordinates screen coordinates.
Region scroll_screen_bits(RECT source, INT16 dx, INT16 dy, const Region& clip, uint16_t owner) {
    Dc dc;
    dc.kind = DcKind::Screen;
    dc.clip = clip;
    dc.owner = owner;
    // Every pixel is read from the screen as it was before the move.
    const std::vector<COLORREF> before = screen_buffer();
    const auto& owners = screen_owners();
    INT16 w = screen_width(), h = screen_height();
    Region unfilled;
    for (const RECT& piece : clip.rects()) {
        for (int y = piece.top; y < piece.bottom; ++y) {
            int run = -1;  // start of the current run of pixels without a visible source
            // Runs one step past the right edge so that a run still open there is closed. For a
            // piece and source from 0 to 10 moved by -3, pixels 0 to 6 are copied and 7 to 10 is
            // returned.
            for (int x = piece.left; x <= piece.right; ++x) {
                bool filled = false;
                if (x < piece.right) {
                    int sx = x - dx, sy = y - dy;
                    // The source pixel must lie in source, on the screen, and belong to the same
                    // owner; another owner's pixel would bring foreign contents along. The bounds
                    // come before the table lookup.
                    bool visible = sx >= source.left && sx < source.right && sy >= source.top && sy < source.bottom &&
                                   sx >= 0 && sy >= 0 && sx < w && sy < h &&
                                   owners[static_cast<size_t>(sy) * w + sx] == owner;
                    if (visible) {
                        put_pixel(dc, x, y, before[static_cast<size_t>(sy) * w + sx]);
                        // Counts as filled even where put_pixel refuses the target, so the
                        // returned region tells only of missing sources.
                        filled = true;
                    }
                }
                if (!filled && x < piece.right && run < 0)
                    run = x;
                if ((filled || x == piece.right) && run >= 0) {
                    unfilled.add(RECT{static_cast<INT16>(run), static_cast<INT16>(y), static_cast<INT16>(x),
                                      static_cast<INT16>(y + 1)});
                    run = -1;
                }
            }
        }
    }
    return unfilled;
}

// Accepts screen DCs only. Memory DCs go through DeleteDC, which also takes the marks off their
// bitmaps.
BOOL release_screen_dc(HDC h) {
    Dc* dc = find_dc(h);
    if (!dc || dc->kind != DcKind::Screen)
        return FALSE16;
    gdi_state().dcs.erase(h);
    lv::kernel::free_handle(h, lv::kernel::HandleKind::Dc);
    return TRUE16;
}

}  // namespace lv::gdi
