#include "platform/dos/dos_name.h"

#include <gtest/gtest.h>

namespace lv::dos {
namespace {

TEST(DosName, CanonicalFormsAsDosCutsThem) {
    struct Case {
        const char* typed;
        std::optional<std::string> canonical;
    };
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

TEST(DosName, WildcardsMatchBlankPaddedNames) {
    struct Case {
        const char* pattern;
        const char* name;
        bool match;
    };
    const Case cases[] = {
        {"*.*", "README", true},     {"*.*", "A.TXT", true},     {"*", "README", true},
        {"*", "A.TXT", false},       {"?.TXT", "A.TXT", true},   {"?.TXT", "AB.TXT", false},
        {"A*.T?T", "ABC.TXT", true}, {"README", "README", true}, {"READ", "README", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " vs " + c.name);
        EXPECT_EQ(fcb_match(to_fcb_name(c.pattern), to_fcb_name(c.name)), c.match);
    }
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
