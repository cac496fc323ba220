#pragma once
// Readers of the keyboard tables kept as readable text in resources/keys/, shared by the
// generator that turns them into resource data and by the tests that judge the tables:
//   commands.txt         the 126 commands: number, clients (F, T, FT) and name
//   file.menu/text.menu  a client's command list and menu layout, side by side
//   emulations/N-*.keys  emulation N: its name and the keys of each command
// Each reader returns an error message naming the file and line of the first fault.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace lv::keytables {

inline constexpr int COMMAND_COUNT = 126;
inline constexpr int MAX_KEYS_PER_SEQUENCE = 7;
inline constexpr uint16_t APP_FILE_BIT = 0x0001;
inline constexpr uint16_t APP_TEXT_BIT = 0x0002;

struct Command {
    int number = 0;
    uint16_t mask = 0;  // APP_FILE_BIT, APP_TEXT_BIT
    std::string name;
};

// One position of a client's command list, with its menu layout word for menu positions.
struct MenuPosition {
    int command = 0;
    bool in_menu = false;
    uint16_t layout = 0;  // flags word of resource 998 (meaningful when in_menu)
};

using Sequence = std::vector<uint16_t>;  // keystrokes, flags in the high byte

struct CommandKeys {
    int command = 0;
    Sequence main, alternate;  // alternate empty when none
};

struct Emulation {
    int index = 0;
    std::string name;
    std::vector<CommandKeys> keys;  // in command order (the file may group them), only commands with keys
};

template <typename T>
struct Parsed {
    std::optional<T> value;
    std::string error;
};

// A keystroke in the notation of the .keys files ("Ctrl+K", "^K", "Shift+F5", "Home",
// "Alt+F4"); nullopt for anything else.
std::optional<uint16_t> parse_keystroke(std::string_view token);
// The notation of a keystroke, the inverse of parse_keystroke ("Ctrl+K" for 0x0825).
std::string keystroke_notation(uint16_t keystroke);

Parsed<std::vector<Command>> parse_commands(std::string_view text, std::string_view file_name);
Parsed<std::vector<MenuPosition>> parse_menu(std::string_view text, std::string_view file_name);
Parsed<Emulation> parse_emulation(std::string_view text, std::string_view file_name, int index);

// Key data of a command in the stored encoding: count byte and keystrokes of the main
// sequence, then those of the alternate; empty when the command has no keys.
std::vector<uint8_t> encode_key_data(const CommandKeys& keys);
// A stored key table: entry count, then per command 1..126 mask, number, key length, data.
std::vector<uint8_t> encode_key_table(const std::vector<Command>& commands, const Emulation& emulation);
// A command list (997): count and key table indexes; a menu layout (998): count and flags.
std::vector<uint8_t> encode_command_list(const std::vector<MenuPosition>& positions);
std::vector<uint8_t> encode_menu_layout(const std::vector<MenuPosition>& positions);

// Reads a whole file; nullopt when it cannot be read.
std::optional<std::string> read_text_file(const std::string& path);

}  // namespace lv::keytables
