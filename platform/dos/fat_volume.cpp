// Files of a FAT volume and the Volume interface that the INT 21h services call.
#include "platform/dos/detail/fat_volume_state.h"

namespace lv::dos {
using namespace fat;

// One counter serves all volumes: it gives 1 on the first call and one more on each later call, so
// 0 never comes out and can stand for "no stamp yet". A volume takes a fresh stamp when it is
// reloaded.
uint64_t next_change_stamp() {
    static uint64_t last = 0;
    return ++last;
}

// --- files -----------------------------------------------------------------------------------

Result<void> FatVolume::write_entry(FatFileState& f) {
    // The chain the entry names reaches the disk first.
    auto linked = flush_fat();
    if (!linked)
        return linked;
    // The entry as its folder shows it: a created file's as it was made, even when the folder
    // was read again since.
    auto image = folder_image(f.folder);
    if (!image)
        return Error(image.error());
    // f.index was taken when the file was opened or made, so it is checked against the folder as
    // it is now before any slot is read through it.
    if (f.index >= (*image)->limit)
        return Error(DosError::GeneralFailure);
    FatSlot slot = (*image)->slot(f.index);
    // The slot must still lie at the disk position the state was made for and hold a live entry.
    // Otherwise the fields below would go into another file's entry or bring a deleted one back.
    if (!(slot.loc == f.loc) || !slot.live())
        return Error(DosError::GeneralFailure);
    // Only these five fields are patched into the slot's bytes. The name and the rest stay as the
    // folder's image has them, so the open state never needs to know the name.
    ByteWriter w(slot.raw);
    w.u8(DIR_ATTRIBUTES, f.attributes);
    w.u16le(DIR_TIME, f.time);
    w.u16le(DIR_DATE, f.date);
    w.u16le(DIR_FIRST_CLUSTER, f.first);
    w.u32le(DIR_SIZE, f.size);
    // pending is cleared only when the write succeeds, so after a failure the file still counts as
    // owing its entry.
    auto written = write_slot(slot);
    if (written)
        f.pending = false;
    return written;
}

// Counts the sectors from pos on that lie one after another on the disk, at most as many as bytes
// fills. pos must start a sector and lie inside the loaded chain. With 512-byte sectors, 4 per
// cluster, chain 5, 6, 9, pos 1024 and 5120 bytes: 10 sectors are wanted, 2 are left in cluster 5,
// cluster 6 adds 4, and 9 breaks the run, giving 6.
uint32_t FatVolume::run_length(const FatFileState& f, uint32_t pos, uint32_t bytes) const {
    const uint32_t cb = m_g.cluster_bytes(), bps = m_g.bytes_per_sector;
    // Less than a sector still counts as one, so a caller's loop always moves forward.
    uint32_t sectors = std::max<uint32_t>(bytes / bps, 1);
    size_t index = pos / cb;
    uint32_t run = std::min(sectors, (cb - pos % cb) / bps);
    while (run < sectors && index + 1 < f.chain.size() && f.chain[index + 1] == f.chain[index] + 1) {
        ++index;
        run = std::min(sectors, run + m_g.sectors_per_cluster);
    }
    return run;
}

// Reads at most up to the file's size and returns the count, so a read at or past the end gives 0
// and no error. The file is walked in runs of neighbouring sectors, one device request for each.
Result<uint32_t> FatVolume::read_file(FatFileState& f, uint32_t offset, std::span<uint8_t> out) {
    if (offset >= f.size || out.empty())
        return 0u;
    // The subtraction cannot wrap, because an offset at or past the size has already returned.
    uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(out.size(), f.size - offset));
    // The chain may be empty even for an open file, since reload clears it, so it is loaded here
    // and not taken for granted.
    if (auto loaded = load_chain(f); !loaded)
        return Error(loaded.error());
    const uint32_t cb = m_g.cluster_bytes(), bps = m_g.bytes_per_sector;
    // The size must not claim more than the chain holds.
    if ((static_cast<uint64_t>(offset) + n + cb - 1) / cb > f.chain.size())
        return Error(DosError::GeneralFailure);
    // The bytes of the first and last sector of a run that fall outside the read are read into
    // this and dropped, so that each run of consecutive sectors is one request.
    std::vector<uint8_t>& skip = m_skipped;
    uint32_t done = 0;
    while (done < n) {
        uint32_t pos = offset + done;
        uint32_t s = m_g.cluster_sector(f.chain[pos / cb]) + (pos % cb) / bps;
        uint32_t in_sector = pos % bps;
        // Sectors touched by the rest of the read, with partly used ones counted whole. For offset
        // 700, 1000 bytes and 512-byte sectors, in_sector is 188 and (188 + 1000 + 511) / 512
        // gives 3. If these lie together, take is 1000 and after is 1536 - 188 - 1000 = 348.
        uint32_t sectors = static_cast<uint32_t>((static_cast<uint64_t>(in_sector) + (n - done) + bps - 1) / bps);
        uint32_t run = run_length(f, pos - in_sector, sectors * bps);
        uint32_t take = std::min(run * bps - in_sector, n - done);
        uint32_t after = run * bps - in_sector - take;
        std::span<uint8_t> wanted = out.subspan(done, take);
        Result<void> got;
        if (in_sector == 0 && after == 0) {
            got = m_device->read_run(s, run, wanted);
        } else {
            // One sector of scratch serves both ends, as its content is never used. Each end is
            // shorter than a sector: in_sector is a remainder, and run never exceeds the sectors
            // the read needs.
            skip.resize(bps);
            std::span<uint8_t> parts[] = {std::span<uint8_t>(skip).first(in_sector), wanted,
                                          std::span<uint8_t>(skip).first(after)};
            got = m_device->read_parts(s, run, parts);
        }
        if (!got)
            return Error(got.error());
        done += take;
    }
    return n;
}

