// `lvpc desktop`: runs lvpc-desktop beside lvpc with the same arguments. The desktop is a
// program of its own so that lvpc starts without the window system's libraries.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "tools/distdisk/dist_set.h"
#include "tools/lvpc/subcommand.h"

namespace lv::lvpc {
namespace {

int run_desktop(const std::vector<std::string>& args) {
    const std::string program = (lv::distdisk::program_folder() / "lvpc-desktop").string();
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::fflush(nullptr);
    execv(program.c_str(), argv.data());
    std::fprintf(stderr, "lvpc desktop: cannot run %s: %s\n", program.c_str(), std::strerror(errno));
    return EXIT_FAILED;
}

const Subcommand reg{"desktop", "use the library on the simulated Windows in a real window", run_desktop};

}  // namespace
}  // namespace lv::lvpc
