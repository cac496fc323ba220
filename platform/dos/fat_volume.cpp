#include "platform/dos/fat_volume.h"

#include "platform/byte_io.h"
#include "platform/dos/dos_name.h"
#include "platform/dos/fat_layout.h"

#include <algorithm>
#include <cstring>
#include <map>

namespace lv::dos {
using namespace fat;

namespace {

bool power_of_two(uint32_t v) { return v != 0 && (v & (v - 1)) == 0; }

// Where a directory entry lives: its sector and byte offset there.
struct DirLoc {
    uint32_t sector = 0;
    uint16_t offset = 0;
    bool operator<(const DirLoc& o) const { return sector != o.sector ? sector < o.sector : offset < o.offset; }
    bool operator==(const DirLoc& o) const { return sector == o.sector && offset == o.offset; }
};

// One 32-byte slot of a directory.
struct Slot {
    uint32_t index = 0;
    DirLoc loc;
    std::array<uint8_t, DIR_ENTRY_BYTES> raw{};

    uint8_t first() const { return raw[0]; }
    uint8_t attributes() const { return raw[DIR_ATTRIBUTES]; }
    bool live() const { return first() != DIR_END && first() != DIR_DELETED && attributes() != ATTR_LONG_NAME; }
    bool is_label() const { return live() && (attributes() & ATTR_VOLUME); }
    FcbName fcb() const {
        FcbName f;
        std::memcpy(f.data(), raw.data(), f.size());
        if (static_cast<uint8_t>(f[0]) == DIR_E5_NAME)
            f[0] = static_cast<char>(0xE5);
        return f;
    }
    uint16_t first_cluster() const { return ByteReader(raw).u16le(DIR_FIRST_CLUSTER); }
    DirEntryInfo info() const {
        ByteReader in(raw);
        DirEntryInfo e;
        FcbName f = fcb();
        if (f[0] == '.') {
            e.name = f[1] == '.' ? ".." : ".";
        } else {
            e.name = from_fcb_name(f);
        }
        e.attributes = attributes();
        e.time = in.u16le(DIR_TIME);
        e.date = in.u16le(DIR_DATE);
        e.size = (e.attributes & (ATTR_DIRECTORY | ATTR_VOLUME)) ? 0 : in.u32le(DIR_SIZE);
        return e;
    }
};

bool same_name(const FcbName& a, const FcbName& b) {
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'a' && x <= 'z')
            x = static_cast<char>(x - 'a' + 'A');
        if (y >= 'a' && y <= 'z')
            y = static_cast<char>(y - 'a' + 'A');
        if (x != y)
            return false;
    }
    return true;
}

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
        g.fat_count < 1 || g.fat_count > 2 || g.root_entries == 0 || g.sectors_per_fat == 0 ||
        g.total_sectors == 0 || g.total_sectors > device_sectors)
        return Error(DosError::NotDosDisk);
    g.root_start = g.reserved_sectors + static_cast<uint32_t>(g.fat_count) * g.sectors_per_fat;
    g.root_sectors = (static_cast<uint32_t>(g.root_entries) * DIR_ENTRY_BYTES + g.bytes_per_sector - 1) / g.bytes_per_sector;
    g.data_start = g.root_start + g.root_sectors;
    if (g.data_start >= g.total_sectors)
        return Error(DosError::NotDosDisk);
    g.clusters = (g.total_sectors - g.data_start) / g.sectors_per_cluster;
    if (g.clusters == 0 || g.clusters > FAT16_MAX_CLUSTERS)
        return Error(DosError::NotDosDisk);
    g.fat16 = g.clusters > FAT12_MAX_CLUSTERS;
    uint64_t fat_bytes_needed = g.fat16 ? (g.clusters + 2) * 2ull : ((g.clusters + 2) * 3ull + 1) / 2;
    if (static_cast<uint64_t>(g.sectors_per_fat) * g.bytes_per_sector < fat_bytes_needed)
        return Error(DosError::NotDosDisk);
    return g;
}

class FatVolume;

// What every handle of one open file shares: its entry's place, first cluster, size, stamp
// and chain.
struct FileState {
    DirLoc loc;
    uint16_t first = 0;
    uint32_t size = 0;
    uint16_t time = 0, date = 0;
    uint8_t attributes = 0;
    std::vector<uint16_t> chain;
    // The chain is longer than the size needs: what follows the size may be another file's
    // clusters (a cross-link) or clusters a cut-off write had linked. Reading is safe; writing,
    // cutting and deleting are refused.
    bool overlong = false;
};

class FatVolume final : public Volume, public std::enable_shared_from_this<FatVolume> {
public:
    FatVolume(std::shared_ptr<BlockDevice> device, FatGeometry g, FatClock clock)
        : m_device(std::move(device)), m_g(g), m_clock(std::move(clock)) {}

    Result<void> load();

    Result<DirEntryInfo> stat(const VolumePath& path) override;
    Result<std::unique_ptr<FileObject>> open(const VolumePath& path, Access access) override;
    Result<std::unique_ptr<FileObject>> create(const VolumePath& path, uint8_t attributes) override;
    Result<void> remove(const VolumePath& path) override;
    Result<void> make_directory(const VolumePath& path) override;
    Result<void> remove_directory(const VolumePath& path) override;
    Result<void> rename(const VolumePath& from, const VolumePath& to) override;
    Result<void> set_attributes(const VolumePath& path, uint8_t attributes) override;
    Result<uint32_t> folder_key(const VolumePath& path) override;
    Result<std::optional<DirEntryInfo>> entry_at(uint32_t key, uint16_t& index) override;
    Result<SpaceInfo> space() override;
    Result<std::string> label() override;
    Result<void> set_label(const std::string& label) override;
    Result<void> flush() override;
    Result<void> reload() override;