// Puts the data on the disk at once but changes the chain, size and attributes only in memory,
// leaving the entry marked as pending. It may return fewer bytes than given when the disk fills or
// a request fails part way, so callers must compare the count.
Result<uint32_t> FatVolume::write_file(FatFileState& f, uint32_t offset, std::span<const uint8_t> in) {
    if (in.empty())
        return 0u;
    if (auto loaded = load_chain(f); !loaded)
        return Error(loaded.error());
    if (auto dropped = drop_tail(f); !dropped)
        return Error(dropped.error());
    if (offset > f.size) {
        // The gap between the old end and the write reads as zeros.
        std::vector<uint8_t> zeros(std::min<uint32_t>(offset - f.size, 32768), 0);
        // Each piece starts exactly at f.size, so the inner call does not enter this branch again,
        // and its growth of f.size moves the loop on. From size 1000 to offset 70000 the pieces
        // are 32768, 32768 and 3464 bytes.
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
    // The entry's size field has 32 bits, so the end of the write is capped there and anything
    // beyond is left out of the count.
    uint64_t end = std::min<uint64_t>(static_cast<uint64_t>(offset) + in.size(), 0xFFFFFFFFull);
    // Clusters needed to reach the end, rounded up. With 2048-byte clusters, 2000 bytes at offset
    // 3000 end at 5000, which takes 3 clusters; a file that has 2 asks for one more.
    uint64_t needed = (end + cb - 1) / cb;
    const size_t chain_before = f.chain.size();
    if (needed > f.chain.size()) {
        // allocate appends what it finds to the chain, linked behind the last cluster, and may
        // find less than asked. The end is then pulled back to what the chain holds, which turns a
        // nearly full disk into a short write.
        allocate(static_cast<uint32_t>(needed - f.chain.size()), f.chain.empty() ? 0 : f.chain.back(), f.chain);
        if (chain_before == 0 && !f.chain.empty())
            f.first = f.chain[0];
        end = std::min<uint64_t>(end, static_cast<uint64_t>(f.chain.size()) * cb);
    }
    // Not even one byte fits, so this is an error and not a count of 0.
    if (end <= offset)
        return Error(DosError::DiskFull);
    uint32_t n = static_cast<uint32_t>(end - offset);
    std::vector<uint8_t> sector;  // a sector partly written, read first
    uint32_t done = 0;
    Result<void> failure;
    // f.size keeps its old value until the loop is over. The tests below rely on it to tell which
    // sectors already hold file data.
    while (done < n) {
        uint32_t pos = offset + done;
        uint32_t s = m_g.cluster_sector(f.chain[pos / cb]) + (pos % cb) / bps;
        uint32_t in_sector = pos % bps;
        uint32_t take = std::min(bps - in_sector, n - done);
        Result<void> wrote;
        const uint32_t rest = n - done, whole = rest / bps;
        // A last piece of a sector that lies past the old end has nothing to keep: it goes in
        // the same request as the whole sectors before it, padded with zeros.
        const bool tail_free = rest % bps != 0 && pos + whole * bps >= f.size;
        // Whole sectors need no reading first. With 512-byte sectors and 1300 bytes to write at
        // the old end, whole is 2 and 276 bytes remain; tail_free adds a third sector, padded with
        // 1536 - 1300 = 236 zeros.
        if (in_sector == 0 && (whole > 0 || tail_free)) {
            uint32_t run = run_length(f, pos, (whole + (tail_free ? 1 : 0)) * bps);
            // If the chain breaks before the padded sector, only whole sectors go out now and the
            // tail is dealt with in a later round. Otherwise run is whole + 1 and this request
            // takes all that is left.
            if (run <= whole) {
                wrote = write_run(s, run, in.subspan(done, static_cast<size_t>(run) * bps));
                take = run * bps;
            } else {
                if (m_zeros.size() != bps)
                    m_zeros.assign(bps, 0);
                std::span<const uint8_t> parts[] = {in.subspan(done, rest),
                                                    std::span<const uint8_t>(m_zeros).first(run * bps - rest)};
                wrote = write_parts(s, run, parts);
                take = rest;
            }
        } else {
            // Part of a sector: keep what is there unless the sector lies wholly past the end.
            sector.resize(bps);
            // A sector that begins before the old end holds bytes of the file around the new ones,
            // so it is read first. One wholly past the end may hold leftovers of some other file
            // and is filled with zeros instead.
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
            // The bytes of earlier rounds are on the disk and stay counted in done; only the
            // failed request is left out.
            failure = wrote;
            break;
        }
        done += take;
    }
    // The FAT and the entry follow when the file is committed or closed: until then the
    // clusters taken are free on the disk and the entry names the old size.
    f.size = std::max(f.size, offset + done);
    // Clusters taken for what a failed write did not put there go back before the FAT is
    // written: the chain never outgrows the size.
    size_t keep = std::max<size_t>(chain_before, (static_cast<uint64_t>(f.size) + cb - 1) / cb);
    // keep never drops below the clusters the file had before. With 2048-byte clusters, a file of
    // one cluster that grew to four and failed once its size was 5000 keeps max(1, 3) = 3: the
    // fourth is freed and the third becomes the end of the chain.
    if (keep < f.chain.size()) {
        free_clusters(std::span<const uint16_t>(f.chain).subspan(keep));
        f.chain.resize(keep);
        // Possible only when the file had no clusters and nothing was written, so the entry must
        // name no first cluster again.
        if (keep == 0)
            f.first = 0;
        else
            set_entry(f.chain.back(), eoc());
    }
    // The chain is remembered for opening the file again when its last handle goes, not after
    // every write: each write changes the FAT, which makes what was remembered before useless.
    f.attributes |= ATTR_ARCHIVE;
    f.pending = true;
    // After a partial success the caller gets the count written so far; the error itself is
    // returned only when no byte went in.
    if (!failure)
        return done > 0 ? Result<uint32_t>(done) : Result<uint32_t>(Error(failure.error()));
    return done;
}

// Growing works through write_file and leaves the entry pending, while cutting records the entry
// and the FAT before it returns. A size equal to the old one takes the cutting path too, so the
// entry is still written; create depends on this when it truncates a file that is already empty.
Result<void> FatVolume::resize_file(FatFileState& f, uint32_t size) {
    if (auto loaded = load_chain(f); !loaded)
        return Error(loaded.error());
    if (auto dropped = drop_tail(f); !dropped)
        return dropped;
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
            // A short count means the disk is full. The zeros already written stay part of the
            // file, as f.size has moved with them.
            if (*n < piece)
                return Error(DosError::DiskFull);
        }
        return {};
    }
    if (auto loaded = load_chain(f); !loaded)
        return Error(loaded.error());
    const uint32_t cb = m_g.cluster_bytes();
    // Clusters the new size needs, rounded up: with 2048-byte clusters, 4097 bytes keep 3 and 0
    // bytes keep none.
    size_t keep = (static_cast<uint64_t>(size) + cb - 1) / cb;
    std::vector<uint16_t> cut;
    if (keep < f.chain.size()) {
        // The cut-off numbers are copied out before the chain is shortened, because they are freed
        // only once the entry is on the disk.
        cut.assign(f.chain.begin() + static_cast<long>(keep), f.chain.end());
        f.chain.resize(keep);
        if (keep == 0)
            f.first = 0;
    }
    f.size = size;
    f.attributes |= ATTR_ARCHIVE;
    // The entry before the clusters cut off are freed: a failure after it leaves lost
    // clusters, never a size beyond the chain.
    auto recorded = write_entry(f);
    if (!recorded)
        return recorded;
    if (!cut.empty()) {
        // The new last cluster still links to the first one cut off, so it must get the end mark
        // or the file would run on into freed clusters.
        if (!f.chain.empty())
            set_entry(f.chain.back(), eoc());
        free_clusters(cut);
        remember_chain(f);
    }
    return flush_fat();
}

