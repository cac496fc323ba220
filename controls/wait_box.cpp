/*
 * Shows a progress box whose icon is uncovered from the middle outwards as work is reported, with
 * a text line and a Stop button in its full form. LVBEGINWAIT builds the windows, LVADDWAITAMOUNT
 * adds to the count, repaints and polls for Stop, and LVENDWAIT shows the final state and destroys
 * the box. Child handles and the stopped flag live in the box's window words, and the total and
 * the amount done in the progress child, so each box carries its own state.
 */
#include "controls/wait_box.h"

#include <cstdint>

#include "controls/icons.h"
#include "core/library_instance.h"
#include "core/texts.h"
#include "platform/kernel/ansi_string.h"
#include "platform/kernel/module.h"
#include "platform/kernel/resource.h"
#include "platform/user/controls.h"
#include "platform/user/message_queue.h"
#include "platform/user/paint.h"
#include "platform/user/system_metrics.h"
#include "platform/user/window.h"

namespace {

struct ClassNames {
    char wait[LOAD_STRING_MAX + 1] = {};
    char icon[LOAD_STRING_MAX + 1] = {};
};

ClassNames class_names() {
    ClassNames names;
    LVLOADSTRING(STR_WAIT_CLASS, names.wait, LOAD_STRING_MAX);
    LVLOADSTRING(STR_ICON_CLASS, names.icon, LOAD_STRING_MAX);
    return names;
}

// Where the new box goes: the anchor's corner, moved along the staircase of wait boxes
// already sitting there.
POINT box_place(HWND owner, HWND anchor, const char* wait_class) {
    if (anchor == 0)
        anchor = owner;
    POINT at{};
    // For the owner the start is its client origin; for another anchor it is the outer window
    // corner, frame included.
    if (anchor == owner) {
        ClientToScreen(anchor, &at);
    } else {
        RECT r;
        GetWindowRect(anchor, &r);
        at = {r.left, r.top};
    }
    // Each step moves right and down, so the walk leaves the screen (the desktop answers)
    // long before the bound is reached.
    for (int guard = 0; guard < 1000; ++guard) {
        HWND there = WindowFromPoint(at);
        char name[WAIT_CLASS_NAME_MAX + 1] = {};
        if (!there || GetClassName(there, name, sizeof name) == 0 || lstrcmp(name, wait_class) != 0)
            break;
        RECT r;
        GetWindowRect(there, &r);
        // Steps one icon width right and to just below the box found. With a 32-pixel icon and a
        // box 40 high, (100, 50) leads to (132, 91).
        at.x = static_cast<INT16>(at.x + GetSystemMetrics(SM_CXICON));
        at.y = static_cast<INT16>(at.y + (r.bottom - r.top + 1));
    }
    return at;
}

// Polls the task's queue: a press on the Stop button stops the box (and is consumed); every
// other message is dispatched. A WM_QUIT is put back for the program's own loop.
WORD poll_for_stop(HWND box) {
    HWND stop = GetWindowWord(box, WW_STOP);
    // A box without a Stop button never pumps the queue.
    if (!stop)
        return 0;
    MSG msg;
    while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
        // The message is tested before it is dispatched, so the button itself never sees the
        // press. Any key sent to the button counts, not just Enter or Space.
        if (msg.hwnd == stop && (msg.message == WM_LBUTTONDOWN || msg.message == WM_NCLBUTTONDOWN ||
                                 msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN)) {
            SetWindowWord(box, WW_STOPPED, 1);
            SetWindowText(GetWindowWord(box, WW_TEXT), WAIT_CANCELED_TEXT);
            return 1;
        }
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<INT16>(msg.wParam));
            return 0;
        }
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    return 0;
}

}  // namespace

// Gives half the width of the visible strip, from 0 to half an icon. With a 32-pixel icon, 50 of
// 200 is 25 percent of 16, so 4; 1 of 200 rounds down to 0 percent and shows nothing. Without a
// positive total, any nonzero amount reveals everything.
INT16 reveal_half_width(LONG done, LONG total) {
    const int64_t half = GetSystemMetrics(SM_CXICON) / 2;
    if (total <= 0)
        return static_cast<INT16>(done != 0 ? half : 0);
    // The 64-bit product keeps a large amount from overflowing when multiplied by 100.
    int64_t percent = static_cast<int64_t>(done) * 100 / total;
    int64_t h = percent * half / 100;
    if (h < 0)
        h = 0;
    if (h > half)
        h = half;
    return static_cast<INT16>(h);
}

