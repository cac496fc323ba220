// The bytes of DISKINFO.LV: a new file, the allocator and its map chain, and the node codec's
// refusal of bytes that cannot be a node.
#include <gtest/gtest.h>

#include <array>

#include "infostore/block_alloc.h"
#include "infostore/record_io.h"
#include "infostore/store_layout.h"
#include "tests/infostore/store_fixture.h"

namespace lv::infostore {
namespace {

using test::MemoryStore;
using test::store_is_clean;
using test::text_record;

// Checks the store's bytes from two sides: files produced by a save are read at fixed offsets, and
// files or nodes assembled by hand go to the allocator and the decoder to see what they accept. A
// file is a row of 128-byte blocks with 16-bit numbers, low byte first, which is how u16_at reads
// them; it needs two bytes at the offset. file_with_blocks_in_use supplies the map for most
// allocator tests, and leaf_bytes a valid node that the decoder cases then damage.
uint16_t u16_at(const std::vector<uint8_t>& b, size_t offset) {
    return static_cast<uint16_t>(b[offset] | (b[offset + 1] << 8));
}

TEST(StoreLayout, NewFileHoldsExactlyItsFirstEntry) {
    struct Case {
        EntryKind kind;
        // The highest bit stands for the lowest block: 0xF8 is 1111 1000, blocks 0 to 4, and 0xF0
        // is blocks 0 to 3.
        uint8_t map_byte;
        size_t length;  // bytes: ends at the last block written
        // Blocks of the folder's own record and of its tree root. Zero can mean "none" because
        // block 0 is the header.
        uint16_t own, root;
    };
    const Case cases[] = {
        {EntryKind::File, 0xF8, 4 * 128 + 128, 0, 3},
        {EntryKind::Folder, 0xF0, 3 * 128 + 128, 3, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind == EntryKind::File ? "file" : "folder");
        MemoryStore store;
        store.save(c.kind, "C:\\DOCS", "A.TXT", "hello");
        const auto& b = store.file.bytes();
        ASSERT_EQ(b.size(), c.length);
        EXPECT_EQ(u16_at(b, 0), 1);  // first map block
        EXPECT_EQ(u16_at(b, 2), 2);  // first folder record
        EXPECT_EQ(b[128], c.map_byte);
        EXPECT_EQ(u16_at(b, 128 + 126), 0);  // one map block
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[256])), "C:\\DOCS");
        EXPECT_EQ(u16_at(b, 256 + 122), c.own);
        EXPECT_EQ(u16_at(b, 256 + 124), c.root);
        EXPECT_EQ(u16_at(b, 256 + 126), 0);
        if (c.kind == EntryKind::File) {
            // A node has its kind in byte 0, eight 13-byte keys from byte 1 and eight block
            // numbers from byte 105, since 1 + 8 * 13 = 105.
            const size_t leaf = 3 * 128;
            EXPECT_EQ(b[leaf], 1);  // a leaf
            EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[leaf + 1])), "A.TXT");
            EXPECT_EQ(u16_at(b, leaf + 105), 4);
            for (size_t i = 1; i < 8; ++i) {
                EXPECT_EQ(b[leaf + 1 + 13 * i], 0) << "slot " << i;
                EXPECT_EQ(u16_at(b, leaf + 105 + 2 * i), 0) << "slot " << i;
            }
        }
        // The entry's record is the last block: offset 512 for the file case, 384 for the folder
        // case.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&b[c.length - 128])), "hello");
        EXPECT_TRUE(store_is_clean(store.file));
    }
}

// A file whose map marks blocks 0 to `in_use` - 1 (header, map, blank folder record).
MemoryBlockFile file_with_blocks_in_use(uint32_t in_use) {
    MemoryBlockFile file;
    std::vector<uint8_t>& b = file.bytes();
    b.assign(128 * std::max<uint32_t>(in_use, 3), 0);
    b[0] = 1;
    b[2] = 2;
    // Block 10, for example, sets bit 0x20 of byte 1. The bits end with byte 125, so in_use may be
    // 1008 at most; a higher block would set bits in the link to the next map.
    for (uint32_t n = 0; n < in_use; ++n)
        b[128 + n / 8] |= static_cast<uint8_t>(0x80 >> (n % 8));
    return file;
}

