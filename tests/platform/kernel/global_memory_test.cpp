/*
 * Exercises the global memory calls through their handles: a block is allocated, locked to get an
 * address, unlocked so that it may move, then resized or freed. Handles stay the same across moves
 * while addresses do not, so the tests compare the two separately. The pool, its size limit and
 * its fault setting are shared by all calls, which is why the fixture resets the pool around each
 * test. The lock count, the size and the pool's statistics serve as a second witness to what the
 * calls return.
 */
#include "platform/kernel/global_memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using namespace lv::kernel;

namespace {

class GlobalMemory : public ::testing::Test {
protected:
    void SetUp() override { global_memory_reset(); }
    void TearDown() override { global_memory_reset(); }
};

TEST_F(GlobalMemory, LockCountsPairAndDataSurvivesMoves) {
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 100);
    ASSERT_NE(h, 0);
    EXPECT_EQ(GlobalSize(h), 100u);
    char* p = GlobalLock(h);
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(p[99], 0);
    std::strcpy(p, "program name");
    EXPECT_EQ(GlobalLock(h), p) << "a locked block stays where it is";
    EXPECT_EQ(global_lock_count(h), 2);
    // Counts blocks, not locks: two locks on the one block still give 1.
    EXPECT_EQ(global_memory_stats().locked_blocks, 1);
    EXPECT_EQ(GlobalReAlloc(h, 200, GMEM_MOVEABLE), 0) << "a locked block cannot grow";
    // The result says whether the block is still locked: 2 to 1 gives TRUE16, 1 to 0 gives
    // FALSE16.
    EXPECT_EQ(GlobalUnlock(h), TRUE16);
    EXPECT_EQ(GlobalUnlock(h), FALSE16);
    EXPECT_EQ(GlobalUnlock(h), FALSE16) << "the count stays at 0";
    EXPECT_EQ(global_lock_count(h), 0);
    // Unlocked, it may move; the handle and the data stay.
    GlobalCompact(0);
    // GMEM_ZEROINIT has to clear the added bytes 100 to 199, which the look at q[150] samples.
    EXPECT_EQ(GlobalReAlloc(h, 200, GMEM_ZEROINIT), h);
    char* q = GlobalLock(h);
    EXPECT_STREQ(q, "program name");
    EXPECT_EQ(q[150], 0);
    EXPECT_EQ(GlobalSize(h), 200u);
    GlobalUnlock(h);
    // Success is 0 and refusal is the handle itself, so the second free of the same handle gives h
    // back.
    EXPECT_EQ(GlobalFree(h), 0);
    EXPECT_EQ(GlobalFree(h), h);
    EXPECT_EQ(GlobalLock(h), nullptr);
    EXPECT_EQ(GlobalSize(h), 0u);
}

// Blocks freed in any order leave the others to GlobalCompact: every unlocked movable block
// moves (its data with it), locked and fixed ones stay, and the counts follow the frees.
TEST_F(GlobalMemory, CompactMovesEveryUnlockedBlockWhateverWasFreed) {
    struct Held {
        HGLOBAL handle;
        bool moveable, locked, freed;
        uintptr_t at;
    };
    std::vector<Held> blocks;
    for (int i = 0; i < 60; ++i) {
        // The steps of 7 and 5 mix the cases: block 7 is fixed, 5 is locked, 35 is both and 2 is
        // free to move.
        bool moveable = i % 7 != 0;
        HGLOBAL h = GlobalAlloc(moveable ? GMEM_MOVEABLE : GMEM_FIXED, static_cast<DWORD>(16 + i));
        ASSERT_NE(h, 0);
        char* p = GlobalLock(h);
        std::memset(p, 'a' + i % 26, 16 + static_cast<size_t>(i));
        // The address is kept as a number because it is only compared later, when the block may
        // have left it.
        blocks.push_back({h, moveable, i % 5 == 0, false, reinterpret_cast<uintptr_t>(p)});
        if (!blocks.back().locked)
            GlobalUnlock(h);
    }
    // Takes blocks from the end, the start and the middle. Blocks 0 and 30 are locked and skipped,
    // so six go and 54 stay live, 12 of them locked.
    for (int i : {59, 0, 31, 3, 58, 17, 30, 1})
        if (!blocks[static_cast<size_t>(i)].locked) {
            ASSERT_EQ(GlobalFree(blocks[static_cast<size_t>(i)].handle), 0);
            blocks[static_cast<size_t>(i)].freed = true;
        }
    GlobalCompact(0);
    WORD live = 0, locked = 0;
    DWORD used = 0;
    for (size_t i = 0; i < blocks.size(); ++i) {
        const Held& b = blocks[i];
        if (b.freed) {
            EXPECT_EQ(GlobalLock(b.handle), nullptr) << i;
            continue;
        }
        ++live;
        locked = static_cast<WORD>(locked + (b.locked ? 1 : 0));
        // used_bytes is expected to be the sum of the sizes asked for, with no header or rounding
        // added.
        used += static_cast<DWORD>(16 + i);
        char* p = GlobalLock(b.handle);
        ASSERT_NE(p, nullptr) << i;
        // The address must differ exactly when the block could move. The lock taken here is undone
        // below, so a block held since the start goes from 1 to 2 and back, and the locked count
        // after the loop still holds.
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) != b.at, b.moveable && !b.locked) << "block " << i;
        EXPECT_EQ(std::string(p, 16 + i), std::string(16 + i, static_cast<char>('a' + i % 26))) << i;
        GlobalUnlock(b.handle);
    }
    EXPECT_EQ(global_memory_stats().live_blocks, live);
    EXPECT_EQ(global_memory_stats().locked_blocks, locked);
    EXPECT_EQ(global_memory_stats().used_bytes, used);
    // A block asked for without GMEM_ZEROINIT holds the fill pattern, not zeros.
    HGLOBAL fresh = GlobalAlloc(GMEM_MOVEABLE, 300);
    const char* f = GlobalLock(fresh);
    EXPECT_EQ(std::string(f, 300), std::string(300, '\xCC'));
}

