/*
 * Builds FAT disk images in memory, then reads or breaks their structures byte by byte. Two ways
 * lead to the same bytes: files and folders go through a volume mounted on the device, while FAT
 * entries, directory offsets and damage are worked out on the raw image. The raw side parses the
 * boot sector anew on each call, so it needs a readable one. The with_ methods return the disk
 * itself for chaining, and steps that fail throw through broken().
 */
#include "tests/support/tiny_disk.h"

#include "platform/byte_io.h"
#include "platform/dos/dos_name.h"
#include "platform/dos/fat_format.h"
#include "platform/dos/fat_layout.h"
#include "platform/dos/fat_volume.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace lv::test {
using namespace lv::dos;

namespace {

// The added backslash flushes the last piece, and empty pieces are dropped, so leading, doubled or
// trailing separators add nothing: "DOCS\\A.TXT" gives two parts and "" gives none. A piece that
// canonical_name turns down is kept as typed.
VolumePath split(const std::string& path) {
    VolumePath parts;
    std::string piece;
    for (char c : path + "\\") {
        if (c == '\\' || c == '/') {
            if (!piece.empty())
                parts.push_back(canonical_name(piece).value_or(piece));
            piece.clear();
        } else {
            piece += c;
        }
    }
    return parts;
}

[[noreturn]] void broken(const std::string& what) { throw std::runtime_error("TinyDisk: " + what); }

FatGeometry geometry_of(const std::vector<uint8_t>& bytes) {
    // Only the first 512 bytes are parsed, so the image must hold at least that many. The sector
    // count comes from the image length: 360 KB gives 720.
    auto g = read_fat_geometry(std::span<const uint8_t>(bytes).first(512), 512,
                               static_cast<uint32_t>(bytes.size() / 512));
    if (!g)
        broken("not a FAT image");
    return *g;
}

}  // namespace

TinyDisk TinyDisk::floppy(uint32_t size_kb, const std::string& label) {
    auto format = diskette_format(size_kb);
    if (!format)
        broken("no diskette of that size");
    auto device = std::make_shared<MemoryDevice>(std::vector<uint8_t>(size_kb * 1024, 0));
    if (!format_volume(*device, *format, label))
        broken("format failed");
    return TinyDisk(device);
}

TinyDisk TinyDisk::fixed(uint32_t size_kb, const std::string& label) {
    auto format = fixed_disk_format(size_kb);
    if (!format)
        broken("no fixed disk of that size");
    auto device = std::make_shared<MemoryDevice>(std::vector<uint8_t>(static_cast<size_t>(size_kb) * 1024, 0));
    if (!format_volume(*device, *format, label))
        broken("format failed");
    return TinyDisk(device);
}

Result<std::shared_ptr<Volume>> TinyDisk::volume() const {
    // The clock handed to the mount stands still at noon on 15 June 1995, so time stamps do not
    // vary with the host's clock.
    return mount_fat(m_device, [] { return std::make_pair(pack_time(12, 0, 0), pack_date(1995, 6, 15)); });
}

TinyDisk& TinyDisk::with_folder(const std::string& path) {
    auto vol = volume();
    if (!vol)
        broken("cannot mount");
    VolumePath parts = split(path);
    // Works from the shortest prefix up, so each parent exists before its child: A, then A\B, then
    // A\B\C. Prefixes already present are skipped.
    for (size_t i = 1; i <= parts.size(); ++i) {
        VolumePath prefix(parts.begin(), parts.begin() + static_cast<long>(i));
        if (!(*vol)->stat(prefix))
            if (!(*vol)->make_directory(prefix))
                broken("cannot make " + path);
    }
    return *this;
}

