// Device contexts: memory DCs, screen DCs for USER's windows, what a DC can tell of its device,
// and the attributes it draws with (saved and restored as a whole).
#include "platform/gdi/gdi.h"

#include <algorithm>
#include <cstring>

#include "platform/gdi/detail/gdi_state.h"
#include "platform/gdi/display.h"
#include "platform/gdi/screen.h"
#include "platform/gdi/window_dc.h"
#include "platform/kernel/handle_table.h"

namespace lv::gdi::detail {

// The bitmap handle stays 0 here; CreateCompatibleDC fills it in for memory DCs.
DcState default_state() {
    DcState st;
    st.brush = GetStockObject(WHITE_BRUSH);
    st.pen = GetStockObject(BLACK_PEN);
    st.font = GetStockObject(SYSTEM_FONT);
    return st;
}

}  // namespace lv::gdi::detail

using namespace lv::gdi;
using namespace lv::gdi::detail;

// The DC passed in is ignored: each memory DC starts from the same defaults.
HDC CreateCompatibleDC(HDC) {
    if (creation_fails())
        return 0;
    Dc dc;
    dc.kind = DcKind::Memory;
    // Spans nearly the whole 16-bit coordinate range, so in practice the selected bitmap's size is
    // what bounds drawing.
    dc.clip = Region(RECT{-32768 + 1, -32768 + 1, 32767, 32767});
    dc.st = default_state();
    dc.st.bitmap = 0x20;
    // Must follow the handle assignment, since the cached bitmap pointer is derived from it.
    refresh_bitmap(dc);
    return add_dc(std::move(dc));
}

// Before the DC goes, its current bitmap and those in its saved states are marked as selected
// nowhere; otherwise they would keep naming a dead handle. Stock bitmaps are left alone.
BOOL DeleteDC(HDC h) {
    Dc* dc = find_dc(h);
    if (!dc)
        return FALSE16;
    if (Object* b = find_object(dc->st.bitmap); b && b->bitmap && !b->stock)
        b->bitmap->selected_in = 0;
    for (auto& saved : dc->saved)
        if (Object* b = find_object(saved.bitmap); b && b->bitmap && !b->stock)
            b->bitmap->selected_in = 0;
    // `dc` points into this table and is invalid from here on.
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
    using lv::gdi::Display;
    Display d = lv::gdi::display();
    // Only a memory DC can report monochrome; its depth and colour count follow the selected
    // bitmap.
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
    // The diagonal of the two values above: 20 and 48 give 52, 36 and 49 about 61, 36 and 36 about
    // 51.
    case ASPECTXY: return d == Display::Cga ? 52 : d == Display::Ega ? 61 : 51;
    case LOGPIXELSX: return 96;
    case LOGPIXELSY: return d == Display::Cga ? 48 : d == Display::Ega ? 72 : 96;
    default: return 0;
    }
}

// Saves the drawing attributes and selected objects, but not the clip or origin. The result is the
// new depth, counted from 1, which RestoreDC accepts.
INT16 SaveDC(HDC h) {
    Dc* dc = find_dc(h);
    if (!dc)
        return 0;
    dc->saved.push_back(dc->st);
    return static_cast<INT16>(dc->saved.size());
}

BOOL RestoreDC(HDC h, INT16 saved) {
    Dc* dc = find_dc(h);
    if (!dc || dc->saved.empty())
        return FALSE16;
    // With three states saved, -1 gives index 2 and 2 gives index 1. A negative value past the
    // depth gives the oldest state, while 0 wraps to a huge index and is refused below.
    size_t index = saved < 0 ? dc->saved.size() - std::min<size_t>(dc->saved.size(), static_cast<size_t>(-saved))
                             : static_cast<size_t>(saved - 1);
    if (index >= dc->saved.size())
        return FALSE16;
    dc->st = dc->saved[index];
    // The restored state and those saved after it are dropped, so each can be restored once.
    dc->saved.resize(index);
    // The restored state may name another bitmap, which would leave the cached pointer on the old
    // one.
    refresh_bitmap(*dc);
    return TRUE16;
}

// The mode is stored unchecked. The old one is returned, or 0 for an unknown handle.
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

COLORREF SetBkColor(HDC h, COLORREF c) {
    Dc* dc = find_dc(h);
    if (!dc)
        return 0;
    COLORREF old = dc->st.bk;
    // Keeps the three colour bytes and drops the top one, so a later read may differ from what was
    // passed.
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

// An unknown handle gives 0, which is also black, so the result cannot signal an error.
COLORREF GetTextColor(HDC h) {
    Dc* dc = find_dc(h);
    return dc ? dc->st.text : 0;
}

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

namespace lv::gdi {

HDC create_screen_dc(POINT origin, RECT clip, uint16_t owner) { return create_screen_dc(origin, Region(clip), owner); }

// The explicit copy is a temporary and so selects the Region&& overload; passing `clip` itself
// would call this function again without end.
HDC create_screen_dc(POINT origin, const Region& clip, uint16_t owner) {
    return create_screen_dc(origin, Region(clip), owner);
}

// The other two overloads end here. `owner` is kept for the per-pixel owner test that limits
// drawing on the screen.
HDC create_screen_dc(POINT origin, Region&& clip, uint16_t owner) {
    Dc dc;
    dc.kind = DcKind::Screen;
    dc.origin = origin;
    dc.clip = std::move(clip);
    dc.owner = owner;
    dc.st = default_state();
    return add_dc(std::move(dc));
}

// Intersecting can only shrink the clip; widening it takes a new DC. Memory and printer DCs are
// ignored.
void set_screen_dc_clip(HDC h, RECT clip) {
    if (Dc* dc = find_dc(h); dc && dc->kind == DcKind::Screen)
        dc->clip.intersect(clip);
}

// Refuses memory and printer DCs, which DeleteDC handles along with their selected bitmaps.
BOOL release_screen_dc(HDC h) {
    Dc* dc = find_dc(h);
    if (!dc || dc->kind != DcKind::Screen)
        return FALSE16;
    gdi_state().dcs.erase(h);
    lv::kernel::free_handle(h, lv::kernel::HandleKind::Dc);
    return TRUE16;
}

}  // namespace lv::gdi
