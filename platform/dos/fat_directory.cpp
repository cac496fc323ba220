// Directory slots of a FAT volume: reading, writing, finding free ones, path lookup.
#include "platform/dos/detail/fat_volume_state.h"

namespace lv::dos {
using namespace fat;

// --- directories -------------------------------------------------------------------------

Result<std::vector<uint32_t>> FatVolume::folder_sectors(uint16_t folder) {
    // Slot numbers rest on this order: slot `index` lies in sector `index / per_sector` of the
    // returned list. Folder 0 is the root, one fixed run from `root_start`; any other folder
    // follows its cluster chain. With 2 sectors per cluster and the chain 5, 9, both sectors of
    // cluster 5 come first, then both of cluster 9.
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

namespace {

// Past this many bytes of folders in memory, all of them are dropped before another is read.
constexpr size_t FOLDER_CACHE_BYTES = 8u << 20;

}  // namespace

// Returns the held image, or reads the folder from the device once and holds it. The pointer goes
// into `m_folders`: `forget_folder` ends its life, and so does loading another folder when
// `hold_folder` empties the cache, so fetch it again after such calls.
Result<FatFolderImage*> FatVolume::folder_image(uint16_t folder) {
    if (auto it = m_folders.find(folder); it != m_folders.end())
        return &it->second;
    auto sectors = folder_sectors(folder);
    if (!sectors)
        return Error(sectors.error());
    if (sectors->empty())
        return Error(DosError::GeneralFailure);
    const uint32_t bps = m_g.bytes_per_sector;
    FatFolderImage image;
    image.sectors = std::move(*sectors);
    image.bytes.resize(image.sectors.size() * static_cast<size_t>(bps));
    // Consecutive sectors come in one request.
    for (size_t i = 0; i < image.sectors.size();) {
        // Sectors 40, 41, 42, 50 become two requests: three sectors from 40, then one from 50.
        size_t run = 1;
        while (i + run < image.sectors.size() && image.sectors[i + run] == image.sectors[i] + run)
            ++run;
        auto got = m_device->read_run(image.sectors[i], static_cast<uint32_t>(run),
                                      std::span<uint8_t>(image.bytes).subspan(i * bps, run * bps));
        if (!got)
            return Error(got.error());
        i += run;
    }
    return hold_folder(folder, std::move(image.sectors), std::move(image.bytes));
}

// Builds the image from sectors already read and files it under its folder. The folder must not be
// held yet, since its bytes would be counted twice in `m_folder_bytes`; `folder_image` comes here
// only after its lookup missed.
FatFolderImage* FatVolume::hold_folder(uint16_t folder, std::vector<uint32_t> sectors, std::vector<uint8_t> bytes) {
    const uint32_t per_sector = m_g.bytes_per_sector / DIR_ENTRY_BYTES;
    FatFolderImage image;
    image.sectors = std::move(sectors);
    image.bytes = std::move(bytes);
    image.cluster = folder;
    image.per_sector = per_sector;
    image.limit = static_cast<uint32_t>(image.sectors.size()) * per_sector;
    // The root's last sector may have room for more slots than the volume declares; those past
    // `root_entries` must not be used.
    if (folder == 0)
        image.limit = std::min<uint32_t>(image.limit, m_g.root_entries);
    // Entries of created files still open show again as they were made.
    for (auto& [loc, weak] : m_open) {
        // This has to come before the search for the end mark. On the disk such a slot may still
        // hold that mark, and the scan would then stop there and leave out the entry and what
        // follows it. `on_disk` keeps the byte the disk really has, which `write_slot` needs
        // later.
        auto state = weak.lock();
        if (!state || !state->unwritten || state->folder != folder || state->index >= image.limit)
            continue;
        uint8_t* at = image.bytes.data() + static_cast<size_t>(state->index) * DIR_ENTRY_BYTES;
        state->unwritten->on_disk = *at;
        std::memcpy(at, state->unwritten->raw.data(), DIR_ENTRY_BYTES);
    }
    // With no end mark the folder is full and `end` stays equal to `limit`. Otherwise `end` is the
    // first never-used slot, and nothing from there on is indexed.
    image.end = image.limit;
    for (uint32_t i = 0; i < image.limit; ++i) {
        if (image.bytes[static_cast<size_t>(i) * DIR_ENTRY_BYTES] == DIR_END) {
            image.end = i;
            break;
        }
        image.index_slot(i, true);
    }
    // The check comes before the new image is stored, so the image returned survives it, even one
    // larger than the whole allowance. Pointers to other folders' images do not.
    if (m_folder_bytes + image.bytes.size() > FOLDER_CACHE_BYTES) {
        folder_changed(std::nullopt);
        m_folders.clear();
        m_folder_of_sector.clear();
        m_folder_bytes = 0;
    }
    for (uint32_t s : image.sectors)
        m_folder_of_sector[s] = folder;
    m_folder_bytes += image.bytes.size();
    return &(m_folders[folder] = std::move(image));
}

void FatVolume::forget_folder(uint16_t folder) {
    auto it = m_folders.find(folder);
    if (it == m_folders.end())
        return;
    folder_changed(std::nullopt);
    // The sector list belongs to the image, so the map entries go before the image itself is
    // erased.
    for (uint32_t s : it->second.sectors)
        m_folder_of_sector.erase(s);
    m_folder_bytes -= it->second.bytes.size();
    m_folders.erase(it);
}

// Drops the held folders that have a sector among the `count` sectors from `first`. Each drop
// removes several map entries and may invalidate the iterator, so the search restarts at `first`;
// it ends because the entry just found is gone. Comparing the difference avoids overflow in `first
// + count`: for 100 and 8, sector 107 is inside and 108 is not.
void FatVolume::forget_folders(uint32_t first, uint32_t count) {
    if (m_folder_of_sector.empty())
        return;
    for (auto it = m_folder_of_sector.lower_bound(first); it != m_folder_of_sector.end() && it->first - first < count;
         it = m_folder_of_sector.lower_bound(first))
        forget_folder(it->second);
}

// The slots are copies in folder order, deleted ones included. `*end` is set only when a slot is
// left after the last used one; for a full folder it keeps what the caller put there.
Result<std::vector<FatSlot>> FatVolume::read_slots(uint16_t folder, std::optional<FatSlot>* end) {
    auto image = folder_image(folder);
    if (!image)
        return Error(image.error());
    const FatFolderImage& f = **image;
    std::vector<FatSlot> slots;
    slots.reserve(f.end);
    for (uint32_t i = 0; i < f.end; ++i)
        slots.push_back(f.slot(i));
    if (end && f.end < f.limit)
        *end = f.slot(f.end);
    return slots;
}

// Writes sector `nth` of the image, with `slot` put in when given; without it the sector goes out
// as the image has it, including entries not yet on the disk. The change is made in a buffer
// first, so the image takes it only after the device accepted it. On failure the image is dropped,
// and callers must not touch their reference to it again.
Result<void> FatVolume::write_image_sector(FatFolderImage& image, uint32_t nth, const FatSlot* slot) {
    const uint32_t bps = m_g.bytes_per_sector;
    const uint32_t sector = image.sectors[nth];
    std::vector<uint8_t>& buffer = m_slot_sector;
    buffer.assign(image.bytes.begin() + static_cast<long>(nth) * bps,
                  image.bytes.begin() + static_cast<long>(nth + 1) * bps);
    if (slot)
        std::memcpy(buffer.data() + slot->loc.offset, slot->raw.data(), DIR_ENTRY_BYTES);
    m_stamp = next_change_stamp();
    auto written = m_device->write(sector, buffer);
    if (!written) {
        // What the sector holds now is not known.
        forget_folder(image.cluster);
        return written;
    }
    if (slot) {
        folder_changed(image.cluster);
        image.put(slot->index, slot->raw);
    }
    // The whole sector was written, so entries of open files that waited in it are on the disk
    // now. `m_open` is ordered by location, which puts those of one sector side by side.
    for (auto it = m_open.lower_bound(FatDirLoc{sector, 0}); it != m_open.end() && it->first.sector == sector; ++it)
        if (auto state = it->second.lock())
            state->unwritten.reset();
    return {};
}

Result<void> FatVolume::write_slot(const FatSlot& slot) {
    auto held = folder_image(slot.folder);
    if (!held)
        return Error(held.error());
    FatFolderImage& image = **held;
    const uint32_t per_sector = m_g.bytes_per_sector / DIR_ENTRY_BYTES;
    const uint32_t nth = slot.index / per_sector;
    // A slot taken before the folder changed its place or size no longer fits the image; writing
    // it would overwrite another entry.
    if (slot.index >= image.limit || image.sectors[nth] != slot.loc.sector)
        return Error(DosError::GeneralFailure);
    // A reader of the disk stops at the first end mark. Earlier entries that exist only in memory,
    // where the disk still has that mark, must therefore go out first or this slot would be
    // hidden. With 16 slots per sector, writing slot 16 first writes sector 0 if slot 15 is
    // waiting; a waiting slot 17 shares the sector and goes along with this one.
    for (auto& [loc, weak] : m_open) {
        auto state = weak.lock();
        if (!state || !state->unwritten || state->folder != slot.folder || state->index >= slot.index ||
            state->index / per_sector == nth || state->unwritten->on_disk != DIR_END)
            continue;
        auto earlier = write_image_sector(image, state->index / per_sector, nullptr);
        if (!earlier)
            return earlier;
    }
    return write_image_sector(image, nth, &slot);
}

// Tells the remembered walk that a folder's entries changed; no folder means any may have. The
// walk stays valid if it did not pass through that folder. `epoch` moves in either case, so a
// `lookup` under way can tell that something changed beneath it.
void FatVolume::folder_changed(std::optional<uint16_t> folder) {
    ++m_recent.epoch;
    if (!folder || std::find(m_recent.via.begin(), m_recent.via.end(), *folder) != m_recent.via.end())
        m_recent.valid = false;
}

// Walks from the root, one name per folder. After A, B, F.TXT the names A and B are remembered
// with the cluster of B, so A, B, G.TXT searches B alone. A missing last name gives FileNotFound,
// a missing folder before it PathNotFound.
Result<FatVolume::Found> FatVolume::lookup(const VolumePath& path, uint16_t* parent) {
    Found found;
    found.root = path.empty();
    uint16_t folder = 0;
    size_t i = 0;
    // The folders on the way start where the walk remembered left off when it went along the
    // same names; a walk that goes further is remembered in its place.
    const size_t on_the_way = path.empty() ? 0 : path.size() - 1;
    if (m_recent.valid && m_recent.path.size() <= on_the_way &&
        std::equal(m_recent.path.begin(), m_recent.path.end(), path.begin())) {
        folder = m_recent.cluster;
        i = m_recent.path.size();
    } else {
        m_recent.valid = false;
        m_recent.path.clear();
        m_recent.via.clear();
    }
    const uint64_t epoch = m_recent.epoch;
    for (; i < path.size(); ++i) {
        bool last = i + 1 == path.size();
        // Set before the last name is searched, so a file that is not found still leaves its
        // folders remembered. A changed epoch means a folder was dropped or altered during the
        // walk, which is then not kept.
        if (last && !m_recent.valid && m_recent.epoch == epoch && m_recent.path.size() == i) {
            m_recent.cluster = folder;
            m_recent.valid = true;
        }
        auto image = folder_image(folder);
        if (!image)
            return Error(image.error());
        // Set even when the last name turns out to be missing, so the caller knows the folder
        // searched. It stays untouched for the root and when an earlier folder is missing.
        if (last && parent)
            *parent = folder;
        auto at = (*image)->find(to_fcb_name(path[i]));
        if (!at)
            return Error(last ? DosError::FileNotFound : DosError::PathNotFound);
        if (last) {
            found.slot = (*image)->slot(*at);
            found.folder = folder;
            return found;
        }
        ByteReader entry(std::span<const uint8_t>((*image)->raw_at(*at), DIR_ENTRY_BYTES));
        if (!(entry.u8(DIR_ATTRIBUTES) & ATTR_DIRECTORY))
            return Error(DosError::PathNotFound);
        // Not valid while it is being extended: names and cluster agree again only when the walk
        // reaches its last name.
        m_recent.valid = false;
        m_recent.path.push_back(path[i]);
        m_recent.via.push_back(folder);
        folder = entry.u16le(DIR_FIRST_CLUSTER);
        if (!is_link(folder))
            return Error(DosError::GeneralFailure);  // a subfolder always has a cluster
    }
    return found;
}

Result<uint16_t> FatVolume::folder_cluster(const VolumePath& path) {
    // `lookup` remembers only the folders before the last name, so asking it for the remembered
    // folder itself would shorten the memory by one.
    if (m_recent.valid && !path.empty() && m_recent.path == path)
        return m_recent.cluster;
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

// Prefers a deleted slot, then the one at the end mark, and only then adds a cluster. The slot is
// not reserved: until an entry is put there, the next call may return the same one.
Result<FatSlot> FatVolume::free_slot(uint16_t folder) {
    auto image = folder_image(folder);
    if (!image)
        return Error(image.error());
    const FatFolderImage& f = **image;
    if (!f.deleted.empty())
        return f.slot(*f.deleted.begin());
    if (f.end < f.limit)
        return f.slot(f.end);
    if (folder == 0)
        return Error(DosError::AccessDenied);  // the root directory is full
    if (f.limit >= 0xFFFF)
        return Error(DosError::AccessDenied);  // as many entries as a search can count
    auto clusters = chain(folder);
    if (!clusters)
        return Error(clusters.error());
    uint32_t slot_count = f.limit;
    std::vector<uint16_t> added;
    if (allocate(1, clusters->back(), added) == 0)
        return Error(DosError::DiskFull);
    // The cluster is zeroed before `flush_fat`, so that old data in it is not taken for entries
    // once the folder's chain includes it. If zeroing fails, the cluster is freed and the former
    // last one ends the chain again.
    std::vector<uint8_t> zeros(m_g.cluster_bytes(), 0);
    auto cleared = write_run(m_g.cluster_sector(added[0]), m_g.sectors_per_cluster, zeros);
    if (!cleared) {
        free_clusters(added);
        set_entry(clusters->back(), eoc());
        return Error(cleared.error());
    }
    auto linked = flush_fat();
    if (!linked) {
        forget_folder(folder);
        return Error(linked.error());
    }
    // The folder grew by the cleared cluster: its image grows the same way.
    if (auto it = m_folders.find(folder); it != m_folders.end()) {
        FatFolderImage& grown = it->second;
        for (uint32_t s = 0; s < m_g.sectors_per_cluster; ++s) {
            grown.sectors.push_back(m_g.cluster_sector(added[0]) + s);
            m_folder_of_sector[grown.sectors.back()] = folder;
        }
        grown.bytes.insert(grown.bytes.end(), zeros.begin(), zeros.end());
        m_folder_bytes += zeros.size();
        grown.end = slot_count;  // it had no end mark: its first new slot is one
        grown.limit = static_cast<uint32_t>(grown.bytes.size() / DIR_ENTRY_BYTES);
    }
    FatSlot slot;
    slot.folder = folder;
    slot.index = slot_count;
    slot.loc = FatDirLoc{m_g.cluster_sector(added[0]), 0};
    return slot;
}

Result<void> FatVolume::check_new_name(uint16_t folder, const std::string& name) {
    auto image = folder_image(folder);
    if (!image)
        return Error(image.error());
    if ((*image)->find(to_fcb_name(name)))
        return Error(DosError::AccessDenied);
    return {};
}

// Opens of the same directory entry share one state, found by its location, so they agree on size
// and first cluster. `m_open` does not keep a state alive; an expired one is replaced from the
// slot.
std::shared_ptr<FatFileState> FatVolume::state_for(const FatSlot& slot) {
    auto it = m_open.find(slot.loc);
    if (it != m_open.end())
        if (auto state = it->second.lock())
            return state;
    auto state = std::make_shared<FatFileState>();
    ByteReader in(slot.raw);
    state->loc = slot.loc;
    state->folder = slot.folder;
    state->index = slot.index;
    state->first = slot.first_cluster();
    state->size = in.u32le(DIR_SIZE);
    state->time = in.u16le(DIR_TIME);
    state->date = in.u16le(DIR_DATE);
    state->attributes = slot.attributes();
    m_open[slot.loc] = state;
    return state;
}

void FatVolume::forget(FatFileState& f) {
    if (f.unwritten) {
        // Its entry never reached the disk (the close failed): the slot goes there as it was
        // made, an empty file, so that entries made after it are not hidden behind an end mark;
        // when even that fails, the folder is read again without it.
        if (auto image = folder_image(f.folder))
            (void)write_image_sector(**image, f.index / (m_g.bytes_per_sector / DIR_ENTRY_BYTES), nullptr);
        // A completed write clears `unwritten` through `m_open`, so one still set did not reach
        // the disk. It is reset afterwards, or `hold_folder` would show the entry again at the
        // next read.
        if (f.unwritten)
            forget_folder(f.folder);
        f.unwritten.reset();
    }
    if (f.tail.empty())
        remember_chain(f);
    // Comes last, since the write above finds this state through `m_open`.
    m_open.erase(f.loc);
}

// The pieces of a long name stand directly before their short entry, so this marks slots deleted
// going down from `index - 1` until one is not a live piece. For index 5 with pieces in 3 and 4,
// it marks 4, then 3, and stops at 2.
Result<void> FatVolume::drop_long_name(uint16_t folder, uint32_t index) {
    if (index == 0)
        return {};
    auto image = folder_image(folder);
    if (!image)
        return Error(image.error());
    for (uint32_t i = std::min<uint32_t>(index, (*image)->end); i-- > 0;) {
        auto held = folder_image(folder);  // a failed write drops the image
        if (!held)
            return Error(held.error());
        FatSlot piece = (*held)->slot(i);
        if (piece.first() == DIR_DELETED || piece.attributes() != ATTR_LONG_NAME)
            break;
        piece.raw[0] = DIR_DELETED;
        auto written = write_slot(piece);
        if (!written)
            return written;
    }
    return {};
}

// Takes only the place from `where` and builds the 32 bytes anew, so nothing of a deleted entry
// remains. Nothing is written to the disk here.
FatSlot make_entry(const FatSlot& where, const FcbName& name, uint8_t attributes, uint16_t time, uint16_t date,
                   uint16_t cluster, uint32_t size) {
    FatSlot s = where;
    s.raw.fill(0);
    std::memcpy(s.raw.data(), name.data(), name.size());
    // A first byte equal to the deletion mark would make the entry look deleted, so a substitute
    // is stored.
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

}  // namespace lv::dos
