/*
 * Checks how icons are taken out of program files and how a file name is turned into an icon. The
 * helpers at the top find and reduce the icon's bytes themselves, so the library's answer is
 * compared with a separate one. Tests read the installed library file as a good sample, damage or
 * edit copies of it, and write them under the fixture's C: root, where the calls open them by DOS
 * path. Kind table, display and forced allocation failures are shared state, set up before a call
 * and put back afterwards.
 */
#include "controls/icons.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <vector>

#include "apps/program_file.h"
#include "platform/byte_io.h"
#include "platform/kernel/global_memory.h"
#include "platform/kernel/local_heap.h"
#include "platform/kernel/resource.h"
#include "platform/user/system_metrics.h"
#include "tests/support/library_fixture.h"

namespace {

using lv::test::LibraryTest;

std::vector<uint8_t> read_host(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

// Truncates an existing file, so a loop can reuse one name. The stream closes on return, before a
// library call opens the file.
void write_host(const std::filesystem::path& p, const std::vector<uint8_t>& bytes) {
    std::ofstream out(p, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Where the first icon's table entry and data lie in an NE file, found here independently of
// the library: MZ 3Ch -> NE header, resource table at NE+24h, first numbered type 3.
struct IconPlace {
    size_t entry = 0;   // file offset of the first icon entry (offset word, length word)
    size_t data = 0;    // file offset of its data
    size_t length = 0;  // bytes
    size_t header = 0;  // NE header offset
};

// Steps over whole type blocks to the icon block, then scales its first entry by the table's
// shift: with shift 4, an offset word of 40h means 400h. If no icon block is found, entry, data
// and length stay zero.
IconPlace first_icon(const std::vector<uint8_t>& file) {
    lv::ByteReader in(file);
    IconPlace place;
    place.header = in.u32le(0x3C);
    size_t table = place.header + in.u16le(place.header + 0x24);
    unsigned shift = in.u16le(table);
    for (size_t at = table + 2; in.u16le(at) != 0;) {
        uint16_t type = in.u16le(at), count = in.u16le(at + 2);
        // Bit 8000h marks a type given by number, so this is numbered type 3.
        if (type == 0x8003) {
            place.entry = at + 8;
            place.data = static_cast<size_t>(in.u16le(at + 8)) << shift;
            place.length = static_cast<size_t>(in.u16le(at + 10)) << shift;
            break;
        }
        // A block is 8 bytes of head and 12 for each entry, so a count of 2 moves on by 32.
        at += 8 + 12 * static_cast<size_t>(count);
    }
    EXPECT_TRUE(in.ok());
    return place;
}

// The leftmost pixel is the highest bit of its byte: x = 10 reads byte 1 shifted right by 5.
bool bit(const uint8_t* mask, int row_bytes, int x, int y) { return (mask[y * row_bytes + x / 8] >> (7 - x % 8)) & 1; }

// The black-on-white reduction of a 64 x 64 mask: each kept pixel is the AND of the block of
// source pixels it stands for (white is 1, so a single black pixel keeps its block black).
std::vector<uint8_t> and_reduce(const uint8_t* mask, int cx, int cy) {
    std::vector<uint8_t> out(static_cast<size_t>(cx * cy / 8), 0);
    // For 32 x 16 the factors are 2 and 4, so 8 source pixels decide one. Both sizes must divide
    // 64, and cx must be a multiple of 8 because rows have no padding.
    int fx = 64 / cx, fy = 64 / cy;
    for (int y = 0; y < cy; ++y)
        for (int x = 0; x < cx; ++x) {
            bool v = true;
            for (int dy = 0; dy < fy; ++dy)
                for (int dx = 0; dx < fx; ++dx)
                    v = v && bit(mask, 8, x * fx + dx, y * fy + dy);
            if (v)
                out[static_cast<size_t>(y * (cx / 8) + x / 8)] |= static_cast<uint8_t>(0x80 >> (x % 8));
        }
    return out;
}

class IconsTest : public LibraryTest {
protected:
    // The kind table and display metrics would otherwise carry over into the next test.
    void TearDown() override {
        reset_kind_table();
        lv::user::reset_system_metrics();
        LibraryTest::TearDown();
    }
    std::filesystem::path host(const char* name) { return library().c_root() / name; }
    void write_win_ini(const std::string& text) {
        std::ofstream(library().c_root() / "WINDOWS" / "WIN.INI", std::ios::binary) << text;
    }
};

TEST_F(IconsTest, ProgramIconIsStretchedToTheDisplayByAndReduction) {
    auto file = read_host(library().library_file());
    IconPlace place = first_icon(file);
    // A 14 byte head and two 64 x 64 masks of 512 bytes make 1038, rounded up to the table's
    // alignment units. The offsets 14 and 526 below rest on this layout.
    ASSERT_EQ(place.length, 1040u);
    struct Case {
        lv::user::Display display;
        int cx, cy;
    };
    for (const Case& c : {Case{lv::user::Display::Ega, 32, 32}, Case{lv::user::Display::Cga, 32, 16}}) {
        SCOPED_TRACE(c.cy);
        lv::user::set_display(c.display);
        // 7 is neither 0 nor 1, so a flag the call leaves unwritten fails the check.
        WORD windows = 7;
        HGLOBAL icon = LVGETICON("C:\\LORVANE\\LORVANE.EXE", &windows);
        ASSERT_NE(icon, 0);
        EXPECT_EQ(windows, 1);
        size_t mask = static_cast<size_t>(c.cx * c.cy / 8);
        ASSERT_EQ(GlobalSize(icon), 12 + 2 * mask);
        auto* bits = reinterpret_cast<const uint8_t*>(GlobalLock(icon));
        lv::ByteReader head(std::span<const uint8_t>(bits, 12));
        EXPECT_EQ(head.u16le(0), c.cx / 2);
        EXPECT_EQ(head.u16le(2), c.cy / 2);
        EXPECT_EQ(head.u16le(4), c.cx);
        EXPECT_EQ(head.u16le(6), c.cy);
        EXPECT_EQ(head.u16le(8), 4);
        EXPECT_EQ(head.u16le(10), 0);
        auto want_and = and_reduce(file.data() + place.data + 14, c.cx, c.cy);
        auto want_xor = and_reduce(file.data() + place.data + 526, c.cx, c.cy);
        EXPECT_EQ(std::vector<uint8_t>(bits + 12, bits + 12 + mask), want_and);
        EXPECT_EQ(std::vector<uint8_t>(bits + 12 + mask, bits + 12 + 2 * mask), want_xor);
        GlobalUnlock(icon);
        GlobalFree(icon);
    }
}

// Each case damages a fresh copy and expects no icon. The flag still tells failures apart: 0 when
// no new header is accepted, 1 when there is one but its icon cannot be used.
TEST_F(IconsTest, DamagedProgramFilesGiveNoIconAndNeverReadPastTheirData) {
    const auto good = read_host(library().library_file());
    const IconPlace place = first_icon(good);
    const size_t table = place.header + lv::ByteReader(good).u16le(place.header + 0x24);
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
        WORD windows;
    };
    auto put16 = [](std::vector<uint8_t>& f, size_t at, uint16_t v) { lv::ByteWriter(f).u16le(at, v); };
    // 1Eh at 18h puts the relocation table below 40h, the sign of a plain MS-DOS program. Cutting
    // at header + 20 keeps the signature, which is enough for a flag of 1. Cutting at data + 600
    // keeps the whole AND mask, which ends at 526, but only 74 bytes of the XOR mask.
    const Case cases[] = {
        {"an MS-DOS program", [&](auto& f) { put16(f, 0x18, 0x1E); }, 0},
        {"new header past the end", [&](auto& f) { lv::ByteWriter(f).u32le(0x3C, 0x7FFFFFF0); }, 0},
        {"negative header offset", [&](auto& f) { lv::ByteWriter(f).u32le(0x3C, 0xFFFFFFF0); }, 0},
        {"cut inside the header", [&](auto& f) { f.resize(place.header + 20); }, 1},
        {"cut inside the icon", [&](auto& f) { f.resize(place.data + 600); }, 1},
        {"icon length zero", [&](auto& f) { put16(f, place.entry + 2, 0); }, 1},
        {"icon length past the file", [&](auto& f) { put16(f, place.entry + 2, 0xFFFF); }, 1},
        {"icon offset past the file", [&](auto& f) { put16(f, place.entry, 0xFFF0); }, 1},
        {"alignment shift too large", [&](auto& f) { put16(f, table, 40); }, 1},
        {"type count overruns the file", [&](auto& f) { put16(f, table + 4, 0xFFFF); }, 1},
        {"table without its end", [&](auto& f) { f.resize(table + 10); }, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto bad = good;
        c.damage(bad);
        write_host(host("BAD.EXE"), bad);
        WORD windows = 7;
        EXPECT_EQ(LVGETICON("C:\\BAD.EXE", &windows), 0);
        EXPECT_EQ(windows, c.windows);
        EXPECT_EQ(LVGETHEADER("C:\\BAD.EXE", nullptr), c.windows);
    }
    WORD windows = 7;
    EXPECT_EQ(LVGETICON("C:\\NOSUCH.EXE", &windows), 0);
    EXPECT_EQ(windows, 0);
    // One count after the loop covers all the cases, so a block left by an early exit shows here.
    EXPECT_EQ(lv::kernel::global_memory_stats().live_blocks, 0u);
}

TEST_F(IconsTest, WithoutGlobalMemoryThereIsNoIconAndNoBlockIsLeft) {
    // The first allocation is the block the icon is read into, the second its shrinking.
    for (unsigned n : {1u, 2u}) {
        SCOPED_TRACE(n);
        // Makes the n-th allocation from here fail; passing 0 below turns this off before the next
        // round.
        lv::kernel::global_memory_fail_after(n);
        WORD windows = 7;
        EXPECT_EQ(LVGETICON("C:\\LORVANE\\LORVANE.EXE", &windows), 0);
        lv::kernel::global_memory_fail_after(0);
        EXPECT_EQ(lv::kernel::global_memory_stats().live_blocks, 0u);
    }
}

TEST_F(IconsTest, HeaderGivesTheDescriptionCutToFortyCharacters) {
    char description[41];
    std::memset(description, 'x', sizeof description);
    ASSERT_EQ(LVGETHEADER("C:\\LORVANE\\LORVANE.EXE", description), 1);
    EXPECT_STREQ(description, "Lorvane run-time library");

    auto file = read_host(library().library_file());
    lv::ByteReader in(file);
    // Unlike the resource table's offset, the one at header + 2Ch counts from the start of the
    // file. It leads to a length byte followed by the description.
    size_t names = in.u32le(in.u32le(0x3C) + 0x2C);
    std::string longer(60, 'D');
    file[names] = static_cast<uint8_t>(longer.size());
    ASSERT_LT(names + 1 + longer.size(), file.size());
    std::memcpy(file.data() + names + 1, longer.data(), longer.size());  // over the export names
    write_host(host("LONG.EXE"), file);
    ASSERT_EQ(LVGETHEADER("C:\\LONG.EXE", description), 1);
    EXPECT_EQ(std::strlen(description), 40u);
    EXPECT_EQ(std::string(description), std::string(40, 'D'));
}

TEST_F(IconsTest, KindTableFollowsTheIconsSection) {
    EXPECT_EQ(LVGETICONSCHAIN(), nullptr);
    write_win_ini(
        "[windows]\r\nload=\r\n[LVIcons]\r\nAccount=dat\r\nSPRead=  wk1 \t  xls  \r\nSp=wk1\r\n"
        "Envelope=\r\nDatabase=dat dbf\r\n");
    ASSERT_EQ(LOADKINDTABLE(), 1);
    // Entries in key order; empty values and unknown keys skipped; lists upper case.
    std::vector<std::pair<WORD, std::vector<std::string>>> chain;
    // An entry is 6 bytes in the local heap: icon number, near pointer to its extensions, near
    // pointer to the next entry, with 0 at the end.
    for (NEARPTR e = kind_table_head(); e;) {
        lv::ByteReader in(std::span<const uint8_t>(static_cast<const uint8_t*>(lv::kernel::local_ptr(e)), 6));
        std::vector<std::string> exts;
        // The list is a run of terminated strings closed by an empty one: WK1, XLS, then a lone
        // zero byte.
        for (auto* x = static_cast<const char*>(lv::kernel::local_ptr(in.u16le(2))); *x; x += std::strlen(x) + 1)
            exts.emplace_back(x);
        chain.emplace_back(in.u16le(0), exts);
        e = in.u16le(4);
    }
    using Exts = std::vector<std::string>;
    // Five lines give three entries: Envelope has no value, and Sp is not accepted as short for
    // SPRead, whose odd case is ignored.
    ASSERT_EQ(chain.size(), 3u);
    EXPECT_EQ(chain[0], std::make_pair(WORD{22}, Exts{"DAT"}));
    EXPECT_EQ(chain[1], std::make_pair(WORD{17}, Exts{"WK1", "XLS"}));
    EXPECT_EQ(chain[2], std::make_pair(WORD{18}, Exts{"DAT", "DBF"}));
    EXPECT_EQ(LVGETICONSCHAIN(), lv::kernel::local_ptr(kind_table_head()));

    struct Case {
        const char* name;
        WORD attribute, mode, kind, result;
    };
    // DAT stands under both Account (22) and Database (18). The kind stays 7 for a document even
    // when the result is the table's icon number.
    const Case cases[] = {
        {"REPORT.DAT", 0, 0, 7, 22},  // the key read first wins
        {"SHEET.XLS", 0, 3, 7, 17},
        {"NOTES", 0, 0, 7, 7},
        {"report.dat", 0, 0, 7, 7},  // lower case matches nothing
        {"X.EXE", 0x10, 0, 6, 6},    // a folder whatever its name
        {"RUN.BAT", 0, 0, 9, 9},
        {"RUN.COM", 0, 0, 9, 9},
        {"C:\\MISSING.EXE", 0, 0, 9, 9},
        {"C:\\LORVANE\\LORVANE.EXE", 0, 3, 9, 9},       // mode 3 never opens an EXE
        {"C:\\LORVANE\\LORVANE.EXE", 0xFFFF, 2, 8, 0},  // tested only; result is a library icon
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.name) + " mode " + std::to_string(c.mode));
        WORD kind = 0;
        WORD result = LVGETICONIDFROMNAME(&kind, c.name, c.attribute, c.mode);
        EXPECT_EQ(kind, c.kind);
        // Mode 2 returns a handle whose value is not known beforehand, so it is compared with a
        // direct load for the expected kind.
        if (c.mode == 2)
            EXPECT_EQ(result, LVLOADICON(MAKEINTRESOURCE(c.kind)));
        else
            EXPECT_EQ(result, c.result);
    }
}

TEST_F(IconsTest, WindowsProgramsBringTheirOwnIconAndModesOneAndTwoGiveHandles) {
    WORD kind = 0;
    WORD own = LVGETICONIDFROMNAME(&kind, "C:\\LORVANE\\LORVANE.EXE", 0, 0);
    EXPECT_EQ(kind, 8);
    EXPECT_NE(own, 8);
    EXPECT_GT(GlobalSize(own), 0u);
    // In mode 0 a program's own icon comes back as a global block, which the caller must free.
    GlobalFree(own);

    HICON document = LVLOADICON(MAKEINTRESOURCE(7));
    ASSERT_NE(document, 0);
    // No section is loaded in this test, so LETTER.TXT falls back to icon 7, and both modes must
    // return the handle already loaded.
    EXPECT_EQ(LVGETICONIDFROMNAME(&kind, "LETTER.TXT", 0, 1), document);
    EXPECT_EQ(LVGETICONIDFROMNAME(&kind, "LETTER.TXT", 0, 2), document);
    EXPECT_EQ(LVLOADICON(MAKEINTRESOURCE(4242)), 0);
}

TEST_F(IconsTest, AttributeLookupFindsFolders) {
    // A folder with a program's name can be told apart only by its attribute. 0xFFFF makes the
    // call look that up on disk instead of taking it from the caller.
    std::filesystem::create_directories(host("DOCS.EXE"));
    WORD kind = 0;
    EXPECT_EQ(LVGETICONIDFROMNAME(&kind, "C:\\DOCS.EXE", 0xFFFF, 0), 6);
    EXPECT_EQ(kind, 6);
}

TEST_F(IconsTest, MissingSectionLeavesTheTableEmpty) {
    // WIN.INI exists here, so the 0 comes from the absent section and not from an absent file.
    write_win_ini("[windows]\r\nload=\r\n");
    EXPECT_EQ(LOADKINDTABLE(), 0);
    EXPECT_EQ(LVGETICONSCHAIN(), nullptr);
}

}  // namespace
