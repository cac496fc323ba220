/*
 * Reads the text sources of the key tables and encodes them as binary tables. The parsers share
 * the helpers for lines, words and numbers, and each returns either a complete value or a message
 * for the first fault. Command numbers tie the sources together: parse_commands makes them run
 * from 1 without gaps, and parse_menu and parse_emulation accept only numbers in that range. The
 * encoders do no checking of their own, so they rely on the limits that the parsers enforce.
 */
#include "tools/keytables/key_source.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <sstream>

#include "platform/byte_io.h"

namespace lv::keytables {
namespace {

// A name and its scan code. The table is searched in both directions, by name in parse_keystroke
// and by code in keystroke_notation, so both columns must stay free of duplicates.
struct KeyName {
    const char* name;
    uint8_t scan;
};

// Scan codes of the IBM PC keyboard by the names the .keys files use. The modifier keys
// themselves (Ctrl 29, Shift 42 and 54, Alt 56, Caps Lock 58, Num Lock 69, Scroll Lock 70) are
// missing on purpose: the keystroke hook never records them, so no sequence can hold them.
constexpr KeyName KEY_NAMES[] = {
    {"Esc", 1},       {"1", 2},          {"2", 3},         {"3", 4},          {"4", 5},          {"5", 6},
    {"6", 7},         {"7", 8},          {"8", 9},         {"9", 10},         {"0", 11},         {"Minus", 12},
    {"Equals", 13},   {"BS", 14},        {"Tab", 15},      {"Q", 16},         {"W", 17},         {"E", 18},
    {"R", 19},        {"T", 20},         {"Y", 21},        {"U", 22},         {"I", 23},         {"O", 24},
    {"P", 25},        {"LBracket", 26},  {"RBracket", 27}, {"Enter", 28},     {"A", 30},         {"S", 31},
    {"D", 32},        {"F", 33},         {"G", 34},        {"H", 35},         {"J", 36},         {"K", 37},
    {"L", 38},        {"Semicolon", 39}, {"Quote", 40},    {"Backquote", 41}, {"Backslash", 43}, {"Z", 44},
    {"X", 45},        {"C", 46},         {"V", 47},        {"B", 48},         {"N", 49},         {"M", 50},
    {"Comma", 51},    {"Period", 52},    {"Slash", 53},    {"PrtSc", 55},     {"Space", 57},     {"F1", 59},
    {"F2", 60},       {"F3", 61},        {"F4", 62},       {"F5", 63},        {"F6", 64},        {"F7", 65},
    {"F8", 66},       {"F9", 67},        {"F10", 68},      {"Home", 71},      {"Up", 72},        {"PgUp", 73},
    {"NumMinus", 74}, {"Left", 75},      {"Num5", 76},     {"Right", 77},     {"NumPlus", 78},   {"End", 79},
    {"Down", 80},     {"PgDn", 81},      {"Ins", 82},      {"Del", 83},       {"MButton", 84},   {"RButton", 85},
};

// The flags lie above the low byte, which holds the scan code, so the two can be joined with |.
// Ctrl+C is 0800h | 46 = 082Eh.
constexpr uint16_t FLAG_SHIFT = 0x0400, FLAG_CTRL = 0x0800, FLAG_ALT = 0x1000;

// Returns a view into the same text, empty when there are only blanks. The source text must
// outlive it, which holds for the views from words and lines_of too.
std::string_view trim(std::string_view s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front())))
        s.remove_prefix(1);
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back())))
        s.remove_suffix(1);
    return s;
}

// Splits on blanks, dropping a '#' comment first (the comment must follow a blank or start the line).
std::vector<std::string_view> words(std::string_view line) {
    // A '#' inside a word is kept, so "C#" stays whole while "C #" loses the '#' and what follows.
    for (size_t i = 0; i < line.size(); ++i)
        if (line[i] == '#' && (i == 0 || std::isspace(static_cast<unsigned char>(line[i - 1])))) {
            line = line.substr(0, i);
            break;
        }
    std::vector<std::string_view> out;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i])))
            ++i;
        size_t start = i;
        while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i])))
            ++i;
        if (i > start)
            out.push_back(line.substr(start, i - start));
    }
    return out;
}

