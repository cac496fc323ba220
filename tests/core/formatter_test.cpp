#include "core/formatter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Cells = std::vector<FormatCell>;
FormatCell W(uint16_t v) { return FormatCell::word(v); }
FormatCell L(uint32_t v) { return FormatCell::long_value(v); }
FormatCell S(const char* s) { return FormatCell::string(s); }

std::string pascal(const char* format, const Cells& cells) {
    char out[256];
    std::memset(out, 'X', sizeof out);
    FormatArgs args{cells.data(), cells.size()};
    LVOUTSTRINGPASCAL(out, format, &args);
    return out;
}

TEST(Formatter, ConversionRules) {
    struct Case {
        const char* format;
        Cells cells;
        const char* expect;
    };
    const Case cases[] = {
        {"%05d", {W(42)}, "00042"},
        {"%5d|%3d", {W(42), W(7)}, "   42|  7"},
        {"%05d %3d", {W(42), W(7)}, "00042   7"},            // zero fill is per conversion
        {"%5d", {W(static_cast<uint16_t>(-42))}, "-   42"},  // the sign is outside the width
        {"%03d", {W(7)}, "007"},
        {"%d", {W(0x8000)}, "-32768"},
        {"%u", {W(0xFFFF)}, "65535"},
        {"%2d", {W(12345)}, "12345"},         // digits are never cut
        {"%c%c", {W(0x4841), W('i')}, "Ai"},  // the low byte only
        {"%5c", {W('z')}, "z"},               // width ignored
        {"%ld", {L(static_cast<uint32_t>(-70000))}, "-70000"},
        {"%lx", {L(70000)}, "70000"},              // decimal, the 'x' dropped
        {"%lu", {L(0xFFFFFFFF)}, "-1"},            // always signed
        {"%ld", {W(0x1170), W(0x0001)}, "70000"},  // two cells, low word first
        {"%8s|", {S("AB")}, "AB      |"},
        {"%3s", {S("ABCDE")}, "ABC"},
        {"%s", {S("ABCDE")}, "ABCDE"},
        {"%-8s|", {S("AB")}, "AB      |"},  // '-' does nothing
        {"100%%", {}, "100%"},
        {"%5x", {}, "x"},
        {"%y%s", {S("z")}, "yz"},  // no cell taken by %y
        {"end%", {}, "end"},       // a final '%' ends the output
        {"%5", {}, ""},
        {"%99999d", {W(5)}, "5"},         // width above 32767: none
        {"%123456d", {W(5)}, "6d"},       // five width digits at most
        {"%s and %d", {}, " and 0"},      // missing cells read as "" and 0
        {"%s|%d", {W(3), S("x")}, "|0"},  // cells of the other kind too
        {"%s", {S(nullptr)}, ""},
        {"%d", {L(70000)}, "4464"},  // a 32-bit int by its 16-bit value
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.format);
        EXPECT_EQ(pascal(c.format, c.cells), c.expect);
    }
}

TEST(Formatter, ComposeTextBuildsCellsFromTypedArguments) {
    char out[64];
    std::string name = "README.TXT";
    int16_t minus = -5;
    EXPECT_EQ(COMPOSETEXT(out, sizeof out, "%s %d %u %ld %c", name, minus, WORD{65535}, int32_t{-70000}, 'Q'), 28u);
    EXPECT_STREQ(out, "README.TXT -5 65535 -70000 Q");
    COMPOSETEXT(out, sizeof out, "%d files", 3);  // an int: one Long cell read by its low half
    EXPECT_STREQ(out, "3 files");
}

TEST(Formatter, ComposeTextNeverWritesPastItsBuffer) {
    // A message that fits comes out as the unbounded formatter gives it; a longer one is cut
    // at size - 1 with its zero, and the byte after the buffer is untouched.
    const char* format = "Cannot copy %s to %s.";
    const char* path = "C:\\A\\VERY\\LONG\\FOLDER\\NAME\\THAT\\GOES\\ON\\AND\\ON\\FILE.TXT";
    std::string full = "Cannot copy " + std::string(path) + " to " + path + ".";
    for (size_t size : {size_t{0}, size_t{1}, size_t{16}, full.size(), full.size() + 1, size_t{128}}) {
        SCOPED_TRACE(size);
        std::vector<char> buffer(size + 1, '#');
        size_t stored = COMPOSETEXT(buffer.data(), size, format, path, path);
        EXPECT_EQ(buffer[size], '#');
        if (size == 0) {
            EXPECT_EQ(stored, 0u);
            continue;
        }
        size_t expect = std::min(full.size(), size - 1);
        EXPECT_EQ(stored, expect);
        EXPECT_EQ(std::string(buffer.data()), full.substr(0, expect));
    }
}

TEST(Formatter, PaddingIsCutByTheBoundToo) {
    char out[6];
    out[5] = '#';
    EXPECT_EQ(COMPOSETEXT(out, 5, "%8s", "AB"), 4u);
    EXPECT_STREQ(out, "AB  ");
    EXPECT_EQ(COMPOSETEXT(out, 5, "%05d", 42), 4u);
    EXPECT_STREQ(out, "0004");
}

}  // namespace
