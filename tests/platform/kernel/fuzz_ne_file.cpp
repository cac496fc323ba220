// libFuzzer target: the NE reader over any bytes, whole or as a head of a longer file.
#include <cstddef>
#include <cstdint>

#include "platform/kernel/ne_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> bytes(data, size);
    auto whole = lv::ne::parse_ne(bytes);
    if (whole)
        for (const auto& r : whole->resources)
            if (uint64_t{r.offset} + r.length > size)
                __builtin_trap();
    (void)lv::ne::parse_ne(bytes, uint64_t{size} * 2);
    return 0;
}
