// What the picture controls share: class registration, the item and cache records, creation,
// adding items, emptying and item texts. The blistbox's own handling is in picture_list.cpp,
// the bmenu's in picture_menu.cpp.
#include "controls/picture_controls.h"

#include <algorithm>
#include <cstring>
#include <span>

#include "controls/detail/picture_items.h"
#include "controls/icons.h"
#include "controls/item_pictures.h"
#include "core/error_report.h"
#include "core/library_instance.h"
#include "platform/byte_io.h"
#include "platform/kernel/global_memory.h"
#include "platform/kernel/local_heap.h"
#include "platform/kernel/module.h"
#include "platform/kernel/resource.h"
#include "platform/user/controls.h"
#include "platform/user/paint.h"
#include "platform/user/window.h"

namespace {

// Set before the first RegisterClass: registration is tried once per library instance.
bool g_registration_tried = false;
WORD g_registration_result = 0;

}  // namespace

namespace lv::controls {

// Only the flags are cleared; no class is unregistered, so the next LVDLGREGISTERCLASS goes
// through RegisterClass again.
void forget_picture_classes() {
    g_registration_tried = false;
    g_registration_result = 0;
}

}  // namespace lv::controls

namespace lv::controls::detail {

// `size` tells which record kind is read, PICTUREITEM_SIZE or ICONCACHEENTRY_SIZE, and bounds the
// access. A zero record, or one that does not resolve, gives an empty span, so nothing is read
// through a null pointer.
WORD record_word(NEARPTR record, WORD size, WORD offset) {
    const auto* p = static_cast<const uint8_t*>(record ? lv::kernel::local_ptr(record) : nullptr);
    return lv::ByteReader(std::span<const uint8_t>(p, p ? size : 0)).u16le(offset);
}

void set_record_word(NEARPTR record, WORD size, WORD offset, WORD value) {
    auto* p = static_cast<uint8_t*>(record ? lv::kernel::local_ptr(record) : nullptr);
    lv::ByteWriter(std::span<uint8_t>(p, p ? size : 0)).u16le(offset, value);
}

// The child id decides, not the window class: 913 is a list, 910 a menu. Window word 14 is PCW_TOP
// in a list but PCW_PICKED in a menu, so shared code must ask this before it touches the words
// from 14 up.
bool is_list_control(HWND hwnd) {
    WORD id = static_cast<WORD>(GetDlgCtrlID(hwnd));
    return id >= FIRST_LIST_ID && id <= LAST_LIST_ID;
}

// Follows `index` links from the first item. An empty control or an index past the end gives 0,
// which callers have to test for.
NEARPTR item_at(HWND hwnd, WORD index) {
    NEARPTR item = GetWindowWord(hwnd, PCW_FIRST);
    for (WORD i = 0; item && i < index; ++i)
        item = next_item(item);
    return item;
}

WORD item_count(HWND hwnd) {
    WORD n = 0;
    for (NEARPTR item = GetWindowWord(hwnd, PCW_FIRST); item; item = next_item(item))
        ++n;
    return n;
}

// A target that is not in the list gives the item count, one past the last index, rather than an
// error value.
WORD index_of(HWND hwnd, NEARPTR target) {
    WORD n = 0;
    for (NEARPTR item = GetWindowWord(hwnd, PCW_FIRST); item && item != target; item = next_item(item))
        ++n;
    return n;
}

HBITMAP item_picture(NEARPTR item) { return item_word(item, PI_PICTURE); }

// No size is passed in, so `out` must have room for the item's whole text and its zero.
void copy_item_text(NEARPTR item, char* out) {
    HGLOBAL text = item_word(item, PI_TEXT);
    const char* p = GlobalLock(text);
    if (p) {
        // The text and its zero only: the block may be larger than asked for.
        const size_t size = GlobalSize(text);
        const size_t length = strnlen(p, size ? size - 1 : 0);
        std::memcpy(out, p, length);
        out[length] = 0;
        GlobalUnlock(text);
    } else {
        out[0] = 0;
    }
}

WORD item_height(HWND hwnd) { return GetWindowWord(hwnd, PCW_ITEM_HEIGHT); }

COLORREF background_colour(HWND hwnd) { return static_cast<COLORREF>(GetWindowLong(hwnd, PCW_COLOUR)); }

// The row height is cached in a window word. Code that changes the font or the size factor must
// call this afterwards, or painting, scrolling and hit testing go on with the old height.
void update_item_height(HWND hwnd) {
    WORD height = 0;
    LVFONTICONDIMENTIONS(0, GetWindowWord(hwnd, PCW_FONT), GetWindowWord(hwnd, PCW_FACTOR), nullptr, &height);
    SetWindowWord(hwnd, PCW_ITEM_HEIGHT, height);
}

// Font and factor must be stored before the row height is worked out from them. The window is then
// resized in place: a menu's client area to exactly one row, a list's to whole rows.
void initialise_control(HWND hwnd) {
    const bool list = is_list_control(hwnd);
    SetWindowWord(hwnd, PCW_FONT, GetStockObject(SYSTEM_FONT));
    SetWindowWord(hwnd, PCW_FACTOR, DEFAULT_SIZE_FACTOR);
    SetWindowLong(hwnd, PCW_COLOUR, static_cast<LONG>(GetSysColor(list ? COLOR_WINDOW : COLOR_MENU)));
    update_item_height(hwnd);
    const WORD row = item_height(hwnd);
    if (row == 0)
        return;

    RECT w, c;
    GetWindowRect(hwnd, &w);
    GetClientRect(hwnd, &c);
    HWND parent = GetParent(hwnd);
    const bool child = (static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)) & WS_CHILD) != 0;
    POINT at{w.left, w.top};
    if (child && parent)
        ScreenToClient(parent, &at);
    const INT16 non_client = static_cast<INT16>((w.bottom - w.top) - (c.bottom - c.top));
    INT16 client = static_cast<INT16>(row);
    if (list) {
        int wanted = c.bottom - c.top + 1;
        // Rounds up to whole rows: a client height of 100 with rows of 18 gives wanted = 101, (101
        // + 17) / 18 = 6 rows and a client height of 108.
        client = static_cast<INT16>((wanted + row - 1) / row * row);
    }
    const INT16 width = static_cast<INT16>(w.right - w.left);
    const INT16 height = static_cast<INT16>(non_client + client);
    if (w.bottom - w.top == height)
        return;
    MoveWindow(hwnd, at.x, at.y, width, height, FALSE16);

    // A dialog whose template is too small for the grown control grows to hold it.
    if (!child || !parent)
        return;
    POINT corner{static_cast<INT16>(at.x + width), static_cast<INT16>(at.y + height)};  // just past the control
    ClientToScreen(parent, &corner);
    RECT pr;
    GetWindowRect(parent, &pr);
    if (corner.y > pr.bottom || corner.x > pr.right) {
        INT16 right = std::max(pr.right, corner.x);
        INT16 bottom = std::max(pr.bottom, corner.y);
        POINT place{pr.left, pr.top};
        HWND grand = GetParent(parent);
        // MoveWindow takes a child window's position in its parent's client coordinates, but a
        // top-level window's in screen coordinates.
        if ((static_cast<DWORD>(GetWindowLong(parent, GWL_STYLE)) & WS_CHILD) && grand)
            ScreenToClient(grand, &place);
        MoveWindow(parent, place.x, place.y, static_cast<INT16>(right - pr.left), static_cast<INT16>(bottom - pr.top),
                   FALSE16);
    }
}

