// Memory-held store files and the write-cutting decorator.
#include "infostore/block_file.h"

#include <algorithm>
#include <cstring>

#include "infostore/store_layout.h"

namespace lv::infostore {

Result<size_t> MemoryBlockFile::read(uint16_t block, std::span<uint8_t> out) {
    size_t offset = static_cast<size_t>(block) * BLOCK_SIZE;
    if (offset >= m_bytes.size())
        return size_t{0};
    size_t count = std::min(out.size(), m_bytes.size() - offset);
    std::memcpy(out.data(), m_bytes.data() + offset, count);
    return count;
}

Result<void> MemoryBlockFile::write(uint16_t block, std::span<const uint8_t> in) {
    size_t offset = static_cast<size_t>(block) * BLOCK_SIZE;
    if (m_bytes.size() < offset + in.size())
        m_bytes.resize(offset + in.size(), 0);
    std::copy(in.begin(), in.end(), m_bytes.begin() + static_cast<std::ptrdiff_t>(offset));
    return {};
}

Result<void> CutWritesBlockFile::write(uint16_t block, std::span<const uint8_t> in) {
    if (++m_attempted > m_allowed)
        return Error(DosError::WriteFault);
    return m_inner.write(block, in);
}

}  // namespace lv::infostore
