// Lookup, insertion with splits, removal and walks of a folder's file tree.
#include "infostore/node_tree.h"

#include <algorithm>
#include <set>

#include "platform/kernel/ansi_string.h"

namespace lv::infostore {
namespace {

// lstrcmp's order, through its quick form (ansi_string.h).
int compare(const NodeKey& a, const std::string& b) { return kernel::collate(a.c_str(), b.c_str()); }
int compare(const NodeKey& a, const NodeKey& b) { return kernel::collate(a.c_str(), b.c_str()); }

// The first slot whose key is empty or not less than `name`.
size_t choose_slot(const TreeNode& node, const std::string& name) {
    size_t i = 0;
    // The scan ends at the first empty key, so it relies on the keys filling slots 0 to n - 1,
    // which decode_node ensures. With keys B, D and F, the name C gives slot 1 and G gives slot 3:
    // the place to insert in a leaf, the child without key in an inner node.
    while (i < NODE_SLOTS && !node.slots[i].key.empty() && compare(node.slots[i].key, name) < 0)
        ++i;
    return i;
}

// A step owns a decoded copy of its node, so insertion and removal can edit the path in memory
// while the file stays untouched until write_node.
struct PathStep {
    uint16_t block = 0;
    TreeNode node;
    size_t slot = 0;
};

// Descends from `root` to the leaf for `name`, recording each node and the slot taken.
Result<std::vector<PathStep>> descend(BlockFile& file, uint32_t blocks, uint16_t root, const std::string& name) {
    std::vector<PathStep> path;
    uint16_t block = root;
    // The bound stays unset while the descent follows the right edge of the tree and is narrowed
    // by each keyed slot it takes.
    Bound hi;
    for (;;) {
        if (path.size() >= TREE_MAX_DEPTH)
            return Error(DosError::InvalidData);
        for (const auto& step : path)
            if (step.block == block)
                return Error(DosError::InvalidData);  // leads back up the tree
        auto node = read_node(file, block, blocks);
        if (!node)
            return Error(node.error());
        // Leftovers of an interrupted split must go before the node is used: they would count as
        // keys and could force a needless split, and pruning here means that a later write of this
        // copy leaves them out.
        drop_beyond(*node, hi);
        size_t slot = choose_slot(*node, name);
        bool leaf = node->leaf;
        path.push_back(PathStep{block, std::move(*node), slot});
        if (leaf)
            return path;
        // The min keeps the index inside the array when the slot is NODE_SLOTS; the next test then
        // rejects that case.
        const NodeSlot& s = path.back().node.slots[std::min(slot, NODE_SLOTS - 1)];
        if (slot >= NODE_SLOTS || s.block == 0)
            return Error(DosError::InvalidData);  // no child for this name
        // A child without key inherits the bound of its parent. Under a bound of M, the child
        // keyed F gets F and the keyless one keeps M.
        if (!s.key.empty())
            hi = s.key;
        block = s.block;
    }
}

// The path from `root` to the leaf for `name` in `file`.
Result<std::vector<PathStep>> descend(BlockFile& file, uint16_t root, const std::string& name) {
    auto blocks = block_count(file);
    if (!blocks)
        return Error(blocks.error());
    return descend(file, *blocks, root, name);
}

// The slot of a leaf whose key is `name`.
std::optional<size_t> slot_of(const TreeNode& leaf, const std::string& name) {
    for (size_t i = 0; i < NODE_SLOTS; ++i)
        if (!leaf.slots[i].key.empty() && compare(leaf.slots[i].key, name) == 0)
            return i;
    return std::nullopt;
}

// Whether another slot of the leaf names the same record as slot `i`: two entries would share
// one record, and whatever is done to one would be done to the other.
bool shared_record(const TreeNode& leaf, size_t i) {
    // The test covers one leaf only, which is what a lookup has at hand; sharing across leaves is
    // found by Walker::mark during a full walk.
    for (size_t j = 0; j < NODE_SLOTS; ++j)
        if (j != i && !leaf.slots[j].key.empty() && leaf.slots[j].block == leaf.slots[i].block)
            return true;
    return false;
}

// Puts `pair` into slot i, moving slots i to 6 up one; returns the block slot 7 held before.
uint16_t insert_at(TreeNode& node, size_t i, NodeSlot pair) {
    // A node from decode_node has at most seven keys, so slot 7 has no key here, but in a full
    // inner node it holds the extra child. Shifting would lose that child, hence the return value;
    // in a leaf it is 0.
    uint16_t spare = node.slots[NODE_SLOTS - 1].block;
    for (size_t j = NODE_SLOTS - 1; j > i; --j)
        node.slots[j] = node.slots[j - 1];
    node.slots[i] = std::move(pair);
    return spare;
}

// One walk serves two callers: tree_entries passes a list for the entries, tree_blocks one for the
// blocks, and the list not wanted is null.
struct Walker {
    Walker(BlockFile& f, uint32_t b, std::vector<TreeEntry>* e, std::vector<uint16_t>* a)
        : file(f), blocks(b), entries(e), all(a) {}
    BlockFile& file;
    uint32_t blocks;
    std::set<uint16_t> seen;
    std::vector<TreeEntry>* entries = nullptr;
    std::vector<uint16_t>* all = nullptr;

