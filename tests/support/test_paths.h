#pragma once
// Where tests find what the build made (LORVANE.EXE, tools) and the checked-in sources.
#include <filesystem>
#include <string>

namespace lv::test {

// The build folder: LORVANE.EXE, the tools and the test programs live here.
std::filesystem::path build_dir();
// The source tree: resources/, tests/data/ and the reference images.
std::filesystem::path source_dir();
// A fresh, empty folder for one test, removed and made again on each call with the same name.
std::filesystem::path scratch_dir(const std::string& name);
// Runs a shell command and returns its exit status; its output goes to `output` when given.
int run_command(const std::string& command, std::string* output = nullptr);

}  // namespace lv::test
