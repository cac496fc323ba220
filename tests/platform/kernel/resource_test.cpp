// Resources of the library module, read from C:\LORVANE\LORVANE.EXE through DOS as the file
// is at each call.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "platform/byte_io.h"
#include "platform/dos/registers.h"
#include "platform/kernel/global_memory.h"
#include "platform/kernel/resource.h"
#include "platform/ne_layout.h"
#include "tests/support/library_fixture.h"

namespace lv::kernel {
namespace {

using Resources = lv::test::LibraryTest;

// Reads through DOS function 3Fh: handle in BX, count in CX, buffer in DS:DX. The result shrinks
// to the count returned in AX, so a read at the end of the file can be shorter, and an error
// (carry set) gives an empty vector. Callers check the size before they index it.
std::vector<uint8_t> dos_read(HFILE file, uint16_t count) {
    std::vector<uint8_t> out(count);
    lv::dos::Regs r;
    r.ax = 0x3F00;
    r.bx = static_cast<uint16_t>(file);
    r.cx = count;
    r.ds_dx = out.data();
    lv::dos::int21(r);
    out.resize(r.carry ? 0 : r.ax);
    return out;
}

// DOS function 3Eh closes the handle in BX; its result is ignored.
void dos_close(HFILE file) {
    lv::dos::Regs r;
    r.ax = 0x3E00;
    r.bx = static_cast<uint16_t>(file);
    lv::dos::int21(r);
}

TEST_F(Resources, LoadStringCopiesCountedStringsAndCutsToTheBuffer) {
    struct Case {
        WORD id;
        INT16 max;
        const char* expect;
    };
    // Strings are stored in blocks of 16 ids. 28001 and 28010 both lie in the block for 28000 to
    // 28015, so the second finds a block with an empty entry, while 30000 falls in another block
    // altogether. The maximum includes the terminating zero: 4 leaves room for "Lor", and 1 for
    // the zero alone.
    const Case cases[] = {
        {28001, 64, "Lorvane"},
        {28003, 64, "System Error"},
        {28002, 64, "\\DISKINFO.LV"},
        {18005, 64, "WM_LORVANE_OPEN"},
        {28001, 4, "Lor"},
        {28001, 1, ""},
        {28010, 64, ""},  // in a block that exists, but empty
        {30000, 64, ""},  // in a block that does not exist
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.id) + " max " + std::to_string(c.max));
        // One byte more than the largest maximum, so that buffer[c.max] exists as a guard byte
        // even when the maximum is 64.
        char buffer[65];
        std::memset(buffer, 'x', sizeof buffer);
        INT16 n = LoadString(instance(), c.id, buffer, c.max);
        EXPECT_EQ(n, static_cast<INT16>(std::strlen(c.expect)));
        EXPECT_STREQ(buffer, c.expect);
        EXPECT_EQ(buffer[c.max], 'x') << "written past max";
    }
    char untouched[4] = "abc";
    // With a maximum of 0 there is no room even for the zero, so the buffer must stay as it was.
    EXPECT_EQ(LoadString(instance(), 28001, untouched, 0), 0);
    EXPECT_STREQ(untouched, "abc");
    // 0x7777 stands for an instance that belongs to no module.
    EXPECT_EQ(LoadString(0x7777, 28001, untouched, 4), 0);
}

TEST_F(Resources, FindResourceGivesStableHandlesAndSizes) {
    // The name comes before the type in the call: this is resource 2 of type 1000. An integer can
    // also be written as "#1", and both forms must lead to the same handle.
    HRSRC options = FindResource(instance(), MAKEINTRESOURCE(2), MAKEINTRESOURCE(1000));
    HRSRC blocks = FindResource(instance(), "#1", MAKEINTRESOURCE(1000));
    ASSERT_NE(options, 0);
    ASSERT_NE(blocks, 0);
    EXPECT_NE(options, blocks);
    EXPECT_EQ(FindResource(instance(), MAKEINTRESOURCE(2), "#1000"), options);
    EXPECT_EQ(SizeofResource(instance(), options), 16u);
    EXPECT_EQ(SizeofResource(instance(), blocks), 912u);
    // The four misses differ: an unknown id, an unknown type, an unknown name and an unknown
    // module. Each gives 0, which SizeofResource then accepts and answers with 0.
    EXPECT_EQ(FindResource(instance(), MAKEINTRESOURCE(3), MAKEINTRESOURCE(1000)), 0);
    EXPECT_EQ(FindResource(instance(), MAKEINTRESOURCE(1), MAKEINTRESOURCE(4242)), 0);
    EXPECT_EQ(FindResource(instance(), "NOSUCHNAME", RT_RCDATA), 0);
    EXPECT_EQ(FindResource(0x7777, MAKEINTRESOURCE(1), MAKEINTRESOURCE(1000)), 0);
    EXPECT_EQ(SizeofResource(instance(), 0), 0u);
}

