// Desktop scripts: what a person does at the desktop, one line a step.
#include <cctype>
#include <map>
#include <sstream>
#include <vector>

#include "tools/desktop/desktop.h"

namespace lv::desktop {
namespace {

// Key names (lower case) and their PC set-1 scan codes.
const std::map<std::string, BYTE>& key_names() {
    static const std::map<std::string, BYTE> names = [] {
        std::map<std::string, BYTE> m{
            {"esc", 1},     {"backspace", 14}, {"tab", 15},   {"enter", 28},    {"ctrl", 29},    {"shift", 42},
            {"rshift", 54}, {"alt", 56},       {"space", 57}, {"capslock", 58}, {"numlock", 69}, {"scrolllock", 70},
            {"home", 71},   {"up", 72},        {"pgup", 73},  {"left", 75},     {"right", 77},   {"end", 79},
            {"down", 80},   {"pgdn", 81},      {"ins", 82},   {"del", 83},      {"-", 12},       {"=", 13},
            {"[", 26},      {"]", 27},         {";", 39},     {"'", 40},        {"`", 41},       {"\\", 43},
            {",", 51},      {".", 52},         {"/", 53},
        };
        // A code is the row's first code plus the key's place in the row: "e" is third in its row,
        // so it gets 16 + 2 = 18. The 0 stands after the 9, as on the keyboard, which gives it 2 +
        // 9 = 11.
        const char* rows[] = {"1234567890", "qwertyuiop", "asdfghjkl", "zxcvbnm"};
        const BYTE first[] = {2, 16, 30, 44};
        for (int r = 0; r < 4; ++r)
            for (size_t i = 0; rows[r][i] != 0; ++i)
                m[std::string(1, rows[r][i])] = static_cast<BYTE>(first[r] + i);
        // Function keys run from 59 for f1 to 68 for f10. Names beyond f10 are not in the table,
        // so a press of f11 fails its line.
        for (int f = 1; f <= 10; ++f)
            m["f" + std::to_string(f)] = static_cast<BYTE>(58 + f);
        return m;
    }();
    return names;
}

// Reads two coordinates and leaves `at` untouched on failure. The range is checked while they are
// still ints, because a value such as 40000 would turn negative in the INT16 fields of the point.
bool read_point(std::istringstream& in, POINT& at) {
    int x = 0, y = 0;
    if (!(in >> x >> y) || x < 0 || y < 0 || x > 0x7FFF || y > 0x7FFF)
        return false;
    at = POINT{static_cast<INT16>(x), static_cast<INT16>(y)};
    return true;
}

// A missing word means the left button and is fine. An unknown word also returns Left but clears
// `ok`, so the caller must test `ok` before it clicks.
lv::user::Button read_button(std::istringstream& in, bool& ok) {
    std::string word;
    ok = true;
    if (!(in >> word))
        return lv::user::Button::Left;
    if (word == "right")
        return lv::user::Button::Right;
    if (word == "middle")
        return lv::user::Button::Middle;
    ok = word == "left";
    return lv::user::Button::Left;
}

std::string lower(std::string s) {
    for (char& c : s)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

}  // namespace

// Upper and lower case are the same here. No key in the table has code 0, which leaves 0 free to
// mean an unknown name.
BYTE scan_of_key_name(const std::string& name) {
    auto it = key_names().find(lower(name));
    return it == key_names().end() ? 0 : it->second;
}

// Each line is carried out as soon as it is read, so when a later line fails, the steps before it
// have already acted on the desktop. `error` is written only when the result is false.
bool run_script(Desktop& desktop, const std::string& script, const ShotWriter& shot, std::string& error) {
    std::istringstream lines(script);
    std::string line;
    for (int number = 1; std::getline(lines, line); ++number) {
        // getline cuts at the line feed only, so a file with CRLF endings leaves a carriage return
        // that `type` would otherwise pass on as text.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        size_t start = line.find_first_not_of(" \t");
        if (start == std::string::npos || line[start] == '#')
            continue;
        std::istringstream in(line.substr(start));
        std::string command;
        in >> command;
        bool ok = true;
        if (command == "type") {
            // The text comes from the line itself, not from the stream, so inner and trailing
            // spaces survive. One space is dropped as the separator: with two spaces after the
            // command, the second is typed.
            std::string text = line.substr(start + command.size());
            if (!text.empty() && text[0] == ' ')
                text.erase(0, 1);
            desktop.type(text);
        } else if (command == "press") {
            std::string keys;
            ok = bool(in >> keys);
            unsigned modifiers = lv::user::NO_MODIFIER;
            BYTE scan = 0;
            // Modifiers first, the key last: "ctrl+alt+del".
            std::istringstream parts(lower(keys));
            std::vector<std::string> names;
            for (std::string part; std::getline(parts, part, '+');)
                names.push_back(part);
            // Stops one short of the end, since the last name is the key. For "ctrl+alt+del" it
            // takes ctrl and alt.
            for (size_t i = 0; ok && i + 1 < names.size(); ++i) {
                const std::string& m = names[i];
                ok = m == "ctrl" || m == "alt" || m == "shift";
                // An unknown name also ends up as SHIFT here, but `ok` is already false then and
                // nothing is pressed.
                modifiers |= m == "ctrl" ? lv::user::CTRL : m == "alt" ? lv::user::ALT : lv::user::SHIFT;
            }
            // The last name may itself be a modifier: "press shift" looks up 42 and presses it as
            // a plain key.
            if (ok && !names.empty())
                scan = scan_of_key_name(names.back());
            ok = ok && scan != 0;
            if (ok)
                desktop.press(scan, modifiers);
        } else if (command == "click" || command == "double-click" || command == "move") {
            POINT at{};
            ok = read_point(in, at);
            lv::user::Button button = lv::user::Button::Left;
            if (ok && command == "click")
                button = read_button(in, ok);
            if (ok && command == "click")
                desktop.click(at, button);
            else if (ok && command == "double-click")
                desktop.double_click(at);
            else if (ok)
                desktop.mouse_move(at);
        } else if (command == "click-item") {
            int id = -1;
            ok = bool(in >> id) && desktop.click_control(id);
        } else if (command == "emulation") {
            int index = -1;
            ok = bool(in >> index) && desktop.set_emulation(index);
        } else if (command == "focus") {
            std::string which;
            ok = bool(in >> which) && desktop.focus(which);
        } else if (command == "shot") {
            std::string name;
            ok = bool(in >> name) && shot(name);
            // A failed shot gets a message of its own and returns at once, so it does not reach
            // the general one below.
            if (!ok) {
                error = "line " + std::to_string(number) + ": the screen could not be written as \"" + name + "\"";
                return false;
            }
        } else {
            ok = false;
        }
        // Leftover words are looked for after the step has run: "move 10 20 x" moves the mouse and
        // then fails the line. `type` is exempt because its words were never taken from the
        // stream.
        std::string rest;
        if (ok && command != "type" && in >> rest)
            ok = false;
        if (!ok) {
            error = "line " + std::to_string(number) + ": cannot do \"" + line.substr(start) + "\"";
            return false;
        }
    }
    return true;
}

}  // namespace lv::desktop