    // --- used by FatFile ---
    Result<uint32_t> read_file(FileState& f, uint32_t offset, std::span<uint8_t> out);
    Result<uint32_t> write_file(FileState& f, uint32_t offset, std::span<const uint8_t> in);
    Result<void> resize_file(FileState& f, uint32_t size);
    Result<void> write_entry(const FileState& f);
    // How many whole sectors from byte `pos` of the file (sector-aligned) lie one after another
    // on the disk, within `bytes`; at least 1.
    uint32_t run_length(const FileState& f, uint32_t pos, uint32_t bytes) const;
    void forget(const DirLoc& loc) { m_open.erase(loc); }

private:
    struct Found {
        Slot slot;           // the entry (unset for the root)
        uint16_t folder = 0; // the cluster of the folder that holds it (0 = root)
        bool root = false;
    };

    uint16_t entry(uint32_t n) const;
    void set_entry(uint32_t n, uint16_t v);
    bool is_end(uint16_t v) const { return m_g.fat16 ? v >= 0xFFF8 : v >= 0x0FF8; }
    bool is_link(uint16_t v) const { return v >= FIRST_CLUSTER && v <= m_g.last_cluster(); }
    uint16_t eoc() const { return m_g.fat16 ? FAT16_EOC : FAT12_EOC; }
    Result<std::vector<uint16_t>> chain(uint16_t first) const;
    // The chain of a file; with Strict, refused (GeneralFailure) when longer than the size needs.
    enum class ChainCheck { Strict, Lenient };
    Result<std::vector<uint16_t>> file_chain(uint16_t first, uint32_t size, ChainCheck check) const;
    Result<void> load_chain(FileState& f) const;
    // Takes up to `count` free clusters, linked after `after` (0: a new chain); fewer when the
    // disk is full. Only the FAT in memory changes until flush_fat().
    std::vector<uint16_t> allocate(uint32_t count, uint16_t after);
    void free_clusters(std::span<const uint16_t> clusters);
    Result<void> flush_fat();

    Result<void> read_sector(uint32_t s, std::span<uint8_t> out) { return m_device->read(s, out); }
    Result<void> write_sector(uint32_t s, std::span<const uint8_t> in) { return m_device->write(s, in); }
    Result<std::vector<uint32_t>> folder_sectors(uint16_t folder);
    // The slots of a folder up to (not including) its end mark; `end` gets the end mark's slot
    // when there is one.
    Result<std::vector<Slot>> read_slots(uint16_t folder, std::optional<Slot>* end = nullptr);
    Result<void> write_slot(const Slot& slot);
    Result<Found> lookup(const VolumePath& path);
    Result<uint16_t> folder_cluster(const VolumePath& path);
    // A slot for a new entry in `folder`: a deleted one, the end mark, or the first slot of a
    // new cluster added to a subfolder. AccessDenied when the root is full, DiskFull when no
    // cluster is free.
    Result<Slot> free_slot(uint16_t folder);
    Result<void> check_new_name(uint16_t folder, const std::string& name);
    std::pair<uint16_t, uint16_t> now() const { return m_clock ? m_clock() : std::make_pair<uint16_t, uint16_t>(0, 0x21); }
    std::shared_ptr<FileState> state_for(const Slot& slot);
    bool is_open(const DirLoc& loc) const {
        auto it = m_open.find(loc);
        return it != m_open.end() && !it->second.expired();
    }

    std::shared_ptr<BlockDevice> m_device;
    FatGeometry m_g;
    FatClock m_clock;
    std::vector<uint8_t> m_fat;
    std::vector<uint8_t> m_dirty;     // per FAT sector
    std::vector<uint8_t> m_incoming;  // how many FAT links point at each cluster (saturates at 2)
    uint32_t m_free = 0;
    uint32_t m_hint = FIRST_CLUSTER;
    std::map<DirLoc, std::weak_ptr<FileState>> m_open;
};

class FatFile final : public FileObject {
public:
    FatFile(std::shared_ptr<FatVolume> volume, std::shared_ptr<FileState> state)
        : m_volume(std::move(volume)), m_state(std::move(state)) {}
    ~FatFile() override {
        if (m_state.use_count() == 1)
            m_volume->forget(m_state->loc);
    }
    Result<uint32_t> read(uint32_t offset, std::span<uint8_t> out) override { return m_volume->read_file(*m_state, offset, out); }
    Result<uint32_t> write(uint32_t offset, std::span<const uint8_t> in) override { return m_volume->write_file(*m_state, offset, in); }
    Result<void> resize(uint32_t size) override { return m_volume->resize_file(*m_state, size); }
    uint32_t size() const override { return m_state->size; }
    uint16_t time() const override { return m_state->time; }
    uint16_t date() const override { return m_state->date; }
    Result<void> set_datetime(uint16_t time, uint16_t date) override {
        m_state->time = time;
        m_state->date = date;
        return m_volume->write_entry(*m_state);
    }
    Result<void> commit() override {
        auto done = m_volume->write_entry(*m_state);
        if (!done)
            return done;
        return m_volume->flush();
    }

private:
    std::shared_ptr<FatVolume> m_volume;
    std::shared_ptr<FileState> m_state;
};