TEST_F(Resources, LoadResourceGivesTheBytesInAGlobalBlock) {
    HRSRC blocks = FindResource(instance(), MAKEINTRESOURCE(1), MAKEINTRESOURCE(1000));
    // Counted after FindResource, so that the comparison at the end covers just the load and the
    // free.
    auto before = global_memory_stats().live_blocks;
    HGLOBAL data = LoadResource(instance(), blocks);
    ASSERT_NE(data, 0);
    EXPECT_EQ(GlobalSize(data), 912u);
    const char* p = LockResource(data);
    ASSERT_NE(p, nullptr);
    // The data starts with a little-endian word; the name checked next begins at byte 3.
    EXPECT_EQ(ByteReader(std::span(reinterpret_cast<const uint8_t*>(p), 3)).u16le(0), 41);
    EXPECT_EQ(std::string(p + 3, 11), "CLIPBRD.EXE");
    UnlockResource(data);
    // FreeResource returns 0 on success, and the block count must then be back where it was.
    EXPECT_EQ(FreeResource(data), 0);
    EXPECT_EQ(global_memory_stats().live_blocks, before);
    EXPECT_EQ(LoadResource(instance(), 0), 0);
}

TEST_F(Resources, AccessResourceOpensTheFilePositionedAtTheData) {
    HRSRC blocks = FindResource(instance(), MAKEINTRESOURCE(1), MAKEINTRESOURCE(1000));
    HFILE f = AccessResource(instance(), blocks);
    ASSERT_NE(f, HFILE_ERROR);
    // 14 bytes reach to the end of the name: 3 before it and 11 for "CLIPBRD.EXE". The file
    // position is already at the data, so no seek is needed.
    auto head = dos_read(f, 14);
    // The caller owns the handle. It is closed before the checks, because a failing ASSERT leaves
    // the test at once.
    dos_close(f);
    ASSERT_EQ(head.size(), 14u);
    EXPECT_EQ(head[0], 41);
    EXPECT_EQ(head[1], 0);
    EXPECT_EQ(std::string(head.begin() + 3, head.end()), "CLIPBRD.EXE");
    EXPECT_EQ(AccessResource(instance(), 0), HFILE_ERROR);
}

