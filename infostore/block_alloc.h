#pragma once
// The allocation map: a chain of map blocks, map block k covering blocks 1008k to 1008k + 1007
// (bit 7 of a byte is its lowest block) and, for k > 0, lying at block 1008k. The caller holds
// the first map block (block 1) in a buffer that these functions keep current.
//
// The chain is checked as it is walked: the first map block is block 1 and the next field of
// map block k is 0 or 1008(k + 1), so a chain cannot loop or point elsewhere; a map block the
// file does not hold fails with InvalidData.
#include <cstdint>
#include <span>
#include <vector>

#include "infostore/block_file.h"
#include "infostore/store_layout.h"
#include "platform/result.h"

namespace lv::infostore {

using MapBuffer = std::span<uint8_t, MAP_SIZE>;

// Reads the first map block into `map`.
Result<void> read_first_map(BlockFile& file, MapBuffer map);

// Takes the lowest free block, marks it in use, writes its map block back and returns it.
// When every block the chain covers is in use, the file grows by a map block at 1008m (m map
// blocks in the chain): the new map block is written first (marking itself and the next block,
// which is handed out), then linked from the last map block, so an interrupted growth leaves
// the chain as it was. Fails with DiskFull when no block number is left (65536 in use), or with
// the write's error, before anything is marked; fails with InvalidData, marking nothing, when
// the chain is damaged anywhere along its length.
Result<uint16_t> alloc_block(BlockFile& file, MapBuffer map);

// Clears `block`'s bit and writes its map block back. Returns false, changing nothing, when the
// chain is too short to cover the block; block 0 and map blocks are never freed (false too).
// Fails with InvalidData, clearing nothing, when the chain is damaged anywhere along its length.
Result<bool> free_block(BlockFile& file, MapBuffer map, uint16_t block);

// The blocks the next `count` allocations would hand out, lowest first (past the chain's end:
// the map block a growth writes and the block it hands out). Checks the chain as above.
Result<std::vector<uint16_t>> next_free_blocks(BlockFile& file, MapBuffer map, size_t count);

// Whether `block` is marked in use; false when the chain does not reach it.
Result<bool> block_in_use(BlockFile& file, MapBuffer map, uint16_t block);

// The number of map blocks in the chain (checked as above).
Result<uint32_t> map_chain_length(BlockFile& file, MapBuffer map);

// One past the highest block the chain marks in use: the blocks a file of the store must hold
// (checked as above).
Result<uint32_t> blocks_in_use_end(BlockFile& file, MapBuffer map);

// Bit helpers over one map block's 126 bytes, for block n of the map block that covers it.
bool map_bit(std::span<const uint8_t> map, uint32_t block);
void set_map_bit(std::span<uint8_t> map, uint32_t block, bool in_use);

}  // namespace lv::infostore
