/*
 * Prints a document line by line as a job. LVINITPRINTFILE copies the print settings, opens the
 * printer DC, puts up a box with a cancel button and starts the document; LVPRINTLINE then prints
 * one line a call, and a null text ends the job. The job handle is a local-heap block naming the
 * settings copy and the state, and end_job releases them all, so the handle is dead once a line
 * has failed or the null text was passed. The box and the abort procedure meet in the state's
 * cancelled word, which LVABORTPRINT lets the user set by pumping messages between printing steps.
 */
#include "print/print_job.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <type_traits>

#include "core/error_report.h"
#include "core/formatter.h"
#include "core/library_instance.h"
#include "disk/dos_primitives.h"
#include "platform/byte_io.h"
#include "platform/gdi/font.h"
#include "platform/gdi/printer.h"
#include "platform/kernel/local_heap.h"
#include "platform/kernel/module.h"
#include "platform/kernel/resource.h"
#include "platform/user/dialog.h"
#include "platform/user/message_queue.h"
#include "platform/user/window.h"
#include "print/date_time.h"
#include "print/logo.h"
#include "print/print_settings_layout.h"
#include "print/printers.h"

namespace {

using lv::print::duplicate_string;
using lv::print::free_string;
using lv::print::string_at;

// The two handles a job handle stands for.
struct JobHandle {
    HLOCAL settings = 0;  // PRINTSET_SIZE bytes: the job's copy of the print settings
    HLOCAL state = 0;     // JobState
};

struct JobState {
    HDC dc = 0;
    // Nonzero when the next line has to begin a page: set by measure and after a full page is
    // ejected, cleared by print_text.
    WORD new_page = 0;
    INT16 char_width = 0;
    INT16 line_height = 0;
    INT16 page_width = 0;
    // A line may start only above this; measure rounds it down to a multiple of line_height.
    INT16 page_bottom = 0;
    INT16 current_y = 0;
    // Set by the box's cancel button or a failed STARTDOC and not cleared again, so a cancelled
    // job cannot resume.
    WORD cancelled = 0;
    HWND owner = 0;
    HWND box = 0;
    HFONT font = 0;
    DWORD date_text = 0;  // far pointer to DATE_TEXT_SIZE bytes; only with a header
    // Counted up before it is drawn, so the first page is 1; it moves only in jobs with a header.
    WORD page_number = 0;
    WORD top_margin_height = 0;
    WORD bottom_margin_height = 0;
};
// LocalFree runs no destructor, so these records must not need one.
static_assert(std::is_trivially_copyable_v<JobState> && std::is_trivially_copyable_v<JobHandle>);

constexpr INT16 LINE_NUMBER_COLUMNS = 6;  // "%4u:" and a blank before the text
constexpr WORD LINE_NUMBER_TEXT = 5;
constexpr INT16 PAGE_TEXT_COLUMNS = 10;  // "Page:%4d" starts 10 characters from the right
constexpr WORD PAGE_TEXT_SIZE = 16;
constexpr char LINE_FEED = 10, CARRIAGE_RETURN = 13;

// Null for handle 0. The blocks are allocated with LPTR, which makes them fixed, so the pointer
// holds until LocalFree and no unlock is needed.
template <typename T>
T* block_as(HLOCAL block) {
    return block ? std::launder(reinterpret_cast<T*>(LocalLock(block))) : nullptr;
}

// A block of the local heap holding a default-made T, or 0 (after the out-of-memory box).
template <typename T>
HLOCAL new_block() {
    HLOCAL block = LOCALALLOCCHECKED(LPTR, sizeof(T));
    if (block)
        new (LocalLock(block)) T();
    return block;
}

// The settings are read and written as little-endian bytes at fixed offsets, so neither alignment
// nor struct padding matters.
WORD setting16(const BYTE* s, size_t offset) { return lv::ByteReader({s, PRINTSET_SIZE}).u16le(offset); }
void set_setting16(BYTE* s, size_t offset, WORD v) { lv::ByteWriter({s, PRINTSET_SIZE}).u16le(offset, v); }
DWORD setting32(const BYTE* s, size_t offset) { return lv::ByteReader({s, PRINTSET_SIZE}).u32le(offset); }
void set_setting32(BYTE* s, size_t offset, DWORD v) { lv::ByteWriter({s, PRINTSET_SIZE}).u32le(offset, v); }
const char* header_of(const BYTE* s) { return string_at(setting32(s, PRINTSET_HEADER)); }
// Draft is the absence of the NLQ flag; the defaults in fill_settings set that flag and so do not
// print in draft.
bool draft(const BYTE* s) { return (setting16(s, PRINTSET_FLAGS) & PRINT_FLAG_NLQ) == 0; }

// The jobs that are open, with their procedure instances (native addresses, which the 16-bit
// heap's blocks cannot align), so that the abort procedure finds its job when the spooler calls
// it with nothing but the DC.
struct OpenJob {
    HLOCAL state = 0;
    FARPROC box_proc = nullptr;
    FARPROC abort_proc = nullptr;
};
constexpr size_t MAX_JOBS = 8;
OpenJob g_open_jobs[MAX_JOBS];

// Called with 0 it finds a free slot, since an empty slot has state 0.
OpenJob* open_job(HLOCAL state) {
    for (OpenJob& slot : g_open_jobs)
        if (slot.state == state)
            return &slot;
    return nullptr;
}

HLOCAL state_of_dc(HDC dc) {
    // block_as gives null for a free slot, which is thereby skipped.
    for (const OpenJob& slot : g_open_jobs)
        if (JobState* s = block_as<JobState>(slot.state); s && s->dc == dc)
            return slot.state;
    return 0;
}

void show_failure(const char* text) { MessageBox(0, text, nullptr, MB_ICONHAND); }

void remove_box(JobState& s) {
    if (s.box) {
        // The owner is enabled before the box goes, because Windows cannot activate a disabled
        // window and would hand the activation to some other one. Clearing box makes a second call
        // do nothing.
        EnableWindow(s.owner, TRUE16);
        DestroyWindow(s.box);
        s.box = 0;
    }
}

// Ends the document with `escape` (ABORTDOC or ENDDOC) and frees everything the job holds.
void end_job(WORD job, INT16 escape) {
    // Serves half-opened jobs too: either handle, and the DC, box or font, may still be 0, and
    // each is tested before its use. The job handle itself must be valid.
    JobHandle h = *block_as<JobHandle>(job);
    BYTE* settings = block_as<BYTE>(h.settings);
    JobState* s = block_as<JobState>(h.state);
    if (s) {
        // The document ends while the DC, the slot and the abort procedure's instance still exist,
        // as the procedure may be called during the escape.
        if (s->dc)
            Escape(s->dc, escape, 0, nullptr, nullptr);
        remove_box(*s);
        if (s->dc)
            DeleteDC(s->dc);
        if (OpenJob* open = open_job(h.state)) {
            if (open->box_proc)
                FreeProcInstance(open->box_proc);
            if (open->abort_proc)
                FreeProcInstance(open->abort_proc);
            *open = OpenJob{};
        }
        // Deleted after the DC, in which it was still selected.
        if (s->font)
            DeleteObject(s->font);
        free_string(s->date_text);
        LocalFree(h.state);
    }
    if (settings) {
        free_string(setting32(settings, PRINTSET_PRINTER));
        free_string(setting32(settings, PRINTSET_HEADER));
        LocalFree(h.settings);
    }
    LocalFree(job);
}

bool run_abort(HLOCAL state) {
    JobState* s = block_as<JobState>(state);
    // The handle passes through a signed parameter and comes back unchanged: 0x9000 becomes -28672
    // and is 0x9000 again in LVABORTPRINT.
    return LVABORTPRINT(s->dc, static_cast<INT16>(state)) != 0;
}

// The settings copy: the record with its own strings, or the defaults while no printer is chosen.
bool fill_settings(BYTE* copy) {
    const BYTE* record = LVGETPRINTERSETS();
    if (!string_at(setting32(record, PRINTSET_PRINTER))) {
        set_setting16(copy, PRINTSET_FLAGS, PRINT_FLAG_NLQ);
        set_setting16(copy, PRINTSET_TOP_MARGIN, PRINT_DEFAULT_MARGIN);
        set_setting16(copy, PRINTSET_BOTTOM_MARGIN, PRINT_DEFAULT_MARGIN);
        return true;
    }
    // The record's string pointers are copied along with it. Both are replaced before returning,
    // even on failure, because end_job frees whatever strings the copy names and must not free the
    // record's.
    std::memcpy(copy, record, PRINTSET_SIZE);
    set_setting32(copy, PRINTSET_HEADER, 0);
    DWORD printer = duplicate_string(string_at(setting32(record, PRINTSET_PRINTER)));
    set_setting32(copy, PRINTSET_PRINTER, printer);
    const char* header = header_of(record);
    DWORD header_copy = duplicate_string(header);
    set_setting32(copy, PRINTSET_HEADER, header_copy);
    // A missing header is fine; a header that could not be duplicated is a failure.
    return printer && (!header || header_copy);
}

// Steps 10 to 13 of opening: font, draft mode and the page's measures.
void measure(JobState& s, const BYTE* settings) {
    // The font is made and selected first, since the text metrics below describe whatever font the
    // DC holds.
    s.font = LVCREATEPRINTERFONT(s.dc, settings);
    if (draft(settings)) {
        WORD on = 1;
        Escape(s.dc, DRAFTMODE, 2, &on, nullptr);
    }
    TEXTMETRIC tm;
    GetTextMetrics(s.dc, &tm);
    WORD line = static_cast<WORD>(tm.tmHeight + tm.tmExternalLeading);
    // Margins are counted in single-spaced lines, before any doubling: a line of 50 and a margin
    // of 3 give 150 in either spacing.
    s.bottom_margin_height = static_cast<WORD>(line * setting16(settings, PRINTSET_BOTTOM_MARGIN));
    s.top_margin_height = static_cast<WORD>(line * setting16(settings, PRINTSET_TOP_MARGIN));
    if (setting16(settings, PRINTSET_FLAGS) & PRINT_FLAG_DOUBLE_SPACING)
        line = static_cast<WORD>(line * 2);
    s.line_height = static_cast<INT16>(std::max<WORD>(line, 1));  // a device of no height still advances
    s.char_width = std::max<INT16>(tm.tmMaxCharWidth, 1);
    INT16 bottom = static_cast<INT16>(GetDeviceCaps(s.dc, VERTRES) - static_cast<INT16>(s.bottom_margin_height));
    // With VERTRES 3000, a bottom margin of 150 and a line height of 100, bottom is 2850 and
    // page_bottom 2800. From a top margin of 150 the lines start at 150, 250 and so on to 2750,
    // and the next position, 2850, ends the page.
    s.page_bottom = static_cast<INT16>(bottom - bottom % s.line_height);
    INT16 width = GetDeviceCaps(s.dc, HORZRES);
    s.page_width = static_cast<INT16>(width - width % s.char_width);
    s.new_page = 1;
}

// Needs a header in the settings, which print_text checks before calling. Everything goes on the
// row at y = 0, and the date may be absent.
void draw_header(JobState& s, const BYTE* settings) {
    const char* header = header_of(settings);
    const char* date = string_at(s.date_text);
    s.page_number = static_cast<WORD>(s.page_number + 1);
    if (date)
        TextOut(s.dc, 0, 0, date, static_cast<INT16>(std::strlen(date)));
    INT16 length = static_cast<INT16>(std::strlen(header));
    // Centred by the widest character: on a page 800 wide with characters of 10, a 20-character
    // header starts at 300 and the page text at 700.
    TextOut(s.dc, static_cast<INT16>((s.page_width - length * s.char_width) / 2), 0, header, length);
    char page[PAGE_TEXT_SIZE];
    COMPOSETEXT(page, sizeof page, "Page:%4d", s.page_number);
    TextOut(s.dc, static_cast<INT16>(s.page_width - PAGE_TEXT_COLUMNS * s.char_width), 0, page,
            static_cast<INT16>(std::strlen(page)));
}

// The line's own part of LVPRINTLINE; returns 1 when the job is over.
WORD print_text(WORD job, const JobHandle& h, const char* text, WORD length) {
    BYTE* settings = block_as<BYTE>(h.settings);
    JobState* s = block_as<JobState>(h.state);
    // An empty line still asks for one byte, so 0 here means only that memory ran out.
    HLOCAL work = LOCALALLOCCHECKED(LPTR, std::max<WORD>(length, 1));
    if (!work)
        return 1;
    char* line = LocalLock(work);
    std::memcpy(line, text, length);
    WORD n = length;
    // One line end is dropped, in this order: "abc" with carriage return and line feed goes from
    // length 5 to 3, and either character alone at the end is dropped too.
    if (n > 0 && line[n - 1] == LINE_FEED)
        --n;
    if (n > 0 && line[n - 1] == CARRIAGE_RETURN)
        --n;
    char number[8] = {};
    INT16 x = 0;
    // The setting is the next line's number, 0 meaning no numbering. It is counted up in the job's
    // copy, so the user's settings keep their starting number. With characters 10 wide the text
    // begins at x = 60.
    if (WORD next = setting16(settings, PRINTSET_LINE_NUMBERS)) {
        COMPOSETEXT(number, sizeof number, "%4u:", next);
        set_setting16(settings, PRINTSET_LINE_NUMBERS, static_cast<WORD>(next + 1));
        x = static_cast<INT16>(LINE_NUMBER_COLUMNS * s->char_width);
    }
    // Frees only the working copy; LVPRINTLINE ends the job when it sees the 1.
    auto give_up = [&] {
        LocalFree(work);
        return WORD{1};
    };
    if (s->new_page || s->current_y >= s->page_bottom) {
        s->new_page = 0;
        s->current_y = static_cast<INT16>(s->top_margin_height);
        if (header_of(settings)) {
            // Messages are handled before the header and again before the line, so a cancel stops
            // the job before more text is sent.
            if (!run_abort(h.state))
                return give_up();
            draw_header(*s, settings);
        }
    }
    if (!run_abort(h.state))
        return give_up();
    if (x)
        TextOut(s->dc, 0, s->current_y, number, LINE_NUMBER_TEXT);
    TextOut(s->dc, x, s->current_y, line, static_cast<INT16>(n));
    s->current_y = static_cast<INT16>(s->current_y + s->line_height);
    INT16 last = 1;
    // A full page is ejected at once, not when the next line arrives; the header of the following
    // page waits for that line.
    if (s->current_y >= s->page_bottom) {
        last = Escape(s->dc, NEWFRAME, 0, nullptr, nullptr);
        if (last > 0) {
            // Font and draft mode are set again for the next page rather than relied on to outlast
            // the frame. A negative result from DRAFTMODE ends the job like one from NEWFRAME.
            if (s->font)
                SelectObject(s->dc, s->font);
            if (draft(settings)) {
                WORD on = 1;
                last = Escape(s->dc, DRAFTMODE, 2, &on, nullptr);
            }
        }
        s->new_page = 1;
    }
    LocalFree(work);
    (void)job;
    // The cancelled word is read again because the spooler may have run the abort procedure during
    // NEWFRAME.
    return last < 0 || s->cancelled ? 1 : 0;
}

}  // namespace

