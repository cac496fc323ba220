#include "tests/support/test_paths.h"

#include <array>
#include <cstdio>
#include <cstdlib>
#include <sys/wait.h>

namespace lv::test {

std::filesystem::path build_dir() {
    if (const char* env = std::getenv("LV_BUILD_DIR"))
        return env;
    return LV_BUILD_DIR;
}

std::filesystem::path source_dir() {
    if (const char* env = std::getenv("LV_SOURCE_DIR"))
        return env;
    return LV_SOURCE_DIR;
}

std::filesystem::path scratch_dir(const std::string& name) {
    auto dir = build_dir() / "scratch" / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

int run_command(const std::string& command, std::string* output) {
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (!pipe)
        return -1;
    std::array<char, 4096> chunk;
    size_t n;
    while ((n = fread(chunk.data(), 1, chunk.size(), pipe)) > 0)
        if (output)
            output->append(chunk.data(), n);
    int status = pclose(pipe);
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace lv::test
