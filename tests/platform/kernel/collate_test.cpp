// collate must answer exactly what lstrcmp answers, for every string: all pairs of strings of at
// most one byte, every two-byte string against its neighbours in lstrcmp's order and against
// strings that share a byte with it, and random strings of names' lengths.
#include "platform/kernel/ansi_string.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <string>
#include <vector>

namespace {

using lv::kernel::collate;

int sign(int v) { return (v > 0) - (v < 0); }

::testing::AssertionResult agrees(const std::string& a, const std::string& b) {
    int want = sign(lstrcmp(a.c_str(), b.c_str()));
    int got = collate(a.c_str(), b.c_str());
    if (got == want) [[likely]]
        return ::testing::AssertionSuccess();
    auto hex = [](const std::string& s) {
        std::string out;
        char byte[4];
        for (unsigned char c : s) {
            std::snprintf(byte, sizeof byte, "%02X ", c);
            out += byte;
        }
        return "[" + out + "]";
    };
    return ::testing::AssertionFailure() << hex(a) << " vs " << hex(b) << ": collate " << got << ", lstrcmp " << want;
}

std::vector<std::string> strings_up_to_one_byte() {
    std::vector<std::string> all = {""};
    for (int c = 1; c < 256; ++c)
        all.emplace_back(1, static_cast<char>(c));
    return all;
}

TEST(Collate, AgreesWithLstrcmpOnEveryPairOfSingleBytes) {
    auto all = strings_up_to_one_byte();
    for (const auto& a : all)
        for (const auto& b : all)
            ASSERT_TRUE(agrees(a, b));
}

TEST(Collate, AgreesWithLstrcmpOnTwoByteStrings) {
    std::vector<std::string> pairs;
    for (int c = 1; c < 256; ++c)
        for (int d = 1; d < 256; ++d)
            pairs.push_back(std::string{static_cast<char>(c), static_cast<char>(d)});
    // Neighbours in lstrcmp's order are where a wrong byte order or a missed later pass shows.
    std::vector<std::string> sorted = pairs;
    for (const auto& s : strings_up_to_one_byte())
        sorted.push_back(s);
    std::sort(sorted.begin(), sorted.end(),
              [](const std::string& a, const std::string& b) { return lstrcmp(a.c_str(), b.c_str()) < 0; });
    for (size_t i = 0; i + 1 < sorted.size(); ++i) {
        ASSERT_TRUE(agrees(sorted[i], sorted[i + 1]));
        ASSERT_TRUE(agrees(sorted[i + 1], sorted[i]));
        ASSERT_TRUE(agrees(sorted[i], sorted[i]));
    }
    // Every two-byte string against strings that agree with it in its first byte and differ in
    // the second, or the other way round, over the bytes where the passes disagree most: plain
    // and accented letters of both cases, sharp s, digits, punctuation on both sides of the
    // letters, and bytes above 7Fh that are no letters.
    const std::string probes = "aAeEsSzZ09!_~[`{\x7F\x80\xBF\xC0\xC9\xD7\xDE\xDF\xE0\xE9\xF7\xFE\xFF";
    for (const auto& s : pairs) {
        for (char p : probes) {
            const char others[3][4] = {{s[0], p, 0}, {p, s[1], 0}, {s[0], s[1], p, 0}};
            for (const char* o : others) {
                if (collate(s.c_str(), o) != sign(lstrcmp(s.c_str(), o))) {
                    ASSERT_TRUE(agrees(s, o));
                }
            }
        }
    }
}

TEST(Collate, AgreesWithLstrcmpOnRandomNames) {
    // Strings of up to 12 bytes drawn from small alphabets, so that long common prefixes, equal
    // letters in other cases and accents, and equal strings all come up often.
    const std::vector<std::string> alphabets = {
        "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789._-~!$",
        "aAbB\xC0\xE0\xC1\xE1\xDF"
        "sS",
        "eE\xC9\xE9\xC8\xE8"
        "0_`",
    };
    std::mt19937 random(1987);
    std::string everything;
    for (int c = 1; c < 256; ++c)
        everything += static_cast<char>(c);
    auto draw = [&](const std::string& alphabet) {
        std::string s(random() % 13, ' ');
        for (char& c : s)
            c = alphabet[random() % alphabet.size()];
        return s;
    };
    for (int i = 0; i < 200000; ++i) {
        const std::string& alphabet = i % 4 == 3 ? everything : alphabets[i % 3];
        std::string a = draw(alphabet);
        std::string b = i % 5 == 0 ? a : draw(alphabet);
        if (i % 7 == 0 && !b.empty())
            b[random() % b.size()] = alphabet[random() % alphabet.size()];  // one byte apart
        ASSERT_TRUE(agrees(a, b));
        ASSERT_TRUE(agrees(b, a));
    }
}

TEST(Collate, NullSortsAsEmpty) {
    EXPECT_EQ(collate(nullptr, ""), 0);
    EXPECT_EQ(collate(nullptr, "A"), -1);
    EXPECT_EQ(collate("a", nullptr), 1);
}

}  // namespace
