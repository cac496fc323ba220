#include "keyboard/key_text.h"

#include <cstring>

#include "core/texts.h"
#include "keyboard/key_table.h"
#include "keyboard/keystroke.h"

namespace lv::keyboard {
namespace {

// LVLOADSTRING reads a string into a buffer of the size given, so a size keeps one character
// fewer than itself: the prefixes keep 4, 3, 3, 1 and 4 characters, key names 5.
struct Prefix {
    WORD flag;
    WORD offset;  // string id = entry count + offset
    WORD size;
};
constexpr Prefix PREFIXES[] = {
    {KEY_CAPS, 58, 5}, {KEY_NUMPAD, 69, 4}, {KEY_SHIFT, 42, 4}, {KEY_CTRL, 72, 2}, {KEY_ALT, 56, 5},
};
constexpr WORD KEY_NAME_SIZE = 6;

void append_string(std::string& out, WORD id, WORD size) {
    char buffer[LOAD_STRING_MAX + 1] = {};
    WORD n = LVLOADSTRING(id, buffer, size);
    out.append(buffer, std::min<size_t>(n, std::strlen(buffer)));
}

}  // namespace

std::string key_text(std::span<const uint8_t> key_data) {
    std::string out;
    auto main = key_sequences(key_data).main;
    if (main.empty())
        return out;
    const WORD count = key_table_count();
    for (size_t i = 0; i < main[0]; ++i) {
        const WORD key = keystroke_at(main, i);
        for (const Prefix& p : PREFIXES)
            if (key & p.flag)
                append_string(out, static_cast<WORD>(count + p.offset), p.size);
        const WORD scan = key & 0xFF;
        if (scan == 0)
            continue;
        if (char c = SCANTOCHAR(scan, 0); c != 0) {
            out += c;
        } else if (scan >= 59 && scan <= 67) {
            out += 'F';
            out += static_cast<char>('1' + (scan - 59));
            out += ' ';
        } else if (scan <= SCAN_MOUSE_RIGHT) {
            // Only the keyboard's scan codes and the two mouse buttons have names: the strings
            // past them are other texts (the emulation names start at entry count + 87).
            append_string(out, static_cast<WORD>(count + scan), KEY_NAME_SIZE);
        }
    }
    return out;
}

}  // namespace lv::keyboard

void KEYTEXT(char* buffer, WORD size, std::span<const uint8_t> key_data) {
    if (buffer == nullptr || size == 0)
        return;
    std::string text = lv::keyboard::key_text(key_data);
    size_t n = std::min<size_t>(text.size(), size - 1);
    std::memcpy(buffer, text.data(), n);
    buffer[n] = '\0';
}

void APPENDKEYTEXT(char* text, WORD size, std::span<const uint8_t> key_data) {
    if (text == nullptr || size == 0)
        return;
    size_t length = strnlen(text, size);
    if (length + 1 >= size)
        return;
    text[length] = '\t';
    text[length + 1] = '\0';
    KEYTEXT(text + length + 1, static_cast<WORD>(size - length - 1), key_data);
}