// --- the Volume interface ------------------------------------------------------------------

Result<DirEntryInfo> FatVolume::stat(const VolumePath& path) {
    auto found = lookup(path);
    if (!found)
        return Error(found.error());
    if (found->root) {
        // The root has no entry of its own on the disk, so one is made up that carries just the
        // directory attribute.
        DirEntryInfo root;
        root.attributes = ATTR_DIRECTORY;
        return root;
    }
    return found->slot.info();
}

// Refuses folders and labels but does not look at the read-only attribute; open_file is the
// variant that does.
Result<std::unique_ptr<FileObject>> FatVolume::open(const VolumePath& path, Access access) {
    auto found = lookup(path);
    if (!found)
        return Error(found.error());
    if (found->root || (found->slot.attributes() & (ATTR_DIRECTORY | ATTR_VOLUME)))
        return Error(DosError::AccessDenied);
    return open_found(found->slot, access);
}

// As open, but a read-only file can be opened for reading only. The root counts as a directory
// here, so it is refused before its missing slot is used.
Result<std::unique_ptr<FileObject>> FatVolume::open_file(const VolumePath& path, Access access) {
    auto found = lookup(path);
    if (!found)
        return Error(found.error());
    const uint8_t attributes = found->root ? ATTR_DIRECTORY : found->slot.attributes();
    if ((attributes & (ATTR_DIRECTORY | ATTR_VOLUME)) || ((attributes & ATTR_READ_ONLY) && access != Access::Read))
        return Error(DosError::AccessDenied);
    return open_found(found->slot, access);
}

