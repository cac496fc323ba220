#pragma once
// The library's native export table, made at build time from resources/exports.txt (the same
// list the resource compiler writes into the entry and name tables of LORVANE.EXE).
#include <span>

#include "platform/kernel/module.h"

namespace lv::resources {

// Every export of the library: {ordinal, name, address}, ascending ordinals.
std::span<const lv::kernel::NativeExport> library_exports();

}  // namespace lv::resources
