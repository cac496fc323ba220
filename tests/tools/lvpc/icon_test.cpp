// lvpc icon, run as a user runs it: the PNG it writes is read back with libpng and compared
// with the icon masks found in the program file by a walk of its own here.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/byte_io.h"
#include "tests/support/test_paths.h"
#include "tests/support/tiny_disk.h"

namespace {

namespace fs = std::filesystem;

// Runs lvpc on a clock program and on the built library, then checks the pictures pixel by pixel.
// icon_entries gives the file offset of each icon's data, expected_pixel works out from the two
// masks there what a pixel must be, and expect_icon compares that with what read_png decoded. The
// fixture gives each test a folder and its own copy of the clock's bytes, which a test must write
// to the folder before lvpc can use them.
std::vector<uint8_t> read_host(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

void write_host(const fs::path& p, const std::vector<uint8_t>& bytes) {
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

struct Outcome {
    int rc;
    std::string out;
};

// The shell first changes to `cwd`, so plain file names in `args` are looked up and written there.
// `args` reaches the shell as it stands: the caller must put quotes round paths with a backslash.
Outcome lvpc_icon(const fs::path& cwd, const std::string& args) {
    Outcome r;
    r.rc = lv::test::run_command(
        "cd '" + cwd.string() + "' && '" + (lv::test::build_dir() / "lvpc").string() + "' icon " + args, &r.out);
    return r;
}

struct Png {
    int width = 0, height = 0;
    std::vector<uint8_t> rgba;
    // 'T' transparent, '#' black, '.' white, '?' anything else.
    char at(int x, int y) const {
        // Rows follow each other without padding, four bytes a pixel: in a picture 32 wide, x 3
        // and y 2 start at byte (2 * 32 + 3) * 4 = 268. Nothing checks the range, so callers test
        // the width and height first.
        const uint8_t* p = &rgba[(static_cast<size_t>(y) * width + x) * 4];
        // Alpha comes first: a pixel with alpha 0 is transparent whatever colour it carries.
        if (p[3] == 0)
            return 'T';
        if (p[0] == 0 && p[1] == 0 && p[2] == 0)
            return '#';
        if (p[0] == 255 && p[1] == 255 && p[2] == 255)
            return '.';
        return '?';
    }
};

std::optional<Png> read_png(const fs::path& path) {
    // libpng wants the structure zeroed and its version set before the first call.
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, path.string().c_str()))
        return std::nullopt;
    // The format must be set before PNG_IMAGE_SIZE is used, as the size follows from it. libpng
    // then converts whatever the file holds to four bytes a pixel.
    image.format = PNG_FORMAT_RGBA;
    Png out{static_cast<int>(image.width), static_cast<int>(image.height), {}};
    out.rgba.resize(PNG_IMAGE_SIZE(image));
    // A row stride of 0 asks for rows packed without gaps, which Png::at counts on.
    if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr))
        return std::nullopt;
    return out;
}

// The NE resource table's icon entries: file offsets of each entry (offset, length words) and
// of the data, found from MZ 3Ch -> NE header -> resource table at NE+24h.
struct IconEntry {
    uint16_t id;
    // `entry` is where the table entry stands, for tests that damage it; `data` is where the
    // icon's own bytes start.
    size_t entry, data;
};
std::vector<IconEntry> icon_entries(const std::vector<uint8_t>& file) {
    lv::ByteReader in(file);
    std::vector<IconEntry> out;
    const size_t header = in.u32le(0x3C);
    const size_t table = header + in.u16le(header + 0x24);
    const unsigned shift = in.u16le(table);
    // The blocks, one for each resource type, follow the shift word and end at a type of zero.
    for (size_t at = table + 2; in.ok() && in.u16le(at) != 0;) {
        const uint16_t type = in.u16le(at), count = in.u16le(at + 2);
        for (size_t i = 0; i < count && type == 0x8003; ++i) {
            // A block has 8 bytes of its own before its 12-byte entries, so the third entry (i =
            // 2) is at `at` + 32.
            const size_t e = at + 8 + 12 * i;
            // The offset word counts units of 1 << shift: with a shift of 4, 0x120 means byte
            // 0x1200. The id loses its top bit, so 0x8001 becomes 1, the form that --id takes.
            out.push_back(
                {static_cast<uint16_t>(in.u16le(e + 6) & 0x7FFF), e, static_cast<size_t>(in.u16le(e)) << shift});
        }
        // Blocks of other types are stepped over by the same sum, or the walk would lose its
        // place.
        at += 8 + 12 * static_cast<size_t>(count);
    }
    return out;
}

