// `lvpc md -i IMAGE ::PATH...`: make a folder on a disk image.
#include "platform/dos/int21.h"
#include "tools/lvpc/image_args.h"
#include "tools/lvpc/subcommand.h"

namespace lv::lvpc {
namespace {

// Makes the folders one by one with the DOS call on an image opened for writing. All arguments are
// checked before the image is opened, so one bad path means that nothing is made. A folder that
// fails does not stop the later ones unless the root is full.
constexpr const char* USAGE = "-i IMAGE ::PATH...\n  Makes folders (the folder above each must exist).";

int run_md(const std::vector<std::string>& argv) {
    CommandLine cl = parse_command_line(argv);
    if (cl.help)
        return usage("md", USAGE, true);
    if (!cl.error.empty() || cl.image.empty() || cl.args.empty())
        return usage("md", USAGE, false);
    for (const auto& a : cl.args)
        if (!on_image(a))
            return usage("md", USAGE, false);
    std::string error;
    auto drive = ImageDrive::open(cl.image, ImageDrive::Mode::ReadWrite, error);
    if (!drive)
        return fail("md", error);
    int result = EXIT_DONE;
    // Argument order matters: "::\A ::\A\B" works because A exists by the time B is made.
    for (const auto& a : cl.args) {
        DosAnswer done = dos_simple(lv::dos::DOS_MAKE_DIR, image_dos_path(a));
        if (!done.ok) {
            std::string problem = creation_problem(image_dos_path(a), done.ax);
            result = fail("md", a + ": " + problem);
            if (root_is_full(problem))
                break;  // said once: nothing more fits there
        }
    }
    return result;
}

const Subcommand reg{"md", "make a folder on a disk image", run_md};

}  // namespace
}  // namespace lv::lvpc
