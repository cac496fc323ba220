// Listing a folder through the library's listing sets (`lvpc listing`: drive menu, folder menu
// and the file list with a picture per entry, reached from the root one folder at a time) next
// to `mdir` of the same folder. Both are whole processes started the same way (posix_spawn, no
// shell) on the same 10 MB FAT16 image, best of several rounds. Prints a table by folder size,
// and the walk down 8 levels, so that a term growing faster than the folder shows at a glance.
#include "bench/timed_process.h"
#include "platform/dos/fat_format.h"

#include <unistd.h>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr uint32_t IMAGE_KB = 10 * 1024;
constexpr int ROUNDS = 5;

using lv::bench::run;

// A folder of `entries` entries under `root`: one in ten a folder, the rest small files of
// kinds the listing tells apart (documents, batch files, MS-DOS programs).
void make_folder(const fs::path& root, int entries) {
    static const char* const extensions[] = {"TXT", "DOC", "BAT", "EXE", "DAT"};
    fs::create_directories(root);
    for (int i = 0; i < entries; ++i) {
        if (i % 10 == 0) {
            fs::create_directories(root / ("D" + std::to_string(i)));
            continue;
        }
        std::ofstream(root / ("F" + std::to_string(i) + "." + extensions[i % 5])) << "entry " << i << "\r\n";
    }
}

struct Pair {
    double listing = 1e9, mdir = 1e9;
};

Pair measure(const std::string& image, const std::string& listing_path, const std::string& mdir_path) {
    Pair best;
    for (int r = 0; r < ROUNDS; ++r) {
        best.listing = std::min(best.listing, run({LV_LVPC, "listing", "-i", image, listing_path}));
        best.mdir = std::min(best.mdir, run({LV_MDIR, "-i", image, mdir_path}));
    }
    return best;
}

}  // namespace

int main() {
    setenv("MTOOLS_SKIP_CHECK", "1", 1);
    setenv("MTOOLS_NO_VFAT", "1", 1);
    fs::path work = fs::temp_directory_path() / ("listing_bench_" + std::to_string(getpid()));
    fs::create_directories(work / "tree");
    const int sizes[] = {50, 100, 250, 500};
    for (int n : sizes)
        make_folder(work / "tree" / ("BIG" + std::to_string(n)), n);
    fs::path deep = work / "tree" / "L1" / "L2" / "L3" / "L4" / "L5" / "L6" / "L7" / "L8";
    for (fs::path p = deep; p != work / "tree"; p = p.parent_path())
        make_folder(p, 20);
    const std::string image = (work / "bench.img").string();
    auto format = lv::dos::fixed_disk_format(IMAGE_KB);
    if (!format || !lv::dos::format_image_file(image, *format, "BENCH")) {
        std::fprintf(stderr, "cannot make %s\n", image.c_str());
        return 2;
    }
    std::vector<std::string> copy{LV_MCOPY, "-s", "-i", image};
    for (const auto& e : fs::directory_iterator(work / "tree"))
        copy.push_back(e.path().string());
    copy.push_back("::/");
    run(copy);

    std::printf("10 MB FAT16 image, best of %d runs, whole processes; times in ms\n\n", ROUNDS);
    std::printf("%-26s %8s %12s %10s %8s %14s\n", "folder", "entries", "lvpc listing", "mdir", "ratio",
                "listing us/entry");
    for (int n : sizes) {
        const std::string name = "BIG" + std::to_string(n);
        Pair p = measure(image, "::\\" + name, "::/" + name);
        std::printf("%-26s %8d %12.1f %10.1f %8.2f %14.1f\n", name.c_str(), n, p.listing * 1000, p.mdir * 1000,
                    p.listing / p.mdir, p.listing * 1e6 / n);
    }
    Pair p = measure(image, "::\\L1\\L2\\L3\\L4\\L5\\L6\\L7\\L8", "::/L1/L2/L3/L4/L5/L6/L7/L8");
    std::printf("%-26s %8s %12.1f %10.1f %8.2f   (the listing lists all 8 levels on its way)\n", "down 8 levels",
                "8 x 20", p.listing * 1000, p.mdir * 1000, p.listing / p.mdir);
    fs::remove_all(work);
    return 0;
}
