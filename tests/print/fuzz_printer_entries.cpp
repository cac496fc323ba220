// Fuzzes what the library reads from WIN.INI's printer entries and from a printer driver's
// stored environment: any bytes split into bounded tokens (a port never holds a comma or a
// blank), give a parity of 0 or 1, and read back as settings within their ranges.
#include <cstdint>
#include <cstdlib>
#include <span>
#include <string>

#include "platform/printers/environment.h"
#include "print/printers.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string value(reinterpret_cast<const char*>(data), size);
    for (auto line : {lv::print::PrinterLine::DevicesEntry, lv::print::PrinterLine::DefaultDevice}) {
        auto t = lv::print::split_printer_value(value.c_str(), line);
        if (t.port.find_first_of(", \t") != std::string::npos || t.driver.find(',') != std::string::npos ||
            t.device.find(',') != std::string::npos ||
            t.device.size() + t.driver.size() + t.port.size() >= PRINTER_VALUE_SIZE)
            std::abort();
    }
    std::span<const uint8_t> block(data, size);
    for (const char* name : {"PostScript", "", "Dot Matrix"}) {
        if (lv::print::environment_parity_of(block, name) > 1)
            std::abort();
        auto s = lv::printers::read_environment(block, name);
        if (s.orientation > 1 || s.paper > 1 || s.quality > 1)
            std::abort();
    }
    return 0;
}