// A row is 8 bytes and the leftmost pixel is the top bit: x 10, y 1 is bit 5 of byte 9.
bool mask_bit(const uint8_t* mask, int x, int y) { return (mask[y * 8 + x / 8] >> (7 - x % 8)) & 1; }

// What a pixel of a 64 x 64 icon resource becomes at `cx` x `cy` after the AND reduction of
// each mask, and how it is written: transparent, black, white, or black for inverting pixels.
char expected_pixel(const uint8_t* icon, int cx, int cy, int x, int y) {
    // The AND mask is 64 rows of 8 bytes, 512 in all, so the XOR mask starts at 14 + 512 = 526.
    const uint8_t* and_mask = icon + 14;
    const uint8_t* xor_mask = icon + 526;
    // The source pixels behind one pixel of the result: 2 x 2 at 32 x 32, just one at 64 x 64.
    // `cx` and `cy` must divide 64.
    const int fx = 64 / cx, fy = 64 / cy;
    // Both start true and stay so only if every source bit is set: three set bits out of four give
    // a clear one.
    bool keep = true, flip = true;
    for (int dy = 0; dy < fy; ++dy)
        for (int dx = 0; dx < fx; ++dx) {
            keep = keep && mask_bit(and_mask, x * fx + dx, y * fy + dy);
            flip = flip && mask_bit(xor_mask, x * fx + dx, y * fy + dy);
        }
    // AND set with XOR clear leaves the screen as it is; AND clear with XOR set is white. Both
    // clear is black, and both set, the inverting case, is written black too.
    return keep && !flip ? 'T' : (!keep && flip ? '.' : '#');
}

void expect_icon(const Png& png, const std::vector<uint8_t>& file, size_t data, int left = 0, int top = 0, int cx = 64,
                 int cy = 64) {
    // Counting gives one failure with a number instead of up to 4096 lines for one bad 64 x 64
    // icon.
    int wrong = 0;
    for (int y = 0; y < cy; ++y)
        for (int x = 0; x < cx; ++x) {
            char want = expected_pixel(file.data() + data, cx, cy, x, y);
            char got = png.at(left + x, top + y);
            if (left || top)  // on the contact sheet transparent pixels show the white page
                want = want == 'T' ? '.' : want;
            wrong += want != got;
        }
    EXPECT_EQ(wrong, 0) << "pixels that differ from the icon's masks";
}

