// Any bytes as the installed LORVANE.EXE: the icon-set patch walks its headers and resource
// table through DOS without reading past what it got, never hangs, and either writes the icon
// data or leaves the file as it was.
#include "install/installer.h"
#include "platform/dos/pc.h"
#include "tools/distdisk/dist_files.h"

#include <unistd.h>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const auto dir = std::filesystem::temp_directory_path() / ("lv_icon_patch_fuzz_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir / "LV");
    std::ofstream(dir / "LV" / "LORVANE.EXE", std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    static const auto set = lv::distdisk::icon_set_file(std::vector<uint8_t>(64, 0xA5), "fuzz");
    std::ofstream(dir / "LOW.RES", std::ios::binary)
        .write(reinterpret_cast<const char*>(set.data()), static_cast<std::streamsize>(set.size()));
    lv::dos::Pc pc;
    pc.add_network_drive('C', dir);
    lv::dos::ScopedPc use(pc);
    lv::install::Installer installer;
    installer.record().install_dir = "C:\\LV";
    installer.record().dist_dir = "C:\\";
    bool written = installer.write_icon_set(0);
    std::ifstream in(dir / "LV" / "LORVANE.EXE", std::ios::binary);
    std::vector<uint8_t> after((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (after.size() < size || (!written && !std::equal(after.begin(), after.end(), data, data + size)))
        std::abort();
    return 0;
}
