/*
 * Composes icon and text pictures off screen in memory DCs and either returns them as bitmaps or
 * copies them to the caller's DC. LVFONTICONDIMENTIONS derives a picture size from the font,
 * LVSMALLICONMEMORYBITMAP renders an icon at a given size, and the two routines that set text
 * beside a picture share DRAWTABBEDTEXT and one rule for the text column. Bitmaps are selected out
 * of their DCs before anything is deleted, since GDI does not delete a bitmap that is still
 * selected. No state is kept between calls.
 */
#include "controls/item_pictures.h"

#include <cstring>
#include <initializer_list>

#include "platform/kernel/local_heap.h"
#include "platform/user/paint.h"
#include "platform/user/system_metrics.h"

namespace {

// A bitmap of width x height with the planes and bits per pixel of `dc`.
HBITMAP bitmap_like(HDC dc, INT16 width, INT16 height) {
    // The null bits leave the pixels undefined, so the callers paint the bitmap with fill before
    // drawing on it.
    return CreateBitmap(width, height, static_cast<BYTE>(GetDeviceCaps(dc, PLANES)),
                        static_cast<BYTE>(GetDeviceCaps(dc, BITSPIXEL)), nullptr);
}

void fill(HDC dc, INT16 width, INT16 height, HBRUSH brush) {
    RECT r{0, 0, width, height};
    FillRect(dc, &r, brush);
}

// Deletes what was made of a set of DCs and objects (0 for those that were not).
void delete_made(std::initializer_list<HDC> dcs, std::initializer_list<HGDIOBJ> objects) {
    // Objects go before DCs, so a caller must have selected its bitmaps out already; on the early
    // failure paths nothing has been selected yet.
    for (HGDIOBJ object : objects)
        if (object)
            DeleteObject(object);
    for (HDC dc : dcs)
        if (dc)
            DeleteDC(dc);
}

WORD bitmap_width(HBITMAP bitmap, WORD* height) {
    BITMAP bm;
    GetObject(bitmap, sizeof bm, &bm);
    if (height)
        *height = static_cast<WORD>(bm.bmHeight);
    return static_cast<WORD>(bm.bmWidth);
}

}  // namespace

extern "C" void LVFONTICONDIMENTIONS(HDC dc, HFONT font, WORD factor, WORD* width_out, WORD* height_out) {
    // With dc 0 the screen's DC is borrowed, and it has to be given back with ReleaseDC, not
    // DeleteDC.
    HDC use = dc ? dc : GetDC(0);
    HGDIOBJ old_font = font ? SelectObject(use, font) : 0;
    TEXTMETRIC tm;
    GetTextMetrics(use, &tm);
    if (old_font)
        SelectObject(use, old_font);
    if (!dc)
        ReleaseDC(0, use);
    if (factor == 0)
        factor = DEFAULT_SIZE_FACTOR;
    // The product is kept in 16 bits and the shift divides by eight: factor 12 and a text height
    // of 16 give 192 >> 3 = 24.
    WORD height = static_cast<WORD>(static_cast<WORD>(factor * static_cast<WORD>(tm.tmHeight)) >> 3);
    INT16 cy = static_cast<INT16>(GetSystemMetrics(SM_CYICON));
    // The aspect is held in whole tenths: a 32 x 32 icon gives 10, so height 24 gives width 24,
    // while a 32 x 16 icon gives 20 and width 48. A zero icon height counts as square and avoids
    // the division.
    INT16 aspect = cy ? static_cast<INT16>(10 * GetSystemMetrics(SM_CXICON) / cy) : 10;
    WORD width = static_cast<WORD>(static_cast<INT16>(height) * aspect / 10);
    if (width_out)
        *width_out = width;
    if (height_out)
        *height_out = height;
}

extern "C" HBITMAP LVSMALLICONMEMORYBITMAP(HDC dc, HICON icon, WORD width, WORD height, COLORREF colour) {
    const INT16 cx = static_cast<INT16>(GetSystemMetrics(SM_CXICON));
    const INT16 cy = static_cast<INT16>(GetSystemMetrics(SM_CYICON));
    HDC icon_dc = CreateCompatibleDC(dc);
    HDC result_dc = CreateCompatibleDC(dc);
    HBITMAP icon_bitmap = bitmap_like(dc, cx, cy);
    HBITMAP result = bitmap_like(dc, static_cast<INT16>(width), static_cast<INT16>(height));
    HBRUSH brush = CreateSolidBrush(colour);
    // The five objects are made before any is selected, so a failure here can delete whatever
    // exists without restoring a DC first.
    if (!icon_dc || !result_dc || !icon_bitmap || !result || !brush) {
        delete_made({icon_dc, result_dc}, {brush, result, icon_bitmap});
        return 0;
    }
    HGDIOBJ old_icon = SelectObject(icon_dc, icon_bitmap);
    HGDIOBJ old_result = SelectObject(result_dc, result);
    // The icon's transparent pixels let the background show through, so the colour must be down
    // before DrawIcon.
    fill(icon_dc, cx, cy, brush);
    DrawIcon(icon_dc, 0, 0, icon);
    fill(result_dc, static_cast<INT16>(width), static_cast<INT16>(height), brush);
    // One side too large is enough to stretch both. A 32 x 32 icon in a 28 x 28 bitmap gets
    // margins of 2 and is drawn 24 x 24; below 14 pixels the margin is 0.
    if (static_cast<WORD>(cx) > width || static_cast<WORD>(cy) > height) {
        WORD mx = width / 14, my = height / 14;
        StretchBlt(result_dc, static_cast<INT16>(mx), static_cast<INT16>(my), static_cast<INT16>(width - 2 * mx),
                   static_cast<INT16>(height - 2 * my), icon_dc, 0, 0, cx, cy, SRCCOPY);
    } else {
        BitBlt(result_dc, static_cast<INT16>((width - cx) / 2), static_cast<INT16>((height - cy) / 2), cx, cy, icon_dc,
               0, 0, SRCCOPY);
    }
    SelectObject(icon_dc, old_icon);
    SelectObject(result_dc, old_result);
    // The result is left off this list because the caller takes it over and deletes it.
    delete_made({icon_dc, result_dc}, {icon_bitmap, brush});
    return result;
}

