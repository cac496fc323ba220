// The checker and repairer of DISKINFO.LV.
#include "infostore/store_check.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>

#include "infostore/block_alloc.h"
#include "infostore/info_store.h"
#include "infostore/node_tree.h"
#include "infostore/record_io.h"
#include "infostore/store_names.h"
#include "platform/kernel/ansi_string.h"

namespace lv::infostore {
namespace {

// lstrcmp's order, through its quick form (ansi_string.h).
int compare(const NodeKey& a, const NodeKey& b) { return kernel::collate(a.c_str(), b.c_str()); }
std::string quoted(const std::string& s) { return quoted_key(s); }
std::string quoted(const NodeKey& key) { return quoted(key.str()); }
std::string folder_name(const std::string& path) {
    return path.empty() ? std::string("(blank record)") : is_folder_path(path) ? path : quoted(path);
}

// What names a block, kept in a few bytes for every block; its words (label) are made only
// for a finding. `folder` is the folder record's place in the list (its path in Checker::paths).
enum class Namer : uint8_t { None, Header, Map, Folder, OwnRecord, Node, Record };
struct NamedBy {
    Namer kind = Namer::None;
    uint8_t slot = 0;  // Record: the leaf's slot
    uint16_t at = 0;   // Map: the map block's index; Folder, Node: the block; Record: the leaf
    uint32_t folder = 0;
};

struct Checker {
    explicit Checker(BlockFile& f) : file(f) {}
    BlockFile& file;
    CheckReport report;
    uint32_t blocks = 0;
    uint64_t length = 0;   // the file's length in bytes
    uint32_t covered = 0;  // blocks the map chain covers
    std::vector<bool> in_use = std::vector<bool>(MAX_BLOCKS, false);
    std::vector<NamedBy> named;      // by block
    std::vector<std::string> paths;  // the folder records' paths in list order
    bool unfinished = false;
    bool map_whole = true;  // false when the chain is damaged; `covered` is what could be read

    struct StaleKey {
        std::string folder;
        uint16_t root;
        uint16_t node;
        std::string key;
        std::string bound;
    };
    std::vector<StaleKey> stale_keys;
    struct StaleChild {
        std::string folder;
        uint16_t node;
        uint16_t child;
    };
    std::vector<StaleChild> stale_children;
    std::vector<std::pair<uint16_t, TreeNode>> node_fixes;
    std::vector<uint16_t> leaks;
    // Entries keyed by what is no DOS name (store_names.h): folder records by their path, file
    // entries (in folders of good paths) by folder and key. Repair removes them.
    std::vector<std::string> bad_folders;
    std::vector<std::pair<std::string, std::string>> bad_names;
    // Inner nodes' keys that are no DOS name, by node and slot: repair puts the largest name
    // under the slot's child in their place, which routes every lookup as before.
    std::vector<std::pair<uint16_t, size_t>> bad_separators;
    void bad_key(std::string message) {
        damage(std::move(message));
        ++report.bad_keys;
    }

    void damage(std::string message) { report.findings.push_back({FindingKind::Damage, std::move(message)}); }
    void leftover(std::string message) { report.findings.push_back({FindingKind::Leftover, std::move(message)}); }

    // Whether all 128 bytes of `block` lie inside the file.
    bool whole(uint16_t block) const { return uint64_t{block} * BLOCK_SIZE + BLOCK_SIZE <= length; }

    bool is_named(uint32_t block) const { return block < named.size() && named[block].kind != Namer::None; }

    std::string label(const NamedBy& by) {
        switch (by.kind) {
        case Namer::Header: return "the header";
        case Namer::Map: return "map block " + std::to_string(by.at);
        case Namer::Folder: return "folder record " + std::to_string(by.at);
        case Namer::OwnRecord: return "the own record of folder " + folder_name(paths[by.folder]);
        case Namer::Node: return "node " + std::to_string(by.at) + " of folder " + folder_name(paths[by.folder]);
        case Namer::Record: {
            // The leaf decoded when it named the record; it reads the same again.
            auto leaf = read_node(file, by.at, blocks);
            NodeKey key = leaf ? leaf->slots[by.slot].key : NodeKey();
            return "the record of " + folder_name(paths[by.folder]) + " " + quoted(key);
        }
        case Namer::None: break;
        }
        return "nothing";
    }