// Accepts plain digits only, without a sign or blanks. Leading zeros are fine, so "007" is 7.
std::optional<int> number(std::string_view s) {
    // Five digits give at most 99999, so the sum below cannot overflow an int.
    if (s.empty() || s.size() > 5)
        return std::nullopt;
    int v = 0;
    for (char c : s) {
        if (c < '0' || c > '9')
            return std::nullopt;
        v = v * 10 + (c - '0');
    }
    return v;
}

// Splits at newlines and keeps empty lines, so that the index of a line gives its number in
// messages. "a\n" yields "a" and a final empty line, and an empty text yields one empty line.
std::vector<std::string_view> lines_of(std::string_view text) {
    std::vector<std::string_view> out;
    size_t start = 0;
    // The <= lets the part after the last newline through even when it is empty. After that part
    // `start` is size + 1, which ends the loop.
    while (start <= text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        out.push_back(line);
        start = end + 1;
    }
    return out;
}

// `line` is an index from 0, and the message counts from 1.
std::string where(std::string_view file, size_t line) {
    return std::string(file) + ":" + std::to_string(line + 1) + ": ";
}

}  // namespace

// Strips the modifier prefixes in any order, then looks up the rest exactly, case included. "^C"
// and "Ctrl+C" both give 082Eh, and "Ctrl+Shift+F1" gives 0800h | 0400h | 59 = 0C3Bh.
std::optional<uint16_t> parse_keystroke(std::string_view token) {
    uint16_t flags = 0;
    for (;;) {
        auto take = [&](std::string_view prefix, uint16_t flag) {
            // Something must remain after the prefix, so "Shift+" alone is not taken and then
            // matches no key.
            if (token.size() > prefix.size() && token.substr(0, prefix.size()) == prefix) {
                // A repeated modifier is left in the token, so "Ctrl+Ctrl+A" and "^Ctrl+A" fail in
                // the key lookup.
                if (flags & flag)
                    return false;
                flags |= flag;
                token.remove_prefix(prefix.size());
                return true;
            }
            return false;
        };
        // At most one prefix is taken per round. The loop goes on until none fits, which is what
        // allows any order.
        if (take("Shift+", FLAG_SHIFT) || take("Ctrl+", FLAG_CTRL) || take("Alt+", FLAG_ALT) || take("^", FLAG_CTRL))
            continue;
        break;
    }
    for (const auto& k : KEY_NAMES)
        if (token == k.name)
            return static_cast<uint16_t>(flags | k.scan);
    return std::nullopt;
}

// The reverse of parse_keystroke in one fixed form: the modifiers come out as Shift, Ctrl, Alt,
// and "^" is written as "Ctrl+". 082Eh gives "Ctrl+C".
std::string keystroke_notation(uint16_t keystroke) {
    std::string out;
    if (keystroke & FLAG_SHIFT)
        out += "Shift+";
    if (keystroke & FLAG_CTRL)
        out += "Ctrl+";
    if (keystroke & FLAG_ALT)
        out += "Alt+";
    uint8_t scan = static_cast<uint8_t>(keystroke);
    for (const auto& k : KEY_NAMES)
        if (k.scan == scan)
            return out + k.name;
    // A code outside the table is shown in hex, such as 42 as "0x2a", which parse_keystroke does
    // not read back. The cast to int is needed because a stream prints a uint8_t as a character.
    return out + "0x" + [&] {
        std::ostringstream s;
        s << std::hex << static_cast<int>(scan);
        return s.str();
    }();
}

