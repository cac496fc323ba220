// lvkeytables: turns the readable keyboard tables of resources/keys/ into the binary data that
// the resource compiler embeds in LORVANE.EXE:
//   cmdlist_1.bin, cmdlist_2.bin      resource 997 ids 1, 2 (FILE, TEXT command lists)
//   layout_1.bin, layout_2.bin        resource 998 ids 1, 2 (menu layouts)
//   emulation_1.bin .. emulation_9.bin  resource 999 ids 1 to 9 (emulations 0 to 8)
//   keytable_block.bin                the key table block of resource 1000 id 1: its size
//                                     word, then the "Default" table byte for byte
//   key_strings.lvr                   a string table source: command names 1-126, emulation
//                                     names 213-221 (entry count + 87 + index)
// Usage: lvkeytables KEYS_DIR OUT_DIR. Exits 1, naming the file and line, on any fault.
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "platform/byte_io.h"
#include "tools/keytables/key_source.h"

using namespace lv::keytables;

namespace {

const char* const EMULATION_FILES[] = {"0-default",    "1-wordstar", "2-wordperfect", "3-msword",   "4-pfswrite",
                                       "5-ibmwriting", "6-daceasy",  "7-easywriter",  "8-framework"};

// A string in the resource compiler's quotes, with its escapes.
std::string quoted(const std::string& text) {
    std::string out = "\"";
    for (unsigned char c : text) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\x%02X", c);
            out += hex;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

bool write_file(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

template <typename T>
bool load(const std::string& path, T (*parse)(std::string_view, std::string_view), T& out) {
    auto text = read_text_file(path);
    if (!text) {
        std::fprintf(stderr, "lvkeytables: cannot read %s\n", path.c_str());
        return false;
    }
    out = parse(*text, path);
    if (!out.value) {
        std::fprintf(stderr, "lvkeytables: %s\n", out.error.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: lvkeytables KEYS_DIR OUT_DIR\n");
        return 2;
    }
    const std::string in = argv[1], out = argv[2];
    Parsed<std::vector<Command>> commands;
    Parsed<std::vector<MenuPosition>> menus[2];
    if (!load(in + "/commands.txt", parse_commands, commands) || !load(in + "/file.menu", parse_menu, menus[0]) ||
        !load(in + "/text.menu", parse_menu, menus[1]))
        return 1;

    bool ok = true;
    std::string strings = "# Made by lvkeytables from resources/keys: command and emulation names.\nstrings\n";
    for (const Command& c : *commands.value)
        strings += "    " + std::to_string(c.number) + " " + quoted(c.name) + "\n";
    for (int app = 0; app < 2; ++app) {
        ok &= write_file(out + "/cmdlist_" + std::to_string(app + 1) + ".bin", encode_command_list(*menus[app].value));
        ok &= write_file(out + "/layout_" + std::to_string(app + 1) + ".bin", encode_menu_layout(*menus[app].value));
    }
    for (int index = 0; index < 9; ++index) {
        std::string path = in + "/emulations/" + EMULATION_FILES[index] + ".keys";
        auto text = read_text_file(path);
        if (!text) {
            std::fprintf(stderr, "lvkeytables: cannot read %s\n", path.c_str());
            return 1;
        }
        auto emulation = parse_emulation(*text, path, index);
        if (!emulation.value) {
            std::fprintf(stderr, "lvkeytables: %s\n", emulation.error.c_str());
            return 1;
        }
        auto table = encode_key_table(*commands.value, *emulation.value);
        ok &= write_file(out + "/emulation_" + std::to_string(index + 1) + ".bin", table);
        if (index == 0) {
            lv::ByteBuilder block;
            block.u16le(static_cast<uint16_t>(table.size() + 2));
            block.bytes(table);
            ok &= write_file(out + "/keytable_block.bin", block.data());
        }
        strings += "    " + std::to_string(COMMAND_COUNT + 87 + index) + " " + quoted(emulation.value->name) + "\n";
    }
    strings += "end\n";
    std::ofstream s(out + "/key_strings.lvr", std::ios::binary);
    s << strings;
    ok &= static_cast<bool>(s);
    if (!ok) {
        std::fprintf(stderr, "lvkeytables: cannot write into %s\n", out.c_str());
        return 1;
    }
    return 0;
}