    // Records that `by` names `block`; false when the block cannot be used (reported).
    bool name(uint16_t block, const NamedBy& by) {
        if (block >= blocks) {
            damage(label(by) + " is block " + std::to_string(block) + ", past the end of the file");
            return false;
        }
        if (named[block].kind != Namer::None) {
            damage("block " + std::to_string(block) + " is named twice: by " + label(named[block]) + " and by " +
                   label(by));
            return false;
        }
        named[block] = by;
        // Beyond the map blocks of a broken chain nothing is known of a block's bit.
        if (!in_use[block] && (map_whole || block < covered))
            damage(label(by) + " (block " + std::to_string(block) + ") is marked free in the allocation map");
        return true;
    }

    void run() {
        auto state = store_state(file);
        if (!state) {
            damage("the file cannot be read");
            return;
        }
        if (*state == StoreState::Unfinished) {
            unfinished = true;
            leftover("the file's creation stopped before its header was written; it holds no entry");
            return;
        }
        length = file.size().value_or(0);
        blocks = block_count(file).value_or(0);
        auto header = read_header(file);
        if (!header) {
            damage("the header cannot be read");
            return;
        }
        // Map damage is named and the check goes on with the map blocks that can be read (the
        // first is always block 1), so the folders and trees are still checked and counted.
        if (header->first_map != FIRST_MAP_BLOCK)
            damage("the header names map block " + std::to_string(header->first_map) + " (always 1)");
        map_whole = check_map();
        for (uint16_t b : {uint16_t{0}, uint16_t{1}})
            if (b < covered && !in_use[b])
                damage("block " + std::to_string(b) + " is marked free in the allocation map");
        named.resize(std::max(blocks, covered));
        named[0] = NamedBy{.kind = Namer::Header};
        for (uint32_t k = 0; k * BLOCKS_PER_MAP < covered; ++k) {
            uint32_t at = k == 0 ? FIRST_MAP_BLOCK : BLOCKS_PER_MAP * k;
            if (named[at].kind == Namer::None)
                named[at] = NamedBy{.kind = Namer::Map, .at = static_cast<uint16_t>(k)};
        }
        check_folders(header->first_folder);
        judge_stale();
        for (uint32_t b = 0; b < covered && b < MAX_BLOCKS; ++b) {
            if (in_use[b] && !is_named(b)) {
                leaks.push_back(static_cast<uint16_t>(b));
                leftover("block " + std::to_string(b) +
                         " is marked in use but nothing names it (left by an interrupted change)");
            }
        }
    }

    bool check_map() {
        std::array<uint8_t, MAP_SIZE> map{};
        uint32_t block = FIRST_MAP_BLOCK;
        for (uint32_t k = 0;; ++k) {
            if (!read_exact(file, static_cast<uint16_t>(block), map)) {
                damage("map block " + std::to_string(k) + " (block " + std::to_string(block) +
                       ") is missing or cut short");
                return false;
            }
            for (uint32_t i = 0; i < BLOCKS_PER_MAP; ++i) {
                uint32_t n = BLOCKS_PER_MAP * k + i;
                if (n < MAX_BLOCKS)
                    in_use[n] = map_bit(map, n);
            }
            covered = BLOCKS_PER_MAP * (k + 1);
            if (k > 0 && !map_bit(map, block))
                damage("map block " + std::to_string(k) + " does not mark itself in use");
            uint16_t next = static_cast<uint16_t>(map[MAP_NEXT] | (map[MAP_NEXT + 1] << 8));
            if (next == 0)
                return true;
            if (next != BLOCKS_PER_MAP * (k + 1)) {
                damage("map block " + std::to_string(k) + " links to block " + std::to_string(next) + " (must be " +
                       std::to_string(BLOCKS_PER_MAP * (k + 1)) + " or 0)");
                return false;
            }
            block = next;
        }
    }

