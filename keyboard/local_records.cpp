#include "keyboard/local_records.h"

#include <cstring>

#include "core/error_report.h"

namespace lv::keyboard {

bool copy_to_local(std::span<const uint8_t> bytes, NEARPTR* block) {
    *block = 0;
    if (bytes.empty())
        return true;
    *block = LOCALALLOCCHECKED(LMEM_FIXED, static_cast<WORD>(bytes.size()));
    if (*block == 0)
        return false;
    std::memcpy(local_bytes(*block).data(), bytes.data(), bytes.size());
    return true;
}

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
    // Bounded by the arena rather than by the block: finding a block's size walks the heap,
    // and the keystroke path reads a hundred records per key. The counts come from the
    // library's own records, which keep their blocks' sizes.
    if (block == 0)
        return {};
    auto* p = static_cast<uint8_t*>(lv::kernel::local_ptr(block));
    if (p == nullptr || (count != 0 && lv::kernel::local_offset(p + count - 1) == 0))
        return {};
    return {p, count};
}

}  // namespace lv::keyboard
