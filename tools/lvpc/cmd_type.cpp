// `lvpc type -i IMAGE ::PATH`: a file of an image to standard output.
#include "tools/lvpc/image_args.h"
#include "tools/lvpc/subcommand.h"

#include <cstdio>
#include <vector>

namespace lv::lvpc {
namespace {

// The shared usage function puts "usage: lvpc type " in front, so the text starts with the
// arguments.
constexpr const char* USAGE = "-i IMAGE ::PATH\n  Writes a file of the image to standard output, byte for byte.";

int run_type(const std::vector<std::string>& argv) {
    CommandLine cl = parse_command_line(argv);
    if (cl.help)
        return usage("type", USAGE, true);
    // Help is tested first, so it wins over a parse error. After that exactly one path is
    // accepted, and it must start with "::".
    if (!cl.error.empty() || cl.image.empty() || cl.args.size() != 1 || !on_image(cl.args[0]))
        return usage("type", USAGE, false);
    std::string error;
    auto drive = ImageDrive::open(cl.image, ImageDrive::Mode::ReadOnly, error);
    if (!drive)
        return fail("type", error);
    std::string path = image_dos_path(cl.args[0]);
    DosAnswer h = dos_open(path, 0);
    if (!h.ok)
        return fail("type", cl.args[0] + ": " + dos_error_text(h.ax));
    // The DOS read takes a 16-bit count, so the buffer has to stay below 65536 bytes for the cast
    // to keep its size.
    std::vector<uint8_t> buffer(32768);
    for (;;) {
        DosAnswer n = dos_read(h.ax, buffer.data(), static_cast<uint16_t>(buffer.size()));
        if (!n.ok) {
            // The error code sits in n, so closing the handle first does not overwrite it.
            dos_close(h.ax);
            return fail("type", cl.args[0] + ": " + dos_error_text(n.ax));
        }
        // A successful read of 0 bytes is how DOS reports the end of the file.
        if (n.ax == 0)
            break;
        std::fwrite(buffer.data(), 1, n.ax, stdout);
    }
    dos_close(h.ax);
    return EXIT_DONE;
}

const Subcommand reg{"type", "print a file of a disk image", run_type};

}  // namespace
}  // namespace lv::lvpc