// Does the common part of both ways to open; the access is not looked at here, so callers must
// check it first. Loading the chain now makes a damaged one fail the open and not a later read.
Result<std::unique_ptr<FileObject>> FatVolume::open_found(const FatSlot& slot, Access) {
    auto state = state_for(slot);
    if (auto loaded = load_chain(*state); !loaded)
        return Error(loaded.error());
    // shared_from_this needs the volume to be owned by a shared_ptr, as mount_fat sets it up.
    return std::unique_ptr<FileObject>(new FatFile(shared_from_this(), state));
}

// Makes a new file or empties the one that has the name. An existing file is cut and its entry
// recorded at once, while a new one exists only in memory until it is committed or closed.
Result<std::unique_ptr<FileObject>> FatVolume::create(const VolumePath& path, uint8_t attributes) {
    if (path.empty())
        return Error(DosError::AccessDenied);
    auto [time, date] = now();
    uint16_t parent = 0;
    auto found = lookup(path, &parent);
    if (found) {
        uint8_t attr = found->slot.attributes();
        if (attr & (ATTR_DIRECTORY | ATTR_VOLUME | ATTR_READ_ONLY))
            return Error(DosError::AccessDenied);
        auto state = state_for(found->slot);
        // One write of the entry: the new attributes and stamp go with the cut to length 0.
        state->attributes = static_cast<uint8_t>((attributes & ATTR_CHANGEABLE) | ATTR_ARCHIVE);
        state->time = time;
        state->date = date;
        auto truncated = resize_file(*state, 0);
        if (!truncated)
            return Error(truncated.error());
        return std::unique_ptr<FileObject>(new FatFile(shared_from_this(), state));
    }
    // Only this error means that the folder was found and the name is free in it; parent then
    // holds that folder's cluster. Anything else, such as a missing folder on the way, is passed
    // on.
    if (found.error() != DosError::FileNotFound)
        return Error(found.error());
    auto slot = free_slot(parent);
    if (!slot)
        return Error(slot.error());
    FatSlot made = make_entry(*slot, to_fcb_name(path.back()),
                              static_cast<uint8_t>((attributes & ATTR_CHANGEABLE) | ATTR_ARCHIVE), time, date, 0, 0);
    auto image = folder_image(parent);
    if (!image)
        return Error(image.error());
    // The entry is written once, when the file is closed or committed (after its data and the
    // FAT); until then the folder's image holds it, and a cut leaves lost clusters at worst.
    auto state = state_for(made);
    // The state carries the bytes of the entry because the disk does not have them yet. The same
    // bytes go into the folder's image below, where write_entry later expects to find a live slot.
    state->unwritten = FatFileState::Unwritten{made.raw, slot->first()};
    state->pending = true;
    folder_changed(parent);
    (*image)->put(made.index, made.raw);
    return std::unique_ptr<FileObject>(new FatFile(shared_from_this(), state));
}

