#pragma once
// The inside of the FAT driver, shared by fat_table.cpp (the FAT in memory), fat_directory.cpp
// (directory slots and path lookup) and fat_volume.cpp (files and the Volume interface).
// Not for use outside platform/dos.
#include "platform/byte_io.h"
#include "platform/dos/dos_name.h"
#include "platform/dos/fat_layout.h"
#include "platform/dos/fat_volume.h"
#include "platform/zeroed_pages.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>
#include <map>
#include <optional>
#include <set>

namespace lv::dos {

// Where a directory entry lives: its sector and byte offset there.
struct FatDirLoc {
    uint32_t sector = 0;
    uint16_t offset = 0;
    bool operator<(const FatDirLoc& o) const { return sector != o.sector ? sector < o.sector : offset < o.offset; }
    bool operator==(const FatDirLoc& o) const { return sector == o.sector && offset == o.offset; }
};

// One 32-byte slot of a directory.
struct FatSlot {
    uint16_t folder = 0;  // the first cluster of the folder that holds it (0 = root)
    uint32_t index = 0;
    FatDirLoc loc;
    std::array<uint8_t, fat::DIR_ENTRY_BYTES> raw{};

    uint8_t first() const { return raw[0]; }
    uint8_t attributes() const { return raw[fat::DIR_ATTRIBUTES]; }
    bool live() const {
        return first() != fat::DIR_END && first() != fat::DIR_DELETED && attributes() != fat::ATTR_LONG_NAME;
    }
    bool is_label() const { return live() && (attributes() & ATTR_VOLUME); }
    FcbName fcb() const {
        FcbName f;
        std::memcpy(f.data(), raw.data(), f.size());
        if (static_cast<uint8_t>(f[0]) == fat::DIR_E5_NAME)
            f[0] = static_cast<char>(0xE5);
        return f;
    }
    uint16_t first_cluster() const { return ByteReader(raw).u16le(fat::DIR_FIRST_CLUSTER); }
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
        e.time = in.u16le(fat::DIR_TIME);
        e.date = in.u16le(fat::DIR_DATE);
        e.size = (e.attributes & (ATTR_DIRECTORY | ATTR_VOLUME)) ? 0 : in.u32le(fat::DIR_SIZE);
        return e;
    }
};

