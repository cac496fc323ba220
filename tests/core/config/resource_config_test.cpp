/*
 * Reads and writes configuration resources inside a copy of the library file on an emulated PC,
 * once with C: on a host folder and once on a FAT image. The fixture builds the drive, sets the
 * clock and loads the library module. The tests then call LVACCESSRESOURCECONF directly, or
 * LVACCESSLIBRARYOPTIONS, which moves the three option bytes between memory and file. Results are
 * read back through the same calls, and the file's bytes are also compared with the stock library
 * from outside.
 */
#include "core/config/resource_config.h"

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "disk/dos_primitives.h"
#include "platform/byte_io.h"
#include "platform/dos/block_device.h"
#include "platform/dos/pc.h"
#include "platform/kernel/local_heap.h"
#include "platform/kernel/module.h"
#include "platform/user/system_metrics.h"
#include "resources/library_module.h"
#include "tests/support/test_paths.h"

namespace lv::test {
namespace {

// The length the blocks resource has in the stock library. Tests go past it on purpose, because a
// longer write is allowed to lengthen the file.
constexpr WORD DECLARED_BLOCKS_LENGTH = 912;
// The FAT tools (mkfs.fat and fsck.fat live in the system folders) with mtools' geometry check off.
const std::string TOOLS = "PATH=\"$PATH:/usr/sbin:/sbin\" MTOOLS_SKIP_CHECK=1 ";

std::vector<uint8_t> host_bytes(const std::filesystem::path& path) {
    std::vector<uint8_t> bytes(std::filesystem::file_size(path));
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// The library file's date and time as DOS reports them.
DWORD dos_stamp(const char* path) {
    FINDRECORD found;
    EXPECT_EQ(LVFILESDIR(path, FILES_FIRST, ATTR_ARCHIVE | ATTR_READ_ONLY, &found), 1) << path;
    return found.date_time();
}

enum class DriveKind { HostFolder, FatImage };

// A PC whose C: holds C:\LORVANE\LORVANE.EXE, a copy of the freshly built library, on a host
// folder or on a FAT image, with the library module loaded from it.
class ResourceConfig : public ::testing::TestWithParam<DriveKind> {
protected:
    // The heap, the modules and the mouse are global state, so they are set afresh before anything
    // else. The library is loaded last because it comes from the C: drive built here.
    void SetUp() override {
        kernel::local_heap_reset();
        kernel::reset_modules();
        user::set_mouse(user::Mouse::Present);
        std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // A parameterised test's name contains a slash, as in Name/FatImage. Replacing it keeps
        // the scratch folder one level deep and separate for each drive kind.
        for (char& c : name)
            if (c == '/')
                c = '_';
        scratch = scratch_dir("resource_config_" + name);
        auto built = build_dir() / "LORVANE.EXE";
        ASSERT_TRUE(std::filesystem::exists(built)) << built;
        stock = host_bytes(built);
        if (GetParam() == DriveKind::HostFolder) {
            std::filesystem::create_directories(scratch / "c" / "LORVANE");
            std::filesystem::copy_file(built, scratch / "c" / "LORVANE" / "LORVANE.EXE");
            pc.add_network_drive('C', scratch / "c");
        } else {
            image = scratch / "c.img";
            // mkfs.fat counts in blocks of 1024 bytes, so this makes a 2 MB image. The folder must
            // exist before mcopy can fill it, and -m keeps the built file's time instead of
            // stamping the copy with the present.
            ASSERT_EQ(run_command(TOOLS + "mkfs.fat -C '" + image.string() + "' 2048"), 0);
            ASSERT_EQ(run_command(TOOLS + "mmd -i '" + image.string() + "' ::/LORVANE && " + TOOLS + "mcopy -m -i '" +
                                  image.string() + "' '" + built.string() + "' ::/LORVANE/LORVANE.EXE"),
                      0);
            auto device = dos::ImageFileDevice::open(image);
            ASSERT_TRUE(device.has_value());
            pc.add_fixed_disk('C', *device);
        }
        // DOS stamps what it writes with a day long after the file was made, so a write that
        // failed to put the old date back would show.
        pc.set_clock(dos::DosDateTime{.year = 2031, .month = 7, .day = 9, .hour = 10, .minute = 30});
        library = resources::load_library_module();
        ASSERT_GE(library, kernel::LOAD_FIRST_HANDLE);
    }

    // The modules are released before the heap is counted, so what is left can only be memory a
    // call failed to free. fsck.fat runs with -n, which reports damage to the image without
    // repairing it.
    void TearDown() override {
        kernel::reset_modules();
        EXPECT_TRUE(kernel::local_heap_check());
        EXPECT_EQ(kernel::local_heap_stats().used_blocks, 0) << "scratch memory was kept";
        user::set_mouse(user::Mouse::Present);
        if (!image.empty()) {
            std::string report;
            EXPECT_EQ(run_command(TOOLS + "fsck.fat -n '" + image.string() + "'", &report), 0) << report;
        }
    }

    // The library file as it is on C: now.
    std::vector<uint8_t> library_file() {
        if (GetParam() == DriveKind::HostFolder)
            return host_bytes(scratch / "c" / "LORVANE" / "LORVANE.EXE");
        // The FAT case fetches the file with mtools, so the check does not rely on the DOS code
        // under test. The old copy is removed first, or a failed fetch could pass off an earlier
        // state as the present one.
        auto out = scratch / "out.exe";
        std::filesystem::remove(out);
        EXPECT_EQ(
            run_command(TOOLS + "mcopy -i '" + image.string() + "' ::/LORVANE/LORVANE.EXE '" + out.string() + "'"), 0);
        return host_bytes(out);
    }

    WORD access(WORD id, void* buffer, WORD offset, WORD count, WORD write) {
        return LVACCESSRESOURCECONF(library, id, RESOURCE_TYPE_CONFIG, buffer, offset, count, write);
    }

    dos::Pc pc;
    // This must be declared after pc: members are destroyed in reverse order, so the scope ends
    // while the PC it refers to still exists.
    dos::ScopedPc use{pc};
    std::filesystem::path scratch, image;
    std::vector<uint8_t> stock;
    HINSTANCE library = 0;
};

TEST_P(ResourceConfig, StockLibraryReadsOptionsZeroAndThreePrograms) {
    BYTE* options = core::library_option_bytes();
    // The fill value is not zero, so the zeros expected below must have come from the file.
    std::memset(options, 0x55, OPTION_BYTE_COUNT);
    EXPECT_EQ(LVACCESSLIBRARYOPTIONS(0), 1);
    EXPECT_EQ(std::vector<BYTE>(options, options + OPTION_BYTE_COUNT), std::vector<BYTE>({0, 0, 0}));

    uint8_t block[2 + 12] = {};
    // The resource starts with a 16-bit size, followed by names that each have a length byte in
    // front. The 14 bytes read here cover the size, the 11 and the first name.
    ASSERT_EQ(access(CONFIG_ID_BLOCKS, block, 0, sizeof block, 0), 1);
    EXPECT_EQ(ByteReader(block).u16le(0), 41) << "application block size";
    EXPECT_EQ(block[2], 11);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block + 3), 11), "CLIPBRD.EXE");
    // An offset counts from the start of the resource.
    uint8_t second[12] = {};
    // The offset is 15: 2 for the size, 1 for the length byte, 11 for the name and 1 for the byte
    // after it. It lands on the second entry's length byte.
    ASSERT_EQ(access(CONFIG_ID_BLOCKS, second, 2 + 1 + 11 + 1, sizeof second, 0), 1);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(second + 1), 11), "CONTROL.EXE");
    EXPECT_EQ(library_file(), stock) << "reading changes nothing";
}