// Builds the record, the text block and the picture first and links them in last, so a failure
// leaves the control's lists as they were. Answers 0 or BLM_FAILED. Nothing is repainted; the
// sender asks for that with BLM_REDRAW once all items are in.
LRESULT add_item(HWND hwnd, bool by_id, WORD icon, const char* text) {
    const bool list = is_list_control(hwnd);
    if (!text)
        text = "";
    // The cache entry is reserved before the picture is made, so that no allocation is left to
    // fail once a new picture exists. If the id turns out to be cached already, the entry is freed
    // again.
    NEARPTR entry = 0;
    if (by_id) {
        entry = LOCALALLOCCHECKED(LMEM_FIXED | LMEM_ZEROINIT, ICONCACHEENTRY_SIZE);
        if (!entry)
            return BLM_FAILED;
    }
    NEARPTR item = LOCALALLOCCHECKED(LMEM_FIXED | LMEM_ZEROINIT, PICTUREITEM_SIZE);
    const size_t length = std::min<size_t>(std::strlen(text), 0xFFFE);
    HGLOBAL block = item ? GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(length + 1)) : 0;
    auto give_up = [&] {
        if (block)
            GlobalFree(block);
        if (item)
            LocalFree(item);
        if (entry)
            LocalFree(entry);
        if (!by_id)
            GlobalFree(icon);  // the control always consumes a handle it is given
        return BLM_FAILED;
    };
    // This one test covers both allocations, because `block` is also 0 when the item record could
    // not be had.
    if (!block)
        return give_up();
    char* p = GlobalLock(block);
    std::memcpy(p, text, length);
    p[length] = 0;
    GlobalUnlock(block);

    HDC dc = GetDC(hwnd);
    WORD w = 0, h = 0;
    LVFONTICONDIMENTIONS(dc, GetWindowWord(hwnd, PCW_FONT), GetWindowWord(hwnd, PCW_FACTOR), &w, &h);
    HBITMAP picture = 0;
    if (by_id) {
        for (NEARPTR e = GetWindowWord(hwnd, PCW_CACHE); e; e = record_word(e, ICONCACHEENTRY_SIZE, ICE_NEXT))
            if (record_word(e, ICONCACHEENTRY_SIZE, ICE_ID) == icon) {
                picture = record_word(e, ICONCACHEENTRY_SIZE, ICE_PICTURE);
                break;
            }
        if (picture) {
            LocalFree(entry);
            entry = 0;
        }
    }
    if (!picture) {
        HICON source = by_id ? LVLOADICON(MAKEINTRESOURCE(icon)) : icon;
        picture = source ? LVSMALLICONMEMORYBITMAP(dc, source, w, h, background_colour(hwnd)) : 0;
        if (!picture) {
            ReleaseDC(hwnd, dc);
            return give_up();
        }
        if (!by_id)
            GlobalFree(icon);
    }
    ReleaseDC(hwnd, dc);

    set_item_word(item, PI_SHARED, by_id ? 1 : 0);
    set_item_word(item, PI_PICTURE, picture);
    set_item_word(item, PI_TEXT, block);
    // Finds the tail to append to. `before` ends as the new item's index, which is also the
    // highest scroll position: for a third item it is 2. The first item uses 1 instead, since
    // equal range limits would hide the scroll bar.
    NEARPTR last = GetWindowWord(hwnd, PCW_FIRST);
    WORD before = 0;
    while (last && next_item(last)) {
        last = next_item(last);
        ++before;
    }
    if (last) {
        ++before;
        set_item_word(last, PI_NEXT, item);
        set_item_word(item, PI_PREVIOUS, last);
    } else {
        SetWindowWord(hwnd, PCW_FIRST, item);
        if (list) {
            SetWindowWord(hwnd, PCW_TOP, item);
            SetWindowWord(hwnd, PCW_CARET, item);
        }
    }
    if (list)
        SetScrollRange(hwnd, SB_VERT, 0, static_cast<INT16>(std::max<WORD>(before, 1)), FALSE16);
    // `entry` is still set only when the picture was newly made for an icon id; from here on the
    // cache owns that picture.
    if (entry) {
        set_record_word(entry, ICONCACHEENTRY_SIZE, ICE_ID, icon);
        set_record_word(entry, ICONCACHEENTRY_SIZE, ICE_PICTURE, picture);
        NEARPTR tail = GetWindowWord(hwnd, PCW_CACHE);
        while (tail && record_word(tail, ICONCACHEENTRY_SIZE, ICE_NEXT))
            tail = record_word(tail, ICONCACHEENTRY_SIZE, ICE_NEXT);
        if (tail)
            set_record_word(tail, ICONCACHEENTRY_SIZE, ICE_NEXT, entry);
        else
            SetWindowWord(hwnd, PCW_CACHE, entry);
    }
    return 0;
}

