#pragma once
// Print jobs: a document printed line by line on the printer of the print settings record
// (print_settings_layout.h) with its font, margins, spacing, line numbers, header row (date,
// header, page number) and quality, while the "Printer Information" box (template 109) offers
// Cancel and the task's messages keep flowing between lines.
//
//     WORD job = LVINITPRINTFILE(owner, nullptr);        // 0: the job could not start
//     for each line: if (LVPRINTLINE(job, line, length)) stop;   // 1: over, job freed
//     LVPRINTLINE(job, nullptr, 0);                      // ends the document, frees the job
//
// A job owns three blocks of the library's local heap (its handle: two handles, the settings
// copy and the job state), its printer DC, its font and two procedure instances; all go when
// it ends. A Cancel ends the document with ABORTDOC at the next LVPRINTLINE, so no half page
// reaches the printer.
#include "core/resource_ids.h"
#include "platform/win_types.h"

inline constexpr INT16 PRINTER_INFO_CANCEL = 2;
inline constexpr const char* PRINTER_DRIVER_NOT_FOUND_TEXT = "Printer driver not found.";
inline constexpr const char* PRINTER_ERROR_TEXT = "Printer error.";

extern "C" {
// Opens a job on printer `name`, else the settings record's printer, else WIN.INI's default:
// disables `owner`, shows the box, starts the document (its name the header or ""). Returns
// the job handle, 0 when it cannot start ("Printer driver not found." when there is no DC,
// "Printer error." when STARTDOC fails; nothing is left to free then).
WORD LVINITPRINTFILE(HWND owner, const char* name);
// Prints one line of `length` bytes (a final LF, then CR, dropped), or with null `text` ends
// the document. 0: go on (or the document ended well); 1: the job is over (cancelled or a
// printer escape failed) and its handle freed. After the closing call the handle is freed too.
WORD LVPRINTLINE(WORD job, const char* text, WORD length);
// The abort procedure: pumps the task's messages while the job of `dc` is not cancelled;
// `job_state` is the job's state when the library calls it, the spooler's code (0) when the
// spooler does. Nonzero: go on.
BOOL LVABORTPRINT(HDC dc, INT16 job_state);
// Dialog procedure of the "Printer Information" box: Cancel (also Esc, Enter) cancels the job,
// enables the owner and destroys the box.
BOOL LVDLGABORTPRINT(HWND dialog, WORD message, WPARAM wParam, LPARAM lParam);
// Creates the settings record's font (`settings`: PRINTSET_SIZE bytes) and selects it into
// `dc`; 0 when the record names no printer or the font cannot be made. The caller deletes it.
HFONT LVCREATEPRINTERFONT(HDC dc, const BYTE* settings);
}

namespace lv::print {
// Forgets every open job without ending it (its memory, DC and box went with the session);
// for a whole session's reset.
void forget_print_jobs();
}  // namespace lv::print
