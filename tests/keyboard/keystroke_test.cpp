// Keystroke encoding: the character map, the characters keystrokes type, key data shapes and
// the word-by-word comparison of typed keys.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "keyboard/keystroke.h"

namespace {

using lv::keyboard::KEY_ALT;
using lv::keyboard::KEY_CTRL;
using lv::keyboard::KEY_NUMPAD;
using lv::keyboard::KEY_SHIFT;

// A character's position in these strings is its scan code, from 0 to 90, and '.' marks a key
// without a character. The exception is position 52 of the plain string, the real period key,
// which becomes '>' when shifted. Letters are capitals in both strings; choosing their case is
// left to key_to_char.
TEST(ScanToChar, MapsTheUsKeyboard) {
    std::string plain, shifted;
    for (WORD scan = 0; scan <= 90; ++scan) {
        char c = SCANTOCHAR(scan, 0), s = SCANTOCHAR(scan, 1);
        plain += c ? c : '.';
        shifted += s ? s : '.';
    }
    EXPECT_EQ(plain,
              "..1234567890-=..QWERTYUIOP[]..ASDFGHJKL;'`.\\ZXCVBNM,./"
              ".....................................");
    EXPECT_EQ(shifted,
              "..!@#$%^&*()_+..QWERTYUIOP{}..ASDFGHJKL:\"~.|ZXCVBNM<>?"
              ".....................................");
    EXPECT_EQ(SCANTOCHAR(0x0102, 0), 0) << "a flag byte is no scan code";
}

// Shift and Caps Lock cancel each other on letters: key 30 gives 'a' with neither or both and 'A'
// with one. Ctrl and Alt don't affect the result. Keypad keys such as 71 type a digit with the
// KEY_NUMPAD flag set, while 74 and 78 type '-' and '+' without it.
TEST(KeyToChar, AppliesShiftCapsLockAndTheKeypad) {
    struct Case {
        WORD key;
        bool caps;
        char want;
    };
    const Case cases[] = {
        {30, false, 'a'},
        {30, true, 'A'},
        {KEY_SHIFT | 30, false, 'A'},
        {KEY_SHIFT | 30, true, 'a'},
        {KEY_CTRL | 45, false, 'x'},
        {KEY_ALT | KEY_SHIFT | 3, false, '@'},
        {57, false, ' '},
        {74, false, '-'},
        {78, false, '+'},
        {71, false, 0},
        {KEY_NUMPAD | 71, false, '7'},
        {KEY_NUMPAD | 83, false, '.'},
        {KEY_NUMPAD | 82, false, '0'},
        {KEY_NUMPAD | 77, false, '6'},
        {28, false, 0},
        {59, false, 0},
        {84, false, 0},
        {KEY_SHIFT | 2, false, '!'},
    };
    for (const Case& c : cases)
        EXPECT_EQ(lv::keyboard::key_to_char(c.key, c.caps), c.want) << std::hex << c.key << " caps " << c.caps;
}

TEST(KeyData, WellFormedOnlyWithWholeSequences) {
    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        bool ok;
        size_t main, alternate;
    };
    // The expected sizes include the count byte, so one keystroke takes 1 + 2 = 3 bytes. Having no
    // data at all is well formed, but a count must be 1 to 7. Malformed data gives two empty
    // sequences, even when the main one is whole and just the alternate is cut short.
    const Case cases[] = {
        {"none", {}, true, 0, 0},
        {"main of one", {1, 0x21, 0x10}, true, 3, 0},
        {"main and alternate", {1, 0x53, 0, 1, 0x0E, 4}, true, 3, 3},
        {"count byte zero before filler", std::vector<uint8_t>(15, 0x00), false, 0, 0},
        {"count zero", {0}, false, 0, 0},
        {"count eight", {8, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0, 1, 0}, false, 0, 0},
        {"main cut short", {2, 0x21, 0x10, 0x22}, false, 0, 0},
        {"alternate cut short", {1, 0x21, 0x10, 2, 0x22, 0}, false, 0, 0},
        {"bytes after the alternate", {1, 1, 0, 1, 2, 0, 0}, false, 0, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(lv::keyboard::key_data_well_formed(c.data), c.ok) << c.name;
        auto s = lv::keyboard::key_sequences(c.data);
        EXPECT_EQ(s.main.size(), c.main) << c.name;
        EXPECT_EQ(s.alternate.size(), c.alternate) << c.name;
    }
    // Builds the longest sequence permitted, 15 bytes holding 0x0802 to 0x0808. Index 6 is the
    // last keystroke, and one step further reads as 0.
    std::vector<uint8_t> seven = {7};
    for (int i = 0; i < 7; ++i)
        seven.insert(seven.end(), {static_cast<uint8_t>(i + 2), 0x08});
    EXPECT_TRUE(lv::keyboard::key_data_well_formed(seven));
    EXPECT_EQ(lv::keyboard::keystroke_at(lv::keyboard::key_sequences(seven).main, 6), 0x0808);
    EXPECT_EQ(lv::keyboard::keystroke_at(lv::keyboard::key_sequences(seven).main, 7), 0) << "past the end";
}

// The result is the first argument's word minus the second's at the first difference, and later
// words don't count: a against b gives 0x0010 - 0x0030, or -0x20, whatever follows. A count of 1
// stops before that difference and gives 0.
TEST(CompareKeys, GivesTheFirstDifferenceAsASixteenBitValue) {
    const WORD a[] = {0x0825, 0x0010, 0x0030};
    const WORD b[] = {0x0825, 0x0030, 0x0010};
    EXPECT_EQ(COMPAREKEYS(a, a, 3), 0);
    EXPECT_EQ(COMPAREKEYS(a, b, 1), 0);
    EXPECT_EQ(COMPAREKEYS(a, b, 3), static_cast<INT16>(0x0010 - 0x0030));
    EXPECT_EQ(COMPAREKEYS(b, a, 3), 0x0020);
    const WORD low[] = {0x0001}, high[] = {0x9001};
    // 0x0001 - 0x9001 wraps to 0x7000, which is positive although the first word is smaller. The
    // sign is therefore no guide to order; zero or nonzero is what tells whether keys match.
    EXPECT_EQ(COMPAREKEYS(low, high, 1), static_cast<INT16>(0x7000)) << "wraps as a 16-bit difference";
    EXPECT_EQ(COMPAREKEYS(a, b, 0), 0);
}

}  // namespace
