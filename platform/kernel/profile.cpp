// The WIN.INI profile service: ProfileText edits the file's lines; the Get/Write calls read
// and write the whole file through INT 21h at every call.
#include "platform/kernel/profile.h"

#include <algorithm>
#include <cstring>

#include "platform/kernel/ansi_string.h"
#include "platform/kernel/open_file.h"

namespace lv::kernel {

namespace {

// The DOS end-of-text mark. ProfileText reads lines up to the first one and keeps it and all that
// follows as an unread tail.
constexpr uint8_t CTRL_Z = 0x1A;

// One string shared by the setter, the getter and win_ini_path. It is made on first use, so it
// does not depend on the order in which other static objects are built.
std::string& windows_directory_setting() {
    static std::string directory = DEFAULT_WINDOWS_DIRECTORY;
    return directory;
}

bool is_blank(char c) { return c == ' ' || c == '\t'; }

// The result is a view into the caller's text and must not outlive it. The same holds for
// header_name and key_line, which build on it.
std::string_view trim(std::string_view s) {
    while (!s.empty() && is_blank(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && is_blank(s.back()))
        s.remove_suffix(1);
    return s;
}

// The casts to uint8_t keep characters above 7Fh from turning negative before they are raised to
// upper case.
bool same_name(std::string_view a, std::string_view b) {
    a = trim(a);
    b = trim(b);
    if (a.size() != b.size())
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (ansi_upper_char(static_cast<uint8_t>(a[i])) != ansi_upper_char(static_cast<uint8_t>(b[i])))
            return false;
    return true;
}

// The name of a section header line, or nothing for any other line.
std::optional<std::string_view> header_name(std::string_view line) {
    line = trim(line);
    if (line.empty() || line.front() != '[')
        return std::nullopt;
    line.remove_prefix(1);
    size_t close = line.find(']');
    return trim(close == std::string_view::npos ? line : line.substr(0, close));
}

struct KeyLine {
    std::string_view key, value;
};
// The key and value of a "key=value" line; nothing for comments, headers and other lines.
std::optional<KeyLine> key_line(std::string_view line) {
    std::string_view t = trim(line);
    if (t.empty() || t.front() == ';' || t.front() == '[')
        return std::nullopt;
    // The first equals sign divides the line, so "Device = a=b" has the key "Device" and the value
    // "a=b". A line with nothing before the sign is no key line.
    size_t eq = t.find('=');
    if (eq == std::string_view::npos || trim(t.substr(0, eq)).empty())
        return std::nullopt;
    return KeyLine{trim(t.substr(0, eq)), trim(t.substr(eq + 1))};
}

}  // namespace

// A CR or LF inside a name or value would break the line in two, and a Ctrl-Z would hide the rest
// of the file from the next parse.
bool fits_profile_line(std::string_view s) { return s.find_first_of("\r\n\x1A") == std::string_view::npos; }

std::vector<std::string> ProfileText::section_names() const {
    std::vector<std::string> names;
    for (const Line& line : m_lines) {
        auto name = header_name(line.text);
        // A section that appears twice is listed once, in the spelling of its first header.
        if (name && std::none_of(names.begin(), names.end(), [&](const std::string& n) { return same_name(n, *name); }))
            names.emplace_back(*name);
    }
    return names;
}

void set_windows_directory(std::string path) { windows_directory_setting() = std::move(path); }
const std::string& windows_directory() { return windows_directory_setting(); }
// The backslash is added here, so the directory is expected without one at its end.
std::string win_ini_path() { return windows_directory() + "\\WIN.INI"; }

// Keeps each line's own ending and the tail, so that bytes() gives back the same file when nothing
// is changed. "a=1\r\nb" becomes the line "a=1" with the ending "\r\n" and the line "b" with an
// empty one.
ProfileText ProfileText::parse(std::span<const uint8_t> bytes) {
    ProfileText text;
    auto end = std::find(bytes.begin(), bytes.end(), CTRL_Z);
    text.m_tail.assign(end, bytes.end());
    std::string_view all(reinterpret_cast<const char*>(bytes.data()), static_cast<size_t>(end - bytes.begin()));
    while (!all.empty()) {
        size_t nl = all.find('\n');
        Line line;
        if (nl == std::string_view::npos) {
            line.text = std::string(all);
            all = {};
        } else {
            bool cr = nl > 0 && all[nl - 1] == '\r';
            line.text = std::string(all.substr(0, cr ? nl - 1 : nl));
            line.ending = cr ? "\r\n" : "\n";
            all.remove_prefix(nl + 1);
        }
        text.m_lines.push_back(std::move(line));
    }
    return text;
}

// Finds the first header of that name. value, keys and set work on that section alone, while the
// two remove methods go through all sections of the name.
size_t ProfileText::find_section(std::string_view app) const {
    for (size_t i = 0; i < m_lines.size(); ++i)
        if (auto name = header_name(m_lines[i].text); name && same_name(*name, app))
            return i;
    return std::string::npos;
}

// Returns the index one past the section's last line: the next header, or the line count when
// there is none. Blank lines and comments before the next header belong to this section.
size_t ProfileText::section_end(size_t header) const {
    size_t i = header + 1;
    while (i < m_lines.size() && !header_name(m_lines[i].text))
        ++i;
    return i;
}

size_t ProfileText::find_key(size_t header, std::string_view key) const {
    for (size_t i = header + 1, end = section_end(header); i < end; ++i)
        if (auto kv = key_line(m_lines[i].text); kv && same_name(kv->key, key))
            return i;
    return std::string::npos;
}

// New lines take the ending of the first line that has one, so a file with bare LF endings stays
// that way; an empty file gets CR LF.
std::string ProfileText::default_ending() const {
    for (const Line& line : m_lines)
        if (!line.ending.empty())
            return line.ending;
    return "\r\n";
}

std::optional<std::string> ProfileText::value(std::string_view app, std::string_view key) const {
    size_t header = find_section(app);
    if (header == std::string::npos)
        return std::nullopt;
    size_t at = find_key(header, key);
    if (at == std::string::npos)
        return std::nullopt;
    // find_key returns only lines that key_line accepts, so the result can be used without a test.
    // "Beep=" gives an empty string, which differs from the nothing returned for a missing key.
    return std::string(key_line(m_lines[at].text)->value);
}

std::optional<std::vector<std::string>> ProfileText::keys(std::string_view app) const {
    size_t header = find_section(app);
    if (header == std::string::npos)
        return std::nullopt;
    std::vector<std::string> names;
    for (size_t i = header + 1, end = section_end(header); i < end; ++i) {
        auto kv = key_line(m_lines[i].text);
        if (!kv)
            continue;
        bool seen = std::any_of(names.begin(), names.end(),
                                [&](const std::string& n) { return same_name(n, kv->key); });
        if (!seen)
            names.emplace_back(kv->key);
    }
    return names;
}

// Returns false when the text is left as it was, which lets WriteProfileString skip writing the
// file.
bool ProfileText::set(std::string_view app, std::string_view key, std::string_view value) {
    std::string ending = default_ending();
    size_t header = find_section(app);
    if (header == std::string::npos) {
        // A last line without an ending would otherwise run together with the new header.
        if (!m_lines.empty() && m_lines.back().ending.empty())
            m_lines.back().ending = ending;
        if (!m_lines.empty() && !trim(m_lines.back().text).empty())
            m_lines.push_back({"", ending});  // a blank line before the new section
        m_lines.push_back({"[" + std::string(app) + "]", ending});
        m_lines.push_back({std::string(key) + "=" + std::string(value), ending});
        return true;
    }
    size_t at = find_key(header, key);
    if (at != std::string::npos) {
        // Keeps the key as the file spells it: setting "beep" to "no" on the line "Beep = yes"
        // gives "Beep=no". The new line is built as a separate string because the key is a view
        // into the text it replaces.
        std::string line = std::string(key_line(m_lines[at].text)->key) + "=" + std::string(value);
        if (key_line(m_lines[at].text)->value == trim(value))
            return false;
        m_lines[at].text = std::move(line);
        return true;
    }
    // After the section's last key line (or its header), before trailing blanks and comments.
    size_t insert = header;
    for (size_t i = header + 1, end = section_end(header); i < end; ++i)
        if (key_line(m_lines[i].text))
            insert = i;
    if (m_lines[insert].ending.empty())
        m_lines[insert].ending = ending;
    m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(insert + 1),
                   Line{std::string(key) + "=" + std::string(value), ending});
    return true;
}

bool ProfileText::remove_key(std::string_view app, std::string_view key) {
    bool changed = false;
    for (size_t header = 0; header < m_lines.size(); ++header) {
        auto name = header_name(m_lines[header].text);
        if (!name || !same_name(*name, app))
            continue;
        // Erases repeated keys too. The lines removed lie after the header, so its index stays
        // valid for the next search.
        for (size_t at; (at = find_key(header, key)) != std::string::npos;) {
            m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(at));
            changed = true;
        }
    }
    return changed;
}