TEST_P(ResourceConfig, WrittenOptionsComeBackAndTheFileKeepsItsDate) {
    const DWORD stamp = dos_stamp(resources::LIBRARY_DOS_PATH);
    BYTE* options = core::library_option_bytes();
    options[OPTION_EMULATION] = 4;
    options[OPTION_RUN] = RUN_CREATE_NEW | RUN_AS_ICON;
    options[OPTION_SPARE] = 9;
    ASSERT_EQ(LVACCESSLIBRARYOPTIONS(1), 1);
    EXPECT_EQ(dos_stamp(resources::LIBRARY_DOS_PATH), stamp);

    std::memset(options, 0, OPTION_BYTE_COUNT);
    ASSERT_EQ(LVACCESSLIBRARYOPTIONS(0), 1);
    EXPECT_EQ(std::vector<BYTE>(options, options + OPTION_BYTE_COUNT), std::vector<BYTE>({4, 3, 9}));

    // Exactly the three bytes changed in the file; the 13 fill bytes and everything else kept.
    std::vector<uint8_t> now = library_file();
    ASSERT_EQ(now.size(), stock.size());
    size_t changed = 0, first = 0;
    // The stock options are all 0 and the new ones all differ from 0, so each must count as a
    // change. The counter is raised only where bytes differ, and its old value of 0 marks the
    // first such offset.
    for (size_t i = 0; i < now.size(); ++i)
        if (now[i] != stock[i] && changed++ == 0)
            first = i;
    EXPECT_EQ(changed, 3u);
    EXPECT_EQ(std::vector<uint8_t>(now.begin() + first, now.begin() + first + 3), std::vector<uint8_t>({4, 3, 9}));
}