// Each line holds a number, the clients and a name. The numbers must be 1, 2, 3 and so on in file
// order, so a command's place in the result is its number less one.
Parsed<std::vector<Command>> parse_commands(std::string_view text, std::string_view file_name) {
    std::vector<Command> commands;
    auto lines = lines_of(text);
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string_view line = trim(lines[i]);
        if (line.empty() || line.front() == '#')
            continue;
        auto w = words(line);
        // Fewer than three words cannot hold a number, clients and a name, and are reported like a
        // wrong number.
        auto n = w.size() >= 3 ? number(w[0]) : std::nullopt;
        if (!n || *n != static_cast<int>(commands.size()) + 1)
            return {std::nullopt, where(file_name, i) + "expected command " + std::to_string(commands.size() + 1)};
        // Only these three spellings count. "TF" yields 0 and is refused.
        uint16_t mask = w[1] == "F"    ? APP_FILE_BIT
                        : w[1] == "T"  ? APP_TEXT_BIT
                        : w[1] == "FT" ? (APP_FILE_BIT | APP_TEXT_BIT)
                                       : 0;
        if (mask == 0)
            return {std::nullopt, where(file_name, i) + "clients must be F, T or FT"};
        // The name is the rest of the line after the clients, taken as it stands.
        size_t at = line.find(w[1], w[0].size()) + w[1].size();
        // The name is cut from the line and not joined from words, so inner blanks and a '#'
        // survive. In "12 FT Save &As..." the search from index 2 finds "FT" at 3, so the name
        // starts after index 5.
        std::string name(trim(line.substr(at)));
        if (name.empty() || name.size() > 63)
            return {std::nullopt, where(file_name, i) + "a name of 1 to 63 characters is needed"};
        commands.push_back({*n, mask, name});
    }
    // Together with the numbering check this proves that each number from 1 to COMMAND_COUNT is
    // present once.
    if (commands.size() != COMMAND_COUNT)
        return {std::nullopt, std::string(file_name) + ": expected " + std::to_string(COMMAND_COUNT) + " commands"};
    return {commands, {}};
}

