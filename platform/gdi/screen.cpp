/*
 * Holds the display's pixels and the owner of each in one lazily made state, which the functions
 * here reach through screen(). Colours are snapped to the sixteen display colours and stored XORed
 * with SCREEN_KEY, so code that touches the buffer directly must apply the same XOR. The overlay
 * is applied only in seen(), on a copy, which feeds the single-pixel, whole-screen and PNG
 * read-outs; framebuffer_pixel() bypasses it. The PNG functions at the end turn libpng's error
 * jumps into Result values.
 */
#include "platform/gdi/screen.h"

#include <png.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <memory>

#include "platform/gdi/detail/gdi_state.h"
#include "platform/gdi/display.h"

namespace lv::gdi {
namespace {

struct ScreenState {
    INT16 width = 0, height = 0;
    ScreenPixels pixels;
    OwnerMap owners;
    // Every pixel the desktop colour and every owner 0 since the buffers were made or reset:
    // cleared by whatever may write to them.
    bool as_reset = false;
};

// The state is built on first use and checked against the chosen display on each call. A change of
// size replaces both tables, so data pointers and iterators taken earlier must not be kept across
// a display change; the reference to the state itself stays good.
ScreenState& screen() {
    static ScreenState s;
    static lv::gdi::Display shown = lv::gdi::Display::Cga;
    // A zero width means nothing has been built yet, so the first call gets past this test even
    // when the display is the one `shown` starts with.
    if (s.width && lv::gdi::display() == shown)
        return s;
    shown = lv::gdi::display();
    INT16 w = display_size().width;
    INT16 h = display_size().height;
    // Pixels and owners survive when the size turns out to be the same; only a different size
    // discards them.
    if (s.width != w || s.height != h) {
        s.width = w;
        s.height = h;
        // New tables, all zeros as they come: every pixel the desktop's colour, every owner 0.
        const size_t n = static_cast<size_t>(w) * h;
        s.pixels = ScreenPixels(n);
        s.owners = OwnerMap(n);
        s.as_reset = true;
    }
    return s;
}

// The order matters: on equal distance nearest_display_colour() takes the lower index. Each entry
// also needs a palette_key() of its own, or a later one would overwrite an earlier one in the slot
// table.
constexpr COLORREF PALETTE[16] = {
    RGB(0, 0, 0),          RGB(0x80, 0, 0),    RGB(0, 0x80, 0),    RGB(0x80, 0x80, 0),
    RGB(0, 0, 0x80),       RGB(0x80, 0, 0x80), RGB(0, 0x80, 0x80), RGB(0xC0, 0xC0, 0xC0),
    RGB(0x80, 0x80, 0x80), RGB(0xFF, 0, 0),    RGB(0, 0xFF, 0),    RGB(0xFF, 0xFF, 0),
    RGB(0, 0, 0xFF),       RGB(0xFF, 0, 0xFF), RGB(0, 0xFF, 0xFF), RGB(0xFF, 0xFF, 0xFF),
};

// Where a colour would stand among the sixteen, by the top three bits of each component (they
// tell the components of the sixteen apart): the index + 1 there, 0 for none.
constexpr unsigned palette_key(COLORREF c) { return (c >> 5 & 7) | (c >> 13 & 7) << 3 | (c >> 21 & 7) << 6; }
// Built at compile time by inverting palette_key(). For example RGB(0, 0x80, 0x80), entry 6, has
// component keys 0, 4 and 4, so slot 4 * 8 + 4 * 64 = 288 holds 7.
constexpr std::array<uint8_t, 512> palette_slots() {
    std::array<uint8_t, 512> slots{};
    for (int i = 0; i < 16; ++i)
        slots[palette_key(PALETTE[i])] = static_cast<uint8_t>(i + 1);
    return slots;
}
constexpr std::array<uint8_t, 512> PALETTE_SLOTS = palette_slots();

ScreenOverlay g_overlay = nullptr;

// The pixels the overlay inverts inside `area` (which lies on the screen).
std::vector<POINT> overlaid(RECT area) {
    std::vector<POINT> points;
    if (g_overlay)
        g_overlay(area, points);
    return points;
}

// An inverted pixel: the display colour nearest to the complement, as InvertRect draws it.
COLORREF inverted(COLORREF c) { return nearest_display_colour(~c & 0x00FFFFFF); }

// The screen rectangle `area` (on the screen) as seen, row by row.
std::vector<COLORREF> seen(RECT area) {
    // Nothing is clipped here: `area` must already lie on the screen, or the row pointers below
    // would run outside the table.
    auto& s = screen();
    const int w = area.right - area.left;
    std::vector<COLORREF> out;
    out.reserve(static_cast<size_t>(w) * (area.bottom - area.top));
    for (int y = area.top; y < area.bottom; ++y) {
        const COLORREF* row = s.pixels.data() + static_cast<size_t>(y) * s.width;
        for (int x = area.left; x < area.right; ++x)
            out.push_back(row[x] ^ detail::SCREEN_KEY);
    }
    for (POINT p : overlaid(area)) {
        if (p.x < area.left || p.x >= area.right || p.y < area.top || p.y >= area.bottom)
            continue;  // an overlay that strays outside what it was asked for changes nothing
        COLORREF& c = out[static_cast<size_t>(p.y - area.top) * w + (p.x - area.left)];
        // Starts from the stored pixel, not from the copy, so a point the overlay lists twice is
        // still inverted once. Inverting twice would not be harmless: C0C0C0 turns to black, and
        // black turns to white.
        c = inverted(s.pixels[static_cast<size_t>(p.y) * s.width + p.x] ^ detail::SCREEN_KEY);
    }
    return out;
}

}  // namespace

const COLORREF* display_palette() { return PALETTE; }

// Squared distance over the three components decides, after two shortcuts: the slot table for
// exact palette colours and a one-entry memory for runs of the same other colour. The top byte of
// `c` is ignored.
COLORREF nearest_display_colour(COLORREF c) {
    c &= 0x00FFFFFF;
    // Nearly every colour drawn is one of the sixteen already.
    if (const uint8_t slot = PALETTE_SLOTS[palette_key(c)]; slot && PALETTE[slot - 1] == c)
        return c;
    // The starting last_in can match no input, because `c` has had its top byte masked off.
    static COLORREF last_in = 0xFFFFFFFF, last_out = 0;
    if (c == last_in)
        return last_out;
    int best = 0;
    long best_d = -1;
    for (int i = 0; i < 16; ++i) {
        long dr = GetRValue(c) - GetRValue(PALETTE[i]), dg = GetGValue(c) - GetGValue(PALETTE[i]),
             db = GetBValue(c) - GetBValue(PALETTE[i]);
        long d = dr * dr + dg * dg + db * db;
        // The strict comparison keeps the earlier entry on a tie: RGB(0x40, 0, 0) is 64 * 64 =
        // 4096 from both black and RGB(0x80, 0, 0), and gives black.
        if (best_d < 0 || d < best_d) {
            best = i;
            best_d = d;
        }
    }
    last_in = c;
    last_out = PALETTE[best];
    return PALETTE[best];
}

INT16 screen_width() { return screen().width; }
INT16 screen_height() { return screen().height; }

void set_screen_overlay(ScreenOverlay overlay) { g_overlay = overlay; }

COLORREF framebuffer_pixel(INT16 x, INT16 y) {
    auto& s = screen();
    if (x < 0 || y < 0 || x >= s.width || y >= s.height)
        return RGB(0, 0, 0);
    return s.pixels[static_cast<size_t>(y) * s.width + x] ^ detail::SCREEN_KEY;
}

COLORREF screen_pixel(INT16 x, INT16 y) {
    if (x < 0 || y < 0 || x >= screen_width() || y >= screen_height())
        return RGB(0, 0, 0);
    // The bounds test above also keeps x + 1 and y + 1 within 16 bits, and makes the one-pixel
    // area yield exactly one element.
    return seen(RECT{x, y, static_cast<INT16>(x + 1), static_cast<INT16>(y + 1)})[0];
}

std::vector<COLORREF> screen_pixels() { return seen(RECT{0, 0, screen_width(), screen_height()}); }

void reset_screen() {
    auto& s = screen();
    // Skipping the fill is right only while everything that writes, or hands out a writable table,
    // clears as_reset. A new writer must do so too.
    if (s.as_reset)
        return;
    std::fill(s.pixels.begin(), s.pixels.end(), DESKTOP_COLOUR ^ detail::SCREEN_KEY);
    std::fill(s.owners.begin(), s.owners.end(), 0);
    s.as_reset = true;
}

// The caller may write through the reference, so the tables count as changed from here on. Fetch
// it again after reset_screen() before writing, since a write through an older reference would
// leave as_reset set.
OwnerMap& screen_owners() {
    auto& s = screen();
    s.as_reset = false;
    return s.owners;
}

void set_screen_pixel(INT16 x, INT16 y, COLORREF c) {
    auto& s = screen();
    if (x >= 0 && y >= 0 && x < s.width && y < s.height) {
        s.pixels[static_cast<size_t>(y) * s.width + x] = nearest_display_colour(c) ^ detail::SCREEN_KEY;
        s.as_reset = false;
    }
}

void set_screen_rect(RECT r, COLORREF c) {
    auto& s = screen();
    RECT all{0, 0, s.width, s.height};
    // A rectangle wholly off the screen leaves as_reset alone, as nothing is written.
    if (!IntersectRect(&r, &r, &all))
        return;
    // Snapped and XORed once for the whole rectangle, so the loop is a plain fill of each row.
    c = nearest_display_colour(c) ^ detail::SCREEN_KEY;
    s.as_reset = false;
    for (int y = r.top; y < r.bottom; ++y)
        std::fill(s.pixels.begin() + static_cast<long>(y) * s.width + r.left,
                  s.pixels.begin() + static_cast<long>(y) * s.width + r.right, c);
}

// Gives raw access: values written here must already be snapped to the palette and XORed with
// SCREEN_KEY. As with screen_owners(), fetch it anew after a reset.
ScreenPixels& detail::screen_buffer() {
    auto& s = screen();
    s.as_reset = false;
    return s.pixels;
}

// The index is y * width + x and is checked only against the whole table. An x past the right edge
// lands in the next row: at width 640, index 640 is the pixel (0, 1).
void detail::put_screen_pixel(size_t index, COLORREF c) {
    auto& s = screen();
    if (index < s.pixels.size()) {
        s.pixels[index] = nearest_display_colour(c) ^ detail::SCREEN_KEY;
        s.as_reset = false;
    }
}

Result<void> write_screen_png(const std::filesystem::path& path) {
    return write_screen_png(path, RECT{0, 0, screen_width(), screen_height()});
}

Result<void> write_screen_png(const std::filesystem::path& path, RECT area) {
    RECT all{0, 0, screen_width(), screen_height()};
    // Clipping comes first because seen() requires an area on the screen; an area with nothing on
    // it is an error and creates no file.
    if (!IntersectRect(&area, &area, &all))
        return Error(DosError::InvalidData);
    return write_png(path, seen(area), static_cast<INT16>(area.right - area.left),
                     static_cast<INT16>(area.bottom - area.top));
}

Result<void> write_png(const std::filesystem::path& path, const std::vector<COLORREF>& pixels, INT16 width,
                       INT16 height) {
    // The exact size match is what lets the loop below index `pixels` without further checks.
    if (width <= 0 || height <= 0 || pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height))
        return Error(DosError::InvalidData);
    // The deleter closes the file on each return path, including the one reached by longjmp.
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
    if (!file)
        return Error(DosError::CannotMake);
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Covers failure of either create call; the destroy function accepts a null png.
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        return Error(DosError::NotEnoughMemory);
    }
    const int w = width, h = height;
    // Declared before setjmp so that a jump back from libpng does not bypass its destructor.
    std::vector<png_byte> row(static_cast<size_t>(w) * 3);
    // With no error handler given, libpng reports errors by jumping here, so this must be set
    // before the first call that can fail.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        return Error(DosError::WriteFault);
    }
    png_init_io(png, file.get());
    png_set_IHDR(png, info, static_cast<png_uint_32>(w), static_cast<png_uint_32>(h), 8, PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            COLORREF c = pixels[static_cast<size_t>(y) * w + x];
            row[static_cast<size_t>(x) * 3] = GetRValue(c);
            row[static_cast<size_t>(x) * 3 + 1] = GetGValue(c);
            row[static_cast<size_t>(x) * 3 + 2] = GetBValue(c);
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    return {};
}

