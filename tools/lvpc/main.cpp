// lvpc: the command-line tool for the simulated PC and its disk images.
#include "tools/lvpc/image_args.h"
#include "tools/lvpc/subcommand.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>

namespace lv::lvpc {
namespace {

struct Entry {
    const char* summary;
    SubcommandMain run;
};

std::map<std::string, Entry>& registry() {
    static std::map<std::string, Entry> commands;
    return commands;
}

int usage(FILE* out) {
    std::fprintf(out, "usage: lvpc COMMAND [ARGS...]\n\ncommands:\n");
    for (const auto& [name, entry] : registry())
        std::fprintf(out, "  %-10s %s\n", name.c_str(), entry.summary);
    std::fprintf(out, "\n'lvpc COMMAND --help' describes a command.\n");
    return out == stdout ? EXIT_DONE : EXIT_USAGE;
}

}  // namespace

Subcommand::Subcommand(const char* name, const char* summary, SubcommandMain run) {
    registry()[name] = Entry{summary, run};
}

}  // namespace lv::lvpc

int main(int argc, char** argv) {
    using namespace lv::lvpc;
    if (argc < 2)
        return usage(stderr);
    std::string name = argv[1];
    if (name == "--help" || name == "-h" || name == "help")
        return usage(stdout);
    auto it = registry().find(name);
    if (it == registry().end()) {
        std::fprintf(stderr, "lvpc: unknown command '%s'\n", name.c_str());
        return usage(stderr);
    }
    std::vector<std::string> args(argv + 2, argv + argc);
    // A device name is no file on the image: reading CON would wait for keys that never come,
    // writing NUL would throw the data away. Every command refuses one before it starts.
    for (const std::string& arg : args) {
        std::string device = device_in_image_path(arg);
        if (!device.empty()) {
            std::fprintf(stderr,
                         "lvpc %s: %s: '%s' is the name of a DOS device, not of a file or folder on the image\n",
                         name.c_str(), arg.c_str(), device.c_str());
            return EXIT_FAILED;
        }
    }
    return it->second.run(args);
}
