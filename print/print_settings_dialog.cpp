/*
 * Runs a modal dialog that edits the shared print settings record through byte offsets into it.
 * Opening fills the controls from the record, then the lists in dependency order: the printer
 * decides the faces, and printer and face together decide the sizes. Each selection change refills
 * the lists that depend on it. Both font lists come from EnumFonts callbacks: one writes straight
 * into the face list box, the other builds a linked list of heights that is sorted, possibly
 * widened, shown as points and freed. Confirming writes the printer to the record first, because
 * the font computation reads it back from there.
 */
#include "print/print_settings_dialog.h"

#include <cstdio>
#include <cstring>

#include "core/error_report.h"
#include "core/formatter.h"
#include "core/library_instance.h"
#include "core/string_utils.h"
#include "platform/byte_io.h"
#include "platform/gdi/printer.h"
#include "platform/kernel/ansi_string.h"
#include "platform/kernel/local_heap.h"
#include "platform/kernel/module.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/resource.h"
#include "platform/user/controls.h"
#include "platform/user/dialog.h"
#include "platform/user/message_queue.h"
#include "platform/user/messages.h"
#include "platform/user/paint.h"
#include "platform/user/window.h"
#include "print/print_settings_layout.h"
#include "print/printers.h"

namespace {

using lv::print::duplicate_string;
using lv::print::free_string;
using lv::print::string_at;

constexpr WORD FACE_SIZE = LOGFONT_FACE_SIZE;
constexpr WORD HEADER_MAX = 64;
// At 72 dots per inch one unit of height is one point, so heights pass through the point
// conversion unchanged.
constexpr WORD SCREEN_RESOLUTION = 72;
constexpr int MAX_FACTOR = 8;
// A scaled-up height is measured on the device only while it is below 100, and a scaled-down one
// is kept only when it is above 4.
constexpr INT16 LARGEST_SCALED = 100, SMALLEST_SCALED = 4;

// Shared by fill_font_list, which clears it before each enumeration, and LVENUMFONTS, which sets
// it once the record's face has turned up. While it is 0 the callback keeps the first row
// selected.
WORD g_font_found = 0;

// The address is asked for again on each access, so no pointer into the record is held from one
// call to the next.
BYTE* record() { return LVGETPRINTERSETS(); }
WORD get16(size_t offset) { return lv::ByteReader({record(), PRINTSET_SIZE}).u16le(offset); }
void set16(size_t offset, WORD v) { lv::ByteWriter({record(), PRINTSET_SIZE}).u16le(offset, v); }
DWORD get32(size_t offset) { return lv::ByteReader({record(), PRINTSET_SIZE}).u32le(offset); }
void set32(size_t offset, DWORD v) { lv::ByteWriter({record(), PRINTSET_SIZE}).u32le(offset, v); }
LOGFONT record_font() { return lv::print::read_logfont({record() + PRINTSET_FONT, LOGFONT_SIZE}); }
void set_record_font(const LOGFONT& f) { lv::print::write_logfont({record() + PRINTSET_FONT, LOGFONT_SIZE}, f); }

LRESULT send(HWND dialog, INT16 id, WORD message, WPARAM w = 0, LPARAM l = 0) {
    return SendDlgItemMessage(dialog, id, message, w, l);
}
void enable(HWND dialog, INT16 id, bool on) { EnableWindow(GetDlgItem(dialog, id), on ? TRUE16 : FALSE16); }

// --- size nodes ----------------------------------------------------------------------------

BYTE* node(HLOCAL n) { return reinterpret_cast<BYTE*>(LocalLock(n)); }
LOGFONT node_font(HLOCAL n) { return lv::print::read_logfont({node(n) + SIZE_NODE_FONT, LOGFONT_SIZE}); }
INT16 node_height(HLOCAL n) { return node_font(n).lfHeight; }
HLOCAL node_next(HLOCAL n) { return lv::ByteReader({node(n), SIZE_NODE_SIZE}).u16le(SIZE_NODE_NEXT); }
void set_next(HLOCAL n, HLOCAL next) { lv::ByteWriter({node(n), SIZE_NODE_SIZE}).u16le(SIZE_NODE_NEXT, next); }

// LPTR gives a fixed, zero-filled block: the next link starts as 0 and ends a list without being
// written, and the locks taken by the accessors need no matching unlock. The node belongs to the
// caller until insert_node takes it. Returns 0 when the allocation fails.
HLOCAL make_node(const LOGFONT& f, BYTE derived, BYTE raster) {
    HLOCAL n = LOCALALLOCCHECKED(LPTR, SIZE_NODE_SIZE);
    if (n) {
        lv::print::write_logfont({node(n), LOGFONT_SIZE}, f);
        node(n)[SIZE_NODE_DERIVED] = derived;
        node(n)[SIZE_NODE_RASTER] = raster;
    }
    return n;
}

// Inserts `n` by increasing height; false (and `n` freed) when that height is there already.
bool insert_node(SIZEENUMSTATE& s, HLOCAL n) {
    INT16 h = node_height(n);
    HLOCAL previous = 0;
    for (HLOCAL at = s.head; at; previous = at, at = node_next(at)) {
        if (node_height(at) == h) {
            LocalFree(n);
            return false;
        }
        // The first greater height marks the place: inserting 20 into 10, 30 stops at 30 and links
        // 10 to 20 to 30. The tail stays as it was because `n` is not last here.
        if (node_height(at) > h) {
            set_next(n, at);
            if (previous)
                set_next(previous, n);
            else
                s.head = n;
            return true;
        }
    }
    // No greater height was found, so `n` goes to the end, or becomes the head of an empty list,
    // and is the new tail either way.
    if (previous)
        set_next(previous, n);
    else
        s.head = n;
    s.tail = n;
    return true;
}

void free_nodes(SIZEENUMSTATE& s) {
    for (HLOCAL at = s.head; at;) {
        // The link lies inside the block, so it has to be read before the block is freed.
        HLOCAL next = node_next(at);
        LocalFree(at);
        at = next;
    }
    // Resetting the state drops the dangling head and tail; it clears first_only as well.
    s = SIZEENUMSTATE{};
}

// The height `dc` gives a font of `f` (the font is made, selected and measured).
INT16 realised_height(HDC dc, const LOGFONT& f) {
    HFONT font = CreateFontIndirect(&f);
    if (!font)
        return f.lfHeight;
    // The font must be selected to be measured, and deselected again before DeleteObject, because
    // a font still selected into a DC must not be deleted.
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRIC tm;
    GetTextMetrics(dc, &tm);
    SelectObject(dc, old);
    DeleteObject(font);
    return tm.tmHeight;
}

// Adds the heights whole factors give to every enumerated node up to `last`.
void add_scaled_sizes(SIZEENUMSTATE& s, HDC dc, HLOCAL last) {
    // The list grows while it is walked. That works because insert_node frees only the node being
    // inserted, never one already linked, so `at` stays valid; new nodes met on the way are marked
    // derived and are not scaled again.
    for (HLOCAL at = s.head; at; at = node_next(at)) {
        if (!node(at)[SIZE_NODE_DERIVED]) {
            LOGFONT base = node_font(at);
            // For a base height of 12, factor 2 offers 24 and 6, and factor 3 offers 36 but not 4,
            // which is not above the lower limit. Factor 1 offers the base height itself, which
            // insert_node drops when the device realises it unchanged.
            for (int m = 1; m <= MAX_FACTOR; ++m) {
                LOGFONT larger = base, smaller = base;
                larger.lfHeight = static_cast<INT16>(base.lfHeight * m);
                // Below the limit the height the device really gives replaces the computed one, so
                // the list holds sizes that can be had. From 100 up the computed height is used
                // without making a font.
                if (larger.lfHeight < LARGEST_SCALED)
                    larger.lfHeight = realised_height(dc, larger);
                if (HLOCAL n = make_node(larger, 1, node(at)[SIZE_NODE_RASTER]))
                    insert_node(s, n);
                smaller.lfHeight = static_cast<INT16>(base.lfHeight / m);
                if (smaller.lfHeight > SMALLEST_SCALED) {
                    smaller.lfHeight = realised_height(dc, smaller);
                    if (HLOCAL n = make_node(smaller, 1, node(at)[SIZE_NODE_RASTER]))
                        insert_node(s, n);
                }
            }
        }
        // `last` is the tail from before scaling began, so larger derived heights appended behind
        // it are not visited.
        if (at == last)
            break;
    }
}

// Dots per inch used to turn heights into points and back. environment_parity picks the axis:
// nonzero takes the horizontal resolution, zero the vertical one. The result is never 0, so
// LVFILLSIZELIST can divide by it.
WORD resolution(HDC dc, const char* printer) {
    if (!printer)
        return SCREEN_RESOLUTION;
    WORD r = static_cast<WORD>(GetDeviceCaps(dc, lv::print::environment_parity(printer) ? LOGPIXELSX : LOGPIXELSY));
    return r ? r : SCREEN_RESOLUTION;
}

// --- the dialog's parts ------------------------------------------------------------------

bool selected_printer(HWND dialog, char (&name)[PORT_TEXT_SIZE]) {
    return LVGETCURRENTSELECTION(dialog, PS_ID_PRINTERS, name) != 0;
}

// The caller owns the DC and must delete it. 0 means that no printer is selected or that no DC
// could be made.
HDC selected_printer_dc(HWND dialog) {
    char name[PORT_TEXT_SIZE];
    return selected_printer(dialog, name) ? LVCREATEPRINTERDC(name) : 0;
}

void show_port(HWND dialog) {
    char name[PORT_TEXT_SIZE], port[PORT_TEXT_SIZE] = "";
    // With no printer selected the text stays empty, which clears the port shown for an earlier
    // selection.
    if (selected_printer(dialog, name))
        LVGETEXTPORT(name, port);
    SetDlgItemText(dialog, PS_ID_PORT, port);
}

// Opening step 5 and its later form: Draft only where the printer has DRAFTMODE.
void draft_check(HWND dialog, bool later) {
    HDC dc = selected_printer_dc(dialog);
    WORD escape = DRAFTMODE;
    bool supported = dc && Escape(dc, QUERYESCSUPPORT, 2, &escape, nullptr) != 0;
    if (dc)
        DeleteDC(dc);
    // While the dialog opens, the radio buttons already show the record's quality, so a supporting
    // printer needs no change. Later the button may have been disabled for the previous printer
    // and must be enabled again.
    if (supported) {
        if (later)
            enable(dialog, PS_ID_DRAFT, true);
        return;
    }
    enable(dialog, PS_ID_DRAFT, false);
    // Draft cannot stay chosen on a disabled button, so the choice moves to the other quality.
    // When it was not chosen, a later call has nothing to move.
    if (!later || IsDlgButtonChecked(dialog, PS_ID_DRAFT))
        CheckRadioButton(dialog, PS_ID_DRAFT, PS_ID_NLQ, PS_ID_NLQ);
}

// `dc` stays the caller's. `current` is a height in device units, not points; 0 asks for no
// particular size, and the first entry is then selected. Without both a face and a printer
// selected, the size list is left untouched.
void fill_sizes(HWND dialog, HDC dc, WORD current) {
    char face[FACE_SIZE + 1], printer[PORT_TEXT_SIZE];
    if (LVGETCURRENTSELECTION(dialog, PS_ID_FONTS, face) && selected_printer(dialog, printer))
        LVFILLSIZELIST(dialog, PS_ID_SIZES, dc, face, current, printer);
}

// Returns 0 when no printer is selected or no procedure instance can be made, otherwise 1, even if
// the printer gave no DC and the list stayed empty. LVENUMFONTS reads the pitch buttons during the
// call, so they must be set beforehand.
int fill_font_list(HWND dialog, bool also_sizes) {
    send(dialog, PS_ID_FONTS, LB_RESETCONTENT);
    char printer[PORT_TEXT_SIZE];
    if (!selected_printer(dialog, printer))
        return 0;
    // Redrawing is off while the callback adds rows. Each way out from here has to turn it on
    // again, or the list would stay frozen.
    send(dialog, PS_ID_FONTS, WM_SETREDRAW, 0);
    FARPROC proc = MakeProcInstance(reinterpret_cast<FARPROC>(LVENUMFONTS), lv_library_instance());
    if (!proc) {
        send(dialog, PS_ID_FONTS, WM_SETREDRAW, 1);
        return 0;
    }
    HDC dc = LVCREATEPRINTERDC(printer);
    g_font_found = 0;
    // A null face name makes EnumFonts report one font of each typeface, which is what a list of
    // faces needs.
    if (dc)
        EnumFonts(dc, nullptr, proc, static_cast<LPARAM>(dialog));
    FreeProcInstance(proc);
    send(dialog, PS_ID_FONTS, WM_SETREDRAW, 1);
    // Turning redraw on does not repaint what changed meanwhile, so the list is invalidated
    // explicitly.
    InvalidateRect(GetDlgItem(dialog, PS_ID_FONTS), nullptr, TRUE16);
    if (also_sizes && dc)
        fill_sizes(dialog, dc, static_cast<WORD>(record_font().lfHeight));
    if (dc)
        DeleteDC(dc);
    return 1;
}

void on_init(HWND dialog) {
    // A record without a printer gets its default quality and margins here. They are written to
    // the record itself, so they remain after Cancel, as does the default pitch below.
    if (!string_at(get32(PRINTSET_PRINTER))) {
        set16(PRINTSET_FLAGS, static_cast<WORD>(get16(PRINTSET_FLAGS) | PRINT_FLAG_NLQ));
        set16(PRINTSET_TOP_MARGIN, PRINT_DEFAULT_MARGIN);
        set16(PRINTSET_BOTTOM_MARGIN, PRINT_DEFAULT_MARGIN);
    }
    LOGFONT f = record_font();
    // Any nonzero weight shows as bold; compute_font stores either FW_BOLD or 0, so its own values
    // come back unchanged.
    CheckDlgButton(dialog, PS_ID_BOLD, f.lfWeight != 0);
    CheckDlgButton(dialog, PS_ID_ITALIC, f.lfItalic);
    if (f.lfPitchAndFamily == 0) {
        f.lfPitchAndFamily = FIXED_PITCH;
        set_record_font(f);
    }
    CheckRadioButton(dialog, PS_ID_FIXED, PS_ID_VARIABLE,
                     (f.lfPitchAndFamily & VARIABLE_PITCH) ? PS_ID_VARIABLE : PS_ID_FIXED);
    WORD flags = get16(PRINTSET_FLAGS);
    CheckRadioButton(dialog, PS_ID_DRAFT, PS_ID_NLQ, (flags & PRINT_FLAG_NLQ) ? PS_ID_NLQ : PS_ID_DRAFT);
    CheckDlgButton(dialog, PS_ID_LINE_NUMBERS, get16(PRINTSET_LINE_NUMBERS) != 0);
    CheckDlgButton(dialog, PS_ID_DOUBLE_SPACING, (flags & PRINT_FLAG_DOUBLE_SPACING) != 0);
    SetDlgItemInt(dialog, PS_ID_TOP, get16(PRINTSET_TOP_MARGIN), FALSE16);
    SetDlgItemInt(dialog, PS_ID_BOTTOM, get16(PRINTSET_BOTTOM_MARGIN), FALSE16);
    const char* header = string_at(get32(PRINTSET_HEADER));
    CheckDlgButton(dialog, PS_ID_HEADER_ON, header != nullptr);
    SetDlgItemText(dialog, PS_ID_HEADER, header ? header : "");
    enable(dialog, PS_ID_HEADER, header != nullptr);
    char list[PRINTER_LIST_SIZE];
    if (LOWORD(LVGETPRINTERLIST(list))) {
        // The names lie one after another, each with its terminator, and an empty name ends the
        // list. An empty first string is the exception: it is stepped over and the scan goes on
        // behind it.
        for (const char* name = list; *name || name == list; name += std::strlen(name) + 1)
            if (*name)
                send(dialog, PS_ID_PRINTERS, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
        // Selecting by message sends no LBN_SELCHANGE, so the font, port and draft steps that
        // on_command runs for a click are called directly below.
        send(dialog, PS_ID_PRINTERS, LB_SETCURSEL, 0);
    }
    fill_font_list(dialog, true);
    show_port(dialog);
    draft_check(dialog, false);
}

// Point size, then height and width at the printer's resolution, from the first font of the face.
bool compute_font(HWND dialog) {
    char face[FACE_SIZE + 1] = "", size_text[8] = "";
    LVGETCURRENTSELECTION(dialog, PS_ID_FONTS, face);
    const char* printer = string_at(get32(PRINTSET_PRINTER));
    HDC dc = printer ? LVCREATEPRINTERDC(printer) : 0;
    if (!dc)
        return false;
    FARPROC proc = MakeProcInstance(reinterpret_cast<FARPROC>(LVENUMSIZEFONTS), lv_library_instance());
    if (!proc) {
        DeleteDC(dc);
        return false;
    }
    SIZEENUMSTATE state;
    // One node is enough: only the face's attributes and proportions are wanted, and the chosen
    // size replaces its height.
    state.first_only = 1;
    EnumFonts(dc, face, proc, reinterpret_cast<LPARAM>(&state));
    if (!state.head) {  // no such face: nothing is stored
        DeleteDC(dc);
        FreeProcInstance(proc);
        return false;
    }
    LOGFONT f = node_font(state.head);
    // Height as a percentage of width, kept so that the new size has the same proportions. A font
    // 50 high and 25 wide gives 200; at a new height of 100 the width becomes 100 * 100 / 200 =
    // 50. A width of 0 stays 0, which leaves the choice to the font mapper.
    INT16 aspect = f.lfWidth ? static_cast<INT16>(100 * f.lfHeight / f.lfWidth) : 0;
    LVGETCURRENTSELECTION(dialog, PS_ID_SIZES, size_text);
    WORD points = static_cast<WORD>(LVATOI(size_text));
    record()[PRINTSET_POINT_SIZE] = static_cast<BYTE>(points);
    WORD r = resolution(dc, printer);
    // 12 points at 300 dots per inch give 12 * 300 / 72 = 50 units. The product is taken in 32
    // bits, since 240 points at 300 would already be 72000, too much for a WORD.
    f.lfHeight = static_cast<INT16>(static_cast<uint32_t>(points) * r / 72);
    f.lfWidth = aspect ? static_cast<INT16>(100 * static_cast<WORD>(f.lfHeight) / static_cast<WORD>(aspect)) : 0;
    DeleteDC(dc);
    FreeProcInstance(proc);
    // `f` is a copy, so the node can go before the remaining fields are set.
    free_nodes(state);
    // The radio state 0 or 1 becomes FIXED_PITCH (1) or VARIABLE_PITCH (2). The assignment also
    // clears the family bits the enumerated font carried.
    f.lfPitchAndFamily = static_cast<BYTE>(1 + IsDlgButtonChecked(dialog, PS_ID_VARIABLE));
    f.lfWeight = IsDlgButtonChecked(dialog, PS_ID_BOLD) ? FW_BOLD : 0;
    f.lfItalic = static_cast<BYTE>(IsDlgButtonChecked(dialog, PS_ID_ITALIC));
    set_record_font(f);
    return true;
}

void store_choices(HWND dialog) {
    char name[PORT_TEXT_SIZE];
    if (!selected_printer(dialog, name))
        return;  // nothing listed: nothing to store
    // The record owns its strings, so the old one is freed before its field is overwritten. `name`
    // is a local copy and does not depend on it.
    free_string(get32(PRINTSET_PRINTER));
    set32(PRINTSET_PRINTER, duplicate_string(name));
    char value[PRINTER_VALUE_SIZE] = "", line[PRINTER_VALUE_SIZE] = "";
    // The [devices] entry holds driver and port, and the default printer line wants the name in
    // front of them: name P with entry DRV,LPT1: becomes P,DRV,LPT1:.
    GetProfileString("devices", name, "", value, sizeof value);
    COMPOSETEXT(line, sizeof line, "%s,%s", name, value);
    WriteProfileString("Windows", "device", line);
    // Running programs learn from this broadcast that the [Windows] section changed and can read
    // the default printer again.
    SendMessage(HWND_BROADCAST, WM_WININICHANGE, 0, reinterpret_cast<LPARAM>("Windows"));
    // By now the printer is stored and announced. If the font cannot be computed, the flags,
    // margins, line numbers and header keep their earlier values.
    if (!compute_font(dialog))
        return;
    // Only the two bits this dialog edits are cleared; other flags in the word survive.
    WORD flags = static_cast<WORD>(get16(PRINTSET_FLAGS) & ~(PRINT_FLAG_NLQ | PRINT_FLAG_DOUBLE_SPACING));
    if (IsDlgButtonChecked(dialog, PS_ID_NLQ))
        flags |= PRINT_FLAG_NLQ;
    if (IsDlgButtonChecked(dialog, PS_ID_DOUBLE_SPACING))
        flags |= PRINT_FLAG_DOUBLE_SPACING;
    set16(PRINTSET_FLAGS, flags);
    set16(PRINTSET_LINE_NUMBERS, IsDlgButtonChecked(dialog, PS_ID_LINE_NUMBERS) ? 1 : 0);
    // Text that is not a number reads as 0.
    set16(PRINTSET_TOP_MARGIN, GetDlgItemInt(dialog, PS_ID_TOP, nullptr, FALSE16));
    set16(PRINTSET_BOTTOM_MARGIN, GetDlgItemInt(dialog, PS_ID_BOTTOM, nullptr, FALSE16));
    // The field is zeroed right after the free, so when the header is off or empty the record
    // holds no header instead of a freed string. on_init then shows the header box unchecked.
    free_string(get32(PRINTSET_HEADER));
    set32(PRINTSET_HEADER, 0);
    char header[HEADER_MAX + 1] = "";
    GetDlgItemText(dialog, PS_ID_HEADER, header, sizeof header);
    if (IsDlgButtonChecked(dialog, PS_ID_HEADER_ON) && header[0])
        set32(PRINTSET_HEADER, duplicate_string(header));
}

void on_settings(HWND dialog) {
    // Selections are remembered by position because the refill empties both lists. With nothing
    // selected the value is -1, and setting that later clears the selection again.
    INT16 font = static_cast<INT16>(send(dialog, PS_ID_FONTS, LB_GETCURSEL));
    INT16 size = static_cast<INT16>(send(dialog, PS_ID_SIZES, LB_GETCURSEL));
    char name[PORT_TEXT_SIZE], port[PORT_TEXT_SIZE];
    if (selected_printer(dialog, name))
        LVSETDEVICEMODE(dialog, name, port);
    fill_font_list(dialog, false);
    // The face has to be selected again before the sizes are filled, because fill_sizes reads it
    // from the list.
    send(dialog, PS_ID_FONTS, LB_SETCURSEL, static_cast<WPARAM>(font));
    if (HDC dc = selected_printer_dc(dialog)) {
        fill_sizes(dialog, dc, 0);
        DeleteDC(dc);
    }
    send(dialog, PS_ID_SIZES, LB_SETCURSEL, static_cast<WPARAM>(size));
    draft_check(dialog, true);
}

void on_top_margin(HWND dialog) {
    bool margin = GetDlgItemInt(dialog, PS_ID_TOP, nullptr, FALSE16) != 0;
    if (!margin)
        CheckDlgButton(dialog, PS_ID_HEADER_ON, 0);  // the header is printed in the top margin
    enable(dialog, PS_ID_HEADER_ON, margin);
    // Room for a single character is enough, since only whether there is any header text matters.
    char text[2] = "";
    if (margin && GetDlgItemText(dialog, PS_ID_HEADER, text, sizeof text) > 0)
        CheckDlgButton(dialog, PS_ID_HEADER_ON, 1);
}

void on_command(HWND dialog, INT16 id, WORD notification) {
    switch (id) {
    case IDOK:
        store_choices(dialog);
        EndDialog(dialog, 1);
        break;
    case IDCANCEL: EndDialog(dialog, 0); break;
    case PS_ID_PRINTERS:
        if (notification == LBN_SELCHANGE) {
            // The faces and sizes depend on the printer, so all of them are rebuilt; passing true
            // also tries to select the size stored in the record.
            fill_font_list(dialog, true);
            show_port(dialog);
            draft_check(dialog, true);
        } else if (notification == LBN_DBLCLK) {
            on_settings(dialog);
        }
        break;
    case PS_ID_SETTINGS: on_settings(dialog); break;
    case PS_ID_FONTS:
        if (notification == LBN_SELCHANGE)
            if (HDC dc = selected_printer_dc(dialog)) {
                // A newly chosen face has no remembered height, so 0 selects its first size.
                fill_sizes(dialog, dc, 0);
                DeleteDC(dc);
            }
        break;
    case PS_ID_DRAFT:
    case PS_ID_NLQ: CheckRadioButton(dialog, PS_ID_DRAFT, PS_ID_NLQ, id); break;
    case PS_ID_FIXED:
    case PS_ID_VARIABLE:
        CheckRadioButton(dialog, PS_ID_FIXED, PS_ID_VARIABLE, id);
        // LVENUMFONTS filters by pitch, so the face list must be rebuilt after the buttons have
        // changed, not before.
        fill_font_list(dialog, true);
        break;
    case PS_ID_TOP:
        if (notification == EN_CHANGE)
            on_top_margin(dialog);
        break;
    case PS_ID_HEADER_ON: enable(dialog, PS_ID_HEADER, IsDlgButtonChecked(dialog, PS_ID_HEADER_ON) != 0); break;
    default: break;
    }
}

}  // namespace

extern "C" INT16 LVSETPRINTPARAMETERS(HWND owner) {
    FARPROC proc = MakeProcInstance(reinterpret_cast<FARPROC>(LVSETPRINTPARAMETERSPROC), lv_library_instance());
    if (!proc)
        return 0;
    // DialogBox returns only when the dialog has ended, so the procedure instance stays valid for
    // every message and can be freed afterwards.
    INT16 result = DialogBox(lv_library_instance(), MAKEINTRESOURCE(DIALOG_PRINT_SETTINGS), owner, proc);
    FreeProcInstance(proc);
    return result;
}

extern "C" BOOL LVSETPRINTPARAMETERSPROC(HWND dialog, WORD message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_INITDIALOG: on_init(dialog); return 1;
    case WM_COMMAND:
        // The control's number comes in wParam and its notification code in the high word of
        // lParam.
        on_command(dialog, static_cast<INT16>(wParam), static_cast<WORD>(static_cast<DWORD>(lParam) >> 16));
        return 1;
    default: return 0;
    }
}

