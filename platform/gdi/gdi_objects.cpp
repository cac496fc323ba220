// GDI's tables: the stock objects, brushes and pens, handles given out and taken back, the
// creation fault switch for tests, and the reset of it all.
#include "platform/gdi/gdi.h"

#include <algorithm>
#include <cstring>

#include "platform/gdi/detail/gdi_state.h"
#include "platform/gdi/screen.h"
#include "platform/kernel/handle_table.h"

namespace lv::gdi::detail {

// Fills the stock table before looking, so a stock handle is found even when nothing else has been
// called yet. Unknown handles give null, and so does 0, which is no object's key.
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

// Counts down one step per call. With fail_after at 3, two calls return false, the third returns
// true and leaves the counter at 0, which switches the countdown off. A creating function must
// therefore ask exactly once per creation.
bool creation_fails() {
    auto& s = gdi_state();
    if (s.fail_after > 0 && --s.fail_after == 0)
        return true;
    return false;
}

namespace {

// The stock objects by index; each is kept under its index + 1, below every handle the table
// gives out.
struct StockObject {
    INT16 index;
    ObjectKind kind;
    COLORREF colour;
    bool null;
};
constexpr StockObject STOCK_OBJECTS[] = {
    {WHITE_BRUSH, ObjectKind::Brush, RGB(255, 255, 255), false},
    {LTGRAY_BRUSH, ObjectKind::Brush, RGB(192, 192, 192), false},
    {GRAY_BRUSH, ObjectKind::Brush, RGB(128, 128, 128), false},
    {DKGRAY_BRUSH, ObjectKind::Brush, RGB(64, 64, 64), false},
    {BLACK_BRUSH, ObjectKind::Brush, RGB(0, 0, 0), false},
    {NULL_BRUSH, ObjectKind::Brush, 0, true},
    {WHITE_PEN, ObjectKind::Pen, RGB(255, 255, 255), false},
    {BLACK_PEN, ObjectKind::Pen, RGB(0, 0, 0), false},
    {NULL_PEN, ObjectKind::Pen, 0, true},
    {OEM_FIXED_FONT, ObjectKind::Font, 0, false},
    {ANSI_FIXED_FONT, ObjectKind::Font, 0, false},
    {ANSI_VAR_FONT, ObjectKind::Font, 0, false},
    {SYSTEM_FONT, ObjectKind::Font, 0, false},
    {SYSTEM_FIXED_FONT, ObjectKind::Font, 0, false},
};

// A bit for each index that names a stock object.
constexpr uint32_t stock_indices() {
    // An index of 4, for example, sets bit 4 (0x10). Each index must stay below 32 to fit the
    // word.
    uint32_t bits = 0;
    for (const StockObject& o : STOCK_OBJECTS)
        bits |= 1u << o.index;
    return bits;
}
static_assert(SYSTEM_FIXED_FONT + 1 < lv::kernel::FIRST_HANDLE, "stock handles lie below the table's");

}  // namespace

// An empty table is the sign that the stock is missing. This works because stock objects cannot be
// deleted, so only reset_gdi empties the table. It must run before any other object is stored: one
// added first would make the table non-empty and keep the stock out.
void ensure_stock() {
    auto& objects = gdi_state().objects;
    if (!objects.empty())
        return;
    for (const StockObject& stock : STOCK_OBJECTS) {
        Object o;
        o.kind = stock.kind;
        o.stock = true;
        o.colour = stock.colour;
        o.null = stock.null;
        // The + 1 keeps 0 free to mean "no object": index 0 gets handle 1.
        objects[static_cast<HGDIOBJ>(stock.index + 1)] = std::move(o);
    }
    // The 1 x 1 monochrome bitmap every new memory DC starts with.
    Object b;
    b.kind = ObjectKind::Bitmap;
    b.stock = true;
    b.bitmap = std::make_unique<BitmapData>();
    b.bitmap->width = b.bitmap->height = 1;
    b.bitmap->pixels.assign(1, RGB(0, 0, 0));
    // No entry of STOCK_OBJECTS leads to this key, so GetStockObject does not hand the bitmap out.
    objects[0x20] = std::move(b);
}

// Takes the object over. When the handle table has no handle to give, the result is 0 and the
// object is destroyed on return.
HGDIOBJ add_object(Object o) {
    auto& s = gdi_state();
    ensure_stock();
    HGDIOBJ h = lv::kernel::allocate_handle(lv::kernel::HandleKind::GdiObject);
    if (h)
        s.objects[h] = std::move(o);
    return h;
}

// Works like add_object. A printer DC that gets no handle is destroyed here, and its driver is
// released with it.
HDC add_dc(Dc dc) {
    auto& s = gdi_state();
    ensure_stock();
    HDC h = lv::kernel::allocate_handle(lv::kernel::HandleKind::Dc);
    if (h)
        s.dcs[h] = std::move(dc);
    return h;
}

}  // namespace lv::gdi::detail

