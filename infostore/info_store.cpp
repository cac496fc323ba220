// The store operations, each ordered so that a cut-short write sequence loses no entry.
#include "infostore/info_store.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "infostore/node_tree.h"
#include "infostore/store_check.h"
#include "infostore/store_names.h"
#include "platform/kernel/ansi_string.h"

namespace lv::infostore {
namespace {

using MapBytes = std::array<uint8_t, MAP_SIZE>;

// lstrcmp's order, through its quick form (ansi_string.h).
bool same(const std::string& a, const std::string& b) { return kernel::collate(a.c_str(), b.c_str()) == 0; }

// The header and first map block of an open store, checked.
struct Session {
    Header header;
    MapBytes map{};
    uint32_t blocks = 0;
};

Result<Session> begin(BlockFile& file) {
    Session s;
    auto blocks = block_count(file);
    if (!blocks)
        return Error(blocks.error());
    s.blocks = *blocks;
    auto header = read_header(file);
    if (!header)
        return Error(header.error());
    s.header = *header;
    if (s.header.first_map != FIRST_MAP_BLOCK || s.header.first_folder == 0 || s.header.first_folder >= s.blocks)
        return Error(DosError::InvalidData);
    if (auto r = read_first_map(file, s.map); !r)
        return Error(r.error());
    return s;
}

// Walks the folder list, stopping when `stop` says so; checks each link and bounds the walk by
// the file's block count so that a looping list ends.
template <typename Visit>
Result<void> walk_folders(BlockFile& file, const Session& s, Visit visit) {
    uint16_t block = s.header.first_folder;
    for (uint32_t steps = 0; block != 0; ++steps) {
        if (steps > s.blocks)
            return Error(DosError::InvalidData);
        auto folder = read_folder(file, block, s.blocks);
        if (!folder)
            return Error(folder.error());
        uint16_t next = folder->next;
        if (visit(FolderHit{block, std::move(*folder)}))
            return {};
        block = next;
    }
    return {};
}

Result<std::vector<FolderHit>> list_all(BlockFile& file, const Session& s) {
    std::vector<FolderHit> all;
    auto r = walk_folders(file, s, [&](FolderHit hit) {
        all.push_back(std::move(hit));
        return false;
    });
    if (!r)
        return Error(r.error());
    return all;
}

struct FolderSearch {
    std::optional<FolderHit> hit;
    FolderHit last;
};

bool collates_before(const std::pair<std::string, uint16_t>& a, const std::pair<std::string, uint16_t>& b) {
    return kernel::collate(a.first.c_str(), b.first.c_str()) < 0;
}

// The search through the index a file keeps of its list (block_file.h): the record found, or
// the list's last, decoded and checked as a walk would.
Result<FolderSearch> search_index(BlockFile& file, const Session& s, const FolderIndex& index,
                                  const std::string& path) {
    const std::pair<std::string, uint16_t> key(path, 0);
    auto it = std::lower_bound(index.by_path.begin(), index.by_path.end(), key, collates_before);
    const bool hit = it != index.by_path.end() && same(it->first, path);
    const uint16_t block = hit ? it->second : index.last;
    auto folder = read_folder(file, block, s.blocks);
    if (!folder)
        return Error(folder.error());
    FolderSearch found;
    if (hit)
        found.hit = FolderHit{block, std::move(*folder)};
    else
        found.last = FolderHit{block, std::move(*folder)};
    return found;
}

Result<FolderSearch> search_folders(BlockFile& file, const Session& s, const std::string& path) {
    FolderIndex* index = file.folder_index();
    if (index && index->known)
        return search_index(file, s, *index, path);
    // A file that keeps an index has the whole list walked, to build it; damage past the
    // record found does not hide that record, as when the walk stops there.
    FolderSearch found;
    std::vector<std::pair<std::string, uint16_t>> list;
    auto r = walk_folders(file, s, [&](FolderHit hit) {
        if (index)
            list.emplace_back(hit.record.path, hit.block);
        if (!found.hit && same(hit.record.path, path)) {
            found.hit = hit;
            return index == nullptr;
        }
        found.last = std::move(hit);
        return false;
    });
    if (!r) {
        if (found.hit)
            return found;
        return Error(r.error());
    }
    if (index && !list.empty()) {
        // Each path's first record in list order, sorted by path.
        index->forget();
        index->listed.assign(MAX_BLOCKS, false);
        for (const auto& [p, block] : list)
            index->listed[block] = true;
        index->last = list.back().second;
        std::stable_sort(list.begin(), list.end(), collates_before);
        list.erase(
            std::unique(list.begin(), list.end(), [](const auto& a, const auto& b) { return same(a.first, b.first); }),
            list.end());
        index->by_path = std::move(list);
        index->known = true;
    }
    return found;
}

// A change reads and checks what it goes through: the header and the whole map chain here,
// each folder record on its way through the list and each node on its path as it decodes them
// (record_io.h, node_tree.h), and, before anything is written, the blocks the allocator will hand
// out for it. Blocks past the file's end are safe to hand out. A free block inside the file
// (freed by a removal, or one the map marks free by mistake while something still names it) is
// handed out only after the whole file has been checked: the change is refused, having written
// nothing, when the check finds damage. Other damage elsewhere in the file does not stop a
// change; the checker (`lvpc diskinfo check`) names it.
Result<void> ready_to_change(BlockFile& file, size_t allocations) {
    auto s = begin(file);
    if (!s)
        return Error(s.error());
    auto next = next_free_blocks(file, s->map, allocations);
    if (!next)
        return Error(next.error());
    if (std::all_of(next->begin(), next->end(), [&](uint16_t block) { return block >= s->blocks; }))
        return {};
    auto copy = SnapshotBlockFile::take(file);
    if (!copy)
        return Error(copy.error());
    if (check_store(**copy).damaged())
        return Error(DosError::InvalidData);
    return {};
}

// Blocks a change has taken, given back when it fails before anything names them (a record
// that could not be written on a full disk, for example).
class Taken {
public:
    Taken(BlockFile& file, MapBuffer map) : m_file(file), m_map(map) {}
    Result<uint16_t> take() {
        auto block = alloc_block(m_file, m_map);
        if (block)
            m_blocks.push_back(*block);
        return block;
    }
    // Frees what was taken (best effort) and passes `failure` on.
    Error give_back(DosError failure) {
        for (auto it = m_blocks.rbegin(); it != m_blocks.rend(); ++it)
            (void)free_block(m_file, m_map, *it);
        m_blocks.clear();
        return Error(failure);
    }

private:
    BlockFile& m_file;
    MapBuffer m_map;
    std::vector<uint16_t> m_blocks;
};

// Whether the store may key an entry by `folder` and `name` (store_names.h).
bool valid_key(EntryKind kind, const std::string& folder, const std::string& name) {
    return is_folder_path(folder) && (kind == EntryKind::Folder || is_entry_name(name));
}

}  // namespace

bool covers(const std::string& p, const std::string& q) {
    if (q.size() < p.size() || q.compare(0, p.size(), p) != 0)
        return false;
    return q.size() == p.size() || q[p.size()] == '\\';
}

Result<StoreState> store_state(BlockFile& file) {
    auto size = file.size();
    if (!size)
        return Error(size.error());
    if (*size < HEADER_SIZE)
        return StoreState::Unfinished;
    auto header = read_header(file);
    if (!header)
        return Error(header.error());
    // A creation writes at most five blocks, the header last; a zero header in a longer file is
    // damage, never recreated over.
    if (header->first_map == 0 && header->first_folder == 0 && *size <= 5 * BLOCK_SIZE)
        return StoreState::Unfinished;
    return StoreState::Ready;
}

Result<void> create_store(BlockFile& file, EntryKind kind, const std::string& folder, const std::string& name,
                          const Record& record) {
    if (!valid_key(kind, folder, name))
        return Error(DosError::InvalidData);
    MapBytes map{};
    map[0] = NEW_FILE_MAP_BYTE;  // blocks 0, 1 and 2
    FolderRecord root_folder{.path = folder};
    if (kind == EntryKind::Folder) {
        set_map_bit(map, 3, true);
        root_folder.own_record = 3;
        if (auto r = write_record(file, 3, record); !r)
            return r;
    } else {
        set_map_bit(map, 3, true);
        set_map_bit(map, 4, true);
        root_folder.root = 3;
        if (auto r = write_record(file, 4, record); !r)
            return r;
        if (auto r = write_node(file, 3, single_entry_leaf(name, 4)); !r)
            return r;
    }
    if (auto r = write_folder(file, FIRST_FOLDER_BLOCK, root_folder); !r)
        return r;
    if (auto r = file.write(FIRST_MAP_BLOCK, map); !r)
        return r;
    return write_header(file, Header{});
}

Result<std::optional<FolderHit>> find_folder(BlockFile& file, const std::string& path) {
    auto s = begin(file);
    if (!s)
        return Error(s.error());
    auto found = search_folders(file, *s, path);
    if (!found)
        return Error(found.error());
    return found->hit;
}

Result<std::vector<FolderHit>> folder_list(BlockFile& file) {
    auto s = begin(file);
    if (!s)
        return Error(s.error());
    return list_all(file, *s);
}

Result<uint16_t> search_entry(BlockFile& file, EntryKind kind, const std::string& folder, const std::string& name,
                              Record* out) {
    auto hit = find_folder(file, folder);
    if (!hit)
        return Error(hit.error());
    if (!*hit)
        return uint16_t{0};
    uint16_t block = 0;
    if (kind == EntryKind::Folder) {
        block = (*hit)->record.own_record;
    } else if ((*hit)->record.root != 0) {
        auto found = tree_find(file, (*hit)->record.root, name);
        if (!found)
            return Error(found.error());
        if (*found)
            block = (*found)->record_block;
    }
    if (block != 0 && out != nullptr) {
        auto record = read_record(file, block);
        if (!record)
            return Error(record.error());
        *out = *record;
    }
    return block;
}

Result<void> overwrite_entry(BlockFile& file, uint16_t block, const Record& record) {
    if (auto ready = ready_to_change(file, 0); !ready)
        return ready;
    auto blocks = block_count(file);
    if (!blocks)
        return Error(blocks.error());
    if (block == 0 || block >= *blocks)
        return Error(DosError::InvalidData);
    // A block the map marks free is no entry's record.
    MapBytes map{};
    if (auto r = read_first_map(file, map); !r)
        return r;
    auto used = block_in_use(file, map, block);
    if (!used)
        return Error(used.error());
    if (!*used)
        return Error(DosError::InvalidData);
    return write_record(file, block, record);
}

Result<void> save_entry(BlockFile& file, EntryKind kind, const std::string& folder, const std::string& name,
                        const Record& record) {
    if (!valid_key(kind, folder, name))
        return Error(DosError::InvalidData);
    auto s = begin(file);
    if (!s)
        return Error(s.error());
    auto found = search_folders(file, *s, folder);
    if (!found)
        return Error(found.error());
    Taken taken(file, s->map);

    if (!found->hit) {
        // A new folder record: blocks are taken in the order folder record, then the own record,
        // or the root and the record; the record, the leaf and the folder record are written
        // before the list's last record links the new one, the write that makes it visible.
        if (auto ready = ready_to_change(file, kind == EntryKind::Folder ? 2 : 3); !ready)
            return ready;
        auto block = taken.take();
        if (!block)
            return Error(block.error());
        FolderRecord added{.path = folder};
        if (kind == EntryKind::Folder) {
            auto own = taken.take();
            if (!own)
                return taken.give_back(own.error());
            added.own_record = *own;
            if (auto r = write_record(file, *own, record); !r)
                return taken.give_back(r.error());
        } else {
            auto root = taken.take();
            if (!root)
                return taken.give_back(root.error());
            auto rec = taken.take();
            if (!rec)
                return taken.give_back(rec.error());
            added.root = *root;
            if (auto r = write_record(file, *rec, record); !r)
                return taken.give_back(r.error());
            if (auto r = write_node(file, *root, single_entry_leaf(name, *rec)); !r)
                return taken.give_back(r.error());
        }
        if (auto r = write_folder(file, *block, added); !r)
            return taken.give_back(r.error());
        FolderRecord last = found->last.record;
        last.next = *block;
        return write_folder(file, found->last.block, last);
    }

    FolderHit hit = *found->hit;
    if (kind == EntryKind::Folder) {
        if (hit.record.own_record != 0)
            return overwrite_entry(file, hit.record.own_record, record);
        if (auto ready = ready_to_change(file, 1); !ready)
            return ready;
        auto own = taken.take();
        if (!own)
            return Error(own.error());
        if (auto r = write_record(file, *own, record); !r)
            return taken.give_back(r.error());
        hit.record.own_record = *own;
        return write_folder(file, hit.block, hit.record);
    }
    if (hit.record.root == 0) {
        if (auto ready = ready_to_change(file, 2); !ready)
            return ready;
        auto root = taken.take();
        if (!root)
            return Error(root.error());
        auto rec = taken.take();
        if (!rec)
            return taken.give_back(rec.error());
        if (auto r = write_record(file, *rec, record); !r)
            return taken.give_back(r.error());
        if (auto r = write_node(file, *root, single_entry_leaf(name, *rec)); !r)
            return taken.give_back(r.error());
        hit.record.root = *root;
        return write_folder(file, hit.block, hit.record);
    }
    size_t depth = 0;
    auto existing = tree_find(file, hit.record.root, name, &depth);
    if (!existing)
        return Error(existing.error());
    if (*existing)
        return overwrite_entry(file, (*existing)->record_block, record);
    // The record, a right half for every node on the path, a new root.
    if (auto ready = ready_to_change(file, depth + 2); !ready)
        return ready;
    auto rec = taken.take();
    if (!rec)
        return Error(rec.error());
    if (auto r = write_record(file, *rec, record); !r)
        return taken.give_back(r.error());
    bool linked = false;
    auto inserted = tree_insert(file, s->map, hit.record, hit.block, name, *rec, &linked);
    if (!inserted && !linked)
        return taken.give_back(inserted.error());
    return inserted;
}

namespace {

// take_file_entry on a file already checked.
Result<uint16_t> take_checked(BlockFile& file, const std::string& folder, const std::string& name) {
    auto hit = find_folder(file, folder);
    if (!hit)
        return Error(hit.error());
    if (!*hit || (*hit)->record.root == 0)
        return uint16_t{0};
    auto removed = tree_remove(file, (*hit)->record.root, name);
    if (!removed)
        return Error(removed.error());
    return removed->value_or(0);
}

}  // namespace

Result<uint16_t> take_file_entry(BlockFile& file, const std::string& folder, const std::string& name) {
    if (auto ready = ready_to_change(file, 0); !ready)
        return Error(ready.error());
    return take_checked(file, folder, name);
}

Result<bool> remove_file_entry(BlockFile& file, const std::string& folder, const std::string& name) {
    if (auto ready = ready_to_change(file, 0); !ready)
        return Error(ready.error());
    auto taken = take_checked(file, folder, name);
    if (!taken)
        return Error(taken.error());
    if (*taken == 0)
        return false;
    // The leaf no longer names the record; only now may its block be handed out again.
    MapBytes map{};
    if (auto r = read_first_map(file, map); !r)
        return Error(r.error());
    auto freed = free_block(file, map, *taken);
    if (!freed)
        return Error(freed.error());
    return true;
}

Result<void> delete_folder_entries(BlockFile& file, const std::string& path) {
    if (auto ready = ready_to_change(file, 0); !ready)
        return ready;
    auto s = begin(file);
    if (!s)
        return Error(s.error());
    // The whole list is walked first: a list that loops or leaves the file is refused before
    // anything is unlinked.
    if (auto all = list_all(file, *s); !all)
        return Error(all.error());
    std::optional<FolderHit> kept;  // the last record that stays
    uint16_t block = s->header.first_folder;
    for (uint32_t steps = 0; block != 0; ++steps) {
        if (steps > s->blocks)
            return Error(DosError::InvalidData);
        auto folder = read_folder(file, block, s->blocks);
        if (!folder)
            return Error(folder.error());
        if (!covers(path, folder->path)) {
            kept = FolderHit{block, *folder};
            block = folder->next;
            continue;
        }
        // Unlink first: until this write the record and all it names stay whole.
        bool blanked = false;
        if (kept) {
            kept->record.next = folder->next;
            if (auto r = write_folder(file, kept->block, kept->record); !r)
                return r;
        } else if (folder->next != 0) {
            s->header.first_folder = folder->next;
            if (auto r = write_header(file, s->header); !r)
                return r;
        } else {
            // The only record: the list is never empty, so a blank record takes its place.
            if (auto r = write_folder(file, block, FolderRecord{}); !r)
                return r;
            blanked = true;
            kept = FolderHit{block, FolderRecord{}};
        }
        // Then free what nothing names any more. A damaged tree is left allocated rather than
        // freeing blocks that something else may still name.
        std::vector<uint16_t> to_free;
        if (folder->own_record != 0)
            to_free.push_back(folder->own_record);
        if (!blanked)
            to_free.push_back(block);
        if (folder->root != 0)
            if (auto tree = tree_blocks(file, folder->root))
                to_free.insert(to_free.end(), tree->begin(), tree->end());
        for (uint16_t b : to_free)
            if (auto r = free_block(file, s->map, b); !r)
                return Error(r.error());
        block = folder->next;
    }
    return {};
}

Result<void> copy_tree_entries(BlockFile& file, uint16_t root, const std::string& destination,
                               const EntryFailure& failed) {
    if (auto ready = ready_to_change(file, 0); !ready)
        return ready;
    // The entries are listed before any is added, so the walk never sees a tree it changes.
    auto entries = tree_entries(file, root);
    if (!entries)
        return Error(entries.error());
    for (const auto& entry : *entries) {
        auto record = read_record(file, entry.record);
        if (!record || !save_entry(file, EntryKind::File, destination, entry.name, *record)) {
            failed();
        }
    }
    return {};
}

Result<bool> has_folder_entries(BlockFile& file, const std::string& path) {
    auto all = folder_list(file);
    if (!all)
        return Error(all.error());
    for (const auto& hit : *all)
        if (covers(path, hit.record.path))
            return true;
    return false;
}

Result<void> copy_folder_entries(BlockFile& file, const std::string& source, const std::string& destination,
                                 const EntryFailure& failed) {
    if (covers(source, destination) || covers(destination, source))
        return Error(DosError::InvalidData);
    if (auto ready = ready_to_change(file, 0); !ready)
        return ready;
    auto all = folder_list(file);
    if (!all)
        return Error(all.error());
    for (const auto& hit : *all) {
        if (!covers(source, hit.record.path))
            continue;
        std::string path = destination + hit.record.path.substr(source.size());
        if (hit.record.own_record != 0) {
            auto record = read_record(file, hit.record.own_record);
            if (!record || !save_entry(file, EntryKind::Folder, path, "", *record)) {
                failed();
            }
        }
        if (hit.record.root != 0) {
            if (!copy_tree_entries(file, hit.record.root, path, failed)) {
                failed();
            }
        }
    }
    return {};
}

Result<void> rename_folder_entries(BlockFile& file, const std::string& old_path, const std::string& new_path) {
    if (auto ready = ready_to_change(file, 0); !ready)
        return ready;
    if (old_path == new_path)
        return {};
    auto all = folder_list(file);
    if (!all)
        return Error(all.error());
    bool collides = false;
    for (const auto& hit : *all) {
        if (!covers(old_path, hit.record.path))
            continue;
        std::string path = new_path + hit.record.path.substr(old_path.size());
        if (!is_folder_path(path))
            return Error(DosError::InvalidData);
        for (const auto& other : *all)
            if (!covers(old_path, other.record.path) && same(other.record.path, path))
                collides = true;
    }
    if (collides) {
        // Two records would share a path: merge instead, keeping the entries of both.
        bool lost = false;
        if (auto r = copy_folder_entries(file, old_path, new_path, [&] { lost = true; }); !r)
            return r;
        if (lost)
            return Error(DosError::WriteFault);  // keep the old entries where a copy failed
        return delete_folder_entries(file, old_path);
    }
    for (auto hit : *all) {
        if (!covers(old_path, hit.record.path))
            continue;
        hit.record.path = new_path + hit.record.path.substr(old_path.size());
        if (auto r = write_folder(file, hit.block, hit.record); !r)
            return r;
    }
    return {};
}

}  // namespace lv::infostore
