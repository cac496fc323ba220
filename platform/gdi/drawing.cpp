// Drawing: every pixel a DC changes passes the one clip test here; rectangles, lines, pixels,
// block transfers with raster operations, and the moving of screen bits for scrolling.
#include "platform/gdi/gdi.h"

#include <algorithm>
#include <cstring>

#include "platform/gdi/detail/gdi_state.h"
#include "platform/gdi/screen.h"
#include "platform/gdi/window_dc.h"

namespace lv::gdi::detail {

COLORREF to_mono(COLORREF c) {
    int sum = GetRValue(c) + GetGValue(c) + GetBValue(c);
    return sum >= 3 * 128 ? RGB(255, 255, 255) : RGB(0, 0, 0);
}

BitmapData* dc_bitmap(const Dc& dc) { return dc.kind == DcKind::Memory ? dc.bitmap : nullptr; }

// Points the DC's cached bitmap data at its selected bitmap.
void refresh_bitmap(Dc& dc) {
    Object* o = dc.kind == DcKind::Memory ? find_object(dc.st.bitmap) : nullptr;
    dc.bitmap = o && o->bitmap ? o->bitmap.get() : nullptr;
}

bool dc_is_mono(const Dc& dc) {
    BitmapData* b = dc_bitmap(dc);
    return b ? b->mono : false;
}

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

namespace {

// Whether each of `n` owners is `owner`, compared four at a time.
bool all_owned_by(const uint16_t* owners, size_t n, uint16_t owner) {
    const uint64_t four = owner * 0x0001000100010001ull;
    size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        uint64_t v;
        std::memcpy(&v, owners + i, sizeof v);
        if (v != four)
            return false;
    }
    for (; i < n; ++i)
        if (owners[i] != owner)
            return false;
    return true;
}

}  // namespace

Surface surface(Dc& dc) {
    Surface s;
    if (dc.kind == DcKind::Memory) {
        if (BitmapData* b = dc_bitmap(dc)) {
            s.pixels = b->pixels.data();
            s.width = b->width;
            s.height = b->height;
            s.mono = b->mono;
        }
    } else if (dc.kind == DcKind::Screen) {
        s.pixels = screen_buffer().data();
        s.key = SCREEN_KEY;
        s.width = screen_width();
        s.height = screen_height();
        if (dc.owner != ANY_OWNER) {
            s.owners = screen_owners().data();
            s.owner = dc.owner;
        }
    }
    return s;
}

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