bool ProfileText::remove_section(std::string_view app) {
    bool changed = false;
    // Every pass erases one header with its lines, comments included, so the loop ends once no
    // section of that name is left.
    for (size_t header; (header = find_section(app)) != std::string::npos;) {
        m_lines.erase(m_lines.begin() + static_cast<std::ptrdiff_t>(header),
                      m_lines.begin() + static_cast<std::ptrdiff_t>(section_end(header)));
        changed = true;
    }
    return changed;
}

std::vector<uint8_t> ProfileText::bytes() const {
    std::vector<uint8_t> out;
    for (const Line& line : m_lines) {
        out.insert(out.end(), line.text.begin(), line.text.end());
        out.insert(out.end(), line.ending.begin(), line.ending.end());
    }
    out.insert(out.end(), m_tail.begin(), m_tail.end());
    return out;
}

}  // namespace lv::kernel

namespace {

// A file that cannot be read counts as an empty one, so the Get calls fall back to their defaults.
lv::kernel::ProfileText read_win_ini() {
    auto bytes = lv::kernel::read_dos_file(lv::kernel::win_ini_path());
    return lv::kernel::ProfileText::parse(bytes ? std::span<const uint8_t>(*bytes) : std::span<const uint8_t>());
}

// Copies `text` cut to size - 1 characters and a zero; returns the characters stored.
INT16 store(const std::string& text, char* buffer, INT16 size) {
    // Needs a size of at least 1, which GetProfileString checks first; with 0 the subtraction
    // would turn into a huge size_t. "Courier" with size 5 is stored as "Cour" and returns 4.
    size_t n = std::min(text.size(), static_cast<size_t>(size - 1));
    std::memcpy(buffer, text.data(), n);
    buffer[n] = 0;
    return static_cast<INT16>(n);
}

// Stores names each with its zero and a final zero; a name that does not fit ends the list.
INT16 store_list(const std::vector<std::string>& names, char* buffer, INT16 size) {
    size_t at = 0;
    const auto room = static_cast<size_t>(size);
    for (const std::string& name : names) {
        // The 2 stands for the name's own zero and the one that ends the list. With size 7, "ab"
        // fits and moves `at` to 3, but "cde" would need 8, so the list ends there and 3 is
        // returned.
        if (at + name.size() + 2 > room)
            break;
        std::memcpy(buffer + at, name.c_str(), name.size() + 1);
        at += name.size() + 1;
    }
    buffer[at] = 0;
    if (at == 0 && room > 1)
        buffer[1] = 0;  // an empty list is two zeros, as a list always ends
    return static_cast<INT16>(at);
}

}  // namespace

