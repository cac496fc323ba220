// libFuzzer target: any bytes as a macro file. The signature check and the title read never
// read past the file, and a title is never longer than the title buffer allows.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "keyboard/macros.h"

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
    const bool signed_file = lv::keyboard::macro_signature_ok(read);
    if (signed_file && (size < 12 || std::memcmp(data, "Lorvane(TM)", 12) != 0))
        std::abort();
    auto title = lv::keyboard::macro_title(read);
    if (title && (title->empty() || title->size() >= lv::keyboard::MACRO_TITLE_SIZE || title->size() + 14 > size))
        std::abort();
    return 0;
}
