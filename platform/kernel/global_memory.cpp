// Global memory: a table of blocks behind 16-bit handles. Block data is native memory; a move
// is a fresh allocation, a copy and a release of the old data, so that a pointer kept across
// an unlock points at freed memory and the sanitizer build reports its use.
#include "platform/kernel/global_memory.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <vector>

namespace {

// Handles: HANDLE_BASE + 8 * slot, so they are never 0, never small near pointers, and a
// wrong value (a local handle, an offset) is refused rather than taken for a block.
constexpr WORD HANDLE_BASE = 0x4006;
constexpr WORD HANDLE_STEP = 8;
constexpr size_t SLOT_COUNT = (0xFFFEu - HANDLE_BASE) / HANDLE_STEP + 1;
constexpr uint8_t FILL_BYTE = 0xCC;

struct Block {
    bool live = false;
    bool moveable = false;
    int locks = 0;
    DWORD size = 0;
    size_t live_at = 0;  // its place in Pool::live
    std::unique_ptr<uint8_t[]> data;
};

struct Pool {
    std::vector<Block> slots;
    std::vector<size_t> live;  // the slots of the live blocks, in no order
    size_t next_slot = 0;
    DWORD used = 0;
    DWORD limit = GLOBAL_MEMORY_DEFAULT_LIMIT;
    lv::kernel::FaultCountdown fault;
    std::map<WORD, int> segment_locks;
};

Pool& pool() {
    static Pool p;
    return p;
}

Block* find(HGLOBAL handle) {
    if (handle < HANDLE_BASE || (handle - HANDLE_BASE) % HANDLE_STEP != 0)
        return nullptr;
    size_t slot = (handle - HANDLE_BASE) / HANDLE_STEP;
    auto& slots = pool().slots;
    if (slot >= slots.size() || !slots[slot].live)
        return nullptr;
    return &slots[slot];
}

bool fault_hits() { return pool().fault.hits(); }

// Fresh block data, uncleared: GlobalAlloc and GlobalReAlloc fill what is new themselves.
std::unique_ptr<uint8_t[]> new_data(DWORD size) { return std::make_unique_for_overwrite<uint8_t[]>(size); }

// Moves a block's data to fresh memory of `size` bytes, keeping what fits.
void move_block(Block& b, DWORD size) {
    auto data = new_data(size);
    std::memcpy(data.get(), b.data.get(), std::min(size, b.size));
    b.data = std::move(data);
}

// Finds a free slot, starting after the last one handed out so a freed handle is not at once
// given to someone else.
int free_slot() {
    Pool& p = pool();
    if (p.slots.size() < SLOT_COUNT) {
        p.slots.emplace_back();
        return static_cast<int>(p.slots.size() - 1);
    }
    for (size_t i = 0; i < SLOT_COUNT; ++i) {
        size_t slot = (p.next_slot + i) % SLOT_COUNT;
        if (!p.slots[slot].live) {
            p.next_slot = slot + 1;
            return static_cast<int>(slot);
        }
    }
    return -1;
}

}  // namespace

HGLOBAL GlobalAlloc(WORD flags, DWORD bytes) {
    Pool& p = pool();
    if (bytes == 0 || bytes > GLOBAL_BLOCK_MAX || bytes > p.limit - std::min(p.used, p.limit) || fault_hits())
        return 0;
    int slot = free_slot();
    if (slot < 0)
        return 0;
    Block& b = p.slots[static_cast<size_t>(slot)];
    b.live = true;
    b.moveable = (flags & GMEM_MOVEABLE) != 0;
    b.locks = 0;
    b.size = bytes;
    b.data = new_data(bytes);
    std::memset(b.data.get(), (flags & GMEM_ZEROINIT) ? 0 : FILL_BYTE, bytes);
    b.live_at = p.live.size();
    p.live.push_back(static_cast<size_t>(slot));
    p.used += bytes;
    return static_cast<HGLOBAL>(HANDLE_BASE + HANDLE_STEP * slot);
}

char* GlobalLock(HGLOBAL handle) {
    Block* b = find(handle);
    if (b == nullptr)
        return nullptr;
    ++b->locks;
    return reinterpret_cast<char*>(b->data.get());
}

BOOL GlobalUnlock(HGLOBAL handle) {
    Block* b = find(handle);
    if (b == nullptr)
        return FALSE16;
    if (b->locks > 0)
        --b->locks;
    return b->locks > 0 ? TRUE16 : FALSE16;
}

HGLOBAL GlobalFree(HGLOBAL handle) {
    Block* b = find(handle);
    if (b == nullptr)
        return handle;
    Pool& p = pool();
    p.used -= b->size;
    size_t last = p.live.back();
    p.live[b->live_at] = last;
    p.slots[last].live_at = b->live_at;
    p.live.pop_back();
    *b = Block{};
    return 0;
}

HGLOBAL GlobalReAlloc(HGLOBAL handle, DWORD bytes, WORD flags) {
    Block* b = find(handle);
    Pool& p = pool();
    if (b == nullptr || bytes == 0 || bytes > GLOBAL_BLOCK_MAX)
        return 0;
    if (bytes > b->size && bytes - b->size > p.limit - std::min(p.used, p.limit))
        return 0;
    bool may_move = b->moveable && b->locks == 0;
    if ((bytes > b->size && !may_move) || fault_hits())
        return 0;
    DWORD old = b->size;
    if (may_move)
        move_block(*b, bytes);
    if (bytes > old)
        std::memset(b->data.get() + old, (flags & GMEM_ZEROINIT) ? 0 : FILL_BYTE, bytes - old);
    p.used = p.used - old + bytes;
    b->size = bytes;
    return handle;
}

DWORD GlobalSize(HGLOBAL handle) {
    Block* b = find(handle);
    return b == nullptr ? 0 : b->size;
}

DWORD GlobalCompact(DWORD) {
    Pool& p = pool();
    for (size_t slot : p.live)
        if (Block& b = p.slots[slot]; b.moveable && b.locks == 0)
            move_block(b, b.size);
    return std::min<DWORD>(p.limit - std::min(p.used, p.limit), GLOBAL_BLOCK_MAX);
}

HANDLE LockSegment(WORD segment) {
    ++pool().segment_locks[segment];
    return segment;
}

HANDLE UnlockSegment(WORD segment) {
    auto& locks = pool().segment_locks;
    auto it = locks.find(segment);
    if (it != locks.end() && --it->second <= 0)
        locks.erase(it);
    return segment;
}

namespace lv::kernel {

GlobalMemoryStats global_memory_stats() {
    GlobalMemoryStats stats;
    const Pool& p = pool();
    for (size_t slot : p.live) {
        ++stats.live_blocks;
        if (p.slots[slot].locks > 0)
            ++stats.locked_blocks;
    }
    stats.used_bytes = p.used;
    stats.limit = p.limit;
    return stats;
}

int global_lock_count(HGLOBAL handle) {
    Block* b = find(handle);
    return b == nullptr ? -1 : b->locks;
}

int segment_lock_count(WORD segment) {
    auto& locks = pool().segment_locks;
    auto it = locks.find(segment);
    return it == locks.end() ? 0 : it->second;
}

void global_memory_fail_after(unsigned n, GlobalFault mode) { pool().fault.arm(n, mode); }

void global_memory_set_limit(DWORD bytes) { pool().limit = bytes; }

void global_memory_reset() { pool() = Pool{}; }

}  // namespace lv::kernel
