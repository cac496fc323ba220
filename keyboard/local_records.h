#pragma once
// Records of the keyboard command system in the library's local heap, read and written field
// by field. The helpers bound every access, so a wrong near pointer gives an empty span (and
// the readers zeros) instead of touching memory outside the heap.
#include <cstdint>
#include <span>

#include "platform/kernel/local_heap.h"
#include "platform/win_types.h"

namespace lv::keyboard {

// The bytes of the local block `block`: LocalSize(block) of them; empty for 0 or a block that
// is not live.
std::span<uint8_t> local_bytes(NEARPTR block);
// `count` bytes at the block, for records whose size the library knows (entry arrays, key
// data); empty when they would run past the end of the heap. Cheap: no walk of the heap.
std::span<uint8_t> local_bytes(NEARPTR block, size_t count);

// A copy of `bytes` (key data) in a new fixed local block: `*block` gets it, or 0 for no
// bytes. False, after the out-of-memory box, when memory runs out.
bool copy_to_local(std::span<const uint8_t> bytes, NEARPTR* block);

}  // namespace lv::keyboard
