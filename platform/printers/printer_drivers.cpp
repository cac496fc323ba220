/*
 * Pairs each driver's module name with the export table its own code supplies, through the
 * kernel's registry of native bindings.
 */
#include "platform/printers/printer_drivers.h"

#include <string>

#include "platform/printers/driver_exports.h"

namespace lv::printers {

void register_printer_drivers() {
    lv::kernel::register_native_binding(std::string(POSTSCRIPT_DRIVER), {postscript_exports()});
    lv::kernel::register_native_binding(std::string(DOT_MATRIX_DRIVER), {dot_matrix_exports()});
}

}  // namespace lv::printers