Result<void> FatVolume::remove(const VolumePath& path) {
    auto found = lookup(path);
    if (!found)
        return Error(found.error());
    if (found->root || (found->slot.attributes() & (ATTR_DIRECTORY | ATTR_VOLUME | ATTR_READ_ONLY)))
        return Error(DosError::AccessDenied);
    if (is_open(found->slot.loc))
        return Error(DosError::AccessDenied);  // its handles would write into freed clusters
    // The clusters past the size go with the file, as DOS frees them.
    auto sized = sized_chain(found->slot.first_cluster(), ByteReader(found->slot.raw).u32le(DIR_SIZE));
    if (!sized)
        return Error(sized.error());
    if (auto trimmed = trim_tail(sized->tail); !trimmed)
        return trimmed;
    // Clusters within the size and those past it are joined into one list, so that delete_entry
    // frees the whole chain.
    std::vector<uint16_t> clusters = std::move(sized->clusters);
    clusters.insert(clusters.end(), sized->tail.begin(), sized->tail.end());
    if (auto dropped = drop_long_name(found->folder, found->slot.index); !dropped)
        return dropped;
    return delete_entry(found->slot, clusters);
}

// Marks the entry as deleted on the disk before its clusters are freed. A failure in between
// leaves lost clusters, never a live entry whose clusters could be given to another file.
Result<void> FatVolume::delete_entry(const FatSlot& slot, const std::vector<uint16_t>& clusters) {
    FatSlot gone = slot;
    gone.raw[0] = DIR_DELETED;
    auto written = write_slot(gone);
    if (!written)
        return written;
    free_clusters(clusters);
    return flush_fat();
}

// Writes the folder's cluster, then the FAT, then the entry in the parent. Until the last step
// succeeds no entry leads to the new cluster, so a failure never shows a folder with stale
// contents.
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
    // A folder that can take no more entries is reported as access denied, the same answer as for
    // a missing free cluster below.
    if (!slot)
        return Error(slot.error() == DosError::DiskFull ? DosError::AccessDenied : slot.error());
    std::vector<uint16_t> cluster;
    if (allocate(1, 0, cluster) == 0)
        return Error(DosError::AccessDenied);
    auto [time, date] = now();
    // The new folder's cluster, written in one request: "." and ".." then nothing.
    std::vector<uint8_t> bytes(m_g.cluster_bytes(), 0);
    FcbName dot, dotdot;
    dot.fill(' ');
    dotdot.fill(' ');
    dot[0] = '.';
    dotdot[0] = dotdot[1] = '.';
    FatSlot first = make_entry(FatSlot{}, dot, ATTR_DIRECTORY, time, date, cluster[0], 0);
    // ".." names the parent's first cluster, which is 0 when the parent is the root.
    FatSlot second = make_entry(FatSlot{}, dotdot, ATTR_DIRECTORY, time, date, *parent, 0);
    std::memcpy(bytes.data(), first.raw.data(), DIR_ENTRY_BYTES);
    std::memcpy(bytes.data() + DIR_ENTRY_BYTES, second.raw.data(), DIR_ENTRY_BYTES);
    const uint32_t start = m_g.cluster_sector(cluster[0]);
    if (auto done = write_run(start, m_g.sectors_per_cluster, bytes); !done) {
        // Nothing refers to the cluster yet, so it can simply be freed again.
        free_clusters(cluster);
        return done;
    }
    auto linked = flush_fat();
    if (!linked)
        return linked;
    auto made = write_slot(make_entry(*slot, to_fcb_name(path.back()), ATTR_DIRECTORY, time, date, cluster[0], 0));
    if (made) {
        // The folder as it was just written: no need to read it back at its first use.
        std::vector<uint32_t> sectors(m_g.sectors_per_cluster);
        for (uint32_t s = 0; s < m_g.sectors_per_cluster; ++s)
            sectors[s] = start + s;
        hold_folder(cluster[0], std::move(sectors), std::move(bytes));
    }
    return made;
}

