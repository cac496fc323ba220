// Fuzz target: any bytes as an `lvpc run --config` file. The reader must refuse or accept
// without a crash, and what it accepts must read back the same after it is written out.
#include "tools/distdisk/pc_config.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::string error;
    auto config = lv::distdisk::parse_pc_config(text, "/base", error);
    if (!config)
        return 0;
    // The writer names images by file name, for the configurations whose images sit in the
    // configuration's own folder (those of the default PC); only those must come back the same.
    for (const auto& drive : config->drives)
        for (const auto& image : drive.images)
            if (image.parent_path() != "/base" || image.filename().empty() || image.filename() == "." ||
                image.filename() == "..")
                return 0;
    std::string written = lv::distdisk::format_pc_config(*config);
    std::string again_error;
    auto again = lv::distdisk::parse_pc_config(written, "/base", again_error);
    if (!again || lv::distdisk::format_pc_config(*again) != written)
        std::abort();
    return 0;
}
