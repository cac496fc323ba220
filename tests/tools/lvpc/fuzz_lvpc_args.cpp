// Fuzz target: any bytes as an lvpc command line (one argument a line): the option reader,
// image paths, device names in them, labels and the `--keys` escapes must end without a crash
// or a read out of bounds, and keep their promises whatever the text.
#include "tools/lvpc/image_args.h"

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

using namespace lv::lvpc;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::vector<std::string> argv;
    size_t start = 0;
    for (size_t i = 0; i <= text.size(); ++i) {
        if (i == text.size() || text[i] == '\n') {
            argv.push_back(text.substr(start, i - start));
            start = i + 1;
        }
    }
    CommandLine cl = parse_command_line(argv, {"--size", "--label", "--keys"}, {"-s", "--clear", "--repair"}, {"-r"});
    if (cl.error.empty() && cl.args.size() + cl.flags.size() + cl.values.size() > argv.size())
        std::abort();
    for (const std::string& arg : argv) {
        if (unescape_keys(arg).size() > arg.size())
            std::abort();
        std::string device = device_in_image_path(arg);
        if (!device.empty() && arg.find(device) == std::string::npos)
            std::abort();
        if (on_image(arg) && image_dos_path(arg).rfind("C:\\", 0) != 0)
            std::abort();
        std::string label;
        if (label_from_text(arg, label) && (label.empty() || label.size() > 11))
            std::abort();
    }
    return 0;
}
