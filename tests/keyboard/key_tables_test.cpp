// The keyboard tables as the build makes them from resources/keys/ and as the library reads
// them: the stock command lists and menu layouts, the "Default" table, and the rules every
// emulation keeps in both clients (short sequences of Shift, Ctrl and Alt keys that never
// shadow one another).
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "keyboard/key_table.h"
#include "keyboard/keystroke.h"
#include "platform/byte_io.h"
#include "platform/kernel/local_heap.h"
#include "tests/support/test_paths.h"
#include "tools/keytables/key_source.h"

namespace {

using lv::keyboard::key_entry;
using lv::keyboard::key_entry_data;
using lv::keyboard::key_sequences;
using Sequence = std::vector<uint16_t>;

// Reads a whole generated file into memory. A file that can't be opened gives an empty vector and
// no error here, so it shows up later as a failed size or content check.
std::vector<uint8_t> generated(const std::string& name) {
    std::ifstream in(lv::test::build_dir() / "keytables" / name, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Decodes the shape shared by command lists and menu layouts: a little-endian word count, then
// that many words. The bytes 2, 0, 0x01, 'F', 0x06, 0 give 0x4601 and 0x0006. Its checks don't
// stop the test, so callers that index the result must check its size first.
std::vector<uint16_t> words_after_count(const std::vector<uint8_t>& bytes) {
    lv::ByteReader in(bytes);
    std::vector<uint16_t> out;
    uint16_t n = in.u16le(0);
    for (uint16_t i = 0; i < n; ++i)
        out.push_back(in.u16le(2 + 2 * i));
    EXPECT_TRUE(in.ok());
    // The exact size is required, so bytes left over after the last counted word fail as well as a
    // list that is cut short.
    EXPECT_EQ(bytes.size(), 2u + 2u * n);
    return out;
}

// The command numbers of a client's command list (997 stores key table indexes).
std::vector<int> command_list(int app) {
    std::vector<int> out;
    // File names count clients from 1 while `app` counts from 0, so client 0 reads cmdlist_1.bin.
    // The stored indexes are zero-based too, hence the added 1 that turns index 0 into command 1.
    for (uint16_t index : words_after_count(generated("cmdlist_" + std::to_string(app + 1) + ".bin")))
        out.push_back(index + 1);
    return out;
}

// The first byte of a sequence is its keystroke count, and an absent sequence is an empty span
// without even that byte. The emptiness test must therefore come before seq[0]. The bytes 1, 0x21,
// 0x10 give the single keystroke 0x1021.
Sequence to_keys(std::span<const uint8_t> seq) {
    Sequence out;
    for (size_t i = 0; !seq.empty() && i < seq[0]; ++i)
        out.push_back(lv::keyboard::keystroke_at(seq, i));
    return out;
}

// A command's two ways of being typed; either is empty when the table gives the command no such
// sequence.
struct CommandSequences {
    Sequence main, alternate;
};

// Loads emulation `index` through the library's own parser into the local heap and reads
// every command's sequences back.
std::map<int, CommandSequences> load_emulation(int index, std::map<int, uint16_t>* masks = nullptr) {
    // Tests load several emulations in one process, so each load begins with a reset heap and no
    // remembered table. Entries of the previous emulation then can't be read back as if they
    // belonged to this one.
    lv::kernel::local_heap_reset();
    lv::keyboard::forget_key_table();
    auto bytes = generated("emulation_" + std::to_string(index + 1) + ".bin");
    // Every emulation must yield 126 entries, including commands that have no keys, because an
    // entry's position is what ties it to its command. The length is passed as a WORD, so a table
    // must stay below 65,536 bytes.
    EXPECT_EQ(PARSEKEYTABLE(bytes.data(), static_cast<WORD>(bytes.size())), 126) << "emulation " << index;
    std::map<int, CommandSequences> out;
    for (WORD i = 0; i < lv::keyboard::key_table_count(); ++i) {
        auto e = key_entry(i);
        EXPECT_EQ(e.command, i + 1) << "entry i holds command i + 1";
        if (masks)
            (*masks)[e.command] = e.mask;
        auto s = key_sequences(key_entry_data(i));
        // to_keys copies the keystrokes into vectors, so the returned map stays usable after the
        // table is released below.
        out[e.command] = {to_keys(s.main), to_keys(s.alternate)};
    }
    lv::keyboard::release_key_table();
    return out;
}

// Equal sequences count as a match, so one test finds both duplicates and prefixes. An empty
// prefix matches nothing, which keeps absent sequences out. The size comparison must come before
// std::equal, which reads prefix.size() elements from `longer` without checking its end.
bool starts_with(const Sequence& longer, const Sequence& prefix) {
    return !prefix.empty() && prefix.size() <= longer.size() &&
           std::equal(prefix.begin(), prefix.end(), longer.begin());
}

std::string show(const Sequence& s) {
    std::string out;
    for (uint16_t k : s)
        out += (out.empty() ? "" : " ") + lv::keytables::keystroke_notation(k);
    return out;
}

// Commands are compared in order as well as by number, since a client's list order decides which
// of two clashing commands wins. FILE has commands 1 to 73 in sequence; TEXT has 78, mixing
// numbers it shares with FILE, such as 1, 4 and 11, with its own from 74 up.
TEST(KeyTables, CommandListsAndMenuLayoutsAreTheStockOnes) {
    std::vector<int> file;
    for (int c = 1; c <= 73; ++c)
        file.push_back(c);
    EXPECT_EQ(command_list(0), file);
    const std::vector<int> text = {1,   74,  4,   75,  76,  77,  78,  11,  79, 6,   80,  15,  18,  81,  82,  83,
                                   84,  85,  19,  86,  87,  88,  89,  90,  91, 92,  93,  94,  95,  96,  97,  98,
                                   99,  100, 101, 33,  34,  35,  102, 103, 36, 104, 105, 106, 107, 47,  48,  49,
                                   50,  51,  52,  53,  108, 109, 110, 111, 54, 112, 68,  69,  113, 114, 115, 116,
                                   117, 118, 119, 120, 121, 122, 123, 124, 61, 70,  71,  125, 64,  126};
    EXPECT_EQ(command_list(1), text);

    auto file_layout = words_after_count(generated("layout_1.bin"));
    auto text_layout = words_after_count(generated("layout_2.bin"));
    // These two size checks must stop the test on failure, because the loops below index as far as
    // positions 53 and 52.
    ASSERT_EQ(file_layout.size(), 53u);
    ASSERT_EQ(text_layout.size(), 52u);
    // Position (1-based) and flags word, as the stock menus have them.
    const std::pair<int, uint16_t> file_marks[] = {{1, 0x4601},  {4, 0x04},  {8, 0x02},  {18, 0x4501}, {20, 0x06},
                                                   {23, 0x5601}, {25, 0x20}, {26, 0x06}, {33, 0x5301}, {47, 0x4111},
                                                   {51, 0x4805}, {53, 0x04}, {15, 0x00}};
    // A header's word carries its mnemonic letter in the high byte and has bit 0x01 set: 0x4601 is
    // 'F' and 0x4501 is 'E'. Positions count headers and items together from 1, hence p - 1.
    for (auto [p, flags] : file_marks)
        EXPECT_EQ(file_layout[p - 1], flags) << "FILE position " << p;
    const std::pair<int, uint16_t> text_marks[] = {{1, 0x4601},  {2, 0x00},    {3, 0x04},  {7, 0x02},
                                                   {13, 0x4501}, {24, 0x4C01}, {26, 0x06}, {36, 0x5309},
                                                   {46, 0x4111}, {50, 0x4801}, {52, 0x04}};
    for (auto [p, flags] : text_marks)
        EXPECT_EQ(text_layout[p - 1], flags) << "TEXT position " << p;
}

TEST(KeyTables, StockKeyTableBlockIsTheDefaultTableWithItsSize) {
    auto block = generated("keytable_block.bin");
    auto table = generated("emulation_1.bin");
    // The block is a two-byte size followed by the table, and the size counts its own two bytes:
    // 856 is 2 + 854. The test stops here on a wrong size because the next lines read the first
    // two bytes.
    ASSERT_EQ(block.size(), 856u);
    EXPECT_EQ(block[0] | (block[1] << 8), 856);
    EXPECT_EQ(std::vector<uint8_t>(block.begin() + 2, block.end()), table);

    auto keys = load_emulation(0);
    struct Row {
        int command;
        Sequence main, alternate;
    };
    // The low byte of a keystroke is a scan code and the high byte holds flags: 0x04 Shift, 0x08
    // Ctrl, 0x10 Alt. Commands 60 and 83 may share Del and 0x040E because 60 is in FILE's list and
    // 83 in TEXT's. The last two rows check that commands without keys stay empty.
    const Row rows[] = {{1, {0x1021}, {}},   {4, {0x0818}, {}},
                        {22, {0x043F}, {}},  {60, {0x0053}, {0x040E}},
                        {67, {0x0839}, {}},  {83, {0x0053}, {0x040E}},
                        {89, {0x0801}, {}},  {108, {0x0847}, {}},
                        {126, {0x000F}, {}}, {2, {}, {}},
                        {75, {}, {}}};
    for (const Row& r : rows) {
        EXPECT_EQ(keys[r.command].main, r.main) << "command " << r.command;
        EXPECT_EQ(keys[r.command].alternate, r.alternate) << "command " << r.command;
    }
}

TEST(KeyTables, EmulationsKeepTheirTellingRows) {
    struct Row {
        int emulation, command;
        Sequence main, alternate;
    };
    // Emulation numbers are zero-based, so 1 is read from emulation_2.bin. In its row for command
    // 15, 0x0825 is ^K, followed by 0x0010 (Q) or 0x0810 (^Q), so the user may hold Ctrl or let it
    // go for the second key.
    const Row rows[] = {
        {1, 15, {0x0825, 0x0010}, {0x0825, 0x0810}},  // WordStar ^K Q quits
        {1, 75, {0x0825, 0x0813}, {0x0825, 0x0013}},
        {1, 124, {0x0825, 0x0030}, {0x0825, 0x0830}},
        {1, 21, {0x0810, 0x0021}, {0x0810, 0x001E}},
        {1, 54, {0x0047}, {0x0810, 0x001F}},
        {1, 76, {0x0825, 0x081F}, {0x0825, 0x001F}},  // the menus show '^K^S'
        {2, 54, {0x0047, 0x0047, 0x004B}, {}},        // Word Perfect
        {2, 76, {0x083D, 0x083D}, {0x0044}},
        {2, 98, {0x043D, 0x0002, 0x103E}, {}},
        {2, 120, {0x0047, 0x0048}, {}},
        {3, 15, {0x0001, 0x0010}, {}},  // Microsoft Word
        {3, 76, {0x0001, 0x001F}, {0x0844}},
        {7, 81, {0x103E}, {}},  // EasyWriter
        {7, 108, {0x0047, 0x0047}, {}},
    };
    std::map<int, std::map<int, CommandSequences>> loaded;
    for (const Row& r : rows) {
        // Each emulation is parsed once and kept, as several rows ask about the same one and a
        // load rebuilds the heap. References into the map stay valid when later emulations are
        // added.
        if (!loaded.count(r.emulation))
            loaded[r.emulation] = load_emulation(r.emulation);
        const auto& k = loaded[r.emulation][r.command];
        // Sequences are compared as text so that a failure prints readable keys instead of
        // hexadecimal words.
        EXPECT_EQ(show(k.main), show(r.main)) << "emulation " << r.emulation << " command " << r.command;
        EXPECT_EQ(show(k.alternate), show(r.alternate)) << "emulation " << r.emulation << " command " << r.command;
    }
}

// The rules of every emulation in each client: no sequence of one command equals or begins
// another command's sequence (a command later in the list would never be reached, or the
// earlier one would fire in the middle of the later one's keys); sequences are typeable
// (no modifier key alone, no Caps or keypad flag); the designed emulations use at most three
// keystrokes of Shift, Ctrl and Alt and leave the system's Alt+Space, Alt+Tab and Alt+Esc
// alone; and no sequence of a designed emulation starts with a key that types a character,
// nor in TEXT any emulation's (TEXT must be able to type every character). The stock
// "Default" table is given whole and keeps its one clash: ^S is both Save and Select all in
// TEXT, where Save comes first in the command list and wins.
TEST(KeyTables, EveryEmulationIsConflictFreeAndTypeableInBothClients) {
    // The Default table's masks serve as the reference: an emulation may change a command's keys
    // but not which clients the command belongs to.
    std::map<int, uint16_t> stock_masks;
    load_emulation(0, &stock_masks);
    const char* const clients[] = {"FILE", "TEXT"};
    for (int emulation = 0; emulation < 9; ++emulation) {
        std::map<int, uint16_t> masks;
        auto keys = load_emulation(emulation, &masks);
        EXPECT_EQ(masks, stock_masks) << "emulation " << emulation << " keeps the stock masks";
        for (int app = 0; app < 2; ++app) {
            SCOPED_TRACE(std::string("emulation ") + std::to_string(emulation) + " in " + clients[app]);
            // Main and alternate sequences go in as separate entries, each with its command. The
            // pair check below therefore also compares a command's alternate with its own main
            // sequence.
            std::vector<std::pair<int, Sequence>> all;
            for (int c : command_list(app)) {
                // Bit 0 of the mask stands for FILE and bit 1 for TEXT, so a command in TEXT's
                // list needs a mask with 2 set.
                EXPECT_TRUE(masks[c] & (1 << app)) << "command " << c << " belongs to the client";
                for (const Sequence* s : {&keys[c].main, &keys[c].alternate})
                    if (!s->empty())
                        all.push_back({c, *s});
            }
            for (const auto& [command, seq] : all) {
                const bool designed = emulation != 0;
                if (designed) {
                    EXPECT_LE(seq.size(), 3u) << "command " << command << ": " << show(seq);
                }
                for (uint16_t k : seq) {
                    // 0x1021 splits into flags 0x1000 (Alt) and scan code 0x21 (F). Clearing the
                    // three permitted flags must leave zero, so a Caps or keypad bit fails.
                    const uint16_t flags = k & 0xFF00, scan = k & 0xFF;
                    EXPECT_EQ(flags & ~(lv::keyboard::KEY_SHIFT | lv::keyboard::KEY_CTRL | lv::keyboard::KEY_ALT), 0)
                        << "command " << command << ": " << show(seq);
                    // Scan code 85 is the highest the tables may use; it is the right mouse
                    // button, written RButton in the sources. F11, at 87, is out of range.
                    EXPECT_TRUE(scan >= 1 && scan <= 85 && !lv::keyboard::is_modifier_scan(scan))
                        << "command " << command << ": " << show(seq);
                    if (designed) {
                        // These are the exact words for Alt+Space, Alt+Tab and Alt+Esc, in that
                        // order.
                        EXPECT_TRUE(k != 0x1039 && k != 0x100F && k != 0x1001)
                            << "command " << command << " takes a system key: " << show(seq);
                    }
                }
                const uint16_t first = seq[0];
                // Ctrl and Alt have to be tested separately because key_to_char ignores them and
                // gives 'x' for Ctrl+X. Shift is left out of the test, since a shifted letter
                // still types. Just the first key matters: ^K Q passes although Q types, as ^K has
                // already begun a command. Empty sequences were not collected, so seq[0] exists.
                const bool types = (first & (lv::keyboard::KEY_CTRL | lv::keyboard::KEY_ALT)) == 0 &&
                                   lv::keyboard::key_to_char(first, false) != 0;
                if (designed || app == 1) {
                    EXPECT_FALSE(types) << "command " << command << " starts with a typing key: " << show(seq);
                }
            }
            // The pair loop meets the two commands in both orders, so min and max make the
            // exemption work either way round. It covers commands 19 and 76 in TEXT under the
            // Default table and nothing else.
            auto stock_clash = [&](int c1, int c2) {
                return emulation == 0 && app == 1 && std::min(c1, c2) == 19 && std::max(c1, c2) == 76;
            };
            // Ordered pairs are needed because being a prefix works in one direction: ^K begins ^K
            // ^S but not the reverse. Two equal sequences are therefore reported twice, once from
            // each side.
            for (size_t a = 0; a < all.size(); ++a)
                for (size_t b = 0; b < all.size(); ++b)
                    if (a != b && starts_with(all[b].second, all[a].second) && !stock_clash(all[a].first, all[b].first))
                        ADD_FAILURE() << "command " << all[a].first << " (" << show(all[a].second) << ") "
                                      << (all[a].second.size() == all[b].second.size() ? "equals" : "begins")
                                      << " command " << all[b].first << " (" << show(all[b].second) << ")";
        }
    }
}

TEST(KeyTables, SourceReadersRefuseMistakesWithTheirLine) {
    struct Case {
        const char* text;
        const char* error;  // the start of the message after "file:line: ", "" when it reads
    };
    // The cases sit just past the limits: command 127 of 126, and eight keystrokes where seven
    // fit. A missing name line is reported without a line number, as no single line is at fault.
    const Case emulations[] = {
        {"name \"X\"\n5 ^A / Alt+A\n", ""},
        {"5 ^A\n", "t.keys: no name line"},
        {"name X\n", "t.keys:1: the name is written in double quotes"},
        {"name \"X\"\n127 ^A\n", "t.keys:2: a line starts with a command number 1 to 126"},
        {"name \"X\"\n5 ^A\n5 ^B\n", "t.keys:3: command 5 is listed twice"},
        {"name \"X\"\n5 ^A /\n", "t.keys:2: a sequence is missing"},
        {"name \"X\"\n5 / ^A\n", "t.keys:2: '/' separates"},
        {"name \"X\"\n5 ^A / ^B / ^C\n", "t.keys:2: '/' separates"},
        {"name \"X\"\n5 Ctrl\n", "t.keys:2: unknown keystroke 'Ctrl'"},
        {"name \"X\"\n5 A B C D E F G H\n", "t.keys:2: a sequence holds at most 7 keystrokes"},
    };
    for (const Case& c : emulations) {
        auto parsed = lv::keytables::parse_emulation(c.text, "t.keys", 1);
        EXPECT_EQ(parsed.value.has_value(), c.error[0] == '\0') << c.text;
        // rfind with position 0 tests whether the message starts with the expected text. An empty
        // expectation matches any message, so for good input the has_value check above is the one
        // that decides.
        EXPECT_EQ(parsed.error.rfind(c.error, 0), 0u) << c.text << " gave: " << parsed.error;
    }
    const Case menus[] = {
        {"header 1 F\n  item 2 dialog separator\ncommand 3 4\n", ""},
        {"item 2\n", "t.menu:1: an item needs a header before it"},
        {"header 1 f\n", "t.menu:1: a header needs an upper-case mnemonic letter"},
        {"header 1 F\n  item 2 checked\ncommand 3\n  item 4\n", "t.menu:4: menu lines must come before"},
        {"header 1 F\n  item 1\n", "t.menu: command 1 is listed twice"},
        {"header 1 F separator\n", "t.menu:1: unknown mark 'separator'"},
    };
    for (const Case& c : menus) {
        auto parsed = lv::keytables::parse_menu(c.text, "t.menu");
        EXPECT_EQ(parsed.value.has_value(), c.error[0] == '\0') << c.text;
        EXPECT_EQ(parsed.error.rfind(c.error, 0), 0u) << c.text << " gave: " << parsed.error;
    }
    auto good = lv::keytables::parse_menu(menus[0].text, "t.menu");
    ASSERT_TRUE(good.value);
    // The two menu lines become two words: 0x4601 for the header and 0x0006 for an item with both
    // marks. Commands 3 and 4, listed outside the menus, get no layout word but do follow the menu
    // commands in the command list below, where each is stored as its number minus one.
    EXPECT_EQ(lv::keytables::encode_menu_layout(*good.value), (std::vector<uint8_t>{2, 0, 0x01, 'F', 0x06, 0}));
    EXPECT_EQ(lv::keytables::encode_command_list(*good.value), (std::vector<uint8_t>{4, 0, 0, 0, 1, 0, 2, 0, 3, 0}));
}

TEST(KeyTables, NotationReadsTheKeystrokesOfTheEncoding) {
    const std::pair<const char*, int> cases[] = {
        {"Alt+F", 0x1021},    {"^O", 0x0818},      {"Ctrl+O", 0x0818},    {"F3", 0x003D},
        {"Shift+F5", 0x043F}, {"^Space", 0x0839},  {"Alt+Space", 0x1039}, {"Shift+^F10", 0x0C44},
        {"Del", 0x0053},      {"RButton", 0x0055}, {"Ctrl", -1},          {"Alt+", -1},
        {"^^K", -1},          {"F11", -1},         {"Shift+Shift+A", -1},
    };
    // Keystrokes are 16-bit values, so -1 can't be mistaken for one and stands for text that must
    // be refused.
    for (auto [text, want] : cases) {
        auto k = lv::keytables::parse_keystroke(text);
        EXPECT_EQ(k ? int(*k) : -1, want) << text;
        if (k) {
            // The value must survive the round trip, not the spelling: "^O" and "Ctrl+O" are both
            // 0x0818 and share one written form.
            EXPECT_EQ(lv::keytables::parse_keystroke(lv::keytables::keystroke_notation(*k)), k) << text;
        }
    }
}

}  // namespace