TinyDisk& TinyDisk::with_file(const std::string& path, const std::string& content, uint8_t attributes) {
    VolumePath parts = split(path);
    if (parts.size() > 1) {
        std::string parent;
        for (size_t i = 0; i + 1 < parts.size(); ++i)
            parent += (i ? "\\" : "") + parts[i];
        with_folder(parent);
    }
    // Mounted after with_folder is done with its own mount, so this volume starts from an image
    // that already holds the parent folders.
    auto vol = volume();
    if (!vol)
        broken("cannot mount");
    auto file = (*vol)->create(parts, 0);
    if (!file)
        broken("cannot create " + path);
    auto n = (*file)->write(0,
                            std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(content.data()), content.size()));
    if (!n || *n != content.size())
        broken("cannot write " + path);
    (void)(*file)->commit();
    // Lets go of the open file before its directory entry is changed through the volume.
    file->reset();
    // Zero leaves the attributes that create gave. Other values get the archive bit added, so
    // read-only 0x01 becomes 0x21.
    if (attributes)
        if (!(*vol)->set_attributes(parts, static_cast<uint8_t>(attributes | ATTR_ARCHIVE)))
            broken("cannot set attributes of " + path);
    return *this;
}

bool TinyDisk::fat16() const { return geometry_of(bytes()).fat16; }

// Reads the first FAT copy only.
uint16_t TinyDisk::fat_entry(uint16_t cluster) const {
    FatGeometry g = geometry_of(bytes());
    ByteReader in(bytes());
    size_t fat = static_cast<size_t>(g.reserved_sectors) * g.bytes_per_sector;
    if (g.fat16)
        return in.u16le(fat + cluster * 2u);
    // Two 12-bit entries share three bytes. Cluster 4 starts at byte 6 and takes the low 12 bits
    // of the word there; cluster 5 starts at byte 7 and takes the high 12 bits.
    uint16_t word = in.u16le(fat + cluster * 3u / 2);
    return (cluster & 1) ? static_cast<uint16_t>(word >> 4) : static_cast<uint16_t>(word & 0x0FFF);
}

TinyDisk& TinyDisk::with_fat_entry(uint16_t cluster, uint16_t value) {
    FatGeometry g = geometry_of(bytes());
    for (uint32_t copy = 0; copy < g.fat_count; ++copy) {
        size_t fat = (static_cast<size_t>(g.reserved_sectors) + copy * g.sectors_per_fat) * g.bytes_per_sector;
        ByteWriter out(bytes());
        ByteReader in(bytes());
        if (g.fat16) {
            out.u16le(fat + cluster * 2u, value);
        } else {
            size_t at = fat + cluster * 3u / 2;
            // The word also holds four bits of the neighbouring entry, which must survive. With
            // 0xABCD on disk and value 0x123, an odd cluster gives 0x123D and an even one 0xA123.
            uint16_t word = in.u16le(at);
            word = (cluster & 1) ? static_cast<uint16_t>((word & 0x000F) | (value << 4))
                                 : static_cast<uint16_t>((word & 0xF000) | (value & 0x0FFF));
            out.u16le(at, word);
        }
    }
    return *this;
}

// The links go into consecutive FAT entries and are not followed: first 5 with {6, 7, 0xFFF} on
// FAT12 makes the chain 5, 6, 7, end.
TinyDisk& TinyDisk::with_chain(uint16_t first, const std::vector<uint16_t>& links) {
    for (size_t i = 0; i < links.size(); ++i)
        with_fat_entry(static_cast<uint16_t>(first + i), links[i]);
    return *this;
}

