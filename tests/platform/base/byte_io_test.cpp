/*
 * Checks that fields in byte spans are read and written in little-endian order, and that an access
 * past the end yields 0 or an empty string, leaves the data alone and turns ok() false.
 */
#include "platform/byte_io.h"

#include <gtest/gtest.h>

namespace lv {
namespace {

TEST(ByteReader, ReadsLittleEndianAndFailsPastTheEnd) {
    const uint8_t data[] = {0x34, 0x12, 0x78, 0x56, 'A', 'B', 0};
    ByteReader in(data);
    EXPECT_EQ(in.u16le(0), 0x1234);
    EXPECT_EQ(in.u32le(0), 0x56781234u);
    // The limit of 8 reaches past the data, but the terminator comes first, so the read succeeds.
    EXPECT_EQ(in.cstring(4, 8), "AB");
    EXPECT_TRUE(in.ok());
    EXPECT_EQ(in.u32le(4), 0u);  // only three bytes left
    EXPECT_FALSE(in.ok());
}

TEST(ByteReader, RefusesStringsWithoutTerminatorAndHugeOffsets) {
    const uint8_t data[] = {'A', 'B', 'C'};
    ByteReader a(data);
    EXPECT_EQ(a.cstring(0, 8), "");
    EXPECT_FALSE(a.ok());
    ByteReader b(data);
    EXPECT_EQ(b.u16le(SIZE_MAX), 0);  // offset + width would wrap
    EXPECT_FALSE(b.ok());
}

TEST(ByteWriter, WritesFieldsAndNeverPastTheEnd) {
    uint8_t data[5] = {};
    ByteWriter out(data);
    out.u32le(0, 0x11223344);
    EXPECT_TRUE(out.ok());
    // One byte is left for a field of two, and not even that byte is written.
    out.u16le(4, 0xAAAA);
    EXPECT_FALSE(out.ok());
    EXPECT_EQ(data[0], 0x44);
    EXPECT_EQ(data[3], 0x11);
    EXPECT_EQ(data[4], 0);
}

TEST(ByteWriter, EmptySpansCopyNothingEvenFromNull) {
    ByteWriter out(std::span<uint8_t>{});
    out.bytes(0, std::span<const uint8_t>{});
    EXPECT_TRUE(out.ok());
    ByteReader in(std::span<const uint8_t>{});
    in.bytes(0, std::span<uint8_t>{});
    EXPECT_TRUE(in.ok());
    ByteBuilder built;
    built.bytes(std::span<const uint8_t>{});
    EXPECT_EQ(built.size(), 0u);
}

}  // namespace
}  // namespace lv
