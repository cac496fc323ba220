#include "core/library_instance.h"

#include "platform/kernel/module.h"

namespace {

HINSTANCE g_instance = 0;
uint64_t g_load_number = 0;  // the load that gave the library g_instance

}  // namespace

// A module table that is reset runs no exit routine, and the number of a module that is gone
// may be given to a later module: the record counts only while the very load it was made for
// is still in the table.
HINSTANCE lv_library_instance() {
    if (g_instance != 0) {
        const auto* module = lv::kernel::find_module(g_instance);
        if (module == nullptr || module->load_number != g_load_number)
            g_instance = 0;
    }
    return g_instance;
}

namespace lv::core {

void record_library_instance(HINSTANCE instance) {
    const auto* module = instance != 0 ? lv::kernel::find_module(instance) : nullptr;
    g_instance = module != nullptr ? instance : 0;
    g_load_number = module != nullptr ? module->load_number : 0;
}

}  // namespace lv::core