// Cached pictures are deleted once, through the cache; items marked shared must therefore leave
// theirs alone, or the same bitmap would be deleted twice. Each next link is read before its
// record is freed.
void reset_content(HWND hwnd) {
    for (NEARPTR e = GetWindowWord(hwnd, PCW_CACHE); e;) {
        NEARPTR next = record_word(e, ICONCACHEENTRY_SIZE, ICE_NEXT);
        DeleteObject(record_word(e, ICONCACHEENTRY_SIZE, ICE_PICTURE));
        LocalFree(e);
        e = next;
    }
    for (NEARPTR item = GetWindowWord(hwnd, PCW_FIRST); item;) {
        NEARPTR next = next_item(item);
        if (!item_word(item, PI_SHARED))
            DeleteObject(item_picture(item));
        GlobalFree(item_word(item, PI_TEXT));
        LocalFree(item);
        item = next;
    }
    SetWindowWord(hwnd, PCW_FIRST, 0);
    SetWindowWord(hwnd, PCW_CACHE, 0);
    if (is_list_control(hwnd)) {
        SetWindowWord(hwnd, PCW_TOP, 0);
        SetWindowWord(hwnd, PCW_CARET, 0);
        SetWindowWord(hwnd, PCW_SELECTED, 0);
        SetWindowWord(hwnd, PCW_CARET_OFFSET, 0);
        // There is one caret for all windows, so it is moved only while this control has the
        // focus.
        if (GetFocus() == hwnd)
            SetCaretPos(0, static_cast<INT16>(item_height(hwnd) - 1));
        SetScrollRange(hwnd, SB_VERT, 0, 1, TRUE16);
        SetScrollPos(hwnd, SB_VERT, 0, TRUE16);
    } else {
        SetWindowWord(hwnd, PCW_PICKED, 0);
    }
    InvalidateRect(hwnd, nullptr, TRUE16);
    UpdateWindow(hwnd);
}

