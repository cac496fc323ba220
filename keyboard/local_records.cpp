#include "keyboard/local_records.h"

namespace lv::keyboard {

std::span<uint8_t> local_bytes(NEARPTR block) {
    if (block == 0)
        return {};
    auto* p = static_cast<uint8_t*>(lv::kernel::local_ptr(block));
    WORD size = LocalSize(block);
    if (p == nullptr || size == 0)
        return {};
    return {p, size};
}

std::span<uint8_t> local_bytes(NEARPTR block, size_t count) {
    auto all = local_bytes(block);
    if (all.size() < count)
        return {};
    return all.first(count);
}

}  // namespace lv::keyboard