inline bool same_name(const FcbName& a, const FcbName& b) {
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

// A number no volume has had as its change stamp yet (fat_volume.cpp).
uint64_t next_change_stamp();

// A new 32-byte entry at `where` (fat_directory.cpp).
FatSlot make_entry(const FatSlot& where, const FcbName& name, uint8_t attributes, uint16_t time, uint16_t date,
                   uint16_t cluster, uint32_t size);

// The key a folder's index files an entry under: its 11-byte name in upper case.
inline FcbName name_key(const FcbName& f) {
    FcbName key = f;
    for (char& c : key)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return key;
}

// The live entries of a folder other than labels, by name_key(): an open-addressed table
// (linear probing) of keys and slot numbers. A name is filed more than once only on a damaged
// disk; a lookup gives the lowest of its slots at or past a position.
class FolderNames {
public:
    void add(const FcbName& key, uint32_t slot) {
        if ((m_count + 1) * 2 > m_buckets.size())
            grow();
        size_t i = home(key);
        while (m_buckets[i].slot_plus_one != 0)
            i = (i + 1) & (m_buckets.size() - 1);
        m_buckets[i] = Bucket{key, slot + 1};
        ++m_count;
    }
    void remove(const FcbName& key, uint32_t slot) {
        if (m_buckets.empty())
            return;
        const size_t mask = m_buckets.size() - 1;
        size_t i = home(key);
        while (m_buckets[i].slot_plus_one != slot + 1) {
            if (m_buckets[i].slot_plus_one == 0)
                return;
            i = (i + 1) & mask;
        }
        // The buckets after it that would no longer be reached move into the gap.
        for (size_t j = (i + 1) & mask; m_buckets[j].slot_plus_one != 0; j = (j + 1) & mask) {
            const size_t h = home(m_buckets[j].key);
            const bool reached = i <= j ? (h > i && h <= j) : (h > i || h <= j);
            if (!reached) {
                m_buckets[i] = m_buckets[j];
                i = j;
            }
        }
        m_buckets[i] = Bucket{};
        --m_count;
    }
    // The lowest slot at or past `from` filed under `key`.
    std::optional<uint32_t> first(const FcbName& key, uint32_t from = 0) const {
        std::optional<uint32_t> found;
        if (m_buckets.empty())
            return found;
        for (size_t i = home(key); m_buckets[i].slot_plus_one != 0; i = (i + 1) & (m_buckets.size() - 1)) {
            const uint32_t slot = m_buckets[i].slot_plus_one - 1;
            if (slot >= from && (!found || slot < *found) && same_key(m_buckets[i].key, key))
                found = slot;
        }
        return found;
    }

private:
    struct Bucket {
        FcbName key{};
        uint32_t slot_plus_one = 0;  // 0: empty
    };
    // A key as two words: its first 8 bytes and the last 3.
    static std::pair<uint64_t, uint64_t> words(const FcbName& key) {
        uint64_t head = 0, rest = 0;
        std::memcpy(&head, key.data(), 8);
        std::memcpy(&rest, key.data() + 8, 3);
        return {head, rest};
    }
    static bool same_key(const FcbName& a, const FcbName& b) { return words(a) == words(b); }
    size_t home(const FcbName& key) const {
        auto [head, rest] = words(key);
        uint64_t h = head * 0x9E3779B97F4A7C15ull ^ (rest + 0x632BE59BD9B4E019ull) * 0xC2B2AE3D27D4EB4Full;
        return static_cast<size_t>(h ^ (h >> 31)) & (m_buckets.size() - 1);
    }
    void grow() {
        std::vector<Bucket> old = std::move(m_buckets);
        m_buckets.assign(std::max<size_t>(old.size() * 2, 16), Bucket{});
        m_count = 0;
        for (const Bucket& b : old)
            if (b.slot_plus_one != 0)
                add(b.key, b.slot_plus_one - 1);
    }
    std::vector<Bucket> m_buckets;  // a power of two of them, at most half in use
    size_t m_count = 0;
};

// What a mounted volume holds of one folder: the bytes of all its sectors as they are on the
// disk, and an index of its slots up to the end mark. Every write the volume makes to one of
// these sectors updates the copy or drops it. The one difference from the disk: the entry of a
// file created and not yet closed or committed, which the image shows as made (an empty file)
// before it is first written, so that lookups and searches find it and no other entry takes
// its slot.
struct FatFolderImage {
    uint16_t cluster = 0;  // the folder's first cluster (0 = root)
    std::vector<uint32_t> sectors;
    std::vector<uint8_t> bytes;
    uint32_t limit = 0;          // slots the folder's sectors hold (the root: its entry count)
    uint32_t end = 0;            // the end mark's slot, `limit` when there is none
    uint32_t per_sector = 16;    // slots in one sector
    std::set<uint32_t> deleted;  // deleted slots before the end mark
    FolderNames names;

    const uint8_t* raw_at(uint32_t index) const {
        return bytes.data() + static_cast<size_t>(index) * fat::DIR_ENTRY_BYTES;
    }
    FatSlot slot(uint32_t index) const {
        FatSlot s;
        s.folder = cluster;
        s.index = index;
        s.loc = FatDirLoc{sectors[index / per_sector],
                          static_cast<uint16_t>((index % per_sector) * fat::DIR_ENTRY_BYTES)};
        std::memcpy(s.raw.data(), raw_at(index), fat::DIR_ENTRY_BYTES);
        return s;
    }
    // The key slot `index` is filed under.
    FcbName key(uint32_t index) const {
        FcbName f;
        std::memcpy(f.data(), raw_at(index), f.size());
        if (static_cast<uint8_t>(f[0]) == fat::DIR_E5_NAME)
            f[0] = static_cast<char>(0xE5);
        return name_key(f);
    }
    // Files slot `index` (before the end mark) in the index, or takes it out.
    void index_slot(uint32_t index, bool add) {
        const uint8_t* at = raw_at(index);
        const uint8_t attributes = at[fat::DIR_ATTRIBUTES];
        if (at[0] == fat::DIR_DELETED) {
            if (add)
                deleted.insert(index);
            else
                deleted.erase(index);
        } else if (at[0] != fat::DIR_END && attributes != fat::ATTR_LONG_NAME && !(attributes & ATTR_VOLUME)) {
            if (add)
                names.add(key(index), index);
            else
                names.remove(key(index), index);
        }
    }
    // Puts `raw` in slot `index` (below `limit`) and files it in the index: an end mark written
    // before the old one hides what follows it, and the end mark taken moves the end to the next.
    void put(uint32_t index, std::span<const uint8_t> raw) {
        uint8_t* at = bytes.data() + static_cast<size_t>(index) * fat::DIR_ENTRY_BYTES;
        if (index < end && raw[0] != fat::DIR_END && std::memcmp(at, raw.data(), fat::DIR_ATTRIBUTES + 1) == 0) {
            std::memcpy(at, raw.data(), fat::DIR_ENTRY_BYTES);  // same name and kind: filed as it was
            return;
        }
        if (index < end)
            index_slot(index, false);
        std::memcpy(bytes.data() + static_cast<size_t>(index) * fat::DIR_ENTRY_BYTES, raw.data(), fat::DIR_ENTRY_BYTES);
        if (index < end) {
            if (raw[0] == fat::DIR_END) {
                for (uint32_t i = index + 1; i < end; ++i)
                    index_slot(i, false);
                end = index;
            } else {
                index_slot(index, true);
            }
        } else if (index == end && raw[0] != fat::DIR_END) {
            uint32_t i = index;
            for (; i < limit && bytes[static_cast<size_t>(i) * fat::DIR_ENTRY_BYTES] != fat::DIR_END; ++i)
                index_slot(i, true);
            end = i;
        }
    }
    // The first live entry named `f`, if any.
    std::optional<uint32_t> find(const FcbName& f) const { return names.first(name_key(f)); }
};

// What every handle of one open file shares: its entry's place, first cluster, size, stamp
// and chain.
struct FatFileState {
    FatDirLoc loc;
    uint16_t first = 0;
    uint32_t size = 0;
    uint16_t time = 0, date = 0;
    uint8_t attributes = 0;
    // The clusters the size needs (see sized_chain).
    std::vector<uint16_t> chain;
    // What the FAT links on past them: clusters that an interrupted write linked but never
    // recorded in the size. Reading ignores them; the first write or cut frees them and ends
    // the chain where the size ends.
    std::vector<uint16_t> tail;
    bool unterminated = false;  // the last cluster of `chain` links on instead of ending
    // Size, stamp or chain changed since the entry was last written: the entry is written
    // (after the FAT) when the file is committed or closed.
    bool pending = false;
    // Where the entry is in its folder (the folder's first cluster, 0 = root, and the slot).
    uint16_t folder = 0;
    uint32_t index = 0;
    // A created file's entry that is not on the disk yet: the 32 bytes made at the create,
    // which the folder's image shows (put back whenever the folder is read again), and the
    // first byte the disk holds in the slot meanwhile (an end mark, or a deleted entry's).
    struct Unwritten {
        std::array<uint8_t, fat::DIR_ENTRY_BYTES> raw{};
        uint8_t on_disk = fat::DIR_END;
    };
    std::optional<Unwritten> unwritten;
};

class FatVolume final : public Volume, public std::enable_shared_from_this<FatVolume> {
public:
    FatVolume(std::shared_ptr<BlockDevice> device, FatGeometry g, FatClock clock)
        : m_device(std::move(device)), m_g(g), m_clock(std::move(clock)) {}

    Result<void> load();

    Result<DirEntryInfo> stat(const VolumePath& path) override;
    Result<std::unique_ptr<FileObject>> open(const VolumePath& path, Access access) override;
    Result<std::unique_ptr<FileObject>> open_file(const VolumePath& path, Access access) override;
    Result<std::unique_ptr<FileObject>> create(const VolumePath& path, uint8_t attributes) override;
    Result<void> remove(const VolumePath& path) override;
    Result<void> make_directory(const VolumePath& path) override;
    Result<void> remove_directory(const VolumePath& path) override;
    Result<void> rename(const VolumePath& from, const VolumePath& to) override;
    Result<void> set_attributes(const VolumePath& path, uint8_t attributes) override;
    Result<uint32_t> folder_key(const VolumePath& path) override;
    Result<std::optional<DirEntryInfo>> entry_at(uint32_t key, uint16_t& index) override;
    Result<std::optional<DirEntryInfo>> entry_named(uint32_t key, const FcbName& name, uint16_t& index) override;
    Result<SpaceInfo> space() override;
    Result<std::string> label() override;
    Result<void> set_label(const std::string& label) override;
    Result<void> flush() override;
    Result<void> reload() override;
    uint64_t change_stamp() const override { return m_stamp; }
    Result<std::vector<uint8_t>> chain_bytes(const VolumePath& path) override;
    Result<void> set_size_over_chain(const VolumePath& path, uint32_t size) override;

    // --- used by FatFile ---
    Result<uint32_t> read_file(FatFileState& f, uint32_t offset, std::span<uint8_t> out);
    Result<uint32_t> write_file(FatFileState& f, uint32_t offset, std::span<const uint8_t> in);
    Result<void> resize_file(FatFileState& f, uint32_t size);
    // Writes the FAT, then the file's entry.
    Result<void> write_entry(FatFileState& f);
    // Writes a pending entry (with the FAT before it).
    Result<void> commit_file(FatFileState& f) { return f.pending ? write_entry(f) : Result<void>(); }
    // How many whole sectors from byte `pos` of the file (sector-aligned) lie one after another
    // on the disk, within `bytes`; at least 1.
    uint32_t run_length(const FatFileState& f, uint32_t pos, uint32_t bytes) const;
    // The last handle of the file is gone.
    void forget(FatFileState& f);

private:
    struct Found {
        FatSlot slot;         // the entry (unset for the root)
        uint16_t folder = 0;  // the cluster of the folder that holds it (0 = root)
        bool root = false;
    };

    // Opens the file in `slot` (neither folder nor label).
    Result<std::unique_ptr<FileObject>> open_found(const FatSlot& slot, Access access);
    uint16_t entry(uint32_t n) const;
    void set_entry(uint32_t n, uint16_t v);
    bool is_end(uint16_t v) const { return m_g.fat16 ? v >= 0xFFF8 : v >= 0x0FF8; }
    bool is_link(uint16_t v) const { return v >= fat::FIRST_CLUSTER && v <= m_g.last_cluster(); }
    uint16_t eoc() const { return m_g.fat16 ? fat::FAT16_EOC : fat::FAT12_EOC; }
    // The clusters a file of `size` bytes fills: at least one, which an empty file may hold.
    uint32_t clusters_for(uint32_t size) const {
        return std::max<uint32_t>(
            1, static_cast<uint32_t>((static_cast<uint64_t>(size) + m_g.cluster_bytes() - 1) / m_g.cluster_bytes()));
    }
    Result<std::vector<uint16_t>> chain(uint16_t first) const;
    // The clusters of a file of `size` bytes as DOS finds them: its chain followed only as far
    // as the size needs (at least one cluster when it has a first, fewer when the chain ends
    // sooner), and apart from them the tail that the FAT links on past them, up to the first
    // cluster that is free, bad, out of range or also linked from elsewhere. GeneralFailure
    // when the part the size needs is not a chain of its own.
    struct SizedChain {
        std::vector<uint16_t> clusters, tail;
        bool unterminated = false;  // the last of `clusters` links on rather than ending
    };
    Result<SizedChain> sized_chain(uint16_t first, uint32_t size) const;
    // The file's clusters, from the chains known since the FAT last changed when they are there.
    Result<void> load_chain(FatFileState& f) const;
    // Records the chain a file holds now (after it grew or was cut) as known.
    void remember_chain(const FatFileState& f) const;
    // Cuts `tail` before its first cluster that a live entry of the volume names as its first
    // (the tail runs into another file there, and that file's clusters are not this one's).
    // The volume's folders are searched only when there is a tail, which is rare.
    Result<void> trim_tail(std::vector<uint16_t>& tail);
    // Frees the clusters past the size and ends the chain where the size ends (the FAT in
    // memory only, written before the entry as always).
    Result<void> drop_tail(FatFileState& f);
    // Takes up to `count` free clusters, linked after `after` (0: a new chain), and appends them
    // to `got`; fewer when the disk is full; returns how many. Only the FAT in memory changes
    // until flush_fat().
    size_t allocate(uint32_t count, uint16_t after, std::vector<uint16_t>& got);
    void free_clusters(std::span<const uint16_t> clusters);
    Result<void> flush_fat();

    Result<void> read_sector(uint32_t s, std::span<uint8_t> out) { return m_device->read(s, out); }
    // Every write outside directory slots goes through these three: a folder held in memory
    // with a sector among them is dropped.
    Result<void> write_sector(uint32_t s, std::span<const uint8_t> in) {
        forget_folders(s, 1);
        m_stamp = next_change_stamp();
        return m_device->write(s, in);
    }
    Result<void> write_run(uint32_t first, uint32_t count, std::span<const uint8_t> in) {
        forget_folders(first, count);
        m_stamp = next_change_stamp();
        return m_device->write_run(first, count, in);
    }
    Result<void> write_parts(uint32_t first, uint32_t count, std::span<const std::span<const uint8_t>> parts) {
        forget_folders(first, count);
        m_stamp = next_change_stamp();
        return m_device->write_parts(first, count, parts);
    }
    Result<std::vector<uint32_t>> folder_sectors(uint16_t folder);
    // The folder's image, read (in runs of sectors) at its first use.
    Result<FatFolderImage*> folder_image(uint16_t folder);
    // Holds `bytes`, what the folder's `sectors` hold on the disk, as its image.
    FatFolderImage* hold_folder(uint16_t folder, std::vector<uint32_t> sectors, std::vector<uint8_t> bytes);
    void forget_folder(uint16_t folder);
    // The image of the folder a search's key names (NoMoreFiles for a key no folder has).
    Result<FatFolderImage*> searched_folder(uint32_t key);
    void forget_folders(uint32_t first, uint32_t count);
    // The slots of a folder up to (not including) its end mark; `end` gets the end mark's slot
    // when there is one.
    Result<std::vector<FatSlot>> read_slots(uint16_t folder, std::optional<FatSlot>* end = nullptr);
    // Writes one slot's sector from the folder's image (read when it is not held), the image
    // updated after. Created entries not yet on the disk that lie before the slot behind an end
    // mark are written (as made) first, so that the slot is not hidden behind the end mark.
    Result<void> write_slot(const FatSlot& slot);
    // Writes sector `nth` of `image` as the image holds it, `slot` (of that sector) put in
    // first; created entries in the sector are on the disk after it.
    Result<void> write_image_sector(FatFolderImage& image, uint32_t nth, const FatSlot* slot);
    // The entry at `path`; `parent` gets the cluster of the folder that holds (or would hold)
    // its last component when the folders on the way are there.
    Result<Found> lookup(const VolumePath& path, uint16_t* parent = nullptr);
    Result<uint16_t> folder_cluster(const VolumePath& path);
    // A slot of `folder` changes (nullopt: folders held are dropped); forgets the walk
    // remembered when it went through that folder.
    void folder_changed(std::optional<uint16_t> folder);
    // A slot for a new entry in `folder`: a deleted one, the end mark, or the first slot of a
    // new cluster added to a subfolder. AccessDenied when the root is full, DiskFull when no
    // cluster is free.
    Result<FatSlot> free_slot(uint16_t folder);
    Result<void> check_new_name(uint16_t folder, const std::string& name);
    // Marks the entry deleted, then frees its clusters: a failure in between loses clusters,
    // never leaves an entry on freed ones.
    Result<void> delete_entry(const FatSlot& slot, const std::vector<uint16_t>& clusters);
    // A closed file's entry and all the clusters its chain holds, the tail past its size
    // included (trimmed as trim_tail does).
    struct WholeChain {
        Found found;
        std::vector<uint16_t> clusters;
    };
    Result<WholeChain> whole_chain(const VolumePath& path);
    // Marks deleted the long-name pieces (attribute 0Fh, written by later systems) just before
    // slot `index` of `folder`: they name that entry, and would be orphans once it goes or is
    // renamed.
    Result<void> drop_long_name(uint16_t folder, uint32_t index);
    std::pair<uint16_t, uint16_t> now() const {
        return m_clock ? m_clock() : std::make_pair<uint16_t, uint16_t>(0, 0x21);
    }
    std::shared_ptr<FatFileState> state_for(const FatSlot& slot);
    bool is_open(const FatDirLoc& loc) const {
        auto it = m_open.find(loc);
        return it != m_open.end() && !it->second.expired();
    }

    std::shared_ptr<BlockDevice> m_device;
    uint64_t m_stamp = next_change_stamp();  // changed before every write to the device
    FatGeometry m_g;
    FatClock m_clock;
    ZeroedTable<uint8_t> m_fat;
    std::vector<uint8_t> m_dirty;  // per FAT sector
    // The sectors from m_dirty_from up to m_dirty_to are the only ones that may be dirty.
    uint32_t m_dirty_from = 0, m_dirty_to = 0;
    ZeroedTable<uint8_t> m_incoming;  // how many FAT links point at each cluster (saturates at 2)
    uint32_t m_free = 0;
    uint32_t m_hint = fat::FIRST_CLUSTER;
    std::map<FatDirLoc, std::weak_ptr<FatFileState>> m_open;
    // Chains walked since, by first cluster, each with the FAT generation it was walked at:
    // opening a file again does not walk its chain again while the FAT is unchanged.
    struct KnownChain {
        uint64_t generation = 0;
        uint32_t count = 0;  // the clusters the size needs
        SizedChain chain;
    };
    // Shorter chains are walked again: that costs less than remembering them.
    static constexpr uint32_t REMEMBERED_CHAIN = 16;
    uint64_t m_fat_generation = 0;  // counts changes of FAT entries
    mutable std::map<uint16_t, KnownChain> m_chains;
    // The last walk to a folder: the names on the way, the folder they lead to and the folders
    // each was found in. Valid while none of those folders changes: a path that starts with
    // the same names starts there.
    struct RecentFolder {
        bool valid = false;
        VolumePath path;
        uint16_t cluster = 0;
        std::vector<uint16_t> via;
        uint64_t epoch = 0;  // counts folder changes, so that a walk that saw one is not kept
    };
    RecentFolder m_recent;
    std::map<uint16_t, FatFolderImage> m_folders;
    std::map<uint32_t, uint16_t> m_folder_of_sector;
    size_t m_folder_bytes = 0;
    std::vector<uint8_t> m_zeros;        // one sector of zeros, to pad a file's last sector
    std::vector<uint8_t> m_slot_sector;  // the sector a slot is written in, made up here
    std::vector<uint8_t> m_skipped;      // what a read drops of its first and last sector
};

class FatFile final : public FileObject {
public:
    FatFile(std::shared_ptr<FatVolume> volume, std::shared_ptr<FatFileState> state)
        : m_volume(std::move(volume)), m_state(std::move(state)) {}
    ~FatFile() override {
        if (m_state.use_count() == 1) {
            // A handle dropped without a close still leaves its file recorded.
            (void)m_volume->commit_file(*m_state);
            m_volume->forget(*m_state);
        }
    }
    Result<uint32_t> read(uint32_t offset, std::span<uint8_t> out) override {
        return m_volume->read_file(*m_state, offset, out);
    }
    Result<uint32_t> write(uint32_t offset, std::span<const uint8_t> in) override {
        return m_volume->write_file(*m_state, offset, in);
    }
    Result<void> resize(uint32_t size) override { return m_volume->resize_file(*m_state, size); }
    uint32_t size() const override { return m_state->size; }
    uint16_t time() const override { return m_state->time; }
    uint16_t date() const override { return m_state->date; }
    Result<void> set_datetime(uint16_t time, uint16_t date) override {
        m_state->time = time;
        m_state->date = date;
        m_state->pending = true;
        return {};
    }
    Result<void> commit() override {
        auto done = m_volume->commit_file(*m_state);
        if (!done)
            return done;
        return m_volume->flush();
    }

private:
    std::shared_ptr<FatVolume> m_volume;
    std::shared_ptr<FatFileState> m_state;
};

}  // namespace lv::dos
