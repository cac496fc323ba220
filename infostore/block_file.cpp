// Memory-held store files and the write-cutting decorator.
#include "infostore/block_file.h"

#include <algorithm>
#include <cstring>

#include "infostore/store_layout.h"

namespace lv::infostore {

void MapKnowledge::keep_written(uint16_t block, std::span<const uint8_t> in) {
    const uint64_t from = static_cast<uint64_t>(block) * BLOCK_SIZE, to = from + in.size();
    for (size_t k = 0; k < blocks.size(); ++k) {
        const uint64_t at = static_cast<uint64_t>(k == 0 ? FIRST_MAP_BLOCK : BLOCKS_PER_MAP * k) * BLOCK_SIZE;
        if (at + MAP_SIZE <= from || at >= to)
            continue;
        if (at < from || at + MAP_SIZE > to) {
            forget();  // part of a map block: not worth piecing together
            return;
        }
        std::memcpy(blocks[k].data(), in.data() + (at - from), MAP_SIZE);
    }
}

void FolderIndex::keep_written(uint16_t block, size_t bytes) {
    if (!known)
        return;
    const size_t blocks = (bytes + BLOCK_SIZE - 1) / BLOCK_SIZE;
    for (size_t b = block; b < block + blocks && b < MAX_BLOCKS; ++b)
        if (b == 0 || (b < listed.size() && listed[b])) {
            forget();
            return;
        }
}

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

namespace {

constexpr size_t PIECE_BLOCKS = 256;   // 32 KB a read
constexpr size_t MAX_GAP_BLOCKS = 64;  // a write further past the end gives the copy up
constexpr uint64_t REACHABLE_BYTES = static_cast<uint64_t>(MAX_BLOCKS) * BLOCK_SIZE;

// The buffer of the last copy, kept for the next one: a copy is taken for every change, and a
// buffer of the size it needs already would otherwise be allocated and zeroed each time.
std::vector<uint8_t>& spare_buffer() {
    static std::vector<uint8_t> spare;
    return spare;
}

}  // namespace

Result<std::unique_ptr<SnapshotBlockFile>> SnapshotBlockFile::take(BlockFile& inner) {
    std::unique_ptr<SnapshotBlockFile> snapshot(new SnapshotBlockFile(inner));
    snapshot->m_copy.bytes().swap(spare_buffer());
    if (auto r = snapshot->reload(); !r)
        return Error(r.error());
    return snapshot;
}

SnapshotBlockFile::~SnapshotBlockFile() {
    if (m_copy.bytes().capacity() > spare_buffer().capacity())
        spare_buffer().swap(m_copy.bytes());
}

Result<void> SnapshotBlockFile::reload() {
    m_given_up = true;
    auto size = m_inner.size();
    if (!size)
        return Error(size.error());
    size_t wanted = static_cast<size_t>(std::min<uint64_t>(*size, REACHABLE_BYTES));
    std::vector<uint8_t>& bytes = m_copy.bytes();
    bytes.resize(wanted);
    for (size_t offset = 0; offset < wanted; offset += PIECE_BLOCKS * BLOCK_SIZE) {
        size_t count = std::min(wanted - offset, PIECE_BLOCKS * BLOCK_SIZE);
        auto got = m_inner.read(static_cast<uint16_t>(offset / BLOCK_SIZE), std::span(bytes).subspan(offset, count));
        if (!got)
            return Error(got.error());
        if (*got != count)
            return Error(DosError::ReadFault);  // shorter than its own length said
    }
    m_size = *size;
    m_given_up = false;
    return {};
}

Result<size_t> SnapshotBlockFile::read(uint16_t block, std::span<uint8_t> out) {
    uint64_t end = static_cast<uint64_t>(block) * BLOCK_SIZE + out.size();
    if (m_given_up || (end > m_copy.bytes().size() && m_copy.bytes().size() < m_size))
        return m_inner.read(block, out);  // past what was copied of a longer file
    return m_copy.read(block, out);
}

Result<void> SnapshotBlockFile::write(uint16_t block, std::span<const uint8_t> in) {
    auto wrote = m_inner.write(block, in);
    if (!wrote || m_given_up) {
        m_given_up = true;
        return wrote;
    }
    uint64_t offset = static_cast<uint64_t>(block) * BLOCK_SIZE;
    uint64_t end = offset + in.size();
    if (m_copy.bytes().size() != m_size || offset > m_size + MAX_GAP_BLOCKS * BLOCK_SIZE) {
        m_given_up = true;  // a longer file than was copied, or a long gap: read the file again
        return {};
    }
    if (offset > m_size) {
        // The file filled the gap between its old end and this write: copy what it put there,
        // from the start of the block the old end lies in.
        uint16_t first = static_cast<uint16_t>(m_size / BLOCK_SIZE);
        std::vector<uint8_t> gap(static_cast<size_t>(offset - uint64_t{first} * BLOCK_SIZE));
        auto got = m_inner.read(first, gap);
        if (!got || *got != gap.size()) {
            m_given_up = true;
            return {};
        }
        (void)m_copy.write(first, gap);
    }
    (void)m_copy.write(block, in);
    m_size = static_cast<uint32_t>(std::max<uint64_t>(m_size, end));
    return {};
}

Result<uint32_t> SnapshotBlockFile::size() {
    if (m_given_up)
        return m_inner.size();
    return m_size;
}

const std::vector<uint8_t>* SnapshotBlockFile::in_memory() {
    return !m_given_up && m_copy.bytes().size() == m_size ? &m_copy.bytes() : nullptr;
}

Result<void> CutWritesBlockFile::write(uint16_t block, std::span<const uint8_t> in) {
    if (++m_attempted > m_allowed)
        return Error(DosError::WriteFault);
    return m_inner.write(block, in);
}

}  // namespace lv::infostore
