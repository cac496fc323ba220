// `lvpc rd -i IMAGE ::PATH...`: remove an empty folder of a disk image.
#include "platform/dos/int21.h"
#include "tools/lvpc/image_args.h"
#include "tools/lvpc/subcommand.h"

namespace lv::lvpc {
namespace {

constexpr const char* USAGE = "-i IMAGE ::PATH...\n  Removes empty folders.";

int run_rd(const std::vector<std::string>& argv) {
    CommandLine cl = parse_command_line(argv);
    if (cl.help)
        return usage("rd", USAGE, true);
    if (!cl.error.empty() || cl.args.empty())
        return usage("rd", USAGE, false);
    for (const auto& a : cl.args)
        if (!on_image(a))
            return usage("rd", USAGE, false);
    std::string error;
    auto drive = ImageDrive::open(cl.image, ImageDrive::Mode::ReadWrite, error);
    if (!drive)
        return fail("rd", error);
    int result = EXIT_DONE;
    for (const auto& a : cl.args) {
        DosAnswer done = dos_simple(lv::dos::DOS_REMOVE_DIR, image_dos_path(a));
        if (!done.ok)
            result = fail("rd", a + ": " + dos_error_text(done.ax));
    }
    return result;
}

const Subcommand reg{"rd", "remove an empty folder of a disk image", run_rd};

}  // namespace
}  // namespace lv::lvpc