class LvpcIconTest : public ::testing::Test {
protected:
    // A folder per test: ctest runs the tests of this file side by side.
    fs::path dir = lv::test::scratch_dir(std::string("lvpc_icon_") +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::path library = lv::test::build_dir() / "LORVANE.EXE";
    // read_host gives an empty vector for a file it cannot open, so tests check `clock` or its
    // icons before they rely on it.
    std::vector<uint8_t> clock = read_host(LV_CLOCK_PROGRAM);
};

TEST_F(LvpcIconTest, WritesTheFirstIconAtTheDisplaysIconSize) {
    ASSERT_FALSE(clock.empty());
    write_host(dir / "CLOCK.EXE", clock);
    auto r = lvpc_icon(dir, "CLOCK.EXE -o clock.png");
    ASSERT_EQ(r.rc, 0) << r.out;
    EXPECT_EQ(r.out, "clock.png: the first icon of CLOCK.EXE (a Windows program), 32 x 32\n") << "one line on success";
    auto png = read_png(dir / "clock.png");
    ASSERT_TRUE(png);
    ASSERT_EQ(png->width, 32);
    ASSERT_EQ(png->height, 32);
    auto icons = icon_entries(clock);
    ASSERT_FALSE(icons.empty());
    expect_icon(*png, clock, icons[0].data, 0, 0, 32, 32);

    // The same file on a disk image gives the same picture.
    auto disk = lv::test::TinyDisk::fixed(1024).with_file("TOOLS\\CLOCK.EXE", std::string(clock.begin(), clock.end()));
    disk.save(dir / "disk.img");
    r = lvpc_icon(dir, "-i disk.img '::\\TOOLS\\CLOCK.EXE' -o image.png");
    ASSERT_EQ(r.rc, 0) << r.out;
    // The whole files are compared, not just the pixels, so the source of the program may leave no
    // trace in the PNG.
    EXPECT_EQ(read_host(dir / "image.png"), read_host(dir / "clock.png"));
}

TEST_F(LvpcIconTest, LibraryIconsByIdAndAsAContactSheet) {
    const auto file = read_host(library);
    const auto icons = icon_entries(file);
    ASSERT_EQ(icons.size(), 33u);
    // The first, one in between and the last, so that a slip in the order or at either end of the
    // table shows.
    for (const IconEntry& icon : {icons.front(), icons[7], icons.back()}) {
        SCOPED_TRACE(icon.id);
        auto r = lvpc_icon(dir, "'" + library.string() + "' --id " + std::to_string(icon.id) + " -o one.png");
        ASSERT_EQ(r.rc, 0) << r.out;
        auto png = read_png(dir / "one.png");
        ASSERT_TRUE(png);
        ASSERT_EQ(png->width, 64);
        expect_icon(*png, file, icon.data);
    }
    auto r = lvpc_icon(dir, "'" + library.string() + "' --all -o sheet.png");
    ASSERT_EQ(r.rc, 0) << r.out;
    EXPECT_EQ(r.out,
              "sheet.png: all 33 icons of " + library.string() + " (the library, a Windows program) on one sheet\n");
    auto sheet = read_png(dir / "sheet.png");
    ASSERT_TRUE(sheet);
    // A cell is 68 pixels, 64 for the icon and 4 for the gap, with 4 more at the left and top
    // edge: 11 columns make 752, and 33 icons need 3 rows, 208.
    EXPECT_EQ(sheet->width, 4 + 11 * 68);
    EXPECT_EQ(sheet->height, 4 + 3 * 68);
    // Icon 12 is in the second column of the second row, at 72, 72; icon 32 is in the last cell,
    // at 684, 140.
    for (size_t i : {size_t{0}, size_t{12}, size_t{32}}) {
        SCOPED_TRACE(i);
        expect_icon(*sheet, file, icons[i].data, 4 + static_cast<int>(i % 11) * 68, 4 + static_cast<int>(i / 11) * 68);
    }

    r = lvpc_icon(dir, "'" + library.string() + "' --id 999 -o none.png");
    EXPECT_EQ(r.rc, 1);
    EXPECT_NE(r.out.find("no icon"), std::string::npos) << r.out;
    write_host(dir / "CLOCK.EXE", clock);
    EXPECT_GT(lvpc_icon(dir, "CLOCK.EXE --id 1 -o x.png").rc, 2) << "only the library has library icons";
}

// Damaged program files from users' disks: every one is answered with exit 1 and its message,
// no crash and no PNG.
TEST_F(LvpcIconTest, DamagedFilesAreNotWindowsProgramsOrHaveNoIcon) {
    // The offsets come from the undamaged program, so each case can hit one exact field of its
    // copy.
    const auto icons = icon_entries(clock);
    ASSERT_FALSE(icons.empty());
    lv::ByteReader in(clock);
    const size_t header = in.u32le(0x3C);
    const size_t table = header + in.u16le(header + 0x24);
    auto put16 = [](std::vector<uint8_t>& f, size_t at, uint16_t v) { lv::ByteWriter(f).u16le(at, v); };
    struct Case {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> damage;
        const char* message;
    };
    // The message changes at the NE signature: damage up to there means no Windows program, damage
    // behind it a program without a usable icon. In the last case 600 bytes of the icon remain, so
    // the cut falls inside the XOR mask, which runs from 526 to 1038.
    const Case cases[] = {
        {"empty file", [](auto& f) { f.clear(); }, "not a Windows program"},
        {"an MS-DOS program", [&](auto& f) { put16(f, 0x18, 0x1E); }, "not a Windows program"},
        {"cut before the new header offset", [](auto& f) { f.resize(0x3D); }, "not a Windows program"},
        {"new header past the end", [](auto& f) { lv::ByteWriter(f).u32le(0x3C, 0x7FFFFFF0); },
         "not a Windows program"},
        {"no NE signature", [&](auto& f) { f[header] = 'L'; }, "not a Windows program"},
        {"cut inside the header", [&](auto& f) { f.resize(header + 20); }, "no icon"},
        {"resource table past the end", [&](auto& f) { put16(f, header + 0x24, 0xFFF0); }, "no icon"},
        {"alignment shift too large", [&](auto& f) { put16(f, table, 40); }, "no icon"},
        {"icon length zero", [&](auto& f) { put16(f, icons[0].entry + 2, 0); }, "no icon"},
        {"icon length past the file", [&](auto& f) { put16(f, icons[0].entry + 2, 0xFFFF); }, "no icon"},
        {"icon offset past the file", [&](auto& f) { put16(f, icons[0].entry, 0xFFF0); }, "no icon"},
        {"cut inside the icon", [&](auto& f) { f.resize(icons[0].data + 600); }, "no icon"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh copy, so that damage does not add up.
        auto bad = clock;
        c.damage(bad);
        write_host(dir / "BAD.EXE", bad);
        // A PNG left by an earlier case would otherwise fail this one as well.
        fs::remove(dir / "bad.png");
        auto r = lvpc_icon(dir, "BAD.EXE -o bad.png");
        EXPECT_EQ(r.rc, 1) << r.out;
        EXPECT_NE(r.out.find(c.message), std::string::npos) << r.out;
        EXPECT_FALSE(fs::exists(dir / "bad.png"));
    }
}

TEST_F(LvpcIconTest, UsageAndFileErrors) {
    write_host(dir / "CLOCK.EXE", clock);
    struct Case {
        const char* args;
        int rc;
    };
    // Exit 2 is for a command line that is wrong in itself, 3 for a file that cannot be read or
    // written. The long ids are chosen so that 64-bit arithmetic that wraps would make them 1:
    // 18446744073709551617 is 2^64 + 1.
    const Case cases[] = {
        {"CLOCK.EXE", 2},                        // no output
        {"-o x.png", 2},                         // no program
        {"CLOCK.EXE --id 1 --all -o x.png", 2},  // one of the two
        {"CLOCK.EXE --id one -o x.png", 2},
        {"CLOCK.EXE --id -18446744073709551615 -o x.png", 2},  // no sign: not wrapped round to 1
        {"CLOCK.EXE --id +1 -o x.png", 2},
        {"CLOCK.EXE --id 18446744073709551617 -o x.png", 2},
        {"'::\\CLOCK.EXE' -o x.png", 2},  // an image path without an image
        {"NOSUCH.EXE -o x.png", 3},
        {"-i nosuch.img '::\\CLOCK.EXE' -o x.png", 3},
        {"-i CLOCK.EXE '::\\CLOCK.EXE' -o x.png", 3},  // not a disk image
        {"CLOCK.EXE -o no/such/folder/x.png", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args);
        auto r = lvpc_icon(dir, c.args);
        EXPECT_EQ(r.rc, c.rc) << r.out;
    }
}

}  // namespace
