#pragma once
// Reading and writing the store's records: the header, allocation-map blocks, folder records,
// tree nodes and client records, field by field at the offsets of store_layout.h.
//
// Every decoder checks what it reads before anything uses it as a block number, a length or
// an order, and fails with InvalidData when the bytes cannot be a record of the kind: a block
// number at or past the end of the file, a key or path without its terminating zero, a node
// kind other than 0 and 1, keys out of order. A short read of a block that must exist fails
// the same way. So a damaged file turns into an error, never into a crash or a loop.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <optional>
#include <ostream>
#include <span>
#include <string>

#include "infostore/block_file.h"
#include "infostore/store_layout.h"
#include "platform/result.h"

namespace lv::infostore {

using Record = std::array<uint8_t, RECORD_SIZE>;

struct Header {
    uint16_t first_map = FIRST_MAP_BLOCK;
    uint16_t first_folder = FIRST_FOLDER_BLOCK;
};

struct FolderRecord {
    std::string path;
    uint16_t own_record = 0;
    uint16_t root = 0;
    uint16_t next = 0;
};

// The key of a node slot: a file name of at most 12 characters (the 8.3 form), held in place
// so that nodes copy without allocating (a change's check reads every node of the file). Text
// longer than 12 characters keeps its first 12, as a node on disk would. Empty: no key.
class NodeKey {
public:
    NodeKey() = default;
    NodeKey(const char* text) { assign(text, text != nullptr ? std::strlen(text) : 0); }
    NodeKey(const std::string& text) { assign(text.data(), text.size()); }

    bool empty() const { return m_length == 0; }
    size_t size() const { return m_length; }
    const char* c_str() const { return m_text; }
    std::string str() const { return std::string(m_text, m_length); }

    friend bool operator==(const NodeKey& a, const NodeKey& b) {
        return a.m_length == b.m_length && std::memcmp(a.m_text, b.m_text, a.m_length) == 0;
    }
    friend std::ostream& operator<<(std::ostream& out, const NodeKey& key) { return out << key.c_str(); }

private:
    void assign(const char* text, size_t length) {
        m_length = static_cast<uint8_t>(std::min(length, NODE_KEY_MAX));
        std::memcpy(m_text, text, m_length);
        m_text[m_length] = 0;
    }
    char m_text[NODE_KEY_FIELD] = {};
    uint8_t m_length = 0;
};

struct NodeSlot {
    NodeKey key;  // empty: an empty slot
    uint16_t block = 0;
};

// A tree node with its eight slots as they lie on disk.
struct TreeNode {
    bool leaf = true;
    std::array<NodeSlot, NODE_SLOTS> slots{};
    // Set by the decoder when it closed up empty slots between the keys of a leaf.
    bool had_holes = false;

    // The number of keys: they fill slots 0 to count() - 1.
    size_t count() const;
};

// The number of blocks the file reaches into (a last block may be a 121-byte node).
Result<uint32_t> block_count(BlockFile& file);

// Reads exactly out.size() bytes of `block`; InvalidData when the file ends before them.
Result<void> read_exact(BlockFile& file, uint16_t block, std::span<uint8_t> out);

Result<Header> read_header(BlockFile& file);
Result<void> write_header(BlockFile& file, const Header& header);

// Folder records. `blocks` is the file's block count: the three block fields must lie below it.
Result<FolderRecord> decode_folder(std::span<const uint8_t> bytes, uint32_t blocks);
void encode_folder(const FolderRecord& folder, std::span<uint8_t, FOLDER_SIZE> out);
Result<FolderRecord> read_folder(BlockFile& file, uint16_t block, uint32_t blocks);
Result<void> write_folder(BlockFile& file, uint16_t block, const FolderRecord& folder);

// Tree nodes. A node decodes when its kind is 0 or 1, every key is a terminated name of 1 to
// 12 characters, at most 7 keys are present and strictly ascending under lstrcmp, every key
// names a block inside the file (a record or child; never block 0), an inner node's keys fill
// slots 0 to n - 1 and only slot n may hold a child without key. A leaf whose keys have gaps
// between them (left by an older removal that emptied a slot in place) is closed up, keeping
// every key, and marked had_holes. Blocks of empty leaf slots and of inner slots past n are
// read as 0.
// When `why` is given, a failure describes the first fault found.
Result<TreeNode> decode_node(std::span<const uint8_t> bytes, uint32_t blocks, std::string* why = nullptr);
void encode_node(const TreeNode& node, std::span<uint8_t, NODE_SIZE> out);
Result<TreeNode> read_node(BlockFile& file, uint16_t block, uint32_t blocks, std::string* why = nullptr);
Result<void> write_node(BlockFile& file, uint16_t block, const TreeNode& node);

Result<Record> read_record(BlockFile& file, uint16_t block);
Result<void> write_record(BlockFile& file, uint16_t block, const Record& record);

// A leaf of one entry: slot 0 holds `name` and `record`, the others are empty.
TreeNode single_entry_leaf(const std::string& name, uint16_t record);

}  // namespace lv::infostore
