#pragma once
// Scratch memory of the disk routines: a block of the library's local heap, freed when the
// object goes out of scope. Running out of local memory shows the library's out-of-memory box
// (through the checked allocator) and leaves the block empty, so the caller gives up with its
// failure result.
#include <cstddef>

#include "platform/win_types.h"

namespace lv::disk {

class LocalBlock {
public:
    // Allocates `bytes` from the local heap, zero-initialised; 0 bytes allocates nothing.
    explicit LocalBlock(WORD bytes);
    ~LocalBlock();
    LocalBlock(const LocalBlock&) = delete;
    LocalBlock& operator=(const LocalBlock&) = delete;

    // Null when the allocation failed.
    BYTE* data() const { return m_data; }
    size_t size() const { return m_data ? m_size : 0; }
    explicit operator bool() const { return m_data != nullptr; }

private:
    HLOCAL m_handle = 0;
    BYTE* m_data = nullptr;
    WORD m_size = 0;
};

}  // namespace lv::disk
