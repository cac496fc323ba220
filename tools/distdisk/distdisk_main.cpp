// distdisk: writes the distribution diskettes.
//   distdisk [--library LORVANE.EXE] [--designs DIR] [--set 3.5|5.25] [--kind 203] [--folders] OUTDIR
// Images: OUTDIR/disk1.img (and disk2.img for the 5.25-inch set); with --folders, host folders
// OUTDIR/disk1, OUTDIR/disk2 instead. Without --library a stand-in library is used. --designs
// names the folder of the compiled icon sets LOW.EXE, MEDIUM.EXE, HIGH.EXE; sets not found
// there are derived from the library's own icons.
#include "tools/distdisk/dist_set.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

int main(int argc, char** argv) {
    using namespace lv::distdisk;
    std::string library_path, designs_path, out;
    DiskSet set = DiskSet::OneDisk35;
    uint16_t kind = 203;
    bool folders = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--library" && i + 1 < argc)
            library_path = argv[++i];
        else if (a == "--designs" && i + 1 < argc)
            designs_path = argv[++i];
        else if (a == "--set" && i + 1 < argc)
            set = std::string(argv[++i]) == "5.25" ? DiskSet::TwoDisk525 : DiskSet::OneDisk35;
        else if (a == "--kind" && i + 1 < argc)
            kind = static_cast<uint16_t>(std::stoi(argv[++i]));
        else if (a == "--folders")
            folders = true;
        else if (!a.empty() && a[0] != '-' && out.empty())
            out = a;
        else {
            std::fprintf(stderr, "usage: distdisk [--library FILE] [--designs DIR] [--set 3.5|5.25] [--kind N] [--folders] OUTDIR\n");
            return 2;
        }
    }
    if (out.empty()) {
        std::fprintf(stderr, "usage: distdisk [--library FILE] [--designs DIR] [--set 3.5|5.25] [--kind N] [--folders] OUTDIR\n");
        return 2;
    }
    Bytes library;
    if (library_path.empty()) {
        library = standin_library();
    } else {
        std::ifstream in(library_path, std::ios::binary);
        library.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (!in.good() && !in.eof()) {
            std::fprintf(stderr, "distdisk: cannot read %s\n", library_path.c_str());
            return 1;
        }
    }
    IconDesigns designs;
    if (!designs_path.empty())
        designs = load_icon_designs(designs_path, library);
    auto disks = distribution_disks(set, library, kind, designs);
    if (!disks) {
        std::fprintf(stderr, "distdisk: %s is no NE file with icon resources\n", library_path.c_str());
        return 1;
    }
    std::filesystem::create_directories(out);
    for (size_t i = 0; i < disks->size(); ++i) {
        std::filesystem::path target = std::filesystem::path(out) / ("disk" + std::to_string(i + 1) + (folders ? "" : ".img"));
        auto done = folders ? write_folder(target, (*disks)[i]) : write_image(target, diskette_kb(set), (*disks)[i]);
        if (!done) {
            std::fprintf(stderr, "distdisk: cannot write %s (DOS error %u)\n", target.c_str(),
                         static_cast<unsigned>(done.error()));
            return 1;
        }
        std::printf("%s\n", target.c_str());
    }
    return 0;
}