INT16 GetProfileString(const char* app, const char* key, const char* def, char* buffer, INT16 size) {
    if (buffer == nullptr || size <= 0)
        return 0;
    lv::kernel::ProfileText ini = read_win_ini();
    // A null `app` asks for the section names, whatever `key` is, and a null `key` for the keys of
    // one section. `def` plays no part in either list.
    if (app == nullptr)
        return store_list(ini.section_names(), buffer, size);
    if (key == nullptr)
        return store_list(ini.keys(app).value_or(std::vector<std::string>{}), buffer, size);
    auto value = ini.value(app, key);
    return store(value ? *value : std::string(def != nullptr ? def : ""), buffer, size);
}

INT16 GetProfileInt(const char* app, const char* key, INT16 def) {
    if (app == nullptr || key == nullptr)
        return def;
    auto value = read_win_ini().value(app, key);
    if (!value)
        return def;
    const char* p = value->c_str();
    bool negative = *p == '-';
    if (negative)
        ++p;
    // The value is already trimmed, so a digit must come at once or after the minus sign: "-" and
    // "+5" give the default, and "12abc" gives 12.
    if (*p < '0' || *p > '9')
        return def;
    uint16_t n = 0;
    // The number wraps at 16 bits: "65537" gives 1, and "40000" comes back as -25536.
    for (; *p >= '0' && *p <= '9'; ++p)
        n = static_cast<uint16_t>(n * 10 + (*p - '0'));
    return static_cast<INT16>(negative ? static_cast<uint16_t>(0u - n) : n);
}

BOOL WriteProfileString(const char* app, const char* key, const char* value) {
    if (app == nullptr || !lv::kernel::fits_profile_line(app) || (key && !lv::kernel::fits_profile_line(key)) ||
        (value && !lv::kernel::fits_profile_line(value)))
        return FALSE16;
    // key_line divides at the first equals sign, so a key "a=b" with the value "c" would be read
    // back as "a" with the value "b=c".
    if (key != nullptr && (std::strchr(key, '=') != nullptr || *key == 0))
        return FALSE16;
    if (std::strchr(app, ']') != nullptr)
        return FALSE16;
    auto bytes = lv::kernel::read_dos_file(lv::kernel::win_ini_path());
    // Only a missing file may be treated as empty. After any other error, going on would replace a
    // file whose contents were not read.
    if (!bytes && bytes.error() != lv::DosError::FileNotFound)
        return FALSE16;
    auto ini = lv::kernel::ProfileText::parse(bytes ? std::span<const uint8_t>(*bytes) : std::span<const uint8_t>());
    // A null key removes the section, whatever `value` is, and a null value removes the key.
    bool changed = key == nullptr     ? ini.remove_section(app)
                   : value == nullptr ? ini.remove_key(app, key)
                                      : ini.set(app, key, value);
    // Counts as success without touching the disk, also when the section or key to remove was not
    // there.
    if (!changed)
        return TRUE16;
    return lv::kernel::write_dos_file(lv::kernel::win_ini_path(), ini.bytes()) ? TRUE16 : FALSE16;
}
