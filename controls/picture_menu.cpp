// The bmenu: a one-row button that shows its first item. A click drops down the other items
// as a picture menu, carried by a "plain" pop-up while the system tracks it; the item picked is
// remembered and the parent told with BLN_MENUPICK. It handles no keys.
#include <cstring>

#include "controls/detail/picture_items.h"
#include "controls/item_pictures.h"
#include "core/error_report.h"
#include "core/library_instance.h"
#include "platform/kernel/global_memory.h"
#include "platform/kernel/local_heap.h"
#include "platform/kernel/module.h"
#include "platform/user/menu.h"
#include "platform/user/message_queue.h"
#include "platform/user/paint.h"
#include "platform/user/window.h"

using namespace lv::controls::detail;

namespace {

// `picture` must be a live bitmap handle, because the height is taken straight from the record
// that GetObject fills in.
WORD picture_height(HBITMAP picture) {
    BITMAP bm;
    GetObject(picture, sizeof bm, &bm);
    return static_cast<WORD>(bm.bmHeight);
}

// Runs between BeginPaint and EndPaint on both paths, so the update region is validated even when
// the control has no items and only the background is filled.
void on_paint(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    NEARPTR first = GetWindowWord(hwnd, PCW_FIRST);
    if (!first) {
        HBRUSH brush = CreateSolidBrush(background_colour(hwnd));
        FillRect(dc, &ps.rcPaint, brush);
        DeleteObject(brush);
    } else {
        TEXTMETRIC tm;
        GetTextMetrics(dc, &tm);
        RECT c;
        GetClientRect(hwnd, &c);
        HBITMAP picture = item_picture(first);
        HGLOBAL text = item_word(first, PI_TEXT);
        // The text is locked just for the drawing call. A lock that yields null draws an empty
        // string, and then there is nothing to unlock.
        const char* p = GlobalLock(text);
        const WORD cw = static_cast<WORD>(tm.tmMaxCharWidth);
        LVDRAWBITMAPANDTEXT(dc, picture, GetWindowWord(hwnd, PCW_FONT), p ? p : "", static_cast<WORD>(tm.tmHeight), cw,
                            cw, static_cast<INT16>(c.left + cw), c.top, static_cast<WORD>(c.right),
                            picture_height(picture), 0, 0, SRCCOPY, background_colour(hwnd));
        if (p)
            GlobalUnlock(text);
    }
    EndPaint(hwnd, &ps);
}

// Drops down the pop-up of the items after the first; 0, or BLM_FAILED when nothing could be
// shown.
LRESULT drop_down(HWND hwnd, LPARAM lParam) {
    NEARPTR first = GetWindowWord(hwnd, PCW_FIRST);
    if (!first)
        return BLM_FAILED;
    const WORD n = item_count(hwnd);
    // One 2-byte slot per item keeps the bitmap handles made below. Zero filling matters: if the
    // third of four pictures fails, offsets 0 and 2 are set while 4 and 6 stay 0, and the clean-up
    // loop skips those.
    HLOCAL array = LOCALALLOCCHECKED(LMEM_FIXED | LMEM_ZEROINIT, static_cast<WORD>(2 * n));
    if (!array)
        return BLM_FAILED;
    // Clears the last pick first, so closing the menu without a choice leaves 0 and the parent
    // gets no notification.
    SetWindowWord(hwnd, PCW_PICKED, 0);

    HMENU bar = CreateMenu();
    HMENU popup = CreateMenu();
    bool failed = !bar || !popup;
    // Tracks who owns the pop-up. Once it is attached, destroying the bar destroys it too; until
    // then it needs its own DestroyMenu.
    bool popup_attached = false;
    HDC dc = GetDC(hwnd);
    HGDIOBJ old_font = SelectObject(dc, GetWindowWord(hwnd, PCW_FONT));
    TEXTMETRIC tm;
    GetTextMetrics(dc, &tm);
    RECT c;
    GetClientRect(hwnd, &c);
    // The first item's picture height is passed for every entry, and the width is that of the
    // control's client area.
    const WORD ph = picture_height(item_picture(first));
    WORD i = 0;
    // Does not run at all when either menu could not be created, because `failed` is already set.
    for (NEARPTR item = first; item && !failed; item = next_item(item), ++i) {
        HGLOBAL text = item_word(item, PI_TEXT);
        const char* p = GlobalLock(text);
        HBITMAP picture = MAKEMENUPICTURE(dc, item_picture(item), p ? p : "", static_cast<WORD>(c.right - c.left), ph,
                                          static_cast<WORD>(tm.tmMaxCharWidth), static_cast<WORD>(tm.tmHeight),
                                          background_colour(hwnd));
        if (p)
            GlobalUnlock(text);
        if (!picture) {
            failed = true;
            break;
        }
        set_record_word(array, static_cast<WORD>(2 * n), static_cast<WORD>(2 * i), picture);
        // With MF_BITMAP, ChangeMenu takes a bitmap handle where it would otherwise take a string
        // pointer, hence the cast.
        const char* as_item = reinterpret_cast<const char*>(static_cast<uintptr_t>(picture));
        // Item 0 becomes the bar entry that opens the pop-up; the others go into the pop-up with
        // their index as command. With four items the commands are 1, 2 and 3, so 0 is free to
        // mean that nothing was picked.
        if (i == 0)
            popup_attached = ChangeMenu(bar, 0, as_item, popup, MF_APPEND | MF_POPUP | MF_BITMAP) != 0;
        else
            ChangeMenu(popup, 0, as_item, i, MF_APPEND | MF_BITMAP);
    }
    // The control's font must leave the device context before the context is released.
    if (old_font)
        SelectObject(dc, old_font);
    ReleaseDC(hwnd, dc);

    if (!failed) {
        RECT w;
        GetWindowRect(hwnd, &w);
        HWND host = CreateWindow(PLAIN_MENU_CLASS, "", WS_POPUP | WS_VISIBLE, w.left, static_cast<INT16>(w.top + 1),
                                 static_cast<INT16>(c.right - c.left), static_cast<INT16>(c.bottom - c.top), 0, bar,
                                 lv_library_instance(), nullptr);
        if (!host) {
            failed = true;
        } else {
            bar = popup = 0;  // the host's menu now: destroyed with it
            SetActiveWindow(host);
            // The click arrives in client coordinates as two signed 16-bit halves, but a
            // non-client mouse message carries screen coordinates, so the point is converted
            // before it is sent on.
            POINT at{static_cast<INT16>(LOWORD(static_cast<uint32_t>(lParam))),
                     static_cast<INT16>(HIWORD(static_cast<uint32_t>(lParam)))};
            ClientToScreen(hwnd, &at);
            // Passes the click to the host as a press on its menu bar, which makes the system open
            // and track the pop-up.
            SendMessage(host, WM_NCLBUTTONDOWN, HTMENU, MAKELPARAM(static_cast<WORD>(at.x), static_cast<WORD>(at.y)));
            // The command has to be read before DestroyWindow, since the window word disappears
            // with the host.
            if (WORD command = GetWindowWord(host, 0))
                SetWindowWord(hwnd, PCW_PICKED, command);
            DestroyWindow(host);  // takes its menu bar and the pop-up with it
        }
    }
    if (bar)
        DestroyMenu(bar);  // takes the pop-up with it once it is attached
    if (popup && !popup_attached)
        DestroyMenu(popup);
    // Menus do not own their bitmaps, so these are deleted here, and only after the menus that
    // show them are gone.
    for (WORD k = 0; k < n; ++k)
        if (HBITMAP picture = record_word(array, static_cast<WORD>(2 * n), static_cast<WORD>(2 * k)))
            DeleteObject(picture);
    LocalFree(array);

    if (failed) {
        LVOUTOFMEMORYMESSAGE(0);
        return BLM_FAILED;
    }
    // Sent last, when the host, menus and bitmaps are already released, so the parent's handler
    // may run at length. The parent recognises the control by its id in wParam, as the low word of
    // lParam is 0, and can fetch the pick with BLM_GETPICKED.
    if (GetWindowWord(hwnd, PCW_PICKED))
        SendMessage(GetParent(hwnd), WM_COMMAND, static_cast<WPARAM>(GetDlgCtrlID(hwnd)), MAKELPARAM(0, BLN_MENUPICK));
    return 0;
}

// Appends the texts of all items but the last, from the second-last back to the first,
// joined by backslashes.
void append_path(HWND hwnd, char* buffer) {
    if (!buffer)
        return;
    NEARPTR item = GetWindowWord(hwnd, PCW_FIRST);
    while (next_item(item))
        item = next_item(item);
    // The buffer must already hold a terminated string, because the path goes after it. Items A,
    // B, C, D in list order append "C\B\A"; a single item appends nothing.
    char* end = buffer + std::strlen(buffer);
    for (NEARPTR at = previous_item(item); at; at = previous_item(at)) {
        copy_item_text(at, end);
        end += std::strlen(end);
        if (previous_item(at)) {
            *end++ = '\\';
            *end = 0;
        }
    }
}

}  // namespace

// The two add messages differ just in the flag given to add_item: true for an id, false for a
// handle.
extern "C" LRESULT LVDLGMENUPROC(HWND hwnd, WORD message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE: initialise_control(hwnd); return 0;
    case WM_DESTROY: reset_content(hwnd); return 0;
    case WM_PAINT: on_paint(hwnd); return 1;
    case WM_LBUTTONDOWN: return drop_down(hwnd, lParam);
    case BLM_ADDITEMBYID: return add_item(hwnd, true, wParam, reinterpret_cast<const char*>(lParam));
    case BLM_ADDITEMBYHANDLE: return add_item(hwnd, false, wParam, reinterpret_cast<const char*>(lParam));
    case BLM_RESETCONTENT: reset_content(hwnd); return 0;
    case BLM_REDRAW:
        InvalidateRect(hwnd, nullptr, TRUE16);
        UpdateWindow(hwnd);
        return 0;
    case BLM_GETTEXT: get_item_text(hwnd, wParam, reinterpret_cast<char*>(lParam)); return 0;
    case BLM_GETPICKED: return GetWindowWord(hwnd, PCW_PICKED);
    case BLM_GETPATH: append_path(hwnd, reinterpret_cast<char*>(lParam)); return 0;
    default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}