// Reads the menu in order: header and item lines first, then the commands without a menu item. The
// order of the result is the client's command list.
Parsed<std::vector<MenuPosition>> parse_menu(std::string_view text, std::string_view file_name) {
    std::vector<MenuPosition> positions;
    bool in_commands = false, have_header = false;
    auto lines = lines_of(text);
    for (size_t i = 0; i < lines.size(); ++i) {
        auto w = words(lines[i]);
        if (w.empty())
            continue;
        auto fail = [&](const std::string& why) {
            return Parsed<std::vector<MenuPosition>>{std::nullopt, where(file_name, i) + why};
        };
        // Each kind of line needs a number as its second word, so this is tested before the
        // keyword. A misspelt keyword without a number gets this message.
        auto cmd = w.size() >= 2 ? number(w[1]) : std::nullopt;
        if (!cmd || *cmd < 1 || *cmd > COMMAND_COUNT)
            return fail("a command number 1 to 126 must follow '" + std::string(w[0]) + "'");
        if (w[0] == "command") {
            in_commands = true;
            // Starts at 1 so that the number checked above is added too. "command 5 6 7" adds
            // three positions, with no layout.
            for (size_t k = 1; k < w.size(); ++k) {
                auto c = number(w[k]);
                if (!c || *c < 1 || *c > COMMAND_COUNT)
                    return fail("bad command number '" + std::string(w[k]) + "'");
                positions.push_back({*c, false, 0});
            }
            continue;
        }
        // Keeps the menu positions at the front of the list, so the n-th layout word from
        // encode_menu_layout belongs to the n-th position.
        if (in_commands)
            return fail("menu lines must come before the commands without a menu item");
        MenuPosition p{*cmd, true, 0};
        // Marks follow the keyword and the number. A header has its letter in between, so its
        // marks start one word later.
        size_t first_mark = 2;
        if (w[0] == "header") {
            if (w.size() < 3 || w[2].size() != 1 || !std::isupper(static_cast<unsigned char>(w[2][0])))
                return fail("a header needs an upper-case mnemonic letter");
            // The letter goes in the high byte and bit 01h tells a header from an item. A header
            // with 'F' is 4601h, and with the mark "dialog" 4605h.
            p.layout = static_cast<uint16_t>((w[2][0] << 8) | 0x01);
            first_mark = 3;
            have_header = true;
        } else if (w[0] == "item") {
            if (!have_header)
                return fail("an item needs a header before it");
        } else {
            return fail("expected header, item or command");
        }
        // Each mark sets one bit, in any order. "dialog" suits both kinds, "separator" and
        // "checked" only items, "macros" and "apps" only headers. An item with "dialog" and
        // "separator" gets 06h.
        for (size_t k = first_mark; k < w.size(); ++k) {
            bool header = w[0] == "header";
            if (w[k] == "dialog")
                p.layout |= 0x04;
            else if (w[k] == "separator" && !header)
                p.layout |= 0x02;
            else if (w[k] == "checked" && !header)
                p.layout |= 0x20;
            else if (w[k] == "macros" && header)
                p.layout |= 0x08;
            else if (w[k] == "apps" && header)
                p.layout |= 0x10;
            else
                return fail("unknown mark '" + std::string(w[k]) + "'");
        }
        positions.push_back(p);
    }
    // Compares each pair once, across menu and non-menu positions alike, so a command has a single
    // place in the list.
    for (size_t a = 0; a < positions.size(); ++a)
        for (size_t b = a + 1; b < positions.size(); ++b)
            if (positions[a].command == positions[b].command)
                return {std::nullopt, std::string(file_name) + ": command " + std::to_string(positions[a].command) +
                                          " is listed twice"};
    return {positions, {}};
}

// Reads one name line and a line per command: its number, the main sequence and, after a "/", an
// alternate one. Commands without a line simply have no keys. `index` is only stored in the
// result.
Parsed<Emulation> parse_emulation(std::string_view text, std::string_view file_name, int index) {
    Emulation emulation;
    emulation.index = index;
    auto lines = lines_of(text);
    for (size_t i = 0; i < lines.size(); ++i) {
        std::string_view line = trim(lines[i]);
        if (line.empty() || line.front() == '#')
            continue;
        auto fail = [&](const std::string& why) { return Parsed<Emulation>{std::nullopt, where(file_name, i) + why}; };
        // Handled before words(), which would split the name at blanks and could cut it at a '#'.
        // For the same reason no comment can follow the closing quote.
        if (line.substr(0, 5) == "name ") {
            std::string_view q = trim(line.substr(5));
            // Two quotes and at least one character between them, so the name cannot be empty.
            if (q.size() < 3 || q.front() != '"' || q.back() != '"')
                return fail("the name is written in double quotes");
            emulation.name = std::string(q.substr(1, q.size() - 2));
            continue;
        }
        auto w = words(line);
        // w[0] exists, because the line is not empty and does not start with a comment.
        auto cmd = number(w[0]);
        if (!cmd || *cmd < 1 || *cmd > COMMAND_COUNT)
            return fail("a line starts with a command number 1 to 126");
        for (const auto& earlier : emulation.keys)
            if (earlier.command == *cmd)
                return fail("command " + std::to_string(*cmd) + " is listed twice");
        CommandKeys keys{*cmd, {}, {}};
        // Points at the sequence being filled. `keys` stays in place until the loop is done and is
        // moved into the list only afterwards.
        Sequence* seq = &keys.main;
        for (size_t k = 1; k < w.size(); ++k) {
            if (w[k] == "/") {
                // Refuses a second "/" and one with no main sequence before it.
                if (seq == &keys.alternate || keys.main.empty())
                    return fail("'/' separates one main and one alternate sequence");
                seq = &keys.alternate;
                continue;
            }
            auto key = parse_keystroke(w[k]);
            if (!key)
                return fail("unknown keystroke '" + std::string(w[k]) + "'");
            // Tested before the push, and for each sequence on its own, so the main and the
            // alternate may both be full.
            if (seq->size() == MAX_KEYS_PER_SEQUENCE)
                return fail("a sequence holds at most 7 keystrokes");
            seq->push_back(*key);
        }
        // The main sequence is missing on a line with just a number, the alternate on one that
        // ends with "/", such as "5 F1 /".
        if (keys.main.empty() || (seq == &keys.alternate && keys.alternate.empty()))
            return fail("a sequence is missing");
        emulation.keys.push_back(std::move(keys));
    }
    if (emulation.name.empty())
        return {std::nullopt, std::string(file_name) + ": no name line"};
    // Makes the result independent of the order of the lines. No two elements compare equal, since
    // duplicates were refused.
    std::sort(emulation.keys.begin(), emulation.keys.end(),
              [](const CommandKeys& a, const CommandKeys& b) { return a.command < b.command; });
    return {emulation, {}};
}

