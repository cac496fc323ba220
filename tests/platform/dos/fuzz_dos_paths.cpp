// Fuzz target: INT 21h calls with names and paths of any bytes, on a FAT diskette in memory
// (drive C:) and a host-folder drive (D:). The input is a list of calls: a byte that picks the
// service, then its path (and for a rename the new path), each ended by a zero byte. Nothing
// may crash, hang or escape the host folder, and the diskette must mount again afterwards.
#include "platform/dos/block_device.h"
#include "platform/dos/fat_format.h"
#include "platform/dos/fat_volume.h"
#include "platform/dos/int21.h"
#include "platform/dos/pc.h"

#include <unistd.h>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

using namespace lv::dos;
namespace fs = std::filesystem;

constexpr uint8_t SERVICES[] = {DOS_OPEN,   DOS_CREATE,     DOS_MAKE_DIR,   DOS_REMOVE_DIR, DOS_RENAME,
                                DOS_DELETE, DOS_FIND_FIRST, DOS_CHANGE_DIR, DOS_ATTRIBUTES, DOS_CREATE_NEW};
constexpr int MAX_CALLS = 48;
constexpr int MAX_FOUND = 64;

uint16_t call(uint8_t ah, const std::string& path, const std::string* second = nullptr, uint8_t al = 0) {
    Regs r;
    r.set_ah(ah);
    r.set_al(al);
    r.ds_dx = const_cast<char*>(path.c_str());
    if (second)
        r.es_di = const_cast<char*>(second->c_str());
    int21(r);
    return r.carry ? 0xFFFF : r.ax;
}

void close_handle(uint16_t handle) {
    Regs r;
    r.set_ah(DOS_CLOSE);
    r.bx = handle;
    int21(r);
}

void use_file(uint16_t handle, bool write) {
    char bytes[64] = "fuzzed";
    Regs r;
    r.set_ah(write ? DOS_WRITE : DOS_READ);
    r.bx = handle;
    r.cx = sizeof bytes;
    r.ds_dx = bytes;
    int21(r);
    close_handle(handle);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const fs::path base = fs::temp_directory_path() / ("lv_dos_paths_fuzz_" + std::to_string(getpid()));
    const fs::path host = base / "D";
    fs::remove_all(base);
    fs::create_directories(host);

    auto device = std::make_shared<MemoryDevice>(std::vector<uint8_t>(160 * 1024, 0));
    if (!format_volume(*device, *diskette_format(160), "FUZZ"))
        std::abort();
    {
        Pc pc;
        pc.add_fixed_disk('C', device);
        pc.add_network_drive('D', host);
        ScopedPc use(pc);
        size_t at = 0;
        auto next_text = [&] {
            std::string s;
            while (at < size && data[at] != 0)
                s += static_cast<char>(data[at++]);
            ++at;
            return s;
        };
        for (int n = 0; n < MAX_CALLS && at < size; ++n) {
            uint8_t pick = data[at++];
            uint8_t ah = SERVICES[pick % sizeof SERVICES];
            std::string path = next_text();
            if (ah == DOS_RENAME) {
                std::string to = next_text();
                call(ah, path, &to);
            } else if (ah == DOS_OPEN) {
                uint16_t h = call(ah, path, nullptr, static_cast<uint8_t>(pick >> 6));
                if (h != 0xFFFF)
                    use_file(h, (pick >> 6) != 0);
            } else if (ah == DOS_CREATE || ah == DOS_CREATE_NEW) {
                uint16_t h = call(ah, path);
                if (h != 0xFFFF)
                    use_file(h, true);
            } else if (ah == DOS_FIND_FIRST) {
                uint8_t dta[DTA_BYTES] = {};
                Regs r;
                r.set_ah(DOS_SET_DTA);
                r.ds_dx = dta;
                int21(r);
                Regs f;
                f.set_ah(DOS_FIND_FIRST);
                f.cx = 0x3F;
                f.ds_dx = const_cast<char*>(path.c_str());
                int21(f);
                for (int found = 0; !f.carry && found < MAX_FOUND; ++found) {
                    f = Regs{};
                    f.set_ah(DOS_FIND_NEXT);
                    int21(f);
                }
            } else {
                call(ah, path);
            }
        }
        Regs reset;
        reset.set_ah(DOS_DISK_RESET);
        int21(reset);
    }
    // Whatever the names, the host drive keeps to its folder and the diskette stays a volume.
    for (const auto& entry : fs::directory_iterator(base))
        if (entry.path() != host)
            std::abort();
    if (!mount_fat(device))
        std::abort();
    return 0;
}
