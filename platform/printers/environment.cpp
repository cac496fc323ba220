/*
 * Converts between a port's 40-byte environment block and PrinterSettings, and picks the block a
 * driver starts from. settings_for reads the block its caller passes or, without one, goes through
 * stored_settings to GetEnvironment; both paths end in read_environment, which checks size and
 * owner before it uses a field. write_environment fills the same offsets, so the two must change
 * together.
 */
#include "platform/printers/environment.h"

#include <algorithm>
#include <cstring>

#include "platform/byte_io.h"
#include "platform/gdi/printer.h"

namespace lv::printers {

PrinterSettings read_environment(std::span<const uint8_t> block, const std::string& device) {
    PrinterSettings s;
    // A name of 32 or more characters cannot be stored with its terminating zero, so it never
    // matches a block.
    if (block.size() < ENV_SIZE || device.size() >= ENV_DEVICE_SIZE)
        return s;
    ByteReader in(block);
    const uint8_t* name = block.data() + ENV_DEVICE;
    size_t length = strnlen(reinterpret_cast<const char*>(name), ENV_DEVICE_SIZE);
    if (length == ENV_DEVICE_SIZE || std::string(reinterpret_cast<const char*>(name), length) != device)
        return s;
    uint16_t orientation = in.u16le(ENV_ORIENTATION), paper = in.u16le(ENV_PAPER), quality = in.u16le(ENV_QUALITY);
    if (orientation == ORIENTATION_PORTRAIT || orientation == ORIENTATION_LANDSCAPE)
        s.orientation = orientation;
    if (paper == PAPER_LETTER || paper == PAPER_A4)
        s.paper = paper;
    if (quality == QUALITY_DRAFT || quality == QUALITY_NLQ)
        s.quality = quality;
    return s;
}

std::vector<uint8_t> write_environment(const std::string& device, const PrinterSettings& settings) {
    std::vector<uint8_t> block(ENV_SIZE, 0);
    // At most 31 bytes are copied, so the zero-filled block always supplies the name's terminator.
    std::memcpy(block.data() + ENV_DEVICE, device.data(), std::min(device.size(), ENV_DEVICE_SIZE - 1));
    ByteWriter out(block);
    out.u16le(ENV_ORIENTATION, settings.orientation);
    out.u16le(ENV_RESERVED, 0);
    out.u16le(ENV_PAPER, settings.paper);
    out.u16le(ENV_QUALITY, settings.quality);
    return block;
}

PrinterSettings stored_settings(const char* port, const std::string& device) {
    uint8_t block[ENV_SIZE * 2] = {};
    INT16 n = port ? GetEnvironment(port, block, sizeof block) : 0;
    // A null port or a negative result becomes an empty span, which reads as the defaults.
    return read_environment(std::span<const uint8_t>(block, static_cast<size_t>(std::max<INT16>(n, 0))), device);
}

PrinterSettings settings_for(const char* device, const char* port, const void* environment) {
    if (environment)
        return read_environment(std::span<const uint8_t>(static_cast<const uint8_t*>(environment), ENV_SIZE), device);
    return stored_settings(port, device);
}

}  // namespace lv::printers
