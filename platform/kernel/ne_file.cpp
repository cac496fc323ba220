/*
 * Checks and parses the head of an NE executable already in memory, without touching the file
 * itself. ne_header_offset and ne_tables_end need the two headers alone and tell the caller how
 * much to read; parse_ne then turns those bytes into an NeFile with its segments, resources, names
 * and entry points. Its helpers share one ByteReader and look at ok() after a group of reads, so a
 * read that ran out must keep showing there. A malformed table gives BadFormat and no partial
 * result. The lookups on NeFile search the parsed tables in file order and return the first match.
 */
#include "platform/kernel/ne_file.h"

#include <algorithm>
#include <cctype>

#include "platform/byte_io.h"
#include "platform/ne_layout.h"

namespace lv::ne {
namespace {

Error bad() { return Error(DosError::BadFormat); }

bool equal_ignoring_case(const std::string& a, const std::string& b) {
    // The sizes are compared first because std::equal takes as many characters from b as a has.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::toupper(static_cast<unsigned char>(x)) == std::toupper(static_cast<unsigned char>(y));
           });
}

// A length-prefixed string at `offset`; sets the reader's failure when it runs out.
std::string counted_string(ByteReader& in, size_t offset) {
    // The length byte is not part of the text: for "CLOCK" it is 5 and the characters start one
    // byte later. The caller must look at ok() before using the result.
    uint8_t length = in.u8(offset);
    auto chars = in.sub(offset + 1, length);
    return std::string(chars.begin(), chars.end());
}

// A name table: entries of length, characters, ordinal, ended by a zero length byte.
// `limit` is where the table must end at the latest.
Result<std::vector<Name>> read_names(ByteReader& in, size_t offset, size_t limit) {
    std::vector<Name> names;
    while (true) {
        // The closing zero byte must itself lie before the limit, so a table that fills its space
        // without one is refused.
        if (offset >= limit)
            return bad();
        uint8_t length = in.u8(offset);
        if (!in.ok())
            return bad();
        if (length == 0)
            return names;
        Name name;
        name.text = counted_string(in, offset);
        // An entry takes 3 bytes besides its text, one for the length and two for the ordinal, so
        // "CLOCK" takes 8 and its ordinal starts 6 bytes in.
        name.ordinal = in.u16le(offset + 1 + length);
        if (!in.ok() || offset + 3 + length > limit)
            return bad();
        names.push_back(std::move(name));
        offset += 3 + length;
    }
}

// A type or resource id: the high bit marks an integer, else an offset into the resource table.
Result<ResourceName> read_id(ByteReader& in, uint16_t raw, size_t table_offset) {
    ResourceName id;
    // 0x8003 gives the integer id 3, while 0x0040 points to a counted string 0x40 bytes from the
    // start of the resource table.
    if (raw & RSRC_INTEGER_ID) {
        id.id = static_cast<uint16_t>(raw & ~RSRC_INTEGER_ID);
        if (id.id == 0)
            return bad();  // 0 cannot be told from "named"
        return id;
    }
    id.name = counted_string(in, table_offset + raw);
    // An empty name is refused because the result would be neither a number nor a name.
    if (!in.ok() || id.name.empty())
        return bad();
    return id;
}

