#pragma once
// Who may include whom. The platform's layers come in order, each using only those before it:
//   platform/ (results, byte readers, types) < platform/dos < platform/kernel < platform/gdi
//   < platform/user < platform/printers
// The library's folders come in order too, each using the platform's public headers and only
// the folders before it:
//   core/ (texts, formatter, string utilities, error reports) < disk < infostore < core/config
//   < apps < print < controls < fileops < keyboard < core/startup < resources
// where core/config is the configuration in the library's resources and core/startup the
// client registration that ties the library together. The installer (install/) uses only
// platform/dos and platform/'s own headers. Neither the layers over DOS nor the library nor the
// installer include platform/dos/pc.h, the simulated machine: they are programs on it and use
// its DOS services.
// A detail/ folder is private to the folder that holds it. Tools, tests, benchmarks and the demo clients may include anything.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lv::layers {

// Why `from` (a file's path from the top of the tree) may not include `to` (the path in its
// #include "..." line), or nothing when it may.
std::optional<std::string> include_fault(std::string_view from, std::string_view to);

struct IncludeFault {
    std::string file;  // from the top of the tree
    int line = 0;
    std::string include;
    std::string reason;
};

// Reads every .h and .cpp under `root` (skipping build/ and hidden folders) and returns each
// #include "..." line that runs against the layering, in file and line order.
std::vector<IncludeFault> check_tree(const std::filesystem::path& root);

}  // namespace lv::layers
