/*
 * Checks the string helpers for numbers, searching, copying and comparing, and those that shorten
 * names and paths. Most tests run a table of inputs and exact results, odd ones included, so a
 * rewrite that tidies an edge case fails here. Helpers that edit in place get a fresh local buffer
 * per row. Only the 8.3 truncation tests use a fixture, because that helper takes a working copy
 * from the local heap and can report a failure in a message box.
 */
#include "core/string_utils.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "platform/kernel/local_heap.h"
#include "platform/user/message_box.h"

namespace {

// No character is rejected: each adds its code minus 48, times its power of ten, to a 16-bit sum.
// That is why 65535 reads as -1 and 65536 wraps to 0.
TEST(StringUtils, AtoiReadsDigitsRightToLeftIn16Bits) {
    struct Case {
        const char* text;
        INT16 value;
    };
    const Case cases[] = {{"", 0},       {"0123", 123}, {"7", 7},   {"32767", 32767},
                          {"65535", -1}, {"65536", 0},  {"1A", 27}, {" 5", -155}};
    // "1A": 'A' - 48 = 17, then 1 * 10; " 5": blank - 48 = -16, times 10.
    for (const auto& c : cases)
        EXPECT_EQ(LVATOI(c.text), c.value) << '"' << c.text << '"';
}

TEST(StringUtils, StrchrIncludesTheTerminatorAndUsesTheLowByte) {
    const char s[] = "A.B.C";
    EXPECT_EQ(LVSTRCHR(s, '.'), s + 1);
    EXPECT_EQ(LVSTRCHR(s, 0), s + 5);
    EXPECT_EQ(LVSTRCHR(s, 0x1243), s + 4) << "0x43 is 'C'";
    EXPECT_EQ(LVSTRCHR(s, 'x'), nullptr);
}

TEST(StringUtils, MemcpyShiftsOverlappingAreasWithoutSmearing) {
    char up[] = "ABCDEFG";
    // The target lies one byte above the source, so a plain forward copy would spread the first
    // 'A' over the whole area. The next case overlaps the other way, where a backward copy would
    // do the damage.
    LVMEMCPY(up + 1, up, 5);
    EXPECT_STREQ(up, "AABCDEG");
    char down[] = "ABCDEFG";
    LVMEMCPY(down, down + 1, 5);
    EXPECT_STREQ(down, "BCDEFFG");
    char apart[4] = "xyz";
    LVMEMCPY(apart, "ab", 0);
    EXPECT_STREQ(apart, "xyz");
    LVMEMCPY(apart, "ab", 2);
    EXPECT_STREQ(apart, "abz");
}

TEST(StringUtils, StrncmpIsAMemoryComparisonOfUnsignedBytes) {
    EXPECT_EQ(LVSTRNCMP("AB", "AC", 1), 0);
    EXPECT_EQ(LVSTRNCMP("AB", "AC", 2), -1);
    const char a[] = {'A', 0, 'X'}, b[] = {'A', 0, 'Y'};
    EXPECT_EQ(LVSTRNCMP(a, b, 3), 'X' - 'Y') << "a zero byte does not stop it";
    // Bytes must be widened as unsigned: 0xE9 - 'e' is 233 - 101 = 132, while signed chars would
    // give a negative result and reverse the order.
    EXPECT_EQ(LVSTRNCMP("\xE9", "e", 1), 0xE9 - 'e');
}

TEST(StringUtils, CompressNameFollowsItsThreeSteps) {
    struct Case {
        const char* name;
        WORD max;
        const char* expect;
    };
    // Shortening goes only as far as needed. In the first row the bracketed group and the
    // lower-case vowels go, then the cut at 10 leaves "Mcrsft Wrd". "Notes" keeps its vowels
    // because removing the groups already brings the name down to 8 characters.
    const Case cases[] = {
        {"Microsoft Word (tm) Document", 10, "Mcrsft Wrd"},
        {"Program Manager", 8, "Prgrm Mn"},
        {"Notes (old)  (x)", 16, "Notes (old)  (x)"},  // within max: untouched
        {"Notes (old)  (x)", 8, "Notes"},              // both groups go, then the trailing blanks
        {"Ab)(c)d", 3, "Ab)"},                         // the first ')' before the first '(' stops step 2
        {"AEIOU aeiou", 6, "AEIOU"},                   // capitals kept, trailing blank cut
        {"Calculator", 0, ""},
    };
    for (const auto& c : cases) {
        char buffer[64];
        std::strcpy(buffer, c.name);
        LVCOMPRESSNAME(buffer, c.max);
        EXPECT_STREQ(buffer, c.expect) << c.name << " max " << c.max;
    }
}

TEST(StringUtils, Extension) {
    const char readme[] = "README";
    const char abc[] = "A.B.C";
    // Null means there is no dot at all, whereas a trailing dot gives a pointer to an empty
    // string, so callers have to tell the two apart. With several dots the last one counts.
    EXPECT_EQ(LVGETEXTENSION(readme), nullptr);
    EXPECT_EQ(LVGETEXTENSION(abc), abc + 4);
    const char trailing[] = "NAME.";
    EXPECT_STREQ(LVGETEXTENSION(trailing), "");
}

class TruncToEight : public ::testing::Test {
protected:
    void SetUp() override {
        lv::kernel::local_heap_reset();
        lv::user::reset_message_boxes();
    }
    void TearDown() override {
        // The heap is examined before the reset below, which would otherwise wipe out the evidence
        // of a leaked working copy.
        EXPECT_TRUE(lv::kernel::local_heap_check());
        EXPECT_EQ(lv::kernel::local_heap_stats().used_blocks, 0) << "the working copy is freed";
        lv::kernel::local_heap_reset();
        lv::user::reset_message_boxes();
    }
};

TEST_F(TruncToEight, CutsEveryComponent) {
    struct Case {
        const char* path;
        WORD classes;
        BOOL result;
        const char* expect;
    };
    // Each component keeps up to eight characters before a dot and three after it, and a backslash
    // starts a new component. With classes on, "[ABC]" uses one of the eight places, so seven
    // digits follow it, and "[XY]" leaves room for two of the Zs.
    const Case cases[] = {
        {"\\LONGDIRECTORY\\LONGFILENAME.TEXT", 0, 1, "\\LONGDIRE\\LONGFILE.TEX"},
        {"A.B.CDEF", 0, 1, "A.B.CDE"},
        {"C:\\DOS\\X.COM", 0, 1, "C:\\DOS\\X.COM"},
        {"ABCDEFGHIJ*.*", 0, 1, "ABCDEFGH.*"},
        {"*?*?*?*?*?.???", 1, 1, "*?*?*?*?.???"},                  // wildcards count as characters
        {"[ABC]1234567890.[XY]ZZZ", 1, 1, "[ABC]1234567.[XY]ZZ"},  // a class is one character
        {"[ABC]1234567890", 0, 1, "[ABC]123"},                     // without classes '[' is a character
        {"DIR\\[AB", 1, 0, "DIR\\[AB"},                            // unterminated class: unchanged
        {"", 0, 1, ""},
    };
    for (const auto& c : cases) {
        char buffer[80];
        std::strcpy(buffer, c.path);
        EXPECT_EQ(LVTRUNCTOEIGHT(buffer, c.classes), c.result) << c.path;
        EXPECT_STREQ(buffer, c.expect) << c.path;
    }
    // The unterminated class also returns 0, but without a box: the box is kept for lack of
    // memory.
    EXPECT_TRUE(lv::user::message_box_log().empty());
}

TEST_F(TruncToEight, WithoutMemoryShowsTheBoxAndLeavesThePath) {
    char buffer[] = "\\LONGDIRECTORY\\X";
    // Failing the first allocation hits the working copy, and the path must still be whole
    // afterwards.
    lv::kernel::local_heap_fail_after(1);
    EXPECT_EQ(LVTRUNCTOEIGHT(buffer, 0), 0);
    EXPECT_STREQ(buffer, "\\LONGDIRECTORY\\X");
    ASSERT_EQ(lv::user::message_box_log().size(), 1u);
    EXPECT_EQ(lv::user::message_box_log()[0].text, "Canceled. Not enough memory");
}

TEST(StringUtils, CompressPath) {
    struct Case {
        const char* path;
        const char* expect;
    };
    // The limit is 16 characters plus the zero. "C:\...\" takes 7, which leaves 9 for the tail,
    // and "MOUSE.DRV" fits exactly. "LONGNAME.EXE" has 12, so the form falls back to the drive and
    // the name, where the name may take 14.
    const Case cases[] = {
        {"C:\\WINDOWS\\SYSTEM\\DRIVERS\\MOUSE.DRV", "C:\\...\\MOUSE.DRV"},
        {"C:\\WINDOWS\\A.INI", "C:\\WINDOWS\\A.INI"},           // 16 characters: unchanged
        {"C:\\WINDOWS\\A\\B.TXT", "C:\\...\\A\\B.TXT"},         // two components within 9
        {"C:\\WINDOWS\\LONGNAME.EXE", "C:LONGNAME.EXE"},        // no tail: drive and name
        {"C:\\WINDOWS\\VERYLONGNAME.EXE", "C:VERYLONGNAME.E"},  // a name beyond 14 is cut to fit
        {"A:VERYLONGFILENAME.TXT", "A:VERYLONGFILENA"},
    };
    for (const auto& c : cases) {
        // 17 bytes and a guard behind them that must stay untouched.
        char out[17 + 8];
        std::memset(out, '#', sizeof out);
        LVCOMPRESSPATH(c.path, out);
        EXPECT_STREQ(out, c.expect) << c.path;
        EXPECT_EQ(std::string(out + 17, 8), std::string(8, '#')) << c.path;
    }
}

TEST(StringUtils, RemoveFirstDot) {
    // Only the first dot goes and the rest closes up by one place, so a later dot survives.
    const std::pair<const char*, const char*> cases[] = {
        {"NAME.EXT", "NAMEEXT"}, {"A.B.C", "AB.C"}, {"NODOT", "NODOT"}, {".", ""}};
    for (const auto& [in, expect] : cases) {
        char buffer[16];
        std::strcpy(buffer, in);
        REMOVEFIRSTDOT(buffer);
        EXPECT_STREQ(buffer, expect) << in;
    }
}

}  // namespace
