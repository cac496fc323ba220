#pragma once
// A printer driver's settings as its environment block holds them (environment_layout.h).
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/printers/environment_layout.h"

namespace lv::printers {

struct PrinterSettings {
    uint16_t orientation = ORIENTATION_PORTRAIT;
    uint16_t paper = PAPER_LETTER;
    uint16_t quality = QUALITY_NLQ;
};

// The settings in `block` when it is an environment of `device` (its name in the first 32
// bytes, the block at least ENV_SIZE long); values out of range fall back to the default of
// their field. Any other block gives the defaults.
PrinterSettings read_environment(std::span<const uint8_t> block, const std::string& device);
// The block for `device` with `settings` (the name cut to 31 characters).
std::vector<uint8_t> write_environment(const std::string& device, const PrinterSettings& settings);
// The settings stored for `port` if they are `device`'s, else the defaults.
PrinterSettings stored_settings(const char* port, const std::string& device);
// What a driver's ENABLE starts from: `environment` (ENV_SIZE bytes) when given, else the
// port's stored settings.
PrinterSettings settings_for(const char* device, const char* port, const void* environment);

}  // namespace lv::printers