    Result<void> mark(uint16_t block) {
        // Nodes and records share one set, so a block that is reached as both, or a record named
        // by two keys, fails just as a loop does.
        if (!seen.insert(block).second)
            return Error(DosError::InvalidData);
        if (all)
            all->push_back(block);
        return {};
    }

    // Visits the slots from left to right and goes down before moving on, which yields the entries
    // in key order and lists a node's block before those of its children.
    Result<void> visit(uint16_t block, const Bound& hi, size_t depth) {
        if (depth >= TREE_MAX_DEPTH)
            return Error(DosError::InvalidData);
        if (auto r = mark(block); !r)
            return r;
        auto node = read_node(file, block, blocks);
        if (!node)
            return Error(node.error());
        drop_beyond(*node, hi);
        for (size_t i = 0; i < NODE_SLOTS; ++i) {
            const NodeSlot& s = node->slots[i];
            if (node->leaf) {
                if (s.key.empty())
                    break;
                if (auto r = mark(s.block); !r)
                    return r;
                if (entries)
                    entries->push_back(TreeEntry{s.key.str(), s.block});
                continue;
            }
            // In an inner node a zero block means there is no extra child after the last key, or
            // that drop_beyond cleared the slot; nothing follows it.
            if (s.block == 0)
                break;
            if (auto r = visit(s.block, s.key.empty() ? hi : Bound(s.key), depth + 1); !r)
                return r;
            if (s.key.empty())
                break;
        }
        return {};
    }
};

}  // namespace

// With keys B, D and F and a bound of E, a leaf keeps two slots (B and D), while an inner node
// keeps three, because names between D and E are routed through the slot of F.
size_t reachable_slots(const TreeNode& node, const NodeKey* hi) {
    if (hi == nullptr)
        return NODE_SLOTS;
    size_t keep = 0;
    if (node.leaf) {
        while (keep < NODE_SLOTS && !node.slots[keep].key.empty() && compare(node.slots[keep].key, *hi) <= 0)
            ++keep;
    } else {
        while (keep < NODE_SLOTS && !node.slots[keep].key.empty() && compare(node.slots[keep].key, *hi) < 0)
            ++keep;
        // The slot counted here may be the one without key, which takes the names above the last
        // key.
        if (keep < NODE_SLOTS)
            ++keep;  // the slot that takes the names up to hi
    }
    return keep;
}

void drop_beyond(TreeNode& node, const Bound& hi) {
    for (size_t i = reachable_slots(node, hi ? &*hi : nullptr); i < NODE_SLOTS; ++i)
        node.slots[i] = NodeSlot{};
}

Result<std::optional<TreeHit>> tree_find(BlockFile& file, uint16_t root, const std::string& name, size_t* depth) {
    auto path = descend(file, root, name);
    if (!path)
        return Error(path.error());
    // The depth is set before the leaf is searched, so the caller gets it for a missing name too.
    if (depth)
        *depth = path->size();
    const PathStep& leaf = path->back();
    auto slot = slot_of(leaf.node, name);
    if (!slot)
        return std::optional<TreeHit>();
    if (shared_record(leaf.node, *slot))
        return Error(DosError::InvalidData);
    return std::optional<TreeHit>(TreeHit{leaf.block, *slot, leaf.node.slots[*slot].block});
}

Result<void> tree_insert(BlockFile& file, MapBuffer map, FolderRecord& folder, uint16_t folder_block,
                         const std::string& name, uint16_t record, bool* linked) {
    // The whole path is read and checked first. The loop below then changes only the copies in it
    // and allocates blocks; node writes wait until each split is settled.
    auto found = descend(file, folder.root, name);
    if (!found)
        return Error(found.error());
    std::vector<PathStep>& path = *found;

    struct Write {
        uint16_t block;
        TreeNode node;
    };
    std::vector<Write> fresh;     // new blocks, written first
    std::vector<Write> existing;  // changed nodes, bottom-up; written top-down
    bool new_root = false;

    // Until something names them, the blocks taken here go back on a failure.
    auto give_back = [&](DosError failure) {
        // Blocks are freed in the reverse order of allocation. Errors from freeing are dropped so
        // that the caller sees the failure that started this; the record block is left to the
        // caller.
        for (auto it = fresh.rbegin(); it != fresh.rend(); ++it)
            (void)free_block(file, map, it->block);
        return Error(failure);
    };
    NodeSlot pair{name, record};
    size_t level = path.size() - 1;
    for (;;) {
        PathStep& step = path[level];
        uint16_t spare = insert_at(step.node, step.slot, std::move(pair));
        // An empty last key means at most seven keys, the most that decode_node accepts, so the
        // node fits and the levels above stay as they are.
        if (step.node.slots[NODE_SLOTS - 1].key.empty()) {
            existing.push_back(Write{step.block, step.node});
            break;
        }
        // Split: slots 4 to 7 and the spare go right; the left half keeps its block.
        TreeNode right;
        right.leaf = step.node.leaf;
        // Eight keys A to H split into A to D on the left and E to H on the right, with D as the
        // separator. An inner node then has nine children, and the spare becomes the keyless fifth
        // child of the right half.
        for (size_t i = 4; i < NODE_SLOTS; ++i)
            right.slots[i - 4] = step.node.slots[i];
        right.slots[4].block = spare;
        TreeNode left = step.node;
        for (size_t i = 4; i < NODE_SLOTS; ++i)
            left.slots[i] = NodeSlot{};
        // The separator is the largest key of the left half and stays there as well, since the
        // parent's key names the largest name under its child.
        NodeKey separator = left.slots[3].key;

        auto right_block = alloc_block(file, map);
        if (!right_block)
            return give_back(right_block.error());
        fresh.push_back(Write{*right_block, right});
        existing.push_back(Write{step.block, left});

        // The old root keeps its block as the left half, so the new root needs two slots: names up
        // to the separator go left, and the keyless slot takes the rest.
        if (level == 0) {
            TreeNode root;
            root.leaf = false;
            root.slots[0] = NodeSlot{separator, step.block};
            root.slots[1] = NodeSlot{"", *right_block};
            auto root_block = alloc_block(file, map);
            if (!root_block)
                return give_back(root_block.error());
            fresh.push_back(Write{*root_block, root});
            folder.root = *root_block;
            new_root = true;
            break;
        }
        PathStep& parent = path[level - 1];
        // The parent's slot is first turned to the right half, then the separator is inserted
        // before it. If slot 2 held M for block 10 and the split gives F and block 25, slot 2
        // becomes F for 10 and slot 3 becomes M for 25.
        parent.node.slots[parent.slot].block = *right_block;
        pair = NodeSlot{separator, step.block};
        --level;
    }

    for (const auto& w : fresh)
        if (auto r = write_node(file, w.block, w.node); !r)
            return give_back(r.error());
    // Set before the write is tried, because a write that reports failure may still have changed
    // the file; from here on the new blocks must not be freed.
    if (linked)
        *linked = true;
    if (new_root)
        if (auto r = write_folder(file, folder_block, folder); !r)
            return r;
    // The list was filled from the leaf upwards, so walking it backwards writes each parent before
    // the left half whose upper keys it now routes elsewhere.
    for (auto it = existing.rbegin(); it != existing.rend(); ++it)
        if (auto r = write_node(file, it->block, it->node); !r)
            return r;
    return {};
}

Result<std::optional<uint16_t>> tree_remove(BlockFile& file, uint16_t root, const std::string& name) {
    auto path = descend(file, root, name);
    if (!path)
        return Error(path.error());
    PathStep& leaf = path->back();
    auto slot = slot_of(leaf.node, name);
    if (!slot)
        return std::optional<uint16_t>();
    if (shared_record(leaf.node, *slot))
        return Error(DosError::InvalidData);
    uint16_t record = leaf.node.slots[*slot].block;
    // Nodes are not merged and separators stay as they are: a leaf may end up empty, and a
    // parent's key may name a removed entry, since it serves as a bound and need not exist in a
    // leaf.
    for (size_t j = *slot; j + 1 < NODE_SLOTS; ++j)
        leaf.node.slots[j] = leaf.node.slots[j + 1];
    leaf.node.slots[NODE_SLOTS - 1] = NodeSlot{};
    if (auto r = write_node(file, leaf.block, leaf.node); !r)
        return Error(r.error());
    return std::optional<uint16_t>(record);
}

// A root of 0 fails in read_node, so a folder without a tree must be handled by the caller.
Result<std::vector<TreeEntry>> tree_entries(BlockFile& file, uint16_t root) {
    auto blocks = block_count(file);
    if (!blocks)
        return Error(blocks.error());
    std::vector<TreeEntry> entries;
    Walker walker(file, *blocks, &entries, nullptr);
    if (auto r = walker.visit(root, std::nullopt, 0); !r)
        return Error(r.error());
    return entries;
}

Result<std::vector<uint16_t>> tree_blocks(BlockFile& file, uint16_t root) {
    auto blocks = block_count(file);
    if (!blocks)
        return Error(blocks.error());
    std::vector<uint16_t> all;
    Walker walker(file, *blocks, nullptr, &all);
    if (auto r = walker.visit(root, std::nullopt, 0); !r)
        return Error(r.error());
    return all;
}

}  // namespace lv::infostore