Result<void> FatVolume::remove_directory(const VolumePath& path) {
    if (path.empty())
        return Error(DosError::AccessDenied);
    auto found = lookup(path);
    // The last name is part of a folder path here, so its absence is reported as a missing path
    // and not as a missing file.
    if (!found)
        return Error(found.error() == DosError::FileNotFound ? DosError::PathNotFound : found.error());
    if (!(found->slot.attributes() & ATTR_DIRECTORY))
        return Error(DosError::PathNotFound);
    uint16_t cluster = found->slot.first_cluster();
    auto slots = read_slots(cluster);
    if (!slots)
        return Error(slots.error());
    for (const FatSlot& s : *slots) {
        if (!s.live())
            continue;
        FcbName f = s.fcb();
        // "." and ".." stand in every folder below the root and do not count as content. The space
        // after the dots is checked so that only these exact names are passed over.
        if (f[0] == '.' && (f[1] == ' ' || (f[1] == '.' && f[2] == ' ')))
            continue;
        return Error(DosError::AccessDenied);  // not empty
    }
    // The chain is read before anything is changed, so a damaged one stops the removal while the
    // folder is still complete.
    auto clusters = chain(cluster);
    if (!clusters)
        return Error(clusters.error());
    if (auto dropped = drop_long_name(found->folder, found->slot.index); !dropped)
        return dropped;
    // The cached image goes before the cluster is freed, since the same cluster number may soon
    // belong to something else.
    forget_folder(cluster);
    return delete_entry(found->slot, *clusters);
}

// Within one folder the name is replaced in its slot; a file going to another folder gets a new
// slot there and loses the old one. Its data stays where it is in both cases.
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
    if (auto dropped = drop_long_name(found->folder, found->slot.index); !dropped)
        return dropped;
    if (same_folder) {
        FatSlot renamed = found->slot;
        std::memcpy(renamed.raw.data(), new_name.data(), new_name.size());
        // A name whose first byte equals the deleted mark is stored with a substitute byte, or the
        // entry would read as deleted.
        if (renamed.raw[0] == DIR_DELETED)
            renamed.raw[0] = DIR_E5_NAME;
        return write_slot(renamed);
    }
    // An open file's state is tied to the position of its entry, so it cannot move to another slot
    // while handles use it.
    if (is_open(found->slot.loc))
        return Error(DosError::AccessDenied);
    auto slot = free_slot(*target_folder);
    if (!slot)
        return Error(slot.error() == DosError::DiskFull ? DosError::AccessDenied : slot.error());
    // The copy keeps attributes, time, size and first cluster; only its place and name are
    // changed.
    FatSlot moved = found->slot;
    moved.folder = slot->folder;
    moved.index = slot->index;
    moved.loc = slot->loc;
    std::memcpy(moved.raw.data(), new_name.data(), new_name.size());
    if (moved.raw[0] == DIR_DELETED)
        moved.raw[0] = DIR_E5_NAME;
    // The new entry first: a failure in between leaves two names, never none; when the old
    // entry cannot be removed, the new one goes again and the file keeps its old name.
    auto written = write_slot(moved);
    if (!written)
        return written;
    FatSlot gone = found->slot;
    gone.raw[0] = DIR_DELETED;
    auto removed = write_slot(gone);
    if (!removed) {
        moved.raw[0] = DIR_DELETED;
        (void)write_slot(moved);
    }
    return removed;
}

Result<void> FatVolume::set_attributes(const VolumePath& path, uint8_t attributes) {
    auto found = lookup(path);
    if (!found)
        return Error(found.error());
    if (found->root || found->slot.is_label())
        return Error(DosError::AccessDenied);
    FatSlot changed = found->slot;
    // The directory bit comes from the entry itself and cannot be set or cleared by the caller; of
    // the given bits only the changeable ones are taken.
    uint8_t kept = changed.attributes() & ATTR_DIRECTORY;
    changed.raw[DIR_ATTRIBUTES] = static_cast<uint8_t>(kept | (attributes & ATTR_CHANGEABLE));
    // If the file is open, its state gets the new attributes as well. Otherwise the next
    // write_entry would put the old ones back.
    auto it = m_open.find(changed.loc);
    if (it != m_open.end())
        if (auto state = it->second.lock())
            state->attributes = changed.raw[DIR_ATTRIBUTES];
    return write_slot(changed);
}

// The key is the folder's first cluster, with 0 for the root. Searches hand it back to entry_at
// and entry_named, so the path need not be walked for each entry.
Result<uint32_t> FatVolume::folder_key(const VolumePath& path) {
    auto cluster = folder_cluster(path);
    if (!cluster)
        return Error(cluster.error());
    return static_cast<uint32_t>(*cluster);
}

