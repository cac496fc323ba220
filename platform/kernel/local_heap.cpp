// The local heap: a first-fit arena of blocks with 4-byte headers (see local_heap.h for the
// layout). The arena is small (12 KB, at most 3,072 blocks), so every call simply walks it
// from the first block; that keeps one source of truth, the headers, and no side tables that
// could disagree with them.
#include "platform/kernel/local_heap.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr WORD BLOCK_USED = 0x8000;
constexpr WORD ASKED_MASK = 0x7FFF;
constexpr WORD MIN_BLOCK = LOCAL_BLOCK_HEADER + 4;
constexpr uint8_t FILL_BYTE = 0xCC;

alignas(16) uint8_t g_arena[LOCAL_HEAP_SIZE];
WORD g_size = 0;  // 0 until the heap is first used or set up
WORD g_used = 0;
WORD g_high_water = 0;
lv::kernel::FaultCountdown g_fault;

// A header's two words, little-endian; 0 for a header that would not lie wholly inside the
// arena. Every walk reads a header or two per block, so these stay small enough to inline.
WORD header_word(uint32_t at) {
    if (at + 2 > g_size)
        return 0;
    return static_cast<WORD>(g_arena[at] | (g_arena[at + 1] << 8));
}
// A header's two words at once for the walks; a size of 0 (a broken header) when the header
// would not lie wholly inside the arena.
struct Header {
    WORD size;
    WORD state;
};
Header header_at(uint32_t at) {
    if (at + LOCAL_BLOCK_HEADER > g_size)
        return {0, 0};
    const uint8_t* p = g_arena + at;
    return {static_cast<WORD>(p[0] | (p[1] << 8)), static_cast<WORD>(p[2] | (p[3] << 8))};
}
WORD block_size(WORD at) { return header_word(at); }
WORD block_state(WORD at) { return header_word(static_cast<uint32_t>(at) + 2); }
bool is_used(WORD at) { return (block_state(at) & BLOCK_USED) != 0; }
void set_header(WORD at, WORD size, WORD state) {
    if (static_cast<uint32_t>(at) + LOCAL_BLOCK_HEADER > g_size)
        return;
    g_arena[at] = static_cast<uint8_t>(size);
    g_arena[at + 1] = static_cast<uint8_t>(size >> 8);
    g_arena[at + 2] = static_cast<uint8_t>(state);
    g_arena[at + 3] = static_cast<uint8_t>(state >> 8);
}

void set_up(WORD size) {
    g_size = static_cast<WORD>(size & ~3u);
    g_used = 0;
    g_high_water = 0;
    std::memset(g_arena, 0, sizeof g_arena);
    set_header(0, g_size, 0);
}

void ensure_set_up() {
    if (g_size == 0)
        set_up(LOCAL_HEAP_SIZE);
}

void add_used(int delta) {
    g_used = static_cast<WORD>(g_used + delta);
    g_high_water = std::max(g_high_water, g_used);
}

bool fault_hits() { return g_fault.hits(); }

// The block size that holds `bytes` of data: header plus data rounded up to 4, at least 8.
uint32_t needed_size(WORD bytes) {
    uint32_t data = (static_cast<uint32_t>(bytes) + 3u) & ~3u;
    return LOCAL_BLOCK_HEADER + std::max<uint32_t>(data, 4);
}

// The header offset of the live block whose handle is `handle`, or -1; `prev` receives the
// header offset of the block before it (-1 for the first).
int find_block(HLOCAL handle, int* prev = nullptr) {
    ensure_set_up();
    int before = -1;
    for (uint32_t at = 0; at < g_size;) {
        Header h = header_at(at);
        if (h.size < MIN_BLOCK)
            return -1;  // a broken header: refuse rather than walk into the weeds
        if (at + LOCAL_BLOCK_HEADER == handle) {
            if ((h.state & BLOCK_USED) == 0)
                return -1;
            if (prev != nullptr)
                *prev = before;
            return static_cast<int>(at);
        }
        if (at + LOCAL_BLOCK_HEADER > handle)
            return -1;
        before = static_cast<int>(at);
        at += h.size;
    }
    return -1;
}

// Cuts the free tail off a used block at `at` so that it keeps `keep` bytes, when the tail
// is big enough to be a block; the tail merges with a free block after it.
void split_tail(WORD at, uint32_t keep) {
    WORD size = block_size(at);
    if (size < keep + MIN_BLOCK)
        return;
    WORD tail = static_cast<WORD>(at + keep);
    WORD tail_size = static_cast<WORD>(size - keep);
    uint32_t after = static_cast<uint32_t>(tail) + tail_size;
    if (after < g_size && !is_used(static_cast<WORD>(after)))
        tail_size = static_cast<WORD>(tail_size + block_size(static_cast<WORD>(after)));
    set_header(at, static_cast<WORD>(keep), block_state(at));
    set_header(tail, tail_size, 0);
}

void fill_data(WORD from, WORD to, WORD flags) {
    if (to > from)
        std::memset(g_arena + from, (flags & LMEM_ZEROINIT) ? 0 : FILL_BYTE, to - from);
}

// First-fit allocation without the fault check.
HLOCAL allocate(WORD flags, WORD bytes) {
    uint32_t need = needed_size(bytes);
    for (uint32_t at = 0; at < g_size;) {
        Header h = header_at(at);
        if (h.size < MIN_BLOCK)
            return 0;
        if (h.size >= need && (h.state & BLOCK_USED) == 0) {
            WORD block = static_cast<WORD>(at);
            set_header(block, h.size, static_cast<WORD>(BLOCK_USED | bytes));
            split_tail(block, need);
            add_used(block_size(block));
            WORD data = static_cast<WORD>(block + LOCAL_BLOCK_HEADER);
            fill_data(data, static_cast<WORD>(data + bytes), flags);
            return data;
        }
        at += h.size;
    }
    return 0;
}