extern "C" HWND LVBEGINWAIT(HWND owner, HWND anchor, LONG total, const char* title) {
    const bool full = title != nullptr && total > 1;
    const ClassNames names = class_names();
    HDC screen = GetDC(0);
    TEXTMETRIC tm;
    GetTextMetrics(screen, &tm);
    ReleaseDC(0, screen);
    const int c = tm.tmMaxCharWidth;
    const int l = tm.tmHeight + tm.tmExternalLeading;
    SetCursor(LoadCursor(0, IDC_ARROW));

    const POINT at = box_place(owner, anchor, names.wait);
    const int cx = GetSystemMetrics(SM_CXICON), cy = GetSystemMetrics(SM_CYICON);
    const int width = full ? cx + 18 * c : cx;
    const int height = full ? cy + 3 * l : cy;
    const DWORD style = full ? WS_POPUP | WS_CAPTION : WS_POPUP;
    // The corner is inclusive here, and the 1 taken off is added back in CreateWindow.
    // AdjustWindowRect grows the wanted client size by the border and caption.
    RECT frame{0, 0, static_cast<INT16>(width - 1), static_cast<INT16>(height - 1)};
    AdjustWindowRect(&frame, style, FALSE16);
    HINSTANCE library = lv_library_instance();
    HWND box = CreateWindow(names.wait, title ? title : "", style, at.x, at.y,
                            static_cast<INT16>(frame.right - frame.left + 1),
                            static_cast<INT16>(frame.bottom - frame.top + 1), owner, 0, library, nullptr);
    if (!box)
        return 0;

    HWND progress = CreateWindow(names.icon, "", WS_CHILD | WS_VISIBLE | WS_BORDER,
                                 static_cast<INT16>(full ? c / 2 : 0), static_cast<INT16>(full ? l / 2 : 0),
                                 static_cast<INT16>(cx), static_cast<INT16>(cy), box, WAIT_PROGRESS_ID, library,
                                 nullptr);
    HWND text = 0, stop = 0;
    if (full && progress) {
        // Centres the line on the icon, which starts half a line down. With cy 32 and l 16 the
        // icon spans 8 to 40 and the text 16 to 32.
        const unsigned y = static_cast<unsigned>(cy - l) / 2 + static_cast<unsigned>(l) / 2;
        text = CreateWindow("STATIC", "", WS_CHILD | WS_VISIBLE, static_cast<INT16>(cx + c), static_cast<INT16>(y),
                            static_cast<INT16>(16 * c), static_cast<INT16>(l), box, WAIT_TEXT_ID, library, nullptr);
        stop = CreateWindow("button", WAIT_STOP_TEXT, WS_CHILD | WS_VISIBLE | BS_DEFPUSHBUTTON,
                            static_cast<INT16>(static_cast<unsigned>(width - 5 * c) / 2),
                            static_cast<INT16>(height - 2 * l), static_cast<INT16>(5 * c),
                            static_cast<INT16>(l + l / 2), box, WAIT_STOP_ID, library, nullptr);
    }
    // Destroying the box also destroys whichever children were made, so a partial failure leaves
    // nothing behind.
    if (!progress || (full && (!text || !stop))) {
        DestroyWindow(box);
        return 0;
    }
    // Stored before the box is shown. In the small form the text and stop words are 0, which later
    // calls take as having neither.
    SetWindowWord(box, WW_PROGRESS, progress);
    SetWindowWord(box, WW_TEXT, text);
    SetWindowWord(box, WW_STOP, stop);
    SetWindowLong(progress, WL_TOTAL, total);
    // Shown without activation, so the caller's window stays active; UpdateWindow then paints at
    // once, without waiting for the message loop.
    ShowWindow(box, SW_SHOWNOACTIVATE);
    BringWindowToTop(box);
    UpdateWindow(box);
    return box;
}

// An amount of 0 just changes the text and polls, and a null text keeps the current line. Once
// stopped, each further call returns 1 and changes nothing.
extern "C" WORD LVADDWAITAMOUNT(HWND box, LONG amount, const char* text) {
    if (box == 0)
        return 0;
    if (GetWindowWord(box, WW_STOPPED))
        return 1;
    if (HWND line = GetWindowWord(box, WW_TEXT); line && text)
        SetWindowText(line, text);
    if (amount != 0) {
        HWND progress = GetWindowWord(box, WW_PROGRESS);
        const LONG total = GetWindowLong(progress, WL_TOTAL);
        LONG done = GetWindowLong(progress, WL_DONE);
        const INT16 h0 = reveal_half_width(done, total);
        // Added as unsigned, so an overflow wraps instead of being undefined.
        done = static_cast<LONG>(static_cast<uint32_t>(done) + static_cast<uint32_t>(amount));
        SetWindowLong(progress, WL_DONE, done);
        const INT16 h1 = reveal_half_width(done, total);
        // Repaints only when the visible width changes, so many small amounts cost no drawing.
        if (h1 != 0 && h1 != h0) {
            RECT client;
            GetClientRect(progress, &client);
            const INT16 m = static_cast<INT16>((client.right + 1) / 2);
            // The strip is centred in the client area: with right at 30 and h1 at 4, m is 15 and
            // the strip runs from 11 to 19.
            RECT strip{static_cast<INT16>(m - h1), 0, static_cast<INT16>(client.right - (m - h1)),
                       static_cast<INT16>(GetSystemMetrics(SM_CYICON) - 1)};
            InvalidateRect(progress, &strip, FALSE16);
            UpdateWindow(progress);
        }
    }
    return poll_for_stop(box);
}

extern "C" void LVENDWAIT(HWND box) {
    if (box == 0)
        return;
    HWND progress = GetWindowWord(box, WW_PROGRESS);
    // Invalidates the whole icon so that it is seen complete just before the box goes, even if the
    // reported amounts fell short of the total.
    InvalidateRect(progress, nullptr, FALSE16);
    UpdateWindow(progress);
    DestroyWindow(box);
}

extern "C" LRESULT LVICONPROC(HWND hwnd, WORD message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_PAINT)
        return DefWindowProc(hwnd, message, wParam, lParam);
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    // Draws the whole icon each time; the clipping set by BeginPaint limits it to the invalidated
    // strip. Nothing is drawn while the amount done is 0.
    if (GetWindowLong(hwnd, WL_DONE) != 0)
        DrawIcon(dc, 0, 0, LVLOADICON(MAKEINTRESOURCE(ICON_PROGRESS)));
    EndPaint(hwnd, &ps);
    return 1;
}
