#pragma once
// The library's export list: "ORDINAL NAME" lines ("#" comments, blank lines allowed), the
// one source of the NE entry and name tables and of the library's native export table.
#include <string>
#include <vector>

#include "tools/rc/rc_model.h"

namespace lv::rc {

// Parses the list; fails (message "file:line: ...") on a malformed line, an ordinal outside
// 1..65535, a name that is not upper-case letters, digits and '_', or a repeated ordinal or
// name. The result is sorted by ordinal.
bool parse_export_list(const std::string& text, const std::string& origin, std::vector<RcExport>& out,
                       std::string& error);

// The C++ source of the native export table: declares every export as an extern "C"
// function and defines lv::resources::library_exports() over {ordinal, name, address}.
std::string export_table_source(const std::vector<RcExport>& exports);

}  // namespace lv::rc
