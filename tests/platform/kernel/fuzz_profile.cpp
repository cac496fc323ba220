// Fuzzes the WIN.INI parser: any bytes parse, write back unchanged, and an edit is then seen.
#include <cstdint>
#include <cstdlib>
#include <span>

#include "platform/kernel/profile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::span<const uint8_t> bytes(data, size);
    auto text = lv::kernel::ProfileText::parse(bytes);
    auto back = text.bytes();
    if (back.size() != size || !std::equal(back.begin(), back.end(), data))
        std::abort();
    for (const auto& app : text.section_names())
        if (auto keys = text.keys(app))
            for (const auto& key : *keys)
                (void)text.value(app, key);
    text.set("Fuzz", "Key", "Value");
    if (text.value("fuzz", "key") != "Value")
        std::abort();
    text.remove_section("FUZZ");
    if (text.value("fuzz", "key"))
        std::abort();
    return 0;
}
