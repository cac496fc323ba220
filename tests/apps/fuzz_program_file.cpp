// libFuzzer target: any bytes as a program file on a user's disk, read by LVISWINDOWFILE,
// LVGETHEADER and LVGETICON. None may crash or read outside the file (the sanitizers judge);
// the three must agree on whether the file is a Windows program, the description of one ends
// inside its 41 bytes (nothing is written past them), an icon has the size of the display's icon form, and nothing of the
// global memory is left behind.
#include <unistd.h>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>

#include "apps/program_file.h"
#include "controls/icons.h"
#include "platform/dos/pc.h"
#include "platform/kernel/file_io.h"
#include "platform/kernel/global_memory.h"
#include "platform/kernel/open_file.h"
#include "platform/user/system_metrics.h"

namespace {

struct Drive {
    std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                   ("lv-fuzz-program-" + std::to_string(::getpid()));
    lv::dos::Pc pc;
    std::unique_ptr<lv::dos::ScopedPc> use;
    Drive() {
        std::filesystem::create_directories(folder);
        pc.add_network_drive('C', folder);
        use = std::make_unique<lv::dos::ScopedPc>(pc);
    }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Drive drive;
    std::ofstream(drive.folder / "F.EXE", std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    const char* path = "C:\\F.EXE";

    OFSTRUCT of;
    HFILE file = OpenFile(path, &of, OF_READ);
    if (file < 0)
        std::abort();
    const bool windows = LVISWINDOWFILE(static_cast<WORD>(file)) != 0;
    _lclose(file);

    char description[41 + 8];
    std::memset(description, '#', sizeof description);
    const WORD header = LVGETHEADER(path, description);
    if (header != (windows ? 1 : 0) || (header == 1 && std::memchr(description, 0, 41) == nullptr) ||
        std::memcmp(description + 41, "########", 8) != 0)
        std::abort();

    WORD windows_out = 7;
    HGLOBAL icon = LVGETICON(path, &windows_out);
    if (windows_out != (windows ? 1 : 0))
        std::abort();
    if (icon != 0) {
        const DWORD mask = static_cast<DWORD>(GetSystemMetrics(SM_CXICON)) * GetSystemMetrics(SM_CYICON) / 8;
        if (GlobalSize(icon) != 12 + 2 * mask)
            std::abort();
        GlobalFree(icon);
    }
    if (lv::kernel::global_memory_stats().live_blocks != 0)
        std::abort();
    return 0;
}
