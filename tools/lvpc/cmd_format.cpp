// `lvpc format -i IMAGE --size KB [--label NAME]`: a blank FAT image.
#include "platform/dos/fat_format.h"
#include "tools/lvpc/image_args.h"
#include "tools/lvpc/subcommand.h"

#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace lv::lvpc {
namespace {

constexpr const char* USAGE =
    "-i IMAGE --size KB [--label NAME]\n"
    "  Writes a blank FAT image: a diskette for 160, 180, 320, 360, 720, 1200 or 1440 KB,\n"
    "  otherwise a fixed disk of that many KB (64 KB to 2 GB; FAT16 from about 2 MB).";

int run_format(const std::vector<std::string>& argv) {
    CommandLine cl = parse_command_line(argv, {"--size", "--label"});
    if (cl.help)
        return usage("format", USAGE, true);
    if (!cl.error.empty() || cl.image.empty() || !cl.values.count("--size") || !cl.args.empty())
        return usage("format", USAGE, false);
    char* end = nullptr;
    unsigned long kb = std::strtoul(cl.values["--size"].c_str(), &end, 10);
    if (!end || *end != '\0' || kb == 0)
        return usage("format", USAGE, false);
    auto format = lv::dos::format_for_size(static_cast<uint32_t>(kb));
    if (!format)
        return fail("format", "no disk format of " + cl.values["--size"] + " KB");
    std::string label;
    if (cl.values.count("--label") && !label_from_text(cl.values["--label"], label))
        return fail("format", "bad volume label '" + cl.values["--label"] + "'");
    // Each disk its own serial number, from the clock as DOS makes it.
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    uint32_t serial = static_cast<uint32_t>(now.tv_sec) * 2654435761u ^ static_cast<uint32_t>(now.tv_nsec) ^
                      (static_cast<uint32_t>(::getpid()) << 16);
    if (!lv::dos::format_image_file(cl.image, *format, label, serial))
        return fail("format", "cannot write image '" + cl.image + "'");
    std::printf("%s: %u KB %s, media %02Xh, serial number %04X-%04X\n", cl.image.c_str(), format->size_kb,
                format->fixed ? "fixed disk" : "diskette", format->media, serial >> 16, serial & 0xFFFF);
    return EXIT_DONE;
}

const Subcommand reg{"format", "write a blank FAT12/FAT16 disk image", run_format};

}  // namespace
}  // namespace lv::lvpc