Result<FatFolderImage*> FatVolume::searched_folder(uint32_t key) {
    // A caller holds the key between calls, so one that is neither the root nor a usable cluster
    // number ends the search instead of being followed.
    if (key != 0 && !is_link(static_cast<uint16_t>(key)))
        return Error(DosError::NoMoreFiles);
    return folder_image(static_cast<uint16_t>(key));
}

// Finds the first entry at or after index and sets index to its slot; to go on, the caller passes
// that slot plus one. When nothing is left the result is empty and index is unchanged.
Result<std::optional<DirEntryInfo>> FatVolume::entry_at(uint32_t key, uint16_t& index) {
    auto image = searched_folder(key);
    if (!image)
        return Error(image.error());
    const FatFolderImage& f = **image;
    // Slots are judged by their bytes; only the one found becomes an entry.
    for (uint32_t i = index; i < f.end; ++i) {
        const uint8_t* raw = f.bytes.data() + static_cast<size_t>(i) * DIR_ENTRY_BYTES;
        const uint8_t attributes = raw[DIR_ATTRIBUTES];
        // Deleted slots and pieces of long names are passed over, and a volume label is reported
        // from the root only.
        if (raw[0] == DIR_END || raw[0] == DIR_DELETED || attributes == ATTR_LONG_NAME ||
            ((attributes & ATTR_VOLUME) && key != 0))
            continue;
        index = static_cast<uint16_t>(i);
        return std::optional<DirEntryInfo>(f.slot(i).info());
    }
    return std::optional<DirEntryInfo>();
}

Result<std::optional<DirEntryInfo>> FatVolume::entry_named(uint32_t key, const FcbName& name, uint16_t& index) {
    auto image = searched_folder(key);
    if (!image)
        return Error(image.error());
    const FatFolderImage& f = **image;
    // Uses the image's index of names, so the slots are not compared one by one. As in entry_at,
    // index is changed only on a hit.
    auto at = f.names.first(name_key(name), index);
    if (!at)
        return std::optional<DirEntryInfo>();
    index = static_cast<uint16_t>(*at);
    return std::optional<DirEntryInfo>(f.slot(*at).info());
}

Result<SpaceInfo> FatVolume::space() {
    SpaceInfo info;
    info.sectors_per_cluster = m_g.sectors_per_cluster;
    info.bytes_per_sector = m_g.bytes_per_sector;
    info.total_clusters = static_cast<uint16_t>(m_g.clusters);
    // The count of free clusters is kept up to date in memory, so no FAT scan is needed. Both
    // counts fit 16 bits, as cluster numbers do here.
    info.free_clusters = static_cast<uint16_t>(m_free);
    return info;
}

Result<std::string> FatVolume::label() {
    auto slots = read_slots(0);
    if (!slots)
        return Error(slots.error());
    for (const FatSlot& s : *slots) {
        if (!s.is_label())
            continue;
        FcbName f = s.fcb();
        std::string text(f.begin(), f.end());
        // The label fills all 11 name bytes without a dot and is padded with spaces, which are
        // taken off. A volume without a label gives an empty string.
        while (!text.empty() && text.back() == ' ')
            text.pop_back();
        return text;
    }
    return std::string();
}

// An empty label removes the one there is; a text that cannot be made into a label is refused
// before anything is written.
Result<void> FatVolume::set_label(const std::string& label) {
    auto given = label_name(label);
    if (!label.empty() && !given)
        return Error(DosError::AccessDenied);
    FcbName name = given.value_or(to_fcb_name(""));
    auto slots = read_slots(0);
    if (!slots)
        return Error(slots.error());
    std::optional<FatSlot> existing;
    for (const FatSlot& s : *slots)
        if (s.is_label())
            existing = s;
    // The boot sector keeps a copy of the label where it has the extended fields.
    std::vector<uint8_t> boot(m_g.bytes_per_sector);
    // A boot sector that cannot be read or lacks the extended signature is skipped, and the label
    // then goes to the root folder alone. Without a label the copy gets the usual "NO NAME"
    // filler.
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
        // Without an old label a free root slot is taken; otherwise the new label overwrites the
        // old one in its slot.
        existing = *slot;
    }
    return write_slot(make_entry(*existing, name, ATTR_VOLUME, time, date, 0, 0));
}

// Writes the FAT, then the entries of files still open, then has the device flush, and stops at
// the first failure. m_open holds states weakly, so those whose handles are gone are skipped.
Result<void> FatVolume::flush() {
    auto done = flush_fat();
    if (!done)
        return done;
    for (auto& [loc, weak] : m_open)
        if (auto state = weak.lock())
            if (auto recorded = commit_file(*state); !recorded)
                return recorded;
    return m_device->flush();
}

