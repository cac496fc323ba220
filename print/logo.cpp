/*
 * Shows the start-up logo box and centres pop-up windows. OPENLOGOBOX creates the box, stores the
 * application number in a dialog word and forces the first paint, during which LVLOGOPROC calls
 * draw_box for the picture, the four bars and the text. The number has to be stored before that
 * paint, because draw_box picks the product line by it. A second dialog word records that the
 * drawing is done, and the procedure instance is shared by all boxes opened until forget_logo_box
 * clears it.
 */
#include "print/logo.h"

#include "core/library_instance.h"
#include "core/texts.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/module.h"
#include "platform/kernel/resource.h"
#include "platform/user/dialog.h"
#include "platform/user/paint.h"
#include "platform/user/system_metrics.h"
#include "platform/user/window.h"

namespace {

// All the box's arithmetic is signed 16-bit with truncating division, as 16-bit code does it.
inline INT16 i16(long v) { return static_cast<INT16>(v); }

FARPROC g_logo_instance = nullptr;  // made once, kept for the life of the library

struct ClientBox {
    INT16 left, top, right, bottom;
};

// Draws the logo picture column pair by column pair from its middle outwards and returns the
// right end of the top bar.
INT16 draw_logo(HDC screen, HDC memory, const ClientBox& r, INT16 H, INT16 l) {
    INT16 ax = GetDeviceCaps(screen, ASPECTX), ay = GetDeviceCaps(screen, ASPECTY);
    // The picture keeps a 65 to 72 shape, corrected for pixels that are not square: H = 100 with
    // equal aspects gives 6500 / 72 = 90.
    INT16 W = i16(i16(i16(65 * H) / 72) * ay / ax);
    INT16 mx = i16(i16(l * ay) / ax);
    HBITMAP picture = LoadBitmap(lv_library_instance(), MAKEINTRESOURCE(LOGO_BITMAP));
    HDC source = CreateCompatibleDC(screen);
    // Without the picture the box is still drawn: whatever was made is released, and the top bar
    // ends where draw_box would end it if it had no canvas.
    if (!source || !picture) {
        if (picture)
            DeleteObject(picture);
        if (source)
            DeleteDC(source);
        return i16(r.right - 3 * mx);
    }
    HGDIOBJ old = SelectObject(source, picture);
    BITMAP bm{};
    GetObject(picture, sizeof bm, &bm);
    // The picture is scaled once into the off-screen canvas, so that the strips below are plain
    // copies. The last row of the bitmap is left out.
    StretchBlt(memory, 0, 0, W, H, source, 0, 0, bm.bmWidth, i16(bm.bmHeight - 1), SRCCOPY);
    INT16 x0 = i16(r.right - W / 2 - 2 * mx - 3);
    INT16 half = i16(W / 2);
    INT16 y = i16(r.top + l);
    for (INT16 i = 0; i <= half; ++i) {
        // With W = 65, half is 32 and the pairs cover columns 0 to 64. With W = 64 the last
        // right-hand column would be 64, one past the picture, so only the left one is copied.
        if (!(i == half && W % 2 == 0))
            BitBlt(screen, i16(x0 + i), y, 1, H, memory, i16(half + i), 0, SRCCOPY);
        BitBlt(screen, i16(x0 - i), y, 1, H, memory, i16(half - i), 0, SRCCOPY);
    }
    // The bitmap has to be out of the DC before it is deleted.
    SelectObject(source, old);
    DeleteObject(picture);
    DeleteDC(source);
    // The picture's left edge less one margin, so the top bar stops short of the logo.
    return i16(x0 - half - mx);
}

// Works wholly from the font's measures and the client size, so no position is fixed in pixels
// except the small offsets in the text's placing. The picture comes first because its left edge
// decides where the top bar ends.
void draw_box(HWND dialog, HDC dc) {
    TEXTMETRIC tm;
    GetTextMetrics(dc, &tm);
    INT16 c = tm.tmMaxCharWidth;
    INT16 l = i16(tm.tmHeight + tm.tmInternalLeading + tm.tmExternalLeading);
    INT16 ax = GetDeviceCaps(dc, ASPECTX), ay = GetDeviceCaps(dc, ASPECTY);
    INT16 my = l;
    // The row height serves as the vertical margin; the horizontal one is scaled by the aspect
    // ratio to look equally wide.
    INT16 mx = i16(i16(my * ay) / ax);
    RECT cr;
    GetClientRect(dialog, &cr);
    ClientBox r{cr.left, cr.top, cr.right, cr.bottom};
    INT16 H = i16(i16(i16((r.bottom - r.top) * 5) + 5) / 12);

    INT16 e;
    HDC memory = CreateCompatibleDC(dc);
    // Made compatible with the screen's DC, not with the memory DC: a fresh memory DC holds a
    // monochrome bitmap, and a canvas matching it would lose the colours.
    HBITMAP canvas = memory
                         ? CreateCompatibleBitmap(dc, i16((r.right - r.left + 1) / 3), i16((r.bottom - r.top + 1) / 2))
                         : 0;
    HGDIOBJ old_canvas = 0;
    if (memory && canvas) {
        old_canvas = SelectObject(memory, canvas);
        e = draw_logo(dc, memory, r, H, l);
    } else {
        e = i16(r.right - 3 * mx);
    }

    HGDIOBJ old_brush = SelectObject(dc, GetStockObject(BLACK_BRUSH));
    // The top and left bars are thick, the bottom and right ones two fifths of that. H = 100 gives
    // bar = 11 and, with equal aspects, vbar = 9; the thin bars are then 4 and 3.
    INT16 bar = i16(i16(H * 8) / 72);
    INT16 vbar = i16(i16(ay / ax) * i16(i16(bar * 5) / 6));
    Rectangle(dc, i16(r.left + mx), i16(r.top + my), e, i16(r.top + my + bar));
    Rectangle(dc, i16(r.left + mx), i16(r.top + my), i16(r.left + mx + vbar), i16(r.bottom - my));
    Rectangle(dc, i16(r.left + mx), i16(r.bottom - i16(bar * 2) / 5 - my), i16(r.right - mx), i16(r.bottom - my));
    Rectangle(dc, i16(r.right - i16(vbar * 2) / 5 - mx), i16(r.top + my), i16(r.right - mx), i16(r.bottom - my));
    SelectObject(dc, old_brush);

    // The height left after nine rows, two margins and 16 pixels is shared among ten gaps; x
    // centres a block 54 of the widest characters across.
    INT16 g = i16((r.bottom - 9 * l - 2 * my - r.top - 16) / 10);
    INT16 x = i16(i16((r.right - 54 * c - 2 * mx - r.left - 12) / 2) + r.left + mx + 10);
    struct Line {
        WORD id;
        INT16 a, b;
    };
    WORD number = GetWindowWord(dialog, LOGO_WORD_APPLICATION);
    // Another number gives id 0: its line is drawn empty but keeps its place, so the lines below
    // do not move up.
    WORD product = number == 0 ? STR_LOGO_FILE_MANAGER : number == 1 ? STR_LOGO_TEXT_EDITOR : 0;
    // a counts the text rows above a line and b the gaps, so {5, 7} lies 5 * l + 7 * g below the
    // first offset.
    const Line lines[9] = {
        {STR_LOGO_NOTICE, 0, 2},          {STR_LOGO_MAKER, 1, 2},           {product, 2, 3},
        {STR_LOGO_VERSION, 3, 3},         {STR_LOGO_RIGHTS, 4, 5},          {STR_LOGO_TERMS_FIRST, 5, 7},
        {STR_LOGO_TERMS_FIRST + 1, 6, 7}, {STR_LOGO_TERMS_FIRST + 2, 7, 8}, {STR_LOGO_TERMS_FIRST + 3, 8, 8}};
    for (const auto& line : lines) {
        char text[LOAD_STRING_MAX + 1] = "";
        WORD n = line.id ? LVLOADSTRING(line.id, text, LOAD_STRING_MAX) : 0;
        TextOut(dc, x, i16(r.top + my + 12 + line.a * l + line.b * g), text, static_cast<INT16>(n));
    }

    if (old_canvas)
        SelectObject(memory, old_canvas);
    if (canvas)
        DeleteObject(canvas);
    if (memory)
        DeleteDC(memory);
}

void centre_on_screen(HWND dialog) {
    RECT wr;
    GetWindowRect(dialog, &wr);
    INT16 w = i16(wr.right - wr.left + 1), h = i16(wr.bottom - wr.top + 1);
    INT16 sx = static_cast<INT16>(GetSystemMetrics(SM_CXSCREEN)),
          sy = static_cast<INT16>(GetSystemMetrics(SM_CYSCREEN));
    // The window keeps its size: MoveWindow takes the rectangle's own width and height.
    MoveWindow(dialog, i16((sx - w) / 2), i16((sy - h) / 2), i16(wr.right - wr.left), i16(wr.bottom - wr.top), FALSE16);
}

}  // namespace

