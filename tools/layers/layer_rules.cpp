/*
 * Maps each path to a place, a unit plus a rank, and judges an #include by comparing the places of
 * its two ends. check_tree gathers the source files, pulls out the quoted includes and hands each
 * to include_fault, which places both paths through place_of and returns a reason or nothing. A
 * rank is an index into one of the two folder tables, so the order of those tables is the rule
 * itself: moving an entry changes what is allowed. Apart from these constant tables nothing is
 * shared between calls.
 */
#include "tools/layers/layer_rules.h"

#include <algorithm>
#include <array>
#include <fstream>

namespace lv::layers {
namespace {

// The platform's layers, lowest first; "platform" is the folder's own headers.
constexpr std::array<std::string_view, 6> PLATFORM_LAYERS = {"platform",     "platform/dos",  "platform/kernel",
                                                             "platform/gdi", "platform/user", "platform/printers"};
// The library's folders, lowest first. A sub-folder named here has a place of its own (core/ is
// the base that all use, core/config reads and writes through disk/, core/startup ties the
// library together); any other path belongs to its top folder.
constexpr std::array<std::string_view, 11> LIBRARY_FOLDERS = {"core",     "disk",         "infostore", "core/config",
                                                              "apps",     "print",        "controls",  "fileops",
                                                              "keyboard", "core/startup", "resources"};

// The simulated machine itself: tools and tests set it up; the layers over DOS, the library and
// the installer are programs on it and reach it only through its interrupts and programs.h.
constexpr std::string_view MACHINE_HEADER = "platform/dos/pc.h";

enum class Unit { Free, Platform, Library, Installer };

// Ranks compare only within one unit; Installer and Free have no order of their own and keep rank
// 0.
struct Place {
    Unit unit = Unit::Free;
    int rank = 0;  // the index in PLATFORM_LAYERS or LIBRARY_FOLDERS
};

std::string_view first_folder(std::string_view path) { return path.substr(0, path.find('/')); }

// The slash after the folder name is required, so "core/a.h" lies in "core" but "core2/a.h" and
// plain "core" do not.
bool lies_in(std::string_view path, std::string_view folder) {
    return path.size() > folder.size() && path.substr(0, folder.size()) == folder && path[folder.size()] == '/';
}

// The library folder that holds `path` (the longest one named), or -1.
int library_rank(std::string_view path) {
    int rank = -1;
    // The longest match wins whatever the table order: "core/config/a.h" matches "core" (0) and
    // "core/config" (3) and gets 3, while "core/a.h" gets 0.
    for (size_t i = 0; i < LIBRARY_FOLDERS.size(); ++i)
        if (lies_in(path, LIBRARY_FOLDERS[i]) &&
            (rank < 0 || LIBRARY_FOLDERS[i].size() > LIBRARY_FOLDERS[static_cast<size_t>(rank)].size()))
            rank = static_cast<int>(i);
    return rank;
}

Place place_of(std::string_view path) {
    std::string_view top = first_folder(path);
    if (top == "platform") {
        // The min keeps substr from throwing when the path is just "platform", where the position
        // past the slash would be 9 in a text of 8.
        std::string_view rest = path.substr(std::min(path.size(), top.size() + 1));
        std::string_view layer = rest.find('/') == std::string_view::npos ? std::string_view{} : first_folder(rest);
        // sizeof counts the closing zero, giving 9, the length of "platform/", so entry 1 is
        // compared as "dos". Entry 0 is only 8 long and must be left out, since substr(9) on it
        // would throw.
        for (size_t i = 1; i < PLATFORM_LAYERS.size(); ++i)
            if (PLATFORM_LAYERS[i].substr(sizeof "platform") == layer)
                return {Unit::Platform, static_cast<int>(i)};
        return {Unit::Platform, 0};
    }
    if (int rank = library_rank(path); rank >= 0)
        return {Unit::Library, rank};
    if (top == "install")
        return {Unit::Installer, 0};
    // A bare name such as "a.h" ends here too, so a platform, library or installer file must spell
    // its includes from the top of the tree to pass.
    return {};
}

std::string name_of(const Place& p, std::string_view path) {
    switch (p.unit) {
    case Unit::Platform: return std::string(PLATFORM_LAYERS[static_cast<size_t>(p.rank)]);
    case Unit::Library: return "the library (" + std::string(LIBRARY_FOLDERS[static_cast<size_t>(p.rank)]) + ")";
    case Unit::Installer: return "the installer";
    case Unit::Free: break;
    }
    return std::string(first_folder(path));
}

}  // namespace

std::optional<std::string> include_fault(std::string_view from, std::string_view to) {
    const Place source = place_of(from), target = place_of(to);
    if (source.unit == Unit::Free)
        return std::nullopt;
    // Passing this test does not allow the include yet; the rank rules below still apply. For
    // "platform/dos/detail/a.h" the owner is "platform/dos", and files in its sub-folders count as
    // inside it.
    if (auto at = to.find("/detail/"); at != std::string_view::npos) {
        std::string_view owner = to.substr(0, at);
        if (from.substr(0, owner.size() + 1) != std::string(owner) + "/")
            return std::string(owner) + "/detail/ is private to " + std::string(owner);
    }
    const bool over_dos = source.unit == Unit::Library || source.unit == Unit::Installer ||
                          (source.unit == Unit::Platform && source.rank > 1);
    // This must come before the rank rules, which would let platform/kernel (2) include a header
    // of platform/dos (1).
    if (over_dos && to == MACHINE_HEADER)
        return name_of(source, from) + " may not use the simulated PC (" + std::string(MACHINE_HEADER) +
               "): DOS services are in platform/dos/int21.h and programs.h";
    const std::string fault = name_of(source, from) + " may not use " + name_of(target, to);
    switch (source.unit) {
    case Unit::Platform:
        // Equal ranks pass, so files of one layer may include each other.
        if (target.unit != Unit::Platform || target.rank > source.rank)
            return fault;
        return std::nullopt;
    case Unit::Library:
        // Any platform layer is open to the library, but within the library only its own rank or a
        // lower one: apps (4) may use disk (1), not the reverse.
        if (target.unit != Unit::Platform && (target.unit != Unit::Library || target.rank > source.rank))
            return fault;
        return std::nullopt;
    case Unit::Installer:
        if (target.unit == Unit::Installer || (target.unit == Unit::Platform && target.rank <= 1))
            return std::nullopt;
        return fault;
    case Unit::Free: break;
    }
    return std::nullopt;
}

std::vector<IncludeFault> check_tree(const std::filesystem::path& root) {
    namespace fs = std::filesystem;
    std::vector<fs::path> files;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string name = it->path().filename().string();
        if (it->is_directory() && (name == "build" || name.starts_with("."))) {
            // Takes effect at the next increment, so the folder is stepped over without being
            // entered. The root's own name is not tested, since the walk starts with its contents.
            it.disable_recursion_pending();
            continue;
        }
        const std::string ext = it->path().extension().string();
        if (it->is_regular_file() && (ext == ".h" || ext == ".cpp"))
            files.push_back(it->path());
    }
    // Directory iteration has no fixed order; sorting makes the report the same from run to run.
    std::sort(files.begin(), files.end());
    std::vector<IncludeFault> faults;
    for (const fs::path& file : files) {
        // The generic form has forward slashes on every host, which the folder tables and lies_in
        // rely on.
        const std::string from = fs::relative(file, root).generic_string();
        std::ifstream in(file);
        std::string line;
        for (int number = 1; std::getline(in, line); ++number) {
            size_t start = line.find_first_not_of(" \t");
            if (start == std::string::npos || line.compare(start, 8, "#include") != 0)
                continue;
            // When there is no opening quote, close takes npos as well; searching from open + 1
            // would wrap round to 0. Includes in angle brackets are passed over this way.
            size_t open = line.find('"', start), close = open == std::string::npos ? open : line.find('"', open + 1);
            if (close == std::string::npos)
                continue;
            std::string to = line.substr(open + 1, close - open - 1);
            if (auto reason = include_fault(from, to))
                faults.push_back({from, number, to, *reason});
        }
    }
    return faults;
}

}  // namespace lv::layers
