#include "platform/kernel/local_heap.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <random>
#include <vector>

using namespace lv::kernel;

namespace {

class LocalHeap : public ::testing::Test {
protected:
    void SetUp() override { local_heap_reset(); }
    void TearDown() override {
        EXPECT_TRUE(local_heap_check());
        local_heap_reset();
    }
};

TEST_F(LocalHeap, ExhaustionHappensExactlyAtTheBoundWithHeadersCounted) {
    // 12,288 bytes hold 768 blocks of 12 data bytes (4 header + 12 = 16 bytes each), no more.
    std::vector<HLOCAL> blocks;
    while (HLOCAL h = LocalAlloc(LMEM_FIXED, 12))
        blocks.push_back(h);
    EXPECT_EQ(blocks.size(), LOCAL_HEAP_SIZE / 16u);
    EXPECT_EQ(local_heap_stats().used_bytes, LOCAL_HEAP_SIZE);
    EXPECT_EQ(local_heap_stats().largest_free, 0);
    EXPECT_EQ(LocalAlloc(LMEM_FIXED, 1), 0);
    // One free block in the middle makes room for exactly its own size, not more.
    EXPECT_EQ(LocalFree(blocks[100]), 0);
    EXPECT_EQ(LocalAlloc(LMEM_FIXED, 13), 0);
    EXPECT_EQ(LocalAlloc(LMEM_FIXED, 12), blocks[100]);
    // The largest single block is the arena less one header.
    local_heap_reset();
    EXPECT_EQ(LocalAlloc(LMEM_FIXED, LOCAL_HEAP_SIZE - LOCAL_BLOCK_HEADER + 1), 0);
    EXPECT_NE(LocalAlloc(LMEM_FIXED, LOCAL_HEAP_SIZE - LOCAL_BLOCK_HEADER), 0);
}

TEST_F(LocalHeap, BlocksAreDistinctAlignedNearPointersThatKeepTheirData) {
    HLOCAL a = LocalAlloc(LMEM_FIXED, 10);
    HLOCAL b = LocalAlloc(LMEM_ZEROINIT, 20);
    ASSERT_NE(a, 0);
    ASSERT_NE(b, 0);
    EXPECT_EQ(a % 4, 0);
    EXPECT_EQ(b % 4, 0);
    EXPECT_GE(b, a + 10);
    EXPECT_EQ(LocalSize(a), 10);
    EXPECT_EQ(LocalSize(b), 20);
    auto* pa = static_cast<char*>(local_ptr(a));
    auto* pb = static_cast<char*>(local_ptr(b));
    EXPECT_EQ(static_cast<uint8_t>(pa[0]), 0xCC) << "a block without LMEM_ZEROINIT is not cleared";
    for (int i = 0; i < 20; ++i)
        EXPECT_EQ(pb[i], 0);
    std::memcpy(pa, "near data", 10);
    EXPECT_EQ(local_offset(pa + 5), a + 5);
    EXPECT_STREQ(static_cast<char*>(local_ptr(a)), "near data");
    EXPECT_EQ(LocalLock(a), pa);
    // Addresses and offsets outside the arena map to nothing.
    int outside = 0;
    EXPECT_EQ(local_offset(&outside), 0);
    EXPECT_EQ(local_ptr(0), nullptr);
    EXPECT_EQ(local_ptr(LOCAL_HEAP_SIZE), nullptr);
}

TEST_F(LocalHeap, FreeRefusesWhatIsNotALiveBlockAndMergesNeighbours) {
    HLOCAL a = LocalAlloc(0, 100), b = LocalAlloc(0, 100), c = LocalAlloc(0, 100);
    ASSERT_TRUE(a && b && c);
    const HLOCAL not_live[] = {0, static_cast<HLOCAL>(b + 4), 2, LOCAL_HEAP_SIZE};
    for (HLOCAL h : not_live) {
        SCOPED_TRACE(h);
        EXPECT_EQ(LocalFree(h), h);
        EXPECT_EQ(LocalSize(h), 0);
    }
    EXPECT_EQ(LocalFree(b), 0);
    EXPECT_EQ(LocalFree(b), b) << "double free is refused";
    EXPECT_EQ(LocalFree(a), 0);
    EXPECT_EQ(LocalFree(c), 0);
    EXPECT_TRUE(local_heap_check());
    // Everything merged back into one free block.
    EXPECT_EQ(local_heap_stats().largest_free, LOCAL_HEAP_SIZE - LOCAL_BLOCK_HEADER);
    EXPECT_EQ(local_heap_stats().used_blocks, 0);
    EXPECT_EQ(local_heap_stats().high_water, 3 * 104);
}

TEST_F(LocalHeap, ReAllocGrowsInPlaceMovesOnlyWhenAllowedAndKeepsData) {
    HLOCAL a = LocalAlloc(0, 8);
    HLOCAL b = LocalAlloc(0, 8);
    std::memcpy(local_ptr(a), "ABCDEFGH", 8);
    // b follows a, so a cannot grow in place and may not move without LMEM_MOVEABLE.
    EXPECT_EQ(LocalReAlloc(a, 40, LMEM_FIXED), 0);
    EXPECT_EQ(LocalSize(a), 8);
    HLOCAL moved = LocalReAlloc(a, 40, LMEM_MOVEABLE | LMEM_ZEROINIT);
    ASSERT_NE(moved, 0);
    EXPECT_NE(moved, a);
    EXPECT_EQ(LocalSize(a), 0) << "the old block is gone";
    auto* p = static_cast<char*>(local_ptr(moved));
    EXPECT_EQ(std::memcmp(p, "ABCDEFGH", 8), 0);
    for (int i = 8; i < 40; ++i)
        EXPECT_EQ(p[i], 0);
    // Freeing b leaves one hole (a's old place and b's) before `moved`; a small block put
    // there has free space after it and grows where it is.
    EXPECT_EQ(LocalFree(b), 0);
    HLOCAL c = LocalAlloc(0, 4);
    HLOCAL grown = LocalReAlloc(c, 16, LMEM_FIXED);
    EXPECT_EQ(grown, c);
    EXPECT_EQ(LocalSize(c), 16);
    // Shrinking never moves and gives the space back.
    WORD before = local_heap_stats().used_bytes;
    EXPECT_EQ(LocalReAlloc(moved, 4, LMEM_FIXED), moved);
    EXPECT_EQ(local_heap_stats().used_bytes, before - 36);
    EXPECT_EQ(std::memcmp(local_ptr(moved), "ABCD", 4), 0);
}

TEST_F(LocalHeap, FaultControlFailsTheNthAllocationOnceOrFromThenOn) {
    local_heap_fail_after(3);
    EXPECT_NE(LocalAlloc(0, 4), 0);
    EXPECT_NE(LocalAlloc(0, 4), 0);
    EXPECT_EQ(LocalAlloc(0, 4), 0);
    EXPECT_NE(LocalAlloc(0, 4), 0) << "a one-time fault passes";

    HLOCAL h = LocalAlloc(0, 4);
    local_heap_fail_after(1, HeapFault::Persistent);
    EXPECT_EQ(LocalReAlloc(h, 8, LMEM_MOVEABLE), 0) << "reallocation counts as allocation";
    EXPECT_EQ(LocalSize(h), 4);
    EXPECT_EQ(LocalAlloc(0, 4), 0);
    EXPECT_EQ(LocalAlloc(0, 4), 0);
    local_heap_fail_after(0);
    EXPECT_NE(LocalAlloc(0, 4), 0);
}

TEST_F(LocalHeap, IntegrityWalkCatchesABrokenHeader) {
    HLOCAL a = LocalAlloc(0, 16);
    ASSERT_TRUE(local_heap_check());
    auto* header = static_cast<uint8_t*>(local_ptr(a)) - LOCAL_BLOCK_HEADER;
    uint8_t saved = header[0];
    header[0] = 6;  // a size that is no multiple of 4
    EXPECT_FALSE(local_heap_check());
    EXPECT_EQ(LocalAlloc(0, 4), 0) << "a broken heap gives nothing rather than walking off";
    header[0] = saved;
    EXPECT_TRUE(local_heap_check());
}

// A long random mix of allocations, reallocations and frees against a model of what each
// block must hold: no block may overlap another or lose its bytes, the heap must walk clean
// after every step, and the used byte count must match the blocks the model holds.
TEST_F(LocalHeap, RandomWorkKeepsEveryBlocksBytesAndTheHeapWhole) {
    std::mt19937 random(12288);
    std::map<HLOCAL, std::vector<uint8_t>> model;
    auto fill = [&](HLOCAL h, std::vector<uint8_t>& bytes) {
        auto* p = static_cast<uint8_t*>(local_ptr(h));
        for (auto& b : bytes)
            b = static_cast<uint8_t>(random());
        if (!bytes.empty())
            std::memcpy(p, bytes.data(), bytes.size());
    };
    auto holds = [](HLOCAL h, const std::vector<uint8_t>& bytes) {
        return bytes.empty() || std::memcmp(local_ptr(h), bytes.data(), bytes.size()) == 0;
    };
    for (int step = 0; step < 3000; ++step) {
        SCOPED_TRACE(step);
        unsigned action = random() % 3;
        if (action == 0 || model.empty()) {
            WORD size = static_cast<WORD>(random() % 300);
            HLOCAL h = LocalAlloc(random() % 2 ? LMEM_ZEROINIT : LMEM_FIXED, size);
            if (h != 0) {
                ASSERT_EQ(model.count(h), 0u);
                fill(h, model[h] = std::vector<uint8_t>(size));
            }
        } else {
            auto it = std::next(model.begin(), static_cast<long>(random() % model.size()));
            if (action == 1) {
                ASSERT_EQ(LocalFree(it->first), 0);
                model.erase(it);
            } else {
                WORD size = static_cast<WORD>(random() % 300);
                HLOCAL moved = LocalReAlloc(it->first, size, LMEM_MOVEABLE);
                if (moved != 0) {
                    std::vector<uint8_t> kept = it->second;
                    kept.resize(std::min<size_t>(kept.size(), size));
                    ASSERT_TRUE(holds(moved, kept));
                    model.erase(it);
                    fill(moved, model[moved] = std::vector<uint8_t>(size));
                }
            }
        }
        ASSERT_TRUE(local_heap_check());
        unsigned used = 0;
        for (const auto& [h, bytes] : model) {
            ASSERT_EQ(LocalSize(h), bytes.size());
            ASSERT_TRUE(holds(h, bytes)) << "block " << h;
            used += LOCAL_BLOCK_HEADER + std::max<unsigned>(4, (static_cast<unsigned>(bytes.size()) + 3) & ~3u);
        }
        ASSERT_LE(used, local_heap_stats().used_bytes);
        ASSERT_EQ(local_heap_stats().used_blocks, model.size());
    }
    EXPECT_GT(local_heap_stats().high_water, LOCAL_HEAP_SIZE / 2) << "the run really filled the heap";
}

TEST_F(LocalHeap, InitSetsUpASmallerHeapFromTheModuleHeader) {
    EXPECT_EQ(LocalInit(4), FALSE16);
    EXPECT_EQ(LocalInit(64), TRUE16);
    EXPECT_EQ(local_heap_stats().size, 64);
    EXPECT_NE(LocalAlloc(0, 60), 0);
    EXPECT_EQ(LocalAlloc(0, 1), 0);
    EXPECT_EQ(LocalCompact(0), 0);
}

}  // namespace