// The text is copied without a length check, so `buffer` must hold the longest entry of the list
// with its terminator. When 0 is returned for want of a selection, the buffer is not written.
extern "C" WORD LVGETCURRENTSELECTION(HWND dialog, INT16 id, char* buffer) {
    LRESULT index = send(dialog, id, LB_GETCURSEL);
    if (index == LB_ERR)
        return 0;
    return send(dialog, id, LB_GETTEXT, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(buffer)) == LB_ERR ? 0 : 1;
}

extern "C" INT16 LVENUMFONTS(const LOGFONT* font, const TEXTMETRIC*, INT16, LPARAM data) {
    HWND dialog = static_cast<HWND>(data & 0xFFFF);
    BYTE pitch = static_cast<BYTE>(1 + IsDlgButtonChecked(dialog, PS_ID_VARIABLE));
    // A font whose pitch bits do not match the chosen button is passed over, and returning 1 lets
    // the enumeration go on.
    if ((pitch & font->lfPitchAndFamily) == 0)
        return 1;
    // Index -1 appends at the end without sorting, so row numbers already used for the selection
    // stay right.
    LRESULT at = send(dialog, PS_ID_FONTS, LB_INSERTSTRING, static_cast<WPARAM>(-1),
                      reinterpret_cast<LPARAM>(font->lfFaceName));
    if (lstrcmp(font->lfFaceName, record_font().lfFaceName) == 0) {
        send(dialog, PS_ID_FONTS, LB_SETCURSEL, static_cast<WPARAM>(at));
        g_font_found = 1;
    }
    // If the record's face is the third one added, the first two calls select row 0, the third
    // selects row 2, and later calls leave it there.
    if (!g_font_found)
        send(dialog, PS_ID_FONTS, LB_SETCURSEL, 0);
    return 1;
}

