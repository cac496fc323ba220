#pragma once
// Global memory: blocks outside the library's data segment, named by 16-bit handles. A block
// is reached only between GlobalLock and GlobalUnlock; while its lock count is 0 the system
// may move it (GlobalReAlloc and GlobalCompact do move unlocked blocks here, so a pointer kept
// across an unlock is caught by the sanitizer build). Fixed blocks (no GMEM_MOVEABLE) never
// move while they live.
//
// The pool is bounded (GLOBAL_MEMORY_DEFAULT_LIMIT bytes of block data, a setting for tests)
// so that exhaustion is reachable; a test control fails the n-th allocation as well.
#include <cstdint>

#include "platform/kernel/fault_countdown.h"
#include "platform/win_types.h"

inline constexpr WORD GMEM_FIXED = 0x0000;
inline constexpr WORD GMEM_MOVEABLE = 0x0002;
inline constexpr WORD GMEM_ZEROINIT = 0x0040;
inline constexpr WORD GMEM_DISCARDABLE = 0x0100;  // accepted; blocks are never discarded

inline constexpr DWORD GLOBAL_MEMORY_DEFAULT_LIMIT = 512UL * 1024;
// The largest single block: one 64 KB segment, as far pointers into one block allow.
inline constexpr DWORD GLOBAL_BLOCK_MAX = 65536;

// Allocates a block of `bytes` (1 to GLOBAL_BLOCK_MAX) and returns its handle, or 0 when the
// pool cannot hold it, the size is 0 or too large, or a test fault says so. GMEM_ZEROINIT
// clears it; otherwise the data holds a fill pattern (0xCC).
HGLOBAL GlobalAlloc(WORD flags, DWORD bytes);
// Returns the block's data and adds one to its lock count; null for a handle that is not live.
char* GlobalLock(HGLOBAL block);
// Takes one from the lock count (never below 0); returns TRUE16 while the block stays locked,
// FALSE16 when it is now unlocked or the handle is not live.
BOOL GlobalUnlock(HGLOBAL block);
// Frees a block, locked or not; returns 0 on success, the handle when it is not live.
HGLOBAL GlobalFree(HGLOBAL block);
// Changes the size, keeping the data up to the smaller size (new bytes zero with GMEM_ZEROINIT
// in `flags`). A locked block, or a fixed one, may not move: it can then only shrink or stay.
// Returns the handle (handles never change), or 0 when it cannot, leaving the block unchanged.
HGLOBAL GlobalReAlloc(HGLOBAL block, DWORD bytes, WORD flags);
// The block's size in bytes; 0 for a handle that is not live.
DWORD GlobalSize(HGLOBAL block);
// Moves every unlocked movable block and returns the largest block GlobalAlloc could give now.
DWORD GlobalCompact(DWORD min_free);
// Bookkeeping of segment locks (the library locks its data segment, -1, around work with far
// pointers into it); LockSegment returns the segment, UnlockSegment the segment too.
HANDLE LockSegment(WORD segment);
HANDLE UnlockSegment(WORD segment);

namespace lv::kernel {

struct GlobalMemoryStats {
    WORD live_blocks = 0;
    WORD locked_blocks = 0;  // live blocks with a lock count above 0
    DWORD used_bytes = 0;
    DWORD limit = 0;
};
GlobalMemoryStats global_memory_stats();
// The current lock count of a live block; -1 for a handle that is not live.
int global_lock_count(HGLOBAL block);
// The current lock count of a segment (LockSegment minus UnlockSegment, never below 0).
int segment_lock_count(WORD segment);

// Test controls: the n-th GlobalAlloc or GlobalReAlloc from now fails (n = 1: the next one);
// Persistent: all from the n-th on. n = 0 turns faults off.
using GlobalFault = FaultMode;
void global_memory_fail_after(unsigned n, GlobalFault mode = GlobalFault::Once);
void global_memory_set_limit(DWORD bytes);
// Frees every block, restores the default limit, clears faults and segment locks.
void global_memory_reset();

}  // namespace lv::kernel