// Walks the directory entries by hand (raw bytes), so that damage can be placed on purpose.
size_t TinyDisk::entry_offset(const std::string& path) const {
    FatGeometry g = geometry_of(bytes());
    ByteReader in(bytes());
    VolumePath parts = split(path);
    // 0 stands for the root folder, which has a fixed area of its own instead of a cluster chain.
    uint16_t folder = 0;
    for (size_t i = 0; i < parts.size(); ++i) {
        FcbName wanted = to_fcb_name(parts[i]);
        std::vector<size_t> offsets;
        if (folder == 0) {
            for (uint32_t e = 0; e < g.root_entries; ++e)
                offsets.push_back(static_cast<size_t>(g.root_start) * 512 + e * 32);
        } else {
            // A link outside 2 to last_cluster() ends the walk, which covers both the free mark 0
            // and the end-of-chain marks.
            for (uint16_t c = folder; c >= 2 && c <= g.last_cluster(); c = fat_entry(c))
                for (uint32_t e = 0; e < g.cluster_bytes() / 32; ++e)
                    offsets.push_back(static_cast<size_t>(g.cluster_sector(c)) * 512 + e * 32);
        }
        bool found = false;
        for (size_t off : offsets) {
            // A first byte of 0 means that this entry and those after it were never used.
            if (in.u8(off) == 0)
                break;
            // Compares the raw 11-byte name field. A deleted entry has its first byte overwritten,
            // so it does not match its old name.
            if (std::memcmp(bytes().data() + off, wanted.data(), 11) != 0)
                continue;
            if (i + 1 == parts.size())
                return off;
            folder = in.u16le(off + fat::DIR_FIRST_CLUSTER);
            found = true;
            break;
        }
        if (!found)
            broken("no entry " + path);
    }
    // Reached only when the path has no parts; otherwise the loop has returned or thrown.
    broken("no entry " + path);
}

uint16_t TinyDisk::first_cluster(const std::string& path) const {
    return ByteReader(bytes()).u16le(entry_offset(path) + fat::DIR_FIRST_CLUSTER);
}

TinyDisk& TinyDisk::with_damage(Damage damage, const std::string& path, const std::string& other) {
    FatGeometry g = damage == Damage::ZeroBootFields || damage == Damage::TruncatedImage ? FatGeometry{}
                                                                                         : geometry_of(bytes());
    // The chain walks below stop at exactly this value, not at the other end-of-chain marks FAT
    // allows.
    uint16_t eoc = g.fat16 ? 0xFFFF : 0x0FFF;
    switch (damage) {
    // The boot sector lies in the half that stays and still describes the full size.
    case Damage::TruncatedImage: bytes().resize(bytes().size() / 2); break;
    case Damage::ZeroBootFields: {
        ByteWriter out(bytes());
        out.u16le(fat::BPB_BYTES_PER_SECTOR, 0);
        out.u8(fat::BPB_SECTORS_PER_CLUSTER, 0);
        out.u16le(fat::BPB_SECTORS_PER_FAT, 0);
        break;
    }
    case Damage::LoopingChain: {
        uint16_t c = first_cluster(path), last = c;
        // The guard exceeds the 65536 values a 16-bit link can have, so it cuts no sound chain
        // short but still ends a looping one. The file needs at least one cluster; with exactly
        // one, that cluster ends up linking to itself.
        for (int guard = 0; guard < 70000 && fat_entry(last) != eoc; ++guard)
            last = fat_entry(last);
        with_fat_entry(last, c);
        break;
    }
    case Damage::CrossLinked: {
        uint16_t c = first_cluster(path), last = c;
        for (int guard = 0; guard < 70000 && fat_entry(last) != eoc; ++guard)
            last = fat_entry(last);
        with_fat_entry(last, first_cluster(other));
        break;
    }
    case Damage::EntryOutside:
        ByteWriter(bytes()).u16le(entry_offset(path) + fat::DIR_FIRST_CLUSTER,
                                  static_cast<uint16_t>(g.last_cluster() + 5));
        break;
    case Damage::ChainIntoFree: {
        uint16_t c = first_cluster(path);
        // Takes the volume's highest cluster and leaves its own entry alone, so the test must keep
        // that cluster unused for the link to end in a free one.
        uint16_t free_cluster = static_cast<uint16_t>(g.last_cluster());
        with_fat_entry(c, free_cluster);
        break;
    }
    }
    (void)eoc;
    return *this;
}

void TinyDisk::save(const std::filesystem::path& path) const {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes().data()), static_cast<std::streamsize>(bytes().size()));
}

std::vector<uint8_t> read_host_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    // The {} is the end-of-stream iterator. A file that cannot be opened gives an empty vector,
    // not an error.
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

}  // namespace lv::test