    void check_folders(uint16_t first) {
        // lstrcmp calls two strings equal only when they are the same bytes (its last pass
        // compares bytes), so equal paths are found by hashing them.
        std::unordered_map<std::string, size_t> path_count;
        std::vector<bool> seen(blocks, false);
        uint16_t block = first;
        while (block != 0) {
            if (block < seen.size() && seen[block]) {
                damage("the folder list loops back to folder record " + std::to_string(block));
                return;
            }
            if (block < seen.size())
                seen[block] = true;
            if (!name(block, NamedBy{.kind = Namer::Folder, .at = block}))
                return;
            std::array<uint8_t, FOLDER_SIZE> bytes{};
            if (!read_exact(file, block, bytes)) {
                damage("folder record " + std::to_string(block) + " is cut short");
                return;
            }
            auto folder = decode_folder(bytes, blocks);
            if (!folder) {
                damage("folder record " + std::to_string(block) +
                       " is damaged: its path has no terminating zero or a block field lies past the end");
                return;
            }
            ++report.folders;
            if (!folder->path.empty() && !is_folder_path(folder->path)) {
                bad_key("folder record " + std::to_string(block) + " has the path " + quoted(folder->path) +
                        ", which is no DOS folder path; no lookup comes from there");
                bad_folders.push_back(folder->path);
            }
            size_t& earlier = path_count[folder->path];
            for (size_t i = 0; i < earlier; ++i)
                damage("two folder records have the path " + quoted(folder->path));
            ++earlier;
            auto ordinal = static_cast<uint32_t>(paths.size());
            paths.push_back(folder->path);
            if (folder->own_record != 0 &&
                name(folder->own_record, NamedBy{.kind = Namer::OwnRecord, .folder = ordinal})) {
                if (!whole(folder->own_record))
                    damage("the own record of folder " + folder_name(folder->path) + " is cut short");
                else
                    ++report.entries;
            }
            if (folder->root != 0) {
                std::optional<size_t> leaf_depth;
                visit(*folder, ordinal, folder->root, nullptr, nullptr, 0, leaf_depth);
            }
            block = folder->next;
        }
    }

    // Checks the node at `block` and the tree below it; `lo` and `hi` (null: none) are the
    // keys around the slot that leads here, which live in the parent's node.
    void visit(const FolderRecord& folder, uint32_t ordinal, uint16_t block, const NodeKey* lo, const NodeKey* hi,
               size_t depth, std::optional<size_t>& leaf_depth) {
        auto label = [&] { return "folder " + folder_name(folder.path) + ": node " + std::to_string(block); };
        if (depth >= TREE_MAX_DEPTH) {
            damage(label() + " lies deeper than any tree of the file can");
            return;
        }
        if (!name(block, NamedBy{.kind = Namer::Node, .at = block, .folder = ordinal}))
            return;
        std::string why;
        auto read = read_node(file, block, blocks, &why);
        if (!read) {
            damage(label() + ": " + why);
            return;
        }
        TreeNode& node = *read;
        bool dropped = false;
        for (size_t i = reachable_slots(node, hi); i < NODE_SLOTS; ++i) {
            NodeSlot& slot = node.slots[i];
            if (node.leaf) {
                if (!slot.key.empty()) {
                    stale_keys.push_back({folder_name(folder.path), folder.root, block, slot.key.str(), hi->str()});
                    dropped = true;
                }
            } else if (slot.block != 0) {
                stale_children.push_back({folder_name(folder.path), block, slot.block});
                dropped = true;
            }
            slot = NodeSlot{};
        }
        if (node.had_holes)
            leftover(label() + " is a leaf with empty slots between its keys (left by a removal)");
        if (node.had_holes || dropped)
            node_fixes.emplace_back(block, node);

        size_t n = node.count();
        if (n > 0 && lo && compare(node.slots[0].key, *lo) <= 0)
            damage(label() + ": key " + quoted(node.slots[0].key) + " is not above " + quoted(*lo) +
                   ", the key of its left neighbour, so no lookup reaches it");
        if (node.leaf) {
            if (leaf_depth && *leaf_depth != depth)
                damage(label() + " is a leaf at depth " + std::to_string(depth) + ", others are at depth " +
                       std::to_string(*leaf_depth));
            leaf_depth = depth;
            for (size_t i = 0; i < n; ++i) {
                NamedBy by{.kind = Namer::Record, .slot = static_cast<uint8_t>(i), .at = block, .folder = ordinal};
                if (!name(node.slots[i].block, by))
                    continue;
                if (!whole(node.slots[i].block))
                    damage("the record of " + folder_name(folder.path) + " " + quoted(node.slots[i].key) +
                           " is cut short");
                else
                    ++report.entries;
                if (!is_entry_name(node.slots[i].key.c_str()) && is_folder_path(folder.path)) {
                    bad_key("folder " + folder.path + ": the entry " + quoted(node.slots[i].key) +
                            " is keyed by no DOS name; no lookup comes from there");
                    bad_names.emplace_back(folder.path, node.slots[i].key.str());
                }
            }
            return;
        }
        for (size_t i = 0; i < n; ++i) {
            const NodeKey& key = node.slots[i].key;
            if (!is_entry_name(key.c_str()) && is_folder_path(folder.path)) {
                bad_key(label() + ": the key " + quoted(key) + " of slot " + std::to_string(i) + " is no DOS name");
                bad_separators.emplace_back(block, i);
            }
            const NodeKey* child_hi = (!hi || compare(key, *hi) <= 0) ? &key : hi;
            visit(folder, ordinal, node.slots[i].block, i == 0 ? lo : &node.slots[i - 1].key, child_hi, depth + 1,
                  leaf_depth);
            if (hi && compare(key, *hi) >= 0)
                return;  // names above hi never come here
        }
        uint16_t extra = n < NODE_SLOTS ? node.slots[n].block : 0;
        if (hi && extra != 0)
            damage(label() + " is not on the right edge of its tree but has a child without key in slot " +
                   std::to_string(n));
        else if (hi)
            damage(label() + " has no child for the names between " + quoted(n ? node.slots[n - 1].key : NodeKey()) +
                   " and " + quoted(*hi));
        else if (extra == 0)
            damage(label() + " is on the right edge of its tree but has no child for the names above " +
                   quoted(n ? node.slots[n - 1].key : NodeKey()));
        if (extra != 0)
            visit(folder, ordinal, extra, n ? &node.slots[n - 1].key : lo, hi, depth + 1, leaf_depth);
    }

