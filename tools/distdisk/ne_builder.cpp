/*
 * Builds a whole resource-only NE image in memory. build_ne groups the resources by type, sizes
 * the tables so that their offsets are known before the file is put together, then emits the
 * pieces in the same order. The table offsets in the NE header count from that header, while the
 * nonresident names and the resource data are placed from the start of the file. A change to the
 * size or order of a table therefore has to be made both in the offset arithmetic and in the
 * writing steps.
 */
#include "tools/distdisk/ne_builder.h"

#include "platform/byte_io.h"

#include <map>

namespace lv::distdisk {

namespace {

constexpr size_t STUB_AT = ne::MZ_HEADER_SIZE;
// The stub must end before this offset. With a 64-byte MZ header, 14 bytes of code and 40 of text
// it ends at 118 (76h), which leaves 10 bytes of padding.
constexpr size_t NE_AT = 0x80;
// 1 << 4 = 16. The rounding with ~(DATA_ALIGN - 1) works only because this is a power of two.
constexpr size_t DATA_ALIGN = size_t{1} << NE_RESOURCE_SHIFT;
constexpr uint8_t LINKER_VERSION = 5, LINKER_REVISION = 1;
constexpr uint16_t SEGMENT_SHIFT = 9;
// Counted in units of 16 bytes, so 4 means 64. DOS loads the stub from that point, so it has to
// agree with where the stub is written.
constexpr uint16_t STUB_HEADER_PARAGRAPHS = 4;
constexpr uint16_t STUB_SP = 0xB8;

// The DOS stub: prints its message with INT 21h 09h and ends with exit code 1.
const uint8_t STUB_CODE[] = {0x0E, 0x1F, 0xBA, 0x0E, 0x00, 0xB4, 0x09, 0xCD, 0x21, 0xB8, 0x01, 0x4C, 0xCD, 0x21};
// The '$' ends the string for INT 21h 09h. The C terminator after it is left out of the file,
// hence the sizeof - 1 below.
const char STUB_TEXT[] = "This program needs Microsoft Windows.\r\n$";

// Only grows the output: when it has already reached `size`, nothing is written or cut.
void pad_to(ByteBuilder& b, size_t size) {
    if (b.size() < size)
        b.zeros(size - b.size());
}

// Writes a length byte, the characters without a terminator and the ordinal word: "FILE" with
// ordinal 0 becomes 04 'F' 'I' 'L' 'E' 00 00. The caller ends the table with a zero length byte.
void name_entry(ByteBuilder& b, const std::string& name, uint16_t ordinal) {
    b.u8(static_cast<uint8_t>(name.size()));
    b.bytes(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(name.data()), name.size()));
    b.u16le(ordinal);
}

}  // namespace