// Each sequence is a count byte and its keystrokes as little-endian words. Main Ctrl+C with
// alternate Esc gives 01 2E 08 01 01 00. A missing alternate adds nothing, so only the total
// length shows whether there is one.
std::vector<uint8_t> encode_key_data(const CommandKeys& keys) {
    ByteBuilder out;
    for (const Sequence* seq : {&keys.main, &keys.alternate}) {
        if (seq->empty())
            continue;
        out.u8(static_cast<uint8_t>(seq->size()));
        for (uint16_t k : *seq)
            out.u16le(k);
    }
    return out.data();
}

// Writes the command count, then a record for each command in list order: mask, number, length of
// the key data, key data. A command without keys still gets its record, with length 0.
std::vector<uint8_t> encode_key_table(const std::vector<Command>& commands, const Emulation& emulation) {
    ByteBuilder out;
    out.u16le(static_cast<uint16_t>(commands.size()));
    for (const Command& c : commands) {
        auto it = std::find_if(emulation.keys.begin(), emulation.keys.end(),
                               [&](const CommandKeys& k) { return k.command == c.number; });
        std::vector<uint8_t> data = it == emulation.keys.end() ? std::vector<uint8_t>{} : encode_key_data(*it);
        out.u16le(c.mask);
        out.u16le(static_cast<uint16_t>(c.number));
        // Two sequences of 7 keystrokes take 2 * (1 + 14) = 30 bytes, so the length fits in a
        // byte.
        out.u8(static_cast<uint8_t>(data.size()));
        out.bytes(data);
    }
    return out.data();
}

// Commands are stored from 0 here, so command 1 is written as 0, while encode_key_table stores the
// number as it is.
std::vector<uint8_t> encode_command_list(const std::vector<MenuPosition>& positions) {
    ByteBuilder out;
    out.u16le(static_cast<uint16_t>(positions.size()));
    for (const auto& p : positions)
        out.u16le(static_cast<uint16_t>(p.command - 1));
    return out.data();
}

std::vector<uint8_t> encode_menu_layout(const std::vector<MenuPosition>& positions) {
    ByteBuilder out;
    // The count precedes the words in the output, so the menu positions are counted before any of
    // them is written.
    size_t count = std::count_if(positions.begin(), positions.end(), [](const MenuPosition& p) { return p.in_menu; });
    out.u16le(static_cast<uint16_t>(count));
    for (const auto& p : positions)
        if (p.in_menu)
            out.u16le(p.layout);
    return out.data();
}

// Binary mode leaves carriage returns in the text, and lines_of drops them. An empty file gives an
// empty string, while nullopt means that it could not be opened.
std::optional<std::string> read_text_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

}  // namespace lv::keytables