namespace {

// Colour of a brush for a pixel; the gray brushes dither on monochrome surfaces.
COLORREF brush_colour(const Object& brush, const Dc& dc, int x, int y) {
    if (dc_is_mono(dc) && !brush.null) {
        int sum = GetRValue(brush.colour) + GetGValue(brush.colour) + GetBValue(brush.colour);
        if (sum > 0 && sum < 3 * 255) {
            // Ordered 2 x 2 dither: a quarter, half or three quarters of the pixels white.
            static const int order[2][2] = {{0, 2}, {3, 1}};
            int level = sum * 4 / (3 * 256);  // 0..3
            return order[y & 1][x & 1] < level + (sum >= 3 * 128 ? 1 : 0) ? RGB(255, 255, 255) : RGB(0, 0, 0);
        }
    }
    return brush.colour;
}

// Applies a ternary raster operation bit by bit to pattern, source and destination colours.
COLORREF apply_rop(DWORD rop, COLORREF p, COLORREF s, COLORREF d) {
    BYTE table = static_cast<BYTE>((rop >> 16) & 0xFF);
    uint32_t result = 0;
    for (int m = 0; m < 8; ++m) {
        if (!(table & (1u << m)))
            continue;
        uint32_t term = ((m & 4) ? p : ~p) & ((m & 2) ? s : ~s) & ((m & 1) ? d : ~d);
        result |= term;
    }
    return result & 0x00FFFFFF;
}

bool rop_uses_source(DWORD rop) {
    BYTE t = static_cast<BYTE>((rop >> 16) & 0xFF);
    return ((t >> 2) & 0x33) != (t & 0x33);
}

// The source pixel as the destination DC sees it (monochrome/colour conversions).
COLORREF convert(const Dc& src, const Dc& dest, COLORREF s) {
    bool sm = dc_is_mono(src), dm = dc_is_mono(dest);
    if (sm && !dm)
        return s == RGB(255, 255, 255) ? dest.st.bk : dest.st.text;
    if (!sm && dm)
        return s == nearest_display_colour(src.st.bk) ? RGB(255, 255, 255) : RGB(0, 0, 0);
    return s;
}

// The display inverts a pixel by inverting the four bits of its colour number: each of the
// sixteen colours has a partner (black and white, light and dark gray, each dark colour and
// the bright colour nearest its complement), so inverting twice gives back what was there.
COLORREF inverted_display_colour(COLORREF c) {
    static const COLORREF pairs[8][2] = {
        {RGB(0, 0, 0), RGB(0xFF, 0xFF, 0xFF)}, {RGB(0, 0, 0x80), RGB(0xFF, 0xFF, 0)},
        {RGB(0, 0x80, 0), RGB(0xFF, 0, 0xFF)}, {RGB(0, 0x80, 0x80), RGB(0xFF, 0, 0)},
        {RGB(0x80, 0, 0), RGB(0, 0xFF, 0xFF)}, {RGB(0x80, 0, 0x80), RGB(0, 0xFF, 0)},
        {RGB(0x80, 0x80, 0), RGB(0, 0, 0xFF)}, {RGB(0xC0, 0xC0, 0xC0), RGB(0x80, 0x80, 0x80)},
    };
    c = nearest_display_colour(c);
    for (const auto& pair : pairs) {
        if (c == pair[0])
            return pair[1];
        if (c == pair[1])
            return pair[0];
    }
    return (~c) & 0x00FFFFFF;
}

// Stores `c` on the pixels of the piece `p` of a surface that the surface lets the DC change.
// A row whose owners are all the DC's is stored whole, copied from the first such row.
void fill_piece(const Surface& s, RECT p, COLORREF c) {
    const size_t n = static_cast<size_t>(p.right - p.left);
    const COLORREF* whole = nullptr;         // the first row stored whole
    const uint16_t* whole_owners = nullptr;  // its owners, every one the DC's (null on any owner)
    for (int y = p.top; y < p.bottom; ++y) {
        const size_t at = static_cast<size_t>(y) * s.width + p.left;
        COLORREF* pixels = s.pixels + at;
        const uint16_t* owners = s.owners ? s.owners + at : nullptr;
        const bool all = !owners || (whole_owners ? std::memcmp(owners, whole_owners, n * sizeof *owners) == 0
                                                  : all_owned_by(owners, n, s.owner));
        if (!all) {
            for (size_t i = 0; i < n; ++i)
                if (owners[i] == s.owner)
                    pixels[i] = c;
        } else if (whole) {
            std::memcpy(pixels, whole, n * sizeof *pixels);
        } else {
            std::fill(pixels, pixels + n, c);
            whole = pixels;
            whole_owners = owners;
        }
    }
}

void fill(Dc& dc, const RECT& r, const Object& brush) {
    if (brush.null)
        return;
    bool solid = true;
    if (dc_is_mono(dc)) {
        int sum = GetRValue(brush.colour) + GetGValue(brush.colour) + GetBValue(brush.colour);
        solid = sum == 0 || sum == 3 * 255;
    }
    if (solid) {
        // One colour: each piece of the clip that meets the rectangle is stored row by row,
        // testing only the owner of each screen pixel (the pieces do not overlap).
        Surface s = surface(dc);
        const COLORREF c = s.stored(brush.colour);
        for_each_piece(dc, s, static_cast<INT16>(r.left + dc.origin.x), static_cast<INT16>(r.top + dc.origin.y),
                       static_cast<INT16>(r.right + dc.origin.x), static_cast<INT16>(r.bottom + dc.origin.y),
                       [&](RECT p) { fill_piece(s, p, c); });
        return;
    }
    for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x)
            put_pixel(dc, x, y, brush_colour(brush, dc, x, y));
}

}  // namespace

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
    dc->st.pos = POINT{x, y};
    return TRUE16;
}

COLORREF SetPixel(HDC h, INT16 x, INT16 y, COLORREF c) {
    Dc* dc = find_dc(h);
    if (!dc || !put_pixel(*dc, x, y, c))
        return static_cast<COLORREF>(-1);
    return get_pixel(*dc, x, y);
}