    void judge_stale() {
        for (const auto& s : stale_keys) {
            std::string label = "folder " + s.folder + ": node " + std::to_string(s.node) + " holds key " +
                                quoted(s.key) + " beyond its bound " + quoted(s.bound);
            auto found = tree_find(file, s.root, s.key);
            if (found && *found)
                leftover(label + " (left by an interrupted split; the entry is reached through the right neighbour)");
            else
                damage(label + " and no lookup reaches that entry");
        }
        for (const auto& s : stale_children) {
            std::string label = "folder " + s.folder + ": node " + std::to_string(s.node) + " names child " +
                                std::to_string(s.child) + " beyond its bound";
            if (is_named(s.child))
                leftover(label + " (left by an interrupted split; the child is reached through the right neighbour)");
            else
                damage(label + " and no lookup reaches that child");
        }
    }
};

// The quick pass: the checker's rules read straight from the bytes of a file held in memory,
// answering only whether the checker would find nothing at all. It gives up at the first doubt
// (anything the checker would name, damage or leftover), and then the checker runs and names
// what it finds. What it holds, rule by rule:
//   - a header with the first map block 1, in a file that is not an unfinished creation;
//   - a map chain whose blocks are whole and linked 1, 1008, 2016, ... ;
//   - a folder list of whole records with terminated paths and block fields inside the file,
//     each path blank or a folder path (store_names.h), no path twice, own records whole;
//   - in every tree: nodes whole, of kind 0 or 1, keys that are DOS names in slots 0 to n - 1
//     (no hole, n <= 7), strictly ascending, naming blocks inside the file; the first key above
//     the key left of the slot that leads there; a leaf's keys not above the key of that slot
//     (its bound); an inner node under a bound ends with the first key not below it
//     and has no child without key, one on the right edge has one; leaves at one depth;
//     records whole; no deeper than TREE_MAX_DEPTH;
//   - no block named twice (which also ends a list or tree that loops), and the blocks named
//     (header, map blocks, folder records, own records, nodes, records) exactly the blocks the
//     map marks in use: none marked free, none in use that nothing names.
class QuickCheck {
public:
    // `read`, when given, receives every block the pass reads.
    QuickCheck(std::span<const uint8_t> bytes, std::vector<uint16_t>* read)
        : m_bytes(bytes), m_blocks(static_cast<uint32_t>((bytes.size() + BLOCK_SIZE - 1) / BLOCK_SIZE)), m_read(read) {}