void release(WORD at, int prev) {
    WORD size = block_size(at);
    add_used(-static_cast<int>(size));
    uint32_t after = static_cast<uint32_t>(at) + size;
    if (after < g_size && !is_used(static_cast<WORD>(after)))
        size = static_cast<WORD>(size + block_size(static_cast<WORD>(after)));
    if (prev >= 0 && !is_used(static_cast<WORD>(prev))) {
        WORD p = static_cast<WORD>(prev);
        set_header(p, static_cast<WORD>(block_size(p) + size), 0);
    } else {
        set_header(at, size, 0);
    }
}

}  // namespace

HLOCAL LocalAlloc(WORD flags, WORD bytes) {
    ensure_set_up();
    if (bytes > ASKED_MASK || fault_hits())
        return 0;
    return allocate(flags, bytes);
}

HLOCAL LocalFree(HLOCAL block) {
    int prev = -1;
    int at = find_block(block, &prev);
    if (at < 0)
        return block;
    release(static_cast<WORD>(at), prev);
    return 0;
}

HLOCAL LocalReAlloc(HLOCAL block, WORD bytes, WORD flags) {
    int prev = -1;
    int found = find_block(block, &prev);
    if (found < 0 || bytes > ASKED_MASK || fault_hits())
        return 0;
    WORD at = static_cast<WORD>(found);
    WORD old_asked = block_state(at) & ASKED_MASK;
    uint32_t need = needed_size(bytes);
    WORD size = block_size(at);
    uint32_t after = static_cast<uint32_t>(at) + size;
    uint32_t room = size;
    if (after < g_size && !is_used(static_cast<WORD>(after)))
        room += block_size(static_cast<WORD>(after));

    if (need <= room) {
        // In place: take the free neighbour if needed, then give back what is not needed.
        add_used(-static_cast<int>(size));
        set_header(at, static_cast<WORD>(room), static_cast<WORD>(BLOCK_USED | bytes));
        split_tail(at, need);
        add_used(block_size(at));
        fill_data(static_cast<WORD>(block + old_asked), static_cast<WORD>(block + bytes), flags);
        return block;
    }
    if ((flags & LMEM_MOVEABLE) == 0)
        return 0;
    HLOCAL moved = allocate(flags, bytes);
    if (moved == 0)
        return 0;
    std::memcpy(g_arena + moved, g_arena + block, std::min(old_asked, bytes));
    LocalFree(block);
    return moved;
}

WORD LocalSize(HLOCAL block) {
    int at = find_block(block);
    return at < 0 ? 0 : static_cast<WORD>(block_state(static_cast<WORD>(at)) & ASKED_MASK);
}

char* LocalLock(HLOCAL block) { return find_block(block) < 0 ? nullptr : reinterpret_cast<char*>(g_arena + block); }

BOOL LocalUnlock(HLOCAL) { return FALSE16; }

WORD LocalCompact(WORD) { return lv::kernel::local_heap_stats().largest_free; }

BOOL LocalInit(WORD size) {
    if (size < MIN_BLOCK)
        return FALSE16;
    set_up(std::min(size, LOCAL_HEAP_SIZE));
    g_fault.disarm();
    return TRUE16;
}

namespace lv::kernel {

void* local_ptr(NEARPTR offset) {
    ensure_set_up();
    if (offset < LOCAL_BLOCK_HEADER || offset >= g_size)
        return nullptr;
    return g_arena + offset;
}

NEARPTR local_offset(const void* address) {
    ensure_set_up();
    auto p = reinterpret_cast<uintptr_t>(address);
    auto base = reinterpret_cast<uintptr_t>(g_arena);
    if (p < base + LOCAL_BLOCK_HEADER || p >= base + g_size)
        return 0;
    return static_cast<NEARPTR>(p - base);
}

LocalHeapStats local_heap_stats() {
    ensure_set_up();
    LocalHeapStats stats;
    stats.size = g_size;
    stats.used_bytes = g_used;
    stats.high_water = g_high_water;
    for (uint32_t at = 0; at < g_size;) {
        WORD size = block_size(static_cast<WORD>(at));
        if (size < MIN_BLOCK)
            break;
        if (is_used(static_cast<WORD>(at)))
            ++stats.used_blocks;
        else
            stats.largest_free = std::max<WORD>(stats.largest_free, static_cast<WORD>(size - LOCAL_BLOCK_HEADER));
        at += size;
    }
    return stats;
}

bool local_heap_check() {
    ensure_set_up();
    uint32_t at = 0;
    uint32_t used = 0;
    bool previous_free = false;
    while (at < g_size) {
        WORD size = block_size(static_cast<WORD>(at));
        WORD state = block_state(static_cast<WORD>(at));
        if (size < MIN_BLOCK || size % 4 != 0 || at + size > g_size)
            return false;
        bool used_block = (state & BLOCK_USED) != 0;
        if (used_block) {
            if (needed_size(state & ASKED_MASK) > size)
                return false;
            used += size;
        } else {
            if (state != 0 || previous_free)
                return false;
        }
        previous_free = !used_block;
        at += size;
    }
    return at == g_size && used == g_used;
}

void local_heap_fail_after(unsigned n, HeapFault mode) { g_fault.arm(n, mode); }

bool local_heap_fault_fired() { return g_fault.fired(); }

void local_heap_reset() {
    set_up(LOCAL_HEAP_SIZE);
    g_fault.disarm();
}

}  // namespace lv::kernel
