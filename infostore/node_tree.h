#pragma once
// A folder's B+-tree of file names: eight slots per node, keys ordered by lstrcmp, leaves
// naming record blocks, inner nodes naming children (slot i's key is the largest name under
// its child; the rightmost inner node of a level also has a child without key in slot n for the
// names above its last key).
//
// Descent takes the first slot whose key is empty or not less than the name. Every node read
// is checked (record_io.h); a child that leads back up the path, a child of block 0 or a tree
// deeper than any tree of 65536 blocks can be fails with InvalidData, so lookups and walks
// always end.
//
// Write ordering of an insertion that splits: new blocks (the record, each right half, a new
// root) are written before anything points at them; then the topmost changed node (the parent
// that absorbs the last separator, or the folder record taking a new root) and then the split
// nodes from the top down, each left half last. A left half keeps every key until its parent
// routes the upper ones to the right half, so cutting the sequence after any write loses no
// entry: what is left is at worst keys beyond their node's bound, which lookups never reach
// and which the next write of that node drops (see the checker for the names of such leftovers).
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "infostore/block_alloc.h"
#include "infostore/block_file.h"
#include "infostore/record_io.h"

namespace lv::infostore {

// The deepest tree a file can hold: each level at least doubles the leaves below the root.
inline constexpr size_t TREE_MAX_DEPTH = 24;

// The largest name a node may hold keys for: the key that routed the descent into it, or none
// for the nodes on the right edge of the tree.
using Bound = std::optional<NodeKey>;

// Drops the slots a lookup bounded by `hi` can never reach: in a leaf the keys above hi, in an
// inner node the slots after the first one whose key is not below hi. Such slots are what an
// interrupted split leaves in a left half whose parent already routes them to the right half.
void drop_beyond(TreeNode& node, const Bound& hi);
// The number of slots from slot 0 that drop_beyond keeps (all eight when `hi` is null).
size_t reachable_slots(const TreeNode& node, const NodeKey* hi);

struct TreeHit {
    uint16_t leaf_block = 0;
    size_t slot = 0;
    uint16_t record_block = 0;
};

// Looks `name` up from `root`; nullopt when it is not there. `depth`, when given, is set to the
// number of nodes on the path.
Result<std::optional<TreeHit>> tree_find(BlockFile& file, uint16_t root, const std::string& name,
                                         size_t* depth = nullptr);

// Adds (name, record) to the tree of `folder` (stored at `folder_block`; its root is not 0),
// splitting as needed with the blocks allocated in the order right half per split, then the new
// root; a root split updates folder.root and writes the folder record. The record block is
// already written. The name must not be in the tree (callers look first). When it fails before
// any write that names a new block, the blocks it took are freed again and `linked` (when
// given) stays false; once such a write was tried it is set.
Result<void> tree_insert(BlockFile& file, MapBuffer map, FolderRecord& folder, uint16_t folder_block,
                         const std::string& name, uint16_t record, bool* linked = nullptr);

// Takes `name` out of its leaf, moving the following slots down so the keys stay in slots 0 to
// n - 1, and writes the leaf back. Returns the record block that the slot named (the caller
// frees it), or nullopt when the name is not in the tree.
Result<std::optional<uint16_t>> tree_remove(BlockFile& file, uint16_t root, const std::string& name);

struct TreeEntry {
    std::string name;
    uint16_t record = 0;
};

// Every entry a lookup can reach, in key order, and every block of the tree (nodes and
// records). Fails with InvalidData on a damaged tree (a block reached twice, a bad node).
Result<std::vector<TreeEntry>> tree_entries(BlockFile& file, uint16_t root);
Result<std::vector<uint16_t>> tree_blocks(BlockFile& file, uint16_t root);

}  // namespace lv::infostore
