// The library's formatter (rules in formatter.h). One bounded implementation serves both the
// unbounded export and COMPOSETEXT; the export passes the largest size there is.
#include "core/formatter.h"

#include <cstdint>
#include <cstring>

#include "core/string_utils.h"

namespace {

constexpr int MAX_WIDTH_DIGITS = 5;

// Where the text goes: stores while there is room for it and the final zero.
class Output {
public:
    Output(char* out, size_t size) : m_out(out), m_size(size) {}
    void put(char c) {
        if (m_count + 1 < m_size)
            m_out[m_count++] = c;
    }
    void repeat(char c, long times) {
        for (long i = 0; i < times; ++i)
            put(c);
    }
    size_t finish() {
        if (m_size > 0)
            m_out[m_count] = 0;
        return m_count;
    }

private:
    char* m_out;
    size_t m_size;
    size_t m_count = 0;
};

// The argument cells in order; a missing or mismatched cell reads as 0 or "".
class Cells {
public:
    explicit Cells(std::span<const FormatCell> cells) : m_cells(cells) {}

    uint16_t word() {
        const FormatCell* c = next();
        if (c == nullptr || c->kind == FormatCell::Kind::String)
            return 0;
        return static_cast<uint16_t>(c->number);
    }
    uint32_t long_value() {
        const FormatCell* c = next();
        if (c == nullptr || c->kind == FormatCell::Kind::String)
            return 0;
        if (c->kind == FormatCell::Kind::Long)
            return c->number;
        // Two 16-bit cells, low word first, as a long was pushed.
        uint32_t low = static_cast<uint16_t>(c->number);
        const FormatCell* h = next();
        uint32_t high = (h != nullptr && h->kind == FormatCell::Kind::Word) ? static_cast<uint16_t>(h->number) : 0;
        return low | (high << 16);
    }
    const char* string() {
        const FormatCell* c = next();
        if (c == nullptr || c->kind != FormatCell::Kind::String || c->text == nullptr)
            return "";
        return c->text;
    }

private:
    const FormatCell* next() { return m_index < m_cells.size() ? &m_cells[m_index++] : nullptr; }
    std::span<const FormatCell> m_cells;
    size_t m_index = 0;
};

void put_number(Output& out, int32_t value, int width, bool zero_fill) {
    uint32_t magnitude = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
    char digits[10];
    int count = 0;
    do {
        digits[count++] = static_cast<char>('0' + magnitude % 10);
        magnitude /= 10;
    } while (magnitude != 0);
    if (value < 0)
        out.put('-');
    out.repeat(zero_fill ? '0' : ' ', width - count);
    while (count > 0)
        out.put(digits[--count]);
}

void put_string(Output& out, const char* s, int width) {
    if (width <= 0) {
        while (*s != 0)
            out.put(*s++);
        return;
    }
    int shown = 0;
    for (; shown < width && s[shown] != 0; ++shown)
        out.put(s[shown]);
    out.repeat(' ', width - shown);
}

}  // namespace

namespace lv::core {

size_t format_text(char* out, size_t size, const char* format, std::span<const FormatCell> cells) {
    if (out == nullptr)
        return 0;
    Output text(out, size);
    Cells args(cells);
    const char* f = format != nullptr ? format : "";
    while (*f != 0) {
        char c = *f++;
        if (c != '%') {
            text.put(c);
            continue;
        }
        if (*f == '-')
            ++f;
        bool zero_fill = false;
        if (*f == '0') {
            zero_fill = true;
            ++f;
        }
        char digits[MAX_WIDTH_DIGITS + 1];
        int digit_count = 0;
        while (digit_count < MAX_WIDTH_DIGITS && *f >= '0' && *f <= '9')
            digits[digit_count++] = *f++;
        digits[digit_count] = 0;
        int width = digit_count > 0 ? LVATOI(digits) : 0;  // above 32767 reads negative: none
        if (width < 0)
            width = 0;

        char conversion = *f;
        if (conversion == 0)
            break;  // the format ends inside a conversion: so does the output
        ++f;
        switch (conversion) {
        case 'c': text.put(static_cast<char>(args.word() & 0xFF)); break;
        case 'd': put_number(text, static_cast<int16_t>(args.word()), width, zero_fill); break;
        case 'u': put_number(text, static_cast<int32_t>(args.word()), width, zero_fill); break;
        case 'l':
            put_number(text, static_cast<int32_t>(args.long_value()), width, zero_fill);
            if (*f != 0)
                ++f;  // the 'd' or 'u' after the 'l', whatever it is
            break;
        case 's': put_string(text, args.string(), width); break;
        default: text.put(conversion); break;
        }
    }
    return text.finish();
}

}  // namespace lv::core

extern "C" void LVOUTSTRINGPASCAL(char* out, const char* format, const FormatArgs* args) {
    if (out == nullptr || format == nullptr)
        return;
    std::span<const FormatCell> cells;
    if (args != nullptr && args->cells != nullptr)
        cells = std::span<const FormatCell>(args->cells, args->count);
    lv::core::format_text(out, SIZE_MAX, format, cells);
}
