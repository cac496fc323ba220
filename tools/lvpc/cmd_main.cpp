// `lvpc main`: the system's main job on its built-in defaults.
#include "tools/lvpc/subcommand.h"

#include <cstdio>

namespace lv::lvpc {
namespace {

int run_main(const std::vector<std::string>&) {
    std::printf("Lorvane: nothing to run yet.\n");
    return EXIT_DONE;
}

const Subcommand reg{"main", "run the system's main job on its built-in defaults", run_main};

}  // namespace
}  // namespace lv::lvpc
