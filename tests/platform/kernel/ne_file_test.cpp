// The NE reader over bytes, against files the resource compiler writes: every table read back
// as written, and damaged files refused without reading out of bounds.
#include <gtest/gtest.h>

#include "platform/byte_io.h"
#include "platform/kernel/ne_file.h"
#include "platform/ne_layout.h"
#include "tools/rc/ne_writer.h"

namespace lv::ne {
namespace {

using lv::rc::RcModule;
using lv::rc::RcResource;

RcResource resource(uint16_t type, uint16_t id, size_t size, uint8_t fill, uint32_t declared = 0) {
    return RcResource{{type, {}}, {id, {}}, std::vector<uint8_t>(size, fill), declared, "test"};
}

// A small module with every kind of table entry: integer and named types and names, icons
// defined out of id order, the settings type, and exports with a gap in their ordinals.
RcModule sample_module() {
    RcModule m;
    m.name = "SAMPLE";
    m.description = "Sample module";
    m.heap_size = 0x3000;
    m.resources.push_back(resource(1000, 1, 897, 0x11, 912));
    m.resources.push_back(resource(3, 101, ICON_RESOURCE_SIZE, 0x65));
    m.resources.push_back(resource(6, 1751, 40, 0x22));
    m.resources.push_back(resource(1000, 2, 3, 0x33, 16));
    m.resources.push_back(resource(3, 7, ICON_RESOURCE_SIZE, 0x07));
    m.resources.push_back(RcResource{{0, "MYTYPE"}, {0, "HELLO"}, {1, 2, 3}, 0, "test"});
    m.resources.push_back(resource(5, 99, 30, 0x44));
    m.exports = {{12, "LVLOADICON"}, {13, "LVTHIRTEEN"}, {300, "LVFAR"}};
    return m;
}

std::vector<uint8_t> write(const RcModule& m) {
    std::vector<uint8_t> out;
    lv::rc::WriteError error;
    EXPECT_TRUE(lv::rc::write_ne(m, out, error)) << error.message;
    return out;
}

TEST(NeFile, ReadsBackEveryTableTheWriterMade) {
    auto file = write(sample_module());
    auto ne = parse_ne(file);
    ASSERT_TRUE(ne) << static_cast<int>(ne.error());
    ByteReader in(file);
    EXPECT_EQ(in.u16le(MZ_RELOCATION_TABLE), 0x40);
    EXPECT_EQ(in.u32le(MZ_NEW_HEADER_OFFSET), ne->header_offset);
    EXPECT_EQ(ne->module_name(), "SAMPLE");
    EXPECT_EQ(ne->heap_size, 12288);
    EXPECT_EQ(ne->resource_shift, 4);
    EXPECT_EQ(ne->target_system, NE_TARGET_WINDOWS);
    EXPECT_TRUE(ne->flags & NE_FLAG_LIBRARY);
    ASSERT_EQ(ne->segments.size(), 2u);
    ASSERT_EQ(ne->auto_data_segment, 2);
    EXPECT_TRUE(ne->segments[1].flags & SEG_FLAG_DATA);
    ASSERT_EQ(ne->nonresident_names.size(), 4u);
    EXPECT_EQ(ne->nonresident_names[0].text, "Sample module");

    // Exports: by name, by ordinal, and the gap between 13 and 300 stays unused.
    EXPECT_EQ(ne->ordinal_of("lvloadicon"), 12);
    EXPECT_EQ(ne->ordinal_of("LVFAR"), 300);
    EXPECT_EQ(ne->ordinal_of("SAMPLE"), 0);  // the module name is no export
    ASSERT_EQ(ne->entries.size(), 3u);
    for (uint16_t o : {12, 13, 300}) {
        ASSERT_NE(ne->entry(o), nullptr) << o;
        EXPECT_EQ(ne->entry(o)->segment, 1);
    }
    EXPECT_EQ(ne->entry(14), nullptr);

    // Resources: found by integer and by name, data where the table says.
    auto check = [&](const Resource* r, size_t length, uint8_t fill) {
        ASSERT_NE(r, nullptr);
        EXPECT_EQ(r->length, length);
        EXPECT_EQ(r->offset % 16, 0u);
        EXPECT_EQ(file[r->offset], fill);
    };
    check(ne->find({3, {}}, {101, {}}), 1040, 0x65);
    check(ne->find({6, {}}, {1751, {}}), 48, 0x22);
    check(ne->find({0, "mytype"}, {0, "Hello"}), 16, 1);
    EXPECT_EQ(ne->find({3, {}}, {102, {}}), nullptr);
    EXPECT_EQ(ne->find({0, "MYTYPE"}, {1, {}}), nullptr);
}

TEST(NeFile, IconsRunInDefinitionOrderAndTheSettingsEndTheFile) {
    auto file = write(sample_module());
    auto ne = parse_ne(file);
    ASSERT_TRUE(ne);
    // The first icon entry of the table is the first icon defined (101, not the lower id 7),
    // and its data come first, followed at once by the next icon.
    const Resource* first_icon = nullptr;
    for (const auto& r : ne->resources)
        if (r.type.id == 3) {
            first_icon = &r;
            break;
        }
    ASSERT_NE(first_icon, nullptr);
    EXPECT_EQ(first_icon->name.id, 101);
    const Resource* seven = ne->find({3, {}}, {7, {}});
    EXPECT_EQ(seven->offset, first_icon->offset + ICON_RESOURCE_SIZE);
    for (const auto& r : ne->resources) {
        if (r.type.id != 3 && r.type.id != 1000) {
            EXPECT_LT(r.offset, first_icon->offset) << "resource " << r.name.id << " lies inside the icon run";
        }
    }
    // Type 1000: id 2 (16 bytes) right after the icons, then id 1, which ends the file.
    const Resource* options = ne->find({1000, {}}, {2, {}});
    const Resource* blocks = ne->find({1000, {}}, {1, {}});
    EXPECT_EQ(options->offset, seven->offset + ICON_RESOURCE_SIZE);
    EXPECT_EQ(options->length, 16u);
    EXPECT_EQ(blocks->offset, options->offset + 16);
    EXPECT_EQ(blocks->length, 912u);
    EXPECT_EQ(blocks->offset + blocks->length, file.size());
}

TEST(NeFile, ApplicationsWithOtherResourceAlignments) {
    RcModule app;
    app.name = "PROGRAM";
    app.library = false;
    app.resource_shift = 9;
    app.resources.push_back(resource(3, 1, ICON_RESOURCE_SIZE, 0x5A));
    app.resources.push_back(resource(6, 1, 20, 0x01));
    auto file = write(app);
    auto ne = parse_ne(file);
    ASSERT_TRUE(ne);
    EXPECT_EQ(ne->resource_shift, 9);
    EXPECT_FALSE(ne->flags & NE_FLAG_LIBRARY);
    EXPECT_NE(ne->stack_size, 0);
    const Resource* icon = ne->find({3, {}}, {1, {}});
    ASSERT_NE(icon, nullptr);
    EXPECT_EQ(icon->offset % 512, 0u);
    EXPECT_EQ(icon->length, 3u * 512);  // 1040 bytes take three 512-byte units
    EXPECT_EQ(file[icon->offset], 0x5A);
    for (uint16_t bad : {0, 16}) {
        app.resource_shift = bad;
        std::vector<uint8_t> out;
        lv::rc::WriteError error;
        EXPECT_FALSE(lv::rc::write_ne(app, out, error)) << bad;
    }
}

TEST(NeFile, RefusesDamagedHeadersAndTables) {
    const auto good = write(sample_module());
    const uint32_t h = ByteReader(good).u32le(MZ_NEW_HEADER_OFFSET);
    const uint32_t rt = h + ByteReader(good).u16le(h + NE_RESOURCE_TABLE);
    struct Case {
        const char* name;
        size_t offset;
        std::vector<uint8_t> bytes;
    };
    const Case cases[] = {
        {"no MZ", 0, {'X', 'Z'}},
        {"old-format relocation offset", MZ_RELOCATION_TABLE, {0x1E, 0}},
        {"new header past the end", MZ_NEW_HEADER_OFFSET, {0xF0, 0xFF, 0, 0}},
        {"no NE signature", h, {'P', 'E'}},
        {"resource shift 16", rt, {16, 0}},
        {"resource data past the end", rt + 2 + RSRC_TYPE_SIZE + RSRC_OFFSET, {0xFF, 0xFF}},
        {"resource count past the table", rt + 2 + RSRC_TYPE_COUNT, {0xFF, 0x7F}},
        {"resource name outside the table", rt + 2 + RSRC_TYPE_SIZE + RSRC_ID, {0xF0, 0x7F}},
        {"segment count past the header", h + NE_SEGMENT_COUNT, {0xFF, 0xFF}},
        {"automatic data segment missing", h + NE_AUTO_DATA_SEGMENT, {9, 0}},
        {"entry table past the file", h + NE_ENTRY_TABLE_LENGTH, {0xFF, 0xFF}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto bad = good;
        for (size_t i = 0; i < c.bytes.size(); ++i)
            bad[c.offset + i] = c.bytes[i];
        auto ne = parse_ne(bad);
        ASSERT_FALSE(ne);
        EXPECT_EQ(ne.error(), DosError::BadFormat);
    }
}

TEST(NeFile, SurvivesEveryCutAndEveryByteOfTheTablesChanged) {
    const auto good = write(sample_module());
    auto whole = parse_ne(good);
    ASSERT_TRUE(whole);
    const size_t tables_end = whole->resources.front().offset;
    // Every cut-off head: the reader must refuse or succeed, never read past the bytes it has
    // (the sanitizer build catches a stray read).
    for (size_t n = 0; n < tables_end; ++n) {
        std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<long>(n));
        EXPECT_FALSE(parse_ne(cut)) << n;
        (void)parse_ne(cut, good.size());
    }
    // Every byte of the headers and tables replaced by a few telling values.
    for (size_t i = 0; i < tables_end; ++i)
        for (uint8_t v : {0x00, 0x7F, 0x80, 0xFF}) {
            auto bad = good;
            bad[i] = v;
            auto ne = parse_ne(bad);
            if (!ne)
                continue;
            for (const auto& r : ne->resources) {
                ASSERT_LE(uint64_t{r.offset} + r.length, bad.size());
            }
        }
}

TEST(NeFile, TablesEndCoversEveryTable) {
    const auto good = write(sample_module());
    auto h = ne_header_offset(good, good.size());
    ASSERT_TRUE(h);
    auto end = ne_tables_end(std::span(good).subspan(*h, NE_HEADER_SIZE), *h, good.size());
    ASSERT_TRUE(end);
    auto from_head = parse_ne(std::span(good).first(*end), good.size());
    ASSERT_TRUE(from_head);
    EXPECT_EQ(from_head->resources.size(), 7u);
    EXPECT_EQ(from_head->entries.size(), 3u);
    EXPECT_FALSE(parse_ne(std::span(good).first(*end - 1), good.size()));
}

}  // namespace
}  // namespace lv::ne