    bool run(size_t& folders, size_t& entries) {
        if (m_bytes.size() < HEADER_SIZE)
            return false;
        reading(0);
        uint16_t first_map = u16(0), first_folder = u16(HEADER_FIRST_FOLDER);
        if (first_map != FIRST_MAP_BLOCK)
            return false;  // damage, or an unfinished creation (a header of zeros)
        if (!read_map())
            return false;
        m_named.assign(m_covered / 8, 0);
        (void)name(0);
        for (uint16_t block : m_maps)
            (void)name(block);
        std::unordered_set<std::string_view> paths;
        paths.reserve(m_blocks / 8);
        for (uint16_t block = first_folder; block != 0;) {
            if (!name(block) || !whole(block, FOLDER_SIZE))
                return false;
            reading(block);
            const uint8_t* f = at(block);
            if (uint16_t next = u16(block, FOLDER_NEXT); next < m_blocks)
                prefetch(next);
            if (uint16_t root = u16(block, FOLDER_ROOT); root < m_blocks)
                prefetch(root);
            const void* end = std::memchr(f, 0, FOLDER_PATH_FIELD);
            uint16_t own = u16(block, FOLDER_OWN_RECORD), root = u16(block, FOLDER_ROOT);
            uint16_t next = u16(block, FOLDER_NEXT);
            if (end == nullptr || own >= m_blocks || root >= m_blocks || next >= m_blocks)
                return false;
            ++folders;
            auto length = static_cast<size_t>(static_cast<const uint8_t*>(end) - f);
            std::string_view path(reinterpret_cast<const char*>(f), length);
            if ((length > 0 && !is_folder_path(path)) || !paths.insert(path).second)
                return false;
            if (own != 0) {
                if (!name(own) || !whole(own, RECORD_SIZE))
                    return false;
                ++entries;
            }
            if (root != 0) {
                int leaf_depth = -1;
                if (!tree(root, nullptr, nullptr, 0, leaf_depth, entries))
                    return false;
            }
            block = next;
        }
        // Named and in use must be the same blocks, up to the last block number.
        uint32_t limit = std::min(m_covered, MAX_BLOCKS) / 8;
        for (size_t k = 0; k < m_maps.size(); ++k) {
            size_t from = MAP_BYTES * k;
            if (from >= limit)
                break;
            size_t count = std::min<size_t>(MAP_BYTES, limit - from);
            if (std::memcmp(m_named.data() + from, at(m_maps[k]), count) != 0)
                return false;
        }
        return true;
    }

private:
    const uint8_t* at(uint16_t block) const { return m_bytes.data() + size_t{block} * BLOCK_SIZE; }
    uint16_t u16(size_t offset) const { return static_cast<uint16_t>(m_bytes[offset] | (m_bytes[offset + 1] << 8)); }
    uint16_t u16(uint16_t block, size_t offset) const { return u16(size_t{block} * BLOCK_SIZE + offset); }
    bool whole(uint16_t block, size_t count) const { return size_t{block} * BLOCK_SIZE + count <= m_bytes.size(); }
    void reading(uint16_t block) {
        if (m_read != nullptr)
            m_read->push_back(block);
    }
    // Asks the processor to start loading a block that is read soon (both its cache lines).
    void prefetch(uint16_t block) const {
        if (whole(block, BLOCK_SIZE)) {
            __builtin_prefetch(at(block));
            __builtin_prefetch(at(block) + 64);
        }
    }

    // Marks `block` named; false when it lies past the file or the map, or is named already.
    bool name(uint32_t block) {
        if (block >= m_blocks || block >= m_covered)
            return false;
        uint8_t bit = static_cast<uint8_t>(0x80 >> (block % 8));
        uint8_t& byte = m_named[block / 8];
        if (byte & bit)
            return false;
        byte = static_cast<uint8_t>(byte | bit);
        return true;
    }

    bool read_map() {
        uint32_t block = FIRST_MAP_BLOCK;
        for (uint32_t k = 0;; ++k) {
            if (!whole(static_cast<uint16_t>(block), MAP_SIZE))
                return false;
            reading(static_cast<uint16_t>(block));
            m_maps.push_back(static_cast<uint16_t>(block));
            uint16_t next = u16(static_cast<uint16_t>(block), MAP_NEXT);
            if (next == 0) {
                m_covered = BLOCKS_PER_MAP * (k + 1);
                return true;
            }
            if (next != BLOCKS_PER_MAP * (k + 1))
                return false;
            block = next;
        }
    }

