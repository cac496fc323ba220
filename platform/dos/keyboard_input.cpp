/*
 * Turns characters into key codes and answers the INT 16h keyboard services. Reads take queued
 * keys first and wait on the key source only when the queue is empty; the status call looks at the
 * queue alone.
 */
#include "platform/dos/keyboard_input.h"

#include "platform/dos/console.h"

#include <cctype>
#include <cstring>

namespace lv::dos {

Key key_for_char(char ch) {
    // Scan codes of the US layout, row by row.
    static const char* const rows[] = {"1234567890-=", "qwertyuiop[]", "asdfghjkl;'`", "\\zxcvbnm,./"};
    // Scan codes run on along a row: 's' is second in the third row, so 1Eh + 1 = 1Fh.
    static const uint8_t first_scan[] = {0x02, 0x10, 0x1E, 0x2B};
    auto ascii = static_cast<uint8_t>(ch);
    switch (ch) {
    case '\r': return {ascii, SCAN_ENTER};
    case 0x1B: return {ascii, SCAN_ESCAPE};
    case '\b': return {ascii, SCAN_BACKSPACE};
    case '\t': return {ascii, SCAN_TAB};
    case ' ': return {ascii, SCAN_SPACE};
    default: break;
    }
    char lower = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    // tolower leaves the colon alone, though it shares the semicolon's key. Other shifted signs,
    // such as '!', get scan code 0.
    if (lower == ':')
        lower = ';';
    for (int r = 0; r < 4; ++r)
        if (const char* at = std::strchr(rows[r], lower); at && lower != 0)
            return {ascii, static_cast<uint8_t>(first_scan[r] + (at - rows[r]))};
    return {ascii, 0};
}

std::optional<Key> KeyboardInput::peek() const {
    if (m_queue.empty())
        return std::nullopt;
    return m_queue.front();
}

std::optional<Key> KeyboardInput::take(KeySource* source) {
    if (m_queue.empty()) {
        // Without a source an empty queue gives no key; a source that has run dry throws instead.
        if (!source)
            return std::nullopt;
        auto key = source->wait_key();
        if (!key)
            throw ConsoleInputEnded{};
        return key;
    }
    Key key = m_queue.front();
    m_queue.pop_front();
    return key;
}

void keyboard_int16(KeyboardInput& keys, KeySource* source, Regs& r) {
    switch (r.ah()) {
    case KEYBOARD_READ: {
        // No key at all reads as AX 0.
        Key k = keys.take(source).value_or(Key{});
        r.ax = static_cast<uint16_t>(k.scan << 8 | k.ascii);
        break;
    }
    case KEYBOARD_STATUS: {
        auto k = keys.peek();
        // Carry set means no key is waiting, and AX is then left unchanged.
        r.carry = !k;
        if (k)
            r.ax = static_cast<uint16_t>(k->scan << 8 | k->ascii);
        break;
    }
    case KEYBOARD_SHIFT_FLAGS: r.set_al(0); break;
    default: break;
    }
}

void int16(Regs& r) {
    Console& console = Console::current();
    keyboard_int16(console.keyboard(), console.key_source(), r);
}

}  // namespace lv::dos
