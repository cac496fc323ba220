// The store operations, each ordered so that a cut-short write sequence loses no entry.
#include "infostore/info_store.h"

#include <algorithm>
#include <array>
#include <cstring>

#include "infostore/node_tree.h"
#include "infostore/store_check.h"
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

Result<FolderSearch> search_folders(BlockFile& file, const Session& s, const std::string& path) {
    FolderSearch found;
    auto r = walk_folders(file, s, [&](FolderHit hit) {
        if (same(hit.record.path, path)) {
            found.hit = hit;
            return true;
        }
        found.last = std::move(hit);
        return false;
    });
    if (!r)
        return Error(r.error());
    return found;
}

// Changes are made only to a file the checker finds free of damage: a change reads and trusts
// more than the path it walks (the allocator hands out any block the map marks free, even one a
// record of another folder still names; a path may be held by two folder records), so checking
// only what it touches could still let it overwrite another entry. Leftovers of an interrupted
// change are not damage and do not stop a change. Fails with InvalidData, having written nothing.
//
// The check reads the whole file, so the file is read into memory once (SnapshotBlockFile) and
// the check and then the change read from there; the change writes through it. A change that
// is handed such a copy by the change that called it checks the copy again in place. A caller
// that lets other programs run in between (a message box) has the copy read anew, so that the
// next check sees what they wrote.
//
// The verdict of the last quick pass that found a file sound is kept between calls, with the
// blocks that pass read and their bytes. The pass is a function of the file's length and of
// those bytes alone: it reads no other byte (no record; which blocks it reads follows from the
// bytes of those it read before), so a file of the same length whose bytes in those blocks are
// the same would be found sound again, and is, without the pass. Any change to what the check
// looks at, by this library or by another program, makes a difference there and the file is
// checked again. Records may differ (an update writes only a record), which no rule reads.
class SoundFile {
public:
    bool matches(const std::vector<uint8_t>& file) const {
        if (!m_known || file.size() != m_length)
            return false;
        for (size_t i = 0; i < m_blocks.size(); ++i) {
            size_t offset = size_t{m_blocks[i]} * BLOCK_SIZE;
            if (std::memcmp(file.data() + offset, m_bytes.data() + i * BLOCK_SIZE, part(offset)) != 0)
                return false;
        }
        return true;
    }
    // Checks `file` with the quick pass, remembering it when sound; true when sound.
    bool check(const std::vector<uint8_t>& file) {
        m_known = false;
        if (!quick_check(file, &m_blocks))
            return false;
        m_length = file.size();
        m_bytes.assign(m_blocks.size() * BLOCK_SIZE, 0);
        for (size_t i = 0; i < m_blocks.size(); ++i) {
            size_t offset = size_t{m_blocks[i]} * BLOCK_SIZE;
            std::memcpy(m_bytes.data() + i * BLOCK_SIZE, file.data() + offset, part(offset));
        }
        m_known = true;
        return true;
    }

private:
    // The bytes of the block at `offset` that the file holds (the last block may be short).
    size_t part(size_t offset) const { return std::min(BLOCK_SIZE, m_length - offset); }

    bool m_known = false;
    size_t m_length = 0;
    std::vector<uint16_t> m_blocks;
    std::vector<uint8_t> m_bytes;  // BLOCK_SIZE bytes a block of m_blocks
};

SoundFile& last_sound_file() {
    static SoundFile memo;
    return memo;
}

class Checked {
public:
    static Result<Checked> of(BlockFile& file) {
        Checked c;
        auto* copy = dynamic_cast<SnapshotBlockFile*>(&file);
        if (copy != nullptr && copy->holds_copy()) {
            c.m_view = copy;
        } else {
            auto taken = SnapshotBlockFile::take(file);
            if (!taken)
                return Error(taken.error());
            c.m_own = std::move(*taken);
            c.m_view = c.m_own.get();
        }
        const std::vector<uint8_t>* bytes = c.m_view->in_memory();
        if (bytes != nullptr && (last_sound_file().matches(*bytes) || last_sound_file().check(*bytes)))
            return c;
        if (check_store(*c.m_view, CheckPass::RuleByRule).damaged())
            return Error(DosError::InvalidData);
        return c;
    }
    BlockFile& file() const { return *m_view; }
    // After another program may have run: the copy is read anew (or given up when that fails).
    void reload() const { (void)m_view->reload(); }

private:
    Checked() = default;
    std::unique_ptr<SnapshotBlockFile> m_own;
    SnapshotBlockFile* m_view = nullptr;
};

