/*
 * Compiles the text form of resources into the entries of an RcModule. A source is split into
 * lines, each line into tokens, and an Impl runs the statements one by one; an `include` runs a
 * child Impl on the same compiler and module, so names, strings and the error are shared. Finished
 * resources pass through add(), which refuses duplicates. Strings are only gathered and become
 * resources in finish(), which has to follow the last compile. A failure stores one message with
 * its place and travels up as false or an empty optional, so the first error ends the run.
 */
#include "tools/rc/rc_source.h"

#include <algorithm>
#include <cctype>
#include <fstream>
#include <optional>
#include <sstream>

#include "platform/byte_io.h"
#include "platform/ne_layout.h"

namespace lv::rc {
namespace {

// `kind` keeps quoted and bare text apart: a quoted "end" never counts as a keyword. The text of a
// String has its escapes decoded, is already in ANSI bytes, and may be empty or hold zero bytes.
struct Token {
    enum Kind { Word, String, Bar } kind;
    std::string text;
};

// Characters of the Windows ANSI set above 7Fh that are not Latin-1 code points.
struct AnsiExtra {
    uint32_t code_point;
    uint8_t byte;
};
// The list also limits what a source may use: a character above FFh that is missing here, such as
// the euro sign, is refused by utf8_to_ansi.
constexpr AnsiExtra ANSI_EXTRAS[] = {{0x2018, 0x91}, {0x2019, 0x92}, {0x201C, 0x93}, {0x201D, 0x94},
                                     {0x2022, 0x95}, {0x2013, 0x96}, {0x2014, 0x97}, {0x2026, 0x85}};

// Turns UTF-8 source text into the ANSI bytes the system stores; false for a character the
// ANSI set lacks or broken UTF-8.
bool utf8_to_ansi(const std::string& in, std::string& out) {
    out.clear();
    for (size_t i = 0; i < in.size();) {
        // The first byte tells the length of the sequence. Four-byte forms are refused at once, as
        // no character of the ANSI table lies that high. The curly apostrophe E2 80 99 gives 2,
        // then 80h, then 2019h, which the table turns into the byte 92h.
        auto c = static_cast<unsigned char>(in[i]);
        uint32_t cp;
        size_t n;
        if (c < 0x80) {
            cp = c;
            n = 1;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            n = 2;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            n = 3;
        } else
            return false;
        if (i + n > in.size())
            return false;
        for (size_t k = 1; k < n; ++k) {
            auto d = static_cast<unsigned char>(in[i + k]);
            if ((d & 0xC0) != 0x80)
                return false;
            cp = (cp << 6) | (d & 0x3F);
        }
        i += n;
        // ASCII and A0h to FFh have the same value in both sets. Code points 80h to 9Fh are
        // control characters in Unicode, while ANSI uses those bytes for other signs, so they go
        // on to the table and fail there.
        if (cp < 0x80 || (cp >= 0xA0 && cp <= 0xFF)) {
            out.push_back(static_cast<char>(cp));
            continue;
        }
        auto extra = std::find_if(std::begin(ANSI_EXTRAS), std::end(ANSI_EXTRAS),
                                  [cp](const AnsiExtra& e) { return e.code_point == cp; });
        if (extra == std::end(ANSI_EXTRAS))
            return false;
        out.push_back(static_cast<char>(extra->byte));
    }
    return true;
}

// Gives -1 for any other character; the callers test for a negative value.
int hex_digit(char c) {
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Splits a line into words, quoted strings (escapes \\ \" \n \r \t \0 \xHH) and bars;
// a '#' outside quotes ends the line.
std::optional<std::string> tokenize(const std::string& line, std::vector<Token>& out) {
    // Returns no value on success and the message on failure, the reverse of the bool methods
    // below. After a failure `out` may still hold the tokens found before it.
    out.clear();
    size_t i = 0;
    while (i < line.size()) {
        char c = line[i];
        if (std::isspace(static_cast<unsigned char>(c))) {
            ++i;
            continue;
        }
        if (c == '#')
            break;
        if (c == '|') {
            out.push_back({Token::Bar, "|"});
            ++i;
            continue;
        }
        if (c == '"') {
            // Escapes are resolved into `raw` first, and the whole text is converted to ANSI after
            // its closing quote. Inside the quotes '#' and '|' are plain characters.
            std::string raw;
            ++i;
            bool closed = false;
            while (i < line.size()) {
                char d = line[i++];
                if (d == '"') {
                    closed = true;
                    break;
                }
                if (d != '\\') {
                    raw.push_back(d);
                    continue;
                }
                if (i >= line.size())
                    return "a backslash ends the line";
                char e = line[i++];
                switch (e) {
                case 'n': raw.push_back('\n'); break;
                case 'r': raw.push_back('\r'); break;
                case 't': raw.push_back('\t'); break;
                case '0': raw.push_back('\0'); break;
                case '\\': raw.push_back('\\'); break;
                case '"': raw.push_back('"'); break;
                case 'x': {
                    // Each digit is looked up only if the line still has it; a missing one gives
                    // -1 and the same message as a wrong one.
                    int h = i < line.size() ? hex_digit(line[i]) : -1;
                    int l = i + 1 < line.size() ? hex_digit(line[i + 1]) : -1;
                    if (h < 0 || l < 0)
                        return "\\x needs two hex digits";
                    raw.push_back(static_cast<char>(h * 16 + l));
                    i += 2;
                    break;
                }
                default: return std::string("unknown escape \\") + e;
                }
            }
            if (!closed)
                return "a quoted text is not closed";
            std::string ansi;
            if (!utf8_to_ansi(raw, ansi))
                return "a character outside the ANSI character set";
            out.push_back({Token::String, ansi});
            continue;
        }
        size_t start = i;
        // A word also ends at a quote, a bar or a '#', so `A|B` gives three tokens without any
        // spaces.
        while (i < line.size() && !std::isspace(static_cast<unsigned char>(line[i])) && line[i] != '"' &&
               line[i] != '|' && line[i] != '#')
            ++i;
        out.push_back({Token::Word, line.substr(start, i - start)});
    }
    return std::nullopt;
}

// Takes decimal or 0x digits with an optional minus; `-0x10` is -16. No value means that the word
// is not a number, and the caller may then look it up as a defined name.
std::optional<int64_t> parse_integer(const std::string& w) {
    if (w.empty())
        return std::nullopt;
    size_t i = 0;
    bool negative = false;
    if (w[0] == '-') {
        negative = true;
        i = 1;
    }
    int base = 10;
    // Hexadecimal needs at least one digit after the prefix; a bare "0x" is read as decimal and
    // fails at the 'x'.
    if (w.size() > i + 2 && w[i] == '0' && (w[i + 1] == 'x' || w[i + 1] == 'X')) {
        base = 16;
        i += 2;
    }
    if (i >= w.size())
        return std::nullopt;
    int64_t v = 0;
    for (; i < w.size(); ++i) {
        int d = base == 16 ? hex_digit(w[i]) : (std::isdigit(static_cast<unsigned char>(w[i])) ? w[i] - '0' : -1);
        if (d < 0)
            return std::nullopt;
        v = v * base + d;
        // Tested after each digit, so `v` stays far below the limit of 64 bits however long the
        // word is: 4294967295 passes, 4294967296 does not.
        if (v > 0xFFFFFFFFLL)
            return std::nullopt;
    }
    return negative ? -v : v;
}

// The cast to unsigned char matters for ANSI bytes above 7Fh, which std::toupper must not get as
// negative numbers.
std::string upper(std::string s) {
    for (auto& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Bare words that `data` accepts as a type in place of its number.
struct NamedType {
    const char* word;
    uint16_t id;
};
constexpr NamedType TYPE_WORDS[] = {{"bitmap", RC_TYPE_BITMAP}, {"icon", RC_TYPE_ICON},     {"menu", RC_TYPE_MENU},
                                    {"dialog", RC_TYPE_DIALOG}, {"string", RC_TYPE_STRING}, {"rcdata", RC_TYPE_RCDATA}};

// Predefined classes are stored in a dialog as one code byte instead of a name; control() looks
// the word up here.
struct ControlClass {
    const char* word;
    uint8_t code;
};
constexpr ControlClass CONTROL_CLASSES[] = {{"button", ne::DIALOG_CLASS_BUTTON},
                                            {"edit", ne::DIALOG_CLASS_EDIT},
                                            {"static", ne::DIALOG_CLASS_STATIC},
                                            {"listbox", ne::DIALOG_CLASS_LISTBOX},
                                            {"scrollbar", ne::DIALOG_CLASS_SCROLLBAR}};

// Ends a file that includes itself. The outermost source has depth 0, so includes can go eight
// levels below it.
constexpr int MAX_INCLUDE_DEPTH = 8;

// Empty lines are kept, so that index + 1 is the line number in messages. The carriage return of a
// CR LF ending is dropped.
std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        lines.push_back(line);
    }
    return lines;
}

// Reads the whole of a file; false when it cannot be opened or read. A folder opens as a file
// but fails on its first read, and istream::read reports that as badbit rather than throwing.
bool read_whole_file(const std::filesystem::path& p, std::string& out) {
    std::ifstream f(p, std::ios::binary);
    if (!f)
        return false;
    out.clear();
    char chunk[4096];
    // The last, short read sets the stream's fail state but still delivers bytes, hence the test
    // of gcount. A file of 5000 bytes gives 4096, then 904, then nothing. End of file does not set
    // badbit, so an empty file reads as true with an empty `out`.
    while (f.read(chunk, sizeof chunk) || f.gcount() > 0)
        out.append(chunk, static_cast<size_t>(f.gcount()));
    return !f.bad();
}

}  // namespace

// The state of one source text while it runs. It is an aggregate filled by position in compile()
// and in the include branch, so the order of the fields must match both lists.
struct SourceCompiler::Impl {
    SourceCompiler& self;
    RcModule& module;
    // Serves both as the prefix of messages and as the base for relative paths.
    std::filesystem::path origin;
    std::vector<std::string> lines;
    size_t line_no = 0;  // 1-based number of the current line
    // Each next_statement() replaces these, so a statement with a body must copy what it needs
    // from its first line before it reads on.
    std::vector<Token> tokens;
    int depth = 0;  // include nesting

    std::string where() const { return origin.string() + ":" + std::to_string(line_no); }
    // Always returns false, so that bool methods can end with `return fail(...)`; those with an
    // optional result call it and return nullopt. The message names the current line.
    bool fail(const std::string& message) {
        self.m_error.message = where() + ": " + message;
        return false;
    }

    // Reads the next line that holds tokens; false at the end of the text.
    bool next_statement() {
        while (line_no < lines.size()) {
            ++line_no;
            if (auto err = tokenize(lines[line_no - 1], tokens)) {
                // A bad line reports true with no tokens, so callers must test failed() before
                // they touch tokens[0].
                fail(*err);
                tokens.clear();
                return true;  // the caller sees the error through `failed`
            }
            if (!tokens.empty())
                return true;
        }
        return false;
    }
    // The stored message is the error flag itself, which is why compile() clears it before a run.
    bool failed() const { return !self.m_error.message.empty(); }

    // A VALUE: numbers or defined names joined by '|', starting at tokens[i]; i moves past it.
    std::optional<int64_t> value(size_t& i) {
        int64_t result = 0;
        bool joined = false;
        while (true) {
            if (i >= tokens.size() || tokens[i].kind != Token::Word) {
                fail("a number is missing");
                return std::nullopt;
            }
            const std::string& w = tokens[i].text;
            // Numbers come first and defined names second; `define` therefore refuses a name that
            // reads as a number.
            std::optional<int64_t> v = parse_integer(w);
            if (!v) {
                auto d = self.m_defines.find(w);
                if (d == self.m_defines.end()) {
                    fail("'" + w + "' is neither a number nor a defined name");
                    return std::nullopt;
                }
                v = d->second;
            }
            ++i;
            bool more = i < tokens.size() && tokens[i].kind == Token::Bar;
            // A lone value is returned uncut so that callers can check its range and see a minus
            // sign. Joined values are cut to 32 bits and combined: `0x10|4` gives 14h. A bar with
            // nothing behind it loops back and reports the missing number.
            if (!more && !joined)
                return *v;  // a single value keeps its sign
            result |= *v & 0xFFFFFFFFLL;
            if (more) {
                ++i;
                joined = true;
                continue;
            }
            return result;
        }
    }
    // A value that must fit `bits` (signed values down to -2^(bits-1) are taken as their
    // two's complement).
    std::optional<uint32_t> sized_value(size_t& i, int bits) {
        // value() moves `i`, so the start is kept for the message.
        size_t at = i;
        auto v = value(i);
        if (!v)
            return std::nullopt;
        // Both the unsigned and the signed range are accepted. For 8 bits that is -128 to 255, and
        // -1 becomes FFh through the mask below.
        int64_t max = (int64_t{1} << bits) - 1;
        int64_t min = -(int64_t{1} << (bits - 1));
        if (*v > max || *v < min) {
            fail("'" + tokens[at].text + "' does not fit " + std::to_string(bits) + " bits");
            return std::nullopt;
        }
        return static_cast<uint32_t>(*v & max);
    }

    // An id: an integer 1 to 32767 (or a defined name) or a quoted name.
    std::optional<RcName> name(size_t& i, const char* what) {
        if (i < tokens.size() && tokens[i].kind == Token::String) {
            RcName n;
            // Upper case makes quoted names match without regard to case, here and in add(). An
            // empty name is refused because id 0 with no name would identify nothing, and 255 is
            // what the count byte in the resource table can hold.
            n.name = upper(tokens[i++].text);
            if (n.name.empty() || n.name.size() > 255) {
                fail(std::string("a ") + what + " name must have 1 to 255 characters");
                return std::nullopt;
            }
            return n;
        }
        size_t at = i;
        auto v = value(i);
        if (!v)
            return std::nullopt;
        // The resource table marks integer ids with the top bit of their word, so an id has 15
        // bits; 0 is taken too, as RcName uses it to mean a named entry.
        if (*v < 1 || *v > 0x7FFF) {
            fail(std::string("a ") + what + " id must lie in 1..32767, not " + tokens[at].text);
            return std::nullopt;
        }
        return RcName{static_cast<uint16_t>(*v), {}};
    }

    // Neighbouring quoted texts are joined, so `"ab" "cd"` gives abcd and a long text can be
    // written in pieces. An empty text counts as present.
    std::optional<std::string> text(size_t& i) {
        if (i >= tokens.size() || tokens[i].kind != Token::String) {
            fail("a quoted text is missing");
            return std::nullopt;
        }
        std::string t;
        while (i < tokens.size() && tokens[i].kind == Token::String)
            t += tokens[i++].text;
        return t;
    }

    // Refuses leftovers after a complete statement; `i` is the index of the first unread token and
    // must not pass the end of the list.
    bool expect_end(size_t i) {
        if (i != tokens.size())
            return fail("unexpected '" + tokens[i].text + "'");
        return true;
    }

    // Reads a quoted path and replaces each $(NAME) with the value of that variable. Values are
    // inserted as they are and not searched again; a '$' without '(' stays a plain character.
    std::optional<std::filesystem::path> path(size_t& i) {
        auto t = text(i);
        if (!t)
            return std::nullopt;
        std::string out;
        for (size_t k = 0; k < t->size(); ++k) {
            if ((*t)[k] == '$' && k + 1 < t->size() && (*t)[k + 1] == '(') {
                size_t close = t->find(')', k);
                if (close == std::string::npos) {
                    fail("$( without )");
                    return std::nullopt;
                }
                std::string var = t->substr(k + 2, close - k - 2);
                auto v = self.m_variables.find(var);
                if (v == self.m_variables.end()) {
                    fail("$(" + var + ") is not defined (give -D " + var + "=...)");
                    return std::nullopt;
                }
                out += v->second;
                // The loop's own ++k then steps over the closing parenthesis.
                k = close;
            } else {
                out.push_back((*t)[k]);
            }
        }
        std::filesystem::path p(out);
        // Tested after the replacement, so a variable can make the path absolute. Relative paths
        // start at the folder of the source that names them, not at the working directory: "a.bin"
        // in res/main.lvr means res/a.bin.
        if (p.is_relative())
            p = origin.parent_path() / p;
        return p;
    }

    bool read_file(const std::filesystem::path& p, std::vector<uint8_t>& out) {
        std::string bytes;
        if (!read_whole_file(p, bytes))
            return fail("cannot read " + p.string());
        out.assign(bytes.begin(), bytes.end());
        return true;
    }

    // Type and name together identify a resource across all sources of the module. The message
    // uses r.origin, as the current line may by now be the closing `end`.
    bool add(RcResource r) {
        for (const auto& other : module.resources)
            if (other.type == r.type && other.name == r.name) {
                self.m_error.message = r.origin + ": resource " + r.type.text() + " " + r.name.text() +
                                       " is already defined at " + other.origin;
                return false;
            }
        module.resources.push_back(std::move(r));
        return true;
    }

    // False for an index past the end, so callers can probe optional parts without a length test.
    bool is(size_t i, const char* word) const {
        return i < tokens.size() && tokens[i].kind == Token::Word && tokens[i].text == word;
    }

    // Runs the statements up to the end of the text or the first error. A statement with a body
    // reads its own lines through its `end`, so the loop goes on behind it.
    bool run() {
        while (next_statement()) {
            if (failed())
                return false;
            // Starts at the first token behind the keyword; the methods that take `i` by reference
            // move it past what they have read.
            size_t i = 1;
            if (is(0, "define")) {
                if (tokens.size() < 3 || tokens[1].kind != Token::Word)
                    return fail("define NAME VALUE");
                std::string n = tokens[1].text;
                if (parse_integer(n))
                    return fail("a defined name cannot be a number");
                i = 2;
                auto v = value(i);
                if (!v || !expect_end(i))
                    return false;
                // Kept as 32 bits, so -1 and 0xFFFFFFFF count as the same value. Defining a name
                // again with an equal value is allowed, which lets two sources include the same
                // file of definitions.
                auto value32 = static_cast<uint32_t>(*v & 0xFFFFFFFF);
                auto old = self.m_defines.find(n);
                if (old != self.m_defines.end() && old->second != value32)
                    return fail(n + " is already defined as another value");
                self.m_defines[n] = value32;
            } else if (is(0, "include")) {
                auto p = path(i);
                if (!p || !expect_end(i))
                    return false;
                if (depth >= MAX_INCLUDE_DEPTH)
                    return fail("includes nest too deep");
                std::vector<uint8_t> bytes;
                if (!read_file(*p, bytes))
                    return false;
                // The child has its own lines, line number and tokens, so this text continues
                // behind the include undisturbed. Its origin is the included file, so paths in
                // there are relative to that file's folder.
                Impl child{self, module, *p, split_lines(std::string(bytes.begin(), bytes.end())), 0, {}, depth + 1};
                if (!child.run())
                    return false;
            } else if (is(0, "strings")) {
                if (!expect_end(1) || !strings())
                    return false;
            } else if (is(0, "dialog")) {
                auto id = name(i, "dialog");
                if (!id || !expect_end(i) || !dialog(*id))
                    return false;
            } else if (is(0, "icon")) {
                auto id = name(i, "icon");
                if (!id || !icon(*id, i))
                    return false;
            } else if (is(0, "data")) {
                if (!data(i))
                    return false;
            } else {
                return fail("unknown statement '" + tokens[0].text + "'");
            }
        }
        return !failed();
    }

    bool strings() {
        // Remembered so that a missing `end` is reported at the line that opened the block rather
        // than at the end of the file.
        size_t start = line_no;
        while (next_statement()) {
            if (failed())
                return false;
            if (is(0, "end"))
                return expect_end(1);
            size_t i = 0;
            size_t at = i;
            auto v = value(i);
            if (!v)
                return false;
            if (*v < 0 || *v > 0xFFFF)
                return fail("a string id must lie in 0..65535, not " + tokens[at].text);
            auto t = text(i);
            if (!t || !expect_end(i))
                return false;
            // finish() stores each length in a single byte.
            if (t->size() > ne::STRING_MAX_LENGTH)
                return fail("a string is longer than 255 characters");
            auto id = static_cast<uint16_t>(*v);
            // m_strings belongs to the compiler, so ids are unique over all sources; the stored
            // place lets the message point to the first definition.
            auto old = self.m_strings.find(id);
            if (old != self.m_strings.end())
                return fail("string " + std::to_string(id) + " is already defined at " + old->second.second);
            self.m_strings[id] = {*t, where()};
        }
        line_no = start;
        return fail("strings without end");
    }

    // Collects the dialog's parts, which may come in any order, and writes the template at `end`.
    // A repeated part replaces the earlier one, while each `control` adds an item; `at` is the one
    // part that is required.
    bool dialog(const RcName& id) {
        size_t start = line_no;
        std::string origin_text = where();
        uint32_t style = 0;
        uint16_t x = 0, y = 0, cx = 0, cy = 0;
        std::optional<RcName> menu;
        std::string cls, caption;
        bool placed = false;
        // Controls get a buffer of their own because their number stands ahead of them in the
        // template and is known only at `end`.
        ByteBuilder items;
        unsigned item_count = 0;
        while (next_statement()) {
            if (failed())
                return false;
            size_t i = 1;
            if (is(0, "end")) {
                if (!expect_end(1))
                    return false;
                if (!placed)
                    return fail("the dialog has no 'at X Y CX CY'");
                // The count is stored in one byte.
                if (item_count > 255)
                    return fail("a dialog holds at most 255 controls");
                ByteBuilder out;
                out.u32le(style);
                out.u8(static_cast<uint8_t>(item_count));
                out.u16le(x);
                out.u16le(y);
                out.u16le(cx);
                out.u16le(cy);
                // The menu field has three forms: a zero byte for no menu, a marker byte followed
                // by the id, or a zero-terminated name.
                if (!menu) {
                    out.u8(0);
                } else if (menu->is_integer()) {
                    out.u8(ne::DIALOG_MENU_ORDINAL);
                    out.u16le(menu->id);
                } else {
                    out.bytes(std::span(reinterpret_cast<const uint8_t*>(menu->name.data()), menu->name.size()));
                    out.u8(0);
                }
                put_cstring(out, cls);
                put_cstring(out, caption);
                out.bytes(items.data());
                return add(RcResource{{RC_TYPE_DIALOG, {}}, id, std::move(out.data()), 0, origin_text});
            }
            if (is(0, "style")) {
                auto v = sized_value(i, 32);
                if (!v || !expect_end(i))
                    return false;
                style = *v;
            } else if (is(0, "at")) {
                if (!rectangle(i, x, y, cx, cy) || !expect_end(i))
                    return false;
                placed = true;
            } else if (is(0, "menu")) {
                menu = name(i, "menu");
                if (!menu || !expect_end(i))
                    return false;
            } else if (is(0, "class")) {
                auto t = text(i);
                if (!t || !expect_end(i))
                    return false;
                cls = *t;
            } else if (is(0, "caption")) {
                auto t = text(i);
                if (!t || !expect_end(i))
                    return false;
                caption = *t;
            } else if (is(0, "control")) {
                if (!control(items))
                    return false;
                ++item_count;
            } else {
                return fail("unknown dialog statement '" + tokens[0].text + "'");
            }
        }
        line_no = start;
        return fail("dialog without end");
    }

    static void put_cstring(ByteBuilder& out, const std::string& s) {
        out.bytes(std::span(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
        out.u8(0);
    }

    // Reads four values in the order X Y CX CY. Negative ones are taken as two's complement, so -1
    // is stored as FFFFh.
    bool rectangle(size_t& i, uint16_t& x, uint16_t& y, uint16_t& cx, uint16_t& cy) {
        uint16_t* fields[] = {&x, &y, &cx, &cy};
        for (auto* f : fields) {
            auto v = sized_value(i, 16);
            if (!v)
                return false;
            *f = static_cast<uint16_t>(*v);
        }
        return true;
    }

    // control CLASS ID "TEXT" at X Y CX CY [style VALUE] [extra BYTE...]
    bool control(ByteBuilder& items) {
        size_t i = 1;
        std::optional<uint8_t> code;
        std::string class_name;
        if (i < tokens.size() && tokens[i].kind == Token::String) {
            class_name = tokens[i++].text;
            // A reader tells a class code from a class name by the first byte, so a name must not
            // begin with 80h or above, nor be empty.
            if (class_name.empty() || static_cast<unsigned char>(class_name[0]) >= 0x80)
                return fail("a control class name must start with a character below 80h");
        } else if (i < tokens.size()) {
            for (const auto& c : CONTROL_CLASSES)
                if (tokens[i].text == c.word)
                    code = c.code;
            if (!code)
                return fail("unknown control class '" + tokens[i].text + "'");
            ++i;
        } else {
            return fail("control CLASS ID \"TEXT\" at X Y CX CY");
        }
        // Accepts a negative id as well: -1 becomes FFFFh.
        auto id = sized_value(i, 16);
        if (!id)
            return false;
        auto t = text(i);
        if (!t)
            return false;
        if (!is(i, "at"))
            return fail("'at X Y CX CY' is missing");
        ++i;
        uint16_t x, y, cx, cy;
        if (!rectangle(i, x, y, cx, cy))
            return false;
        uint32_t style = 0;
        std::vector<uint8_t> extra;
        while (i < tokens.size()) {
            if (is(i, "style")) {
                ++i;
                auto v = sized_value(i, 32);
                if (!v)
                    return false;
                style = *v;
            } else if (is(i, "extra")) {
                ++i;
                // Extra bytes run to the end of the line or to the word `style`, so the two
                // options can stand in either order; a defined name spelled `style` cannot be used
                // as a byte here.
                while (i < tokens.size() && !is(i, "style")) {
                    auto v = sized_value(i, 8);
                    if (!v)
                        return false;
                    extra.push_back(static_cast<uint8_t>(*v));
                }
                if (extra.size() > 255)
                    return fail("at most 255 extra bytes");
            } else {
                return fail("unexpected '" + tokens[i].text + "'");
            }
        }
        // One control as it stands in the template: rectangle, id, style, class, text, then a
        // count byte and the extra bytes. The whole line has been checked by now.
        items.u16le(x);
        items.u16le(y);
        items.u16le(cx);
        items.u16le(cy);
        items.u16le(static_cast<uint16_t>(*id));
        items.u32le(style);
        // A class code is a single byte without a terminator; a name ends with a zero.
        if (code)
            items.u8(*code);
        else
            put_cstring(items, class_name);
        put_cstring(items, *t);
        items.u8(static_cast<uint8_t>(extra.size()));
        items.bytes(extra);
        return true;
    }

    bool icon(const RcName& id, size_t i) {
        std::string origin_text = where();
        // The hotspot is the middle of the icon unless the statement names another.
        uint16_t hot_x = ne::ICON_SIDE / 2, hot_y = ne::ICON_SIDE / 2;
        unsigned scale = 1;
        while (i < tokens.size()) {
            if (is(i, "hotspot")) {
                ++i;
                auto vx = sized_value(i, 16);
                if (!vx)
                    return false;
                auto vy = sized_value(i, 16);
                if (!vy)
                    return false;
                hot_x = static_cast<uint16_t>(*vx);
                hot_y = static_cast<uint16_t>(*vy);
            } else if (is(i, "scale")) {
                ++i;
                auto v = sized_value(i, 8);
                if (!v)
                    return false;
                // The factor draws each character as a square of that many pixels: with scale 2 a
                // picture of 32 by 32 characters fills the 64 by 64 icon.
                if (*v < 1 || *v > ne::ICON_SIDE)
                    return fail("scale must lie in 1..64");
                scale = *v;
            } else {
                return fail("unexpected '" + tokens[i].text + "'");
            }
        }
        // AND bits start set (background everywhere); XOR bits clear.
        std::vector<uint8_t> and_mask(ne::ICON_MASK_SIZE, 0xFF), xor_mask(ne::ICON_MASK_SIZE, 0);
        unsigned row = 0;
        size_t start = line_no;
        // Reads raw lines instead of using next_statement(), since the tokenizer would take the
        // pixel '#' for a comment and drop the spaces.
        while (line_no < lines.size()) {
            ++line_no;
            const std::string& line = lines[line_no - 1];
            size_t bar = line.find_first_not_of(" \t");
            if (bar == std::string::npos)
                continue;
            // A line that does not begin with a bar is split as usual, which allows comments
            // between the rows; apart from these, only `end` is accepted.
            if (line[bar] != '|') {
                if (auto err = tokenize(line, tokens))
                    return fail(*err);
                if (tokens.empty())
                    continue;
                if (!is(0, "end") || !expect_end(1))
                    return fail("an icon holds rows between bars and ends with 'end'");
                ByteBuilder out;
                out.u16le(ne::ICON_FORMAT_WORD);
                out.u16le(hot_x);
                out.u16le(hot_y);
                out.u16le(ne::ICON_SIDE);
                out.u16le(ne::ICON_SIDE);
                out.u16le(ne::ICON_MASK_ROW_BYTES);
                out.u16le(0);
                out.bytes(and_mask);
                out.bytes(xor_mask);
                // Zeros bring the header and the two masks up to the fixed size of an icon
                // resource.
                out.zeros(ne::ICON_RESOURCE_SIZE - out.size());
                return add(RcResource{{RC_TYPE_ICON, {}}, id, std::move(out.data()), 0, origin_text});
            }
            size_t close = line.find('|', bar + 1);
            // The closing bar may be left out; the row then runs to the end of the line and
            // trailing spaces count as pixels. Text behind a closing bar is ignored.
            std::string pixels = line.substr(bar + 1, close == std::string::npos ? std::string::npos : close - bar - 1);
            // Counts scaled pixels: at scale 2 a row of 33 characters would need 66 and is
            // refused. The next test does the same for rows, before anything is written to the
            // masks.
            if (pixels.size() * scale > ne::ICON_SIDE)
                return fail("an icon row is wider than 64 pixels");
            if ((row + 1) * scale > ne::ICON_SIDE)
                return fail("an icon has more than 64 rows");
            for (size_t col = 0; col < pixels.size(); ++col) {
                // `a` is the bit of the AND mask and `x` that of the XOR mask. The screen is first
                // ANDed, then XORed: 1 and 0 keep the background, 0 and 0 give black, 0 and 1 give
                // white, 1 and 1 invert what is there.
                bool a, x;
                switch (pixels[col]) {
                case ' ':
                    a = true;
                    x = false;
                    break;
                case '#':
                    a = false;
                    x = false;
                    break;
                case '.':
                    a = false;
                    x = true;
                    break;
                case '~':
                    a = true;
                    x = true;
                    break;
                default: return fail(std::string("unknown icon pixel '") + pixels[col] + "' (use ' ', '#', '.', '~')");
                }
                for (unsigned dy = 0; dy < scale; ++dy)
                    for (unsigned dx = 0; dx < scale; ++dx) {
                        // The leftmost pixel is the highest bit of a byte. At scale 2, row 1 and
                        // column 5 cover pixel rows 2 and 3 and columns 10 and 11; column 10 is
                        // byte 1 of its row with the bit 80h >> 2 = 20h.
                        unsigned py = row * scale + dy, px = static_cast<unsigned>(col) * scale + dx;
                        size_t byte = py * ne::ICON_MASK_ROW_BYTES + px / 8;
                        auto bit = static_cast<uint8_t>(0x80 >> (px % 8));
                        and_mask[byte] = static_cast<uint8_t>(a ? (and_mask[byte] | bit) : (and_mask[byte] & ~bit));
                        xor_mask[byte] = static_cast<uint8_t>(x ? (xor_mask[byte] | bit) : (xor_mask[byte] & ~bit));
                    }
            }
            ++row;
        }
        line_no = start;
        return fail("icon without end");
    }

    bool data(size_t i) {
        std::string origin_text = where();
        std::optional<RcName> type;
        // A bare word is tried as a known type first; otherwise name() reads a number, a defined
        // name or a quoted name. A quoted "bitmap" is thus a type named BITMAP and not the
        // system's bitmap type.
        if (i < tokens.size() && tokens[i].kind == Token::Word) {
            for (const auto& t : TYPE_WORDS)
                if (tokens[i].text == t.word)
                    type = RcName{t.id, {}};
            if (type)
                ++i;
        }
        if (!type)
            type = name(i, "type");
        if (!type)
            return false;
        auto id = name(i, "resource");
        if (!id)
            return false;
        RcResource r{*type, *id, {}, 0, origin_text};
        bool from_file = false;
        while (i < tokens.size()) {
            if (is(i, "declared")) {
                ++i;
                auto v = sized_value(i, 16);
                if (!v)
                    return false;
                // A minimum length; the data stay as they are here, and write_ne adds the zeros.
                r.declared = *v;
            } else if (is(i, "file")) {
                ++i;
                auto p = path(i);
                if (!p || !read_file(*p, r.data))
                    return false;
                from_file = true;
            } else {
                return fail("unexpected '" + tokens[i].text + "'");
            }
        }
        // With `file` the statement is complete on its one line. Without it the items follow on
        // the next lines up to `end`.
        if (!from_file) {
            ByteBuilder out;
            if (!data_items(out, 0))
                return false;
            r.data = std::move(out.data());
        }
        return add(std::move(r));
    }

    // Items up to the matching `end`; depth counts open `sized` groups.
    bool data_items(ByteBuilder& out, int depth) {
        // Each open group has its own start line, so a missing `end` is reported where the
        // innermost open group began.
        size_t start = line_no;
        while (next_statement()) {
            if (failed())
                return false;
            size_t i = 1;
            if (is(0, "end"))
                return expect_end(1);
            if (is(0, "byte") || is(0, "word") || is(0, "dword")) {
                int bits = is(0, "byte") ? 8 : is(0, "word") ? 16 : 32;
                if (tokens.size() < 2)
                    return fail("a number is missing");
                // One line may list several values, each with its own bars: `word 1 2|4 -1` writes
                // 0001h, 0006h and FFFFh, low byte first.
                while (i < tokens.size()) {
                    auto v = sized_value(i, bits);
                    if (!v)
                        return false;
                    if (bits == 8)
                        out.u8(static_cast<uint8_t>(*v));
                    else if (bits == 16)
                        out.u16le(static_cast<uint16_t>(*v));
                    else
                        out.u32le(*v);
                }
            } else if (is(0, "text") || is(0, "cstr") || is(0, "pstr")) {
                auto t = text(i);
                if (!t || !expect_end(i))
                    return false;
                // `text` writes the bare characters, `pstr` puts a count byte ahead of them and
                // `cstr` a zero behind them.
                if (is(0, "pstr")) {
                    if (t->size() > 255)
                        return fail("a pstr holds at most 255 characters");
                    out.u8(static_cast<uint8_t>(t->size()));
                }
                out.bytes(std::span(reinterpret_cast<const uint8_t*>(t->data()), t->size()));
                if (is(0, "cstr"))
                    out.u8(0);
            } else if (is(0, "file")) {
                auto p = path(i);
                if (!p || !expect_end(i))
                    return false;
                std::vector<uint8_t> bytes;
                if (!read_file(*p, bytes))
                    return false;
                out.bytes(bytes);
            } else if (is(0, "sized")) {
                if (!expect_end(1))
                    return false;
                // The length word is reserved first and patched when the group closes. It counts
                // itself: three bytes inside give 5. A nested group lies between `at` and the end,
                // so its length word and data count for the outer group too.
                size_t at = out.size();
                out.u16le(0);
                if (!data_items(out, depth + 1))
                    return false;
                size_t size = out.size() - at;
                if (size > 0xFFFF)
                    return fail("a sized group is longer than 65535 bytes");
                out.patch_u16le(at, static_cast<uint16_t>(size));
            } else {
                return fail("unknown data item '" + tokens[0].text + "'");
            }
        }
        line_no = start;
        return fail(depth > 0 ? "sized without end" : "data without end");
    }
};

bool SourceCompiler::compile(const std::string& text, const std::filesystem::path& origin, RcModule& module) {
    // Clears the error of an earlier run but keeps definitions and strings, which carry over from
    // one source to the next.
    m_error = {};
    Impl impl{*this, module, origin, split_lines(text), 0, {}, 0};
    return impl.run();
}

bool SourceCompiler::compile_file(const std::filesystem::path& path, RcModule& module) {
    std::string text;
    if (!read_whole_file(path, text)) {
        m_error.message = path.string() + ": cannot be read";
        return false;
    }
    // The path doubles as the origin, so messages and relative paths refer to this file.
    return compile(text, path, module);
}

bool SourceCompiler::finish(RcModule& module) {
    // One block per 16 ids: block id - 1 = id / 16.
    std::map<uint32_t, std::vector<std::pair<uint16_t, std::string>>> blocks;
    // String 35 goes to block 35 / 16 + 1 = 3, and string 0 to block 1, since a resource id cannot
    // be 0.
    for (const auto& [id, entry] : m_strings)
        blocks[id / ne::STRINGS_PER_BLOCK + 1].push_back({id, entry.first});
    for (const auto& [block, strings] : blocks) {
        if (block > 0x7FFF) {
            m_error.message = "string " + std::to_string(strings.front().first) + ": its block id passes 32767";
            return false;
        }
        // The position in the block carries the rest of the id: string 35 sits in slot 35 % 16 =
        // 3. Slots without a string stay empty and are written as a single zero byte, so that
        // later ones keep their place.
        std::array<std::string, ne::STRINGS_PER_BLOCK> slots;
        for (const auto& [id, text] : strings)
            slots[id % ne::STRINGS_PER_BLOCK] = text;
        ByteBuilder out;
        for (const auto& s : slots) {
            out.u8(static_cast<uint8_t>(s.size()));
            out.bytes(std::span(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
        }
        // A source can also define a string block directly with `data string N`; the two cannot be
        // merged, so the clash is reported at that definition.
        for (const auto& r : module.resources)
            if (r.type.id == RC_TYPE_STRING && r.name.id == block) {
                m_error.message = r.origin + ": string block " + std::to_string(block) + " is also defined by strings";
                return false;
            }
        module.resources.push_back(
            RcResource{{RC_TYPE_STRING, {}}, {static_cast<uint16_t>(block), {}}, std::move(out.data()), 0, "strings"});
    }
    // Emptied so that another finish() does not add the same blocks again.
    m_strings.clear();
    return true;
}

}  // namespace lv::rc
