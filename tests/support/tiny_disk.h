#pragma once
// Small FAT disks built in code for tests: a blank diskette or fixed disk from our formatter,
// then files, folders, raw FAT chains and named kinds of damage added on top.
//
//     auto disk = TinyDisk::floppy(360).with_file("DOCS\\A.TXT", "hello").with_damage(Damage::LoopingChain, "DOCS\\A.TXT");
//     pc.add_fixed_disk('C', disk.device());
#include "platform/dos/block_device.h"
#include "platform/dos/volume.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace lv::test {

enum class Damage {
    TruncatedImage,  // the image loses its second half
    ZeroBootFields,  // bytes per sector, sectors per cluster and sectors per FAT are 0
    LoopingChain,    // the file's last cluster links back to its first
    CrossLinked,     // the file's chain runs into the first cluster of `other`
    EntryOutside,    // the file's entry points at a cluster past the volume
    ChainIntoFree,   // the file's first cluster links to a free cluster
};

class TinyDisk {
public:
    // A blank diskette of a standard size (160 ... 1440 KB).
    static TinyDisk floppy(uint32_t size_kb, const std::string& label = "");
    static TinyDisk floppy_360k() { return floppy(360); }
    // A blank fixed disk of `size_kb` (FAT16 from about 2 MB up).
    static TinyDisk fixed(uint32_t size_kb, const std::string& label = "");

    // Adds a file (folders on the way are made); `attributes` are set afterwards.
    TinyDisk& with_file(const std::string& path, const std::string& content, uint8_t attributes = 0);
    TinyDisk& with_folder(const std::string& path);
    // Overwrites FAT entries from `first` on with `links` (both copies).
    TinyDisk& with_chain(uint16_t first, const std::vector<uint16_t>& links);
    TinyDisk& with_fat_entry(uint16_t cluster, uint16_t value);
    TinyDisk& with_damage(Damage damage, const std::string& path = "", const std::string& other = "");

    // The disk as a device for Pc::add_fixed_disk / insert_diskette (shared, so writes show).
    std::shared_ptr<lv::dos::MemoryDevice> device() const { return m_device; }
    std::vector<uint8_t>& bytes() const { return m_device->bytes(); }
    // A fresh mount of the disk as it is now.
    lv::Result<std::shared_ptr<lv::dos::Volume>> volume() const;
    // The first cluster and the byte offset of a path's directory entry in the image.
    uint16_t first_cluster(const std::string& path) const;
    size_t entry_offset(const std::string& path) const;
    uint16_t fat_entry(uint16_t cluster) const;
    bool fat16() const;
    // Writes the image to a host file (for fsck.fat and mtools).
    void save(const std::filesystem::path& path) const;

private:
    explicit TinyDisk(std::shared_ptr<lv::dos::MemoryDevice> device) : m_device(std::move(device)) {}
    std::shared_ptr<lv::dos::MemoryDevice> m_device;
};

// Reads an image file into a TinyDisk-independent byte vector.
std::vector<uint8_t> read_host_file(const std::filesystem::path& path);

}  // namespace lv::test
