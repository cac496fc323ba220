// libFuzzer target: any bytes as a help file. Every entry index reads cleanly: an entry is
// refused or gives at most 13 lines taken from inside the file, and nothing reads past it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "keyboard/help.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0xFFFF)
        return 0;
    const std::vector<uint8_t> file(data, data + size);
    auto read = [&file](WORD offset, uint8_t* out, WORD count) -> WORD {
        if (offset >= file.size())
            return 0;
        const WORD n = static_cast<WORD>(std::min<size_t>(count, file.size() - offset));
        std::memcpy(out, file.data() + offset, n);
        return n;
    };
    for (WORD i = 0; i < 80; ++i) {
        auto lines = lv::keyboard::read_help_entry(read, i);
        if (!lines)
            continue;
        if (lines->size() > lv::keyboard::HELP_LINES)
            std::abort();
        size_t total = 0;
        for (const auto& line : *lines)
            total += line.size() + 1;
        if (total > size + 1)
            std::abort();
    }
    return 0;
}
