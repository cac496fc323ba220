#pragma once
// Test set-up for the library's disk services: a simulated PC of its own per test, FAT images
// made by mkfs.fat and filled by mtools (outside tools, so what our code reads is what another
// implementation wrote), hand-made raw volumes for layouts the tools never make, and block
// devices that record or refuse reads.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/dos/block_device.h"
#include "platform/dos/pc.h"

namespace lv::test {

// A scratch folder named after the running test: emptied at the test's first call, then kept.
std::filesystem::path test_scratch();

// Runs `command` and fails the test (returning false) when it exits non-zero.
bool run_tool(const std::string& command);

// Makes a FAT image file of `kilobytes` KB with mkfs.fat and `options` (for example
// "-F 16 -n WORK"); fails the test when mkfs.fat does.
std::filesystem::path make_fat_image(const std::string& name, unsigned kilobytes, const std::string& options = "");

// Runs an mtools command ("mmd", "mcopy", ...) on `image`: `arguments` follow "-i IMAGE".
bool mtools(const std::string& command, const std::filesystem::path& image, const std::string& arguments);

// Puts a host file of `size` bytes (a repeating pattern) at `dos_path` ("::/DOCS/A.TXT").
bool put_file(const std::filesystem::path& image, const std::string& dos_path, size_t size);

// Puts files named `names` (upper-case 8.3) of `size` bytes each into the folder `dos_folder`
// ("::/DOCS") with one mcopy.
bool put_files(const std::filesystem::path& image, const std::string& dos_folder, const std::vector<std::string>& names,
               size_t size);

// The listing mdir gives of `dos_path`.
std::string mdir(const std::filesystem::path& image, const std::string& dos_path);

// fsck.fat -n on the image; true when it reports a clean volume. Its report goes to `report`.
bool fsck_clean(const std::filesystem::path& image, std::string* report = nullptr);

// Opens an image file as a block device (fails the test when it cannot).
std::shared_ptr<dos::BlockDevice> open_image(const std::filesystem::path& image);

// A device that passes everything to another and records which sectors were read.
class RecordingDevice final : public dos::BlockDevice {
public:
    explicit RecordingDevice(std::shared_ptr<dos::BlockDevice> inner) : m_inner(std::move(inner)) {}
    uint16_t sector_size() const override { return m_inner->sector_size(); }
    uint32_t sector_count() const override { return m_inner->sector_count(); }
    Result<void> read(uint32_t sector, std::span<uint8_t> out) override {
        m_reads.insert(sector);
        return m_inner->read(sector, out);
    }
    Result<void> write(uint32_t sector, std::span<const uint8_t> in) override { return m_inner->write(sector, in); }
    Result<void> flush() override { return m_inner->flush(); }
    const std::set<uint32_t>& reads() const { return m_reads; }
    void forget() { m_reads.clear(); }

private:
    std::shared_ptr<dos::BlockDevice> m_inner;
    std::set<uint32_t> m_reads;
};

// A disk whose every read fails with a read fault (a drive that reports critical errors).
class UnreadableDevice final : public dos::BlockDevice {
public:
    explicit UnreadableDevice(uint32_t sectors) : m_sectors(sectors) {}
    uint32_t sector_count() const override { return m_sectors; }
    Result<void> read(uint32_t, std::span<uint8_t>) override { return Error(DosError::ReadFault); }
    Result<void> write(uint32_t, std::span<const uint8_t>) override { return Error(DosError::WriteFault); }

private:
    uint32_t m_sectors;
};

// A FAT volume built byte by byte in memory: a boot sector with the given numbers, empty FATs,
// and whatever entries and sectors a test puts in. For layouts mkfs.fat will not make
// (4095 clusters with 12-bit entries) and for damage (looping chains).
class RawVolume {
public:
    struct Numbers {
        uint16_t bytes_per_sector = 512;
        uint8_t sectors_per_cluster = 1;
        uint16_t reserved_sectors = 1;
        uint8_t fat_count = 2;
        uint16_t root_entries = 16;
        uint16_t total_sectors = 0;  // 0: just enough for `clusters`
        uint8_t media = 0xF8;
        uint16_t sectors_per_fat = 0;  // 0: just enough for `clusters`
        uint16_t clusters = 100;
        bool fat16 = false;
    };
    explicit RawVolume(const Numbers& numbers);

    uint16_t first_root_sector() const { return m_first_root; }
    uint16_t first_data_sector() const { return m_first_data; }
    uint16_t cluster_sector(uint16_t cluster) const;
    const Numbers& numbers() const { return m_numbers; }

    // Sets FAT entry `cluster` to `value` in every FAT copy.
    void set_fat(uint16_t cluster, uint16_t value);
    // Writes a 32-byte directory entry at `index` of the directory starting at `sector`
    // (entries continue into the following sectors).
    void put_entry(uint16_t sector, unsigned index, const std::string& name11, uint8_t attributes, uint16_t cluster);
    std::vector<uint8_t>& bytes() { return m_bytes; }
    // The 17 parameter bytes of the boot sector (offsets 11 to 27).
    std::vector<uint8_t> params() const;
    std::shared_ptr<dos::MemoryDevice> device() const;

private:
    Numbers m_numbers;
    uint16_t m_first_root = 0;
    uint16_t m_first_data = 0;
    std::vector<uint8_t> m_bytes;
};

// Every disk test gets a PC of its own, made current, with an empty drive type table and a
// fresh local heap.
class DiskTest : public ::testing::Test {
protected:
    DiskTest();
    ~DiskTest() override;

    dos::Pc pc;

private:
    dos::ScopedPc m_use{pc};
};

}  // namespace lv::test
