// The help sources of resources/help/ and their compiler: every command of each client has a
// text that fits the Quick Reference dialog, the built files hold exactly those texts in the
// help file layout, and sources that do not fit the command list or the dialog are refused
// with their line.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <set>

#include "platform/byte_io.h"
#include "tests/support/test_paths.h"
#include "tools/help/help_source.h"

namespace {

using namespace lv::help;
using lv::keytables::Command;
using lv::keytables::MenuPosition;

// A file that cannot be read records a failure but does not end the test; the caller then goes on
// with an empty text.
std::string source_file(const std::string& path) {
    auto text = lv::keytables::read_text_file((lv::test::source_dir() / path).string());
    EXPECT_TRUE(text) << path;
    return text.value_or("");
}

std::vector<Command> commands() {
    return *lv::keytables::parse_commands(source_file("resources/keys/commands.txt"), "c").value;
}

// `client` is the base name of a menu file, so "file" reads resources/keys/file.menu. The order of
// the positions returned matters: help entries are matched to them one by one.
std::vector<MenuPosition> positions(const char* client) {
    return *lv::keytables::parse_menu(source_file(std::string("resources/keys/") + client + ".menu"), "m").value;
}

// The entries of a help file read by its offset table, independently of the compiler.
std::vector<std::vector<std::string>> read_entries(const std::vector<uint8_t>& file) {
    // The layout read here is a 16-bit count, that many 16-bit offsets from byte 2, then the texts
    // as NUL-terminated lines. One entry holding the single line "ab" has count 2, offsets 6 and
    // 9, and its text in bytes 6 to 8.
    lv::ByteReader r(file);
    const size_t n = r.u16le(0);
    std::vector<std::vector<std::string>> entries;
    // n offsets bound n - 1 entries, as each entry ends where the next begins. Written as i + 1 <
    // n, the test also holds for a count of 0, where n - 1 would wrap around.
    for (size_t i = 0; i + 1 < n; ++i) {
        const size_t start = r.u16le(2 + 2 * i), end = r.u16le(4 + 2 * i);
        EXPECT_LE(start, end);
        std::vector<std::string> lines;
        for (size_t at = start; at < end && r.ok();) {
            std::string line = r.cstring(at, end - at);
            lines.push_back(line);
            // The added 1 steps over the NUL, so even an empty line moves `at` forward and the
            // loop ends.
            at += line.size() + 1;
        }
        entries.push_back(lines);
    }
    EXPECT_TRUE(r.ok());
    return entries;
}

TEST(HelpSource, EveryCommandOfEachClientHasItsOwnTextInTheBuiltFile) {
    const auto all = commands();
    for (auto [client, file] : {std::pair{"file", "DSHELP.HLP"}, std::pair{"text", "TEHELP.HLP"}}) {
        SCOPED_TRACE(client);
        const auto list = positions(client);
        auto parsed = parse_help(source_file(std::string("resources/help/") + client + ".help"), client, all, list);
        // The lines below dereference the value, so a source that does not parse has to end the
        // test here.
        ASSERT_TRUE(parsed.value) << parsed.error;
        ASSERT_EQ(parsed.value->size(), list.size());
        // Made anew for each client: a text may not repeat within one client, but the two clients
        // may share one. Whole texts are compared, so a single differing line is enough.
        std::set<std::vector<std::string>> texts;
        for (const auto& e : *parsed.value) {
            EXPECT_GE(e.lines.size(), 3u) << e.name << ": says what the command does and how";
            EXPECT_TRUE(texts.insert(e.lines).second) << e.name << " repeats another command's text";
        }
        std::ifstream in(lv::test::build_dir() / "generated" / "help" / file, std::ios::binary);
        // Stream buffer iterators take the bytes as they are, without skipping white space. A file
        // that was not built gives an empty vector, which fails the checks below.
        const std::vector<uint8_t> built{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        EXPECT_EQ(built, encode_help(*parsed.value));
        // Equality with encode_help() shows only that the two agree; reading the entries back
        // checks the layout itself.
        auto entries = read_entries(built);
        ASSERT_EQ(entries.size(), list.size());
        for (size_t i = 0; i < entries.size(); ++i)
            EXPECT_EQ(entries[i], (*parsed.value)[i].lines) << (*parsed.value)[i].name;
        // The count takes bytes 0 and 1, so offset number k is at 2 + 2k. With 3 commands the last
        // offset, number 3, is at byte 8.
        EXPECT_EQ(lv::ByteReader(built).u16le(2 * list.size() + 2), built.size()) << "the last offset ends the file";
    }
}

TEST(HelpSource, RefusesSourcesThatDoNotFitTheCommandsOrTheDialog) {
    const std::vector<Command> all = {{1, 3, "&File"}, {2, 1, "&New file"}, {3, 1, "Ne&w folder"}};
    // Entries have to follow this order: &File, &New file, Ne&w folder.
    const std::vector<MenuPosition> list = {{1, true, 0x4601}, {2, true, 0}, {3, true, 0}};
    const std::string good =
        "# help\n= &File\nThe File menu.\n\n= &New file\nMakes a file.\n= Ne&w folder\nMakes a folder.\n";
    auto parsed = parse_help(good, "t.help", all, list);
    ASSERT_TRUE(parsed.value) << parsed.error;
    EXPECT_EQ((*parsed.value)[0].lines, std::vector<std::string>{"The File menu."}) << "the blank line at its end goes";

    const std::string thirteen = "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n11\n12\n13\n";
    struct Case {
        const char* name;
        std::string source;
        const char* error;  // the start of the message
    };
    // An error about an entry as a whole names the line of its "=" heading, one about a single
    // line names that line. Missing entries show only at the end of the source, so that message
    // has no line number.
    const Case cases[] = {
        {"another command's name", "= &File\na\n= &Open...\nb\n= Ne&w folder\nc\n",
         "t.help:3: entry 2 is \"&Open...\""},
        {"the name without its '&'", "= File\na\n", "t.help:1: entry 1 is \"File\""},
        {"out of order", "= &File\na\n= Ne&w folder\nb\n= &New file\nc\n", "t.help:3: entry 2"},
        {"one missing", "= &File\na\n= &New file\nb\n", "t.help: 2 entries for 3 commands"},
        {"one too many", good + "= &File\nd\n", "t.help:9: more entries than the client has commands"},
        {"an entry without text", "= &File\n\n\n= &New file\nb\n= Ne&w folder\nc\n", "t.help:1: \"&File\" has no text"},
        {"fourteen lines", "= &File\n" + thirteen + "14\n= &New file\nb\n= Ne&w folder\nc\n",
         "t.help:1: \"&File\" has 14 lines"},
        {"a line of 36 characters", "= &File\n" + std::string(36, 'x') + "\n", "t.help:2: line of 36 characters"},
        {"a tab", "= &File\na\tb\n", "t.help:2: a character that is not printable ASCII"},
        {"text before the first entry", "stray\n= &File\na\n", "t.help:1: text before the first entry"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = parse_help(c.source, "t.help", all, list);
        EXPECT_FALSE(p.value);
        // rfind() with position 0 can match only at the start, so this tests a prefix and leaves
        // the rest of the message free.
        EXPECT_EQ(p.error.rfind(c.error, 0), 0u) << p.error;
    }
    // Thirteen lines of 35 characters fit.
    std::string full = "= &File\n";
    for (int i = 0; i < 13; ++i)
        full += std::string(35, 'x') + "\n";
    EXPECT_TRUE(parse_help(full + "= &New file\nb\n= Ne&w folder\nc\n", "t.help", all, list).value);
}

TEST(HelpSource, AFileOf32KBIsRefused) {
    // Offsets are read as signed 16-bit numbers: the last one must stay below 0x8000.
    auto entries_of = [](size_t count) {
        // A line takes 36 bytes with its NUL, an entry 468. The texts of 70 entries make 32,760
        // bytes, still below 0x8000; only the count and offset table carry the file over, so the
        // refusal also shows that they are counted.
        return std::vector<HelpEntry>(count, HelpEntry{"x", std::vector<std::string>(13, std::string(35, 'x'))});
    };
    // 2 + 2 (n + 1) + n * 13 * 36 bytes: 70 entries make 32,904 bytes, 69 make 32,434.
    EXPECT_FALSE(encode_help(entries_of(70)));
    auto fits = encode_help(entries_of(69));
    ASSERT_TRUE(fits);
    EXPECT_EQ(fits->size(), 2 + 2 * 70 + 69 * 13 * 36u);
}

}  // namespace
