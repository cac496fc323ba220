#pragma once
// The store's view of DISKINFO.LV: 128-byte blocks read and written by number. The operations
// see the file only through this interface, so the same code runs on a DOS file handle (the
// library), on memory (tests, the fuzzer, the benchmark's yardstick) and through a decorator
// that cuts the write sequence short (the interrupted-change tests).
#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "platform/result.h"

namespace lv::infostore {

// What an operation has read of the allocation map's chain through one file (block_alloc.h):
// the bytes of map blocks 0 to n - 1, in chain order, checked link by link. A file that keeps it
// updates it after every write it makes and drops it after a write that fails, so it always
// holds what the file does; the allocator then walks the chain once an operation instead of at
// every allocation.
struct MapKnowledge {
    std::vector<std::array<uint8_t, 128>> blocks;

    // After a write the file has taken: the known map blocks it covers take its bytes.
    void keep_written(uint16_t block, std::span<const uint8_t> in);
    void forget() { blocks.clear(); }
};

// The folder list of a file as a whole walk of it found it (info_store.cpp builds and reads
// it): each path's first record in list order, sorted by path in lstrcmp's order, and the last
// record. A file that keeps it drops it at a write to the header or to any record of the list
// (the only writes that change the list's shape or its paths), or at a write that fails.
struct FolderIndex {
    bool known = false;
    std::vector<std::pair<std::string, uint16_t>> by_path;
    uint16_t last = 0;
    std::vector<bool> listed;  // by block: a record of the list

    // After a write the file has taken (or tried): drops the index when the write touched it.
    void keep_written(uint16_t block, size_t bytes);
    void forget() {
        known = false;
        by_path.clear();
        listed.clear();
    }
};

class BlockFile {
public:
    virtual ~BlockFile() = default;
    // Reads up to out.size() bytes from offset 128 * block; returns the bytes read, fewer at
    // the end of the file (out keeps what it held beyond them). Fails only on an I/O error.
    virtual Result<size_t> read(uint16_t block, std::span<uint8_t> out) = 0;
    // Writes `in` at offset 128 * block, growing the file (a gap reads as zeros). Fails, with
    // the file as it was or with part of `in` written, when the disk refuses or fills.
    virtual Result<void> write(uint16_t block, std::span<const uint8_t> in) = 0;
    // The file's length in bytes.
    virtual Result<uint32_t> size() = 0;
    // All of the file's bytes when it is held in memory as a whole, else null. Valid until the
    // next write.
    virtual const std::vector<uint8_t>* in_memory() { return nullptr; }
    // What this file keeps of the map chain, or null when it keeps nothing.
    virtual MapKnowledge* map_knowledge() { return nullptr; }
    // What this file keeps of the folder list, or null when it keeps nothing.
    virtual FolderIndex* folder_index() { return nullptr; }
};

// A store file in memory.
class MemoryBlockFile final : public BlockFile {
public:
    MemoryBlockFile() = default;
    explicit MemoryBlockFile(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}

    Result<size_t> read(uint16_t block, std::span<uint8_t> out) override;
    Result<void> write(uint16_t block, std::span<const uint8_t> in) override;
    Result<uint32_t> size() override { return static_cast<uint32_t>(m_bytes.size()); }
    const std::vector<uint8_t>* in_memory() override { return &m_bytes; }

    std::vector<uint8_t>& bytes() { return m_bytes; }
    const std::vector<uint8_t>& bytes() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

// Another store file read whole into memory, for a change: the change's check and walk read
// from memory instead of block by block, and every write goes to the file first and, once the
// file has taken it, into the copy, so the copy stays what the file holds. After a write that
// fails (it may have written part of its bytes) or one that leaves a gap of more than a few
// blocks past the old end, the copy is given up and every later access goes to the file. The
// copy lives for one operation only: between calls another program may change the file, and
// an operation that lets other programs run (a message box) reads the copy anew after it.
class SnapshotBlockFile final : public BlockFile {
public:
    // Reads all of `inner` (up to the last byte a block number reaches) in pieces of 256 blocks.
    static Result<std::unique_ptr<SnapshotBlockFile>> take(BlockFile& inner);
    ~SnapshotBlockFile() override;
    SnapshotBlockFile(const SnapshotBlockFile&) = delete;
    SnapshotBlockFile& operator=(const SnapshotBlockFile&) = delete;

    Result<size_t> read(uint16_t block, std::span<uint8_t> out) override;
    Result<void> write(uint16_t block, std::span<const uint8_t> in) override;
    Result<uint32_t> size() override;
    const std::vector<uint8_t>* in_memory() override;

    // False once the copy has been given up.
    bool holds_copy() const { return !m_given_up; }
    // Reads the file into the copy anew, for a caller that let another program run (which may
    // have written); when that fails the copy is given up.
    Result<void> reload();

private:
    explicit SnapshotBlockFile(BlockFile& inner) : m_inner(inner) {}

    BlockFile& m_inner;
    MemoryBlockFile m_copy;
    uint32_t m_size = 0;  // the file's length
    bool m_given_up = false;
};

// Passes reads through and lets the first `allowed` writes through; every later write fails
// with WriteFault and changes nothing, as if the machine had stopped after write `allowed`.
class CutWritesBlockFile final : public BlockFile {
public:
    CutWritesBlockFile(BlockFile& inner, size_t allowed) : m_inner(inner), m_allowed(allowed) {}

    Result<size_t> read(uint16_t block, std::span<uint8_t> out) override { return m_inner.read(block, out); }
    Result<void> write(uint16_t block, std::span<const uint8_t> in) override;
    Result<uint32_t> size() override { return m_inner.size(); }

    // Writes attempted so far, the refused ones included.
    size_t attempted() const { return m_attempted; }
    bool cut() const { return m_attempted > m_allowed; }

private:
    BlockFile& m_inner;
    size_t m_allowed;
    size_t m_attempted = 0;
};

}  // namespace lv::infostore
