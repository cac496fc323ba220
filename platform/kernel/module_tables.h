#pragma once
// The kernel's own access to module files' tables, for the module table and the resource layer.
#include <memory>
#include <string>

#include "platform/kernel/ne_file.h"
#include "platform/result.h"

namespace lv::kernel {

// read_ne_tables (module.h) without a copy of the tables: the file is read as it is on disk,
// and a file whose head reads as it did at one of the last reads gives the tables parsed then.
Result<std::shared_ptr<const ne::NeFile>> shared_ne_tables(const std::string& path);

}  // namespace lv::kernel
