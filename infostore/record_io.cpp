// Field-by-field codecs of the store's records, with the checks that keep a damaged file from
// steering a caller out of bounds.
#include "infostore/record_io.h"

#include <algorithm>
#include <cstring>

#include "platform/byte_io.h"
#include "platform/kernel/ansi_string.h"

namespace lv::infostore {

// Stops at the first empty key, so it is right for nodes without gaps, and it leaves out the
// keyless child of an inner node.
size_t TreeNode::count() const {
    size_t n = 0;
    while (n < NODE_SLOTS && !slots[n].key.empty())
        ++n;
    return n;
}

Result<uint32_t> block_count(BlockFile& file) {
    auto size = file.size();
    if (!size)
        return Error(size.error());
    // Rounds up, so a partly written last block counts: two blocks and one byte give 3. The 32-bit
    // result can hold 65536, the count when every 16-bit block number is in use.
    return static_cast<uint32_t>((*size + BLOCK_SIZE - 1) / BLOCK_SIZE);
}

Result<void> read_exact(BlockFile& file, uint16_t block, std::span<uint8_t> out) {
    auto got = file.read(block, out);
    if (!got)
        return Error(got.error());
    // A short read is reported as damage. This also catches a block that block_count included
    // although the file ends inside it.
    if (*got != out.size())
        return Error(DosError::InvalidData);
    return {};
}

// Both block numbers are returned as stored, without a check against the size of the file.
Result<Header> read_header(BlockFile& file) {
    std::array<uint8_t, HEADER_SIZE> bytes{};
    if (auto r = read_exact(file, 0, bytes); !r)
        return Error(r.error());
    ByteReader in(bytes);
    return Header{.first_map = in.u16le(HEADER_FIRST_MAP), .first_folder = in.u16le(HEADER_FIRST_FOLDER)};
}

Result<void> write_header(BlockFile& file, const Header& header) {
    // The buffer starts as zeros, so each write also zeroes the header bytes outside the two
    // fields.
    std::array<uint8_t, HEADER_SIZE> bytes{};
    ByteWriter out(bytes);
    out.u16le(HEADER_FIRST_MAP, header.first_map);
    out.u16le(HEADER_FIRST_FOLDER, header.first_folder);
    return file.write(0, bytes);
}

Result<FolderRecord> decode_folder(std::span<const uint8_t> bytes, uint32_t blocks) {
    ByteReader in(bytes);
    FolderRecord folder;
    folder.path = in.cstring(FOLDER_PATH, FOLDER_PATH_FIELD);
    folder.own_record = in.u16le(FOLDER_OWN_RECORD);
    folder.root = in.u16le(FOLDER_ROOT);
    folder.next = in.u16le(FOLDER_NEXT);
    // A block number of 0 passes these tests and stands for "none", so callers test for it before
    // following a link. The reader's state is checked once, after the last field.
    if (!in.ok() || folder.own_record >= blocks || folder.root >= blocks || folder.next >= blocks)
        return Error(DosError::InvalidData);
    return folder;
}

void encode_folder(const FolderRecord& folder, std::span<uint8_t, FOLDER_SIZE> out) {
    // Zeroing first supplies the terminator of the path and clears what follows it, since only the
    // characters themselves are copied.
    std::fill(out.begin(), out.end(), 0);
    ByteWriter w(out);
    // The cut keeps the copy inside its field; write_folder refuses a longer path beforehand, so
    // nothing is shortened on that way.
    size_t length = std::min(folder.path.size(), FOLDER_PATH_MAX);
    w.bytes(FOLDER_PATH, std::span(reinterpret_cast<const uint8_t*>(folder.path.data()), length));
    w.u16le(FOLDER_OWN_RECORD, folder.own_record);
    w.u16le(FOLDER_ROOT, folder.root);
    w.u16le(FOLDER_NEXT, folder.next);
}

Result<FolderRecord> read_folder(BlockFile& file, uint16_t block, uint32_t blocks) {
    // Block 0 holds the header and can be no folder record.
    if (block == 0 || block >= blocks)
        return Error(DosError::InvalidData);
    std::array<uint8_t, FOLDER_SIZE> bytes{};
    if (auto r = read_exact(file, block, bytes); !r)
        return Error(r.error());
    return decode_folder(bytes, blocks);
}

Result<void> write_folder(BlockFile& file, uint16_t block, const FolderRecord& folder) {
    if (block == 0 || folder.path.size() > FOLDER_PATH_MAX)
        return Error(DosError::InvalidData);
    std::array<uint8_t, FOLDER_SIZE> bytes{};
    encode_folder(folder, bytes);
    return file.write(block, bytes);
}

// Turns raw bytes into a node whose keys are gapless, strictly ascending and at most seven, with
// each named block inside the file; lookup and insertion build on these rules. When `why` is
// given, it receives the reason for a refusal.
Result<TreeNode> decode_node(std::span<const uint8_t> bytes, uint32_t blocks, std::string* why) {
    auto fail = [&](std::string reason) -> Result<TreeNode> {
        if (why)
            *why = std::move(reason);
        return Error(DosError::InvalidData);
    };
    ByteReader in(bytes);
    TreeNode node;
    uint8_t kind = in.u8(NODE_KIND);
    if (!in.ok())
        return fail("the node is cut short");
    if (kind != NODE_LEAF && kind != NODE_INNER)
        return fail("kind byte " + std::to_string(kind) + " is neither 0 (inner) nor 1 (leaf)");
    node.leaf = kind == NODE_LEAF;

    // The slots are read in place; a leaf's keys then move down over empty slots.
    for (size_t i = 0; i < NODE_SLOTS; ++i) {
        NodeSlot& slot = node.slots[i];
        size_t at = node_key_offset(i);
        if (in.u8(at) != 0) {
            // When the whole key field lies inside the bytes, it is searched for its zero
            // directly. Otherwise the reader's own bounds checks decide.
            if (at + NODE_KEY_FIELD <= bytes.size()) {
                // The NodeKey below is built from a bare pointer, so the terminator must be known
                // to lie within the field first.
                if (std::memchr(bytes.data() + at, 0, NODE_KEY_FIELD) == nullptr)
                    return fail("key of slot " + std::to_string(i) + " has no terminating zero");
                slot.key = NodeKey(reinterpret_cast<const char*>(bytes.data() + at));
            } else {
                slot.key = in.cstring(at, NODE_KEY_FIELD);
                if (!in.ok())
                    return fail("key of slot " + std::to_string(i) + " has no terminating zero");
            }
        }
        slot.block = in.u16le(node_block_offset(i));
    }
    if (!in.ok())
        return fail("the node is cut short");

    size_t n = 0;
    // Gaps are closed in a leaf but refused in an inner node, where the slot after the last key
    // has a meaning of its own: it names the extra child.
    if (node.leaf) {
        for (size_t i = 0; i < NODE_SLOTS; ++i) {
            NodeSlot& slot = node.slots[i];
            if (slot.key.empty()) {
                // A number left behind an empty key is dropped, so insert_at gets 0 as the spare
                // of a leaf and a split carries no stray block along.
                slot.block = 0;
                continue;
            }
            // Here n counts the keys kept so far. With A, an empty slot and C, n is 1 when i is 2,
            // so C moves to slot 1 and slot 2 is cleared.
            if (i != n) {
                node.had_holes = true;
                node.slots[n] = std::move(slot);
                slot = NodeSlot{};
            }
            ++n;
        }
    } else {
        while (n < NODE_SLOTS && !node.slots[n].key.empty())
            ++n;
        for (size_t i = n; i < NODE_SLOTS; ++i)
            if (!node.slots[i].key.empty())
                return fail("inner node has key \"" + node.slots[i].key.str() + "\" in slot " + std::to_string(i) +
                            " after an empty slot");
        for (size_t i = n + 1; i < NODE_SLOTS; ++i)
            node.slots[i].block = 0;  // only slot n may hold the extra child of a rightmost node
        // An inner node without keys is accepted as long as slot 0 names a child, which then takes
        // every name.
        if (n == 0 && node.slots[0].block == 0)
            return fail("inner node names no child");
        if (n < NODE_SLOTS && node.slots[n].block >= blocks)
            return fail("child " + std::to_string(node.slots[n].block) + " of slot " + std::to_string(n) +
                        " lies past the end of the file");
    }
    // Eight keys exist only in memory, between insert_at and the split; a stored node leaves one
    // slot free for the next insertion.
    if (n > NODE_MAX_KEYS)
        return fail("node holds 8 keys (at most 7)");
    for (size_t i = 0; i < n; ++i) {
        const char* what = node.leaf ? "record" : "child";
        if (node.slots[i].block == 0)
            return fail("key \"" + node.slots[i].key.str() + "\" names no " + what);
        if (node.slots[i].block >= blocks)
            return fail(std::string(what) + " " + std::to_string(node.slots[i].block) + " of key \"" +
                        node.slots[i].key.str() + "\" lies past the end of the file");
        // Equal keys are refused too. The comparison is the one used for lookups, because another
        // order could send a search to the wrong slot.
        if (i > 0 && kernel::collate(node.slots[i - 1].key.c_str(), node.slots[i].key.c_str()) >= 0)
            return fail("keys \"" + node.slots[i - 1].key.str() + "\" and \"" + node.slots[i].key.str() +
                        "\" are out of order");
    }
    return node;
}

void encode_node(const TreeNode& node, std::span<uint8_t, NODE_SIZE> out) {
    // The zeros end each key, since the bytes are copied without their terminator, and they wipe
    // what the block held in unused slots.
    std::fill(out.begin(), out.end(), 0);
    ByteWriter w(out);
    w.u8(NODE_KIND, node.leaf ? NODE_LEAF : NODE_INNER);
    for (size_t i = 0; i < NODE_SLOTS; ++i) {
        const auto& key = node.slots[i].key;
        w.bytes(node_key_offset(i), std::span(reinterpret_cast<const uint8_t*>(key.c_str()), key.size()));
        // The block is written even where the key is empty, because that is how the extra child of
        // an inner node is stored.
        w.u16le(node_block_offset(i), node.slots[i].block);
    }
}

Result<TreeNode> read_node(BlockFile& file, uint16_t block, uint32_t blocks, std::string* why) {
    if (block == 0 || block >= blocks) {
        if (why)
            *why = "node block " + std::to_string(block) + " lies outside the file";
        return Error(DosError::InvalidData);
    }
    std::array<uint8_t, NODE_SIZE> bytes{};
    if (auto r = read_exact(file, block, bytes); !r) {
        if (why)
            *why = "the file ends inside the node";
        return Error(r.error());
    }
    return decode_node(bytes, blocks, why);
}

// The block is not compared with the size of the file, since a newly allocated one may lie past
// the end. The number of keys is not checked either: a caller must split first, or decode_node
// will refuse the node later.
Result<void> write_node(BlockFile& file, uint16_t block, const TreeNode& node) {
    if (block == 0)
        return Error(DosError::InvalidData);
    std::array<uint8_t, NODE_SIZE> bytes{};
    encode_node(node, bytes);
    return file.write(block, bytes);
}

// Checks the length only; the content of the record is handed on as it is.
Result<Record> read_record(BlockFile& file, uint16_t block) {
    Record record{};
    if (block == 0)
        return Error(DosError::InvalidData);
    if (auto r = read_exact(file, block, record); !r)
        return Error(r.error());
    return record;
}

Result<void> write_record(BlockFile& file, uint16_t block, const Record& record) {
    if (block == 0)
        return Error(DosError::InvalidData);
    return file.write(block, record);
}

// The other seven slots stay empty. The record must not be 0, because decode_node refuses a key
// that names no block.
TreeNode single_entry_leaf(const std::string& name, uint16_t record) {
    TreeNode leaf;
    leaf.leaf = true;
    leaf.slots[0] = NodeSlot{name, record};
    return leaf;
}

}  // namespace lv::infostore
