// lvrc: the resource compiler. Reads resource sources (.lvr) and the export list and writes
// the library's NE file; also writes the C++ export table from the same list.
//
//   lvrc build -o LORVANE.EXE --exports exports.txt [-D NAME=VALUE]... [--module NAME]
//              [--description TEXT] [--heap BYTES] [--align-shift N] [--application]
//              SOURCE.lvr...
//   lvrc exports exports.txt -o library_exports_table.cpp
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tools/rc/export_list.h"
#include "tools/rc/ne_writer.h"
#include "tools/rc/rc_source.h"

namespace {

// The exit code 2 marks a wrong command line; a failed build or an unreadable file ends with 1, so
// a calling script can tell them apart.
int usage() {
    std::fprintf(stderr,
                 "usage: lvrc build -o OUT.EXE [--exports LIST] [-D NAME=VALUE]... [--module NAME]\n"
                 "                  [--description TEXT] [--heap BYTES] [--align-shift N]\n"
                 "                  [--application] SOURCE...\n"
                 "       lvrc exports LIST -o OUT.cpp\n");
    return 2;
}

// Binary mode keeps the bytes as they are on disk. write_if_changed needs that, since it also
// compares NE files; with text translation an unchanged file could look different.
bool read_text(const std::string& path, std::string& out) {
    std::ifstream f(path, std::ios::binary);
    if (!f)
        return false;
    std::ostringstream s;
    s << f.rdbuf();
    out = s.str();
    return true;
}

// Writes `bytes` to `path` unless the file already holds exactly them (keeps timestamps, so
// the build does not redo what depends on an unchanged file).
bool write_if_changed(const std::string& path, const std::string& bytes) {
    // A missing or unreadable old file makes read_text return false, so it counts as changed and
    // is written.
    std::string old;
    if (read_text(path, old) && old == bytes)
        return true;
    // The new bytes go to a neighbour of the target first and take its name in one step, so a
    // write that fails midway leaves the old file in place.
    std::string temp = path + ".tmp";
    {
        // The inner block ends the stream's life before the rename. Its destructor flushes and
        // closes the file, and Windows does not rename a file that is still open for writing.
        std::ofstream f(temp, std::ios::binary | std::ios::trunc);
        if (!f.write(bytes.data(), static_cast<std::streamsize>(bytes.size())))
            return false;
    }
    std::error_code ec;
    // This overload reports failure through `ec` instead of throwing, so the caller can print its
    // own message and return 1.
    std::filesystem::rename(temp, path, ec);
    return !ec;
}

// The list and `-o OUT` may come in either order; a second plain argument is a usage error.
int run_exports(const std::vector<std::string>& args) {
    std::string list, out;
    for (size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "-o" && i + 1 < args.size())
            out = args[++i];
        else if (list.empty())
            list = args[i];
        else
            return usage();
    }
    if (list.empty() || out.empty())
        return usage();
    std::string text, error;
    if (!read_text(list, text)) {
        std::fprintf(stderr, "lvrc: cannot read %s\n", list.c_str());
        return 1;
    }
    std::vector<lv::rc::RcExport> exports;
    // `list` is also passed as the origin, so parse errors carry the path just as it was given on
    // the command line.
    if (!lv::rc::parse_export_list(text, list, exports, error)) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    if (!write_if_changed(out, lv::rc::export_table_source(exports))) {
        std::fprintf(stderr, "lvrc: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}

// Fills an RcModule in stages: options and exports first, then the resources of each source, then
// the string blocks from finish(), and last write_ne turns it into bytes. Fields without an option
// keep RcModule's defaults.
int run_build(const std::vector<std::string>& args) {
    std::string out, list;
    std::map<std::string, std::string> variables;
    std::vector<std::string> sources;
    lv::rc::RcModule module;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // An option that stands last without its value fails its own test, falls through the chain
        // to the check for a leading '-', and ends in usage().
        bool has_value = i + 1 < args.size();
        if (a == "-o" && has_value)
            out = args[++i];
        else if (a == "--exports" && has_value)
            list = args[++i];
        else if (a == "--module" && has_value)
            module.name = args[++i];
        else if (a == "--description" && has_value)
            module.description = args[++i];
        else if (a == "--application")
            module.library = false;
        else if (a == "--align-shift" && has_value) {
            const std::string& v = args[++i];
            char* end = nullptr;
            unsigned long shift = std::strtoul(v.c_str(), &end, 10);
            // strtoul stops at the first character it cannot use, so `*end` rejects "4x". An empty
            // text leaves `*end` at 0 and needs its own test. "-1" wraps to a huge number and
            // fails the upper bound.
            if (v.empty() || *end != 0 || shift < 1 || shift > 15)
                return usage();
            module.resource_shift = static_cast<uint16_t>(shift);
        } else if (a == "--heap" && has_value) {
            const std::string& v = args[++i];
            char* end = nullptr;
            // Base 0 also takes hexadecimal: 0x3000 is the default 12288. The upper bound is that
            // of the 16-bit heap field in the NE header.
            unsigned long heap = std::strtoul(v.c_str(), &end, 0);
            if (v.empty() || *end != 0 || heap == 0 || heap > 0xFFFF)
                return usage();
            module.heap_size = static_cast<uint16_t>(heap);
        } else if (a == "-D" && has_value) {
            std::string d = args[++i];
            // The first '=' splits the text, so the value may hold more of them or be empty:
            // `DIR=a=b` sets DIR to "a=b". A repeated name takes the last value.
            auto eq = d.find('=');
            if (eq == std::string::npos)
                return usage();
            variables[d.substr(0, eq)] = d.substr(eq + 1);
        } else if (!a.empty() && a[0] == '-')
            return usage();
        else
            sources.push_back(a);
    }
    if (out.empty())
        return usage();
    if (!list.empty()) {
        std::string text, error;
        if (!read_text(list, text)) {
            std::fprintf(stderr, "lvrc: cannot read %s\n", list.c_str());
            return 1;
        }
        if (!lv::rc::parse_export_list(text, list, module.exports, error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
    }
    // One compiler serves all sources, so a name defined in one file can be used in the files
    // after it; their order on the command line matters.
    lv::rc::SourceCompiler compiler(variables);
    for (const auto& s : sources)
        if (!compiler.compile_file(s, module)) {
            std::fprintf(stderr, "%s\n", compiler.error().message.c_str());
            return 1;
        }
    // Strings are only collected while sources compile, because ids of one block may come from
    // several files. finish() must therefore run after the last source and before write_ne.
    if (!compiler.finish(module)) {
        std::fprintf(stderr, "%s\n", compiler.error().message.c_str());
        return 1;
    }
    std::vector<uint8_t> bytes;
    lv::rc::WriteError error;
    if (!lv::rc::write_ne(module, bytes, error)) {
        std::fprintf(stderr, "lvrc: %s\n", error.message.c_str());
        return 1;
    }
    if (!write_if_changed(out, std::string(bytes.begin(), bytes.end()))) {
        std::fprintf(stderr, "lvrc: cannot write %s\n", out.c_str());
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2)
        return usage();
    // argv + 2 skips the program name and the command; the argc test above keeps it from passing
    // the end of the array.
    std::vector<std::string> args(argv + 2, argv + argc);
    std::string command = argv[1];
    if (command == "build")
        return run_build(args);
    if (command == "exports")
        return run_exports(args);
    return usage();
}
