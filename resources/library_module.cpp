#include "resources/library_module.h"

#include "core/library_instance.h"
#include "platform/kernel/local_heap.h"
#include "platform/kernel/module.h"
#include "resources/library_exports.h"

namespace lv::resources {
namespace {

// The library's entry routine, run once when Windows loads it: it records the library's
// instance, and the local heap of its data segment gets the size the module header gives
// (12,288 bytes). No heap size, or a heap that cannot be set up, refuses the load.
bool library_entry(HINSTANCE instance, WORD heap_size) {
    if (heap_size == 0 || LocalInit(heap_size) == 0)
        return false;
    lv::core::record_library_instance(instance);
    return true;
}

// Run when the library leaves the module table: its instance is gone.
void library_exit(HINSTANCE instance) {
    if (lv_library_instance() == instance)
        lv::core::record_library_instance(0);
}

}  // namespace

void register_library_binding() {
    lv::kernel::register_native_binding(LIBRARY_MODULE_NAME, {library_exports(), library_entry, library_exit});
}

HINSTANCE load_library_module(const char* dos_path) {
    register_library_binding();
    return LoadLibrary(dos_path);
}

}  // namespace lv::resources