    bool tree(uint16_t block, const char* lo, const char* hi, int depth, int& leaf_depth, size_t& entries) {
        if (depth >= static_cast<int>(TREE_MAX_DEPTH) || !name(block) || !whole(block, NODE_SIZE))
            return false;
        reading(block);
        const uint8_t* p = at(block);
        uint8_t kind = p[NODE_KIND];
        if (kind != NODE_LEAF && kind != NODE_INNER)
            return false;
        const char* keys[NODE_SLOTS];
        size_t n = 0;
        for (size_t i = 0; i < NODE_SLOTS; ++i) {
            const uint8_t* key = p + node_key_offset(i);
            if (*key == 0)
                continue;
            // (The tail of a key written here is zeros, so its last byte is mostly the zero.)
            bool terminated = key[NODE_KEY_FIELD - 1] == 0 || std::memchr(key, 0, NODE_KEY_FIELD) != nullptr;
            if (i != n || !terminated)
                return false;  // a key after an empty slot, or one without its zero
            keys[n++] = reinterpret_cast<const char*>(key);
        }
        if (n > NODE_MAX_KEYS)
            return false;
        uint16_t child[NODE_SLOTS];
        for (size_t i = 0; i < n; ++i) {
            child[i] = u16(block, node_block_offset(i));
            if (child[i] == 0 || child[i] >= m_blocks || (i > 0 && kernel::collate(keys[i - 1], keys[i]) >= 0) ||
                !is_entry_name(keys[i]))
                return false;
        }
        if (n > 0 && lo != nullptr && kernel::collate(keys[0], lo) <= 0)
            return false;
        if (kind == NODE_LEAF) {
            if (n > 0 && hi != nullptr && kernel::collate(keys[n - 1], hi) > 0)
                return false;
            if (leaf_depth >= 0 && leaf_depth != depth)
                return false;
            leaf_depth = depth;
            for (size_t i = 0; i < n; ++i) {
                if (!name(child[i]) || !whole(child[i], RECORD_SIZE))
                    return false;
                ++entries;
            }
            return true;
        }
        uint16_t extra = n < NODE_SLOTS ? u16(block, node_block_offset(n)) : 0;
        // The children lie anywhere in the file: ask for all of them before reading the first.
        for (size_t i = 0; i < n; ++i)
            prefetch(child[i]);
        if (extra < m_blocks)
            prefetch(extra);
        if (hi != nullptr) {
            // Under a bound: the last key is the first not below it, and no child without key.
            if (n == 0 || extra != 0 || kernel::collate(keys[n - 1], hi) < 0 ||
                (n > 1 && kernel::collate(keys[n - 2], hi) >= 0))
                return false;
            for (size_t i = 0; i < n; ++i)
                if (!tree(child[i], i == 0 ? lo : keys[i - 1], i + 1 == n ? hi : keys[i], depth + 1, leaf_depth,
                          entries))
                    return false;
            return true;
        }
        if (extra == 0 || extra >= m_blocks)
            return false;  // the right edge needs its child for the names above the last key
        for (size_t i = 0; i < n; ++i)
            if (!tree(child[i], i == 0 ? lo : keys[i - 1], keys[i], depth + 1, leaf_depth, entries))
                return false;
        return tree(extra, n > 0 ? keys[n - 1] : lo, nullptr, depth + 1, leaf_depth, entries);
    }