// `width` and `height` must not be null; they are set only on success.
Result<std::vector<COLORREF>> read_png(const std::filesystem::path& path, INT16* width, INT16* height) {
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file)
        return Error(DosError::FileNotFound);
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    if (!info) {
        png_destroy_read_struct(&png, nullptr, nullptr);
        return Error(DosError::NotEnoughMemory);
    }
    std::vector<COLORREF> out;
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_read_struct(&png, &info, nullptr);
        return Error(DosError::InvalidData);
    }
    png_init_io(png, file.get());
    png_read_info(png, info);
    // These transforms bring the accepted formats to 8-bit RGB: 16-bit samples are cut to 8, alpha
    // is dropped rather than blended, palette and grey are expanded. They must be set before
    // png_read_update_info(), which makes the row size below reflect them.
    png_set_strip_16(png);
    png_set_strip_alpha(png);
    png_set_palette_to_rgb(png);
    png_set_gray_to_rgb(png);
    png_read_update_info(png, info);
    png_uint_32 w = png_get_image_width(png, info), h = png_get_image_height(png, info);
    // The limit keeps both sizes within INT16 and w * 3 small. The row size test refuses whatever
    // did not end up as three bytes a pixel, which the row buffer and the loop rely on.
    if (w > 4096 || h > 4096 || png_get_rowbytes(png, info) != w * 3) {
        png_destroy_read_struct(&png, &info, nullptr);
        return Error(DosError::InvalidData);
    }
    std::vector<png_byte> row(w * 3);
    out.reserve(static_cast<size_t>(w) * h);
    for (png_uint_32 y = 0; y < h; ++y) {
        png_read_row(png, row.data(), nullptr);
        for (png_uint_32 x = 0; x < w; ++x)
            out.push_back(RGB(row[x * 3], row[x * 3 + 1], row[x * 3 + 2]));
    }
    png_destroy_read_struct(&png, &info, nullptr);
    *width = static_cast<INT16>(w);
    *height = static_cast<INT16>(h);
    return out;
}

}  // namespace lv::gdi
