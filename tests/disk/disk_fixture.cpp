/*
 * Builds FAT volumes for the disk tests and checks what those tests leave behind. One path makes
 * an image file with mkfs.fat in the test's scratch folder, fills it through mtools and opens it
 * as a block device. The other, RawVolume, computes a layout, writes the boot sector and FATs into
 * a byte vector and serves that as a memory device. DiskTest clears the drive types and the local
 * heap before a test and checks the heap after it.
 */
#include "tests/disk/disk_fixture.h"

#include <fstream>

#include "disk/drives.h"
#include "platform/byte_io.h"
#include "platform/kernel/local_heap.h"
#include "tests/support/test_paths.h"

namespace lv::test {

std::filesystem::path test_scratch() {
    // Needs a running test: gtest returns null here outside one, for example during suite-wide
    // set-up.
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    std::string name = std::string("disk_") + info->test_suite_name() + "_" + info->name();
    // Parameterised tests carry '/' in their names, which would otherwise turn the name into
    // nested folders.
    for (char& c : name)
        if (c == '/')
            c = '_';
    // Made afresh at a test's first call, kept for the rest of the test (a passed test's
    // scratch root is removed when it ends, so a repeated run of it makes the folder again).
    static std::string made_for;
    if (name == made_for && std::filesystem::exists(scratch_root() / name))
        return scratch_root() / name;
    made_for = name;
    return scratch_dir(name);
}

bool run_tool(const std::string& command) {
    std::string output;
    int status = run_command(command, &output);
    // EXPECT records the failure but lets the test go on, so a caller that cannot continue must
    // look at the returned bool.
    EXPECT_EQ(status, 0) << command << "\n" << output;
    return status == 0;
}

std::filesystem::path make_fat_image(const std::string& name, unsigned kilobytes, const std::string& options) {
    auto image = test_scratch() / name;
    // mkfs.fat -C creates the file itself and refuses an existing one, so an image left under this
    // name has to go first.
    std::filesystem::remove(image);
    run_tool(std::string(LV_MKFS_FAT) + " -C --invariant " + options + " '" + image.string() + "' " +
             std::to_string(kilobytes));
    return image;
}

bool mtools(const std::string& command, const std::filesystem::path& image, const std::string& arguments) {
    // `arguments` goes into the command line as it stands, so callers quote their own paths, as
    // put_file does.
    return run_tool("MTOOLS_SKIP_CHECK=1 MTOOLS_NO_VFAT=1 " + command + " -i '" + image.string() + "' " + arguments);
}

bool put_file(const std::filesystem::path& image, const std::string& dos_path, size_t size) {
    auto host = image.parent_path() / "put_file.tmp";
    {
        // The inner block closes the stream, so all bytes are on disk before mcopy reads the file.
        // The pattern repeats every 23 bytes, which does not divide 512: the second 512-byte
        // sector starts with 'G', not 'A', so swapped neighbours show up.
        std::ofstream out(host, std::ios::binary | std::ios::trunc);
        for (size_t i = 0; i < size; ++i)
            out.put(static_cast<char>('A' + i % 23));
    }
    return mtools(LV_MCOPY, image, "-o '" + host.string() + "' '" + dos_path + "'");
}

bool put_files(const std::filesystem::path& image, const std::string& dos_folder, const std::vector<std::string>& names,
               size_t size) {
    auto folder = image.parent_path() / "put_files.tmp";
    // Files from an earlier call are cleared, so the folder holds just this call's names.
    std::filesystem::remove_all(folder);
    std::filesystem::create_directories(folder);
    std::string sources;
    for (const std::string& name : names) {
        std::ofstream out(folder / name, std::ios::binary);
        for (size_t i = 0; i < size; ++i)
            out.put(static_cast<char>('a' + i % 19));
        sources += " '" + (folder / name).string() + "'";
    }
    return mtools(LV_MCOPY, image, "-o" + sources + " '" + dos_folder + "'");
}

std::string mdir(const std::filesystem::path& image, const std::string& dos_path) {
    std::string output;
    int status = run_command(
        "MTOOLS_SKIP_CHECK=1 " + std::string(LV_MDIR) + " -i '" + image.string() + "' '" + dos_path + "'", &output);
    EXPECT_EQ(status, 0) << output;
    return output;
}

bool fsck_clean(const std::filesystem::path& image, std::string* report) {
    std::string output;
    // With -n the image is not changed. Unlike run_tool, a non-zero status adds no test failure,
    // so a test may expect a damaged volume.
    int status = run_command(std::string(LV_FSCK_FAT) + " -n '" + image.string() + "'", &output);
    if (report)
        *report = output;
    return status == 0;
}

std::shared_ptr<dos::BlockDevice> open_image(const std::filesystem::path& image) {
    auto device = dos::ImageFileDevice::open(image);
    EXPECT_TRUE(device.has_value()) << image;
    // The failure is already recorded; the caller gets a null pointer and must check it before
    // use.
    if (!device)
        return nullptr;
    return *device;
}

RawVolume::RawVolume(const Numbers& numbers) : m_numbers(numbers) {
    // `n` refers to the member, not the parameter, so the sizes worked out below are also what
    // numbers() reports.
    Numbers& n = m_numbers;
    if (n.sectors_per_fat == 0) {
        // Two more entries than clusters, because FAT entries 0 and 1 stand for no cluster. With
        // the defaults, 102 entries of 12 bits take 153 bytes, so one sector per FAT; the root
        // starts at sector 1 + 2 * 1 = 3, data at 4, and the volume has 104 sectors.
        uint32_t fat_bytes = n.fat16 ? (n.clusters + 2u) * 2 : ((n.clusters + 2u) * 3 + 1) / 2;
        n.sectors_per_fat = static_cast<uint16_t>((fat_bytes + n.bytes_per_sector - 1) / n.bytes_per_sector);
    }
    m_first_root = static_cast<uint16_t>(n.reserved_sectors + n.fat_count * n.sectors_per_fat);
    // The division rounds down, so `root_entries` should fill whole sectors: 16 entries of 32
    // bytes fill one of 512.
    m_first_data = static_cast<uint16_t>(m_first_root + n.root_entries * 32 / n.bytes_per_sector);
    if (n.total_sectors == 0)
        n.total_sectors = static_cast<uint16_t>(m_first_data + n.clusters * n.sectors_per_cluster);
    // Must come before the writes below, which go into this vector. The zero fill leaves the
    // clusters free and the root directory empty.
    m_bytes.assign(static_cast<size_t>(n.total_sectors) * n.bytes_per_sector, 0);
    ByteWriter boot(m_bytes);
    boot.u8(0, 0xEB);
    boot.u8(1, 0x3C);
    boot.u8(2, 0x90);
    boot.bytes(3, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>("RAWVOLUM"), 8));
    boot.u16le(11, n.bytes_per_sector);
    boot.u8(13, n.sectors_per_cluster);
    boot.u16le(14, n.reserved_sectors);
    boot.u8(16, n.fat_count);
    boot.u16le(17, n.root_entries);
    boot.u16le(19, n.total_sectors);
    boot.u8(21, n.media);
    boot.u16le(22, n.sectors_per_fat);
    boot.u16le(24, 18);
    boot.u16le(26, 2);
    boot.u16le(510, 0xAA55);
    // Entry 0 carries the media byte in its low bits. On a 12-bit volume set_fat keeps the low 12
    // bits, so 0xFFF8 is stored as 0xFF8.
    set_fat(0, static_cast<uint16_t>(0xFF00 | n.media));
    set_fat(1, 0xFFFF);
}

