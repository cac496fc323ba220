// `lvpc attrib -i IMAGE [+r|-r|+h|-h|+s|-s|+a|-a]... ::PATH...`: shows or changes attributes.
#include "platform/dos/int21.h"
#include "platform/dos/volume.h"
#include "tools/lvpc/image_args.h"
#include "tools/lvpc/subcommand.h"

#include <algorithm>
#include <cstdio>

namespace lv::lvpc {
namespace {
using namespace lv::dos;

constexpr const char* USAGE =
    "-i IMAGE [+r|-r|+h|-h|+s|-s|+a|-a]... ::PATH...\n"
    "  Without changes, shows each path's attributes (A archive, S system, H hidden, R read-only).\n"
    "  *.TXT and ? work in the last name.";

// All arguments are read before the image is opened, so a wrong switch changes nothing. Switches
// add up and apply to every path, wherever they stand on the line.
int run_attrib(const std::vector<std::string>& argv) {
    // The clearing switches look like options ("-h" above all), so the parser hands them on as
    // arguments; only --help asks for the usage here.
    CommandLine cl = parse_command_line(argv, {}, {}, {"-r", "-h", "-s", "-a", "-R", "-H", "-S", "-A"});
    if (cl.help)
        return usage("attrib", USAGE, true);
    uint8_t set = 0, clear = 0;
    std::vector<std::string> paths;
    for (const auto& a : cl.args) {
        if (on_image(a)) {
            paths.push_back(a);
            continue;
        }
        uint8_t bit = 0;
        if (a.size() == 2) {
            // Setting bit 0x20 turns an ASCII capital into its small letter, so +R and +r are the
            // same.
            switch (a[1] | 0x20) {
            case 'r': bit = ATTR_READ_ONLY; break;
            case 'h': bit = ATTR_HIDDEN; break;
            case 's': bit = ATTR_SYSTEM; break;
            case 'a': bit = ATTR_ARCHIVE; break;
            }
        }
        // bit is still 0 for a wrong length or an unknown letter, so one test turns down every
        // malformed switch.
        if (!bit || (a[0] != '+' && a[0] != '-'))
            return usage("attrib", USAGE, false);
        (a[0] == '+' ? set : clear) |= bit;
    }
    if (!cl.error.empty() || cl.image.empty() || paths.empty())
        return usage("attrib", USAGE, false);
    // Only a change asks for write access; showing attributes opens the image read-only.
    bool change = set || clear;
    std::string error;
    auto drive = ImageDrive::open(cl.image, change ? ImageDrive::Mode::ReadWrite : ImageDrive::Mode::ReadOnly, error);
    if (!drive)
        return fail("attrib", error);
    int result = EXIT_DONE;
    // A wildcard in a last name stands for every file and folder it matches, as in dir and del.
    std::vector<std::string> matched;
    for (const auto& p : paths) {
        if (p.find_first_of("*?") == std::string::npos) {
            matched.push_back(p);
            continue;
        }
        // Keeps the argument up to its last separator, so that matches are again image paths:
        // "::\DOCS\*.TXT" gives "::\DOCS\". With no separator, as in "::*.TXT", the minimum of 2
        // keeps the "::".
        std::string folder = p.substr(0, std::max(p.find_last_of("\\/") + 1, size_t{2}));
        uint16_t find_error = 0;
        auto entries = dos_find_all(image_dos_path(p), ATTR_READ_ONLY | ATTR_HIDDEN | ATTR_SYSTEM | ATTR_DIRECTORY,
                                    &find_error);
        size_t before = matched.size();
        for (const auto& e : entries)
            if (e.name != "." && e.name != "..")
                matched.push_back(folder + e.name);
        // A pattern that adds no name is a failure, even if the search found "." or "..". The
        // other paths are still handled, and the failure stays in the exit code.
        if (matched.size() == before)
            result = fail("attrib", p + ": " + dos_error_text(find_error ? find_error : 2));
    }
    for (const auto& p : matched) {
        std::string path = image_dos_path(p);
        DosAnswer now = dos_simple(DOS_ATTRIBUTES, path, 0);
        if (!now.ok) {
            result = fail("attrib", p + ": " + dos_error_text(now.ax));
            continue;
        }
        uint8_t attributes = static_cast<uint8_t>(now.ax);
        if (change) {
            // Clearing comes after setting, so with both +r and -r the clear wins in either order.
            // Bits not named keep their value, within ATTR_CHANGEABLE.
            uint8_t wanted = static_cast<uint8_t>(((attributes | set) & ~clear) & ATTR_CHANGEABLE);
            DosAnswer done = dos_simple(DOS_ATTRIBUTES, path, 1, wanted);
            if (!done.ok)
                result = fail("attrib", p + ": " + dos_error_text(done.ax));
        } else {
            // The first two characters, the drive prefix of the DOS path, are left out of the
            // listing.
            std::printf("  %s   %s\n", format_attributes(attributes).c_str(), path.substr(2).c_str());
        }
    }
    return result;
}

// run_attrib is local to this namespace, so it is reached through this object.
const Subcommand reg{"attrib", "show or change attributes in a disk image", run_attrib};

}  // namespace
}  // namespace lv::lvpc
