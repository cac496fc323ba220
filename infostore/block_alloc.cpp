// ALLOCBLOCK and FREEBLOCK over the checked map chain.
#include "infostore/block_alloc.h"

#include <array>
#include <cstring>

#include "infostore/record_io.h"
#include "platform/byte_io.h"

namespace lv::infostore {
namespace {

using MapBytes = std::array<uint8_t, MAP_SIZE>;

uint16_t next_map(std::span<const uint8_t> map) { return ByteReader(map).u16le(MAP_NEXT); }

// The block that map block k of a chain must be at.
uint32_t map_block_number(uint32_t k) { return k == 0 ? FIRST_MAP_BLOCK : BLOCKS_PER_MAP * k; }

// Walks the chain to map block `wanted` (or to its end when wanted is past it), leaving the
// bytes of the block reached in `out` and its index in `k`. Checks every link.
Result<void> walk_to(BlockFile& file, MapBuffer first, uint32_t wanted, MapBytes& out, uint32_t& k) {
    std::memcpy(out.data(), first.data(), MAP_SIZE);
    k = 0;
    while (k < wanted) {
        uint16_t next = next_map(out);
        if (next == 0)
            return {};
        if (next != map_block_number(k + 1))
            return Error(DosError::InvalidData);
        if (auto r = read_exact(file, next, out); !r)
            return Error(r.error());
        ++k;
    }
    return {};
}

Result<void> write_map(BlockFile& file, MapBuffer first, uint32_t k, const MapBytes& bytes) {
    if (auto r = file.write(static_cast<uint16_t>(map_block_number(k)), bytes); !r)
        return r;
    if (k == 0)
        std::memcpy(first.data(), bytes.data(), MAP_SIZE);
    return {};
}

}  // namespace

bool map_bit(std::span<const uint8_t> map, uint32_t block) {
    uint32_t byte = (block % BLOCKS_PER_MAP) / 8;
    return (map[byte] & (0x80 >> (block % 8))) != 0;
}

void set_map_bit(std::span<uint8_t> map, uint32_t block, bool in_use) {
    uint32_t byte = (block % BLOCKS_PER_MAP) / 8;
    uint8_t bit = static_cast<uint8_t>(0x80 >> (block % 8));
    map[byte] = static_cast<uint8_t>(in_use ? (map[byte] | bit) : (map[byte] & ~bit));
}

Result<void> read_first_map(BlockFile& file, MapBuffer map) { return read_exact(file, FIRST_MAP_BLOCK, map); }

Result<uint32_t> map_chain_length(BlockFile& file, MapBuffer map) {
    MapBytes bytes{};
    uint32_t k = 0;
    if (auto r = walk_to(file, map, MAX_BLOCKS / BLOCKS_PER_MAP + 1, bytes, k); !r)
        return Error(r.error());
    if (next_map(bytes) != 0)
        return Error(DosError::InvalidData);  // a chain longer than block numbers reach
    return k + 1;
}

Result<uint16_t> alloc_block(BlockFile& file, MapBuffer map) {
    // The whole chain is checked before any bit is set, so a chain that loops or leaves the
    // file hands out nothing, not even a block its first map block marks free.
    if (auto length = map_chain_length(file, map); !length)
        return Error(length.error());
    MapBytes bytes{};
    std::memcpy(bytes.data(), map.data(), MAP_SIZE);
    uint32_t k = 0;
    for (;;) {
        for (uint32_t i = 0; i < MAP_BYTES; ++i) {
            if (bytes[i] == 0xFF)
                continue;
            uint32_t bit = 0;
            while (bytes[i] & (0x80 >> bit))
                ++bit;
            uint32_t block = 8 * (MAP_BYTES * k + i) + bit;
            if (block >= MAX_BLOCKS)
                return Error(DosError::DiskFull);
            bytes[i] = static_cast<uint8_t>(bytes[i] | (0x80 >> bit));
            if (auto r = write_map(file, map, k, bytes); !r)
                return Error(r.error());
            return static_cast<uint16_t>(block);
        }
        uint16_t next = next_map(bytes);
        if (next == 0)
            break;
        if (next != map_block_number(k + 1))
            return Error(DosError::InvalidData);
        if (auto r = read_exact(file, next, bytes); !r)
            return Error(r.error());
        ++k;
    }
    // Every covered block is in use: grow by map block m = k + 1 at block 1008m.
    uint32_t grown = map_block_number(k + 1);
    if (grown + 1 >= MAX_BLOCKS)
        return Error(DosError::DiskFull);
    MapBytes fresh{};
    fresh[0] = GROWN_MAP_BYTE;
    if (auto r = file.write(static_cast<uint16_t>(grown), fresh); !r)
        return Error(r.error());
    ByteWriter(bytes).u16le(MAP_NEXT, static_cast<uint16_t>(grown));
    if (auto r = write_map(file, map, k, bytes); !r)
        return Error(r.error());
    return static_cast<uint16_t>(grown + 1);
}

Result<bool> free_block(BlockFile& file, MapBuffer map, uint16_t block) {
    uint32_t wanted = block / BLOCKS_PER_MAP;
    if (block == 0 || block == map_block_number(wanted))
        return false;
    if (auto length = map_chain_length(file, map); !length)
        return Error(length.error());
    MapBytes bytes{};
    uint32_t k = 0;
    if (auto r = walk_to(file, map, wanted, bytes, k); !r)
        return Error(r.error());
    if (k != wanted)
        return false;
    set_map_bit(bytes, block, false);
    if (auto r = write_map(file, map, k, bytes); !r)
        return Error(r.error());
    return true;
}

Result<std::vector<uint16_t>> next_free_blocks(BlockFile& file, MapBuffer map, size_t count) {
    auto length = map_chain_length(file, map);
    if (!length)
        return Error(length.error());
    std::vector<uint16_t> found;
    MapBytes bytes{};
    std::memcpy(bytes.data(), map.data(), MAP_SIZE);
    for (uint32_t k = 0; k < *length && found.size() < count; ++k) {
        if (k > 0)
            if (auto r = read_exact(file, static_cast<uint16_t>(map_block_number(k)), bytes); !r)
                return Error(r.error());
        for (uint32_t n = 0; n < BLOCKS_PER_MAP && found.size() < count; ++n) {
            if (n % 8 == 0 && bytes[n / 8] == 0xFF) {
                n += 7;  // a byte of eight blocks in use
                continue;
            }
            uint32_t block = BLOCKS_PER_MAP * k + n;
            if (block < MAX_BLOCKS && !map_bit(bytes, block))
                found.push_back(static_cast<uint16_t>(block));
        }
    }
    // Growths: each writes a map block at 1008m and hands out the block after it.
    for (uint32_t m = *length; found.size() < count && BLOCKS_PER_MAP * m + 1 < MAX_BLOCKS; ++m) {
        found.push_back(static_cast<uint16_t>(BLOCKS_PER_MAP * m));
        found.push_back(static_cast<uint16_t>(BLOCKS_PER_MAP * m + 1));
        for (uint32_t n = 2; n < BLOCKS_PER_MAP && found.size() < count; ++n)
            if (BLOCKS_PER_MAP * m + n < MAX_BLOCKS)
                found.push_back(static_cast<uint16_t>(BLOCKS_PER_MAP * m + n));
    }
    return found;
}

Result<bool> block_in_use(BlockFile& file, MapBuffer map, uint16_t block) {
    uint32_t wanted = block / BLOCKS_PER_MAP;
    MapBytes bytes{};
    uint32_t k = 0;
    if (auto r = walk_to(file, map, wanted, bytes, k); !r)
        return Error(r.error());
    return k == wanted && map_bit(bytes, block);
}

}  // namespace lv::infostore
