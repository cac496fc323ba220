#include "tests/support/heap_faults.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <vector>

using namespace lv::kernel;

namespace {

// Takes three blocks and gives them all back, also when one cannot be had; with `leak` it
// forgets the blocks it got before a failure.
bool take_three(bool leak) {
    std::vector<HLOCAL> blocks;
    for (int i = 0; i < 3; ++i) {
        HLOCAL h = LocalAlloc(LMEM_FIXED, 40);
        if (h == 0) {
            if (!leak)
                for (HLOCAL b : blocks)
                    LocalFree(b);
            return false;
        }
        blocks.push_back(h);
    }
    for (HLOCAL b : blocks)
        LocalFree(b);
    return true;
}

class HeapFaults : public ::testing::Test {
protected:
    void SetUp() override { local_heap_reset(); }
    void TearDown() override { local_heap_reset(); }
};

TEST_F(HeapFaults, RunsEachAllocationFailingThenOneCleanRun) {
    std::vector<bool> results;
    unsigned runs = lv::test::run_each_local_fault([&](unsigned) { results.push_back(take_three(false)); });
    EXPECT_EQ(runs, 4u);
    EXPECT_EQ(results, (std::vector<bool>{false, false, false, true}));
    // Persistent faults: from the n-th on every allocation fails.
    runs = lv::test::run_each_local_fault([&](unsigned) { take_three(false); }, HeapFault::Persistent);
    EXPECT_EQ(runs, 4u);
}

TEST_F(HeapFaults, CatchesALeakOnAFailurePath) {
    // Only the run where the second allocation fails forgets its first block.
    EXPECT_NONFATAL_FAILURE(lv::test::run_each_local_fault([&](unsigned n) { take_three(n == 2); }),
                            "blocks were not given back");
    local_heap_reset();
    lv::test::run_each_local_fault([&](unsigned) { take_three(true); }, HeapFault::Once, lv::test::HeapLeaks::Allow);
}

TEST_F(HeapFaults, GivesUpOnABodyThatAlwaysMeetsAFault) {
    EXPECT_NONFATAL_FAILURE(lv::test::run_each_local_fault(
                                [&](unsigned n) {
                                    for (unsigned i = 0; i <= n; ++i)
                                        LocalFree(LocalAlloc(0, 4));
                                },
                                HeapFault::Once, lv::test::HeapLeaks::Refuse, 5),
                            "every one of 5 runs met a fault");
}

}  // namespace