TEST_P(ResourceConfig, WithoutAMouseTheIconOptionIsCleared) {
    user::set_mouse(user::Mouse::Absent);
    BYTE* options = core::library_option_bytes();
    options[OPTION_EMULATION] = 2;
    options[OPTION_RUN] = RUN_CREATE_NEW | RUN_AS_ICON;
    ASSERT_EQ(LVACCESSLIBRARYOPTIONS(1), 1);
    EXPECT_EQ(options[OPTION_RUN], RUN_CREATE_NEW) << "cleared in memory after the write";
    uint8_t stored[3] = {};
    ASSERT_EQ(access(CONFIG_ID_OPTIONS, stored, 0, 3, 0), 1);
    EXPECT_EQ(stored[OPTION_RUN], RUN_CREATE_NEW | RUN_AS_ICON) << "the file keeps what was written";

    // Both bytes are cleared so that the read has to supply them. Emulation comes back as stored,
    // which shows that a missing mouse affects the icon bit alone.
    options[OPTION_RUN] = 0;
    options[OPTION_EMULATION] = 0;
    ASSERT_EQ(LVACCESSLIBRARYOPTIONS(0), 1);
    EXPECT_EQ(options[OPTION_RUN], RUN_CREATE_NEW);
    EXPECT_EQ(options[OPTION_EMULATION], 2);
    user::set_mouse(user::Mouse::Present);
    ASSERT_EQ(LVACCESSLIBRARYOPTIONS(0), 1);
    EXPECT_EQ(options[OPTION_RUN], RUN_CREATE_NEW | RUN_AS_ICON) << "with a mouse the option stays";
}

