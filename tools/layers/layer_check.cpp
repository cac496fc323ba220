// layer_check ROOT: lists every #include line under ROOT that runs against the layering
// (tools/layers/layer_rules.h) and exits 1 when there is one, 0 when there is none.
#include <cstdio>
#include <filesystem>

#include "tools/layers/layer_rules.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: layer_check ROOT\n");
        return 2;
    }
    std::error_code error;
    if (!std::filesystem::is_directory(argv[1], error)) {
        std::fprintf(stderr, "layer_check: %s is no folder\n", argv[1]);
        return 2;
    }
    auto faults = lv::layers::check_tree(argv[1]);
    for (const auto& f : faults)
        std::printf("%s:%d: #include \"%s\": %s\n", f.file.c_str(), f.line, f.include.c_str(), f.reason.c_str());
    return faults.empty() ? 0 : 1;
}
