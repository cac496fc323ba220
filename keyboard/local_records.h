#pragma once
// Records of the keyboard command system in the library's local heap, read and written field
// by field. Each helper bounds its access by the block's size, so a wrong near pointer or a
// record shorter than its layout gives zeros instead of touching memory outside the block.
#include <cstdint>
#include <span>

#include "platform/kernel/local_heap.h"
#include "platform/win_types.h"

namespace lv::keyboard {

// The bytes of the local block `block`: LocalSize(block) of them; empty for 0 or a block that
// is not live.
std::span<uint8_t> local_bytes(NEARPTR block);
// The first `count` bytes of the block, or empty when it is shorter than that.
std::span<uint8_t> local_bytes(NEARPTR block, size_t count);

}  // namespace lv::keyboard
