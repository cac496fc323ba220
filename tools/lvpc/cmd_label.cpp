// `lvpc label -i IMAGE [NAME | --clear]`: shows, sets or removes the volume label.
#include "platform/dos/int21.h"
#include "platform/dos/volume.h"
#include "tools/lvpc/image_args.h"
#include "tools/lvpc/subcommand.h"

#include <cstdio>

namespace lv::lvpc {
namespace {
using namespace lv::dos;

constexpr const char* USAGE =
    "-i IMAGE [NAME | --clear]\n  Shows the volume label, sets it to NAME (up to 11 characters) or removes it.";

int run_label(const std::vector<std::string>& argv) {
    CommandLine cl = parse_command_line(argv, {}, {"--clear"});
    if (cl.help)
        return usage("label", USAGE, true);
    bool clear = cl.flags.count("--clear") > 0;
    // A new name and --clear exclude each other.
    if (!cl.error.empty() || cl.image.empty() || cl.args.size() > 1 || (clear && !cl.args.empty()))
        return usage("label", USAGE, false);
    // Settled before the image is opened, because it decides the mode: merely showing the label
    // opens the image read-only.
    bool change = clear || !cl.args.empty();
    // Stays empty with --clear, and setting an empty label is how the old one is removed.
    std::string label;
    std::string problem;
    // The name is checked before the image is opened, so a bad one leaves the disk untouched.
    if (!cl.args.empty() && !label_from_text(cl.args[0], label, &problem))
        return fail("label", "bad volume label '" + cl.args[0] + "': " + problem);
    std::string error;
    auto drive = ImageDrive::open(cl.image, change ? ImageDrive::Mode::ReadWrite : ImageDrive::Mode::ReadOnly, error);
    if (!drive)
        return fail("label", error);
    auto volume = drive->pc().volume(2);
    if (!volume)
        return fail("label", dos_error_text(static_cast<uint16_t>(volume.error())));
    // A successful change prints nothing; only the exit status tells of it.
    if (change) {
        auto done = (*volume)->set_label(label);
        if (!done)
            return fail("label", dos_error_text(static_cast<uint16_t>(done.error())));
        return EXIT_DONE;
    }
    // An error and a missing label are different results: the first ends the command as failed,
    // while an empty text is a normal answer with its own message.
    auto current = (*volume)->label();
    if (!current)
        return fail("label", dos_error_text(static_cast<uint16_t>(current.error())));
    if (current->empty())
        std::printf("Volume in drive %c has no label\n", drive->letter());
    else
        std::printf("Volume in drive %c is %s\n", drive->letter(), current->c_str());
    return EXIT_DONE;
}

const Subcommand reg{"label", "show or set the volume label of a disk image", run_label};

}  // namespace
}  // namespace lv::lvpc
