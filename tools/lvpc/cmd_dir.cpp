// `lvpc dir -i IMAGE [-s] [::PATH]`: lists a folder of an image.
#include "platform/dos/int21.h"
#include "platform/dos/volume.h"
#include "tools/lvpc/image_args.h"
#include "tools/lvpc/subcommand.h"

#include <cstdio>

namespace lv::lvpc {
namespace {
using namespace lv::dos;

// Prints a DOS-style listing of an image folder, with label, totals and free space. run_dir splits
// the path into folder and pattern, makes sure the folder exists, then calls list, which calls
// itself for subfolders and adds to one shared Totals. DOS calls name the image C:, while printed
// paths go through as_drive with the drive's letter.
constexpr const char* USAGE =
    "-i IMAGE [-s] [::PATH]\n"
    "  Lists a folder (or the files matching a pattern) with attributes, sizes, dates and times;\n"
    "  -s lists every folder below it too.";

// A DOS search returns hidden, system and folder entries only when their bits are set.
constexpr uint16_t ALL_BUT_LABELS = ATTR_READ_ONLY | ATTR_HIDDEN | ATTR_SYSTEM | ATTR_DIRECTORY | ATTR_ARCHIVE;

struct Totals {
    uint32_t files = 0;
    uint64_t bytes = 0;
};

// Lists `folder` (a DOS path without trailing backslash, "C:" for the root) for `pattern`.
bool list(const std::string& folder, const std::string& pattern, bool recursive, char letter, Totals& totals) {
    uint16_t error = 0;
    auto entries = dos_find_all(folder + "\\" + pattern, ALL_BUT_LABELS, &error);
    bool wildcards = pattern.find_first_of("*?") != std::string::npos;
    // Error 18 (no more files), or 2 (file not found) for a wildcard pattern, just means an empty
    // listing; 2 for an exact name is a failure.
    if (entries.empty() && error != 0 && (error != 2 || !wildcards) && error != 18) {
        fail("dir", as_drive(folder, letter) + "\\" + pattern + ": " + dos_error_text(error));
        return false;
    }
    std::printf("Directory of %s\\\n\n", as_drive(folder, letter).c_str());
    for (const auto& e : entries) {
        std::string base = e.name, ext;
        // Split at the first dot, "." would print blank and ".." as a lone extension.
        if (e.name != "." && e.name != "..") {
            auto dot = e.name.find('.');
            if (dot != std::string::npos) {
                base = e.name.substr(0, dot);
                ext = e.name.substr(dot + 1);
            }
        }
        std::string size = (e.attributes & ATTR_DIRECTORY) ? "<DIR>" : std::to_string(e.size);
        std::printf("%-8s %-3s %10s %s  %s\n", base.c_str(), ext.c_str(), size.c_str(),
                    format_dos_datetime(e.date, e.time).c_str(), format_attributes(e.attributes).c_str());
        if (!(e.attributes & ATTR_DIRECTORY)) {
            ++totals.files;
            totals.bytes += e.size;
        }
    }
    std::printf("\n");
    if (recursive) {
        // Following "." or ".." would lead back here or to the parent, without end.
        for (const auto& e : entries)
            if ((e.attributes & ATTR_DIRECTORY) && e.name != "." && e.name != "..")
                if (!list(folder + "\\" + e.name, pattern, true, letter, totals))
                    return false;
    }
    return true;
}

int run_dir(const std::vector<std::string>& argv) {
    CommandLine cl = parse_command_line(argv, {}, {"-s"});
    if (cl.help)
        return usage("dir", USAGE, true);
    if (!cl.error.empty() || cl.image.empty() || cl.args.size() > 1 || (cl.args.size() == 1 && !on_image(cl.args[0])))
        return usage("dir", USAGE, false);
    std::string error;
    auto drive = ImageDrive::open(cl.image, ImageDrive::Mode::ReadOnly, error);
    if (!drive)
        return fail("dir", error);
    std::string path = cl.args.empty() ? "C:\\" : image_dos_path(cl.args[0]);
    while (path.size() > 3 && path.back() == '\\')
        path.pop_back();
    // A folder lists all of itself; anything else is a folder and a pattern.
    std::string folder = path, pattern = "*.*";
    if (path.size() > 3) {
        DosAnswer attr = dos_simple(DOS_ATTRIBUTES, path, 0);
        // C:\DOCS\*.TXT is no folder, so it splits into C:\DOCS and *.TXT.
        if (!attr.ok || !(attr.ax & ATTR_DIRECTORY)) {
            auto cut = path.rfind('\\');
            folder = path.substr(0, cut);
            pattern = path.substr(cut + 1);
        }
    }
    // list adds the backslash itself, so the root is passed as "C:".
    if (folder.size() == 3)
        folder = "C:";
    if (folder.size() > 2 && folder.back() == '\\')
        folder.pop_back();
    uint16_t missing = 0;
    // Run only for its error code: 3 (path not found) ends the command before any heading is
    // printed.
    dos_find_all(folder + "\\*.*", ALL_BUT_LABELS, &missing);
    if (missing == 3)
        return fail("dir", (cl.args.empty() ? std::string("::\\") : cl.args[0]) + ": " + dos_error_text(missing));
    std::string label = volume_label(*drive);
    if (label.empty())
        std::printf(" Volume in drive %c has no label\n", drive->letter());
    else
        std::printf(" Volume in drive %c is %s\n", drive->letter(), label.c_str());
    Totals totals;
    if (!list(folder, pattern, cl.flags.count("-s") > 0, drive->letter(), totals))
        return EXIT_FAILED;
    Regs r;
    r.set_ah(DOS_FREE_SPACE);
    // Drive 3 is C:, counting from A: as 1.
    r.set_dl(3);
    int21(r);
    // AX holds sectors per cluster, BX free clusters, CX bytes per sector; FFFFh in AX means
    // failure. 4 * 1000 * 512 gives 2048000 bytes; widening the first factor makes the whole
    // product 64-bit.
    uint64_t free_bytes = r.ax == 0xFFFF ? 0 : static_cast<uint64_t>(r.ax) * r.bx * r.cx;
    std::printf("%10u file(s) %14llu bytes\n%25llu bytes free\n", totals.files,
                static_cast<unsigned long long>(totals.bytes), static_cast<unsigned long long>(free_bytes));
    return EXIT_DONE;
}

const Subcommand reg{"dir", "list a folder of a disk image", run_dir};

}  // namespace
}  // namespace lv::lvpc