bool valid_name(EntryKind kind, const std::string& name) {
    return kind == EntryKind::Folder || (!name.empty() && name.size() <= NODE_KEY_MAX);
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
    if (folder.empty() || folder.size() > FOLDER_PATH_MAX || !valid_name(kind, name))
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

Result<void> overwrite_entry(BlockFile& given, uint16_t block, const Record& record) {
    auto checked = Checked::of(given);
    if (!checked)
        return Error(checked.error());
    BlockFile& file = checked->file();
    auto blocks = block_count(file);
    if (!blocks)
        return Error(blocks.error());
    if (block == 0 || block >= *blocks)
        return Error(DosError::InvalidData);
    return write_record(file, block, record);
}

Result<void> save_entry(BlockFile& given, EntryKind kind, const std::string& folder, const std::string& name,
                        const Record& record) {
    if (folder.empty() || folder.size() > FOLDER_PATH_MAX || !valid_name(kind, name))
        return Error(DosError::InvalidData);
    auto checked = Checked::of(given);
    if (!checked)
        return Error(checked.error());
    BlockFile& file = checked->file();
    auto s = begin(file);
    if (!s)
        return Error(s.error());
    auto found = search_folders(file, *s, folder);
    if (!found)
        return Error(found.error());

    if (!found->hit) {
        // A new folder record: blocks are taken in the order folder record, then the own record,
        // or the root and the record; the record, the leaf and the folder record are written
        // before the list's last record links the new one, the write that makes it visible.
        auto block = alloc_block(file, s->map);
        if (!block)
            return Error(block.error());
        FolderRecord added{.path = folder};
        if (kind == EntryKind::Folder) {
            auto own = alloc_block(file, s->map);
            if (!own)
                return Error(own.error());
            added.own_record = *own;
            if (auto r = write_record(file, *own, record); !r)
                return r;
        } else {
            auto root = alloc_block(file, s->map);
            if (!root)
                return Error(root.error());
            auto rec = alloc_block(file, s->map);
            if (!rec)
                return Error(rec.error());
            added.root = *root;
            if (auto r = write_record(file, *rec, record); !r)
                return r;
            if (auto r = write_node(file, *root, single_entry_leaf(name, *rec)); !r)
                return r;
        }
        if (auto r = write_folder(file, *block, added); !r)
            return r;
        FolderRecord last = found->last.record;
        last.next = *block;
        return write_folder(file, found->last.block, last);
    }

    FolderHit hit = *found->hit;
    if (kind == EntryKind::Folder) {
        if (hit.record.own_record != 0)
            return write_record(file, hit.record.own_record, record);
        auto own = alloc_block(file, s->map);
        if (!own)
            return Error(own.error());
        if (auto r = write_record(file, *own, record); !r)
            return r;
        hit.record.own_record = *own;
        return write_folder(file, hit.block, hit.record);
    }
    if (hit.record.root == 0) {
        auto root = alloc_block(file, s->map);
        if (!root)
            return Error(root.error());
        auto rec = alloc_block(file, s->map);
        if (!rec)
            return Error(rec.error());
        if (auto r = write_record(file, *rec, record); !r)
            return r;
        if (auto r = write_node(file, *root, single_entry_leaf(name, *rec)); !r)
            return r;
        hit.record.root = *root;
        return write_folder(file, hit.block, hit.record);
    }
    auto existing = tree_find(file, hit.record.root, name);
    if (!existing)
        return Error(existing.error());
    if (*existing)
        return write_record(file, (*existing)->record_block, record);
    auto rec = alloc_block(file, s->map);
    if (!rec)
        return Error(rec.error());
    if (auto r = write_record(file, *rec, record); !r)
        return r;
    return tree_insert(file, s->map, hit.record, hit.block, name, *rec);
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

Result<uint16_t> take_file_entry(BlockFile& given, const std::string& folder, const std::string& name) {
    auto checked = Checked::of(given);
    if (!checked)
        return Error(checked.error());
    BlockFile& file = checked->file();
    return take_checked(file, folder, name);
}

Result<bool> remove_file_entry(BlockFile& given, const std::string& folder, const std::string& name) {
    auto checked = Checked::of(given);
    if (!checked)
        return Error(checked.error());
    BlockFile& file = checked->file();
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

Result<void> delete_folder_entries(BlockFile& given, const std::string& path) {
    auto checked = Checked::of(given);
    if (!checked)
        return Error(checked.error());
    BlockFile& file = checked->file();
    auto s = begin(file);
    if (!s)
        return Error(s.error());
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

Result<void> copy_tree_entries(BlockFile& given, uint16_t root, const std::string& destination,
                               const EntryFailure& failed) {
    auto checked = Checked::of(given);
    if (!checked)
        return Error(checked.error());
    BlockFile& file = checked->file();
    // The entries are listed before any is added, so the walk never sees a tree it changes.
    auto entries = tree_entries(file, root);
    if (!entries)
        return Error(entries.error());
    for (const auto& entry : *entries) {
        auto record = read_record(file, entry.record);
        if (!record || !save_entry(file, EntryKind::File, destination, entry.name, *record)) {
            failed();
            checked->reload();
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

Result<void> copy_folder_entries(BlockFile& given, const std::string& source, const std::string& destination,
                                 const EntryFailure& failed) {
    if (covers(source, destination) || covers(destination, source))
        return Error(DosError::InvalidData);
    auto checked = Checked::of(given);
    if (!checked)
        return Error(checked.error());
    BlockFile& file = checked->file();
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
                checked->reload();
            }
        }
        if (hit.record.root != 0) {
            if (!copy_tree_entries(file, hit.record.root, path, failed)) {
                failed();
                checked->reload();
            }
        }
    }
    return {};
}

Result<void> rename_folder_entries(BlockFile& given, const std::string& old_path, const std::string& new_path) {
    auto checked = Checked::of(given);
    if (!checked)
        return Error(checked.error());
    BlockFile& file = checked->file();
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
        if (path.size() > FOLDER_PATH_MAX)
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
