#pragma once
// lvpc subcommands register themselves: each cmd_*.cpp of this folder defines one
//   static const lv::lvpc::Subcommand reg{"dir", "list a folder of an image", run_dir};
// and main() dispatches on the first argument. Exit codes: 0 done, 1 the job failed
// (message on stderr), 2 usage errors.
#include <string>
#include <vector>

namespace lv::lvpc {

using SubcommandMain = int (*)(const std::vector<std::string>& args);

struct Subcommand {
    Subcommand(const char* name, const char* summary, SubcommandMain run);
};

inline constexpr int EXIT_DONE = 0;
inline constexpr int EXIT_FAILED = 1;
inline constexpr int EXIT_USAGE = 2;

}  // namespace lv::lvpc
