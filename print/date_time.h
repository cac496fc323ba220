#pragma once
// Dates and times as short texts, in the order of day, month and year and with the clock that
// WIN.INI's [intl] section asks for: iDate 0 month/day/year, 1 day/month/year, 2
// year/month/day; iTime 0 a 12-hour clock, anything else a 24-hour one. The month is the first
// three letters of its name in the library's string table (strings 710 to 721).
#include "core/resource_ids.h"
#include "disk/dos_primitives.h"
#include "platform/win_types.h"

inline constexpr WORD DATE_TEXT_SIZE = 12;  // a date text and its zero
inline constexpr WORD TIME_TEXT_SIZE = 9;   // a time text and its zero

extern "C" {
// Writes the date text of `date` into `date_text` (DATE_TEXT_SIZE bytes; e.g. "Mar/07/1989")
// and, when `time_text` is not null, the 8-character time text into it (TIME_TEXT_SIZE bytes;
// e.g. " 9:05 am", "11:45 pm"). Hours up to 12 are "am" (12:15 is "12:15 am"); on a 12-hour
// clock 13 to 23 lose 12 and are "pm", on a 24-hour clock they stay and are still "pm". A month
// outside 1 to 12 gives an empty month; an iDate other than 0, 1 or 2 leaves `date_text` as it
// was. The year is written with all its digits (1900 + the record's year), so records from the
// year 2000 on still fit the 12 bytes.
void LVFORMATDATETIME(const DATERECORD* date, char* date_text, char* time_text);
}
