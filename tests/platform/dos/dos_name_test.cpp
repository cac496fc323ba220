/*
 * Checks how DOS file names are cut to 8.3 form, judged valid and matched against wildcards.
 * Tables of literal cases fix the expected results, and one test compares is_valid_83 with a
 * slower rule built on canonical_name over a generated set of names. The tests touch no disk and
 * share no state, so they can run in any order.
 */
#include "platform/dos/dos_name.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace lv::dos {
namespace {

TEST(DosName, CanonicalFormsAsDosCutsThem) {
    struct Case {
        const char* typed;
        std::optional<std::string> canonical;
    };
    // Overlong parts are cut, not refused, while a missing base name or a second dot gives no
    // name. Bytes above 7Fh stay as they are; only the t between them is raised.
    const Case cases[] = {
        {"readme", "README"},
        {"a.txt", "A.TXT"},
        {"longfilename.text", "LONGFILE.TEX"},
        {"a.", "A"},
        {".txt", std::nullopt},
        {"a.b.c", std::nullopt},
        {"a b", std::nullopt},
        {"a*.txt", std::nullopt},
        {"", std::nullopt},
        {"..", std::nullopt},
        {"\x82t\xE9.DOC", "\x82T\xE9.DOC"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.typed);
        EXPECT_EQ(canonical_name(c.typed), c.canonical);
    }
    EXPECT_EQ(canonical_name("*.*", Wildcards::Allow), "*.*");
}

// A valid 8.3 name is one canonical_name accepts and would not cut. Every string of up to five
// characters over letters of both cases, the dot, a blank, a wildcard, a separator and a byte
// above 7Fh is judged the same both ways, and longer ones around the 8 and 3 limits too.
TEST(DosName, ExactNamesAreTheNamesNothingIsCutFrom) {
    // Upper-casing keeps the length, so an equal size means that nothing was cut; comparing the
    // text itself would wrongly refuse readme.txt.
    auto reference = [](const std::string& name) {
        auto canonical = canonical_name(name);
        if (!canonical || canonical->size() != name.size())
            return false;
        size_t dot = name.find('.');
        return dot == std::string::npos || dot + 1 < name.size();
    };
    const std::string alphabet = std::string("aZ. *\\") + '\xC2' + '\x7F';
    std::vector<std::string> names = {"ABCDEFGH", "ABCDEFGHI", "ABCDEFGH.TXT", "ABCDEFGH.TEXT", "A.B.C", "ABCDEFGHI.T"};
    // Counts like an odometer whose first character turns fastest: trailing-set characters reset
    // to 'a' and carry on, and when all have reset the name grows by one, from the empty string up
    // to five characters.
    for (std::string name;;) {
        names.push_back(name);
        size_t i = 0;
        while (i < name.size() && name[i] == alphabet.back())
            name[i++] = alphabet.front();
        if (i == name.size()) {
            if (name.size() == 5)
                break;
            name.assign(name.size() + 1, alphabet.front());
        } else {
            name[i] = alphabet[alphabet.find(name[i]) + 1];
        }
    }
    // Eight characters in lengths 0 to 5 give 37449 names, plus the six listed; the floor catches
    // a generator that stops early.
    ASSERT_GT(names.size(), 30000u);
    for (const auto& name : names) {
        SCOPED_TRACE(name);
        EXPECT_EQ(is_valid_83(name), reference(name));
    }
    EXPECT_TRUE(is_valid_83("readme.txt"));
    EXPECT_TRUE(is_valid_83("BIG.\xC2IN"));
    EXPECT_FALSE(is_valid_83("README."));
    EXPECT_FALSE(is_valid_83(".."));
}

TEST(DosName, WildcardsMatchBlankPaddedNames) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    // A star fills only its own field: "*" leaves the extension blank and so misses A.TXT. In
    // "READ" the blank fifth place must equal a blank, and README has an M there.
    const Case cases[] = {
        {"*.*", "README", true},     {"*.*", "A.TXT", true},     {"*", "README", true},
        {"*", "A.TXT", false},       {"?.TXT", "A.TXT", true},   {"?.TXT", "AB.TXT", false},
        {"A*.T?T", "ABC.TXT", true}, {"README", "README", true}, {"READ", "README", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " vs " + c.name);
        EXPECT_EQ(fcb_match(to_fcb_name(c.pattern), to_fcb_name(c.name)), c.match);
    }
    // The way back drops the padding, and the dot too when the extension is blank.
    EXPECT_EQ(from_fcb_name(to_fcb_name("MYDISK.LBL")), "MYDISK.LBL");
    EXPECT_EQ(from_fcb_name(to_fcb_name("WORK")), "WORK");
}

TEST(DosName, HostNamesShownOnlyWhenAlready83) {
    EXPECT_TRUE(is_valid_83("readme.txt"));
    EXPECT_TRUE(is_valid_83("A"));
    EXPECT_FALSE(is_valid_83("longfilename.txt"));
    EXPECT_FALSE(is_valid_83("a.text"));
    EXPECT_FALSE(is_valid_83("with space"));
}

}  // namespace
}  // namespace lv::dos
