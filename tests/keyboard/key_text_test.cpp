// Key sequences as the menus, dialogs and help show them, from the library's own strings.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "keyboard/key_table.h"
#include "keyboard/key_text.h"
#include "platform/kernel/local_heap.h"
#include "tests/support/library_fixture.h"

namespace {

// Loads the Default table before each test because a key's name is found by adding its scan code
// to the number of table entries. With 126 entries, Home (71) is string 197; without the table,
// lookups would land on other strings.
class KeyText : public lv::test::LibraryTest {
protected:
    void SetUp() override {
        LibraryTest::SetUp();
        lv::kernel::local_heap_reset();
        lv::keyboard::forget_key_table();
        ASSERT_EQ(LVACCESSDEFAULTKEYTABLE(0), 1) << "key names sit at entry count + scan code";
    }
    void TearDown() override {
        // The table is released before the base class tears down the library, the reverse of the
        // order in SetUp.
        lv::keyboard::release_key_table();
        LibraryTest::TearDown();
    }
};

// Packs keystrokes as the table stores them: {0x0825, 0x0030} becomes 2, 0x25, 0x08, 0x30, 0x00.
// An empty sequence adds no count byte, because a count of zero is malformed key data.
std::vector<uint8_t> keys(std::vector<WORD> main, std::vector<WORD> alternate = {}) {
    std::vector<uint8_t> out;
    for (auto* seq : {&main, &alternate}) {
        if (seq->empty())
            continue;
        out.push_back(static_cast<uint8_t>(seq->size()));
        for (WORD k : *seq)
            out.insert(out.end(), {static_cast<uint8_t>(k), static_cast<uint8_t>(k >> 8)});
    }
    return out;
}

TEST_F(KeyText, ShowsTheMainSequenceWithPrefixesAndKeyNames) {
    struct Case {
        std::vector<WORD> main, alternate;
        std::string want;
    };
    // Prefixes come in the order Caps, Num, Sh, ^, Alt, and some key names end in a space, as "F5
    // " does. A key without character or name still shows its prefixes, so 0x0857 gives "^".
    const Case cases[] = {
        {{0x0825, 0x0030}, {}, "^KB"},
        {{0x0825, 0x0813}, {}, "^K^R"},
        {{0x1021}, {}, "Alt F"},
        {{0x043F}, {}, "Sh F5 "},
        {{0x0047, 0x0047, 0x004B}, {}, "HomeHome<-"},
        {{0x0839}, {}, "^(sp)"},
        {{0x0044}, {}, "F10"},
        {{0x003B}, {}, "F1 "},
        {{0x0801}, {}, "^Esc "},
        {{0x4047}, {}, "NumHome"},
        {{0x801E}, {}, "CapsA"},
        {{0x0053}, {0x040E}, "Del"},  // only the main sequence shows
        {{0x0054}, {}, "\x01\xA9\x01"},
        {{0x1C55}, {}, "Sh ^Alt \x01\x01\xAE"},
        {{0x0048, 0x0050, 0x0028}, {}, "^v'"},
        {{0x0046}, {}, ""},   // Scroll Lock has neither a character nor a name
        {{0x0857}, {}, "^"},  // nor has F11: string 126 + 87 is an emulation's name
    };
    for (const Case& c : cases) {
        auto data = keys(c.main, c.alternate);
        EXPECT_EQ(lv::keyboard::key_text(data), c.want);
        char buffer[64];
        KEYTEXT(buffer, sizeof buffer, data);
        EXPECT_EQ(std::string(buffer), c.want);
    }
    EXPECT_EQ(lv::keyboard::key_text({}), "");
}

TEST_F(KeyText, BuffersThatAreTooShortAreCutNeverOverrun) {
    // Seven keystrokes with every prefix: far more than a menu item can hold.
    auto data = keys(std::vector<WORD>(7, 0xDC47));
    std::string whole = lv::keyboard::key_text(data);
    EXPECT_EQ(whole.size(), 7u * std::string("CapsNumSh ^Alt Home").size());
    char small[8];
    std::memset(small, 'x', sizeof small);
    // The size includes the closing zero, so 6 leaves room for five characters. The 'x' fill shows
    // whether the byte after them was touched.
    KEYTEXT(small, 6, data);
    EXPECT_EQ(std::string(small), "CapsN");
    EXPECT_EQ(small[6], 'x') << "nothing written past the size given";

    char item[16] = "&Save";
    APPENDKEYTEXT(item, sizeof item, data);
    EXPECT_EQ(std::string(item), "&Save\tCapsNumSh") << "15 characters and the zero";
    // The label and its zero already fill the six bytes, so the text must come back unchanged.
    char full[6] = "&Quit";
    APPENDKEYTEXT(full, sizeof full, keys({0x0810}));
    EXPECT_EQ(std::string(full), "&Quit") << "no room for a tab";
}

}  // namespace