    std::span<const uint8_t> m_bytes;
    uint32_t m_blocks;
    uint32_t m_covered = 0;
    std::vector<uint16_t> m_maps;
    std::vector<uint8_t> m_named;  // one bit a block, laid out as the map's bits
    std::vector<uint16_t>* m_read;
};

// The largest key stored under the tree node at `block`: the last key of its rightmost leaf;
// nullopt when that leaf is empty.
Result<std::optional<NodeKey>> largest_key(BlockFile& file, uint16_t block, uint32_t blocks) {
    for (size_t depth = 0; depth < TREE_MAX_DEPTH && block != 0; ++depth) {
        auto node = read_node(file, block, blocks);
        if (!node)
            return Error(node.error());
        size_t n = node->count();
        if (node->leaf)
            return n > 0 ? std::optional<NodeKey>(node->slots[n - 1].key) : std::nullopt;
        uint16_t extra = n < NODE_SLOTS ? node->slots[n].block : 0;
        block = extra != 0 ? extra : n > 0 ? node->slots[n - 1].block : 0;
    }
    return std::optional<NodeKey>();
}

}  // namespace

bool CheckReport::damaged() const {
    for (const auto& f : findings)
        if (f.kind == FindingKind::Damage)
            return true;
    return false;
}

bool CheckReport::has_leftovers() const {
    for (const auto& f : findings)
        if (f.kind == FindingKind::Leftover)
            return true;
    return false;
}

std::string quoted_key(const std::string& text) {
    static constexpr char HEX[] = "0123456789ABCDEF";
    std::string out = "\"";
    for (unsigned char c : text)
        out += c >= 0x20 && c < 0x7F ? std::string(1, static_cast<char>(c))
                                     : std::string("\\x") + HEX[c >> 4] + HEX[c & 15];
    return out + "\"";
}

bool CheckReport::repairable() const {
    auto damage = static_cast<size_t>(std::count_if(findings.begin(), findings.end(),
                                                    [](const Finding& f) { return f.kind == FindingKind::Damage; }));
    return damage == bad_keys;
}

bool quick_check(std::span<const uint8_t> bytes, std::vector<uint16_t>* read) {
    size_t folders = 0, entries = 0;
    if (read != nullptr)
        read->clear();
    return QuickCheck(bytes, read).run(folders, entries);
}

CheckReport check_store(BlockFile& file, CheckPass pass) {
    if (const std::vector<uint8_t>* bytes = file.in_memory(); bytes != nullptr && pass == CheckPass::QuickFirst) {
        CheckReport report;
        if (QuickCheck(*bytes, nullptr).run(report.folders, report.entries))
            return report;
    }
    Checker checker(file);
    checker.run();
    return std::move(checker.report);
}

Result<CheckReport> repair_store(BlockFile& file) {
    Checker checker(file);
    checker.run();
    // Entries keyed by no DOS name are the one damage repair mends (by removing them); any
    // other damage leaves the file as it is.
    if (!checker.report.repairable() || checker.report.clean())
        return std::move(checker.report);
    if (checker.unfinished) {
        // An empty store: the header, a map marking blocks 0 to 2 and a blank folder record.
        std::array<uint8_t, MAP_SIZE> map{};
        map[0] = NEW_FILE_MAP_BYTE;
        if (auto r = write_folder(file, FIRST_FOLDER_BLOCK, FolderRecord{}); !r)
            return Error(r.error());
        if (auto r = file.write(FIRST_MAP_BLOCK, map); !r)
            return Error(r.error());
        if (auto r = write_header(file, Header{}); !r)
            return Error(r.error());
        return check_store(file);
    }
    // Nodes first: what they drop is reachable elsewhere, so no block becomes unnamed.
    for (const auto& [block, node] : checker.node_fixes)
        if (auto r = write_node(file, block, node); !r)
            return Error(r.error());
    std::array<uint8_t, MAP_SIZE> map{};
    if (auto r = read_first_map(file, map); !r)
        return Error(r.error());
    for (uint16_t block : checker.leaks)
        if (auto r = free_block(file, map, block); !r)
            return Error(r.error());
    // Then each inner key that is no DOS name becomes the largest name under its child (one
    // write of the node), unless that is no DOS name either, which the check after names.
    auto blocks = block_count(file);
    if (!blocks)
        return Error(blocks.error());
    for (const auto& [block, slot] : checker.bad_separators) {
        auto node = read_node(file, block, *blocks);
        if (!node)
            return Error(node.error());
        auto largest = largest_key(file, node->slots[slot].block, *blocks);
        if (!largest)
            return Error(largest.error());
        if (!*largest || !is_entry_name((*largest)->c_str()))
            continue;
        node->slots[slot].key = **largest;
        if (auto r = write_node(file, block, *node); !r)
            return Error(r.error());
    }
    // Then the entries no lookup can reach, through the store's own removals (each cut-safe).
    // A folder path that is none covers only paths that are none.
    for (const auto& path : checker.bad_folders)
        if (auto r = delete_folder_entries(file, path); !r)
            return Error(r.error());
    for (const auto& [folder, name] : checker.bad_names)
        if (auto r = remove_file_entry(file, folder, name); !r)
            return Error(r.error());
    return check_store(file);
}

}  // namespace lv::infostore
