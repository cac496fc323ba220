/*
 * Edits DOS and Windows start-up files as whole strings in memory and leaves reading and writing
 * the disk to the callers. The searches walk a text with line_at, which gives the bounds of one
 * line, and compare keywords with starts_with. Positions are plain offsets into the string, so
 * bounds taken before an insertion or erasure are stale after it. A Ctrl-Z at the very end is
 * taken off before lines are appended and put back behind them.
 */
#include "install/text_edits.h"

#include <cctype>
#include <cstdint>
#include <optional>

namespace lv::install {

namespace {

constexpr char CTRL_Z = 0x1A;

// Offsets into one text, with start <= end <= next; start equals end on a blank line.
struct Line {
    size_t start;  // first character after the leading blanks
    size_t end;    // the CR, Ctrl-Z or end of data that ends it
    size_t next;   // where the next line begins
};

// For "  FILES=8\r\n" read from 0, start is 2, end is 9 and next is 11. While `at` lies inside the
// text, next is greater than `at`, which is what moves the callers' loops on.
Line line_at(const std::string& text, size_t at) {
    Line line{at, at, at};
    while (line.start < text.size() && (text[line.start] == ' ' || text[line.start] == '\t'))
        ++line.start;
    line.end = line.start;
    while (line.end < text.size() && text[line.end] != '\r' && text[line.end] != CTRL_Z)
        ++line.end;
    line.next = line.end;
    if (line.next < text.size() && text[line.next] == '\r') {
        ++line.next;
        if (line.next < text.size() && text[line.next] == '\n')
            ++line.next;
    } else if (line.next < text.size()) {
        line.next = text.size();  // a Ctrl-Z ends the text
    }
    return line;
}

// Running off the end of the text counts as a mismatch, so the bounds test must come before the
// character is read. The casts are needed because toupper is undefined for negative values, which
// accented characters have where char is signed.
bool starts_with(const std::string& text, size_t at, const char* keyword) {
    for (size_t i = 0; keyword[i]; ++i)
        if (at + i >= text.size() || std::toupper(static_cast<unsigned char>(text[at + i])) !=
                                         std::toupper(static_cast<unsigned char>(keyword[i])))
            return false;
    return true;
}

// Looks for `needle` in any case within [from, to). The loop bound keeps a match from running past
// `to`, since starts_with stops only at the end of the text. An empty needle counts as found.
bool contains(const std::string& text, size_t from, size_t to, const std::string& needle) {
    if (needle.empty() || to < from || to - from < needle.size())
        return needle.empty();
    for (size_t at = from; at + needle.size() <= to; ++at)
        if (starts_with(text, at, needle.c_str()))
            return true;
    return false;
}

// Takes off one character at most; a text holding just the Ctrl-Z, as load_or_create gives for a
// new file, becomes empty.
void drop_final_ctrl_z(std::string& text) {
    if (!text.empty() && text.back() == CTRL_Z)
        text.pop_back();
}

size_t skip_spaces(const std::string& text, size_t at, size_t end) {
    while (at < end && text[at] == ' ')
        ++at;
    return at;
}

}  // namespace

// edit_win_ini searches for the first header here to tell whether the sections are already
// present, so renaming it means changing that search too, or the block is appended again.
const char* const WIN_INI_SECTIONS =
    "[LVDossaro]\r\n"
    "FullWindows=yes\r\n"
    "SuppressExecutive=no\r\n"
    "\r\n"
    "[LVIcons]\r\n"
    "SpreadSheet=cal wks wk1 xls xlc xlw xln\r\n"
    "DataBase=dbf ndx idx\r\n"
    "Graphic=msp pic pcx\r\n"
    "Publish=pub\r\n"
    "Project=pj\r\n"
    "Envelope=let env\r\n"
    "Account=dat\r\n";

void append_block(std::string& text, const std::string& lines) {
    drop_final_ctrl_z(text);
    if (!text.empty())
        text += "\r\n";
    text += lines;
    text += CTRL_Z;
}

bool edit_path_statement(std::string& text, const std::string& windows_dir, const std::string& install_dir) {
    std::optional<Line> statement;
    size_t keyword_length = 0;
    // The whole text is searched for one keyword before the next is tried, so a PATH line wins
    // even over a "SET PATH=" line that stands before it.
    for (const char* keyword : {"PATH", "SET PATH="}) {
        for (size_t at = 0; at < text.size();) {
            Line line = line_at(text, at);
            if (starts_with(text, line.start, keyword)) {
                statement = line;
                keyword_length = std::char_traits<char>::length(keyword);
                break;
            }
            if (line.next <= at)
                break;
            at = line.next;
        }
        if (statement)
            break;
    }
    if (!statement) {
        append_block(text, "PATH " + windows_dir + ";" + install_dir + "\r\n");
        return true;
    }
    // Accepts "PATH C:\DOS", "PATH=C:\DOS" and "PATH = C:\DOS" alike; with "SET PATH=" the equals
    // sign is already part of the keyword's length.
    size_t value = skip_spaces(text, statement->start + keyword_length, statement->end);
    while (value < statement->end && text[value] == '=')
        ++value;
    value = skip_spaces(text, value, statement->end);
    bool has_windows = contains(text, value, statement->end, windows_dir);
    bool has_install = contains(text, value, statement->end, install_dir);
    if (has_windows && has_install)
        return false;
    size_t end = statement->end;
    // Each added folder brings its own leading semicolon, so a final one is removed first:
    // "C:\DOS;" becomes "C:\DOS;C:\WIN;C:\LV", without an empty entry between. Lowering `end`
    // keeps the insertion point at the end of the line.
    if (end > value && text[end - 1] == ';')
        text.erase(--end, 1);
    std::string added;
    if (!has_windows)
        added += ";" + windows_dir;
    if (!has_install)
        added += ";" + install_dir;
    text.insert(end, added);
    return true;
}

// The text may be rewritten even when the result is false: "FILES=030" becomes "FILES=30" without
// counting as a change. Callers should write the text back only on true.
bool edit_files_buffers(std::string& text) {
    bool seen_files = false, seen_buffers = false, change = false;
    for (size_t at = 0; at < text.size() && !(seen_files && seen_buffers);) {
        Line line = line_at(text, at);
        size_t keyword_end = 0;
        if (starts_with(text, line.start, "FILES")) {
            seen_files = true;
            keyword_end = line.start + 5;
        } else if (starts_with(text, line.start, "BUFFERS")) {
            seen_buffers = true;
            keyword_end = line.start + 7;
        }
        // Zero means that no keyword was found, as a real keyword end is at least 5.
        if (keyword_end) {
            size_t p = skip_spaces(text, keyword_end, line.end);
            if (p < line.end && text[p] == '=') {
                p = skip_spaces(text, p + 1, line.end);
                size_t digits = p;
                uint16_t number = 0;
                while (digits < line.end && digits - p < 15 && std::isdigit(static_cast<unsigned char>(text[digits])))
                    number = static_cast<uint16_t>(number * 10 + (text[digits++] - '0'));
                if (number < 20)
                    change = true;
                // "FILES=8" becomes "FILES=20" and "FILES=30" stays as it is. With no digits the
                // number is 0, so "FILES=" becomes "FILES=20".
                std::string written = std::to_string(number < 20 ? 20 : number);
                text.replace(p, digits - p, written);
                line = line_at(text, at);  // the line's length may have changed
            }
        }
        if (line.next <= at)
            break;
        at = line.next;
    }
    if (!seen_files || !seen_buffers) {
        change = true;
        drop_final_ctrl_z(text);
        // A last line without its line end would run into the appended one.
        if (!text.empty() && !(text.size() >= 2 && text.compare(text.size() - 2, 2, "\r\n") == 0))
            text += "\r\n";
        if (!seen_files)
            text += "FILES=20\r\n";
        if (!seen_buffers)
            text += "BUFFERS=20\r\n";
        text += CTRL_Z;
    }
    return change;
}

bool has_section_header(const std::string& text, const std::string& header) {
    for (size_t at = 0; at < text.size();) {
        Line line = line_at(text, at);
        // Leading blanks are already skipped by line_at; anything but spaces after the header
        // stops `p` short of the line's end and the line does not count.
        if (starts_with(text, line.start, header.c_str())) {
            size_t p = skip_spaces(text, line.start + header.size(), line.end);
            if (p == line.end)
                return true;
        }
        if (line.next <= at)
            break;
        at = line.next;
    }
    return false;
}

}  // namespace lv::install