// The table is an alignment shift followed by one block per type, each a header and its entries,
// up to a type of 0. Offsets and lengths are checked against the whole file, because the resource
// data may lie beyond the head being parsed.
Result<std::vector<Resource>> read_resources(ByteReader& in, size_t table, size_t limit, uint16_t& shift,
                                             uint64_t file_size) {
    std::vector<Resource> resources;
    shift = in.u16le(table + RSRC_ALIGN_SHIFT);
    // Checked before any use, since shifting a 32-bit value by 32 or more is undefined.
    if (!in.ok() || shift > RSRC_MAX_SHIFT)
        return bad();
    size_t at = table + 2;
    while (true) {
        uint16_t type_raw = in.u16le(at + RSRC_TYPE_ID);
        if (!in.ok() || at + 2 > limit)
            return bad();
        if (type_raw == 0)
            return resources;
        uint16_t count = in.u16le(at + RSRC_TYPE_COUNT);
        size_t entries = at + RSRC_TYPE_SIZE;
        // The whole block is checked here, so the loop below needs no limit test of its own. A
        // count of 0 passes and adds nothing.
        if (!in.ok() || entries + static_cast<size_t>(count) * RSRC_ENTRY_SIZE > limit)
            return bad();
        auto type = read_id(in, type_raw, table);
        if (!type)
            return Error(type.error());
        for (uint16_t i = 0; i < count; ++i) {
            size_t e = entries + static_cast<size_t>(i) * RSRC_ENTRY_SIZE;
            Resource r;
            r.type = *type;
            // Offset and length are stored in units of 1 << shift bytes: with a shift of 4, a
            // stored 0x0120 means 0x1200. The length is therefore a multiple of the unit and may
            // include padding.
            r.offset = static_cast<uint32_t>(in.u16le(e + RSRC_OFFSET)) << shift;
            r.length = static_cast<uint32_t>(in.u16le(e + RSRC_LENGTH)) << shift;
            r.flags = in.u16le(e + RSRC_FLAGS);
            auto name = read_id(in, in.u16le(e + RSRC_ID), table);
            if (!name || !in.ok())
                return bad();
            r.name = *name;
            // Added in 64 bits, so a large offset and length cannot wrap round and pass the test.
            if (static_cast<uint64_t>(r.offset) + r.length > file_size)
                return bad();
            resources.push_back(std::move(r));
        }
        at = entries + static_cast<size_t>(count) * RSRC_ENTRY_SIZE;
    }
}

// The table is a run of bundles, each a count byte, a type byte and that many entries. Ordinals
// are not stored but counted from 1, and unused bundles just advance the count: 3 unused followed
// by a bundle of 2 gives ordinals 4 and 5.
Result<std::vector<Entry>> read_entries(ByteReader& in, size_t offset, size_t length, uint16_t segment_count) {
    std::vector<Entry> entries;
    size_t end = offset + length;
    // Wider than an ordinal, so that running past 0xFFFF can be seen instead of wrapping to 0.
    uint32_t ordinal = 1;
    size_t at = offset;
    while (at < end) {
        uint8_t count = in.u8(at);
        if (!in.ok())
            return bad();
        // A zero count ends the table early; one that runs exactly to its stated length without it
        // is accepted too.
        if (count == 0)
            break;
        uint8_t type = in.u8(at + 1);
        at += 2;
        if (type == ENTRY_BUNDLE_UNUSED) {
            ordinal += count;
        } else {
            size_t size = type == ENTRY_BUNDLE_MOVABLE ? ENTRY_MOVABLE_SIZE : ENTRY_FIXED_SIZE;
            for (uint8_t i = 0; i < count; ++i, at += size, ++ordinal) {
                if (at + size > end)
                    return bad();
                Entry e;
                e.ordinal = static_cast<uint16_t>(ordinal);
                e.flags = in.u8(at);
                // A movable entry carries its own segment number after two bytes that are passed
                // over here. In a fixed bundle the type byte itself is the segment number, shared
                // by all its entries.
                if (type == ENTRY_BUNDLE_MOVABLE) {
                    e.movable = true;
                    e.segment = in.u8(at + 3);
                    e.offset = in.u16le(at + 4);
                } else {
                    e.segment = type;
                    e.offset = in.u16le(at + 1);
                }
                // Segments are numbered from 1, so the highest valid number equals the count.
                if (e.segment == 0 || e.segment > segment_count)
                    return bad();
                entries.push_back(e);
            }
        }
        // ordinal is already the next number to give, so 65534 is the highest that a table can
        // use.
        if (ordinal > 0xFFFF || !in.ok())
            return bad();
    }
    // Reached with an unused bundle whose count byte was the last byte of the table, which puts
    // its type byte outside.
    if (at > end)
        return bad();
    return entries;
}

}  // namespace

// Empty when there are no resident names, which LoadLibrary treats as a bad format.
std::string NeFile::module_name() const { return resident_names.empty() ? std::string() : resident_names.front().text; }