TEST_P(ResourceConfig, LongerWriteLengthensTheFileAndReadsBack) {
    const DWORD stamp = dos_stamp(resources::LIBRARY_DOS_PATH);
    std::vector<uint8_t> blocks(DECLARED_BLOCKS_LENGTH + 300);
    // 13 is odd, so the pattern repeats only after 256 bytes, and data stored or read at a
    // slightly wrong offset would not match.
    for (size_t i = 0; i < blocks.size(); ++i)
        blocks[i] = static_cast<uint8_t>(i * 13 + 1);
    ASSERT_EQ(access(CONFIG_ID_BLOCKS, blocks.data(), 0, static_cast<WORD>(blocks.size()), 1), 1);
    std::vector<uint8_t> now = library_file();
    EXPECT_GT(now.size(), stock.size());
    EXPECT_EQ(dos_stamp(resources::LIBRARY_DOS_PATH), stamp);

    std::vector<uint8_t> back(blocks.size());
    ASSERT_EQ(access(CONFIG_ID_BLOCKS, back.data(), 0, static_cast<WORD>(back.size()), 0), 1);
    EXPECT_EQ(back, blocks);
    // The tail past the declared length, read at an offset.
    std::vector<uint8_t> tail(100);
    // This reads bytes 1062 to 1161 of the 1212 written, all of them beyond the declared 912.
    ASSERT_EQ(access(CONFIG_ID_BLOCKS, tail.data(), DECLARED_BLOCKS_LENGTH + 150, 100, 0), 1);
    EXPECT_TRUE(std::equal(tail.begin(), tail.end(), blocks.begin() + DECLARED_BLOCKS_LENGTH + 150));
    // The options before the blocks were not touched.
    uint8_t options[3] = {7, 7, 7};
    ASSERT_EQ(access(CONFIG_ID_OPTIONS, options, 0, 3, 0), 1);
    EXPECT_EQ(std::vector<uint8_t>(options, options + 3), std::vector<uint8_t>({0, 0, 0}));
}

TEST_P(ResourceConfig, FailuresReturnZeroAndLeaveTheBufferAlone) {
    const uint8_t untouched[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    uint8_t buffer[8];
    // The call is made while the arguments are evaluated, so the buffer already shows its effect
    // when compared. It is refilled afterwards to keep one failure from spoiling the next check.
    auto expect_refused = [&](const char* why, WORD result) {
        SCOPED_TRACE(why);
        EXPECT_EQ(result, 0);
        EXPECT_EQ(std::memcmp(buffer, untouched, sizeof buffer), 0);
        std::memcpy(buffer, untouched, sizeof buffer);
    };
    std::memcpy(buffer, untouched, sizeof buffer);
    expect_refused("no such id", access(7, buffer, 0, 8, 0));
    expect_refused("no such type", LVACCESSRESOURCECONF(library, CONFIG_ID_OPTIONS, 1001, buffer, 0, 8, 0));
    expect_refused("not a loaded module", LVACCESSRESOURCECONF(0x7777, CONFIG_ID_OPTIONS, 1000, buffer, 0, 8, 0));
    // The value does not fit 16 bits. Cutting it down would give 2, so it has to be refused before
    // any such narrowing.
    expect_refused("a name that is not an id", LVACCESSRESOURCECONF(library, 0x10002, 1000, buffer, 0, 8, 0));
    expect_refused("past the end of the file", access(CONFIG_ID_BLOCKS, buffer, DECLARED_BLOCKS_LENGTH + 100, 8, 0));
    kernel::local_heap_fail_after(1);
    expect_refused("no scratch memory", access(CONFIG_ID_OPTIONS, buffer, 0, 3, 0));
    EXPECT_EQ(library_file(), stock);

    // Module 0 means the library itself.
    EXPECT_EQ(LVACCESSRESOURCECONF(0, CONFIG_ID_OPTIONS, 1000, buffer, 0, 3, 0), 1);
    EXPECT_EQ(std::vector<uint8_t>(buffer, buffer + 3), std::vector<uint8_t>({0, 0, 0}));
}

INSTANTIATE_TEST_SUITE_P(Drives, ResourceConfig, ::testing::Values(DriveKind::HostFolder, DriveKind::FatImage),
                         [](const auto& info) {
                             return std::string(info.param == DriveKind::HostFolder ? "HostFolder" : "FatImage");
                         });

}  // namespace
}  // namespace lv::test
