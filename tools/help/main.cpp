// lvhelp: compiles a help source of resources/help/ into its help file.
// Usage: lvhelp KEYS_DIR CLIENT.menu SOURCE OUT. KEYS_DIR holds commands.txt; CLIENT.menu is
// the client's command list. Exits 1, naming the file and line, on any fault.
#include <cstdio>
#include <fstream>
#include <string>

#include "tools/help/help_source.h"

// Reads the inputs, parses the two tables, checks the source against them and writes the result,
// stopping at the first step that fails. OUT is opened only at the end, so a fault in the source
// leaves an earlier output file alone. A wrong argument count exits with 2.
int main(int argc, char** argv) {
    using namespace lv::keytables;
    if (argc != 5) {
        std::fprintf(stderr, "usage: lvhelp KEYS_DIR CLIENT.menu SOURCE OUT\n");
        return 2;
    }
    const std::string commands_path = std::string(argv[1]) + "/commands.txt", menu_path = argv[2],
                      source_path = argv[3];
    auto commands_text = read_text_file(commands_path);
    auto menu_text = read_text_file(menu_path);
    auto source_text = read_text_file(source_path);
    if (!commands_text || !menu_text || !source_text) {
        // Names the first unreadable file in the order they were read.
        std::fprintf(stderr, "lvhelp: cannot read %s\n",
                     (!commands_text ? commands_path
                      : !menu_text   ? menu_path
                                     : source_path)
                         .c_str());
        return 1;
    }
    auto commands = parse_commands(*commands_text, commands_path);
    auto menu = parse_menu(*menu_text, menu_path);
    if (!commands.value || !menu.value) {
        // The parsers were given the paths, so their messages already start with the file name.
        std::fprintf(stderr, "lvhelp: %s\n", (!commands.value ? commands.error : menu.error).c_str());
        return 1;
    }
    auto entries = lv::help::parse_help(*source_text, source_path, *commands.value, *menu.value);
    if (!entries.value) {
        std::fprintf(stderr, "lvhelp: %s\n", entries.error.c_str());
        return 1;
    }
    auto file = lv::help::encode_help(*entries.value);
    if (!file) {
        std::fprintf(stderr, "lvhelp: %s: the help file would reach 32 KB\n", source_path.c_str());
        return 1;
    }
    // Binary mode, since text mode on Windows would expand each 0Ah byte of an offset to two
    // bytes.
    std::ofstream out(argv[4], std::ios::binary);
    out.write(reinterpret_cast<const char*>(file->data()), static_cast<std::streamsize>(file->size()));
    // A stream that failed to open ignores the write and stays failed, so this one test covers
    // both cases.
    if (!out) {
        std::fprintf(stderr, "lvhelp: cannot write %s\n", argv[4]);
        return 1;
    }
    return 0;
}
