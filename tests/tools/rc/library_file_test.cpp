// The LORVANE.EXE of this build, read by our NE reader and judged by icoutils' wrestool:
// every resource listed with its type, id, offset and size, extracted bytes equal to ours,
// the icon run and the settings where the installer and the library expect them, and the
// entry table made from resources/exports.txt.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <regex>
#include <set>

#include "platform/byte_io.h"
#include "platform/kernel/ne_file.h"
#include "platform/ne_layout.h"
#include "tests/support/test_paths.h"
#include "tools/rc/export_list.h"

namespace lv::ne {
namespace {

// A file that cannot be opened gives an empty vector, not an error, so SetUp tests for emptiness.
// The stream-buffer iterators copy raw bytes, where formatted reading would drop white space.
std::vector<uint8_t> read_all(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>()};
}

// Every test gets the file twice: as raw bytes and as the tables parsed from them. Offsets found
// in ne index into bytes, so both have to come from the same read.
class LibraryFile : public ::testing::Test {
protected:
    void SetUp() override {
        path = lv::test::build_dir() / "LORVANE.EXE";
        bytes = read_all(path);
        ASSERT_FALSE(bytes.empty()) << path << " is missing";
        auto parsed = parse_ne(bytes);
        // A fatal failure in SetUp keeps the test body from running, so the tests can use ne
        // without asking again whether the parse worked.
        ASSERT_TRUE(parsed) << "our reader refuses " << path;
        ne = *parsed;
    }
    // The path stands in single quotes because the command goes through a shell, and args may
    // carry quotes of its own. A failed run is reported with its output but does not stop the
    // test; the caller's comparison then fails as well.
    std::string wrestool(const std::string& args) {
        std::string out;
        int status = lv::test::run_command(std::string(LV_WRESTOOL) + " " + args + " '" + path.string() + "'", &out);
        EXPECT_EQ(status, 0) << out;
        return out;
    }
    std::filesystem::path path;
    std::vector<uint8_t> bytes;
    NeFile ne;
};

TEST_F(LibraryFile, WrestoolListsEveryResourceAsOurTableHasIt) {
    std::string listing = wrestool("-l");
    // Lines like: --type=3 --name=101 [type=icon offset=0xac0 size=1040]; named types and
    // resources show as --type='NAME' and --name='NAME'.
    std::regex line(R"(--type=(\d+|'[^']*') --name=(\d+|'[^']*') \[(?:type=\w+ )?offset=0x([0-9a-f]+) size=(\d+)\])");
    // Writes an id the way wrestool prints it: 101 stays 101, while a resource called NAMED
    // becomes 'NAMED' with its quotes.
    auto id_text = [](const ResourceName& n) { return n.is_integer() ? std::to_string(n.id) : "'" + n.name + "'"; };
    std::vector<std::tuple<std::string, std::string, uint32_t, uint32_t>> listed;
    // The groups are type, name, hexadecimal offset and decimal size. A line the pattern does not
    // match is passed over here and shows up as a missing entry in the comparison below.
    for (std::sregex_iterator it(listing.begin(), listing.end(), line), end; it != end; ++it)
        listed.emplace_back((*it)[1], (*it)[2], std::stoul((*it)[3], nullptr, 16), std::stoul((*it)[4]));
    std::vector<std::tuple<std::string, std::string, uint32_t, uint32_t>> ours;
    std::set<int> types;
    for (const auto& r : ne.resources) {
        ours.emplace_back(id_text(r.type), id_text(r.name), r.offset, r.length);
        types.insert(r.type.id);
    }
    // Comparing vectors checks the order too: the tool must list the resources in the order of our
    // table.
    EXPECT_EQ(listed, ours) << listing;
    // Two empty lists would also be equal, so the types that have to exist (icon, string and
    // settings) are asked for by number.
    for (int t : {3, 6, 1000})
        EXPECT_TRUE(types.count(t)) << "no resource of type " << t;
}

// Strings lie sixteen to a block and blocks count from 1, so string 28001 is in block 28001 / 16 +
// 1 = 1751.
TEST_F(LibraryFile, WrestoolExtractsOurBytes) {
    // A string block, both stored-settings resources and every icon of the run.
    std::vector<std::pair<int, int>> wanted{{6, 28001 / 16 + 1}, {1000, 1}, {1000, 2}};
    for (const auto& r : ne.resources)
        if (r.type.id == 3)
            wanted.emplace_back(3, r.name.id);
    // Three fixed entries and 33 icons. Without this count, a file that had lost its icons would
    // pass with fewer extractions.
    ASSERT_EQ(wanted.size(), 3u + 33u);
    for (auto [type, id] : wanted) {
        SCOPED_TRACE(std::to_string(type) + "/" + std::to_string(id));
        const Resource* r = ne.find({static_cast<uint16_t>(type), {}}, {static_cast<uint16_t>(id), {}});
        ASSERT_NE(r, nullptr);
        auto out = lv::test::scratch_dir("rc_extract") / "r.bin";
        wrestool("-x --raw --type=" + std::to_string(type) + " --name=" + std::to_string(id) + " -o '" + out.string() +
                 "'");
        // The expected bytes are cut from the file at our own offset and length, so a wrong unit
        // or base in the parsed table shows up as different content.
        std::vector<uint8_t> expect(bytes.begin() + r->offset, bytes.begin() + r->offset + r->length);
        EXPECT_EQ(read_all(out), expect);
    }
}

TEST_F(LibraryFile, HeaderAndTablesAreWhereTheLibraryAndInstallerReadThem) {
    ByteReader in(bytes);
    EXPECT_EQ(in.u16le(MZ_SIGNATURE), MZ_MAGIC);
    EXPECT_EQ(in.u16le(MZ_RELOCATION_TABLE), 0x40);
    // The old DOS header holds the position of the NE header. The NE fields below are read
    // relative to h, not to the start of the file.
    const uint32_t h = in.u32le(MZ_NEW_HEADER_OFFSET);
    EXPECT_EQ(in.u16le(h), NE_MAGIC);
    EXPECT_EQ(in.u16le(h + NE_HEAP_SIZE), 12288);
    // The resource table's position is itself relative to h, hence the two additions, and its
    // first word is the shift. A shift of 4 puts resources on multiples of 1 << 4 = 16 bytes.
    EXPECT_EQ(in.u16le(h + in.u16le(h + NE_RESOURCE_TABLE)), 4) << "resource alignment shift";
    EXPECT_EQ(ne.module_name(), "LORVANE");
    // Segment numbers count from 1 and 0 means none, so this must hold before 1 is subtracted to
    // index the vector.
    ASSERT_GE(ne.auto_data_segment, 1);
    EXPECT_TRUE(ne.segments.at(ne.auto_data_segment - 1).flags & SEG_FLAG_DATA);

    // The entry table and the names hold exactly the export list.
    std::ifstream list(lv::test::source_dir() / "resources" / "exports.txt");
    std::string text((std::istreambuf_iterator<char>(list)), std::istreambuf_iterator<char>());
    std::vector<lv::rc::RcExport> exports;
    std::string error;
    ASSERT_TRUE(lv::rc::parse_export_list(text, "exports.txt", exports, error)) << error;
    // Fatal on a mismatch, because the loop uses one index for both lists.
    ASSERT_EQ(ne.entries.size(), exports.size());
    for (size_t i = 0; i < exports.size(); ++i) {
        // The parsed list comes back sorted by ordinal, whatever the order of its lines, so entry
        // i can be compared with export i.
        EXPECT_EQ(ne.entries[i].ordinal, exports[i].ordinal);
        EXPECT_EQ(ne.ordinal_of(exports[i].name), exports[i].ordinal) << exports[i].name;
    }
}

// The run is not in numeric order: 23 to 25 come before 16 to 22. The parts add up to 4 + 15 + 3 +
// 7 + 4 = 33 icons, and the table must hold them in just this order.
TEST_F(LibraryFile, IconsRunInTheirFixedOrderAndTheSettingsEndTheFile) {
    std::vector<uint16_t> wanted = {101, 102, 103, 150};
    for (uint16_t i = 1; i <= 15; ++i)
        wanted.push_back(i);
    for (uint16_t i : {23, 24, 25})
        wanted.push_back(i);
    for (uint16_t i = 16; i <= 22; ++i)
        wanted.push_back(i);
    for (uint16_t i = 26; i <= 29; ++i)
        wanted.push_back(i);
    std::vector<const Resource*> icons;
    for (const auto& r : ne.resources)
        if (r.type.id == 3)
            icons.push_back(&r);
    ASSERT_EQ(icons.size(), wanted.size());
    for (size_t i = 0; i < icons.size(); ++i) {
        EXPECT_EQ(icons[i]->name.id, wanted[i]) << "table entry " << i;
        EXPECT_EQ(icons[i]->length, ICON_RESOURCE_SIZE);
        // Each icon must start where the one before it ends, with no gap, so that icon i can be
        // reached by multiplication from the first.
        EXPECT_EQ(icons[i]->offset, icons[0]->offset + i * ICON_RESOURCE_SIZE) << "icon " << wanted[i];
    }
    const Resource* options = ne.find({1000, {}}, {2, {}});
    const Resource* blocks = ne.find({1000, {}}, {1, {}});
    ASSERT_NE(options, nullptr);
    ASSERT_NE(blocks, nullptr);
    EXPECT_EQ(options->length, 16u);
    EXPECT_EQ(blocks->length, 912u);
    // Id 2 lies directly before id 1: 16 bytes of options, then 912 bytes of blocks, which run to
    // the last byte of the file.
    EXPECT_EQ(blocks->offset, options->offset + options->length);
    EXPECT_EQ(blocks->offset + blocks->length, bytes.size()) << "resource 1000 id 1 must end the file";
    for (const auto& r : ne.resources) {
        if (r.type.id != 1000) {
            EXPECT_LT(r.offset, options->offset)
                << "type " << r.type.id << " id " << r.name.id << " lies after the settings";
        }
    }

    // Stock settings: options 0, 0, 0; the application block of 41 bytes with three programs
    // and no keys; then the key table block with its 126 entries.
    ByteReader in(std::span<const uint8_t>(bytes).subspan(options->offset, 3));
    // The OR of the three bytes is zero just when each of them is zero.
    EXPECT_EQ(in.u8(0) | in.u8(1) | in.u8(2), 0);
    ByteReader b(std::span<const uint8_t>(bytes).subspan(blocks->offset, blocks->length));
    // The length word counts itself: 2 bytes, then for each of three programs a count byte, 11
    // characters and a key byte, so 2 + 3 * 13 = 41.
    ASSERT_EQ(b.u16le(0), 41);
    size_t at = 2;
    for (const char* name : {"CLIPBRD.EXE", "CONTROL.EXE", "SPOOLER.EXE"}) {
        ASSERT_EQ(b.u8(at), std::strlen(name));
        auto chars = b.sub(at + 1, b.u8(at));
        EXPECT_EQ(std::string(chars.begin(), chars.end()), name);
        // Steps over the count byte and the characters, 12 bytes for each of these names, to the
        // byte that holds the key.
        at += 1 + b.u8(at);
        EXPECT_EQ(b.u8(at), 0) << name << " has no key";
        at += 1;
    }
    EXPECT_EQ(at, 41u);
    // The second block begins at 41 with its own length word, which puts the entry count at 43.
    EXPECT_EQ(b.u16le(41 + 2), 126) << "key table entries";
    EXPECT_LE(41u + b.u16le(41), blocks->length);
}

// The control ids of a dialog template, in template order; empty when it is malformed.
std::vector<int> dialog_ids(std::span<const uint8_t> t, uint32_t& style) {
    // The reads are not checked one by one. in.ok() is asked once after the loop, together with
    // the final position.
    ByteReader in(t);
    style = in.u32le(DIALOG_STYLE);
    unsigned count = in.u8(DIALOG_ITEM_COUNT);
    size_t at = DIALOG_MENU;
    // An unterminated string leaves pos one past the end of the template, which the check at the
    // end of the function turns into an empty result.
    auto skip_string = [&](size_t& pos) {
        while (pos < t.size() && t[pos] != 0)
            ++pos;
        ++pos;
    };
    // The menu is either a marker byte with a two-byte number, 3 bytes in all, or a string. No
    // menu is the empty string, a single zero byte.
    if (in.u8(at) == DIALOG_MENU_ORDINAL)
        at += 3;
    else
        skip_string(at);
    skip_string(at);  // class
    skip_string(at);  // caption
    std::vector<int> ids;
    for (unsigned i = 0; i < count; ++i) {
        // The cast through int16_t turns the stored 0xFFFF into -1, the id of statics that nobody
        // addresses.
        ids.push_back(static_cast<int16_t>(in.u16le(at + DIALOG_ITEM_ID)));
        at += DIALOG_ITEM_CLASS;
        // A byte of 0x80 or more is a whole built-in class; anything lower is the first character
        // of a class name.
        if (in.u8(at) >= 0x80)
            ++at;
        else
            skip_string(at);
        skip_string(at);      // text
        at += 1 + in.u8(at);  // extra bytes
    }
    // A template without controls gives an empty list too, so the caller cannot tell it from a
    // malformed one and refuses both.
    if (!in.ok() || at > t.size())
        return {};
    return ids;
}

TEST_F(LibraryFile, DialogTemplatesHoldTheControlsTheirProceduresUse) {
    struct Case {
        uint16_t id;
        std::vector<int> needed;  // ids that must be there (-1: statics without id are not listed)
    };
    std::vector<int> keyboard = {1, 2, 12, 900, 99, 100, 101};
    // The 83 keys have control ids 16 to 98, scan code plus 15, which end just below the 99
    // already in the list.
    for (int scan = 1; scan <= 83; ++scan)
        keyboard.push_back(scan + 15);
    const Case cases[] = {
        {100, {905, 11, 900, 901, 13, 14, 1, 2}},
        {101, {906, 909, 912, 915, 903, 900, 1, 2}},
        {102, {912, 903, 1, 2, 900}},
        {103, keyboard},
        {104, {912, 1, 2}},
        {105, {905, 900, 901, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 1, 903}},
        {106, {12, 23, 26, 11, 10, 24, 25, 15, 16, 21, 22, 13, 14, 19, 20, 17, 18, 1, 2}},
        {107, {906, 909, 912, 915, 907, 910, 913, 916, 16, 17, 2}},
        {108, {10, 11, 12, 13, 1, 2}},
        {109, {2}},
        {110, {10, 11, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("dialog " + std::to_string(c.id));
        const Resource* r = ne.find({5, {}}, {c.id, {}});
        ASSERT_NE(r, nullptr);
        uint32_t style = 0;
        auto ids = dialog_ids(std::span<const uint8_t>(bytes).subspan(r->offset, r->length), style);
        ASSERT_FALSE(ids.empty()) << "malformed template";
        EXPECT_TRUE(style & 0x80000000u) << "a library dialog is a pop-up";
        std::set<int> have(ids.begin(), ids.end());
        for (int id : c.needed)
            EXPECT_TRUE(have.count(id)) << "control " << id << " is missing";
        // Controls with id -1 may repeat, so they are left out before the test for duplicates. A
        // set drops repeats: ids 1, 2, 2 give a set of 2 against a list of 3.
        std::vector<int> numbered;
        for (int id : ids)
            if (id != -1)
                numbered.push_back(id);
        EXPECT_EQ(std::set<int>(numbered.begin(), numbered.end()).size(), numbered.size()) << "a control id repeats";
    }
}

}  // namespace
}  // namespace lv::ne
