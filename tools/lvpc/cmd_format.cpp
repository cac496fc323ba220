// `lvpc format -i IMAGE --size KB [--label NAME]`: a blank FAT image.
#include "platform/dos/fat_format.h"
#include "tools/lvpc/image_args.h"
#include "tools/lvpc/subcommand.h"

#include <unistd.h>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <optional>
#include <string>

namespace lv::lvpc {
namespace {

constexpr const char* USAGE =
    "-i IMAGE --size KB [--label NAME]\n"
    "  Writes a blank FAT image: a diskette for 160, 180, 320, 360, 720, 1200 or 1440 KB,\n"
    "  otherwise a fixed disk of that many KB (64 to 2097072 KB; FAT16 from about 2 MB).";
// The usage text spells these limits out as digits, so changing either constant stops the build
// here until the text is changed with it.
static_assert(lv::dos::FIXED_DISK_MIN_KB == 64 && lv::dos::FIXED_DISK_MAX_KB == 2097072, "the sizes in USAGE");

int run_format(const std::vector<std::string>& argv) {
    CommandLine cl = parse_command_line(argv, {"--size", "--label"});
    if (cl.help)
        return usage("format", USAGE, true);
    if (!cl.error.empty() || cl.image.empty() || !cl.values.count("--size") || !cl.args.empty())
        return usage("format", USAGE, false);
    const std::string& size = cl.values["--size"];
    auto kb = decimal_from_text(size);
    // The range test has to come before the cast, which would cut 4294967656 down to 360 and so
    // accept it as a diskette size. Text that is no number and a number out of range both end as
    // an empty `format`.
    auto format = kb && *kb <= UINT32_MAX ? lv::dos::format_for_size(static_cast<uint32_t>(*kb)) : std::nullopt;
    if (!format) {
        std::fprintf(
            stderr, "lvpc format: %s\n",
            (kb ? "no disk format of " + size + " KB" : "the size '" + size + "' is not a number of KB").c_str());
        return usage("format", USAGE, false);
    }
    // Stays empty without --label, and is handed to the formatter that way.
    std::string label;
    std::string problem;
    if (cl.values.count("--label") && !label_from_text(cl.values["--label"], label, &problem))
        return fail("format", "bad volume label '" + cl.values["--label"] + "': " + problem);
    // Each disk its own serial number, from the clock as DOS makes it.
    struct timespec now {};
    ::clock_gettime(CLOCK_REALTIME, &now);
    // The multiplier is odd, so different seconds give different products modulo 2^32. The
    // nanoseconds, and the process id in the upper half, help to tell apart disks made within the
    // same second.
    uint32_t serial = static_cast<uint32_t>(now.tv_sec) * 2654435761u ^ static_cast<uint32_t>(now.tv_nsec) ^
                      (static_cast<uint32_t>(::getpid()) << 16);
    if (!lv::dos::format_image_file(cl.image, *format, label, serial))
        return fail("format", "cannot write image '" + cl.image + "'");
    // The serial number is shown as two halves of four hex digits: 0x1234ABCD reads 1234-ABCD.
    std::printf("%s: %u KB %s, media %02Xh, serial number %04X-%04X\n", cl.image.c_str(), format->size_kb,
                format->fixed ? "fixed disk" : "diskette", format->media, serial >> 16, serial & 0xFFFF);
    return EXIT_DONE;
}

const Subcommand reg{"format", "write a blank FAT12/FAT16 disk image", run_format};

}  // namespace
}  // namespace lv::lvpc
