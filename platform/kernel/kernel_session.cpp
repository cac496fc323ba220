/*
 * Runs the resets of the module table and both heaps in turn, then sets the default Windows
 * directory.
 */
#include "platform/kernel/kernel_session.h"

#include "platform/kernel/global_memory.h"
#include "platform/kernel/local_heap.h"
#include "platform/kernel/module.h"
#include "platform/kernel/profile.h"

namespace lv::kernel {

void reset_kernel() {
    reset_module_table();
    local_heap_reset();
    global_memory_reset();
    set_windows_directory(DEFAULT_WINDOWS_DIRECTORY);
}

}  // namespace lv::kernel
