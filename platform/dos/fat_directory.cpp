// Directory slots of a FAT volume: reading, writing, finding free ones, path lookup.
#include "platform/dos/fat_volume_state.h"

namespace lv::dos {
using namespace fat;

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

Result<std::vector<FatSlot>> FatVolume::read_slots(uint16_t folder, std::optional<FatSlot>* end) {
    auto sectors = folder_sectors(folder);
    if (!sectors)
        return Error(sectors.error());
    std::vector<FatSlot> slots;
    std::vector<uint8_t> buffer(m_g.bytes_per_sector);
    const uint32_t per_sector = m_g.bytes_per_sector / DIR_ENTRY_BYTES;
    const uint32_t limit = folder == 0 ? m_g.root_entries : 0xFFFFFFFFu;
    uint32_t index = 0;
    for (uint32_t s : *sectors) {
        auto got = read_sector(s, buffer);
        if (!got)
            return Error(got.error());
        for (uint32_t i = 0; i < per_sector && index < limit; ++i, ++index) {
            FatSlot slot;
            slot.index = index;
            slot.loc = FatDirLoc{s, static_cast<uint16_t>(i * DIR_ENTRY_BYTES)};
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

Result<void> FatVolume::write_slot(const FatSlot& slot) {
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
                               [&](const FatSlot& s) { return s.live() && !s.is_label() && same_name(s.fcb(), wanted); });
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

Result<FatSlot> FatVolume::free_slot(uint16_t folder) {
    std::optional<FatSlot> end;
    auto slots = read_slots(folder, &end);
    if (!slots)
        return Error(slots.error());
    for (const FatSlot& s : *slots)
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
    FatSlot slot;
    slot.index = static_cast<uint32_t>(slots->size());
    slot.loc = FatDirLoc{m_g.cluster_sector(added[0]), 0};
    return slot;
}

Result<void> FatVolume::check_new_name(uint16_t folder, const std::string& name) {
    auto slots = read_slots(folder);
    if (!slots)
        return Error(slots.error());
    FcbName wanted = to_fcb_name(name);
    for (const FatSlot& s : *slots)
        if (s.live() && !s.is_label() && same_name(s.fcb(), wanted))
            return Error(DosError::AccessDenied);
    return {};
}

std::shared_ptr<FatFileState> FatVolume::state_for(const FatSlot& slot) {
    auto it = m_open.find(slot.loc);
    if (it != m_open.end())
        if (auto state = it->second.lock())
            return state;
    auto state = std::make_shared<FatFileState>();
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

Result<void> FatVolume::drop_long_name(uint16_t folder, uint32_t index) {
    if (index == 0)
        return {};
    auto slots = read_slots(folder);
    if (!slots)
        return Error(slots.error());
    for (uint32_t i = std::min<uint32_t>(index, static_cast<uint32_t>(slots->size())); i-- > 0;) {
        FatSlot& piece = (*slots)[i];
        if (piece.first() == DIR_DELETED || piece.attributes() != ATTR_LONG_NAME)
            break;
        piece.raw[0] = DIR_DELETED;
        auto written = write_slot(piece);
        if (!written)
            return written;
    }
    return {};
}

FatSlot make_entry(const FatSlot& where, const FcbName& name, uint8_t attributes, uint16_t time, uint16_t date,
                uint16_t cluster, uint32_t size) {
    FatSlot s = where;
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

}  // namespace lv::dos
