// Bitmaps: monochrome and display-colour bitmaps, their bits in and out, and what GetObject
// tells of them.
#include "platform/gdi/gdi.h"

#include <algorithm>
#include <cstring>

#include "platform/gdi/detail/gdi_state.h"
#include "platform/gdi/screen.h"

using namespace lv::gdi;
using namespace lv::gdi::detail;

// Planes and depth only choose between monochrome (1 and 1) and 16 colours; `bits` for any other
// format is read as packed 4-bit pixels. Pixels start black, and stay so without `bits`.
HBITMAP CreateBitmap(INT16 width, INT16 height, BYTE planes, BYTE bits_per_pixel, const void* bits) {
    if (width <= 0 || height <= 0 || planes == 0 || bits_per_pixel == 0 || creation_fails())
        return 0;
    Object o;
    o.kind = ObjectKind::Bitmap;
    o.bitmap = std::make_unique<BitmapData>();
    o.bitmap->width = width;
    o.bitmap->height = height;
    o.bitmap->mono = planes == 1 && bits_per_pixel == 1;
    o.bitmap->pixels.assign(static_cast<size_t>(width) * height, RGB(0, 0, 0));
    HBITMAP h = add_object(std::move(o));
    if (h && bits) {
        // The row size comes from GetObject so that the count covers exactly the padded rows
        // SetBitmapBits expects; `bits` must hold that many bytes.
        BITMAP info;
        GetObject(h, sizeof info, &info);
        SetBitmapBits(h, static_cast<DWORD>(info.bmWidthBytes) * height, bits);
    }
    return h;
}

HBITMAP CreateCompatibleBitmap(HDC h, INT16 width, INT16 height) {
    Dc* dc = find_dc(h);
    if (!dc)
        return 0;
    // A memory DC passes on the format of its selected bitmap, not the display's; screen and
    // printer DCs give 4 bits.
    bool mono = dc->kind == DcKind::Memory && dc_is_mono(*dc);
    return CreateBitmap(width, height, 1, mono ? 1 : 4, nullptr);
}

namespace {

// Rows are padded to 16-bit words: 17 monochrome pixels take 4 bytes, and so do 5 colour pixels
// (20 bits).
INT16 row_bytes(const BitmapData& b) {
    int bits = b.width * (b.mono ? 1 : 4);
    return static_cast<INT16>(((bits + 15) / 16) * 2);
}

// The colour is snapped to the display's colours before the comparison, so an in-between colour
// still finds an entry; 0 is the fallback.
BYTE palette_index(COLORREF c) {
    const COLORREF* pal = display_palette();
    for (BYTE i = 0; i < 16; ++i)
        if (pal[i] == nearest_display_colour(c))
            return i;
    return 0;
}

}  // namespace

// Unpacks rows from the top into one COLORREF per pixel and returns the bytes used. A short count
// leaves the remaining pixels as they were; a long one is cut to the bitmap's size.
LONG SetBitmapBits(HBITMAP bitmap, DWORD count, const void* bits) {
    Object* o = find_object(bitmap);
    if (!o || !o->bitmap || !bits)
        return 0;
    BitmapData& b = *o->bitmap;
    const auto* in = static_cast<const uint8_t*>(bits);
    size_t stride = static_cast<size_t>(row_bytes(b));
    size_t total = std::min<size_t>(count, stride * b.height);
    for (size_t i = 0; i < total; ++i) {
        // With a monochrome width of 10 the stride is 2, so byte 3 is row 1, col_byte 1: its top
        // two bits set x = 8 and 9, and the other six are padding. Without the width test they
        // would spill into the next row.
        size_t row = i / stride, col_byte = i % stride;
        if (b.mono) {
            for (int bit = 0; bit < 8; ++bit) {
                size_t x = col_byte * 8 + bit;
                if (x < static_cast<size_t>(b.width))
                    b.pixels[row * b.width + x] = (in[i] & (0x80 >> bit)) ? RGB(255, 255, 255) : RGB(0, 0, 0);
            }
        } else {
            // The high nibble is the left pixel of the pair.
            for (int nib = 0; nib < 2; ++nib) {
                size_t x = col_byte * 2 + nib;
                if (x < static_cast<size_t>(b.width))
                    b.pixels[row * b.width + x] = display_palette()[nib ? (in[i] & 0x0F) : (in[i] >> 4)];
            }
        }
    }
    return static_cast<LONG>(total);
}

// The inverse of SetBitmapBits, with the same row layout and clamping. Padding bits come out as 0.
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
                // Only pure white reads as 1; the monochrome branch of SetBitmapBits stores
                // nothing but white and black.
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

// Describes bitmaps only; brushes, pens and fonts give 0. A buffer smaller than BITMAP receives
// just its first `count` bytes, and the result is the number copied.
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
        // Colour is reported as one plane of 4 bits, matching the packed nibbles of
        // Get/SetBitmapBits.
        info.bmPlanes = 1;
        info.bmBitsPixel = o->bitmap->mono ? 1 : 4;
        size_t n = std::min<size_t>(static_cast<size_t>(count), sizeof info);
        std::memcpy(out, &info, n);
        return static_cast<INT16>(n);
    }
    return 0;
}