uint16_t RawVolume::cluster_sector(uint16_t cluster) const {
    // Data clusters are numbered from 2: with the defaults cluster 2 is sector 4 and cluster 5 is
    // sector 7. Values below 2 have no sector.
    return static_cast<uint16_t>((cluster - 2) * m_numbers.sectors_per_cluster + m_first_data);
}

void RawVolume::set_fat(uint16_t cluster, uint16_t value) {
    const Numbers& n = m_numbers;
    for (unsigned copy = 0; copy < n.fat_count; ++copy) {
        size_t fat = (static_cast<size_t>(n.reserved_sectors) + copy * n.sectors_per_fat) * n.bytes_per_sector;
        ByteWriter out(m_bytes);
        ByteReader in(m_bytes);
        if (n.fat16) {
            out.u16le(fat + cluster * 2u, value);
        } else {
            // Two 12-bit entries share three bytes, so each write keeps the neighbour's four bits.
            // Cluster 2 is the low 12 bits of the word at offset 3; cluster 3 is the high 12 bits
            // of the word at offset 4.
            size_t at = fat + cluster * 3u / 2;
            uint16_t word = in.u16le(at);
            if (cluster & 1)
                word = static_cast<uint16_t>((word & 0x000F) | ((value & 0x0FFF) << 4));
            else
                word = static_cast<uint16_t>((word & 0xF000) | (value & 0x0FFF));
            out.u16le(at, word);
        }
    }
}

void RawVolume::put_entry(uint16_t sector, unsigned index, const std::string& name11, uint8_t attributes,
                          uint16_t cluster) {
    size_t at = static_cast<size_t>(sector) * m_numbers.bytes_per_sector + index * 32u;
    ByteWriter out(m_bytes);
    std::string name = name11;
    // The name is the raw directory form, without a dot and with the extension from the ninth
    // character; shorter names are padded with spaces and longer ones cut. The size field at
    // offset 28 is left untouched, so it stays zero unless a test sets it through bytes().
    name.resize(11, ' ');
    out.bytes(at, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(name.data()), 11));
    out.u8(at + 11, attributes);
    out.u16le(at + 22, 0x6000);
    out.u16le(at + 24, 0x2821);
    out.u16le(at + 26, cluster);
}

std::vector<uint8_t> RawVolume::params() const {
    return std::vector<uint8_t>(m_bytes.begin() + 11, m_bytes.begin() + 28);
}

std::shared_ptr<dos::MemoryDevice> RawVolume::device() const {
    return std::make_shared<dos::MemoryDevice>(m_bytes, m_numbers.bytes_per_sector);
}

DiskTest::DiskTest() {
    // The members `pc` and `m_use` are built before this body runs, so the test's own PC is
    // already current here.
    lv::disk::forget_drive_types();
    lv::kernel::local_heap_reset();
}

DiskTest::~DiskTest() {
    // This runs after TearDown and after a derived fixture's members are gone, so memory they
    // release in time is not counted as kept.
    EXPECT_TRUE(lv::kernel::local_heap_check());
    EXPECT_EQ(lv::kernel::local_heap_stats().used_blocks, 0) << "a disk routine kept local memory";
    lv::disk::forget_drive_types();
}

}  // namespace lv::test
