// `lvpc ren -i IMAGE ::OLD NEW`: renames a file or folder of an image, or moves a file to
// another folder (NEW with a folder part, ::\DIR\NAME).
#include "platform/dos/int21.h"
#include "tools/lvpc/image_args.h"
#include "tools/lvpc/subcommand.h"

namespace lv::lvpc {
namespace {
using namespace lv::dos;

// Builds two full DOS paths and hands them to a single DOS rename call, which changes the
// directory entry without copying any data. Only when the call fails are the paths examined, to
// explain the error better than its code does.
constexpr const char* USAGE =
    "-i IMAGE ::OLD NEW\n  NEW is a name in OLD's folder, or ::\\FOLDER\\NAME to move a file within the image.\n  "
    "DOS's own command: it knows nothing of the extended information (DISKINFO.LV); 'lvpc mv' goes through the "
    "library.";

int run_ren(const std::vector<std::string>& argv) {
    CommandLine cl = parse_command_line(argv);
    if (cl.help)
        return usage("ren", USAGE, true);
    if (!cl.error.empty() || cl.image.empty() || cl.args.size() != 2 || !on_image(cl.args[0]))
        return usage("ren", USAGE, false);
    std::string error;
    auto drive = ImageDrive::open(cl.image, ImageDrive::Mode::ReadWrite, error);
    if (!drive)
        return fail("ren", error);
    std::string from = image_dos_path(cl.args[0]);
    std::string to;
    // A bare name stays in the old folder: everything in from up to its last backslash is kept and
    // the name added, so A.TXT in \DOCS with "B.TXT" becomes B.TXT in \DOCS. A name with a
    // separator or colon but no image mark is refused.
    if (on_image(cl.args[1]))
        to = image_dos_path(cl.args[1]);
    else if (cl.args[1].find_first_of("\\/:") == std::string::npos)
        to = from.substr(0, from.rfind('\\') + 1) + cl.args[1];
    else
        return usage("ren", USAGE, false);
    Regs r;
    r.set_ah(DOS_RENAME);
    // DOS takes the old name in DS:DX and the new one in ES:DI; both strings must outlive the
    // call.
    r.ds_dx = const_cast<char*>(from.c_str());
    r.es_di = const_cast<char*>(to.c_str());
    int21(r);
    if (r.carry) {
        DosAnswer source = dos_simple(DOS_ATTRIBUTES, from, 0);
        std::string problem = dos_error_text(r.ax);
        // A bad character in the new name is reported first. Code 5 alone is ambiguous, so
        // "already exists" is said only when both paths are found.
        if (!bad_character(to).empty())
            problem = bad_character(to);
        else if (r.ax == 5 && source.ok && dos_simple(DOS_ATTRIBUTES, to, 0).ok)
            problem = cl.args[1] + " already exists";
        return fail("ren", cl.args[0] + ": " + problem);
    }
    return EXIT_DONE;
}

const Subcommand reg{"ren", "rename or move a file of a disk image", run_ren};

}  // namespace
}  // namespace lv::lvpc
