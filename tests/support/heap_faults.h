#pragma once
// Drives every out-of-local-memory path of an operation, as a fault simulation: runs `body`
// with the 1st, then the 2nd, ... local allocation failing (local_heap_fail_after), until a run
// in which no allocation failed. After each run the heap must walk clean and, with
// HeapLeaks::Refuse, hold no more bytes than before the run (every block taken was given
// back). `body` gets the number of the failing allocation and checks its own results.
//
//     lv::test::run_each_local_fault([&](unsigned) {
//         EXPECT_EQ(LVTRUNCTOEIGHT(path, 0), lv::kernel::local_heap_fault_fired() ? 0 : 1);
//     });
#include <functional>

#include "platform/kernel/local_heap.h"

namespace lv::test {

enum class HeapLeaks { Refuse, Allow };

// Returns the number of runs, the last one without a fault; stops with a test failure after
// `max_runs` runs that all saw a fault.
unsigned run_each_local_fault(const std::function<void(unsigned n)>& body,
                              lv::kernel::HeapFault mode = lv::kernel::HeapFault::Once,
                              HeapLeaks leaks = HeapLeaks::Refuse, unsigned max_runs = 500);

}  // namespace lv::test
