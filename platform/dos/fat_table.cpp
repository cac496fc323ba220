// The FAT of a mounted volume, held in memory: entries, bounded chain walks, allocation and the
// write-through of dirty sectors to every FAT copy; and the boot-sector check.
#include "platform/dos/detail/fat_volume_state.h"

namespace lv::dos {
using namespace fat;

namespace {

bool power_of_two(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

}  // namespace

Result<FatGeometry> read_fat_geometry(std::span<const uint8_t> boot, uint16_t device_sector_size,
                                      uint32_t device_sectors) {
    ByteReader in(boot);
    FatGeometry g;
    g.bytes_per_sector = in.u16le(BPB_BYTES_PER_SECTOR);
    g.sectors_per_cluster = in.u8(BPB_SECTORS_PER_CLUSTER);
    g.reserved_sectors = in.u16le(BPB_RESERVED_SECTORS);
    g.fat_count = in.u8(BPB_FAT_COUNT);
    g.root_entries = in.u16le(BPB_ROOT_ENTRIES);
    uint16_t total16 = in.u16le(BPB_TOTAL_SECTORS_16);
    g.total_sectors = total16 ? total16 : in.u32le(BPB_TOTAL_SECTORS_32);
    g.media = in.u8(BPB_MEDIA);
    g.sectors_per_fat = in.u16le(BPB_SECTORS_PER_FAT);
    if (!in.ok() || g.bytes_per_sector != device_sector_size || !power_of_two(g.bytes_per_sector) ||
        g.bytes_per_sector < 512 || !power_of_two(g.sectors_per_cluster) || g.reserved_sectors == 0 ||
        g.fat_count < 1 || g.fat_count > 2 || g.root_entries == 0 || g.sectors_per_fat == 0 || g.total_sectors == 0 ||
        g.total_sectors > device_sectors || g.media < MEDIA_LOWEST)
        return Error(DosError::NotDosDisk);
    // The root folder fills whole sectors: a reader that rounds its size down (the library
    // does) and one that rounds it up would put the data area in different places.
    if (static_cast<uint32_t>(g.root_entries) * DIR_ENTRY_BYTES % g.bytes_per_sector != 0)
        return Error(DosError::NotDosDisk);
    g.root_start = g.reserved_sectors + static_cast<uint32_t>(g.fat_count) * g.sectors_per_fat;
    g.root_sectors = (static_cast<uint32_t>(g.root_entries) * DIR_ENTRY_BYTES + g.bytes_per_sector - 1) /
                     g.bytes_per_sector;
    g.data_start = g.root_start + g.root_sectors;
    if (g.data_start >= g.total_sectors)
        return Error(DosError::NotDosDisk);
    g.clusters = (g.total_sectors - g.data_start) / g.sectors_per_cluster;
    // Between the FAT tools' switch and the library's, one volume would be read with two widths.
    if (g.clusters == 0 || g.clusters > FAT16_MAX_CLUSTERS ||
        (g.clusters > FAT12_MAX_CLUSTERS && g.clusters <= LIBRARY_FAT12_MAX_CLUSTERS))
        return Error(DosError::NotDosDisk);
    g.fat16 = g.clusters > FAT12_MAX_CLUSTERS;
    uint64_t fat_bytes_needed = g.fat16 ? (g.clusters + 2) * 2ull : ((g.clusters + 2) * 3ull + 1) / 2;
    if (static_cast<uint64_t>(g.sectors_per_fat) * g.bytes_per_sector < fat_bytes_needed)
        return Error(DosError::NotDosDisk);
    return g;
}

// --- the FAT -------------------------------------------------------------------------------

Result<void> FatVolume::load() {
    const uint32_t bps = m_g.bytes_per_sector;
    m_fat = ZeroedTable<uint8_t>(static_cast<size_t>(m_g.sectors_per_fat) * bps);
    m_dirty.assign(m_g.sectors_per_fat, 0);
    m_dirty_from = m_dirty_to = 0;
    // The first copy in one request; sector by sector, from either copy, when that fails.
    if (!m_device->read_run(m_g.reserved_sectors, m_g.sectors_per_fat, m_fat)) {
        for (uint32_t s = 0; s < m_g.sectors_per_fat; ++s) {
            std::span<uint8_t> part(m_fat.data() + s * bps, bps);
            Result<void> got = Error(DosError::ReadFault);
            for (uint32_t copy = 0; copy < m_g.fat_count && !got; ++copy)
                got = read_sector(m_g.reserved_sectors + copy * m_g.sectors_per_fat + s, part);
            if (!got)
                return got;
        }
    }
    m_chains.clear();
    m_incoming = ZeroedTable<uint8_t>(m_g.last_cluster() + 1);
    m_free = 0;
    // Every entry once (this walk is most of a mount). A FAT16 entry is read in place, and
    // runs of free ones, most of a young volume, sixteen at a time.
    const uint32_t last = m_g.last_cluster();
    const uint8_t* fat = m_fat.data();
    for (uint32_t c = FIRST_CLUSTER; c <= last;) {
        if (m_g.fat16 && c % 16 == 0) {
            const uint32_t from = c;
            for (uint64_t words[4]; c + 15 <= last; c += 16) {
                std::memcpy(words, fat + static_cast<size_t>(c) * 2, sizeof words);
                if ((words[0] | words[1] | words[2] | words[3]) != 0)
                    break;
            }
            m_free += c - from;
            if (c > last)
                break;
        }
        uint16_t v = m_g.fat16 ? static_cast<uint16_t>(fat[c * 2] | (fat[c * 2 + 1] << 8)) : entry(c);
        if (v == 0)
            ++m_free;
        else if (v >= FIRST_CLUSTER && v <= last && m_incoming[v] < 2)
            ++m_incoming[v];
        ++c;
    }
    return {};
}

uint16_t FatVolume::entry(uint32_t n) const {
    if (m_g.fat16) {
        size_t at = static_cast<size_t>(n) * 2;
        return static_cast<uint16_t>(m_fat[at] | (m_fat[at + 1] << 8));
    }
    size_t at = static_cast<size_t>(n) * 3 / 2;
    uint16_t word = static_cast<uint16_t>(m_fat[at] | (m_fat[at + 1] << 8));
    return (n & 1) ? static_cast<uint16_t>(word >> 4) : static_cast<uint16_t>(word & 0x0FFF);
}

void FatVolume::set_entry(uint32_t n, uint16_t v) {
    ++m_fat_generation;
    uint16_t old = entry(n);
    if (is_link(old) && m_incoming[old] > 0)
        --m_incoming[old];
    if (is_link(v) && m_incoming[v] < 2)
        ++m_incoming[v];
    if (old == 0 && v != 0)
        --m_free;
    else if (old != 0 && v == 0)
        ++m_free;
    size_t at;
    if (m_g.fat16) {
        at = static_cast<size_t>(n) * 2;
        m_fat[at] = static_cast<uint8_t>(v);
        m_fat[at + 1] = static_cast<uint8_t>(v >> 8);
    } else {
        at = static_cast<size_t>(n) * 3 / 2;
        if (n & 1) {
            m_fat[at] = static_cast<uint8_t>((m_fat[at] & 0x0F) | ((v << 4) & 0xF0));
            m_fat[at + 1] = static_cast<uint8_t>(v >> 4);
        } else {
            m_fat[at] = static_cast<uint8_t>(v);
            m_fat[at + 1] = static_cast<uint8_t>((m_fat[at + 1] & 0xF0) | ((v >> 8) & 0x0F));
        }
    }
    const uint32_t first = at / m_g.bytes_per_sector;
    const uint32_t last = std::min<uint32_t>((at + 1) / m_g.bytes_per_sector,
                                             static_cast<uint32_t>(m_dirty.size()) - 1);
    m_dirty[first] = m_dirty[last] = 1;
    if (m_dirty_from == m_dirty_to) {
        m_dirty_from = first;
        m_dirty_to = last + 1;
    } else {
        m_dirty_from = std::min(m_dirty_from, first);
        m_dirty_to = std::max(m_dirty_to, last + 1);
    }
}

Result<std::vector<uint16_t>> FatVolume::chain(uint16_t first) const {
    std::vector<uint16_t> clusters;
    if (first == 0)
        return clusters;
    // A chain starts where no other chain points: otherwise two files share clusters.
    if (!is_link(first) || m_incoming[first] != 0)
        return Error(DosError::GeneralFailure);
    for (uint16_t c = first;;) {
        if (!is_link(c) || clusters.size() >= m_g.clusters || m_incoming[c] > 1)
            return Error(DosError::GeneralFailure);
        clusters.push_back(c);
        uint16_t next = entry(c);
        if (is_end(next))
            break;
        c = next;
    }
    return clusters;
}

Result<FatVolume::SizedChain> FatVolume::sized_chain(uint16_t first, uint32_t size) const {
    SizedChain out;
    if (first == 0)
        return out;
    // A chain starts where no other chain points: otherwise two files share clusters.
    if (!is_link(first) || m_incoming[first] != 0)
        return Error(DosError::GeneralFailure);
    const uint64_t needed = clusters_for(size);
    out.clusters.reserve(static_cast<size_t>(std::min<uint64_t>(needed, m_g.clusters)));
    uint16_t c = first;
    for (;;) {
        if (!is_link(c) || out.clusters.size() >= m_g.clusters || m_incoming[c] > 1)
            return Error(DosError::GeneralFailure);
        out.clusters.push_back(c);
        uint16_t next = entry(c);
        if (is_end(next))
            return out;
        c = next;
        if (out.clusters.size() == needed)
            break;
    }
    // Past the size, as DOS reads it: only what is plainly this file's own. A loop back into
    // the file meets a cluster linked twice, so the walk ends there too.
    out.unterminated = true;
    for (size_t guard = 0; guard < m_g.clusters && is_link(c) && m_incoming[c] == 1; ++guard) {
        uint16_t next = entry(c);
        if (!is_link(next) && !is_end(next))
            break;  // a free or bad cluster: not the file's
        out.tail.push_back(c);
        if (is_end(next))
            break;
        c = next;
    }
    return out;
}

Result<void> FatVolume::load_chain(FatFileState& f) const {
    if (!f.chain.empty() || f.first == 0)
        return {};
    const uint32_t needed = clusters_for(f.size);
    SizedChain c;
    const bool remembered = needed >= REMEMBERED_CHAIN;
    if (auto known = remembered ? m_chains.find(f.first) : m_chains.end();
        known != m_chains.end() && known->second.generation == m_fat_generation && known->second.count == needed) {
        c = known->second.chain;
    } else {
        auto walked = sized_chain(f.first, f.size);
        if (!walked)
            return Error(walked.error());
        c = std::move(*walked);
        if (remembered) {
            if (m_chains.size() >= 256)
                m_chains.clear();
            m_chains[f.first] = KnownChain{m_fat_generation, needed, c};
        }
    }
    f.chain = std::move(c.clusters);
    f.tail = std::move(c.tail);
    f.unterminated = c.unterminated;
    return {};
}

void FatVolume::remember_chain(const FatFileState& f) const {
    if (f.first == 0 || f.chain.size() < REMEMBERED_CHAIN || f.unterminated)
        return;
    if (m_chains.size() >= 256)
        m_chains.clear();
    m_chains[f.first] = KnownChain{m_fat_generation, static_cast<uint32_t>(f.chain.size()),
                                   SizedChain{f.chain, {}, false}};
}

Result<void> FatVolume::trim_tail(std::vector<uint16_t>& tail) {
    if (tail.empty())
        return {};
    std::vector<uint8_t> in_tail(m_g.last_cluster() + 1, 0), seen(m_g.last_cluster() + 1, 0);
    for (uint16_t c : tail)
        in_tail[c] = 1;
    size_t keep = tail.size();
    std::vector<uint16_t> folders{0};
    while (!folders.empty()) {
        uint16_t folder = folders.back();
        folders.pop_back();
        auto slots = read_slots(folder);
        if (!slots)
            return Error(slots.error());
        for (const FatSlot& slot : *slots) {
            uint16_t c = slot.first_cluster();
            if (!slot.live() || slot.is_label() || slot.first() == '.' || !is_link(c))
                continue;
            if (in_tail[c])
                keep = std::min<size_t>(keep, std::find(tail.begin(), tail.end(), c) - tail.begin());
            if ((slot.attributes() & ATTR_DIRECTORY) && !seen[c] && !in_tail[c]) {
                seen[c] = 1;
                folders.push_back(c);
            }
        }
    }
    tail.resize(keep);
    return {};
}

Result<void> FatVolume::drop_tail(FatFileState& f) {
    if (!f.unterminated || f.chain.empty())
        return {};
    if (auto trimmed = trim_tail(f.tail); !trimmed)
        return trimmed;
    set_entry(f.chain.back(), eoc());
    free_clusters(f.tail);
    f.tail.clear();
    f.unterminated = false;
    f.pending = true;
    remember_chain(f);
    return {};
}

size_t FatVolume::allocate(uint32_t count, uint16_t after, std::vector<uint16_t>& got) {
    const size_t base = got.size();
    got.reserve(base + std::min(count, m_free));
    uint32_t scanned = 0;
    uint32_t c = m_hint;
    // Each cluster is looked at once, so the ones taken are linked only after the scan.
    while (got.size() - base < count && got.size() - base < m_free && scanned < m_g.clusters) {
        if (c < FIRST_CLUSTER || c > m_g.last_cluster())
            c = FIRST_CLUSTER;
        // A free cluster that a chain still links to (past some file's size, left by a cut
        // write) is not taken: it would join the new chain to that one.
        if (entry(c) == 0 && m_incoming[c] == 0)
            got.push_back(static_cast<uint16_t>(c));
        ++c;
        ++scanned;
    }
    m_hint = c;
    for (size_t i = base; i < got.size(); ++i)
        set_entry(got[i], i + 1 < got.size() ? got[i + 1] : eoc());
    if (after != 0 && got.size() > base)
        set_entry(after, got[base]);
    return got.size() - base;
}

void FatVolume::free_clusters(std::span<const uint16_t> clusters) {
    for (uint16_t c : clusters)
        set_entry(c, 0);
    if (!clusters.empty())
        m_hint = std::min<uint32_t>(m_hint, clusters[0]);
}

Result<void> FatVolume::flush_fat() {
    const uint32_t bps = m_g.bytes_per_sector;
    Result<void> result;
    bool all_written = true;
    for (uint32_t s = m_dirty_from; s < m_dirty_to;) {
        if (!m_dirty[s]) {
            ++s;
            continue;
        }
        // A run of dirty sectors in one request; every copy gets the same bytes, so the copies
        // never differ once the run is through.
        uint32_t run = 1;
        while (s + run < m_dirty_to && m_dirty[s + run])
            ++run;
        std::span<const uint8_t> part(m_fat.data() + static_cast<size_t>(s) * bps, static_cast<size_t>(run) * bps);
        bool all = true;
        for (uint32_t copy = 0; copy < m_g.fat_count; ++copy) {
            auto done = write_run(m_g.reserved_sectors + copy * m_g.sectors_per_fat + s, run, part);
            if (!done && result)
                result = done;
            all = all && done;
        }
        // A run that did not reach every copy stays to be written again: an entry written after
        // a later flush must never name clusters that a copy of the FAT lacks.
        if (all)
            std::fill(m_dirty.begin() + s, m_dirty.begin() + s + run, 0);
        all_written = all_written && all;
        s += run;
    }
    if (all_written)
        m_dirty_from = m_dirty_to = 0;
    return result;
}

std::shared_ptr<BlockDevice> fat_partition_of(std::shared_ptr<BlockDevice> disk) {
    if (!disk)
        return disk;
    std::vector<uint8_t> sector(disk->sector_size());
    if (!disk->read(0, sector))
        return disk;
    if (read_fat_geometry(sector, disk->sector_size(), disk->sector_count()))
        return disk;
    ByteReader mbr(sector);
    if (mbr.u8(BOOT_SIGNATURE) != 0x55 || mbr.u8(BOOT_SIGNATURE + 1) != 0xAA)
        return disk;
    // Four 16-byte partition entries from offset 446: type at 4, first sector at 8, count at 12.
    for (size_t entry = 446; entry < 510; entry += 16) {
        uint8_t type = mbr.u8(entry + 4);
        uint32_t first = mbr.u32le(entry + 8), count = mbr.u32le(entry + 12);
        if (type != 0x01 && type != 0x04 && type != 0x06 && type != 0x0E)
            continue;
        if (first == 0 || count == 0 || first >= disk->sector_count() || count > disk->sector_count() - first)
            continue;
        auto part = std::make_shared<OffsetDevice>(disk, first, count);
        std::vector<uint8_t> boot(disk->sector_size());
        if (part->read(0, boot) && read_fat_geometry(boot, part->sector_size(), part->sector_count()))
            return part;
    }
    return disk;
}

}  // namespace lv::dos
