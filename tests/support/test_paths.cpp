/*
 * Resolves the build and source folders, gives each test process scratch space of its own and runs
 * shell commands for the tests. scratch_dir builds on scratch_root, which takes its path from
 * root_for; the cleaner asks root_for again at the end, so both must get the same owner name. The
 * first scratch_root call in a process also hooks the cleaner into GoogleTest.
 */
#include "tests/support/test_paths.h"

#include <sys/wait.h>
#include <unistd.h>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>

#include <gtest/gtest.h>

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

namespace {

// A test's full name as a folder name: "Suite.Test", with '_' for the '/' of parameters.
std::string folder_name(const ::testing::TestInfo& info) {
    std::string name = std::string(info.test_suite_name()) + "." + info.name();
    for (char& c : name)
        if (c == '/')
            c = '_';
    return name;
}

std::filesystem::path root_for(const std::string& owner) {
    return build_dir() / "scratch" / (owner + "." + std::to_string(::getpid()));
}

void remove_quietly(const std::filesystem::path& dir) {
    // With an error_code, remove_all reports a failed delete here instead of throwing out of a
    // GoogleTest callback.
    std::error_code ignored;
    std::filesystem::remove_all(dir, ignored);
}

// Removes a passed test's scratch root when the test ends, and the program's own root when
// every test passed; a failed test's files stay for inspection.
class ScratchCleaner : public ::testing::EmptyTestEventListener {
public:
    void OnTestEnd(const ::testing::TestInfo& info) override {
        if (!info.result()->Failed())
            remove_quietly(root_for(folder_name(info)));
    }
    void OnTestProgramEnd(const ::testing::UnitTest& unit) override {
        if (unit.Passed())
            remove_quietly(root_for(program_invocation_short_name));
    }
};

}  // namespace

std::filesystem::path scratch_root() {
    // GoogleTest takes ownership of an appended listener, so one is added per process and not
    // deleted here.
    static bool cleaner_added = false;
    if (!cleaner_added) {
        cleaner_added = true;
        ::testing::UnitTest::GetInstance()->listeners().Append(new ScratchCleaner);
    }
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    return root_for(info ? folder_name(*info) : std::string(program_invocation_short_name));
}

std::filesystem::path scratch_dir(const std::string& name) {
    auto dir = scratch_root() / name;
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
    // The pipe is drained even when output is null, so a talkative command is not stopped by a
    // full pipe.
    while ((n = fread(chunk.data(), 1, chunk.size(), pipe)) > 0)
        if (output)
            output->append(chunk.data(), n);
    int status = pclose(pipe);
    // -1 covers a shell that did not exit normally as well as a failed popen.
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace lv::test
