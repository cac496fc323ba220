// Disk work at scale, lvpc against mtools (and dd) on 64 MB FAT16 images. Both sides are whole
// processes started the same way (posix_spawn, no shell, output thrown away), on fresh copies
// of the same images made before each pair and not timed, in pairs whose order alternates.
// Each row gives the median time of each side, the median of the pair-by-pair ratios and their
// smallest and largest, so that a noisy machine shows as a wide spread. Tables by size show a
// term that grows faster than the work at a glance.
//
//   dos_file_bench [flat] [tree] [folders] [big]   (all four when none is named)
#include "bench/timed_process.h"
#include "platform/dos/fat_format.h"
#include "platform/dos/fat_volume.h"

#include <unistd.h>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

constexpr uint32_t IMAGE_KB = 64 * 1024;
constexpr int ROUNDS = 15;

using lv::bench::run;

// Deterministic bytes of `size` for file number `n`.
void write_host_file(const fs::path& path, size_t size, uint32_t n) {
    std::vector<char> bytes(size);
    uint32_t x = n * 2654435761u + 1;
    for (char& b : bytes) {
        x = x * 1103515245u + 12345u;
        b = static_cast<char>(x >> 16);
    }
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

// `count` files of 1-8 KB in `folders` folders under `root` (directly in it when folders is 0).
void make_tree(const fs::path& root, uint32_t count, uint32_t folders) {
    fs::create_directories(root);
    for (uint32_t i = 0; i < count; ++i) {
        fs::path dir = root;
        if (folders) {
            dir /= "D" + std::to_string(i % folders);
            fs::create_directories(dir);
        }
        write_host_file(dir / ("F" + std::to_string(i) + ".DAT"), 1024 + (i * 7919u) % (7 * 1024 + 1), i);
    }
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

struct Pair {
    std::vector<double> ours, theirs, ratios;
    double ratio() const { return median(ratios); }
};

// ROUNDS paired runs, ours first in even rounds and theirs first in odd ones; `prepare` sets up
// the images before each pair, untimed.
Pair paired(const std::function<void()>& prepare, const std::vector<std::string>& ours,
            const std::vector<std::string>& theirs) {
    Pair p;
    for (int i = 0; i < ROUNDS; ++i) {
        prepare();
        double a = 0, b = 0;
        if (i % 2 == 0) {
            a = run(ours);
            b = run(theirs);
        } else {
            b = run(theirs);
            a = run(ours);
        }
        p.ours.push_back(a);
        p.theirs.push_back(b);
        p.ratios.push_back(a / b);
    }
    return p;
}

bool g_all_met = true;

void header() {
    std::printf("%-34s %7s %10s %10s %-7s %6s %15s\n", "work", "files", "lvpc", "other", "(who)", "ratio",
                "(ratio min-max)");
}

// One line of the table; `wanted` is the bound the median ratio must keep (0: none).
void row(const char* what, const std::string& size, const Pair& p, const char* them, double wanted = 0) {
    auto [low, high] = std::minmax_element(p.ratios.begin(), p.ratios.end());
    std::printf("%-34s %7s %10.1f %10.1f %-7s %6.2f %7.2f-%-7.2f", what, size.c_str(), median(p.ours) * 1000,
                median(p.theirs) * 1000, them, p.ratio(), *low, *high);
    if (wanted > 0) {
        bool met = p.ratio() <= wanted;
        g_all_met = g_all_met && met;
        std::printf("  (at most %.2f%s)", wanted, met ? "" : ", MISSED");
    }
    std::printf("\n");
    std::fflush(stdout);
}

void per_file(const Pair& p, uint32_t files) {
    std::printf("%-34s %7s %10.1f %10.1f   (us per file)\n", "", "", median(p.ours) * 1e6 / files,
                median(p.theirs) * 1e6 / files);
}

}  // namespace

int main(int argc, char** argv) {
    std::set<std::string> parts(argv + 1, argv + argc);
    auto wanted = [&](const char* part) { return parts.empty() || parts.count(part) > 0; };
    setenv("MTOOLS_SKIP_CHECK", "1", 1);
    setenv("MTOOLS_NO_VFAT", "1", 1);
    fs::path dir = fs::temp_directory_path() / ("lv_dos_bench_" + std::to_string(::getpid()));
    fs::create_directories(dir);
    const fs::path blank = dir / "blank.img", ours = dir / "ours.img", theirs = dir / "theirs.img";
    auto format = lv::dos::fixed_disk_format(IMAGE_KB);
    if (!format || !format_image_file(blank, *format, "BENCH"))
        return 2;
    auto fresh = [&] {
        fs::copy_file(blank, ours, fs::copy_options::overwrite_existing);
        fs::copy_file(blank, theirs, fs::copy_options::overwrite_existing);
    };
    const std::string lvpc = LV_LVPC, mcopy = LV_MCOPY, mdir = LV_MDIR, dd = LV_DD;

    std::printf("64 MB FAT16 images, %d paired runs each, whole processes; median times in ms\n\n", ROUNDS);
    header();
    if (wanted("flat")) {
        // Files into one folder and the listing of that folder, by folder size.
        for (uint32_t files : {100u, 1000u, 5000u}) {
            fs::path src = dir / ("flat" + std::to_string(files)) / "FILES";
            make_tree(src, files, 0);
            Pair copy = paired(fresh, {lvpc, "copy", "-i", ours.string(), "-s", src.string(), "::/FILES"},
                               {mcopy, "-i", theirs.string(), "-s", src.string(), "::/"});
            row("copy -s into one folder", std::to_string(files), copy, "mcopy", files >= 5000 ? 1.2 : 0);
            // Both list the same image.
            Pair list = paired([] {}, {lvpc, "dir", "-i", ours.string(), "::/FILES"},
                               {mdir, "-i", ours.string(), "::/FILES"});
            row("dir of that folder", std::to_string(files), list, "mdir", files >= 5000 ? 1.5 : 0);
            per_file(copy, files);
        }
    }
    if (wanted("tree")) {
        // A tree of 1,000 files in 20 folders from the host.
        fs::path src = dir / "tree" / "TREE";
        make_tree(src, 1000, 20);
        Pair copy = paired(fresh, {lvpc, "copy", "-i", ours.string(), "-s", src.string(), "::/TREE"},
                           {mcopy, "-i", theirs.string(), "-s", src.string(), "::/"});
        row("copy -s of a tree (20 folders)", "1000", copy, "mcopy", 1.0);
        Pair list = paired([] {}, {lvpc, "dir", "-i", ours.string(), "-s", "::/TREE"},
                           {mdir, "-i", ours.string(), "-/", "::/TREE"});
        row("dir -s of that tree", "1000", list, "mdir");
    }
    if (wanted("folders")) {
        // A tree in 20 folders from one image to another: lvpc cp -r through the library's
        // LVCOPYFOLDER (with the extended information's lookups) against one mcopy -s that has
        // both images as drives.
        const fs::path source = dir / "source.img", rc = dir / "mtoolsrc";
        std::ofstream(rc) << "drive d: file=\"" << source.string() << "\"\ndrive c: file=\"" << theirs.string()
                          << "\"\n";
        setenv("MTOOLSRC", rc.c_str(), 1);
        for (uint32_t files : {100u, 1000u, 5000u}) {
            fs::path src = dir / ("folders" + std::to_string(files)) / "TREE";
            make_tree(src, files, 20);
            fs::copy_file(blank, source, fs::copy_options::overwrite_existing);
            run({lvpc, "copy", "-i", source.string(), "-s", src.string(), "::/TREE"});
            Pair copy = paired(fresh,
                               {lvpc, "cp", "-r", "--yes", "-i", "D:=" + source.string(), "-i", "C:=" + ours.string(),
                                "D:\\TREE", "C:\\"},
                               {mcopy, "-s", "d:/TREE", "c:/"});
            row("folder copy image to image", std::to_string(files), copy, "mcopy", files == 1000 ? 1.0 : 0);
            per_file(copy, files);
        }
    }
    if (wanted("big")) {
        // One big file in and out.
        fs::path big = dir / "BIG.DAT";
        write_host_file(big, 32u << 20, 7);
        Pair in = paired(fresh, {lvpc, "copy", "-i", ours.string(), big.string(), "::/BIG.DAT"},
                         {mcopy, "-i", theirs.string(), big.string(), "::/BIG.DAT"});
        row("32 MB file into the image", "1", in, "mcopy");
        // dd writes the same bytes into the image file where the data area begins.
        std::vector<uint8_t> boot(512);
        std::ifstream(blank, std::ios::binary).read(reinterpret_cast<char*>(boot.data()), 512);
        auto g = lv::dos::read_fat_geometry(boot, 512, format->total_sectors);
        if (!g)
            return 2;
        std::string seek = "seek=" + std::to_string(static_cast<uint64_t>(g->data_start) * 512);
        Pair raw = paired(fresh, {lvpc, "copy", "-i", ours.string(), big.string(), "::/BIG.DAT"},
                          {dd, "if=" + big.string(), "of=" + theirs.string(), "bs=1M", "oflag=seek_bytes", seek,
                           "conv=notrunc", "status=none"});
        row("32 MB file into the image", "1", raw, "dd", 1.3);
        // Both copy the file out of the image lvpc wrote.
        fs::path out_ours = dir / "out_ours.dat", out_theirs = dir / "out_theirs.dat";
        Pair out = paired([] {}, {lvpc, "copy", "-i", ours.string(), "-o", "::/BIG.DAT", out_ours.string()},
                          {mcopy, "-n", "-i", ours.string(), "::/BIG.DAT", out_theirs.string()});
        row("32 MB file out of the image", "1", out, "mcopy");
    }
    fs::remove_all(dir);
    std::printf("\n%s\n", g_all_met ? "every ratio within its bound" : "some ratio past its bound");
    return g_all_met ? 0 : 1;
}
