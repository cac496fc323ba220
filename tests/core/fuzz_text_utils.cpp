// Fuzzes the formatter and the name and path shorteners with arbitrary formats, names and
// paths: no read or write outside the buffers (the sanitizers judge), the formatter's bound
// and zero always hold, and the shorteners never lengthen what they are given.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/formatter.h"
#include "core/string_utils.h"
#include "platform/kernel/local_heap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2)
        return 0;
    const size_t bound = data[0];
    const WORD max = data[1];
    std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
    text = text.substr(0, std::strlen(text.c_str()));  // up to the first zero

    std::vector<char> out(bound + 1, '#');
    const FormatCell cells[] = {FormatCell::word(max), FormatCell::string(text.c_str()),
                                FormatCell::long_value(static_cast<uint32_t>(size) * 40503u), FormatCell::word(0x8000)};
    size_t stored = lv::core::format_text(out.data(), bound, text.c_str(), cells);
    if (out[bound] != '#' || (bound > 0 && (stored >= bound || out[stored] != 0)))
        std::abort();

    std::vector<char> name(text.begin(), text.end());
    name.push_back(0);
    LVCOMPRESSNAME(name.data(), max);
    if (std::strlen(name.data()) > std::min<size_t>(max, text.size()))
        std::abort();

    lv::kernel::local_heap_reset();
    std::vector<char> path(text.begin(), text.end());
    path.push_back(0);
    LVTRUNCTOEIGHT(path.data(), max & 1);
    if (std::strlen(path.data()) > text.size() || !lv::kernel::local_heap_check())
        std::abort();

    // A short form fits 17 bytes whatever the path.
    std::vector<char> shortened(17, '#');
    LVCOMPRESSPATH(text.c_str(), shortened.data());
    return 0;
}
