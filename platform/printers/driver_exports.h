#pragma once
// Private to platform/printers: each driver's export table (ordinal 1 ENABLE, 2 DEVICEMODE, as
// in its module's export list).
#include <span>

#include "platform/kernel/module.h"

namespace lv::printers {

std::span<const lv::kernel::NativeExport> postscript_exports();
std::span<const lv::kernel::NativeExport> dot_matrix_exports();

}  // namespace lv::printers