TEST_F(Resources, ReadsSeeInPlaceWritesAndGrowth) {
    auto location = resource_location(FindResource(instance(), MAKEINTRESOURCE(2), MAKEINTRESOURCE(1000)));
    ASSERT_TRUE(location);
    {
        // Opening for both input and output keeps the existing contents; output alone would empty
        // the file. The inner block closes the stream, so the bytes are written out before the
        // library reads again.
        std::fstream f(library().library_file(), std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(location->offset);
        f.write("\x05\x03\x01", 3);
    }
    auto options = read_resource(instance(), MAKEINTRESOURCE(2), MAKEINTRESOURCE(1000));
    ASSERT_TRUE(options);
    EXPECT_EQ((*options)[0], 5);
    EXPECT_EQ((*options)[1], 3);
    EXPECT_EQ((*options)[2], 1);

    // Resource 1000 id 1 ends the file, so a longer write simply lengthens it; AccessResource
    // reads on past the declared length.
    auto blocks = resource_location(FindResource(instance(), MAKEINTRESOURCE(1), MAKEINTRESOURCE(1000)));
    ASSERT_TRUE(blocks);
    {
        std::fstream f(library().library_file(), std::ios::in | std::ios::out | std::ios::binary);
        // Offset plus length is the first byte after the resource, here the end of the file.
        f.seekp(blocks->offset + blocks->length);
        f.write("TAIL", 4);
    }
    HFILE file = AccessResource(instance(), FindResource(instance(), MAKEINTRESOURCE(1), MAKEINTRESOURCE(1000)));
    ASSERT_NE(file, HFILE_ERROR);
    // Asks for the 912 declared bytes and the 4 new ones in a single read; 916 coming back shows
    // that the handle does not stop at the resource's length.
    auto all = dos_read(file, 912 + 4);
    dos_close(file);
    ASSERT_EQ(all.size(), 916u);
    EXPECT_EQ(std::string(all.end() - 4, all.end()), "TAIL");
}

// The file offset of the length word of resource `id` of integer type `type` in the file's
// resource table; 0 when the table has none.
size_t resource_length_at(const std::vector<uint8_t>& file, uint16_t type, uint16_t id) {
    ByteReader in(file);
    // The old MZ header at the start of the file holds the position of the new header, and the
    // resource table's offset is relative to that new header.
    size_t ne = in.u32le(lv::ne::MZ_NEW_HEADER_OFFSET);
    size_t at = ne + in.u16le(ne + lv::ne::NE_RESOURCE_TABLE) + 2;  // after the alignment shift
    // A type id of 0 ends the table.
    while (in.ok() && in.u16le(at + lv::ne::RSRC_TYPE_ID) != 0) {
        uint16_t count = in.u16le(at + lv::ne::RSRC_TYPE_COUNT);
        for (uint16_t i = 0; i < count; ++i) {
            size_t entry = at + lv::ne::RSRC_TYPE_SIZE + i * lv::ne::RSRC_ENTRY_SIZE;
            // Integer types and ids are stored with a flag bit set, so the bit is added to the
            // wanted numbers before comparing. Without it a match would never be found.
            if (in.u16le(at + lv::ne::RSRC_TYPE_ID) == (lv::ne::RSRC_INTEGER_ID | type) &&
                in.u16le(entry + lv::ne::RSRC_ID) == (lv::ne::RSRC_INTEGER_ID | id))
                return entry + lv::ne::RSRC_LENGTH;
        }
        // Steps over this type's header and its entries to the next type. With 3 entries, that is
        // one header and three entry sizes.
        at += lv::ne::RSRC_TYPE_SIZE + count * lv::ne::RSRC_ENTRY_SIZE;
    }
    return 0;
}

TEST_F(Resources, ATableChangedInPlaceIsReadAgain) {
    // Tables parsed at one call serve a later one only while the file's head reads the same.
    auto size_of_options = [&] {
        // Finds the resource afresh at each call, so the size is not taken from a handle of an
        // earlier one.
        return SizeofResource(instance(), FindResource(instance(), MAKEINTRESOURCE(2), MAKEINTRESOURCE(1000)));
    };
    // Besides checking the size, this first call gets the tables parsed, so the later ones can
    // show whether a stale copy is used.
    ASSERT_EQ(size_of_options(), 16u);
    std::vector<uint8_t> file;
    {
        std::ifstream in(library().library_file(), std::ios::binary);
        file.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    size_t length_at = resource_length_at(file, 1000, 2);
    ASSERT_NE(length_at, 0u);
    // Overwrites just the two bytes of the length word, low byte first, and leaves the file's size
    // alone. The stream closes when the lambda returns, so the change is in the file before the
    // next call.
    auto put_length = [&](uint16_t units) {
        std::fstream f(library().library_file(), std::ios::in | std::ios::out | std::ios::binary);
        f.seekp(static_cast<std::streamoff>(length_at));
        const char word[2] = {static_cast<char>(units & 0xFF), static_cast<char>(units >> 8)};
        f.write(word, 2);
    };
    uint16_t units = static_cast<uint16_t>(file[length_at] | (file[length_at + 1] << 8));
    put_length(static_cast<uint16_t>(units + 1));
    // Lengths in the table count units of 1 << shift bytes, so one unit more adds that many bytes
    // to the size.
    EXPECT_EQ(size_of_options(), 16u + (1u << lv::ne::LIBRARY_RESOURCE_SHIFT));
    // Putting the old length back checks that the second change is noticed as well.
    put_length(units);
    EXPECT_EQ(size_of_options(), 16u);
}

HGLOBAL counting_handler(HGLOBAL memory, HINSTANCE instance, HRSRC resource);
// Global because the handler is installed as a plain function pointer and so cannot carry any
// state of its own.
int handler_calls = 0;
// Counts the call and passes it on to the default handler, so the load still gives a usable block.
HGLOBAL counting_handler(HGLOBAL memory, HINSTANCE instance, HRSRC resource) {
    ++handler_calls;
    return default_resource_handler(memory, instance, resource);
}

TEST_F(Resources, SetResourceHandlerSwapsTheLoaderOfOneType) {
    // Passing null returns the current handler, and the next call shows the built-in one still in
    // place.
    FARPROC builtin = SetResourceHandler(instance(), RT_ICON, nullptr);
    ASSERT_NE(builtin, nullptr);
    EXPECT_EQ(builtin, reinterpret_cast<FARPROC>(&default_resource_handler));
    FARPROC mine = reinterpret_cast<FARPROC>(&counting_handler);
    EXPECT_EQ(SetResourceHandler(instance(), RT_ICON, mine), builtin);
    // The return value is the handler that was set before, so installing the same one twice gives
    // it back.
    EXPECT_EQ(SetResourceHandler(instance(), RT_ICON, mine), mine);
    handler_calls = 0;
    HGLOBAL icon = LoadResource(instance(), FindResource(instance(), MAKEINTRESOURCE(101), RT_ICON));
    EXPECT_NE(icon, 0);
    FreeResource(icon);
    // Type 1000 has no handler of its own set here, so this load must not raise the count.
    HGLOBAL other = LoadResource(instance(), FindResource(instance(), MAKEINTRESOURCE(2), MAKEINTRESOURCE(1000)));
    FreeResource(other);
    EXPECT_EQ(handler_calls, 1) << "only icons go through the handler";
    // Puts the built-in handler back; the returned pointer confirms that the counting one was
    // active until now.
    EXPECT_EQ(SetResourceHandler(instance(), RT_ICON, builtin), mine);
    EXPECT_EQ(SetResourceHandler(0x7777, RT_ICON, mine), nullptr);
}

TEST_F(Resources, LoadIconGivesTheInMemoryFormOncePerIcon) {
    HICON a = LoadIcon(instance(), MAKEINTRESOURCE(101));
    ASSERT_NE(a, 0);
    EXPECT_EQ(LoadIcon(instance(), "#101"), a);
    // A header of 12 bytes and two masks. At 64 x 64 with one bit a pixel, a row takes 8 bytes and
    // a mask 512, so the pair takes 1024.
    EXPECT_EQ(GlobalSize(a), 12u + 1024u);
    auto raw = read_resource(instance(), MAKEINTRESOURCE(101), RT_ICON);
    ASSERT_TRUE(raw);
    const char* p = GlobalLock(a);
    ASSERT_NE(p, nullptr);
    ByteReader in(std::span(reinterpret_cast<const uint8_t*>(p), 12 + 1024));
    EXPECT_EQ(in.u16le(lv::ne::ICON_MEM_WIDTH), 64);
    EXPECT_EQ(in.u16le(lv::ne::ICON_MEM_HEIGHT), 64);
    EXPECT_EQ(in.u16le(lv::ne::ICON_MEM_ROW_BYTES), 8);
    EXPECT_EQ(in.u16le(lv::ne::ICON_MEM_COLOUR), 0);
    // Both masks are compared in one go: they follow each other in the resource and in memory
    // alike, and are copied unchanged.
    EXPECT_EQ(0, std::memcmp(p + lv::ne::ICON_MEM_MASKS, raw->data() + lv::ne::ICON_AND_MASK, 1024));
    GlobalUnlock(a);
    EXPECT_NE(LoadIcon(instance(), MAKEINTRESOURCE(7)), a);
    EXPECT_EQ(LoadIcon(instance(), MAKEINTRESOURCE(999)), 0);
    // Counted with icons 101 and 7 loaded. The second request for 101 gave the same handle and 999
    // gave none, so freeing the library must release exactly two blocks.
    auto live = global_memory_stats().live_blocks;
    FreeLibrary(instance());
    EXPECT_EQ(global_memory_stats().live_blocks, live - 2) << "the module's icons go with it";
}

TEST_F(Resources, OutOfGlobalMemoryLoadsNothingAndLeaksNothing) {
    // Found before the failure is armed, so that the allocation that fails belongs to the load.
    HRSRC blocks = FindResource(instance(), MAKEINTRESOURCE(1), MAKEINTRESOURCE(1000));
    auto before = global_memory_stats().live_blocks;
    global_memory_fail_after(1);
    EXPECT_EQ(LoadResource(instance(), blocks), 0);
    global_memory_fail_after(1);
    EXPECT_EQ(LoadIcon(instance(), MAKEINTRESOURCE(101)), 0);
    // 0 turns the failure off again; the icon load below needs to succeed.
    global_memory_fail_after(0);
    EXPECT_EQ(global_memory_stats().live_blocks, before);
    // A failed icon is not remembered: the next call loads it.
    HICON icon = LoadIcon(instance(), MAKEINTRESOURCE(101));
    EXPECT_NE(icon, 0);
    EXPECT_EQ(LoadIcon(instance(), MAKEINTRESOURCE(101)), icon);
}

TEST_F(Resources, AMissingOrDamagedFileGivesNoResources) {
    char text[16] = "unchanged";
    {
        // Damage the new header's signature: the file is no NE file any more.
        std::fstream f(library().library_file(), std::ios::in | std::ios::out | std::ios::binary);
        // Reads where the new header starts. Its low two bytes are enough for a header in the
        // first 64 KB. The seekp that follows is also what lets the stream switch from reading to
        // writing.
        f.seekg(lv::ne::MZ_NEW_HEADER_OFFSET);
        uint8_t offset[4];
        f.read(reinterpret_cast<char*>(offset), 4);
        f.seekp(offset[0] | (offset[1] << 8));
        f.write("XX", 2);
    }
    EXPECT_EQ(FindResource(instance(), MAKEINTRESOURCE(2), MAKEINTRESOURCE(1000)), 0);
    // Unlike a maximum of 0, a failed load with room in the buffer leaves an empty string there,
    // so the old text is gone.
    EXPECT_EQ(LoadString(instance(), 28001, text, sizeof text), 0);
    EXPECT_STREQ(text, "");
    // With the file gone altogether, the lookups must fail the same way rather than answer from
    // tables parsed earlier.
    std::filesystem::remove(library().library_file());
    EXPECT_EQ(FindResource(instance(), MAKEINTRESOURCE(2), MAKEINTRESOURCE(1000)), 0);
    EXPECT_EQ(LoadIcon(instance(), MAKEINTRESOURCE(101)), 0);
}

}  // namespace
}  // namespace lv::kernel

namespace lv::kernel {
namespace {

TEST(ResourcesOnFat, ReadThroughTheFatDriverToo) {
    // The same library, but on a FAT disk image instead of a host folder, so the reads pass
    // through the FAT driver.
    lv::test::LibraryPc lib("resources_on_fat", lv::test::LibraryDrive::FatImage);
    ASSERT_NE(lib.disk(), nullptr);
    char text[16];
    EXPECT_EQ(LoadString(lib.instance(), 28001, text, sizeof text), 7);
    EXPECT_STREQ(text, "Lorvane");
    HRSRC blocks = FindResource(lib.instance(), MAKEINTRESOURCE(1), MAKEINTRESOURCE(1000));
    HFILE f = AccessResource(lib.instance(), blocks);
    ASSERT_NE(f, HFILE_ERROR);
    auto head = dos_read(f, 2);
    dos_close(f);
    ASSERT_EQ(head.size(), 2u);
    // Puts the word together from its two bytes, low byte first: the same 41 that the other tests
    // find at the start of this resource.
    EXPECT_EQ(head[0] | (head[1] << 8), 41);
    EXPECT_NE(LoadIcon(lib.instance(), MAKEINTRESOURCE(101)), 0);
}

}  // namespace
}  // namespace lv::kernel