// Drops what was remembered of the disk and loads it afresh. The new stamp and the folder_changed
// call come first, so what was remembered under the old stamp can be told from what is read now.
Result<void> FatVolume::reload() {
    m_stamp = next_change_stamp();
    folder_changed(std::nullopt);
    m_folders.clear();
    m_folder_of_sector.clear();
    m_folder_bytes = 0;
    auto loaded = load();
    if (!loaded)
        return loaded;
    // Open files keep their entry, size and first cluster; their chains are read again.
    for (auto& [loc, weak] : m_open)
        if (auto state = weak.lock()) {
            // With the chain empty, the next read or write loads it again from the FAT just read.
            state->chain.clear();
            state->tail.clear();
            state->unterminated = false;
        }
    return {};
}

// Gives the file's clusters in chain order, including those past its size, for the two functions
// below. Open files are refused because their states hold a chain and size of their own, which a
// change made here would not reach.
Result<FatVolume::WholeChain> FatVolume::whole_chain(const VolumePath& path) {
    auto found = lookup(path);
    if (!found)
        return Error(found.error());
    if (found->root || (found->slot.attributes() & (ATTR_DIRECTORY | ATTR_VOLUME)))
        return Error(DosError::AccessDenied);
    if (is_open(found->slot.loc))
        return Error(DosError::AccessDenied);
    auto sized = sized_chain(found->slot.first_cluster(), ByteReader(found->slot.raw).u32le(DIR_SIZE));
    if (!sized)
        return Error(sized.error());
    if (auto trimmed = trim_tail(sized->tail); !trimmed)
        return Error(trimmed.error());
    WholeChain whole{*found, std::move(sized->clusters)};
    whole.clusters.insert(whole.clusters.end(), sized->tail.begin(), sized->tail.end());
    return whole;
}

// Returns every cluster in full, whatever size the entry names: a file of 100 bytes with two
// 2048-byte clusters gives 4096 bytes.
Result<std::vector<uint8_t>> FatVolume::chain_bytes(const VolumePath& path) {
    auto whole = whole_chain(path);
    if (!whole)
        return Error(whole.error());
    const uint32_t cb = m_g.cluster_bytes();
    std::vector<uint8_t> bytes(whole->clusters.size() * static_cast<size_t>(cb));
    for (size_t i = 0; i < whole->clusters.size(); ++i) {
        std::span<uint8_t> part(bytes.data() + i * cb, cb);
        if (auto got = m_device->read_run(m_g.cluster_sector(whole->clusters[i]), m_g.sectors_per_cluster, part); !got)
            return Error(got.error());
    }
    return bytes;
}

Result<void> FatVolume::set_size_over_chain(const VolumePath& path, uint32_t size) {
    auto whole = whole_chain(path);
    if (!whole)
        return Error(whole.error());
    std::vector<uint16_t>& clusters = whole->clusters;
    const uint32_t cb = m_g.cluster_bytes();
    const size_t keep = (static_cast<uint64_t>(size) + cb - 1) / cb;
    // The size may not ask for more than the chain holds. With three 2048-byte clusters, 6144 is
    // the largest size accepted, as 6145 would need a fourth.
    if (keep > clusters.size())
        return Error(DosError::InvalidData);
    FatSlot slot = whole->found.slot;
    const uint32_t old_size = ByteReader(slot.raw).u32le(DIR_SIZE);
    ByteWriter w(slot.raw);
    w.u32le(DIR_SIZE, size);
    // A file of size 0 owns no clusters, so its entry must not go on naming one that is about to
    // be freed.
    if (keep == 0)
        w.u16le(DIR_FIRST_CLUSTER, 0);
    // Ends the chain at the last cluster kept, frees the rest and writes the FAT. It is needed for
    // a growing size too, since the chain may still reach past the new end.
    auto cut = [&] {
        if (keep > 0)
            set_entry(clusters[keep - 1], eoc());
        free_clusters(std::span<const uint16_t>(clusters).subspan(keep));
        return flush_fat();
    };
    // A growing size follows the chain to the disk, a shrinking one goes before the clusters
    // it lets go: a failure in between leaves lost clusters, never a size beyond the chain.
    if (size > old_size) {
        if (auto linked = cut(); !linked)
            return linked;
        return write_slot(slot);
    }
    if (auto written = write_slot(slot); !written)
        return written;
    return cut();
}

// Reads sector 0, works out the layout from it and loads the volume before handing it out, so a
// failure at any step gives an error and never a half-loaded volume.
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
