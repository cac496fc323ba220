// KERNEL's string functions and the ANSI collation described in ansi_string.h.
#include "platform/kernel/ansi_string.h"

#include <cstring>
#include <initializer_list>

namespace {

// The base letter ('A' to 'Z') of each accented capital C0h-DEh; 0 for D7h, which is no letter.
constexpr char ACCENTED_BASE[] = "AAAAAAACEEEEIIIIDNOOOOO\0OUUUUYT";
static_assert(sizeof ACCENTED_BASE - 1 == 0xDF - 0xC0);

// The base letter of an ANSI letter, or 0 for a byte that is no letter.
char base_letter(uint8_t c) {
    c = lv::kernel::ansi_upper_char(c);
    if (c >= 'A' && c <= 'Z')
        return static_cast<char>(c);
    if (c >= 0xC0 && c <= 0xDE)
        return ACCENTED_BASE[c - 0xC0];
    if (c == 0xDF)
        return 'S';  // sharp s
    if (c == 0xFF)
        return 'Y';  // y with diaeresis
    return 0;
}

// Pass 1: the letter without case or accent, every other byte by its group and value.
int primary_weight(uint8_t c) {
    if (char base = base_letter(c))
        return 0x100 + (base - 'A');
    if (c <= '@')
        return c;  // controls, punctuation below '0', digits, ':' to '@'
    if (c <= 0x7E)
        return 0x200 + c;  // [ \ ] ^ _ ` { | } ~
    return 0x300 + c;
}

// Pass 2: 0 for a plain letter, else the byte of the accented form's capital.
int accent_weight(uint8_t c) {
    if (base_letter(c) == 0)
        return 0;
    uint8_t upper = lv::kernel::ansi_upper_char(c);
    return upper < 0x80 ? 0 : upper;
}

// Pass 3: small letters before capitals.
int case_weight(uint8_t c) {
    return (base_letter(c) != 0 && lv::kernel::ansi_upper_char(c) == c && c != 0xDF && c != 0xFF) ? 1 : 0;
}

int sign(int v) { return (v > 0) - (v < 0); }

// The bytes whose first-pass weight is their own and rises with the byte value: every byte that
// is no letter, and the capitals A to Z (each small or accented letter shares its weight).
struct PlainBytes {
    bool plain[256];
    PlainBytes() {
        for (int c = 0; c < 256; ++c)
            plain[c] = (c >= 'A' && c <= 'Z') || base_letter(static_cast<uint8_t>(c)) == 0;
    }
};
const PlainBytes PLAIN;

}  // namespace

namespace lv::kernel {

uint8_t ansi_upper_char(uint8_t c) {
    if (c >= 'a' && c <= 'z')
        return static_cast<uint8_t>(c - 0x20);
    if (c >= 0xE0 && c <= 0xFE && c != 0xF7)
        return static_cast<uint8_t>(c - 0x20);
    return c;
}

bool ansi_is_alpha(uint8_t c) { return base_letter(c) != 0; }

int collate(const char* a, const char* b) {
    const auto* x = reinterpret_cast<const uint8_t*>(a != nullptr ? a : "");
    const auto* y = reinterpret_cast<const uint8_t*>(b != nullptr ? b : "");
    size_t i = 0;
    while (x[i] == y[i]) {
        if (x[i] == 0)
            return 0;
        ++i;
    }
    // The end of a string (0) sorts first in both orders.
    if (PLAIN.plain[x[i]] && PLAIN.plain[y[i]])
        return x[i] < y[i] ? -1 : 1;
    return lstrcmp(a, b);
}

}  // namespace lv::kernel

INT16 lstrcmp(const char* a, const char* b) {
    const auto* x = reinterpret_cast<const uint8_t*>(a != nullptr ? a : "");
    const auto* y = reinterpret_cast<const uint8_t*>(b != nullptr ? b : "");
    size_t i = 0;
    for (;; ++i) {
        if (x[i] == 0 || y[i] == 0) {
            if (x[i] != y[i])
                return x[i] == 0 ? -1 : 1;  // the prefix first
            break;
        }
        if (int d = primary_weight(x[i]) - primary_weight(y[i]))
            return static_cast<INT16>(sign(d));
    }
    // Same length and same primary weights: accents, then case, then the bytes decide.
    for (int (*weight)(uint8_t) : {accent_weight, case_weight}) {
        for (size_t j = 0; j < i; ++j)
            if (int d = weight(x[j]) - weight(y[j]))
                return static_cast<INT16>(sign(d));
    }
    for (size_t j = 0; j < i; ++j)
        if (x[j] != y[j])
            return static_cast<INT16>(x[j] < y[j] ? -1 : 1);
    return 0;
}

char* lstrcpy(char* dest, const char* source) {
    std::memmove(dest, source, std::strlen(source) + 1);
    return dest;
}

char* lstrcat(char* dest, const char* source) {
    std::memmove(dest + std::strlen(dest), source, std::strlen(source) + 1);
    return dest;
}

INT16 lstrlen(const char* s) { return s == nullptr ? 0 : static_cast<INT16>(std::strlen(s)); }

char* AnsiUpper(char* s) {
    if (s == nullptr)
        return nullptr;
    for (char* p = s; *p != 0; ++p)
        *p = static_cast<char>(lv::kernel::ansi_upper_char(static_cast<uint8_t>(*p)));
    return s;
}
