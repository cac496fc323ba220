// Fuzz target: the installer's own files. The input is a length byte, that many bytes of
// INSTALL.LBL, and then an icon-set file that stands for LOW.RES, MEDIUM.RES and HIGH.RES on
// the one-disk distribution set of the default PC. The installer then runs with the keys of a
// whole installation. It must end (done, refused or out of keys) without a crash or a hang,
// and the library it installs keeps the length it has on the diskette.
#include "install/installer.h"
#include "platform/dos/console.h"
#include "platform/dos/headless_frontend.h"
#include "platform/dos/int21.h"
#include "platform/dos/pc.h"
#include "tools/distdisk/dist_set.h"
#include "tools/distdisk/pc_config.h"

#include <unistd.h>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace {

namespace fs = std::filesystem;
using namespace lv::dos;

std::vector<uint8_t> host_file(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

bool write_dos_file(const std::string& path, std::span<const uint8_t> bytes) {
    Regs r;
    r.set_ah(DOS_CREATE);
    r.ds_dx = const_cast<char*>(path.c_str());
    int21(r);
    if (r.carry)
        return false;
    uint16_t handle = r.ax;
    r = Regs{};
    r.set_ah(DOS_WRITE);
    r.bx = handle;
    r.cx = static_cast<uint16_t>(bytes.size());
    r.ds_dx = const_cast<uint8_t*>(bytes.data());
    int21(r);
    bool written = !r.carry && r.ax == bytes.size();
    r = Regs{};
    r.set_ah(DOS_CLOSE);
    r.bx = handle;
    int21(r);
    return written;
}

// The size of a file through find first, or -1 when it is not there.
long dos_file_size(const std::string& path) {
    uint8_t dta[DTA_BYTES] = {};
    Regs r;
    r.set_ah(DOS_SET_DTA);
    r.ds_dx = dta;
    int21(r);
    r = Regs{};
    r.set_ah(DOS_FIND_FIRST);
    r.cx = 0x27;
    r.ds_dx = const_cast<char*>(path.c_str());
    int21(r);
    if (r.carry)
        return -1;
    return static_cast<long>(dta[DTA_SIZE] | (dta[DTA_SIZE + 1] << 8) | (dta[DTA_SIZE + 2] << 16) |
                             (static_cast<uint32_t>(dta[DTA_SIZE + 3]) << 24));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 64 * 1024)
        return 0;
    size_t label_size = std::min<size_t>(data[0], size - 1);
    std::span<const uint8_t> label(data + 1, label_size);
    std::span<const uint8_t> icon_set(data + 1 + label_size, size - 1 - label_size);

    static const fs::path work = fs::temp_directory_path() / ("lv_install_files_fuzz_" + std::to_string(getpid()));
    static const std::vector<uint8_t> library = host_file(LV_LIBRARY_FILE);
    static const lv::distdisk::PcConfig config = [] {
        auto made = lv::distdisk::make_default_pc(work, library, true);
        if (!made)
            std::abort();
        fs::copy_file(work / "dist35.img", work / "dist35.clean", fs::copy_options::overwrite_existing);
        fs::copy_file(work / "hd.img", work / "hd.clean", fs::copy_options::overwrite_existing);
        return *made;
    }();
    fs::copy_file(work / "dist35.clean", work / "dist35.img", fs::copy_options::overwrite_existing);
    fs::copy_file(work / "hd.clean", work / "hd.img", fs::copy_options::overwrite_existing);

    auto booted = lv::distdisk::BootedPc::boot(config);
    if (!booted)
        std::abort();
    lv::dos::HeadlessFrontend frontend(lv::dos::script("C\r\r\rCCC"));
    {
        lv::dos::ScopedPc use_pc((*booted)->pc());
        lv::dos::Console console(&frontend);
        lv::dos::ScopedConsole use_console(console);
        long distributed = dos_file_size("A:\\LORVANE.EXE");
        (void)write_dos_file("A:\\INSTALL.LBL", label);
        for (const char* set : {"A:\\LOW.RES", "A:\\MEDIUM.RES", "A:\\HIGH.RES"})
            (void)write_dos_file(set, icon_set);
        lv::install::register_installer_program();
        try {
            uint16_t error = 0;
            (void)lv::distdisk::run_program("A:\\INSTALL.EXE", error);
        } catch (const lv::dos::ConsoleInputEnded&) {
        }
        long installed = dos_file_size("C:\\LORVANE\\LORVANE.EXE");
        if (installed >= 0 && installed != distributed)
            std::abort();
    }
    return 0;
}
