#pragma once
// Names and paths in the fixed buffers of the listings and the Move/Copy dialog: copies and
// appends that cut a text that does not fit instead of writing past the buffer.
#include <algorithm>
#include <cstddef>
#include <cstring>

namespace lv::controls {

inline void copy_text(char* out, size_t size, const char* text) {
    size_t n = std::min(std::strlen(text), size - 1);
    std::memmove(out, text, n);
    out[n] = 0;
}

inline void append_text(char* out, size_t size, const char* text) {
    size_t used = std::strlen(out);
    if (used + 1 < size)
        copy_text(out + used, size - used, text);
}

inline bool ends_with_backslash(const char* s) {
    size_t n = std::strlen(s);
    return n > 0 && s[n - 1] == '\\';
}

inline bool has_wildcards(const char* s) { return std::strpbrk(s, "*?") != nullptr; }

}  // namespace lv::controls