extern "C" HFONT LVCREATEPRINTERFONT(HDC dc, const BYTE* settings) {
    // With no printer chosen the DC keeps the font it has. A font made here is left selected, and
    // the caller has to delete it after the DC.
    if (!settings || !string_at(setting32(settings, PRINTSET_PRINTER)))
        return 0;
    LOGFONT font = lv::print::read_logfont({settings + PRINTSET_FONT, LOGFONT_SIZE});
    HFONT made = CreateFontIndirect(&font);
    if (made)
        SelectObject(dc, made);
    return made;
}

extern "C" WORD LVINITPRINTFILE(HWND owner, const char* name) {
    WORD job = new_block<JobHandle>();
    if (!job)
        return 0;
    JobHandle* h = block_as<JobHandle>(job);
    h->settings = LOCALALLOCCHECKED(LPTR, PRINTSET_SIZE);
    h->state = h->settings ? new_block<JobState>() : 0;
    BYTE* settings = block_as<BYTE>(h->settings);
    if (!h->state || !fill_settings(settings)) {
        end_job(job, ABORTDOC);
        return 0;
    }
    JobState* s = block_as<JobState>(h->state);
    // With all eight slots taken the DC stays 0 and opening fails as it does for a missing driver;
    // past that check open is not null.
    OpenJob* open = open_job(0);
    s->dc = open ? LVCREATEPRINTERDC(name ? name : string_at(setting32(settings, PRINTSET_PRINTER))) : 0;
    if (!s->dc) {
        show_failure(PRINTER_DRIVER_NOT_FOUND_TEXT);
        end_job(job, ABORTDOC);
        return 0;
    }
    // The slot is filled before the abort procedure is installed and the document started, so a
    // call from the spooler can find the job by its DC.
    open->state = h->state;
    open->box_proc = MakeProcInstance(reinterpret_cast<FARPROC>(LVDLGABORTPRINT), lv_library_instance());
    s->owner = owner;
    // Disabling the owner makes the modeless box act as a modal one while the job goes on.
    EnableWindow(owner, FALSE16);
    s->box = CreateDialog(lv_library_instance(), MAKEINTRESOURCE(DIALOG_PRINTER_INFO), owner, open->box_proc);
    if (s->box) {
        // The box's procedure receives only its window, so the state handle is kept there for the
        // cancel button.
        SetWindowWord(s->box, DWL_USER, h->state);
        LVCENTERPOPUP(s->box);
        SetFocus(s->box);
    } else {
        EnableWindow(owner, TRUE16);  // nothing else would give the owner its input back
    }
    open->abort_proc = MakeProcInstance(reinterpret_cast<FARPROC>(LVABORTPRINT), lv_library_instance());
    Escape(s->dc, SETABORTPROC, 0, reinterpret_cast<const void*>(open->abort_proc), nullptr);
    const char* header = header_of(settings);
    if (Escape(s->dc, STARTDOC, static_cast<INT16>(header ? std::strlen(header) : 0), header ? header : "", nullptr) <
        0) {
        // The job counts as cancelled from here on, and the box is removed before the message so
        // that the owner is enabled again.
        s->cancelled = 1;
        remove_box(*s);
        show_failure(PRINTER_ERROR_TEXT);
        end_job(job, ABORTDOC);
        return 0;
    }
    if (header) {
        HLOCAL date = LOCALALLOCCHECKED(LPTR, DATE_TEXT_SIZE);
        if (!date) {
            end_job(job, ABORTDOC);
            return 0;
        }
        // The date is taken once, so all pages carry the same one even if printing passes
        // midnight. The block comes zeroed, so an iDate that writes nothing leaves an empty text.
        DATERECORD today{};
        LVGETSYSTEMDATE(&today);
        LVFORMATDATETIME(&today, LocalLock(date), nullptr);
        s->date_text = lv::print::far_pointer(date);
        s->page_number = 0;
    }
    if (!run_abort(h->state)) {
        end_job(job, ABORTDOC);
        return 0;
    }
    measure(*s, settings);
    return job;
}

