// `lvpc rd -i IMAGE ::PATH...`: remove an empty folder of a disk image.
#include "platform/dos/int21.h"
#include "tools/lvpc/image_args.h"
#include "tools/lvpc/subcommand.h"

namespace lv::lvpc {
namespace {
using namespace lv::dos;

// Removes the folders in argument order with the DOS call, after checking that all the paths are
// on the image. When DOS refuses one, further DOS calls find a clearer reason than its error code,
// and the remaining folders are still tried.
constexpr const char* USAGE =
    "-i IMAGE ::PATH...\n  Removes empty folders.\n  DOS's own command: it knows nothing of the extended information "
    "(DISKINFO.LV); 'lvpc rm -r' goes through the library.";

// Words for a folder DOS would not remove: not a folder, not empty, or the error's text.
std::string removal_problem(const std::string& path, uint16_t code) {
    DosAnswer there = dos_simple(lv::dos::DOS_ATTRIBUTES, path, 0);
    if (there.ok && !(there.ax & ATTR_DIRECTORY))
        return "is a file, not a folder (del removes files)";
    // Code 5 is DOS's general "access denied", so the folder is searched to see whether its
    // contents are the cause. Hidden and system entries count too; "." and ".." do not, as DOS
    // keeps them in every subfolder.
    if (code == 5 && there.ok) {
        for (const auto& e : dos_find_all(path + "\\*.*", ATTR_DIRECTORY | ATTR_HIDDEN | ATTR_SYSTEM | ATTR_READ_ONLY))
            if (e.name != "." && e.name != "..")
                return "is not empty";
    }
    return dos_error_text(code);
}

int run_rd(const std::vector<std::string>& argv) {
    CommandLine cl = parse_command_line(argv);
    if (cl.help)
        return usage("rd", USAGE, true);
    if (!cl.error.empty() || cl.image.empty() || cl.args.empty())
        return usage("rd", USAGE, false);
    for (const auto& a : cl.args)
        if (!on_image(a))
            return usage("rd", USAGE, false);
    std::string error;
    auto drive = ImageDrive::open(cl.image, ImageDrive::Mode::ReadWrite, error);
    if (!drive)
        return fail("rd", error);
    int result = EXIT_DONE;
    // Naming the inner folder first, as in "::\A\B ::\A", lets one run remove both.
    for (const auto& a : cl.args) {
        std::string path = image_dos_path(a);
        DosAnswer done = dos_simple(lv::dos::DOS_REMOVE_DIR, path);
        if (!done.ok)
            result = fail("rd", a + ": " + removal_problem(path, done.ax));
    }
    return result;
}

const Subcommand reg{"rd", "remove an empty folder of a disk image", run_rd};

}  // namespace
}  // namespace lv::lvpc