using namespace lv::gdi;
using namespace lv::gdi::detail;

// The stock objects are there from the first call on and cannot be deleted: an index names
// one or none for good.
HGDIOBJ GetStockObject(INT16 index) {
    ensure_stock();
    if (index < 0 || index > SYSTEM_FIXED_FONT)
        return 0;
    // The range test alone is not enough: an index inside the range with no stock object has a
    // clear bit and gives 0.
    return (stock_indices() >> index) & 1 ? static_cast<HGDIOBJ>(index + 1) : 0;
}

// Replaces the DC's current object of the same kind and returns the old handle, which the caller
// can select again later. On 0 nothing has changed.
HGDIOBJ SelectObject(HDC h, HGDIOBJ object) {
    Dc* dc = find_dc(h);
    Object* o = find_object(object);
    if (!dc || !o)
        return 0;
    HGDIOBJ old = 0;
    switch (o->kind) {
    case ObjectKind::Brush:
        old = dc->st.brush;
        dc->st.brush = object;
        break;
    case ObjectKind::Pen:
        old = dc->st.pen;
        dc->st.pen = object;
        break;
    case ObjectKind::Font:
        old = dc->st.font;
        dc->st.font = object;
        break;
    case ObjectKind::Bitmap:
        if (dc->kind != DcKind::Memory)
            return 0;
        // A bitmap of the program's own is selected in at most one DC at a time, though selecting
        // it again into the same DC is allowed. The stock bitmap carries no mark, so many DCs can
        // share it.
        if (!o->stock && o->bitmap->selected_in && o->bitmap->selected_in != h)
            return 0;
        old = dc->st.bitmap;
        // The old bitmap is released before the new one is marked. When both are the same handle,
        // the reverse order would leave a selected bitmap marked as free, and DeleteObject would
        // accept it.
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

// Refuses stock objects and those still selected in a DC, so no DC is left naming a deleted
// object.
BOOL DeleteObject(HGDIOBJ object) {
    Object* o = find_object(object);
    if (!o || o->stock)
        return FALSE16;
    // Bitmaps are checked by their mark; brushes, pens and fonts have none, so the loop below
    // searches all DCs for them.
    if (o->bitmap && o->bitmap->selected_in)
        return FALSE16;
    for (auto& [h, dc] : gdi_state().dcs)
        if (dc.st.brush == object || dc.st.pen == object || dc.st.font == object)
            return FALSE16;
    // This destroys what `o` points to, so `o` must not be used from here on.
    gdi_state().objects.erase(object);
    lv::kernel::free_handle(object, lv::kernel::HandleKind::GdiObject);
    return TRUE16;
}

HBRUSH CreateSolidBrush(COLORREF colour) {
    if (creation_fails())
        return 0;
    Object o;
    o.kind = ObjectKind::Brush;
    // Only the three colour bytes are kept: 0x02FF8040 becomes 0x00FF8040.
    o.colour = colour & 0x00FFFFFF;
    return add_object(std::move(o));
}

HGDIOBJ CreatePen(INT16 style, INT16 width, COLORREF colour) {
    if (creation_fails())
        return 0;
    Object o;
    o.kind = ObjectKind::Pen;
    o.colour = colour & 0x00FFFFFF;
    o.null = style == PS_NULL;
    // A width of 0 or less becomes 1.
    o.width = std::max<INT16>(1, width);
    return add_object(std::move(o));
}

namespace lv::gdi {

size_t live_objects() {
    size_t n = 0;
    for (auto& [h, o] : gdi_state().objects)
        if (!o.stock)
            ++n;
    return n;
}

bool is_dc(HDC dc) { return find_dc(dc) != nullptr; }
size_t live_dcs() { return gdi_state().dcs.size(); }
// 1 makes the next creation fail; 0 or less switches the fault off.
void fail_creation_after(int n) { gdi_state().fail_after = n; }

// The DCs go first, which also destroys their printers and unloads the drivers. ensure_stock has
// to follow the clearing of the objects, since it does nothing while the table holds any.
void reset_gdi() {
    auto& s = gdi_state();
    s.dcs.clear();
    s.objects.clear();
    lv::kernel::free_handles(lv::kernel::HandleKind::Dc);
    lv::kernel::free_handles(lv::kernel::HandleKind::GdiObject);
    s.fail_after = 0;
    ensure_stock();
    reset_screen();
    reset_printing();
}

}  // namespace lv::gdi
