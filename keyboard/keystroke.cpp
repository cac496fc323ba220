/*
 * Takes stored key data apart and turns keystrokes into characters, without keeping any state.
 * Both the check and the split of key data rest on sequence_length, so they agree on where a main
 * sequence ends. Characters start from the SCANTOCHAR tables; key_to_char adds the space bar, the
 * keypad and letter case, and KEYTOCHAR supplies the Caps Lock state.
 */
#include "keyboard/keystroke.h"

#include "platform/user/keyboard_input.h"

namespace lv::keyboard {

bool is_modifier_scan(WORD scan) {
    switch (scan) {
    case 29:
    case 42:
    case 54:
    case 56:
    case 58:
    case 69:
    case 70: return true;
    default: return false;
    }
}

WORD keystroke_at(std::span<const uint8_t> sequence, size_t i) {
    // Skips the count byte: keystroke 2 lies in bytes 5 and 6. A position past the end gives 0.
    size_t at = 1 + 2 * i;
    if (at + 2 > sequence.size())
        return 0;
    return static_cast<WORD>(sequence[at] | (sequence[at + 1] << 8));
}

namespace {

// The length of the sequence starting at `at`, or 0 when it is not a whole sequence of 1 to 7.
size_t sequence_length(std::span<const uint8_t> data, size_t at) {
    if (at >= data.size())
        return 0;
    size_t n = data[at];
    // The test above keeps the subtraction from wrapping. A count of 2 needs 5 bytes from here.
    if (n < 1 || n > MAX_SEQUENCE_KEYS || 1 + 2 * n > data.size() - at)
        return 0;
    return 1 + 2 * n;
}

}  // namespace

bool key_data_well_formed(std::span<const uint8_t> key_data) {
    if (key_data.empty())
        return true;
    size_t main = sequence_length(key_data, 0);
    if (main == 0)
        return false;
    if (main == key_data.size())
        return true;
    size_t alternate = sequence_length(key_data, main);
    // A main of 2 keystrokes and an alternate of 1 must total exactly 5 + 3 = 8 bytes; a stray
    // byte makes the whole data malformed.
    return alternate != 0 && main + alternate == key_data.size();
}

KeySequences key_sequences(std::span<const uint8_t> key_data) {
    if (key_data.empty() || !key_data_well_formed(key_data))
        return {};
    size_t main = sequence_length(key_data, 0);
    // Both spans are views into key_data, which must outlive them.
    return {key_data.subspan(0, main), key_data.subspan(main)};
}

char key_to_char(WORD keystroke, bool caps_lock) {
    const WORD scan = keystroke & 0xFF;
    const bool shift = (keystroke & KEY_SHIFT) != 0;
    char c = SCANTOCHAR(scan, shift ? 1 : 0);
    if (c == 0) {
        if (scan == 57)
            c = ' ';
        else if (scan == 74)
            c = '-';
        else if (scan == 78)
            c = '+';
    }
    // The minus and plus in the string only hold their places so that scan - 71 indexes it: scan
    // 82 gives position 11, '0'.
    if (c == 0 && (keystroke & KEY_NUMPAD)) {
        static const char keypad[] = "789-456+1230.";  // scans 71 to 83
        if (scan >= 71 && scan <= 83 && scan != 74 && scan != 78)
            c = keypad[scan - 71];
    }
    // Both tables hold letters in upper case, so case is settled here: with Shift, 'A' ends as 'A'
    // when Caps Lock is off and as 'a' when it is on.
    if (c >= 'A' && c <= 'Z') {
        if (!caps_lock)
            c = static_cast<char>(c - 'A' + 'a');
        if (shift)
            c = (c >= 'a') ? static_cast<char>(c - 'a' + 'A') : static_cast<char>(c - 'A' + 'a');
    }
    return c;
}

}  // namespace lv::keyboard

char SCANTOCHAR(WORD scan, BOOL shifted) {
    // Scan codes 2 to 53 of the US layout; a blank stands for a scan code without a character.
    static const char plain[] = "1234567890-=  QWERTYUIOP[]  ASDFGHJKL;'` \\ZXCVBNM,./";
    static const char shift[] = "!@#$%^&*()_+  QWERTYUIOP{}  ASDFGHJKL:\"~ |ZXCVBNM<>?";
    // 52 characters for scan codes 2 to 53, plus the terminating zero.
    static_assert(sizeof(plain) == 53 && sizeof(shift) == 53);
    if (scan < 2 || scan > 53)
        return 0;
    // Scan code 30 reads position 28, 'A'.
    char c = (shifted ? shift : plain)[scan - 2];
    return c == ' ' ? 0 : c;
}

// Any nonzero state counts, whether the key is toggled on or held down.
char KEYTOCHAR(WORD keystroke) { return lv::keyboard::key_to_char(keystroke, GetKeyState(VK_CAPITAL) != 0); }

INT16 COMPAREKEYS(const WORD* a, const WORD* b, WORD n) {
    for (WORD i = 0; i < n; ++i)
        if (a[i] != b[i])
            return static_cast<INT16>(static_cast<WORD>(a[i] - b[i]));
    return 0;
}
