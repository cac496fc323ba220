#pragma once
// lvpc run as a user runs it: one scratch folder per test, with disk.img in it.
#include "tests/platform/dos/outside_tools.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace lv::dos::test {

struct Outcome {
    int rc;
    std::string out;
};

// Runs lvpc in `cwd`, so that plain names are host files there.
inline Outcome run_lvpc(const std::filesystem::path& cwd, const std::string& args) {
    Outcome r;
    r.rc = lv::test::run_command("cd " + quoted(cwd) + " && " + "timeout 120 " +
                                     quoted(lv::test::build_dir() / "lvpc") + " " + args + " </dev/null",
                                 &r.out);
    return r;
}

class Lvpc : public ::testing::Test {
protected:
    void SetUp() override {
        dir = lv::test::scratch_dir(std::string("lvpc_") +
                                    ::testing::UnitTest::GetInstance()->current_test_info()->name());
        image = dir / "disk.img";
    }
    std::string img() const { return "-i " + quoted(image); }
    Outcome lvpc(const std::string& args) const { return run_lvpc(dir, args); }
    std::filesystem::path dir, image;
};

}  // namespace lv::dos::test
