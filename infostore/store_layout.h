#pragma once
// DISKINFO.LV, the extended information file in the root of each drive: an array of 128-byte
// blocks. Block n lies at file offset 128 * n (a 32-bit offset); block numbers are 16-bit and
// block 0 holds only the header, so a block field of 0 means "none". Little-endian throughout;
// every field is read and written through ByteReader/ByteWriter at the offsets below.
//
// Header, the first 4 bytes of block 0 (the rest of block 0 is never written):
//   offset  width  field
//   0       16     first allocation-map block; always 1
//   2       16     first folder record; 2 in a new file
//
// Allocation-map block, 128 bytes; the chain starts at the header's first field:
//   0       126    1008 bits, one per block, 1 = in use; bit 7 of a byte is its lowest block
//   126     16     next map block; 0 = last
// Map block k (counted from 0) covers blocks 1008k to 1008k + 1007 and, for k > 0, lies at
// block 1008k, marking itself in use.
//
// Folder record, 128 bytes; a list in the order of creation:
//   0       122    folder path, zero-terminated (at most 121 characters): "C:" or "C:\DOCS"
//   122     16     the folder's own record; 0 = none
//   124     16     root node of the folder's file tree; 0 = no file has information
//   126     16     next folder record; 0 = end of the list
//
// Tree node, the first 121 bytes of its block (the last 7 bytes are never written):
//   0               8    kind: 1 = leaf (slots name records), 0 = inner (slots name children)
//   1 + 13 i        13   key of slot i (i = 0..7): an 8.3 name, zero-terminated; first byte 0
//                        marks an empty key
//   105 + 2 i       16   block of slot i: the record (leaf) or the child (inner); 0 = none
//
// Record, 128 bytes: the client's data for one file or folder, never looked into.
#include <cstddef>
#include <cstdint>

namespace lv::infostore {

inline constexpr size_t BLOCK_SIZE = 128;
inline constexpr uint32_t MAX_BLOCKS = 65536;

// Header.
inline constexpr size_t HEADER_SIZE = 4;
inline constexpr size_t HEADER_FIRST_MAP = 0;
inline constexpr size_t HEADER_FIRST_FOLDER = 2;
inline constexpr uint16_t FIRST_MAP_BLOCK = 1;
inline constexpr uint16_t FIRST_FOLDER_BLOCK = 2;

// Allocation map.
inline constexpr size_t MAP_SIZE = 128;
inline constexpr size_t MAP_BYTES = 126;
inline constexpr size_t MAP_NEXT = 126;
inline constexpr uint32_t BLOCKS_PER_MAP = MAP_BYTES * 8;  // 1008

// Folder record.
inline constexpr size_t FOLDER_SIZE = 128;
inline constexpr size_t FOLDER_PATH = 0;
inline constexpr size_t FOLDER_PATH_FIELD = 122;
inline constexpr size_t FOLDER_PATH_MAX = FOLDER_PATH_FIELD - 1;  // 121 characters
inline constexpr size_t FOLDER_OWN_RECORD = 122;
inline constexpr size_t FOLDER_ROOT = 124;
inline constexpr size_t FOLDER_NEXT = 126;

// Tree node.
inline constexpr size_t NODE_SIZE = 121;
inline constexpr size_t NODE_KIND = 0;
inline constexpr uint8_t NODE_INNER = 0;
inline constexpr uint8_t NODE_LEAF = 1;
inline constexpr size_t NODE_SLOTS = 8;
inline constexpr size_t NODE_MAX_KEYS = 7;  // between operations
inline constexpr size_t NODE_KEY_FIELD = 13;
inline constexpr size_t NODE_KEY_MAX = NODE_KEY_FIELD - 1;  // 12 characters: the 8.3 form
constexpr size_t node_key_offset(size_t slot) { return 1 + NODE_KEY_FIELD * slot; }
constexpr size_t node_block_offset(size_t slot) { return 105 + 2 * slot; }

// Record.
inline constexpr size_t RECORD_SIZE = 128;

static_assert(RECORD_SIZE == BLOCK_SIZE, "a record fills one block");
static_assert(FOLDER_SIZE == BLOCK_SIZE && MAP_SIZE == BLOCK_SIZE);
static_assert(node_key_offset(NODE_SLOTS) == node_block_offset(0), "keys end where blocks begin");
static_assert(node_block_offset(NODE_SLOTS) == NODE_SIZE, "a node is 121 bytes");
static_assert(NODE_SIZE <= BLOCK_SIZE);
static_assert(MAP_NEXT + 2 == MAP_SIZE && FOLDER_NEXT + 2 == FOLDER_SIZE);

// The file's name after the drive letter and colon (string 28002 of the library).
inline constexpr const char* INFO_FILE_NAME = "\\DISKINFO.LV";

// Map bytes of a new file: blocks 0 to 4 in use after a file's first entry (header, map,
// folder record, leaf, record), 0 to 3 after a folder's (no leaf); a grown map block marks
// itself and the block it hands out.
inline constexpr uint8_t NEW_FILE_MAP_BYTE = 0xE0;
inline constexpr uint8_t GROWN_MAP_BYTE = 0xC0;

}  // namespace lv::infostore
