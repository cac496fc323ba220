// distdisk: writes the distribution diskettes.
//   distdisk [--library FILE | --standin] [--designs DIR] [--set 3.5|5.25] [--kind N] [--folders] OUTDIR
// Images: OUTDIR/disk1.img (and disk2.img for the 5.25-inch set); with --folders, host folders
// OUTDIR/disk1, OUTDIR/disk2 instead. The library on the disks is the LORVANE.EXE built next to
// this program unless --library names another; --standin puts the small stand-in library there
// instead (for tests of the disks alone). --designs names the folder of the compiled icon sets
// LOW.EXE, MEDIUM.EXE, HIGH.EXE (default: generated/icon-sets of the build folder, for the
// built library); sets not found there are derived from the library's own icons.
#include "tools/distdisk/dist_set.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

namespace {

const char USAGE[] =
    "usage: distdisk [--library FILE | --standin] [--designs DIR] [--set 3.5|5.25] [--kind N] [--folders] OUTDIR\n";

const char HELP[] =
    "Writes the Lorvane distribution diskettes: OUTDIR/disk1.img (and disk2.img for the 5.25-inch set).\n"
    "  --library FILE  the library put on the disks (default: LORVANE.EXE of the build folder, next to distdisk)\n"
    "  --standin       a small stand-in library with four icons instead of the built one\n"
    "  --designs DIR   the compiled icon sets LOW.EXE, MEDIUM.EXE, HIGH.EXE (default: generated/icon-sets of the\n"
    "                  build folder when the library is the built one); missing sets are derived from the library\n"
    "  --set 3.5|5.25  one 1.44 MB diskette (default) or two 1.2 MB diskettes\n"
    "  --kind N        the Windows kind written to INSTALL.LBL (default 203)\n"
    "  --folders       write host folders OUTDIR/disk1, OUTDIR/disk2 instead of images\n";

// A value an option does not take: said, with the usage, as a usage fault.
int bad_value(const char* option, const std::string& value, const char* wanted) {
    std::fprintf(stderr, "distdisk: %s '%s': wanted %s\n%s", option, value.c_str(), wanted, USAGE);
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    using namespace lv::distdisk;
    std::string library_path, designs_path, out;
    DiskSet set = DiskSet::OneDisk35;
    uint16_t kind = 203;
    bool folders = false, standin = false;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--library" && i + 1 < argc)
            library_path = argv[++i];
        else if (a == "--standin")
            standin = true;
        else if (a == "--designs" && i + 1 < argc)
            designs_path = argv[++i];
        else if (a == "--set" && i + 1 < argc) {
            std::string v = argv[++i];
            if (v != "3.5" && v != "5.25")
                return bad_value("--set", v, "3.5 or 5.25");
            set = v == "5.25" ? DiskSet::TwoDisk525 : DiskSet::OneDisk35;
        } else if (a == "--kind" && i + 1 < argc) {
            std::string v = argv[++i];
            bool digits = !v.empty() && v.size() <= 5 &&
                          std::all_of(v.begin(), v.end(), [](char c) { return c >= '0' && c <= '9'; });
            if (!digits || std::stoul(v) > 65535)
                return bad_value("--kind", v, "a number from 0 to 65535, such as 104, 203 or 386");
            kind = static_cast<uint16_t>(std::stoul(v));
        } else if (a == "--folders")
            folders = true;
        else if (a == "--help" || a == "-h") {
            std::printf("%s%s", USAGE, HELP);
            return 0;
        } else if (!a.empty() && a[0] != '-' && out.empty())
            out = a;
        else {
            std::fprintf(stderr, "%s", USAGE);
            return 2;
        }
    }
    if (out.empty() || (standin && !library_path.empty())) {
        std::fprintf(stderr, "%s", USAGE);
        return 2;
    }
    Bytes library;
    if (standin) {
        library = standin_library();
        library_path = "the stand-in library";
    } else {
        bool built = library_path.empty();
        if (built) {
            library_path = (program_folder() / "LORVANE.EXE").string();
            if (designs_path.empty())
                designs_path = (program_folder() / "generated" / "icon-sets").string();
        }
        std::ifstream in(library_path, std::ios::binary);
        library.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (!in.is_open() || library.empty()) {
            std::fprintf(stderr, "distdisk: cannot read %s%s\n", library_path.c_str(),
                         built ? " (build LORVANE.EXE first, or name a library with --library)" : "");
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
        std::filesystem::path target = std::filesystem::path(out) /
                                       ("disk" + std::to_string(i + 1) + (folders ? "" : ".img"));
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