// --- the FAT -------------------------------------------------------------------------------

Result<void> FatVolume::load() {
    const uint32_t bps = m_g.bytes_per_sector;
    m_fat.assign(static_cast<size_t>(m_g.sectors_per_fat) * bps, 0);
    m_dirty.assign(m_g.sectors_per_fat, 0);
    for (uint32_t s = 0; s < m_g.sectors_per_fat; ++s) {
        std::span<uint8_t> part(m_fat.data() + s * bps, bps);
        Result<void> got = Error(DosError::ReadFault);
        for (uint32_t copy = 0; copy < m_g.fat_count && !got; ++copy)
            got = read_sector(m_g.reserved_sectors + copy * m_g.sectors_per_fat + s, part);
        if (!got)
            return got;
    }
    m_incoming.assign(m_g.last_cluster() + 1, 0);
    m_free = 0;
    for (uint32_t c = FIRST_CLUSTER; c <= m_g.last_cluster(); ++c) {
        uint16_t v = entry(c);
        if (v == 0)
            ++m_free;
        else if (is_link(v) && m_incoming[v] < 2)
            ++m_incoming[v];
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
    m_dirty[at / m_g.bytes_per_sector] = 1;
    if ((at + 1) / m_g.bytes_per_sector < m_dirty.size())
        m_dirty[(at + 1) / m_g.bytes_per_sector] = 1;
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

Result<std::vector<uint16_t>> FatVolume::file_chain(uint16_t first, uint32_t size, ChainCheck check) const {
    auto c = chain(first);
    if (!c)
        return c;
    uint64_t needed = (static_cast<uint64_t>(size) + m_g.cluster_bytes() - 1) / m_g.cluster_bytes();
    if (check == ChainCheck::Strict && c->size() > std::max<uint64_t>(needed, 1))
        return Error(DosError::GeneralFailure);
    return c;
}

Result<void> FatVolume::load_chain(FileState& f) const {
    if (!f.chain.empty() || f.first == 0)
        return {};
    auto c = file_chain(f.first, f.size, ChainCheck::Lenient);
    if (!c)
        return Error(c.error());
    uint64_t needed = (static_cast<uint64_t>(f.size) + m_g.cluster_bytes() - 1) / m_g.cluster_bytes();
    f.overlong = c->size() > std::max<uint64_t>(needed, 1);
    f.chain = std::move(*c);
    return {};
}

std::vector<uint16_t> FatVolume::allocate(uint32_t count, uint16_t after) {
    std::vector<uint16_t> got;
    uint32_t scanned = 0;
    uint32_t c = m_hint;
    while (got.size() < count && m_free > 0 && scanned < m_g.clusters) {
        if (c < FIRST_CLUSTER || c > m_g.last_cluster())
            c = FIRST_CLUSTER;
        if (entry(c) == 0) {
            set_entry(c, eoc());
            got.push_back(static_cast<uint16_t>(c));
        }
        ++c;
        ++scanned;
    }
    m_hint = c;
    for (size_t i = 0; i + 1 < got.size(); ++i)
        set_entry(got[i], got[i + 1]);
    if (after != 0 && !got.empty())
        set_entry(after, got[0]);
    return got;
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
    for (uint32_t s = 0; s < m_dirty.size(); ++s) {
        if (!m_dirty[s])
            continue;
        std::span<const uint8_t> part(m_fat.data() + s * bps, bps);
        // Every copy gets the same bytes, so the copies never differ.
        for (uint32_t copy = 0; copy < m_g.fat_count; ++copy) {
            auto done = write_sector(m_g.reserved_sectors + copy * m_g.sectors_per_fat + s, part);
            if (!done && result)
                result = done;
        }
        m_dirty[s] = 0;
    }
    return result;
}

// --- directories -------------------------------------------------------------------------

Result<std::vector<uint32_t>> FatVolume::folder_sectors(uint16_t folder) {
    std::vector<uint32_t> sectors;
    if (folder == 0) {
        for (uint32_t s = 0; s < m_g.root_sectors; ++s)
            sectors.push_back(m_g.root_start + s);
        return sectors;
    }
    auto clusters = chain(folder);
    if (!clusters)
        return Error(clusters.error());
    for (uint16_t c : *clusters)
        for (uint32_t s = 0; s < m_g.sectors_per_cluster; ++s)
            sectors.push_back(m_g.cluster_sector(c) + s);
    return sectors;
}

Result<std::vector<Slot>> FatVolume::read_slots(uint16_t folder, std::optional<Slot>* end) {
    auto sectors = folder_sectors(folder);
    if (!sectors)
        return Error(sectors.error());
    std::vector<Slot> slots;
    std::vector<uint8_t> buffer(m_g.bytes_per_sector);
    const uint32_t per_sector = m_g.bytes_per_sector / DIR_ENTRY_BYTES;
    const uint32_t limit = folder == 0 ? m_g.root_entries : 0xFFFFFFFFu;
    uint32_t index = 0;
    for (uint32_t s : *sectors) {
        auto got = read_sector(s, buffer);
        if (!got)
            return Error(got.error());
        for (uint32_t i = 0; i < per_sector && index < limit; ++i, ++index) {
            Slot slot;
            slot.index = index;
            slot.loc = DirLoc{s, static_cast<uint16_t>(i * DIR_ENTRY_BYTES)};
            std::memcpy(slot.raw.data(), buffer.data() + i * DIR_ENTRY_BYTES, DIR_ENTRY_BYTES);
            if (slot.first() == DIR_END) {
                if (end)
                    *end = slot;
                return slots;
            }
            slots.push_back(slot);
        }
    }
    return slots;
}

Result<void> FatVolume::write_slot(const Slot& slot) {
    std::vector<uint8_t> buffer(m_g.bytes_per_sector);
    auto got = read_sector(slot.loc.sector, buffer);
    if (!got)
        return got;
    std::memcpy(buffer.data() + slot.loc.offset, slot.raw.data(), DIR_ENTRY_BYTES);
    return write_sector(slot.loc.sector, buffer);
}

Result<FatVolume::Found> FatVolume::lookup(const VolumePath& path) {
    Found found;
    found.root = path.empty();
    uint16_t folder = 0;
    for (size_t i = 0; i < path.size(); ++i) {
        bool last = i + 1 == path.size();
        auto slots = read_slots(folder);
        if (!slots)
            return Error(slots.error());
        FcbName wanted = to_fcb_name(path[i]);
        auto it = std::find_if(slots->begin(), slots->end(),
                               [&](const Slot& s) { return s.live() && !s.is_label() && same_name(s.fcb(), wanted); });
        if (it == slots->end())
            return Error(last ? DosError::FileNotFound : DosError::PathNotFound);
        if (last) {
            found.slot = *it;
            found.folder = folder;
            return found;
        }
        if (!(it->attributes() & ATTR_DIRECTORY))
            return Error(DosError::PathNotFound);
        folder = it->first_cluster();
        if (!is_link(folder))
            return Error(DosError::GeneralFailure);  // a subfolder always has a cluster
    }
    return found;
}

Result<uint16_t> FatVolume::folder_cluster(const VolumePath& path) {
    auto found = lookup(path);
    if (!found)
        return Error(found.error() == DosError::FileNotFound ? DosError::PathNotFound : found.error());
    if (found->root)
        return static_cast<uint16_t>(0);
    if (!(found->slot.attributes() & ATTR_DIRECTORY))
        return Error(DosError::PathNotFound);
    uint16_t cluster = found->slot.first_cluster();
    if (!is_link(cluster))
        return Error(DosError::GeneralFailure);
    return cluster;
}

Result<Slot> FatVolume::free_slot(uint16_t folder) {
    std::optional<Slot> end;
    auto slots = read_slots(folder, &end);
    if (!slots)
        return Error(slots.error());
    for (const Slot& s : *slots)
        if (s.first() == DIR_DELETED)
            return s;
    if (end)
        return *end;
    if (folder == 0)
        return Error(DosError::AccessDenied);  // the root directory is full
    auto clusters = chain(folder);
    if (!clusters)
        return Error(clusters.error());
    if (clusters->size() * static_cast<uint64_t>(m_g.cluster_bytes()) / DIR_ENTRY_BYTES >= 0xFFFF)
        return Error(DosError::AccessDenied);  // as many entries as a search can count
    auto added = allocate(1, clusters->back());
    if (added.empty())
        return Error(DosError::DiskFull);
    std::vector<uint8_t> zeros(m_g.bytes_per_sector, 0);
    for (uint32_t s = 0; s < m_g.sectors_per_cluster; ++s) {
        auto done = write_sector(m_g.cluster_sector(added[0]) + s, zeros);
        if (!done) {
            free_clusters(added);
            set_entry(clusters->back(), eoc());
            return Error(done.error());
        }
    }
    auto linked = flush_fat();
    if (!linked)
        return Error(linked.error());
    Slot slot;
    slot.index = static_cast<uint32_t>(slots->size());
    slot.loc = DirLoc{m_g.cluster_sector(added[0]), 0};
    return slot;
}

Result<void> FatVolume::check_new_name(uint16_t folder, const std::string& name) {
    auto slots = read_slots(folder);
    if (!slots)
        return Error(slots.error());
    FcbName wanted = to_fcb_name(name);
    for (const Slot& s : *slots)
        if (s.live() && !s.is_label() && same_name(s.fcb(), wanted))
            return Error(DosError::AccessDenied);
    return {};
}

std::shared_ptr<FileState> FatVolume::state_for(const Slot& slot) {
    auto it = m_open.find(slot.loc);
    if (it != m_open.end())
        if (auto state = it->second.lock())
            return state;
    auto state = std::make_shared<FileState>();
    ByteReader in(slot.raw);
    state->loc = slot.loc;
    state->first = slot.first_cluster();
    state->size = in.u32le(DIR_SIZE);
    state->time = in.u16le(DIR_TIME);
    state->date = in.u16le(DIR_DATE);
    state->attributes = slot.attributes();
    m_open[slot.loc] = state;
    return state;
}

Slot make_entry(const Slot& where, const FcbName& name, uint8_t attributes, uint16_t time, uint16_t date,
                uint16_t cluster, uint32_t size) {
    Slot s = where;
    s.raw.fill(0);
    std::memcpy(s.raw.data(), name.data(), name.size());
    if (s.raw[0] == DIR_DELETED)
        s.raw[0] = DIR_E5_NAME;
    ByteWriter w(s.raw);
    w.u8(DIR_ATTRIBUTES, attributes);
    w.u16le(DIR_TIME, time);
    w.u16le(DIR_DATE, date);
    w.u16le(DIR_FIRST_CLUSTER, cluster);
    w.u32le(DIR_SIZE, size);
    return s;
}

// --- files -----------------------------------------------------------------------------------

Result<void> FatVolume::write_entry(const FileState& f) {
    std::vector<uint8_t> buffer(m_g.bytes_per_sector);
    auto got = read_sector(f.loc.sector, buffer);
    if (!got)
        return got;
    ByteWriter w(std::span<uint8_t>(buffer).subspan(f.loc.offset, DIR_ENTRY_BYTES));
    w.u8(DIR_ATTRIBUTES, f.attributes);
    w.u16le(DIR_TIME, f.time);
    w.u16le(DIR_DATE, f.date);
    w.u16le(DIR_FIRST_CLUSTER, f.first);
    w.u32le(DIR_SIZE, f.size);
    return write_sector(f.loc.sector, buffer);
}

uint32_t FatVolume::run_length(const FileState& f, uint32_t pos, uint32_t bytes) const {
    const uint32_t cb = m_g.cluster_bytes(), bps = m_g.bytes_per_sector;
    uint32_t sectors = std::max<uint32_t>(bytes / bps, 1);
    size_t index = pos / cb;
    uint32_t run = std::min(sectors, (cb - pos % cb) / bps);
    while (run < sectors && index + 1 < f.chain.size() && f.chain[index + 1] == f.chain[index] + 1) {
        ++index;
        run = std::min(sectors, run + m_g.sectors_per_cluster);
    }
    return run;
}

Result<uint32_t> FatVolume::read_file(FileState& f, uint32_t offset, std::span<uint8_t> out) {
    if (offset >= f.size || out.empty())
        return 0u;
    uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(out.size(), f.size - offset));
    if (auto loaded = load_chain(f); !loaded)
        return Error(loaded.error());
    const uint32_t cb = m_g.cluster_bytes(), bps = m_g.bytes_per_sector;
    // The size must not claim more than the chain holds.
    if ((static_cast<uint64_t>(offset) + n + cb - 1) / cb > f.chain.size())
        return Error(DosError::GeneralFailure);
    std::vector<uint8_t> sector(bps);
    uint32_t done = 0;
    while (done < n) {
        uint32_t pos = offset + done;
        uint32_t s = m_g.cluster_sector(f.chain[pos / cb]) + (pos % cb) / bps;
        uint32_t in_sector = pos % bps;
        uint32_t take = std::min(bps - in_sector, n - done);
        if (in_sector == 0 && take == bps) {
            // Whole sectors: as long a run of consecutive sectors as the chain allows.
            uint32_t run = run_length(f, pos, n - done);
            auto got = m_device->read_run(s, run, out.subspan(done, static_cast<size_t>(run) * bps));
            if (!got)
                return Error(got.error());
            take = run * bps;
        } else {
            auto got = read_sector(s, sector);
            if (!got)
                return Error(got.error());
            std::memcpy(out.data() + done, sector.data() + in_sector, take);
        }
        done += take;
    }
    return n;
}

Result<uint32_t> FatVolume::write_file(FileState& f, uint32_t offset, std::span<const uint8_t> in) {
    if (in.empty())
        return 0u;
    if (auto loaded = load_chain(f); !loaded)
        return Error(loaded.error());
    if (f.overlong)
        return Error(DosError::GeneralFailure);
    if (offset > f.size) {
        // The gap between the old end and the write reads as zeros.
        std::vector<uint8_t> zeros(std::min<uint32_t>(offset - f.size, 32768), 0);
        while (f.size < offset) {
            uint32_t piece = std::min<uint32_t>(offset - f.size, static_cast<uint32_t>(zeros.size()));
            auto n = write_file(f, f.size, std::span<const uint8_t>(zeros).first(piece));
            if (!n)
                return n;
            if (*n < piece)
                return Error(DosError::DiskFull);
        }
    }
    const uint32_t cb = m_g.cluster_bytes(), bps = m_g.bytes_per_sector;
    uint64_t end = std::min<uint64_t>(static_cast<uint64_t>(offset) + in.size(), 0xFFFFFFFFull);
    uint64_t needed = (end + cb - 1) / cb;
    if (needed > f.chain.size()) {
        auto added = allocate(static_cast<uint32_t>(needed - f.chain.size()), f.chain.empty() ? 0 : f.chain.back());
        if (f.chain.empty() && !added.empty())
            f.first = added[0];
        f.chain.insert(f.chain.end(), added.begin(), added.end());
        end = std::min<uint64_t>(end, static_cast<uint64_t>(f.chain.size()) * cb);
    }
    if (end <= offset) {
        (void)flush_fat();
        return Error(DosError::DiskFull);
    }
    uint32_t n = static_cast<uint32_t>(end - offset);
    std::vector<uint8_t> sector(bps);
    uint32_t done = 0;
    Result<void> failure;
    while (done < n) {
        uint32_t pos = offset + done;
        uint32_t s = m_g.cluster_sector(f.chain[pos / cb]) + (pos % cb) / bps;
        uint32_t in_sector = pos % bps;
        uint32_t take = std::min(bps - in_sector, n - done);
        Result<void> wrote;
        if (in_sector == 0 && take == bps) {
            uint32_t run = run_length(f, pos, n - done);
            wrote = m_device->write_run(s, run, in.subspan(done, static_cast<size_t>(run) * bps));
            take = run * bps;
        } else {
            // Part of a sector: keep what is there unless the sector lies wholly past the end.
            if (pos - in_sector < f.size) {
                wrote = read_sector(s, sector);
            } else {
                std::fill(sector.begin(), sector.end(), 0);
            }
            if (wrote) {
                std::memcpy(sector.data() + in_sector, in.data() + done, take);
                wrote = write_sector(s, sector);
            }
        }
        if (!wrote) {
            failure = wrote;
            break;
        }
        done += take;
    }
    f.size = std::max(f.size, offset + done);
    f.attributes |= ATTR_ARCHIVE;
    auto linked = flush_fat();
    auto recorded = write_entry(f);
    if (!failure)
        return done > 0 ? Result<uint32_t>(done) : Result<uint32_t>(Error(failure.error()));
    if (!linked)
        return Error(linked.error());
    if (!recorded)
        return Error(recorded.error());
    return done;
}

Result<void> FatVolume::resize_file(FileState& f, uint32_t size) {
    if (auto loaded = load_chain(f); !loaded)
        return Error(loaded.error());
    if (f.overlong)
        return Error(DosError::GeneralFailure);
    if (size > f.size) {
        // Extending: zeros up to the new end, as a write past the end makes.
        std::vector<uint8_t> none;
        uint32_t target = size;
        std::vector<uint8_t> zeros(std::min<uint32_t>(target - f.size, 32768), 0);
        while (f.size < target) {
            uint32_t piece = std::min<uint32_t>(target - f.size, static_cast<uint32_t>(zeros.size()));
            auto n = write_file(f, f.size, std::span<const uint8_t>(zeros).first(piece));
            if (!n)
                return Error(n.error());
            if (*n < piece)
                return Error(DosError::DiskFull);
        }
        return {};
    }
    if (auto loaded = load_chain(f); !loaded)
        return Error(loaded.error());
    const uint32_t cb = m_g.cluster_bytes();
    size_t keep = (static_cast<uint64_t>(size) + cb - 1) / cb;
    std::vector<uint16_t> cut;
    if (keep < f.chain.size()) {
        cut.assign(f.chain.begin() + static_cast<long>(keep), f.chain.end());
        f.chain.resize(keep);
        if (keep == 0)
            f.first = 0;
    }
    f.size = size;
    f.attributes |= ATTR_ARCHIVE;
    // The entry first: a failure after it leaves lost clusters, never a size beyond the chain.
    auto recorded = write_entry(f);
    if (!recorded)
        return recorded;
    if (!cut.empty()) {
        if (!f.chain.empty())
            set_entry(f.chain.back(), eoc());
        free_clusters(cut);
    }
    return flush_fat();
}

// --- the Volume interface ------------------------------------------------------------------

Result<DirEntryInfo> FatVolume::stat(const VolumePath& path) {
    auto found = lookup(path);
    if (!found)
        return Error(found.error());
    if (found->root) {
        DirEntryInfo root;
        root.attributes = ATTR_DIRECTORY;
        return root;
    }
    return found->slot.info();
}

Result<std::unique_ptr<FileObject>> FatVolume::open(const VolumePath& path, Access access) {
    auto found = lookup(path);
    if (!found)
        return Error(found.error());
    if (found->root || (found->slot.attributes() & (ATTR_DIRECTORY | ATTR_VOLUME)))
        return Error(DosError::AccessDenied);
    auto state = state_for(found->slot);
    if (auto loaded = load_chain(*state); !loaded)
        return Error(loaded.error());
    if (state->overlong && access != Access::Read)
        return Error(DosError::GeneralFailure);
    return std::unique_ptr<FileObject>(new FatFile(shared_from_this(), state));
}

Result<std::unique_ptr<FileObject>> FatVolume::create(const VolumePath& path, uint8_t attributes) {
    if (path.empty())
        return Error(DosError::AccessDenied);
    VolumePath parent(path.begin(), path.end() - 1);
    auto folder = folder_cluster(parent);
    if (!folder)
        return Error(folder.error());
    auto [time, date] = now();
    auto found = lookup(path);
    if (found) {
        uint8_t attr = found->slot.attributes();
        if (attr & (ATTR_DIRECTORY | ATTR_VOLUME | ATTR_READ_ONLY))
            return Error(DosError::AccessDenied);
        auto state = state_for(found->slot);
        auto truncated = resize_file(*state, 0);
        if (!truncated)
            return Error(truncated.error());
        state->attributes = static_cast<uint8_t>((attributes & ATTR_CHANGEABLE) | ATTR_ARCHIVE);
        state->time = time;
        state->date = date;
        auto recorded = write_entry(*state);
        if (!recorded)
            return Error(recorded.error());
        return std::unique_ptr<FileObject>(new FatFile(shared_from_this(), state));
    }
    if (found.error() != DosError::FileNotFound)
        return Error(found.error());
    auto slot = free_slot(*folder);
    if (!slot)
        return Error(slot.error());
    Slot made = make_entry(*slot, to_fcb_name(path.back()),
                           static_cast<uint8_t>((attributes & ATTR_CHANGEABLE) | ATTR_ARCHIVE), time, date, 0, 0);
    auto written = write_slot(made);
    if (!written)
        return Error(written.error());
    return std::unique_ptr<FileObject>(new FatFile(shared_from_this(), state_for(made)));
}

Result<void> FatVolume::remove(const VolumePath& path) {
    auto found = lookup(path);
    if (!found)
        return Error(found.error());
    if (found->root || (found->slot.attributes() & (ATTR_DIRECTORY | ATTR_VOLUME | ATTR_READ_ONLY)))
        return Error(DosError::AccessDenied);
    if (is_open(found->slot.loc))
        return Error(DosError::AccessDenied);  // its handles would write into freed clusters
    auto clusters = file_chain(found->slot.first_cluster(), ByteReader(found->slot.raw).u32le(DIR_SIZE), ChainCheck::Strict);
    if (!clusters)
        return Error(clusters.error());
    Slot gone = found->slot;
    gone.raw[0] = DIR_DELETED;
    auto written = write_slot(gone);
    if (!written)
        return written;
    free_clusters(*clusters);
    return flush_fat();
}

Result<void> FatVolume::make_directory(const VolumePath& path) {
    if (path.empty())
        return Error(DosError::AccessDenied);
    VolumePath parent_path(path.begin(), path.end() - 1);
    auto parent = folder_cluster(parent_path);
    if (!parent)
        return Error(parent.error());
    auto unique = check_new_name(*parent, path.back());
    if (!unique)
        return unique;
    auto slot = free_slot(*parent);
    if (!slot)
        return Error(slot.error() == DosError::DiskFull ? DosError::AccessDenied : slot.error());
    auto cluster = allocate(1, 0);
    if (cluster.empty())
        return Error(DosError::AccessDenied);
    auto [time, date] = now();
    // The new folder's cluster: "." and ".." then nothing.
    std::vector<uint8_t> sector(m_g.bytes_per_sector, 0);
    FcbName dot, dotdot;
    dot.fill(' ');
    dotdot.fill(' ');
    dot[0] = '.';
    dotdot[0] = dotdot[1] = '.';
    Slot first = make_entry(Slot{}, dot, ATTR_DIRECTORY, time, date, cluster[0], 0);
    Slot second = make_entry(Slot{}, dotdot, ATTR_DIRECTORY, time, date, *parent, 0);
    std::memcpy(sector.data(), first.raw.data(), DIR_ENTRY_BYTES);
    std::memcpy(sector.data() + DIR_ENTRY_BYTES, second.raw.data(), DIR_ENTRY_BYTES);
    for (uint32_t s = 0; s < m_g.sectors_per_cluster; ++s) {
        auto done = write_sector(m_g.cluster_sector(cluster[0]) + s, sector);
        if (!done) {
            free_clusters(cluster);
            return done;
        }
        if (s == 0)
            std::fill(sector.begin(), sector.end(), 0);
    }
    auto linked = flush_fat();
    if (!linked)
        return linked;
    return write_slot(make_entry(*slot, to_fcb_name(path.back()), ATTR_DIRECTORY, time, date, cluster[0], 0));
}

Result<void> FatVolume::remove_directory(const VolumePath& path) {
    if (path.empty())
        return Error(DosError::AccessDenied);
    auto found = lookup(path);
    if (!found)
        return Error(found.error() == DosError::FileNotFound ? DosError::PathNotFound : found.error());
    if (!(found->slot.attributes() & ATTR_DIRECTORY))
        return Error(DosError::PathNotFound);
    uint16_t cluster = found->slot.first_cluster();
    auto slots = read_slots(cluster);
    if (!slots)
        return Error(slots.error());
    for (const Slot& s : *slots) {
        if (!s.live())
            continue;
        FcbName f = s.fcb();
        if (f[0] == '.' && (f[1] == ' ' || (f[1] == '.' && f[2] == ' ')))
            continue;
        return Error(DosError::AccessDenied);  // not empty
    }
    auto clusters = chain(cluster);
    if (!clusters)
        return Error(clusters.error());
    Slot gone = found->slot;
    gone.raw[0] = DIR_DELETED;
    auto written = write_slot(gone);
    if (!written)
        return written;
    free_clusters(*clusters);
    return flush_fat();
}

Result<void> FatVolume::rename(const VolumePath& from, const VolumePath& to) {
    auto found = lookup(from);
    if (!found)
        return Error(found.error());
    if (found->root || found->slot.is_label())
        return Error(DosError::AccessDenied);
    VolumePath to_parent(to.begin(), to.end() - 1);
    auto target_folder = folder_cluster(to_parent);
    if (!target_folder)
        return Error(target_folder.error());
    bool folder = (found->slot.attributes() & ATTR_DIRECTORY) != 0;
    bool same_folder = *target_folder == found->folder;
    if (folder && !same_folder)
        return Error(DosError::AccessDenied);  // DOS renames folders in place only
    FcbName new_name = to_fcb_name(to.back());
    if (!same_name(found->slot.fcb(), new_name)) {
        auto unique = check_new_name(*target_folder, to.back());
        if (!unique)
            return unique;
    }
    if (same_folder) {
        Slot renamed = found->slot;
        std::memcpy(renamed.raw.data(), new_name.data(), new_name.size());
        if (renamed.raw[0] == DIR_DELETED)
            renamed.raw[0] = DIR_E5_NAME;
        return write_slot(renamed);
    }
    if (is_open(found->slot.loc))
        return Error(DosError::AccessDenied);
    auto slot = free_slot(*target_folder);
    if (!slot)
        return Error(slot.error() == DosError::DiskFull ? DosError::AccessDenied : slot.error());
    Slot moved = found->slot;
    moved.index = slot->index;
    moved.loc = slot->loc;
    std::memcpy(moved.raw.data(), new_name.data(), new_name.size());
    if (moved.raw[0] == DIR_DELETED)
        moved.raw[0] = DIR_E5_NAME;
    // The new entry first: a failure in between leaves two names, never none.
    auto written = write_slot(moved);
    if (!written)
        return written;
    Slot gone = found->slot;
    gone.raw[0] = DIR_DELETED;
    return write_slot(gone);
}

Result<void> FatVolume::set_attributes(const VolumePath& path, uint8_t attributes) {
    auto found = lookup(path);
    if (!found)
        return Error(found.error());
    if (found->root || found->slot.is_label())
        return Error(DosError::AccessDenied);
    Slot changed = found->slot;
    uint8_t kept = changed.attributes() & ATTR_DIRECTORY;
    changed.raw[DIR_ATTRIBUTES] = static_cast<uint8_t>(kept | (attributes & ATTR_CHANGEABLE));
    auto it = m_open.find(changed.loc);
    if (it != m_open.end())
        if (auto state = it->second.lock())
            state->attributes = changed.raw[DIR_ATTRIBUTES];
    return write_slot(changed);
}

Result<uint32_t> FatVolume::folder_key(const VolumePath& path) {
    auto cluster = folder_cluster(path);
    if (!cluster)
        return Error(cluster.error());
    return static_cast<uint32_t>(*cluster);
}

Result<std::optional<DirEntryInfo>> FatVolume::entry_at(uint32_t key, uint16_t& index) {
    if (key != 0 && !is_link(static_cast<uint16_t>(key)))
        return Error(DosError::NoMoreFiles);
    auto slots = read_slots(static_cast<uint16_t>(key));
    if (!slots)
        return Error(slots.error());
    for (size_t i = index; i < slots->size(); ++i) {
        const Slot& s = (*slots)[i];
        if (!s.live() || (s.is_label() && key != 0))
            continue;
        index = static_cast<uint16_t>(i);
        return std::optional<DirEntryInfo>(s.info());
    }
    return std::optional<DirEntryInfo>();
}

Result<SpaceInfo> FatVolume::space() {
    SpaceInfo info;
    info.sectors_per_cluster = m_g.sectors_per_cluster;
    info.bytes_per_sector = m_g.bytes_per_sector;
    info.total_clusters = static_cast<uint16_t>(m_g.clusters);
    info.free_clusters = static_cast<uint16_t>(m_free);
    return info;
}

Result<std::string> FatVolume::label() {
    auto slots = read_slots(0);
    if (!slots)
        return Error(slots.error());
    for (const Slot& s : *slots) {
        if (!s.is_label())
            continue;
        FcbName f = s.fcb();
        std::string text(f.begin(), f.end());
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        return text;
    }
    return std::string();
}

Result<void> FatVolume::set_label(const std::string& label) {
    auto slots = read_slots(0);
    if (!slots)
        return Error(slots.error());
    std::optional<Slot> existing;
    for (const Slot& s : *slots)
        if (s.is_label())
            existing = s;
    FcbName name;
    name.fill(' ');
    for (size_t i = 0; i < label.size() && i < name.size(); ++i)
        name[i] = label[i];
    // The boot sector keeps a copy of the label where it has the extended fields.
    std::vector<uint8_t> boot(m_g.bytes_per_sector);
    if (read_sector(0, boot) && boot[EBPB_SIGNATURE] == EXTENDED_BOOT_SIGNATURE) {
        const char* none = "NO NAME    ";
        for (size_t i = 0; i < 11; ++i)
            boot[EBPB_LABEL + i] = static_cast<uint8_t>(label.empty() ? none[i] : name[i]);
        auto done = write_sector(0, boot);
        if (!done)
            return done;
    }
    if (label.empty()) {
        if (!existing)
            return {};
        existing->raw[0] = DIR_DELETED;
        return write_slot(*existing);
    }
    auto [time, date] = now();
    if (!existing) {
        auto slot = free_slot(0);
        if (!slot)
            return Error(slot.error());
        existing = *slot;
    }
    return write_slot(make_entry(*existing, name, ATTR_VOLUME, time, date, 0, 0));
}

Result<void> FatVolume::flush() {
    auto done = flush_fat();
    if (!done)
        return done;
    return m_device->flush();
}

Result<void> FatVolume::reload() {
    auto loaded = load();
    if (!loaded)
        return loaded;
    // Open files keep their entry, size and first cluster; their chains are read again.
    for (auto& [loc, weak] : m_open)
        if (auto state = weak.lock()) {
            state->chain.clear();
            state->overlong = false;
        }
    return {};
}

Result<std::shared_ptr<Volume>> mount_fat(std::shared_ptr<BlockDevice> device, FatClock clock) {
    if (!device)
        return Error(DosError::NotReady);
    std::vector<uint8_t> boot(device->sector_size());
    auto got = device->read(0, boot);
    if (!got)
        return Error(got.error());
    auto g = read_fat_geometry(boot, device->sector_size(), device->sector_count());
    if (!g)
        return Error(g.error());
    auto volume = std::make_shared<FatVolume>(device, *g, std::move(clock));
    auto loaded = volume->load();
    if (!loaded)
        return Error(loaded.error());
    return std::shared_ptr<Volume>(volume);
}

}  // namespace lv::dos
