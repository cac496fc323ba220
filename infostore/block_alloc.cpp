// ALLOCBLOCK and FREEBLOCK over the checked map chain.
#include "infostore/block_alloc.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <vector>

#include "infostore/record_io.h"
#include "platform/byte_io.h"

namespace lv::infostore {
namespace {

using MapBytes = std::array<uint8_t, MAP_SIZE>;

uint16_t next_map(std::span<const uint8_t> map) { return ByteReader(map).u16le(MAP_NEXT); }

// The first of a map block's bytes from `from` on that has a free block, or MAP_BYTES: full
// bytes are passed eight at a time.
uint32_t first_not_full(const MapBytes& bytes, uint32_t from) {
    uint32_t i = from;
    for (; i + 8 <= MAP_BYTES; i += 8) {
        uint64_t word = 0;
        std::memcpy(&word, bytes.data() + i, 8);
        if (word != ~uint64_t{0})
            break;
    }
    while (i < MAP_BYTES && bytes[i] == 0xFF)
        ++i;
    return i;
}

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

// Every map block of the chain, first to last, the whole chain checked (the next field of map
// block k is 0 or 1008(k + 1)): what the file keeps of it when that begins with `first` and
// ends the chain, else read into what the file keeps (or into `scratch` when it keeps nothing).
Result<const std::vector<MapBytes>*> whole_chain(BlockFile& file, MapBuffer first, std::vector<MapBytes>& scratch) {
    MapKnowledge* known = file.map_knowledge();
    std::vector<MapBytes>& chain = known ? known->blocks : scratch;
    if (!chain.empty() && std::memcmp(chain[0].data(), first.data(), MAP_SIZE) == 0 && next_map(chain.back()) == 0)
        return &chain;
    chain.assign(1, MapBytes{});
    std::memcpy(chain[0].data(), first.data(), MAP_SIZE);
    for (uint16_t next = next_map(chain[0]); next != 0; next = next_map(chain.back())) {
        if (next != map_block_number(static_cast<uint32_t>(chain.size()))) {
            chain.clear();
            return Error(DosError::InvalidData);
        }
        MapBytes bytes{};
        if (auto r = read_exact(file, next, bytes); !r) {
            chain.clear();
            return Error(r.error());
        }
        chain.push_back(bytes);
    }
    return &chain;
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
    std::vector<MapBytes> scratch;
    auto chain = whole_chain(file, map, scratch);
    if (!chain)
        return Error(chain.error());
    return static_cast<uint32_t>((*chain)->size());
}

Result<uint16_t> alloc_block(BlockFile& file, MapBuffer map) {
    // The whole chain is checked before any bit is set, so a chain that loops or leaves the
    // file hands out nothing, not even a block its first map block marks free.
    std::vector<MapBytes> scratch;
    auto chain = whole_chain(file, map, scratch);
    if (!chain)
        return Error(chain.error());
    const uint32_t length = static_cast<uint32_t>((*chain)->size());
    for (uint32_t k = 0; k < length; ++k) {
        MapBytes bytes = (**chain)[k];
        for (uint32_t i = first_not_full(bytes, 0); i < MAP_BYTES; ++i) {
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
    }
    // Every covered block is in use: grow by map block m = k + 1 at block 1008m.
    const uint32_t k = length - 1;
    MapBytes bytes = (**chain)[k];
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
    std::vector<MapBytes> scratch;
    auto chain = whole_chain(file, map, scratch);
    if (!chain)
        return Error(chain.error());
    if (wanted >= (*chain)->size())
        return false;
    MapBytes bytes = (**chain)[wanted];
    set_map_bit(bytes, block, false);
    if (auto r = write_map(file, map, wanted, bytes); !r)
        return Error(r.error());
    return true;
}

Result<uint32_t> blocks_in_use_end(BlockFile& file, MapBuffer map) {
    auto length = map_chain_length(file, map);
    if (!length)
        return Error(length.error());
    uint32_t end = 0;
    MapBytes bytes{};
    std::memcpy(bytes.data(), map.data(), MAP_SIZE);
    for (uint32_t k = 0; k < *length; ++k) {
        if (k > 0)
            if (auto r = read_exact(file, static_cast<uint16_t>(map_block_number(k)), bytes); !r)
                return Error(r.error());
        for (uint32_t n = 0; n < BLOCKS_PER_MAP; ++n)
            if (map_bit(bytes, BLOCKS_PER_MAP * k + n))
                end = BLOCKS_PER_MAP * k + n + 1;
    }
    return std::min(end, MAX_BLOCKS);
}

Result<std::vector<uint16_t>> next_free_blocks(BlockFile& file, MapBuffer map, size_t count) {
    std::vector<MapBytes> scratch;
    auto chain = whole_chain(file, map, scratch);
    if (!chain)
        return Error(chain.error());
    const uint32_t length = static_cast<uint32_t>((*chain)->size());
    std::vector<uint16_t> found;
    for (uint32_t k = 0; k < length && found.size() < count; ++k) {
        const MapBytes& bytes = (**chain)[k];
        for (uint32_t n = 0; n < BLOCKS_PER_MAP && found.size() < count; ++n) {
            if (n % 8 == 0)
                n = 8 * first_not_full(bytes, n / 8);  // past bytes of eight blocks in use
            if (n >= BLOCKS_PER_MAP)
                break;
            uint32_t block = BLOCKS_PER_MAP * k + n;
            if (block < MAX_BLOCKS && !map_bit(bytes, block))
                found.push_back(static_cast<uint16_t>(block));
        }
    }
    // Growths: each writes a map block at 1008m and hands out the block after it.
    for (uint32_t m = length; found.size() < count && BLOCKS_PER_MAP * m + 1 < MAX_BLOCKS; ++m) {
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
