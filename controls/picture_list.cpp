// The blistbox: a vertical list of picture rows with a scroll bar. The caret item carries a
// dotted focus line on its row's bottom pixel line; the selected item is drawn inverted.
// Arrow keys and clicks move both; the page keys and the scroll bar move only the caret and
// the view; Space selects the caret item. Keys act on release.
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "controls/detail/picture_items.h"
#include "controls/item_pictures.h"
#include "platform/byte_io.h"
#include "platform/kernel/global_memory.h"
#include "platform/kernel/local_heap.h"
#include "platform/user/controls.h"
#include "platform/user/dialog.h"
#include "platform/user/keyboard_input.h"
#include "platform/user/message_queue.h"
#include "platform/user/paint.h"
#include "platform/user/window.h"

using namespace lv::controls::detail;

namespace {

WORD word(HWND hwnd, INT16 index) { return GetWindowWord(hwnd, index); }
void set_word(HWND hwnd, INT16 index, WORD value) { SetWindowWord(hwnd, index, value); }

RECT client_rect(HWND hwnd) {
    RECT c;
    GetClientRect(hwnd, &c);
    return c;
}

// Whole rows that fit in the client area.
WORD visible_rows(HWND hwnd) {
    RECT c = client_rect(hwnd);
    WORD row = item_height(hwnd);
    // The added pixel counts a row that is one pixel short as whole: a height of 89 with rows of
    // 18 gives 90 / 18 = 5. A row height of 0 answers 0 instead of dividing by it.
    return row ? static_cast<WORD>((c.bottom - c.top + 1) / row) : 0;
}

// The focus line sits on the bottom pixel line of the caret row: offset 36 with rows of 18 puts it
// at y = 53. HideCaret calls add up, and the ShowCaret here takes back one of them; it also shows
// a newly created caret, which starts hidden.
void place_caret(HWND hwnd) {
    SetCaretPos(0, static_cast<INT16>(word(hwnd, PCW_CARET_OFFSET) + item_height(hwnd) - 1));
    ShowCaret(hwnd);
}

// No background erase is asked for, because on_paint covers the area itself with rows and
// fill_background; erasing first would only flicker.
void repaint_all(HWND hwnd) {
    InvalidateRect(hwnd, nullptr, FALSE16);
    UpdateWindow(hwnd);
}

// Inverting is its own reverse, so the same call puts a highlight on or takes it off. It is right
// only if the row on the screen is known to be in the opposite state; otherwise use repaint_all.
void invert_row(HWND hwnd, WORD offset) {
    RECT c = client_rect(hwnd);
    RECT r{c.left, static_cast<INT16>(offset), c.right, static_cast<INT16>(offset + item_height(hwnd))};
    HDC dc = GetDC(hwnd);
    InvertRect(dc, &r);
    ReleaseDC(hwnd, dc);
}

// Posted, not sent: the parent reacts after the list has finished its own handling, and may then
// empty or refill it.
void notify(HWND hwnd, WORD code) {
    PostMessage(GetParent(hwnd), WM_COMMAND, static_cast<WPARAM>(GetDlgCtrlID(hwnd)), MAKELPARAM(hwnd, code));
}

// The dotted line: one pixel high, as wide as the client area, a window-text pixel every
// 2 * s pixels where s is the display's aspect ratio rounded down.
HBITMAP make_caret_bitmap(HWND hwnd) {
    RECT c = client_rect(hwnd);
    INT16 width = static_cast<INT16>(c.right - c.left);
    if (width <= 0)
        return 0;
    HDC dc = GetDC(hwnd);
    INT16 ax = GetDeviceCaps(dc, ASPECTX), ay = GetDeviceCaps(dc, ASPECTY);
    INT16 lo = std::min(ax, ay), hi = std::max(ax, ay);
    // Aspects of 12 and 5 give s = 2 and a dot every 4 pixels; equal aspects give s = 1 and a dot
    // every 2.
    int s = lo > 0 ? hi / lo : 1;
    if (s < 1)
        s = 1;
    BYTE planes = static_cast<BYTE>(GetDeviceCaps(dc, PLANES));
    BYTE bits = static_cast<BYTE>(GetDeviceCaps(dc, BITSPIXEL));
    // Each plane's line is padded to whole 16-bit words: width 100 at 1 bit and 4 planes is 115 /
    // 16 = 7 words, times 4 planes, times 2 bytes = 56 bytes.
    WORD bytes = static_cast<WORD>((bits * width + 15) / 16 * planes * 2);
    HBITMAP result = 0;
    HLOCAL buffer = LocalAlloc(LMEM_FIXED | LMEM_ZEROINIT, bytes);
    HDC memory = CreateCompatibleDC(dc);
    HBITMAP drawn = CreateCompatibleBitmap(dc, width, 1);
    // The dots are drawn through a memory DC and their bits copied into a bitmap of their own. If
    // any of the three resources is lacking, the result stays 0 and the cleanup below frees
    // whichever were obtained.
    if (buffer && memory && drawn) {
        HGDIOBJ old = SelectObject(memory, drawn);
        for (INT16 x = 0; x < width; ++x)
            SetPixel(memory, x, 0, GetSysColor(x % (2 * s) == 0 ? COLOR_WINDOWTEXT : COLOR_WINDOW));
        // A bitmap still selected into a DC cannot be deleted, so it is taken out before its bits
        // are read and it is disposed of.
        SelectObject(memory, old);
        void* p = lv::kernel::local_ptr(buffer);
        GetBitmapBits(drawn, bytes, p);
        result = CreateBitmap(width, 1, planes, bits, p);
    }
    if (drawn)
        DeleteObject(drawn);
    if (memory)
        DeleteDC(memory);
    if (buffer)
        LocalFree(buffer);
    ReleaseDC(hwnd, dc);
    return result;
}

// The caret uses the bitmap for as long as it exists, so the handle is kept in a window word until
// on_kill_focus can delete it.
void on_set_focus(HWND hwnd) {
    HBITMAP bitmap = make_caret_bitmap(hwnd);
    CreateCaret(hwnd, bitmap, 0, 0);
    set_word(hwnd, PCW_CARET_BITMAP, bitmap);
    place_caret(hwnd);
}

// The caret goes before the bitmap it uses. Zeroing the word tells WM_DESTROY that the focus line
// has already been taken care of.
void on_kill_focus(HWND hwnd) {
    DestroyCaret();
    if (HBITMAP bitmap = word(hwnd, PCW_CARET_BITMAP))
        DeleteObject(bitmap);
    set_word(hwnd, PCW_CARET_BITMAP, 0);
}

// Puts the caret on the item at `index` (and selects it when asked), scrolling it into view.
void set_caret_index(HWND hwnd, WORD index, bool select) {
    // An index past the end, or an empty list, changes nothing.
    NEARPTR item = item_at(hwnd, index);
    if (!item)
        return;
    HideCaret(hwnd);
    set_word(hwnd, PCW_CARET, item);
    if (select)
        set_word(hwnd, PCW_SELECTED, item);
    const WORD row = item_height(hwnd);
    if (item == word(hwnd, PCW_FIRST)) {
        set_word(hwnd, PCW_TOP, item);
        set_word(hwnd, PCW_CARET_OFFSET, 0);
        repaint_all(hwnd);
    } else {
        // With top index 3 and 5 visible rows, indexes 3 to 7 are in view; for 8, 8 - 3 + 1 = 6
        // exceeds 5, and item 8 becomes the top row.
        WORD t = index_of(hwnd, word(hwnd, PCW_TOP));
        if (index < t || index - t + 1 > visible_rows(hwnd)) {
            set_word(hwnd, PCW_TOP, item);
            set_word(hwnd, PCW_CARET_OFFSET, 0);
            repaint_all(hwnd);
        } else {
            // Without a new selection no row changes its look, so moving the focus line is enough.
            set_word(hwnd, PCW_CARET_OFFSET, static_cast<WORD>((index - t) * row));
            if (select)
                repaint_all(hwnd);
        }
    }
    SetScrollPos(hwnd, SB_VERT, static_cast<INT16>(index), TRUE16);
    place_caret(hwnd);
}

// Moves the caret n items (down when positive), selecting the new caret item when asked. The
// view scrolls so that the caret keeps its screen row when the new row is out of sight.
void move_caret(HWND hwnd, int n, bool select) {
    NEARPTR caret = word(hwnd, PCW_CARET);
    const bool down = n > 0;
    auto step = [down](NEARPTR item) { return down ? next_item(item) : previous_item(item); };
    // Covers an empty list, a page of 0 rows and a caret already at the end it is to move towards.
    if (!caret || n == 0 || !step(caret))
        return;
    HideCaret(hwnd);
    const WORD row = item_height(hwnd);
    const WORD old_offset = word(hwnd, PCW_CARET_OFFSET);
    NEARPTR target = caret;
    // `k` counts the steps really taken: a page of 5 with only two items left below the caret
    // gives k = 2. All distances from here on use k, not n.
    int k = 0;
    for (int want = std::abs(n); k < want && step(target); ++k)
        target = step(target);
    const int sign = down ? 1 : -1;
    // A target above the view wraps to a large WORD: offset 18 going up two rows of 18 is -18,
    // stored as 65518. The comparison with the bottom below then treats it as out of sight.
    const WORD y = static_cast<WORD>(old_offset + sign * k * row);
    SetScrollPos(hwnd, SB_VERT, static_cast<INT16>(GetScrollPos(hwnd, SB_VERT) + sign * k), TRUE16);
    set_word(hwnd, PCW_CARET, target);

    bool full_repaint = false;
    if (select) {
        NEARPTR selected = word(hwnd, PCW_SELECTED);
        // This must come before any scrolling, while the old row is still at old_offset; the
        // scrolled picture then carries no stale highlight. If another item was selected, its row
        // may be anywhere, so everything is repainted instead.
        if (selected && selected == caret)
            invert_row(hwnd, old_offset);  // takes the old row's highlight off
        else
            full_repaint = true;
        set_word(hwnd, PCW_SELECTED, target);
    }

    RECT c = client_rect(hwnd);
    WORD offset = old_offset;
    // The row must fit as a whole: with a bottom of 108 and rows of 18, y may be at most 91, so
    // the sixth row at 90 still fits.
    if (y >= static_cast<WORD>(c.top) && static_cast<int>(y) <= c.bottom - row + 1) {
        offset = y;
        if (select) {
            if (full_repaint)
                repaint_all(hwnd);
            else
                invert_row(hwnd, y);
        }
    } else {
        // When the distance is less than the view's height, the rows up to and including the
        // caret's are shifted and only the rest is redrawn. The caret stays at its offset while
        // PCW_TOP moves by the same k items.
        const int d = k * row;
        if (d < c.bottom - c.top + 1) {
            RECT scrolled = down ? RECT{c.left, c.top, c.right, static_cast<INT16>(old_offset + row)}
                                 : RECT{c.left, static_cast<INT16>(old_offset), c.right, c.bottom};
            ScrollWindow(hwnd, 0, static_cast<INT16>(down ? -d : d), &scrolled, nullptr);
            NEARPTR top = word(hwnd, PCW_TOP);
            for (int i = 0; i < d / row; ++i) {
                NEARPTR next = step(top);
                if (!next) {
                    // Only moving up can run out: the first item takes the caret instead.
                    set_word(hwnd, PCW_TOP, top);
                    set_caret_index(hwnd, 0, select);
                    return;
                }
                top = next;
            }
            set_word(hwnd, PCW_TOP, top);
            RECT uncovered = down ? RECT{c.left, static_cast<INT16>(old_offset), c.right, c.bottom}
                                  : RECT{c.left, c.top, c.right, static_cast<INT16>(old_offset + row)};
            InvalidateRect(hwnd, full_repaint ? nullptr : &uncovered, FALSE16);
            UpdateWindow(hwnd);
        } else {
            // The jump is too far to reuse anything on the screen. The new top is sought upwards
            // from the target, to leave as many rows above the caret as before. With offset 36 and
            // rows of 18 that is 2 rows; if only one item precedes the target, the offset becomes
            // 18.
            WORD above = row ? static_cast<WORD>(old_offset / row) : 0;
            NEARPTR top = target;
            WORD walked = 0;
            while (walked < above && previous_item(top)) {
                top = previous_item(top);
                ++walked;
            }
            set_word(hwnd, PCW_TOP, top);
            offset = static_cast<WORD>(walked * row);
            repaint_all(hwnd);
        }
    }
    set_word(hwnd, PCW_CARET_OFFSET, offset);
    place_caret(hwnd);
}

// Shifts the view by one row and never changes the selection. The caret stays on its item until
// that would leave the view; then it passes to the neighbour that takes its place. Nothing moves
// if either the top or the caret has no neighbour in that direction.
void line_scroll(HWND hwnd, bool down) {
    NEARPTR top = word(hwnd, PCW_TOP), caret = word(hwnd, PCW_CARET);
    if (!top || !caret)
        return;
    const WORD row = item_height(hwnd);
    RECT c = client_rect(hwnd);
    WORD offset = word(hwnd, PCW_CARET_OFFSET);
    if (down) {
        if (!next_item(top) || !next_item(caret))
            return;
    } else {
        NEARPTR first = word(hwnd, PCW_FIRST);
        if (top == first || caret == first)
            return;
    }
    HideCaret(hwnd);
    ScrollWindow(hwnd, 0, static_cast<INT16>(down ? -row : row), nullptr, nullptr);
    if (down) {
        // An offset below one row means the caret is on the top row, which is about to scroll out.
        // Its offset then stays and the item changes; otherwise the item stays and the offset
        // shrinks. The scroll bar follows the caret's index, so it moves only in the first case.
        if (offset < static_cast<WORD>(c.top + row)) {
            set_word(hwnd, PCW_CARET, next_item(caret));
            SetScrollPos(hwnd, SB_VERT, static_cast<INT16>(GetScrollPos(hwnd, SB_VERT) + 1), TRUE16);
        } else {
            offset = static_cast<WORD>(offset - row);
        }
        set_word(hwnd, PCW_TOP, next_item(top));
        RECT strip{c.left, static_cast<INT16>(c.bottom - row), c.right, c.bottom};
        InvalidateRect(hwnd, &strip, FALSE16);
    } else {
        // Tests the bottom line of the caret's row after a shift down. With a bottom of 108 and
        // rows of 18, offset 72 gives 107 and the caret keeps its item; offset 90 gives 125, so
        // the previous item takes over at offset 90.
        if (2 * row + offset - 1 > c.bottom) {
            set_word(hwnd, PCW_CARET, previous_item(caret));
            SetScrollPos(hwnd, SB_VERT, static_cast<INT16>(GetScrollPos(hwnd, SB_VERT) - 1), TRUE16);
        } else {
            offset = static_cast<WORD>(offset + row);
        }
        set_word(hwnd, PCW_TOP, previous_item(top));
        RECT strip{c.left, c.top, c.right, static_cast<INT16>(c.top + row)};
        InvalidateRect(hwnd, &strip, FALSE16);
    }
    // PCW_TOP has to be stored before this immediate repaint, because on_paint starts from it.
    UpdateWindow(hwnd);
    set_word(hwnd, PCW_CARET_OFFSET, offset);
    place_caret(hwnd);
}

// The earlier selection may be on any row, so the whole list is repainted. Telling the parent is
// left to the caller.
void select_caret_item(HWND hwnd) {
    NEARPTR caret = word(hwnd, PCW_CARET);
    if (!caret || word(hwnd, PCW_SELECTED) == caret)
        return;
    set_word(hwnd, PCW_SELECTED, caret);
    repaint_all(hwnd);
}

// BLN_SELCHANGE follows every key release, even one that changed nothing, so the parent must put
// up with repeats. Enter on a list with items posts BLN_CHOOSE ahead of it.
void on_key_up(HWND hwnd, WPARAM vk) {
    const int page = visible_rows(hwnd);
    switch (vk) {
    case VK_RETURN:
        if (word(hwnd, PCW_FIRST))
            notify(hwnd, BLN_CHOOSE);
        break;
    case VK_SPACE: select_caret_item(hwnd); break;
    case VK_PRIOR: move_caret(hwnd, -page, false); break;
    case VK_NEXT: move_caret(hwnd, page, false); break;
    case VK_UP: move_caret(hwnd, -1, true); break;
    case VK_DOWN: move_caret(hwnd, 1, true); break;
    default: break;
    }
    notify(hwnd, BLN_SELCHANGE);
}

// Takes the focus first, since the focus line can be shown only by the window that owns the caret.
// The parent is not notified, because scrolling leaves the selection alone.
void on_vscroll(HWND hwnd, WPARAM code, LPARAM lParam) {
    if (GetFocus() != hwnd)
        SetFocus(hwnd);
    const int page = visible_rows(hwnd);
    switch (code) {
    case SB_LINEUP: line_scroll(hwnd, false); break;
    case SB_LINEDOWN: line_scroll(hwnd, true); break;
    case SB_PAGEUP: move_caret(hwnd, -page, false); break;
    case SB_PAGEDOWN: move_caret(hwnd, page, false); break;
    // The thumb position arrives in lParam's low word and is used directly as an item index;
    // set_caret_index ignores one past the end.
    case SB_THUMBPOSITION: set_caret_index(hwnd, LOWORD(static_cast<uint32_t>(lParam)), false); break;
    default: break;  // the thumb being dragged changes nothing until it is let go
    }
}

void on_button_up(HWND hwnd, LPARAM lParam) {
    if (GetFocus() != hwnd)
        SetFocus(hwnd);
    const WORD row = item_height(hwnd);
    if (row) {
        // The click is turned into a move relative to the caret's row: y = 50 with rows of 18 is
        // row 2, and a caret at offset 72 is on row 4, so move_caret gets -2. A click below the
        // last item ends on that item, because move_caret stops there.
        WORD clicked = static_cast<WORD>(HIWORD(static_cast<uint32_t>(lParam)) / row);
        WORD caret_row = static_cast<WORD>(word(hwnd, PCW_CARET_OFFSET) / row);
        if (clicked != caret_row)
            move_caret(hwnd, static_cast<int>(clicked) - static_cast<int>(caret_row), true);
        else
            select_caret_item(hwnd);
    }
    notify(hwnd, BLN_SELCHANGE);
}

void fill_background(HWND hwnd, HDC dc, INT16 top, INT16 bottom) {
    RECT c = client_rect(hwnd);
    RECT r{c.left, top, c.right, bottom};
    HBRUSH brush = CreateSolidBrush(background_colour(hwnd));
    FillRect(dc, &r, brush);
    DeleteObject(brush);
}

void draw_row(HWND hwnd, HDC dc, NEARPTR item, INT16 y, const TEXTMETRIC& tm) {
    RECT c = client_rect(hwnd);
    HGLOBAL text = item_word(item, PI_TEXT);
    const char* p = GlobalLock(text);
    // The selected row is drawn with inverted pixels. move_caret relies on this matching what
    // invert_row makes of a normally drawn row.
    DWORD rop = item == word(hwnd, PCW_SELECTED) ? NOTSRCCOPY : SRCCOPY;
    LVDRAWBITMAPANDTEXT(dc, item_picture(item), word(hwnd, PCW_FONT), p ? p : "", static_cast<WORD>(tm.tmHeight),
                        static_cast<WORD>(tm.tmMaxCharWidth), static_cast<WORD>(tm.tmMaxCharWidth), c.left, y,
                        static_cast<WORD>(c.right), item_height(hwnd), c.left, 0, rop, background_colour(hwnd));
    if (p)
        GlobalUnlock(text);
}

void on_paint(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    HGDIOBJ old_font = SelectObject(dc, word(hwnd, PCW_FONT));
    TEXTMETRIC tm;
    GetTextMetrics(dc, &tm);
    RECT c = client_rect(hwnd);
    const WORD row = item_height(hwnd);
    NEARPTR item = word(hwnd, PCW_TOP);
    INT16 y = c.top;
    // Skips rows that end above the update area: with rows of 18 and an update top of 40, rows 0
    // and 1 end at 17 and 35, so drawing starts at y = 36.
    while (item && row && static_cast<WORD>(y + row - 1) < static_cast<WORD>(ps.rcPaint.top)) {
        y = static_cast<INT16>(y + row);
        item = next_item(item);
    }
    if (item && row) {
        // Rounds the update bottom up to a row boundary, 50 becoming 54 with rows of 18, so a
        // partly uncovered row is drawn whole. Below the last item the background is filled to the
        // end of the client area.
        const int bottom = (ps.rcPaint.bottom + row - 1) / row * row;
        for (;;) {
            draw_row(hwnd, dc, item, y, tm);
            y = static_cast<INT16>(y + row);
            NEARPTR next = next_item(item);
            if (!next) {
                fill_background(hwnd, dc, y, c.bottom);
                break;
            }
            if (y + row > bottom)
                break;
            item = next;
        }
    } else {
        // Reached for an empty list, but also when the update area lies below the last row. The
        // clipping set by BeginPaint then protects the rows above.
        fill_background(hwnd, dc, c.top, c.bottom);
    }
    if (old_font)
        SelectObject(dc, old_font);
    EndPaint(hwnd, &ps);
}

// Answers the number of items left; 0 can therefore also mean that the index did not exist. The
// record itself is freed last, after the links and window words no longer refer to it.
LRESULT delete_item(HWND hwnd, WORD index) {
    NEARPTR item = item_at(hwnd, index);
    WORD count = item_count(hwnd);
    if (!item)
        return 0;
    GlobalFree(item_word(item, PI_TEXT));
    // A shared picture belongs to the cache and stays there for other items with the same icon id
    // until reset_content.
    if (!item_word(item, PI_SHARED))
        DeleteObject(item_picture(item));
    NEARPTR next = next_item(item), previous = previous_item(item);
    if (previous)
        set_item_word(previous, PI_NEXT, next);
    else
        set_word(hwnd, PCW_FIRST, next);
    if (next)
        set_item_word(next, PI_PREVIOUS, previous);
    // Caret, top and selection pass to the following item, which moves up into the gap, or to the
    // previous one when the last item goes.
    NEARPTR replacement = next ? next : previous;
    if (!replacement) {
        set_word(hwnd, PCW_FIRST, 0);
        set_word(hwnd, PCW_TOP, 0);
        set_word(hwnd, PCW_CARET, 0);
        set_word(hwnd, PCW_SELECTED, 0);
        set_word(hwnd, PCW_CARET_OFFSET, 0);
    } else {
        if (word(hwnd, PCW_CARET) == item) {
            set_word(hwnd, PCW_CARET, replacement);
            WORD offset = word(hwnd, PCW_CARET_OFFSET);
            // The caret moves up a row only when it falls back to the previous item. From offset
            // 72 with rows of 18 it goes to 54, whose bottom line is 71, hence offset - 1. At
            // offset 0 the top item is replaced as well, so the offset stays.
            if (replacement == previous && offset != 0) {
                set_word(hwnd, PCW_CARET_OFFSET, static_cast<WORD>(offset - item_height(hwnd)));
                if (GetFocus() == hwnd)
                    SetCaretPos(0, static_cast<INT16>(offset - 1));
            }
        }
        if (word(hwnd, PCW_TOP) == item)
            set_word(hwnd, PCW_TOP, replacement);
        if (word(hwnd, PCW_SELECTED) == item)
            set_word(hwnd, PCW_SELECTED, replacement);
    }
    LocalFree(item);
    WORD left = static_cast<WORD>(count - 1);
    SetScrollRange(hwnd, SB_VERT, 0, static_cast<INT16>(left ? left : 1), TRUE16);
    SendMessage(hwnd, BLM_REDRAW, 0, 0);
    return left;
}

// A zero field means "keep", so black (0) cannot be set as the colour. Size and colour are built
// into each picture by add_item, so pictures made earlier keep theirs. Nothing is repainted here.
void set_appearance(HWND hwnd, const uint8_t* record) {
    if (!record)
        return;
    lv::ByteReader in(std::span<const uint8_t>(record, APPEARANCERECORD_SIZE));
    if (WORD font = in.u16le(AR_FONT))
        set_word(hwnd, PCW_FONT, font);
    if (WORD factor = in.u16le(AR_FACTOR))
        set_word(hwnd, PCW_FACTOR, factor);
    if (DWORD colour = in.u32le(AR_COLOUR))
        SetWindowLong(hwnd, PCW_COLOUR, static_cast<LONG>(colour));
    update_item_height(hwnd);
}

// No selection is 0xFFFF, to tell it from index 0; compare with that value and not with -1, which
// is BLM_GETTEXT's failure answer.
LRESULT selection(HWND hwnd) {
    NEARPTR selected = word(hwnd, PCW_SELECTED);
    return selected ? index_of(hwnd, selected) : 0xFFFF;
}

}  // namespace

