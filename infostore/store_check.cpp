// The checker and repairer of DISKINFO.LV.
#include "infostore/store_check.h"

#include <array>
#include <map>
#include <optional>

#include "infostore/block_alloc.h"
#include "infostore/info_store.h"
#include "infostore/node_tree.h"
#include "infostore/record_io.h"
#include "platform/kernel/ansi_string.h"

namespace lv::infostore {
namespace {

int compare(const std::string& a, const std::string& b) { return lstrcmp(a.c_str(), b.c_str()); }
std::string quoted(const std::string& s) { return "\"" + s + "\""; }
std::string folder_name(const std::string& path) { return path.empty() ? std::string("(blank record)") : path; }

struct Checker {
    explicit Checker(BlockFile& f) : file(f) {}
    BlockFile& file;
    CheckReport report;
    uint32_t blocks = 0;
    uint32_t covered = 0;  // blocks the map chain covers
    std::vector<bool> in_use = std::vector<bool>(MAX_BLOCKS, false);
    std::map<uint16_t, std::string> named;  // block -> what names it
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

    void damage(std::string message) { report.findings.push_back({FindingKind::Damage, std::move(message)}); }
    void leftover(std::string message) { report.findings.push_back({FindingKind::Leftover, std::move(message)}); }

    // Records that `what` names `block`; false when the block cannot be used (reported).
    bool name(uint16_t block, const std::string& what) {
        if (block >= blocks) {
            damage(what + " is block " + std::to_string(block) + ", past the end of the file");
            return false;
        }
        auto [it, added] = named.emplace(block, what);
        if (!added) {
            damage("block " + std::to_string(block) + " is named twice: by " + it->second + " and by " + what);
            return false;
        }
        // Beyond the map blocks of a broken chain nothing is known of a block's bit.
        if (!in_use[block] && (map_whole || block < covered))
            damage(what + " (block " + std::to_string(block) + ") is marked free in the allocation map");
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
        named.emplace(0, "the header");
        for (uint32_t k = 0; k * BLOCKS_PER_MAP < covered; ++k)
            named.emplace(static_cast<uint16_t>(k == 0 ? FIRST_MAP_BLOCK : BLOCKS_PER_MAP * k),
                          "map block " + std::to_string(k));
        check_folders(header->first_folder);
        judge_stale();
        for (uint32_t b = 0; b < covered && b < MAX_BLOCKS; ++b) {
            if (in_use[b] && !named.count(static_cast<uint16_t>(b))) {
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
        std::vector<std::string> paths;
        std::vector<uint16_t> seen;
        uint16_t block = first;
        while (block != 0) {
            for (uint16_t b : seen)
                if (b == block) {
                    damage("the folder list loops back to folder record " + std::to_string(block));
                    return;
                }
            seen.push_back(block);
            if (!name(block, "folder record " + std::to_string(block)))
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
            for (const auto& p : paths)
                if (compare(p, folder->path) == 0)
                    damage("two folder records have the path " + quoted(folder->path));
            paths.push_back(folder->path);
            std::string label = "folder " + folder_name(folder->path);
            if (folder->own_record != 0 && name(folder->own_record, "the own record of " + label)) {
                Record r{};
                if (!read_exact(file, folder->own_record, r))
                    damage("the own record of " + label + " is cut short");
                else
                    ++report.entries;
            }
            if (folder->root != 0)
                check_tree(*folder);
            block = folder->next;
        }
    }

    void check_tree(const FolderRecord& folder) {
        std::optional<size_t> leaf_depth;
        visit(folder, folder.root, std::nullopt, std::nullopt, 0, leaf_depth);
    }

    void visit(const FolderRecord& folder, uint16_t block, const Bound& lo, const Bound& hi, size_t depth,
               std::optional<size_t>& leaf_depth) {
        std::string label = "folder " + folder_name(folder.path) + ": node " + std::to_string(block);
        if (depth >= TREE_MAX_DEPTH) {
            damage(label + " lies deeper than any tree of the file can");
            return;
        }
        if (!name(block, "node " + std::to_string(block) + " of folder " + folder_name(folder.path)))
            return;
        std::string why;
        auto read = read_node(file, block, blocks, &why);
        if (!read) {
            damage(label + ": " + why);
            return;
        }
        TreeNode node = *read;
        drop_beyond(node, hi);
        bool dropped = false;
        for (size_t i = 0; i < NODE_SLOTS; ++i) {
            const NodeSlot& before = read->slots[i];
            if (node.slots[i].key == before.key && node.slots[i].block == before.block)
                continue;
            if (read->leaf) {
                if (!before.key.empty()) {
                    stale_keys.push_back({folder_name(folder.path), folder.root, block, before.key, *hi});
                    dropped = true;
                }
            } else if (before.block != 0) {
                stale_children.push_back({folder_name(folder.path), block, before.block});
                dropped = true;
            }
        }
        if (read->had_holes)
            leftover(label + " is a leaf with empty slots between its keys (left by a removal)");
        if (read->had_holes || dropped)
            node_fixes.emplace_back(block, node);

        size_t n = node.count();
        if (n > 0 && lo && compare(node.slots[0].key, *lo) <= 0)
            damage(label + ": key " + quoted(node.slots[0].key) + " is not above " + quoted(*lo) +
                   ", the key of its left neighbour, so no lookup reaches it");
        if (node.leaf) {
            if (leaf_depth && *leaf_depth != depth)
                damage(label + " is a leaf at depth " + std::to_string(depth) + ", others are at depth " +
                       std::to_string(*leaf_depth));
            leaf_depth = depth;
            for (size_t i = 0; i < n; ++i) {
                std::string what = "the record of " + folder_name(folder.path) + " " + quoted(node.slots[i].key);
                if (!name(node.slots[i].block, what))
                    continue;
                Record r{};
                if (!read_exact(file, node.slots[i].block, r))
                    damage(what + " is cut short");
                else
                    ++report.entries;
            }
            return;
        }
        for (size_t i = 0; i < n; ++i) {
            const std::string& key = node.slots[i].key;
            Bound child_hi = (!hi || compare(key, *hi) <= 0) ? Bound(key) : hi;
            visit(folder, node.slots[i].block, i == 0 ? lo : Bound(node.slots[i - 1].key), child_hi, depth + 1,
                  leaf_depth);
            if (hi && compare(key, *hi) >= 0)
                return;  // names above hi never come here
        }
        uint16_t extra = n < NODE_SLOTS ? node.slots[n].block : 0;
        if (hi && extra != 0)
            damage(label + " is not on the right edge of its tree but has a child without key in slot " +
                   std::to_string(n));
        else if (hi)
            damage(label + " has no child for the names between " + quoted(n ? node.slots[n - 1].key : "") +
                   " and " + quoted(*hi));
        else if (extra == 0)
            damage(label + " is on the right edge of its tree but has no child for the names above " +
                   quoted(n ? node.slots[n - 1].key : ""));
        if (extra != 0)
            visit(folder, extra, n ? Bound(node.slots[n - 1].key) : lo, hi, depth + 1, leaf_depth);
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
            if (named.count(s.child))
                leftover(label + " (left by an interrupted split; the child is reached through the right neighbour)");
            else
                damage(label + " and no lookup reaches that child");
        }
    }
};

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

CheckReport check_store(BlockFile& file) {
    Checker checker(file);
    checker.run();
    return std::move(checker.report);
}

Result<CheckReport> repair_store(BlockFile& file) {
    Checker checker(file);
    checker.run();
    if (checker.report.damaged() || checker.report.clean())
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
    return check_store(file);
}

}  // namespace lv::infostore
