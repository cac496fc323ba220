#pragma once
// The library's local heap: one bounded arena of LOCAL_HEAP_SIZE bytes in the library's data
// segment, shared by every client program. Blocks are addressed by 16-bit offsets ("near
// pointers") into the arena, so records can link to each other by NEARPTR exactly as the
// library's lists do; local_ptr() turns an offset into a native pointer for C++ code.
//
// Layout: the arena is a run of blocks, each a 4-byte header followed by its data.
//   offset 0  WORD  size of the whole block including the header, a multiple of 4
//   offset 2  WORD  state: LOCAL_BLOCK_FREE or LOCAL_BLOCK_USED, plus the size asked for
// The handle of a block is the offset of its data (header + 4), so no handle is 0 and every
// handle is a multiple of 4. Headers count against the bound: the heap is full when no free
// block holds header + rounded size, never earlier and never later.
//
// Blocks never move: LMEM_MOVEABLE is accepted and means the same as LMEM_FIXED, and a
// handle is also the block's near pointer (LocalLock gives it back unchanged). LocalReAlloc
// grows in place when the following block is free and big enough; otherwise it moves the
// block only when its flags hold LMEM_MOVEABLE: a fixed block never moves unless its
// caller allows it.
#include <cstddef>
#include <cstdint>

#include "platform/kernel/fault_countdown.h"
#include "platform/win_types.h"

inline constexpr WORD LMEM_FIXED = 0x0000;
inline constexpr WORD LMEM_MOVEABLE = 0x0002;
inline constexpr WORD LMEM_ZEROINIT = 0x0040;

inline constexpr WORD LPTR = LMEM_FIXED | LMEM_ZEROINIT;

// The size of the library's local heap, as its module header gives it.
inline constexpr WORD LOCAL_HEAP_SIZE = 12288;
inline constexpr WORD LOCAL_BLOCK_HEADER = 4;

// Allocates `bytes` (0 allowed: a block of no data) and returns its handle, or 0 when the heap
// has no free block large enough or a test fault says so. LMEM_ZEROINIT clears the data;
// without it the data holds a fill pattern (0xCC), so code that reads before writing shows.
HLOCAL LocalAlloc(WORD flags, WORD bytes);
// Frees a block; returns 0 on success, or the handle itself when it is not a live block
// (0, a freed block, an offset inside a block): the heap is left unchanged then.
HLOCAL LocalFree(HLOCAL block);
// Changes a block's size, keeping its data (up to the smaller size; new bytes are zero with
// LMEM_ZEROINIT in `flags`, else the fill pattern). Returns the block's handle (the same one
// unless it moved, which needs LMEM_MOVEABLE in `flags`), or 0 when it cannot grow, the handle
// is not live, or a test fault says so; on 0 the block is unchanged.
HLOCAL LocalReAlloc(HLOCAL block, WORD bytes, WORD flags);
// The size asked for at the last LocalAlloc/LocalReAlloc of a live block; 0 for anything else.
WORD LocalSize(HLOCAL block);
// Blocks never move, so these only check the handle: LocalLock returns the block's native
// pointer (null when it is not live); LocalUnlock returns FALSE16.
char* LocalLock(HLOCAL block);
BOOL LocalUnlock(HLOCAL block);
// Returns the size of the largest block LocalAlloc could give now (the heap never moves
// blocks, so `min_free` is only compared: the answer is the same whatever it is).
WORD LocalCompact(WORD min_free);

// Sets up an empty heap of `size` bytes (at most LOCAL_HEAP_SIZE, rounded down to a multiple
// of 4), as the library's entry routine does with the size from its module header. Every
// earlier block is gone. Returns FALSE16 when size is below one block header.
BOOL LocalInit(WORD size);

namespace lv::kernel {

// The native address of a near pointer into the library's data segment; null for 0 or for an
// offset outside the arena. Pointers stay valid until the block is freed or the heap reset.
void* local_ptr(NEARPTR offset);
// The near pointer of a native address inside the arena; 0 for an address outside it.
NEARPTR local_offset(const void* address);

// What the heap looks like now.
struct LocalHeapStats {
    WORD size = 0;        // arena size
    WORD used_bytes = 0;  // bytes of used blocks, headers included
    WORD used_blocks = 0;
    WORD largest_free = 0;  // largest data size LocalAlloc could give
    WORD high_water = 0;    // highest used_bytes since the last reset
};
LocalHeapStats local_heap_stats();

// Walks the heap from its first block and checks it: every header's size is a multiple of 4,
// at least the header and inside the arena, blocks end exactly at the arena's end, no two free
// blocks are neighbours (frees merge), and each used block's asked size fits its block.
// Returns true when the heap is whole; tests call it after every fault run.
bool local_heap_check();

// Test control: the n-th allocation from now fails (n = 1: the very next one); allocations
// are LocalAlloc and every LocalReAlloc. With Persistent every allocation from the n-th on
// fails until the next call or reset. n = 0 turns faults off.
using HeapFault = FaultMode;
void local_heap_fail_after(unsigned n, HeapFault mode = HeapFault::Once);
// Whether an allocation has failed by that control since the last local_heap_fail_after.
bool local_heap_fault_fired();
// Empties the heap to LOCAL_HEAP_SIZE bytes, clears the high-water mark and any fault.
void local_heap_reset();

}  // namespace lv::kernel