// The pointer goes into this object's own vector, so it must not outlive the NeFile.
const Resource* NeFile::find(const ResourceName& type, const ResourceName& name) const {
    auto same = [](const ResourceName& a, const ResourceName& b) {
        // A number matches just the same number and a name just a name, without regard to case;
        // the text "3" does not find id 3.
        return a.is_integer() ? a.id == b.id : (!b.is_integer() && equal_ignoring_case(a.name, b.name));
    };
    for (const auto& r : resources)
        if (same(type, r.type) && same(name, r.name))
            return &r;
    return nullptr;
}

const Entry* NeFile::entry(uint16_t ordinal) const {
    for (const auto& e : entries)
        if (e.ordinal == ordinal)
            return &e;
    return nullptr;
}

// Resident names are searched before nonresident ones, so a name in both gives the resident
// ordinal. 0 means not found, as ordinals start at 1.
uint16_t NeFile::ordinal_of(const std::string& name) const {
    for (const auto* table : {&resident_names, &nonresident_names})
        for (size_t i = 1; i < table->size(); ++i)  // the first names the module, not an export
            if (equal_ignoring_case((*table)[i].text, name))
                return (*table)[i].ordinal;
    return 0;
}

Result<uint32_t> ne_header_offset(std::span<const uint8_t> mz_header, uint64_t file_size) {
    ByteReader in(mz_header);
    uint16_t magic = in.u16le(MZ_SIGNATURE);
    uint16_t relocations = in.u16le(MZ_RELOCATION_TABLE);
    uint32_t offset = in.u32le(MZ_NEW_HEADER_OFFSET);
    // The relocation table's place is what marks a file whose MZ header has the new-header field;
    // in a plain DOS program those bytes may be anything. The end is computed in 64 bits, so an
    // offset near 4 GB cannot wrap.
    if (!in.ok() || magic != MZ_MAGIC || relocations < MZ_NEW_FORMAT_RELOCATIONS || offset < MZ_HEADER_SIZE ||
        static_cast<uint64_t>(offset) + NE_HEADER_SIZE > file_size)
        return bad();
    return offset;
}

Result<uint32_t> ne_tables_end(std::span<const uint8_t> ne_header, uint32_t header_offset, uint64_t file_size) {
    ByteReader in(ne_header);
    if (in.u16le(NE_SIGNATURE) != NE_MAGIC || !in.ok())
        return bad();
    uint64_t end = static_cast<uint64_t>(header_offset) + NE_HEADER_SIZE;
    // The entry table counts from the NE header and the nonresident names from the start of the
    // file. With the header at 0x80, an entry table at 0x200 of length 0x30 ends at 0x2B0.
    uint64_t entry_end = header_offset + in.u16le(NE_ENTRY_TABLE) +
                         static_cast<uint64_t>(in.u16le(NE_ENTRY_TABLE_LENGTH));
    uint64_t nonresident_end = in.u32le(NE_NONRESIDENT_NAMES) +
                               static_cast<uint64_t>(in.u16le(NE_NONRESIDENT_NAMES_LENGTH));
    end = std::max({end, entry_end, nonresident_end});
    // The resource table's length is not in the header; it ends where the next table begins.
    // When it is the last of the tables, only the whole file is sure to hold it.
    uint16_t resources = in.u16le(NE_RESOURCE_TABLE);
    bool resources_last = true;
    // These offsets all count from the NE header, so they compare directly. An equal offset does
    // not prove that anything follows the resource table.
    for (size_t field : {NE_RESIDENT_NAMES, NE_MODULE_REFERENCES, NE_IMPORTED_NAMES, NE_ENTRY_TABLE})
        if (in.u16le(field) > resources)
            resources_last = false;
    if (resources_last)
        end = file_size;
    if (!in.ok() || end > file_size)
        return bad();
    return static_cast<uint32_t>(end);
}

