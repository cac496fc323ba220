/*
 * Compiles help text in two steps: parse_help reads and checks the source, encode_help lays out
 * the binary file. The parser goes line by line and always adds to the last entry, so an entry's
 * text can be judged only when the next one begins or the input ends. Entries are matched to the
 * command list by position, which is why the binary form needs no names or numbers. The first
 * fault stops the parse and no entries are returned.
 */
#include "tools/help/help_source.h"

#include "platform/byte_io.h"

namespace lv::help {
namespace {

std::string at_line(std::string_view file, size_t line, const std::string& what) {
    return std::string(file) + ":" + std::to_string(line) + ": " + what;
}

// The unsigned char matters: bytes from 80h up would otherwise be negative where char is signed.
// Tabs are refused too, and an empty line passes.
bool printable(std::string_view line) {
    for (unsigned char c : line)
        if (c < 0x20 || c >= 0x7F)
            return false;
    return true;
}

}  // namespace

Parsed<std::vector<HelpEntry>> parse_help(std::string_view text, std::string_view file_name,
                                          const std::vector<lv::keytables::Command>& commands,
                                          const std::vector<lv::keytables::MenuPosition>& positions) {
    std::vector<HelpEntry> entries;
    std::vector<size_t> starts;  // the source line of each entry
    size_t number = 0;
    // Closes the last entry and returns a message, or an empty string when it is in order or there
    // is none yet. It has to run before a new entry is pushed, since it looks at entries.back().
    // Faults are reported at the entry's "= " line.
    auto finish = [&]() -> std::string {
        if (entries.empty())
            return {};
        auto& lines = entries.back().lines;
        while (!lines.empty() && lines.back().empty())
            lines.pop_back();
        if (lines.empty())
            return at_line(file_name, starts.back(), "\"" + entries.back().name + "\" has no text");
        // Checked after the trimming, so blank lines at the end do not count towards the limit.
        if (lines.size() > HELP_MAX_LINES)
            return at_line(file_name, starts.back(),
                           "\"" + entries.back().name + "\" has " + std::to_string(lines.size()) +
                               " lines; the dialog shows " + std::to_string(HELP_MAX_LINES));
        return {};
    };
    while (!text.empty()) {
        ++number;
        size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // Moves past the line before any `continue`, so the loop always advances. A newline at the
        // very end gives no extra line.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        if (!line.empty() && line.back() == '\r')
            line.remove_suffix(1);
        // This comes before the other tests, so a comment inside an entry takes no line of its
        // text. A '#' further right is ordinary text.
        if (!line.empty() && line[0] == '#')
            continue;
        if (line.starts_with("= ")) {
            if (std::string e = finish(); !e.empty())
                return {std::nullopt, e};
            // The index of the entry about to start, which is also its place in the command list.
            // It must be checked against the size before positions[index] is read.
            const size_t index = entries.size();
            if (index >= positions.size())
                return {std::nullopt, at_line(file_name, number,
                                              "more entries than the client has commands (" +
                                                  std::to_string(positions.size()) + ")")};
            const int command = positions[index].command;
            std::string expected;
            for (const auto& c : commands)
                if (c.number == command)
                    expected = c.name;
            std::string name(line.substr(2));
            if (name != expected)
                return {std::nullopt,
                        at_line(file_name, number,
                                "entry " + std::to_string(index + 1) + " is \"" + name + "\"; the command list has \"" +
                                    expected + "\" (command " + std::to_string(command) + ") there")};
            entries.push_back({name, {}});
            starts.push_back(number);
            continue;
        }
        if (entries.empty()) {
            if (line.find_first_not_of(' ') == std::string_view::npos)
                continue;
            return {std::nullopt, at_line(file_name, number, "text before the first entry")};
        }
        if (line.size() > HELP_MAX_COLUMNS)
            return {std::nullopt, at_line(file_name, number,
                                          "line of " + std::to_string(line.size()) + " characters; at most " +
                                              std::to_string(HELP_MAX_COLUMNS) + " fit")};
        if (!printable(line))
            return {std::nullopt, at_line(file_name, number, "a character that is not printable ASCII")};
        // Blank lines inside an entry are kept as empty lines. `line` is only a view of the
        // source, so the text is copied here.
        entries.back().lines.emplace_back(line);
    }
    // The last entry has no "= " line after it to close it.
    if (std::string e = finish(); !e.empty())
        return {std::nullopt, e};
    // Surplus entries were refused above, so only a source with too few can fail here.
    if (entries.size() != positions.size())
        return {std::nullopt, std::string(file_name) + ": " + std::to_string(entries.size()) + " entries for " +
                                  std::to_string(positions.size()) + " commands"};
    return {std::move(entries), {}};
}

// Works out the offsets in a first pass and writes in a second. Entries "Hi" and "Bye" of one line
// each give n = 3 and text from 2 + 2 * 3 = 8, so the offsets are 8, 11 and 15, the last being the
// file size.
std::optional<std::vector<uint8_t>> encode_help(const std::vector<HelpEntry>& entries) {
    // One offset more than there are entries, so that the last entry has an end as well.
    const size_t n = entries.size() + 1;
    size_t at = 2 + 2 * n;
    std::vector<size_t> offsets;
    for (const auto& e : entries) {
        offsets.push_back(at);
        for (const auto& line : e.lines)
            at += line.size() + 1;
    }
    offsets.push_back(at);
    // `at` is now the size of the whole file. The test has to precede the casts to 16 bits below.
    if (at > HELP_MAX_FILE)
        return std::nullopt;
    lv::ByteBuilder out;
    out.u16le(static_cast<uint16_t>(n));
    for (size_t o : offsets)
        out.u16le(static_cast<uint16_t>(o));
    for (const auto& e : entries)
        for (const auto& line : e.lines) {
            out.bytes(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(line.data()), line.size()));
            out.u8(0);
        }
    return std::move(out.data());
}

}  // namespace lv::help