extern "C" BOOL LVLOGOPROC(HWND dialog, WORD message, WPARAM, LPARAM) {
    switch (message) {
    case WM_INITDIALOG: centre_on_screen(dialog); return 1;
    case WM_PAINT:
        if (GetWindowWord(dialog, LOGO_WORD_PAINTED) == 0) {
            PAINTSTRUCT ps;
            HDC dc = BeginPaint(dialog, &ps);
            draw_box(dialog, dc);
            EndPaint(dialog, &ps);
            SetWindowWord(dialog, LOGO_WORD_PAINTED, 1);
        } else {
            // Later requests draw nothing; the box validates itself rather than leave the
            // request standing for whoever sent it.
            ValidateRect(dialog, nullptr);
        }
        return 1;
    default: return 0;
    }
}

extern "C" BOOL LVCENTERPOPUP(HWND window) {
    RECT wr;
    GetWindowRect(window, &wr);
    INT16 w = i16(wr.right - wr.left), h = i16(wr.bottom - wr.top);
    HWND parent = GetParent(window);
    HDC dc = GetDC(parent);
    INT16 horz = GetDeviceCaps(dc, HORZRES), vert = GetDeviceCaps(dc, VERTRES);
    ReleaseDC(parent, dc);
    INT16 x, y;
    // x and y hold the pop-up's centre until MoveWindow. A minimised parent is passed over because
    // its rectangle is no longer that of its open window.
    if (!parent || IsIconic(parent)) {
        x = i16(horz / 2);
        y = i16(vert / 2);
    } else {
        RECT pr;
        GetWindowRect(parent, &pr);
        x = i16((pr.left + pr.right) / 2);
        y = i16((pr.top + pr.bottom) / 2);
        // On a 640-pixel screen a 200-wide pop-up centred at 600 would reach 700, so its centre
        // moves to 540 and its right edge to 640.
        if (x + w / 2 > horz)
            x = i16(horz - w / 2);
        if (y + h / 2 > vert)
            y = i16(vert - h / 2);
    }
    // Kept inside the screen from the top-left as well: a pop-up larger than the screen shows
    // its top-left corner (its caption) rather than running off the left or the top.
    if (x < w / 2)
        x = i16(w / 2);
    if (y < h / 2)
        y = i16(h / 2);
    MoveWindow(window, i16(x - w / 2), i16(y - h / 2), w, h, FALSE16);
    return ShowWindow(window, SW_SHOWNORMAL);
}

HWND OPENLOGOBOX(WORD number) {
    HINSTANCE library = lv_library_instance();
    if (!g_logo_instance)
        g_logo_instance = MakeProcInstance(reinterpret_cast<FARPROC>(LVLOGOPROC), library);
    HWND box = CreateDialog(library, MAKEINTRESOURCE(DIALOG_LOGO), 0, g_logo_instance);
    if (!box)
        return 0;
    SetWindowWord(box, LOGO_WORD_APPLICATION, number);
    ShowWindow(box, SW_SHOWNA);
    // Sends the paint request at once instead of leaving it to the message loop, so the logo
    // appears while the program is still starting.
    UpdateWindow(box);
    return box;
}

namespace lv::print {

void forget_logo_box() { g_logo_instance = nullptr; }

}  // namespace lv::print