// head must begin at the first byte of the file; file_size is the size of the whole file, needed
// to check segments and resources whose data the head need not contain.
Result<NeFile> parse_ne(std::span<const uint8_t> head, uint64_t file_size) {
    if (head.size() > file_size)
        return bad();
    auto header = ne_header_offset(head, file_size);
    if (!header)
        return Error(header.error());
    ByteReader in(head);
    NeFile ne;
    const size_t h = ne.header_offset = *header;
    // ne_header_offset compared the header with the file size, not with the bytes at hand, so its
    // end is tested against the head as well.
    if (in.u16le(h + NE_SIGNATURE) != NE_MAGIC || !in.ok() || h + NE_HEADER_SIZE > head.size())
        return bad();
    ne.linker_version = in.u8(h + NE_LINKER_VERSION);
    ne.linker_revision = in.u8(h + NE_LINKER_REVISION);
    ne.flags = in.u16le(h + NE_FLAGS);
    ne.auto_data_segment = in.u16le(h + NE_AUTO_DATA_SEGMENT);
    ne.heap_size = in.u16le(h + NE_HEAP_SIZE);
    ne.stack_size = in.u16le(h + NE_STACK_SIZE);
    ne.cs_ip = in.u32le(h + NE_CS_IP);
    ne.ss_sp = in.u32le(h + NE_SS_SP);
    ne.segment_shift = in.u16le(h + NE_SEGMENT_SHIFT);
    ne.target_system = in.u8(h + NE_TARGET_SYSTEM);
    ne.expected_version = in.u16le(h + NE_EXPECTED_VERSION);
    uint16_t segment_count = in.u16le(h + NE_SEGMENT_COUNT);
    size_t segment_table = h + in.u16le(h + NE_SEGMENT_TABLE);
    size_t resource_table = h + in.u16le(h + NE_RESOURCE_TABLE);
    size_t resident_names = h + in.u16le(h + NE_RESIDENT_NAMES);
    size_t entry_table = h + in.u16le(h + NE_ENTRY_TABLE);
    size_t entry_length = in.u16le(h + NE_ENTRY_TABLE_LENGTH);
    // Unlike the offsets above, this one counts from the start of the file, so h is not added.
    size_t nonresident = in.u32le(h + NE_NONRESIDENT_NAMES);
    size_t nonresident_length = in.u16le(h + NE_NONRESIDENT_NAMES_LENGTH);
    // One look at ok() covers all the header reads since the magic number.
    if (!in.ok() || ne.segment_shift > RSRC_MAX_SHIFT)
        return bad();

    // The table is checked as a whole, so the reads in the loop stay within the head.
    if (segment_table + static_cast<size_t>(segment_count) * SEG_ENTRY_SIZE > head.size())
        return bad();
    for (uint16_t i = 0; i < segment_count; ++i) {
        size_t s = segment_table + static_cast<size_t>(i) * SEG_ENTRY_SIZE;
        Segment seg{in.u16le(s + SEG_SECTOR), in.u16le(s + SEG_LENGTH), in.u16le(s + SEG_FLAGS),
                    in.u16le(s + SEG_MIN_ALLOC)};
        // A stored length of 0 means 64 KB, and sector 0 means that the segment has no data in the
        // file. With a shift of 9, sector 0x12 starts at 0x2400.
        uint64_t length = seg.length == 0 ? 0x10000 : seg.length;
        if (seg.sector != 0 && (static_cast<uint64_t>(seg.sector) << ne.segment_shift) + length > file_size)
            return bad();
        ne.segments.push_back(seg);
    }
    // 0 passes and means that there is no automatic data segment.
    if (ne.auto_data_segment > segment_count)
        return bad();

    // A resource table that starts where the resident names start is empty.
    if (resource_table != resident_names) {
        // The resident names bound the resource table when they follow it; otherwise the end of
        // the head does.
        size_t limit = resident_names > resource_table ? resident_names : head.size();
        auto resources = read_resources(in, resource_table, std::min(limit, head.size()), ne.resource_shift, file_size);
        if (!resources)
            return Error(resources.error());
        ne.resources = std::move(*resources);
    }

    // The header gives no length for this table, so its zero byte has to turn up before the head
    // ends.
    auto resident = read_names(in, resident_names, head.size());
    if (!resident)
        return Error(resident.error());
    ne.resident_names = std::move(*resident);

    if (nonresident_length != 0) {
        if (nonresident + nonresident_length > head.size())
            return bad();
        auto names = read_names(in, nonresident, nonresident + nonresident_length);
        if (!names)
            return Error(names.error());
        ne.nonresident_names = std::move(*names);
    }

    if (entry_table + entry_length > head.size())
        return bad();
    auto entries = read_entries(in, entry_table, entry_length, segment_count);
    if (!entries)
        return Error(entries.error());
    ne.entries = std::move(*entries);
    return ne;
}

}  // namespace lv::ne
