#include "platform/kernel/ansi_string.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

TEST(AnsiString, CollationOrdersByLetterThenAccentThenCase) {
    // Each list is in ascending order; every pair must compare that way both ways round.
    const std::vector<std::vector<std::string>> orders = {
        {"", "!X", "1X", "AX", "A_X", "BX"},  // punctuation < digits < letters < [\]^_`
        {"abc", "Abc", "abd"},                // case decides only on a tie
        {"E", "e\xC9", "E\xC9"},              // plain before accented, small before capital
        {"Eclair",
         "\xC9"
         "clair",
         "Eclairs"},                       // accents only on a tie of letters
        {"DISK", "DISKINFO.LV", "DISKS"},  // a prefix first
        {"S", "\xDF", "T"},                // sharp s sorts with S
    };
    for (const auto& list : orders) {
        for (size_t i = 0; i + 1 < list.size(); ++i) {
            SCOPED_TRACE(list[i] + " < " + list[i + 1]);
            EXPECT_LT(lstrcmp(list[i].c_str(), list[i + 1].c_str()), 0);
            EXPECT_GT(lstrcmp(list[i + 1].c_str(), list[i].c_str()), 0);
        }
    }
}

TEST(AnsiString, OnlyIdenticalStringsAreEqualAndTheOrderIsTotal) {
    std::vector<std::string> names = {"readme",
                                      "README",
                                      "Readme",
                                      "R\xC9"
                                      "ADME",
                                      "r\xE9"
                                      "adme",
                                      "READ_ME",
                                      "READ-ME",
                                      "READ~ME",
                                      "1README",
                                      "",
                                      "\xC0",
                                      "\xE0",
                                      "A",
                                      "a"};
    for (const auto& a : names)
        for (const auto& b : names)
            EXPECT_EQ(lstrcmp(a.c_str(), b.c_str()) == 0, a == b) << a << " vs " << b;
    // Sorting with lstrcmp as the order must give one consistent sequence (transitivity).
    std::sort(names.begin(), names.end(),
              [](const std::string& a, const std::string& b) { return lstrcmp(a.c_str(), b.c_str()) < 0; });
    for (size_t i = 0; i + 1 < names.size(); ++i)
        for (size_t j = i + 1; j < names.size(); ++j)
            EXPECT_LT(lstrcmp(names[i].c_str(), names[j].c_str()), 0) << names[i] << " vs " << names[j];
    EXPECT_EQ(lstrcmp(nullptr, ""), 0);
}

TEST(AnsiString, UpperCasesAsciiAndAccentedLetters) {
    char text[] = "abc xyz \xE0\xE9\xF6\xFE \xF7\xDF\xFF 123 [a]";
    EXPECT_EQ(AnsiUpper(text), text);
    EXPECT_STREQ(text, "ABC XYZ \xC0\xC9\xD6\xDE \xF7\xDF\xFF 123 [A]");
    EXPECT_EQ(AnsiUpper(nullptr), nullptr);
}

TEST(AnsiString, CopyConcatenateAndLength) {
    char buffer[32] = "C:";
    EXPECT_EQ(lstrcat(buffer, "\\WINDOWS"), buffer);
    EXPECT_STREQ(buffer, "C:\\WINDOWS");
    EXPECT_EQ(lstrlen(buffer), 10);
    EXPECT_EQ(lstrcpy(buffer, "A:"), buffer);
    EXPECT_STREQ(buffer, "A:");
    EXPECT_EQ(lstrlen(""), 0);
    EXPECT_EQ(lstrlen(nullptr), 0);
}

}  // namespace