COLORREF GetPixel(HDC h, INT16 x, INT16 y) {
    Dc* dc = find_dc(h);
    return dc ? get_pixel(*dc, x, y) : static_cast<COLORREF>(-1);
}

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
    if (!rop_uses_source(rop))
        return PatBlt(dest, x, y, width, height, rop);
    Dc* s = find_dc(src);
    if (!s || width == 0 || height == 0 || swidth == 0 || sheight == 0)
        return FALSE16;
    // Mirroring: a negative extent on one side only flips the picture.
    bool flip_x = (width < 0) != (swidth < 0), flip_y = (height < 0) != (sheight < 0);
    int dw = std::abs(width), dh = std::abs(height), sw = std::abs(swidth), shh = std::abs(sheight);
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
            if (mode == COLORONCOLOR || (r0 == r1 && c0 == c1)) {
                v = source[static_cast<size_t>(r0) * sw + c0];
            } else {
                bool and_mode = mode != WHITEONBLACK;
                uint32_t acc = and_mode ? 0x00FFFFFF : 0;
                for (int r = r0; r <= r1; ++r)
                    for (int c = c0; c <= c1; ++c) {
                        COLORREF p = source[static_cast<size_t>(r) * sw + c];
                        acc = and_mode ? (acc & p) : (acc | p);
                    }
                v = acc;
            }
            int tx = flip_x ? dx0 + dw - 1 - i : dx0 + i;
            int ty = flip_y ? dy0 + dh - 1 - j : dy0 + j;
            COLORREF p = brush && !brush->null ? brush_colour(*brush, *d, tx, ty) : 0;
            COLORREF dv = (rop == SRCCOPY) ? 0 : get_pixel(*d, tx, ty);
            put_pixel(*d, tx, ty, apply_rop(rop, p, v, dv));
        }
    }
    return TRUE16;
}

namespace lv::gdi {

BOOL draw_masks(HDC h, INT16 x, INT16 y, INT16 width, INT16 height, const std::vector<uint8_t>& and_mask,
                const std::vector<uint8_t>& xor_mask) {
    Dc* dc = find_dc(h);
    const size_t count = static_cast<size_t>(std::max<INT16>(width, 0)) * std::max<INT16>(height, 0);
    if (!dc || and_mask.size() != count || xor_mask.size() != count)
        return FALSE16;
    Surface s = surface(*dc);
    auto draw = [&](size_t at, size_t bit) {
        s.pixels[at] = s.stored((and_mask[bit] ? s.at(at) : 0) ^ (xor_mask[bit] ? 0x00FFFFFF : 0));
    };
    if (x + width <= 32767 && y + height <= 32767) {
        // No point wraps past the 16-bit range: the pieces of the clip over the picture hold
        // exactly the pixels the test below would let through, but for their owners.
        const int left = x + dc->origin.x, top = y + dc->origin.y;
        for_each_piece(*dc, s, left, top, left + width, top + height, [&](RECT p) {
            for (int dy = p.top; dy < p.bottom; ++dy)
                for (int dx = p.left; dx < p.right; ++dx)
                    if (const size_t at = static_cast<size_t>(dy) * s.width + dx; s.owns(at))
                        draw(at, static_cast<size_t>(dy - top) * width + (dx - left));
        });
        return TRUE16;
    }
    for (int j = 0; j < height; ++j)
        for (int i = 0; i < width; ++i) {
            // The point a single pixel drawn there would take, and put_pixel's test of it.
            const int dx = static_cast<INT16>(x + i) + dc->origin.x, dy = static_cast<INT16>(y + j) + dc->origin.y;
            if (!dc_may_touch(*dc, dx, dy))
                continue;
            draw(static_cast<size_t>(dy) * s.width + dx, static_cast<size_t>(j) * width + i);
        }
    return TRUE16;
}

Region scroll_screen_bits(RECT source, INT16 dx, INT16 dy, const Region& clip, uint16_t owner) {
    Dc dc;
    dc.kind = DcKind::Screen;
    dc.clip = clip;
    dc.owner = owner;
    // Every pixel is read from the screen as it was before the move.
    const ScreenPixels before = screen_buffer();
    const auto& owners = screen_owners();
    INT16 w = screen_width(), h = screen_height();
    Region unfilled;
    for (const RECT& piece : clip.rects()) {
        for (int y = piece.top; y < piece.bottom; ++y) {
            int run = -1;  // start of the current run of pixels without a visible source
            for (int x = piece.left; x <= piece.right; ++x) {
                bool filled = false;
                if (x < piece.right) {
                    int sx = x - dx, sy = y - dy;
                    bool visible = sx >= source.left && sx < source.right && sy >= source.top && sy < source.bottom &&
                                   sx >= 0 && sy >= 0 && sx < w && sy < h &&
                                   owners[static_cast<size_t>(sy) * w + sx] == owner;
                    if (visible) {
                        put_pixel(dc, x, y, before[static_cast<size_t>(sy) * w + sx] ^ SCREEN_KEY);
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

}  // namespace lv::gdi