TEST(StoreLayout, AllocatesTheLowestFreeBlockAndGrowsTheMapAt1008) {
    MemoryBlockFile file = file_with_blocks_in_use(40);
    std::array<uint8_t, MAP_SIZE> map{};
    ASSERT_TRUE(read_first_map(file, map));
    EXPECT_EQ(*alloc_block(file, map), 40);
    ASSERT_TRUE(*free_block(file, map, 7));
    EXPECT_EQ(*alloc_block(file, map), 7) << "a freed low block is used first";
    EXPECT_EQ(*alloc_block(file, map), 41);
    EXPECT_EQ(file.bytes()[128 + 5], 0xC0) << "the written map holds blocks 40, 41 (bits 7, 6 of byte 5)";

    // The 126 bytes of bits cover blocks 0 to 1007. Once they are full, a new map takes block 1008
    // for itself and the caller gets 1009; the new map starts as 0xC0 with both marked.
    MemoryBlockFile full = file_with_blocks_in_use(1008);
    ASSERT_TRUE(read_first_map(full, map));
    EXPECT_EQ(*alloc_block(full, map), 1009);
    EXPECT_EQ(u16_at(full.bytes(), 128 + 126), 1008) << "the first map links the new one";
    EXPECT_EQ(map[126] | (map[127] << 8), 1008) << "the caller's buffer follows";
    EXPECT_EQ(full.bytes()[1008 * 128], 0xC0);
    EXPECT_EQ(*alloc_block(full, map), 1010);
    EXPECT_EQ(full.bytes()[1008 * 128], 0xE0);
    // Clears the middle one of three bits: 0xE0 becomes 0xA0, which leaves 1008 and 1010 in use.
    ASSERT_TRUE(*free_block(full, map, 1009));
    EXPECT_EQ(full.bytes()[1008 * 128], 0xA0);
    // The call itself succeeds and the false inside it says that nothing was freed. If 1008 were
    // given back, a later allocation could overwrite the map with a record.
    EXPECT_FALSE(*free_block(full, map, 1008)) << "a map block is never freed";
    EXPECT_FALSE(*free_block(full, map, 2100)) << "past the chain: nothing freed";
    EXPECT_EQ(*map_chain_length(full, map), 2u);
}

TEST(StoreLayout, RefusesMapChainsThatCannotBeRight) {
    struct Case {
        const char* name;
        uint16_t link;
    };
    for (const Case& c :
         {Case{"links to itself", 1}, Case{"links to a wrong block", 1500}, Case{"links past the file", 1008}}) {
        SCOPED_TRACE(c.name);
        // The first map is full, so the allocator has to follow the link to find a free block. A
        // second map belongs at block 1008, but this file ends with block 1007.
        MemoryBlockFile file = file_with_blocks_in_use(1008);
        file.bytes()[128 + 126] = static_cast<uint8_t>(c.link);
        file.bytes()[128 + 127] = static_cast<uint8_t>(c.link >> 8);
        std::array<uint8_t, MAP_SIZE> map{};
        ASSERT_TRUE(read_first_map(file, map));
        auto block = alloc_block(file, map);
        ASSERT_FALSE(block);
        EXPECT_EQ(block.error(), DosError::InvalidData);
        EXPECT_EQ(check_store(file).damaged(), true);
    }
}

TEST(StoreLayout, RunsOutOfBlockNumbersWithAnError) {
    // Every map block of the chain full, the last one covering block 65535.
    MemoryBlockFile file;
    // Map blocks sit at block 1 and then at multiples of 1008 up to 65 * 1008 = 65520, so the file
    // ends right after the last of them.
    file.bytes().assign(128 * 65521, 0);
    for (uint32_t k = 0; k * 1008 < 65536; ++k) {
        size_t at = 128 * (k == 0 ? 1 : 1008 * k);
        // Fills the bits only. Bytes 126 and 127 are the link, set below; a zero link ends the
        // chain at the last map.
        std::fill_n(file.bytes().begin() + static_cast<std::ptrdiff_t>(at), 126, 0xFF);
        uint16_t next = (k + 1) * 1008 < 65536 ? static_cast<uint16_t>((k + 1) * 1008) : 0;
        file.bytes()[at + 126] = static_cast<uint8_t>(next);
        file.bytes()[at + 127] = static_cast<uint8_t>(next >> 8);
    }
    // The last map block covers 65520..66527: 65532 to 65535 are free, then the numbers end.
    size_t last = 128 * 65520;
    // Byte 0 stays 0xFF for blocks 65520 to 65527, and 0xF0 in byte 1 adds 65528 to 65531. Bits
    // beyond block 65535 are clear too, so the allocator must stop by number: 65536 does not fit
    // in 16 bits and would turn into 0.
    for (size_t i = 1; i < 126; ++i)
        file.bytes()[last + i] = 0;
    file.bytes()[last + 1] = 0xF0;
    std::array<uint8_t, MAP_SIZE> map{};
    ASSERT_TRUE(read_first_map(file, map));
    std::vector<uint32_t> got;
    for (;;) {
        auto b = alloc_block(file, map);
        if (!b) {
            EXPECT_EQ(b.error(), DosError::DiskFull);
            break;
        }
        got.push_back(*b);
        // Ends the test if the allocator keeps handing out numbers instead of reporting a full
        // disk.
        ASSERT_LT(got.size(), 16u);
    }
    EXPECT_EQ(got, (std::vector<uint32_t>{65532, 65533, 65534, 65535}));
}