extern "C" WORD LVPRINTLINE(WORD job, const char* text, WORD length) {
    JobHandle* handle = block_as<JobHandle>(job);
    // A block of another size is no job handle, and is turned away without being freed.
    if (!handle || LocalSize(job) != sizeof(JobHandle))
        return 1;
    JobHandle h = *handle;
    JobState* s = block_as<JobState>(h.state);
    if (text) {
        if (print_text(job, h, text, length) == 0)
            return 0;
        end_job(job, ABORTDOC);
        return 1;
    }
    // The last page is ejected before ENDDOC. A cancel seen before or during the frame, or a
    // failed frame, turns the ending into ABORTDOC and the result into 1.
    bool go_on = run_abort(h.state);
    INT16 frame = go_on ? Escape(s->dc, NEWFRAME, 0, nullptr, nullptr) : SP_APPABORT;
    if (!go_on || s->cancelled || frame < 0) {
        end_job(job, ABORTDOC);
        return 1;
    }
    end_job(job, ENDDOC);
    return 0;
}

extern "C" BOOL LVABORTPRINT(HDC dc, INT16 job_state) {
    HLOCAL state = static_cast<HLOCAL>(job_state);
    // run_abort passes the state handle, while the spooler's second argument need not be one, so
    // it counts only if it matches an open job; otherwise the DC identifies the job. With neither,
    // printing goes on.
    JobState* s = state && open_job(state) ? block_as<JobState>(state) : nullptr;
    if (!s)
        s = block_as<JobState>(state_of_dc(dc));
    if (!s)
        return 1;
    MSG msg;
    // Cancelled is tested before each message is taken, so the rest of the queue stays for the
    // program once the button is pressed.
    while (!s->cancelled && PeekMessage(&msg, 0, 0, 0, PM_REMOVE)) {
        if (msg.message == WM_QUIT) {
            PostQuitMessage(static_cast<INT16>(msg.wParam));  // the program's own loop must see it
            break;
        }
        // Lets the keyboard work in the box. After a cancel, or if the box could not be made, box
        // is 0 and messages go the ordinary way.
        if (s->box && IsDialogMessage(s->box, &msg))
            continue;
        TranslateMessage(&msg);
        DispatchMessage(&msg);
    }
    return s->cancelled ? 0 : 1;
}

extern "C" BOOL LVDLGABORTPRINT(HWND dialog, WORD message, WPARAM wParam, LPARAM) {
    if (message != WM_COMMAND)
        return 0;
    if (wParam == PRINTER_INFO_CANCEL) {
        if (JobState* s = block_as<JobState>(GetWindowWord(dialog, DWL_USER))) {
            s->cancelled = 1;
            // Same order as remove_box. Clearing box here keeps end_job from destroying the window
            // a second time; the job itself is ended later by the printing call that finds it
            // cancelled.
            EnableWindow(s->owner, TRUE16);
            s->box = 0;
        }
        DestroyWindow(dialog);
    }
    return 1;
}

namespace lv::print {

// Only empties the slots: no block, DC or procedure instance is released, so it suits a reset in
// which those go as well.
void forget_print_jobs() {
    for (OpenJob& slot : g_open_jobs)
        slot = OpenJob{};
}

}  // namespace lv::print
