#include "tools/distdisk/ne_builder.h"

#include "platform/byte_io.h"

#include <map>

namespace lv::distdisk {

namespace {

constexpr size_t STUB_AT = 0x40;
constexpr size_t NE_AT = 0x80;
constexpr size_t NE_HEADER_BYTES = 0x40;
constexpr uint16_t INTEGER_ID = 0x8000;

// The DOS stub: prints its message with INT 21h 09h and ends with exit code 1.
const uint8_t STUB_CODE[] = {0x0E, 0x1F, 0xBA, 0x0E, 0x00, 0xB4, 0x09, 0xCD, 0x21, 0xB8, 0x01, 0x4C, 0xCD, 0x21};
const char STUB_TEXT[] = "This program needs Microsoft Windows.\r\n$";

void pad_to(ByteBuilder& b, size_t size) {
    if (b.size() < size)
        b.zeros(size - b.size());
}

void name_entry(ByteBuilder& b, const std::string& name, uint16_t ordinal) {
    b.u8(static_cast<uint8_t>(name.size()));
    b.bytes(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(name.data()), name.size()));
    b.u16le(ordinal);
}

}  // namespace

std::vector<uint8_t> build_ne(const NeModule& module) {
    // Resource types in first-seen order, each with its resources.
    std::vector<uint16_t> type_order;
    std::map<uint16_t, std::vector<const NeResource*>> by_type;
    for (const NeResource& r : module.resources) {
        if (!by_type.count(r.type))
            type_order.push_back(r.type);
        by_type[r.type].push_back(&r);
    }

    ByteBuilder resource_table;
    resource_table.u16le(NE_RESOURCE_SHIFT);
    size_t entries_bytes = 2;
    for (uint16_t t : type_order)
        entries_bytes += 8 + 12 * by_type[t].size();
    entries_bytes += 2 + 1;  // end of types, end of names

    ByteBuilder resident;
    name_entry(resident, module.name, 0);
    resident.u8(0);
    ByteBuilder nonresident;
    name_entry(nonresident, module.description, 0);
    nonresident.u8(0);

    const size_t segment_table = NE_HEADER_BYTES;  // no segments
    const size_t resource_rel = segment_table;
    const size_t resident_rel = resource_rel + entries_bytes;
    const size_t module_ref_rel = resident_rel + resident.size();
    const size_t imported_rel = module_ref_rel;  // no module references
    const size_t entry_rel = imported_rel + 1;   // one empty imported name
    const size_t entry_bytes = 1;
    const size_t nonresident_at = NE_AT + entry_rel + entry_bytes;
    size_t data_at = nonresident_at + nonresident.size();
    data_at = (data_at + 15) & ~size_t{15};

    // The resource table with the data offsets.
    size_t next = data_at;
    for (uint16_t t : type_order) {
        resource_table.u16le(static_cast<uint16_t>(INTEGER_ID | t));
        resource_table.u16le(static_cast<uint16_t>(by_type[t].size()));
        resource_table.u32le(0);
        for (const NeResource* r : by_type[t]) {
            size_t padded = (r->data.size() + 15) & ~size_t{15};
            resource_table.u16le(static_cast<uint16_t>(next >> NE_RESOURCE_SHIFT));
            resource_table.u16le(static_cast<uint16_t>(padded >> NE_RESOURCE_SHIFT));
            resource_table.u16le(0x0030);  // movable, pure
            resource_table.u16le(static_cast<uint16_t>(INTEGER_ID | r->id));
            resource_table.u16le(0);
            resource_table.u16le(0);
            next += padded;
        }
    }
    resource_table.u16le(0);
    resource_table.u8(0);

    ByteBuilder file;
    file.u16le(0x5A4D);  // "MZ"
    const size_t stub_end = STUB_AT + sizeof STUB_CODE + sizeof STUB_TEXT - 1;
    file.u16le(static_cast<uint16_t>(stub_end % 512));
    file.u16le(static_cast<uint16_t>((stub_end + 511) / 512));
    file.u16le(0);  // relocations
    file.u16le(4);  // header paragraphs
    file.u16le(0);
    file.u16le(0xFFFF);
    file.u16le(0);
    file.u16le(0xB8);  // SP
    file.u16le(0);
    file.u16le(0);     // IP
    file.u16le(0);     // CS
    file.u16le(0x40);  // a file with a new header
    pad_to(file, 0x3C);
    file.u32le(NE_AT);
    file.bytes(STUB_CODE);
    file.bytes(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(STUB_TEXT), sizeof STUB_TEXT - 1));
    pad_to(file, NE_AT);

    std::vector<uint8_t> ne(NE_HEADER_BYTES, 0);
    ByteWriter h(ne);
    h.u16le(0x00, 0x454E);  // "NE"
    h.u8(0x02, 5);
    h.u8(0x03, 1);
    h.u16le(0x04, static_cast<uint16_t>(entry_rel));
    h.u16le(0x06, static_cast<uint16_t>(entry_bytes));
    h.u16le(0x0C, static_cast<uint16_t>(module.library ? 0x8000 : 0x0302));
    h.u16le(0x20, static_cast<uint16_t>(nonresident.size()));
    h.u16le(0x22, static_cast<uint16_t>(segment_table));
    h.u16le(0x24, static_cast<uint16_t>(resource_rel));
    h.u16le(0x26, static_cast<uint16_t>(resident_rel));
    h.u16le(0x28, static_cast<uint16_t>(module_ref_rel));
    h.u16le(0x2A, static_cast<uint16_t>(imported_rel));
    h.u32le(0x2C, static_cast<uint32_t>(nonresident_at));
    h.u16le(0x32, 9);  // segment alignment shift
    h.u16le(0x34, static_cast<uint16_t>(module.resources.size()));
    h.u8(0x36, 2);  // Windows
    h.u16le(0x3E, 0x0200);
    file.bytes(ne);
    file.bytes(resource_table.data());
    file.bytes(resident.data());
    file.u8(0);  // imported names: the empty name at offset 0
    file.u8(0);  // entry table: no bundles
    file.bytes(nonresident.data());
    pad_to(file, data_at);
    for (uint16_t t : type_order)
        for (const NeResource* r : by_type[t]) {
            file.bytes(r->data);
            pad_to(file, (file.size() + 15) & ~size_t{15});
        }
    return std::move(file.data());
}

}  // namespace lv::distdisk