// Answers the index itself, or -1 when there is no such item. With a null `out` it merely tests
// whether the item exists.
LRESULT get_item_text(HWND hwnd, WORD index, char* out) {
    NEARPTR item = item_at(hwnd, index);
    if (!item) {
        if (out)
            out[0] = 0;
        return -1;
    }
    if (out)
        copy_item_text(item, out);
    return index;
}

}  // namespace lv::controls::detail

extern "C" WORD LVDLGREGISTERCLASS(void) {
    if (g_registration_tried)
        return 1;
    g_registration_tried = true;
    struct ClassRow {
        const char* name;
        WORD style;
        WNDPROC proc;
        INT16 extra;
        INT16 colour;
    };
    const ClassRow rows[] = {
        {PICTURE_LIST_CLASS, CS_DBLCLKS, LVLISTBOXPROC, PICTURE_LIST_EXTRA, COLOR_WINDOW},
        {PICTURE_MENU_CLASS, 0, LVDLGMENUPROC, PICTURE_MENU_EXTRA, COLOR_MENU},
        {PLAIN_MENU_CLASS, 0, LVPLAINMENUPROC, PLAIN_MENU_EXTRA, COLOR_MENU},
    };
    g_registration_result = 1;
    for (const auto& row : rows) {
        WNDCLASS wc;
        wc.style = row.style;
        wc.lpfnWndProc = row.proc;
        wc.cbWndExtra = row.extra;
        wc.hInstance = lv_library_instance();
        wc.hCursor = LoadCursor(0, IDC_ARROW);
        wc.hbrBackground = CreateSolidBrush(GetSysColor(row.colour));
        wc.lpszClassName = row.name;
        // A registered class takes over its background brush; after a failure the brush is still
        // ours to delete. Classes registered by earlier rows stay registered.
        if (!RegisterClass(&wc)) {
            DeleteObject(wc.hbrBackground);
            g_registration_result = 0;
            return 0;
        }
    }
    return g_registration_result;
}

extern "C" LRESULT LVPLAINMENUPROC(HWND hwnd, WORD message, WPARAM wParam, LPARAM lParam) {
    // Word 0 is the class's whole extra space (PLAIN_MENU_EXTRA is 2 bytes), so each new command
    // overwrites the one before.
    if (message == WM_COMMAND)
        SetWindowWord(hwnd, 0, wParam);
    return DefWindowProc(hwnd, message, wParam, lParam);
}
