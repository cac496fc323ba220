/*
 * Sweeps one failure through an operation's local allocations by running it again with the failure
 * one allocation later each time. A body that makes three allocations takes four runs, and the
 * result is 4.
 */
#include "tests/support/heap_faults.h"

#include <gtest/gtest.h>

#include <string>

namespace lv::test {

unsigned run_each_local_fault(const std::function<void(unsigned n)>& body, lv::kernel::HeapFault mode, HeapLeaks leaks,
                              unsigned max_runs) {
    for (unsigned n = 1; n <= max_runs; ++n) {
        SCOPED_TRACE("local allocation " + std::to_string(n) + " fails");
        WORD before = lv::kernel::local_heap_stats().used_bytes;
        lv::kernel::local_heap_fail_after(n, mode);
        body(n);
        bool fired = lv::kernel::local_heap_fault_fired();
        // When the body made fewer than n allocations the fault is still pending; zero disarms it
        // so it cannot hit a later one.
        lv::kernel::local_heap_fail_after(0);
        EXPECT_TRUE(lv::kernel::local_heap_check()) << "the heap is damaged";
        if (leaks == HeapLeaks::Refuse) {
            EXPECT_LE(lv::kernel::local_heap_stats().used_bytes, before) << "blocks were not given back";
        }
        if (!fired)
            return n;
    }
    ADD_FAILURE() << "every one of " << max_runs << " runs met a fault";
    return max_runs;
}

}  // namespace lv::test
