#pragma once
// Writes a module as an NE file: a DOS stub with an MZ header (40h at 18h, the new header's
// offset at 3Ch), the NE header, the segment table (a code segment holding the entry points
// and the automatic data segment), the resource table (alignment shift 4), the resident names
// (the module name), an empty module reference table, the imported names, the entry table
// (every export as a fixed entry of the code segment, by ordinal) and the nonresident names
// (the description, then every export), then the code segment and the resource data. An
// application (RcModule::library false) gets its own stack and a data segment per instance;
// resources align to 2^RcModule::resource_shift bytes (16 for the library).
//
// Data order: every other resource in resource table order, then the icons one after another
// in their definition order (the first icon entry of the table is the first icon's data),
// then the type-1000 resources, highest id first, so that id 1 ends the file. Each resource
// is padded with zeros to the alignment (and to its declared length).
#include <cstdint>
#include <string>
#include <vector>

#include "platform/result.h"
#include "tools/rc/rc_model.h"

namespace lv::rc {

struct WriteError {
    std::string message;
};

// Builds the file's bytes; fails (message set) when the module cannot be laid out: a
// resource or file beyond what 16-bit units of the alignment reach, an alignment shift
// outside 1..15, duplicate exports, tables past 64 KB.
bool write_ne(const RcModule& module, std::vector<uint8_t>& out, WriteError& error);

}  // namespace lv::rc