TEST_F(GlobalMemory, FixedBlocksOnlyShrink) {
    HGLOBAL h = GlobalAlloc(GMEM_FIXED, 64);
    char* p = GlobalLock(h);
    GlobalUnlock(h);
    EXPECT_EQ(GlobalReAlloc(h, 128, 0), 0);
    EXPECT_EQ(GlobalReAlloc(h, 32, 0), h);
    EXPECT_EQ(GlobalLock(h), p);
    EXPECT_EQ(GlobalSize(h), 32u);
}

TEST_F(GlobalMemory, PoolLimitAndFaultsMakeAllocationsFail) {
    global_memory_set_limit(1000);
    HGLOBAL a = GlobalAlloc(GMEM_MOVEABLE, 600);
    ASSERT_NE(a, 0);
    // 600 + 401 is one byte over the limit of 1000, while 400 more fits exactly.
    EXPECT_EQ(GlobalAlloc(GMEM_MOVEABLE, 401), 0);
    EXPECT_EQ(GlobalCompact(0), 400u);
    HGLOBAL b = GlobalAlloc(GMEM_MOVEABLE, 400);
    ASSERT_NE(b, 0);
    EXPECT_NE(a, b);
    // Growing by one byte would need 1001 in all. The refusal must leave the old block and its
    // size intact.
    EXPECT_EQ(GlobalReAlloc(a, 601, 0), 0);
    EXPECT_EQ(GlobalSize(a), 600u);
    GlobalFree(b);
    const DWORD bad_sizes[] = {0, GLOBAL_BLOCK_MAX + 1};
    // Lifted first, so that the 1000-byte limit cannot be what refuses the bad sizes.
    global_memory_set_limit(GLOBAL_MEMORY_DEFAULT_LIMIT);
    for (DWORD size : bad_sizes)
        EXPECT_EQ(GlobalAlloc(0, size), 0) << size;

    // Only the second allocation from here fails; the third works again.
    global_memory_fail_after(2);
    EXPECT_NE(GlobalAlloc(0, 10), 0);
    EXPECT_EQ(GlobalAlloc(0, 10), 0);
    EXPECT_NE(GlobalAlloc(0, 10), 0);
    global_memory_fail_after(1, GlobalFault::Persistent);
    // Shrinking from 600 to 10 needs no more room, so the failure shows that reallocations meet
    // the fault too.
    EXPECT_EQ(GlobalReAlloc(a, 10, 0), 0);
    EXPECT_EQ(GlobalAlloc(0, 10), 0);
    global_memory_fail_after(0);
    EXPECT_NE(GlobalAlloc(0, 10), 0);
}

TEST_F(GlobalMemory, HandlesAreNotReusedAtOnceAndForeignValuesAreRefused) {
    HGLOBAL a = GlobalAlloc(0, 8);
    GlobalFree(a);
    HGLOBAL b = GlobalAlloc(0, 8);
    EXPECT_NE(a, b) << "a stale handle must not name a new block";
    const HGLOBAL foreign[] = {0, 4, static_cast<HGLOBAL>(b + 1), 0xFFFF};
    for (HGLOBAL h : foreign) {
        EXPECT_EQ(GlobalLock(h), nullptr) << h;
        // For 0 the refusal looks the same as success, so the live count after the loop confirms
        // that b was left alone.
        EXPECT_EQ(GlobalFree(h), h) << h;
    }
    EXPECT_EQ(global_memory_stats().live_blocks, 1);
}

// More blocks in one session than there are 16-bit numbers: every GlobalAlloc gives a handle,
// never that of a block still live, and a freed number comes back only after the other free ones.
TEST_F(GlobalMemory, AllocatesAndFreesMoreTimesThanThereAreHandles) {
    const HGLOBAL held = GlobalAlloc(GMEM_MOVEABLE, 16);
    ASSERT_NE(held, 0);
    HGLOBAL first = 0;
    int first_again = 0;
    // 70000 exceeds the 65536 values a 16-bit handle can take, so numbers must come round again.
    for (int i = 1; i <= 70000; ++i) {
        const HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, 16);
        ASSERT_TRUE(h != 0 && h != 0xFFFF && h != held) << "block " << i << " got " << h;
        if (first == 0)
            first = h;
        else if (h == first && first_again == 0)
            first_again = i;
        ASSERT_EQ(GlobalFree(h), 0);
    }
    EXPECT_GT(first_again, 6000) << "a freed number came back early";
    EXPECT_EQ(global_memory_stats().live_blocks, 1);
    EXPECT_NE(GlobalLock(held), nullptr);
}

TEST_F(GlobalMemory, SegmentLocksAreCounted) {
    EXPECT_EQ(LockSegment(0xFFFF), 0xFFFF);
    LockSegment(0xFFFF);
    EXPECT_EQ(segment_lock_count(0xFFFF), 2);
    UnlockSegment(0xFFFF);
    UnlockSegment(0xFFFF);
    // One unlock more than there were locks: the count must stop at 0.
    UnlockSegment(0xFFFF);
    EXPECT_EQ(segment_lock_count(0xFFFF), 0);
}

}  // namespace
