/*
 * Builds short date and time texts from a date record. The month's letters, the day and the year
 * are prepared first; either output may be null, and a WIN.INI setting is read only when the text
 * being written depends on it.
 */
#include "print/date_time.h"

#include "core/formatter.h"
#include "core/texts.h"
#include "platform/kernel/profile.h"

namespace {

constexpr WORD MONTH_TEXT_LENGTH = 3;
constexpr BYTE NOON = 12;

// Two digits, a leading zero below 10: days and minutes.
void two_digits(char (&out)[4], BYTE value) { COMPOSETEXT(out, sizeof out, value < 10 ? "0%d" : "%2d", value); }

}  // namespace

extern "C" void LVFORMATDATETIME(const DATERECORD* date, char* date_text, char* time_text) {
    if (!date)
        return;
    char month[MONTH_TEXT_LENGTH + 2] = {};
    // Month 3 loads the string at STR_MONTH_NAME_FIRST + 2; out of range, the zeroed buffer stays
    // an empty text.
    if (date->month >= 1 && date->month <= 12)
        LVLOADSTRING(static_cast<WORD>(STR_MONTH_NAME_FIRST - 1 + date->month), month, MONTH_TEXT_LENGTH + 1);
    month[MONTH_TEXT_LENGTH] = 0;
    char day[4];
    two_digits(day, date->day);
    const WORD year = static_cast<WORD>(1900 + date->year_since_1900);
    if (date_text) {
        switch (GetProfileInt("intl", "iDate", 0)) {
        case 0: COMPOSETEXT(date_text, DATE_TEXT_SIZE, "%s/%s/%u", month, day, year); break;
        case 1: COMPOSETEXT(date_text, DATE_TEXT_SIZE, "%s/%s/%u", day, month, year); break;
        case 2: COMPOSETEXT(date_text, DATE_TEXT_SIZE, "%u/%s/%s", year, month, day); break;
        default: break;
        }
    }
    if (!time_text)
        return;
    BYTE hour = date->hour;
    char letter = 'a';
    if (hour > NOON) {
        letter = 'p';
        if (GetProfileInt("intl", "iTime", 0) == 0)
            hour = static_cast<BYTE>(hour - NOON);
    }
    char minute[4];
    two_digits(minute, date->minute);
    // The blank before a one-digit hour keeps the text at 8 characters, which with its zero fill
    // TIME_TEXT_SIZE exactly.
    COMPOSETEXT(time_text, TIME_TEXT_SIZE, hour < 10 ? " %d:%s %cm" : "%d:%s %cm", hour, minute, letter);
}
