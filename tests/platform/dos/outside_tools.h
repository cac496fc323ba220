#pragma once
// The outside judges of our FAT images: fsck.fat and mtools, found at configure time.
#include "tests/support/test_paths.h"

#include <filesystem>
#include <string>

namespace lv::dos::test {

inline std::string quoted(const std::filesystem::path& p) { return "'" + p.string() + "'"; }

// fsck.fat -n (never changes the image); true when it reports a clean volume.
inline bool fsck_clean(const std::filesystem::path& image, std::string* report = nullptr) {
    std::string out;
    int rc = lv::test::run_command(std::string(LV_FSCK_FAT) + " -n " + quoted(image), &out);
    if (report)
        *report = out;
    return rc == 0;
}

// Runs an mtools command on an image ("mdir", "-a ::/DIR"), without its geometry checks.
inline int mtools(const char* tool, const std::filesystem::path& image, const std::string& args,
                  std::string* out = nullptr) {
    return lv::test::run_command(
        "MTOOLS_SKIP_CHECK=1 MTOOLS_NO_VFAT=1 " + std::string(tool) + " -i " + quoted(image) + " " + args, out);
}

// The bytes of a file on the image, copied out by mcopy.
inline std::string mcopy_out(const std::filesystem::path& image, const std::string& dos_path) {
    std::string out;
    mtools(LV_MCOPY, image, "-n '::" + dos_path + "' -", &out);
    return out;
}

}  // namespace lv::dos::test