void DRAWTABBEDTEXT(HDC dc, INT16 x, WORD height, const char* text, WORD, WORD text_height) {
    // The extra byte keeps room for the closing zero when the text fills all TABBED_TEXT_MAX
    // places.
    HLOCAL copy = LocalAlloc(LMEM_FIXED, TABBED_TEXT_MAX + 1);
    if (!copy)
        return;
    char* out = static_cast<char*>(lv::kernel::local_ptr(copy));
    WORD n = 0;
    for (const char* p = text ? text : ""; *p != 0 && n < TABBED_TEXT_MAX; ++p) {
        if (*p == '\t') {
            // A tab yields at least one blank: after two characters it adds six, and at column 8
            // it runs on to column 16. The limit is tested here too, since one tab can reach the
            // end of the buffer.
            do
                out[n++] = ' ';
            while (n % 8 != 0 && n < TABBED_TEXT_MAX);
        } else {
            out[n++] = *p;
        }
    }
    out[n] = 0;
    INT16 old_mode = SetBkMode(dc, TRANSPARENT);
    // The difference is an unsigned 16-bit value, so height must be at least text_height; 24 and
    // 16 put the text at y = 4.
    TextOut(dc, x, static_cast<INT16>(static_cast<WORD>(height - text_height) / 2), out, static_cast<INT16>(n));
    SetBkMode(dc, old_mode);
    LocalFree(copy);
}

extern "C" WORD LVDRAWBITMAPANDTEXT(HDC dc, HBITMAP picture, HFONT font, const char* text, WORD text_height, WORD spare,
                                    WORD gap, INT16 x, INT16 y, WORD width, WORD height, INT16 src_x, INT16 src_y,
                                    DWORD rop, COLORREF colour) {
    HDC memory = CreateCompatibleDC(dc);
    if (!memory)
        return 1;
    HGDIOBJ first_bitmap = SelectObject(memory, picture);
    HGDIOBJ old_font = font ? SelectObject(memory, font) : 0;
    WORD ph = 0;
    WORD pw = bitmap_width(picture, &ph);
    BitBlt(dc, x, y, static_cast<INT16>(pw), static_cast<INT16>(ph), memory, src_x, src_y, rop);

    HBITMAP strip = bitmap_like(dc, static_cast<INT16>(width), static_cast<INT16>(height));
    HBRUSH brush = CreateSolidBrush(colour);
    if (strip && brush) {
        HGDIOBJ before_strip = SelectObject(memory, strip);
        if (!first_bitmap)
            first_bitmap = before_strip;  // the picture could not be selected: keep the DC's own
        fill(memory, static_cast<INT16>(width), static_cast<INT16>(height), brush);
        if (gap == 0)
            gap = 1;  // a zero gap would divide by zero; one pixel is the least gap there is
        // The text starts beyond the picture even when its width is a multiple of the gap: with
        // gap 16, width 24 gives 32 and width 32 gives 48. The column counts from the picture's
        // left edge, which is why the copy below starts pw pixels into the strip.
        WORD tx = static_cast<WORD>((pw / gap + 1) * gap);
        DRAWTABBEDTEXT(memory, static_cast<INT16>(tx), height, text, spare, text_height);
        BitBlt(dc, static_cast<INT16>(x + pw), y, static_cast<INT16>(width), static_cast<INT16>(height), memory,
               static_cast<INT16>(src_x + pw), src_y, rop);
    }
    if (old_font)
        SelectObject(memory, old_font);
    if (first_bitmap)
        SelectObject(memory, first_bitmap);
    delete_made({memory}, {strip, brush});
    return 1;
}

HBITMAP MAKEMENUPICTURE(HDC dc, HBITMAP picture, const char* text, WORD width, WORD height, WORD gap, WORD text_height,
                        COLORREF colour) {
    HDC memory = CreateCompatibleDC(dc);
    HDC source = CreateCompatibleDC(dc);
    HBITMAP result = bitmap_like(dc, static_cast<INT16>(width), static_cast<INT16>(height));
    HBRUSH brush = CreateSolidBrush(colour);
    if (!memory || !source || !result || !brush) {
        delete_made({memory, source}, {brush, result});
        return 0;
    }
    HGDIOBJ old_memory = SelectObject(memory, result);
    fill(memory, static_cast<INT16>(width), static_cast<INT16>(height), brush);
    WORD ph = 0;
    WORD pw = bitmap_width(picture, &ph);
    HGDIOBJ old_source = SelectObject(source, picture);
    BitBlt(memory, 0, 0, static_cast<INT16>(pw), static_cast<INT16>(ph), source, 0, 0, SRCCOPY);
    SelectObject(source, old_source);
    if (gap == 0)
        gap = 1;
    // No font is selected, and a new memory DC starts with the system font, so text_height should
    // be that font's height.
    DRAWTABBEDTEXT(memory, static_cast<INT16>((pw / gap + 1) * gap), height, text, 0, text_height);
    SelectObject(memory, old_memory);
    delete_made({source, memory}, {brush});
    return result;
}
