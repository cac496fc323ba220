/*
 * Writes a WIN.INI into the test library's WINDOWS directory, calls LVFORMATDATETIME and compares
 * the texts. The [intl] settings iDate and iTime choose the order of the date and the clock, so
 * the file has to be written before each call that depends on them. The cases also cover bad
 * months, an unknown order and missing settings.
 */
#include "print/date_time.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

#include "tests/support/library_fixture.h"

namespace {

class DateTimeTest : public lv::test::LibraryTest {
protected:
    void write_win_ini(const std::string& text) {
        // Replaces the whole file. Binary mode keeps the \r\n pairs as given, and the temporary
        // stream closes at the end of the statement, so the text is on disk before the formatter
        // runs.
        std::ofstream(library().c_root() / "WINDOWS" / "WIN.INI", std::ios::binary) << text;
    }
    void set_intl(int date_order, int clock) {
        write_win_ini("[intl]\r\niDate=" + std::to_string(date_order) + "\r\niTime=" + std::to_string(clock) + "\r\n");
    }
};

// The year is kept as a byte counted from 1900: 1989 becomes 89, and 2155 becomes 255, the largest
// that fits.
DATERECORD record(int year, int month, int day, int hour, int minute) {
    return DATERECORD{static_cast<BYTE>(year - 1900), static_cast<BYTE>(month),  static_cast<BYTE>(day),
                      static_cast<BYTE>(hour),        static_cast<BYTE>(minute), 0};
}

TEST_F(DateTimeTest, DateFollowsTheOrderOfIDate) {
    struct Case {
        int order;
        DATERECORD date;
        const char* expect;
    };
    const Case cases[] = {
        {0, record(1989, 3, 7, 9, 5), "Mar/07/1989"},
        {1, record(1989, 3, 7, 9, 5), "07/Mar/1989"},
        {2, record(1989, 3, 7, 9, 5), "1989/Mar/07"},
        {0, record(1991, 12, 25, 0, 0), "Dec/25/1991"},
        {2, record(1980, 1, 1, 0, 0), "1980/Jan/01"},
        {0, record(1989, 13, 7, 0, 0), "/07/1989"},  // no such month: an empty month text
        {1, record(1989, 0, 31, 0, 0), "31//1989"},
        {0, record(2026, 12, 25, 0, 0), "Dec/25/2026"},  // all four digits from 2000 on
        {1, record(2155, 9, 30, 0, 0), "30/Sep/2155"},   // the last year a record holds fills the 12 bytes
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expect);
        set_intl(c.order, 0);
        char date[DATE_TEXT_SIZE];
        // Filling with '#' makes a missing terminator show up as trailing characters in the
        // comparison.
        std::memset(date, '#', sizeof date);
        // A null pointer for the time asks for the date alone.
        LVFORMATDATETIME(&c.date, date, nullptr);
        EXPECT_STREQ(date, c.expect);
    }
}

TEST_F(DateTimeTest, TimeIsEightCharactersOnEitherClock) {
    struct Case {
        int hour, minute, clock;
        const char* expect;
    };
    const Case cases[] = {
        {0, 0, 0, " 0:00 am"},  // midnight
        {0, 30, 1, " 0:30 am"},  {9, 5, 0, " 9:05 am"},
        {10, 59, 0, "10:59 am"}, {12, 0, 0, "12:00 am"},  // noon keeps its hour and "am"
        {12, 15, 1, "12:15 am"}, {13, 15, 0, " 1:15 pm"},
        {13, 15, 1, "13:15 pm"},  // a 24-hour clock keeps the hour, still "pm"
        {21, 40, 0, " 9:40 pm"}, {22, 0, 0, "10:00 pm"},
        {23, 59, 0, "11:59 pm"}, {23, 59, 7, "23:59 pm"},  // any iTime but 0 is the 24-hour clock
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expect);
        set_intl(0, c.clock);
        DATERECORD date = record(1989, 3, 7, c.hour, c.minute);
        char day[DATE_TEXT_SIZE], time[TIME_TEXT_SIZE];
        LVFORMATDATETIME(&date, day, time);
        EXPECT_STREQ(time, c.expect);
        EXPECT_STREQ(day, "Mar/07/1989");
    }
}

TEST_F(DateTimeTest, UnknownOrderLeavesTheDateAndMissingIntlIsTheDefault) {
    DATERECORD date = record(1989, 3, 7, 13, 5);
    char day[DATE_TEXT_SIZE] = "untouched", time[TIME_TEXT_SIZE] = {};
    // Order 3 is none of the three known ones: the date buffer keeps its old text, while the time
    // is still written.
    set_intl(3, 0);
    LVFORMATDATETIME(&date, day, time);
    EXPECT_STREQ(day, "untouched");
    EXPECT_STREQ(time, " 1:05 pm");

    write_win_ini("[windows]\r\nload=\r\n");  // no [intl]: month first, 12-hour clock
    // The same buffer now receives a date, which shows that the defaults apply and not the order 3
    // read before.
    LVFORMATDATETIME(&date, day, time);
    EXPECT_STREQ(day, "Mar/07/1989");
    EXPECT_STREQ(time, " 1:05 pm");
    std::remove((library().c_root() / "WINDOWS" / "WIN.INI").c_str());  // no WIN.INI at all
    LVFORMATDATETIME(&date, day, nullptr);
    EXPECT_STREQ(day, "Mar/07/1989");
}

}  // namespace