std::vector<uint8_t> build_ne(const NeModule& module) {
    // Resource types in first-seen order, each with its resources.
    std::vector<uint16_t> type_order;
    // The map would iterate by type number, so type_order keeps the wanted order. The pointers
    // refer to module.resources, which stays unchanged during the call.
    std::map<uint16_t, std::vector<const NeResource*>> by_type;
    for (const NeResource& r : module.resources) {
        // The test has to come before by_type[r.type], which creates the key.
        if (!by_type.count(r.type))
            type_order.push_back(r.type);
        by_type[r.type].push_back(&r);
    }

    ByteBuilder resource_table;
    resource_table.u16le(NE_RESOURCE_SHIFT);
    // Starts at 2 for the shift word. One type with two resources gives 2 + 8 + 2 * 12 + 3 = 37
    // bytes, which must equal what is written to resource_table below.
    size_t entries_bytes = 2;
    for (uint16_t t : type_order)
        entries_bytes += ne::RSRC_TYPE_SIZE + ne::RSRC_ENTRY_SIZE * by_type[t].size();
    entries_bytes += 2 + 1;  // end of types, end of names

    // Both name tables are built early because their sizes place what follows them.
    ByteBuilder resident;
    name_entry(resident, module.name, 0);
    resident.u8(0);
    ByteBuilder nonresident;
    name_entry(nonresident, module.description, 0);
    nonresident.u8(0);

    const size_t segment_table = ne::NE_HEADER_SIZE;  // no segments
    const size_t resource_rel = segment_table;
    const size_t resident_rel = resource_rel + entries_bytes;
    const size_t module_ref_rel = resident_rel + resident.size();
    const size_t imported_rel = module_ref_rel;  // no module references
    const size_t entry_rel = imported_rel + 1;   // one empty imported name
    const size_t entry_bytes = 1;
    // Unlike the _rel values this counts from the start of the file, so NE_AT is added.
    const size_t nonresident_at = NE_AT + entry_rel + entry_bytes;
    size_t data_at = nonresident_at + nonresident.size();
    // Rounds up to a multiple of 16, so 12Ah becomes 130h and 130h stays. The table stores offsets
    // in 16-byte units and could not express anything between.
    data_at = (data_at + DATA_ALIGN - 1) & ~(DATA_ALIGN - 1);

    // The resource table with the data offsets.
    size_t next = data_at;
    // `next` runs ahead over the data as it will be laid out, so this loop and the one that writes
    // the data must visit the resources in the same order and pad them alike.
    for (uint16_t t : type_order) {
        resource_table.u16le(static_cast<uint16_t>(ne::RSRC_INTEGER_ID | t));
        resource_table.u16le(static_cast<uint16_t>(by_type[t].size()));
        resource_table.u32le(0);
        for (const NeResource* r : by_type[t]) {
            // A 20-byte resource takes 32 bytes and is recorded with length 2, the padded size in
            // units. The exact byte count is not stored.
            size_t padded = (r->data.size() + DATA_ALIGN - 1) & ~(DATA_ALIGN - 1);
            resource_table.u16le(static_cast<uint16_t>(next >> NE_RESOURCE_SHIFT));
            resource_table.u16le(static_cast<uint16_t>(padded >> NE_RESOURCE_SHIFT));
            resource_table.u16le(ne::RSRC_FLAG_MOVABLE | ne::RSRC_FLAG_PURE);
            resource_table.u16le(static_cast<uint16_t>(ne::RSRC_INTEGER_ID | r->id));
            resource_table.u16le(0);
            resource_table.u16le(0);
            next += padded;
        }
    }
    resource_table.u16le(0);
    resource_table.u8(0);

    std::vector<uint8_t> mz(ne::MZ_HEADER_SIZE, 0);
    ByteWriter m(mz);
    const size_t stub_end = STUB_AT + sizeof STUB_CODE + sizeof STUB_TEXT - 1;
    m.u16le(ne::MZ_SIGNATURE, ne::MZ_MAGIC);
    // The stub's size as 512-byte pages and the bytes used in the last one: 118 bytes give 1 page
    // with 118 used.
    m.u16le(ne::MZ_LAST_PAGE_BYTES, static_cast<uint16_t>(stub_end % 512));
    m.u16le(ne::MZ_PAGE_COUNT, static_cast<uint16_t>((stub_end + 511) / 512));
    m.u16le(ne::MZ_HEADER_PARAGRAPHS, STUB_HEADER_PARAGRAPHS);
    m.u16le(ne::MZ_MAX_EXTRA, 0xFFFF);
    m.u16le(ne::MZ_INITIAL_SP, STUB_SP);
    m.u16le(ne::MZ_RELOCATION_TABLE, ne::MZ_NEW_FORMAT_RELOCATIONS);
    m.u32le(ne::MZ_NEW_HEADER_OFFSET, NE_AT);
    ByteBuilder file;
    file.bytes(mz);
    file.bytes(STUB_CODE);
    file.bytes(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(STUB_TEXT), sizeof STUB_TEXT - 1));
    pad_to(file, NE_AT);

    std::vector<uint8_t> header(ne::NE_HEADER_SIZE, 0);
    ByteWriter h(header);
    h.u16le(ne::NE_SIGNATURE, ne::NE_MAGIC);
    h.u8(ne::NE_LINKER_VERSION, LINKER_VERSION);
    h.u8(ne::NE_LINKER_REVISION, LINKER_REVISION);
    h.u16le(ne::NE_ENTRY_TABLE, static_cast<uint16_t>(entry_rel));
    h.u16le(ne::NE_ENTRY_TABLE_LENGTH, static_cast<uint16_t>(entry_bytes));
    // The | binds tighter than the ?:, so a library gets the library flag alone and a program gets
    // the other two together.
    h.u16le(ne::NE_FLAGS, module.library ? ne::NE_FLAG_LIBRARY : ne::NE_FLAG_WINDOWS_API | ne::NE_FLAG_MULTIPLE_DATA);
    h.u16le(ne::NE_NONRESIDENT_NAMES_LENGTH, static_cast<uint16_t>(nonresident.size()));
    h.u16le(ne::NE_SEGMENT_TABLE, static_cast<uint16_t>(segment_table));
    h.u16le(ne::NE_RESOURCE_TABLE, static_cast<uint16_t>(resource_rel));
    h.u16le(ne::NE_RESIDENT_NAMES, static_cast<uint16_t>(resident_rel));
    h.u16le(ne::NE_MODULE_REFERENCES, static_cast<uint16_t>(module_ref_rel));
    h.u16le(ne::NE_IMPORTED_NAMES, static_cast<uint16_t>(imported_rel));
    h.u32le(ne::NE_NONRESIDENT_NAMES, static_cast<uint32_t>(nonresident_at));
    h.u16le(ne::NE_SEGMENT_SHIFT, SEGMENT_SHIFT);
    h.u16le(ne::NE_RESOURCE_SEGMENT_COUNT, static_cast<uint16_t>(module.resources.size()));
    h.u8(ne::NE_TARGET_SYSTEM, ne::NE_TARGET_WINDOWS);
    h.u16le(ne::NE_EXPECTED_VERSION, ne::NE_WINDOWS_2);
    file.bytes(header);
    file.bytes(resource_table.data());
    file.bytes(resident.data());
    file.u8(0);  // imported names: the empty name at offset 0
    file.u8(0);  // entry table: no bundles
    file.bytes(nonresident.data());
    // Fills the gap that rounding data_at up left after the nonresident names, so that the first
    // resource lands at its recorded offset.
    pad_to(file, data_at);
    for (uint16_t t : type_order)
        for (const NeResource* r : by_type[t]) {
            file.bytes(r->data);
            pad_to(file, (file.size() + DATA_ALIGN - 1) & ~(DATA_ALIGN - 1));
        }
    return std::move(file.data());
}

}  // namespace lv::distdisk