extern "C" LRESULT LVLISTBOXPROC(HWND hwnd, WORD message, WPARAM wParam, LPARAM lParam) {
    const char* text = reinterpret_cast<const char*>(lParam);
    switch (message) {
    case WM_CREATE: initialise_control(hwnd); return 0;
    case WM_DESTROY:
        // Destroyed with the focus, the list may hear no WM_KILLFOCUS: the focus line goes here.
        if (word(hwnd, PCW_CARET_BITMAP))
            on_kill_focus(hwnd);
        // The window words hold the references to the items and the cache, so these must be freed
        // while the window still exists.
        reset_content(hwnd);
        return 0;
    case WM_SETFOCUS: on_set_focus(hwnd); return 0;
    case WM_KILLFOCUS: on_kill_focus(hwnd); return 0;
    case WM_PAINT: on_paint(hwnd); return 1;
    // Without this the dialog manager would use the arrow keys to move the focus between controls.
    case WM_GETDLGCODE: return DLGC_WANTARROWS;
    case WM_KEYUP: on_key_up(hwnd, wParam); return 0;
    case WM_VSCROLL: on_vscroll(hwnd, wParam, lParam); return 0;
    case WM_LBUTTONUP: on_button_up(hwnd, lParam); return 0;
    // The release of the first click has already selected the row, so the choice applies to that
    // item. The release that ends the double click posts one more BLN_SELCHANGE.
    case WM_LBUTTONDBLCLK:
        if (word(hwnd, PCW_FIRST))
            notify(hwnd, BLN_CHOOSE);
        return 0;
    case BLM_SETFONT: set_appearance(hwnd, reinterpret_cast<const uint8_t*>(lParam)); return 0;
    case BLM_ADDITEMBYID: return add_item(hwnd, true, wParam, text);
    case BLM_ADDITEMBYHANDLE: return add_item(hwnd, false, wParam, text);
    case BLM_RESETCONTENT: reset_content(hwnd); return 0;
    case BLM_REDRAW:
        InvalidateRect(hwnd, nullptr, FALSE16);
        UpdateWindow(hwnd);
        ShowCaret(hwnd);
        return 0;
    case BLM_GETTEXT: return get_item_text(hwnd, wParam, reinterpret_cast<char*>(lParam));
    case BLM_GETSELECTION: return selection(hwnd);
    case BLM_DELETEITEM: return delete_item(hwnd, wParam);
    default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}
