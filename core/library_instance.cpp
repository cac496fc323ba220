#include "core/library_instance.h"

#include "platform/kernel/module.h"

namespace {

HINSTANCE g_instance = 0;

}  // namespace

// A module table that is reset runs no exit routine, so the recorded handle counts only while
// a module of that handle is loaded (handles are never reused while the table lives).
HINSTANCE lv_library_instance() {
    if (g_instance != 0 && lv::kernel::find_module(g_instance) == nullptr)
        g_instance = 0;
    return g_instance;
}

namespace lv::core {

void record_library_instance(HINSTANCE instance) { g_instance = instance; }

}  // namespace lv::core