// Encodes the slots in the order given, without sorting them, and leaves the others empty. A node
// has room for eight.
std::array<uint8_t, NODE_SIZE> leaf_bytes(std::vector<std::pair<std::string, uint16_t>> slots) {
    TreeNode node;
    for (size_t i = 0; i < slots.size(); ++i)
        node.slots[i] = NodeSlot{slots[i].first, slots[i].second};
    std::array<uint8_t, NODE_SIZE> bytes{};
    encode_node(node, bytes);
    return bytes;
}

TEST(StoreLayout, NodeDecoderRefusesWhatCannotBeANode) {
    struct Case {
        const char* name;
        // Changes a few bytes of a valid leaf, so that the reason text shows which check refused
        // it.
        void (*damage)(std::array<uint8_t, NODE_SIZE>&);
        const char* why;
    };
    const Case cases[] = {
        {"kind 7", [](auto& b) { b[0] = 7; }, "kind byte 7"},
        {"key without zero", [](auto& b) { std::fill_n(b.begin() + 1, 13, 'A'); }, "no terminating zero"},
        {"record past the file",
         [](auto& b) {
             b[105] = 0xFF;
             b[106] = 0x7F;
         },
         "past the end"},
        {"record 0",
         [](auto& b) {
             b[105] = 0;
             b[106] = 0;
         },
         "names no record"},
        {"out of order", [](auto& b) { b[1 + 13] = 'A'; }, "out of order"},
        {"inner with a gap",
         [](auto& b) {
             // Turns the leaf into an inner node and empties slot 1 while slot 2 still holds
             // D.TXT. A gap that a leaf may have is refused here.
             b[0] = 0;
             b[1 + 13] = 0;
         },
         "after an empty slot"},
        {"eight keys",
         [](auto& b) {
             // Adds T to X in slots 3 to 7, in order and with a valid record number, so that just
             // the count is wrong: a node has eight slots but at most seven keys.
             for (size_t i = 3; i < 8; ++i) {
                 b[1 + 13 * i] = static_cast<uint8_t>('Q' + i);
                 b[105 + 2 * i] = 9;
             }
         },
         "8 keys"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto bytes = leaf_bytes({{"B.TXT", 9}, {"C.TXT", 10}, {"D.TXT", 11}});
        c.damage(bytes);
        std::string why;
        // With a limit of 100 blocks, records 9 to 11 are in range and 0x7FFF is not.
        auto node = decode_node(bytes, 100, &why);
        ASSERT_FALSE(node);
        EXPECT_NE(why.find(c.why), std::string::npos) << why;
    }
    // Gaps in a leaf (an older removal emptied a slot in place) close up, every key kept.
    auto bytes = leaf_bytes({{"B.TXT", 9}, {"C.TXT", 10}, {"D.TXT", 11}});
    // A zero in the first key byte empties slot 1 although its block number 10 remains. Slots 3
    // and 4 are empty as well, so B, D and E have to close up from slots 0, 2 and 5 to 0, 1 and 2.
    bytes[1 + 13] = 0;
    bytes[1 + 13 * 5] = 'E';
    bytes[105 + 2 * 5] = 12;
    auto node = decode_node(bytes, 100);
    ASSERT_TRUE(node);
    EXPECT_TRUE(node->had_holes);
    EXPECT_EQ(node->count(), 3u);
    EXPECT_EQ(node->slots[1].key, "D.TXT");
    EXPECT_EQ(node->slots[2].key, "E");
    EXPECT_EQ(node->slots[2].block, 12);
}

}  // namespace
}  // namespace lv::infostore
