#pragma once
// Where tests find what the build made (LORVANE.EXE, tools) and the checked-in sources, and
// where they may write.
#include <filesystem>
#include <string>

namespace lv::test {

// The build folder: LORVANE.EXE, the tools and the test programs live here.
std::filesystem::path build_dir();
// The source tree: resources/, tests/data/ and the reference images.
std::filesystem::path source_dir();
// The folder that holds the running test's scratch folders:
// build/scratch/<Suite.Test>.<process id> (build/scratch/<program>.<process id> outside a test).
// CTest runs every test as a process of its own, many at once, so a name is never shared with
// a test running beside this one. The folder is removed when its test passes and kept, for
// fsck.fat and mdir by hand, when it fails.
std::filesystem::path scratch_root();
// A fresh, empty folder scratch_root() / name for one test, removed and made again on each
// call with the same name. `name` may hold slashes for folders within folders.
std::filesystem::path scratch_dir(const std::string& name);
// Runs a shell command and returns its exit status; its output goes to `output` when given.
int run_command(const std::string& command, std::string* output = nullptr);

}  // namespace lv::test