extern "C" INT16 LVENUMSIZEFONTS(const LOGFONT* font, const TEXTMETRIC*, INT16 type, LPARAM data) {
    auto& s = *reinterpret_cast<SIZEENUMSTATE*>(data);
    HLOCAL n = make_node(*font, 0, static_cast<BYTE>(type & RASTER_FONTTYPE));
    // Returning 0 stops the enumeration; nodes collected so far remain in the state for the caller
    // to free.
    if (!n)
        return 0;
    // The state takes the first font and the enumeration ends at once, as compute_font needs no
    // more.
    if (s.first_only) {
        s.head = s.tail = n;
        return 0;
    }
    // A height already in the list is freed inside, so each height appears once and the result
    // needs no check.
    insert_node(s, n);
    return 1;
}

extern "C" WORD LVFILLSIZELIST(HWND dialog, INT16 id, HDC dc, const char* face, WORD current, const char* printer) {
    HCURSOR previous = SetCursor(LoadCursor(0, IDC_WAIT));
    send(dialog, id, LB_RESETCONTENT);
    FARPROC proc = MakeProcInstance(reinterpret_cast<FARPROC>(LVENUMSIZEFONTS), lv_library_instance());
    if (!proc) {
        SetCursor(previous);
        return 0;
    }
    SIZEENUMSTATE state;
    EnumFonts(dc, face, proc, reinterpret_cast<LPARAM>(&state));
    WORD r = resolution(dc, printer);
    FreeProcInstance(proc);
    // Only the first, smallest node is examined, and it decides for the whole face: scaling is
    // added for a raster font whose quality lacks the PROOF_QUALITY bit. The tail is passed by
    // value and so still marks the last enumerated node while the list grows.
    if (state.head && node(state.head)[SIZE_NODE_RASTER] && (node_font(state.head).lfQuality & PROOF_QUALITY) == 0)
        add_scaled_sizes(state, dc, state.tail);
    send(dialog, id, WM_SETREDRAW, 0);
    LRESULT chosen = 0;
    for (HLOCAL at = state.head; at; at = node_next(at)) {
        // The reverse of the conversion in compute_font: height 50 at 300 dots per inch gives 72 *
        // 50 / 300 = 12. Fractions are cut off, so height 4 gives 0 and is not listed.
        WORD points = static_cast<WORD>(72u * static_cast<WORD>(node_height(at)) / r);
        if (points == 0)
            continue;
        char text[8];
        COMPOSETEXT(text, sizeof text, "%d", points);
        LRESULT index = send(dialog, id, LB_INSERTSTRING, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(text));
        // The index comes from the list box, not from a count of nodes, because heights under one
        // point are skipped. Without a match `chosen` stays 0, the first entry.
        if (current != 0 && current == static_cast<WORD>(node_height(at)))
            chosen = index;
    }
    free_nodes(state);
    send(dialog, id, WM_SETREDRAW, 1);
    InvalidateRect(GetDlgItem(dialog, id), nullptr, TRUE16);
    send(dialog, id, LB_SETCURSEL, static_cast<WPARAM>(chosen));
    SetCursor(previous);
    return 1;
}
