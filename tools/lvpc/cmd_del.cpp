// `lvpc del -i IMAGE ::PATH...`: deletes files of an image; the last part may hold wildcards.
#include "platform/dos/int21.h"
#include "tools/lvpc/image_args.h"
#include "tools/lvpc/subcommand.h"

namespace lv::lvpc {
namespace {
using namespace lv::dos;

// Deletes the files that each image path matches, through DOS search and delete calls. run_del
// checks the whole command line before it opens the image, so a usage error changes nothing. It
// then takes the paths in turn; a failure is reported and the remaining files and paths are still
// tried.
constexpr const char* USAGE =
    "-i IMAGE ::PATH...\n  Deletes files (not folders; read-only files are refused). *.TXT and ? work in the name.\n"
    "  DOS's own command: it knows nothing of the extended information (DISKINFO.LV); 'lvpc rm'\n"
    "  goes through the library.";

int run_del(const std::vector<std::string>& argv) {
    CommandLine cl = parse_command_line(argv);
    if (cl.help)
        return usage("del", USAGE, true);
    if (!cl.error.empty() || cl.image.empty() || cl.args.empty())
        return usage("del", USAGE, false);
    for (const auto& a : cl.args)
        if (!on_image(a))
            return usage("del", USAGE, false);
    std::string error;
    auto drive = ImageDrive::open(cl.image, ImageDrive::Mode::ReadWrite, error);
    if (!drive)
        return fail("del", error);
    // Later successes leave a failure set here alone, so one refused file decides the exit status.
    int result = EXIT_DONE;
    for (const auto& a : cl.args) {
        std::string path = image_dos_path(a);
        // C:\DOCS\*.TXT gives C:\DOCS, to which each found name is joined below.
        std::string folder = path.substr(0, path.rfind('\\'));
        // Every name is found first, then deleted: deleting changes the folder being searched.
        uint16_t find_error = 0;
        // The mask leaves folders out, so naming one finds nothing and leads to the attribute
        // check below. Hidden and system files are found only when their bits are set.
        auto entries = dos_find_all(path, ATTR_READ_ONLY | ATTR_HIDDEN | ATTR_SYSTEM, &find_error);
        if (entries.empty()) {
            DosAnswer there = dos_simple(DOS_ATTRIBUTES, path, 0);
            if (there.ok && (there.ax & ATTR_DIRECTORY))
                result = fail("del", a + ": is a folder (rd removes folders)");
            else
                result = fail("del", a + ": " + dos_error_text(find_error ? find_error : 2));
            continue;
        }
        for (const auto& e : entries) {
            DosAnswer done = dos_simple(DOS_DELETE, folder + "\\" + e.name);
            if (!done.ok)
                result = fail("del", folder.substr(2) + "\\" + e.name + ": " + dos_error_text(done.ax));
        }
    }
    return result;
}

const Subcommand reg{"del", "delete files of a disk image", run_del};

}  // namespace
}  // namespace lv::lvpc
