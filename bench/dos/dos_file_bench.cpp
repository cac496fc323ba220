// Writes and reads a 4 MB file through INT 21h on a FAT16 image in 32 KB pieces, and times
// mcopy putting the same file into the same kind of image. Prints both and their ratio; the
// DOS layer should need no more than twice what mcopy needs.
#include "platform/dos/block_device.h"
#include "platform/dos/fat_format.h"
#include "platform/dos/int21.h"
#include "platform/dos/pc.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

using namespace lv::dos;
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr size_t FILE_BYTES = 4 * 1024 * 1024;
constexpr uint16_t PIECE = 32 * 1024;
constexpr uint32_t IMAGE_KB = 16 * 1024;
constexpr int ROUNDS = 5;

double seconds_since(Clock::time_point start) {
    return std::chrono::duration<double>(Clock::now() - start).count();
}

bool call(Regs& r) {
    int21(r);
    return !r.carry;
}

// One round through INT 21h: create, write in pieces, close, open, read in pieces, close.
double dos_round(const fs::path& image, const std::vector<uint8_t>& data) {
    auto format = fixed_disk_format(IMAGE_KB);
    if (!format || !format_image_file(image, *format, "BENCH"))
        std::exit(1);
    auto device = ImageFileDevice::open(image);
    if (!device)
        std::exit(1);
    Pc pc;
    pc.add_fixed_disk('C', *device);
    ScopedPc use(pc);
    std::vector<uint8_t> back(PIECE);
    auto start = Clock::now();
    Regs r;
    r.set_ah(DOS_CREATE);
    r.ds_dx = const_cast<char*>("C:\\BENCH.DAT");
    if (!call(r))
        std::exit(1);
    uint16_t handle = r.ax;
    for (size_t at = 0; at < data.size(); at += PIECE) {
        r = Regs{};
        r.set_ah(DOS_WRITE);
        r.bx = handle;
        r.cx = PIECE;
        r.ds_dx = const_cast<uint8_t*>(data.data() + at);
        if (!call(r) || r.ax != PIECE)
            std::exit(1);
    }
    r = Regs{};
    r.set_ah(DOS_CLOSE);
    r.bx = handle;
    call(r);
    r = Regs{};
    r.set_ah(DOS_OPEN);
    r.ds_dx = const_cast<char*>("C:\\BENCH.DAT");
    if (!call(r))
        std::exit(1);
    handle = r.ax;
    for (size_t at = 0; at < data.size(); at += PIECE) {
        r = Regs{};
        r.set_ah(DOS_READ);
        r.bx = handle;
        r.cx = PIECE;
        r.ds_dx = back.data();
        if (!call(r) || r.ax != PIECE || !std::equal(back.begin(), back.end(), data.begin() + static_cast<long>(at)))
            std::exit(1);
    }
    r = Regs{};
    r.set_ah(DOS_CLOSE);
    r.bx = handle;
    call(r);
    return seconds_since(start);
}

double mcopy_round(const fs::path& image, const fs::path& host_file) {
    auto format = fixed_disk_format(IMAGE_KB);
    if (!format || !format_image_file(image, *format, "BENCH"))
        std::exit(1);
    std::string command = "MTOOLS_SKIP_CHECK=1 " + std::string(LV_MCOPY) + " -i '" + image.string() + "' '" +
                          host_file.string() + "' ::/BENCH.DAT";
    auto start = Clock::now();
    if (std::system(command.c_str()) != 0)
        std::exit(1);
    return seconds_since(start);
}

}  // namespace

int main() {
    fs::path dir = fs::temp_directory_path() / ("lv_dos_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::vector<uint8_t> data(FILE_BYTES);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
    fs::path host_file = dir / "bench.dat";
    std::ofstream(host_file, std::ios::binary).write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    double ours = 1e9, theirs = 1e9;
    for (int i = 0; i < ROUNDS; ++i) {
        ours = std::min(ours, dos_round(dir / "ours.img", data));
        theirs = std::min(theirs, mcopy_round(dir / "theirs.img", host_file));
    }
    fs::remove_all(dir);
    std::printf("INT 21h write+read of 4 MB in 32 KB pieces on FAT16: %8.1f ms\n", ours * 1000);
    std::printf("mcopy of the same 4 MB file into a FAT16 image:       %8.1f ms\n", theirs * 1000);
    std::printf("ratio (INT 21h / mcopy): %.2f (at most 2.00 wanted)\n", ours / theirs);
    return ours / theirs <= 2.0 ? 0 : 1;
}
