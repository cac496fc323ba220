// The library's string and path utilities (contracts in string_utils.h).
#include "core/string_utils.h"

#include <algorithm>
#include <cstring>

#include "core/error_report.h"
#include "platform/kernel/local_heap.h"

namespace {

constexpr size_t SHORT_PATH_MAX = 16;
constexpr size_t SHORT_TAIL_MAX = 9;

bool is_small_vowel(char c) { return c == 'a' || c == 'e' || c == 'i' || c == 'o' || c == 'u'; }

// Removes `count` characters at `at`, moving the rest and its zero left.
void erase(char* s, size_t at, size_t count) { std::memmove(s + at, s + at + count, std::strlen(s + at + count) + 1); }

// Cuts one component: copies from `in` into `out` up to the next '.' or '\' (or the end),
// keeping at most `limit` characters ('[...]' counting as one in classes mode). Returns false
// for an unterminated class; else advances both.
bool cut_component(const char*& in, char*& out, int limit, bool classes) {
    int count = 0;
    while (*in != 0 && *in != '.' && *in != '\\') {
        if (count == limit) {
            ++in;  // past the limit: dropped up to the separator
            continue;
        }
        if (classes && *in == '[') {
            const char* close = std::strchr(in, ']');
            if (close == nullptr)
                return false;
            while (in <= close)
                *out++ = *in++;
        } else {
            *out++ = *in++;
        }
        ++count;
    }
    return true;
}

}  // namespace

extern "C" {

INT16 LVATOI(const char* s) {
    if (s == nullptr)
        return 0;
    uint16_t value = 0;
    uint16_t place = 1;
    for (size_t i = std::strlen(s); i > 0; --i) {
        value = static_cast<uint16_t>(value + static_cast<uint16_t>(static_cast<uint8_t>(s[i - 1]) - 48) * place);
        place = static_cast<uint16_t>(place * 10);
    }
    return static_cast<INT16>(value);
}

char* LVSTRCHR(const char* s, WORD ch) {
    if (s == nullptr)
        return nullptr;
    const char wanted = static_cast<char>(ch & 0xFF);
    for (const char* p = s;; ++p) {
        if (*p == wanted)
            return const_cast<char*>(p);
        if (*p == 0)
            return nullptr;
    }
}

void LVMEMCPY(void* dest, const void* source, WORD count) {
    auto* d = static_cast<uint8_t*>(dest);
    const auto* s = static_cast<const uint8_t*>(source);
    if (count == 0 || d == s)
        return;
    auto from = reinterpret_cast<uintptr_t>(s);
    auto to = reinterpret_cast<uintptr_t>(d);
    if (from < to && from + count > to) {
        for (WORD i = count; i > 0; --i)
            d[i - 1] = s[i - 1];
    } else {
        for (WORD i = 0; i < count; ++i)
            d[i] = s[i];
    }
}

INT16 LVSTRNCMP(const char* a, const char* b, WORD n) {
    for (WORD i = 0; i < n; ++i) {
        auto x = static_cast<uint8_t>(a[i]);
        auto y = static_cast<uint8_t>(b[i]);
        if (x != y)
            return static_cast<INT16>(x - y);
    }
    return 0;
}

void LVCOMPRESSNAME(char* name, WORD max) {
    if (name == nullptr || std::strlen(name) <= max)
        return;
    // Parenthesised groups, first '(' through the first ')', while that ')' follows the '('.
    for (;;) {
        char* open = std::strchr(name, '(');
        char* close = std::strchr(name, ')');
        if (open == nullptr || close == nullptr || close < open)
            break;
        erase(name, static_cast<size_t>(open - name), static_cast<size_t>(close - open) + 1);
    }
    // Small vowels and blanks after a kept blank, from the left; every step counts.
    size_t at = 0;
    for (size_t steps = 0;; ++steps) {
        size_t length = std::strlen(name);
        if (length <= max || steps >= length)
            break;
        char c = name[at];
        if (is_small_vowel(c) || (c == ' ' && at > 0 && name[at - 1] == ' '))
            erase(name, at, 1);
        else
            ++at;
    }
    // From the end: what is over max, and trailing blanks.
    size_t length = std::strlen(name);
    while (length > 0 && (length > max || name[length - 1] == ' '))
        name[--length] = 0;
}

char* LVGETEXTENSION(const char* name) {
    if (name == nullptr)
        return nullptr;
    const char* dot = std::strrchr(name, '.');
    return dot == nullptr ? nullptr : const_cast<char*>(dot + 1);
}

BOOL LVTRUNCTOEIGHT(char* path, WORD classes) {
    if (path == nullptr)
        return FALSE16;
    size_t length = std::strlen(path);
    if (length >= 0xFFFF)
        return FALSE16;  // no local block can hold the working copy
    HLOCAL copy = LOCALALLOCCHECKED(LMEM_FIXED, static_cast<WORD>(length + 1));
    if (copy == 0)
        return FALSE16;
    // The result is never longer than the path, so the copy is built in the block directly.
    char* out = static_cast<char*>(lv::kernel::local_ptr(copy));
    char* const start = out;
    const char* in = path;
    if (*in == '\\')
        *out++ = *in++;
    bool ok = true;
    while (ok) {
        int limit = (in > path && in[-1] == '.') ? 3 : 8;
        ok = cut_component(in, out, limit, classes != 0);
        if (!ok || *in == 0)
            break;
        *out++ = *in++;  // the separator
    }
    *out = 0;
    if (ok)
        std::memcpy(path, start, static_cast<size_t>(out - start) + 1);
    LocalFree(copy);
    return ok ? TRUE16 : FALSE16;
}

void LVCOMPRESSPATH(const char* path, char* out) {
    if (path == nullptr || out == nullptr)
        return;
    size_t length = std::strlen(path);
    if (length <= SHORT_PATH_MAX) {
        std::memcpy(out, path, length + 1);
        return;
    }
    const char* tail = nullptr;
    for (size_t i = length; i > 0 && path[i - 1] != ':'; --i) {
        if (path[i - 1] != '\\')
            continue;
        if (length - i > SHORT_TAIL_MAX)
            break;
        tail = path + i;
    }
    if (tail != nullptr) {
        std::memcpy(out, path, 3);
        std::memcpy(out + 3, "...\\", 4);
        std::memcpy(out + 7, tail, std::strlen(tail) + 1);
        return;
    }
    const char* name = path;
    for (const char* p = path; *p != 0; ++p)
        if (*p == '\\' || *p == ':')
            name = p + 1;
    // The drive and the name, cut so that the whole fits the caller's 17 bytes (a name of more
    // than 14 characters is no 8.3 name and would run past them).
    size_t name_length = std::min(std::strlen(name), SHORT_PATH_MAX - 2);
    out[0] = path[0];
    out[1] = path[1];
    std::memmove(out + 2, name, name_length);
    out[2 + name_length] = 0;
}

}  // extern "C"

void REMOVEFIRSTDOT(char* s) {
    if (s == nullptr)
        return;
    if (char* dot = std::strchr(s, '.'))
        erase(s, static_cast<size_t>(dot - s), 1);
}
