/*
 * Lays out a module as the bytes of an NE file. write_ne first fixes the order of resources, type
 * groups and exports, then builds each table in its own buffer, because the header needs their
 * sizes and offsets before they are appended. The file is then put together front to back in one
 * buffer. Values known only later, such as the segment entries and the position and length of each
 * resource, are written as zeros and patched once the data are in place. Any change to a table's
 * size must stay in step with the offsets computed before the header.
 */
#include "tools/rc/ne_writer.h"

#include <algorithm>
#include <map>

#include "platform/byte_io.h"
#include "platform/ne_layout.h"

namespace lv::rc {
namespace {

using namespace lv::ne;

// Segments and the tables are aligned to 16 bytes; resources to the module's own alignment.
constexpr uint16_t SEGMENT_SHIFT = 4;
// The segment table stores file positions in units of this size, so both the NE header and the
// code segment must start on a multiple of it.
constexpr uint32_t ALIGN = 1u << SEGMENT_SHIFT;
constexpr uint16_t APPLICATION_STACK = 0x2000;
// Segment numbers count from 1 in the order of the segment table: the code entry is written first,
// the data entry second. The entry bundles, CS:IP and SS:SP refer to these numbers.
constexpr uint16_t CODE_SEGMENT = 1;
constexpr uint16_t DATA_SEGMENT = 2;
constexpr uint16_t DATA_SEGMENT_SIZE = 0x0100;  // the static data before the local heap
// Every entry point is a far return in the code segment, 4 bytes apart.
constexpr uint16_t ENTRY_SPACING = 4;

// The DOS stub: prints a line and ends with exit code 1 when run without Windows.
//   push cs / pop ds / mov dx, 000Eh / mov ah, 09h / int 21h / mov ax, 4C01h / int 21h
constexpr uint8_t STUB_CODE[] = {0x0E, 0x1F, 0xBA, 0x0E, 0x00, 0xB4, 0x09, 0xCD, 0x21, 0xB8, 0x01, 0x4C, 0xCD, 0x21};
// DOS function 09h prints up to the '$'. The text directly follows the code in the file, so the
// 000Eh loaded into DX is the length of STUB_CODE, 14 bytes; a longer or shorter stub needs
// another value there.
constexpr char STUB_MESSAGE[] = "This program needs Windows.\r\n$";

// Writes one count byte and then the characters, with no terminator; `s` must not be longer than
// 255 characters for the count to hold.
void put_counted(ByteBuilder& out, const std::string& s) {
    out.u8(static_cast<uint8_t>(s.size()));
    out.bytes(std::span(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
}

// Pads by the buffer's own size, so it aligns file positions only when `out` is the whole file
// from its first byte.
void align(ByteBuilder& out, uint32_t to) {
    while (out.size() % to)
        out.u8(0);
}

// Type ids in the table: integer types ascending, then named types in definition order.
struct TypeGroup {
    RcName type;
    std::vector<const RcResource*> members;  // in data order
};

std::vector<uint8_t> mz_stub() {
    ByteBuilder out;
    // The -1 leaves out the message's terminating zero. The code has 14 bytes and the message 30,
    // so with a 64-byte header the stub has 108.
    const uint32_t stub_size = MZ_HEADER_SIZE + sizeof(STUB_CODE) + sizeof(STUB_MESSAGE) - 1;
    out.u16le(MZ_MAGIC);
    // DOS sizes an image by the bytes in its last 512-byte page and the number of pages: 108 bytes
    // give 108 and 1. The padding that follows is not counted.
    out.u16le(static_cast<uint16_t>(stub_size % 512));
    out.u16le(static_cast<uint16_t>((stub_size + 511) / 512));
    out.u16le(0);                                           // relocations
    out.u16le(static_cast<uint16_t>(MZ_HEADER_SIZE / 16));  // header paragraphs
    out.u16le(0);                                           // min extra
    out.u16le(0xFFFF);                                      // max extra
    out.u16le(0);                                           // SS
    out.u16le(0x00B8);                                      // SP
    out.u16le(0);                                           // checksum
    out.u16le(0);                                           // IP
    out.u16le(0);                                           // CS
    out.u16le(MZ_NEW_FORMAT_RELOCATIONS);
    out.zeros(MZ_NEW_HEADER_OFFSET - out.size());
    out.u32le(0);  // patched by the caller
    out.bytes(STUB_CODE);
    out.bytes(std::span(reinterpret_cast<const uint8_t*>(STUB_MESSAGE), sizeof(STUB_MESSAGE) - 1));
    align(out, ALIGN);
    // The NE header starts right after the padding, so its offset is known only now: 108 bytes pad
    // to 112, which is 70h.
    out.patch_u32le(MZ_NEW_HEADER_OFFSET, static_cast<uint32_t>(out.size()));
    return std::move(out.data());
}

}  // namespace

bool write_ne(const RcModule& module, std::vector<uint8_t>& result, WriteError& error) {
    const uint16_t shift = module.resource_shift;
    if (shift < 1 || shift > RSRC_MAX_SHIFT) {
        error.message = "the resource alignment shift must lie in 1..15";
        return false;
    }
    const uint32_t resource_align = 1u << shift;
    // --- data order and table groups ---------------------------------------------------------
    std::vector<const RcResource*> ordinary, icons, config;
    for (const auto& r : module.resources) {
        // Lengths are stored as 16-bit counts of alignment units. One unit is held back for the
        // padding of the data: with shift 4 the limit is 65535 * 16 = 1048560 bytes, so data may
        // have up to 1048544. The 64-bit constant keeps the shift from overflowing.
        if (r.data.size() + resource_align > (uint64_t{0xFFFF} << shift) || r.declared > (uint64_t{0xFFFF} << shift)) {
            error.message = r.origin + ": resource too large";
            return false;
        }
        if (r.type.id == RC_TYPE_ICON)
            icons.push_back(&r);
        else if (r.type.id == RC_TYPE_CONFIG)
            config.push_back(&r);
        else
            ordinary.push_back(&r);
    }
    // Named entries all carry id 0, so they compare equal and the stable sort keeps their
    // definition order ahead of the descending ids.
    std::stable_sort(config.begin(), config.end(), [](const RcResource* a, const RcResource* b) {
        if (a->name.is_integer() != b->name.is_integer())
            return !a->name.is_integer();  // named first
        return a->name.id > b->name.id;
    });
    std::vector<TypeGroup> groups;
    // Finds the group of a type or appends a new one, so groups begin in order of first use; the
    // sort below relies on that order for named types. The returned reference is used at once,
    // since a later push_back may move the groups.
    auto group_of = [&](const RcName& type) -> TypeGroup& {
        for (auto& g : groups)
            if (g.type == type)
                return g;
        groups.push_back({type, {}});
        return groups.back();
    };
    for (auto* r : ordinary)
        group_of(r->type).members.push_back(r);
    for (auto* r : icons)
        group_of(r->type).members.push_back(r);
    for (auto* r : config)
        group_of(r->type).members.push_back(r);
    // Two named types compare equal both ways, and the stable sort then leaves them in the order
    // in which they were first used.
    std::stable_sort(groups.begin(), groups.end(), [](const TypeGroup& a, const TypeGroup& b) {
        if (a.type.is_integer() != b.type.is_integer())
            return a.type.is_integer();
        return a.type.is_integer() && a.type.id < b.type.id;
    });
    for (auto& g : groups)
        if (g.type.id == RC_TYPE_STRING)
            std::stable_sort(g.members.begin(), g.members.end(),
                             [](const RcResource* a, const RcResource* b) { return a->name.id < b->name.id; });
    // Icons and type-1000 resources are held back from the groups' order and appended at the end,
    // whatever place their types have in the table. The members of both groups were added from
    // these same vectors, so table order and data order agree within each.
    std::vector<const RcResource*> data_order;
    for (auto& g : groups)
        if (g.type.id != RC_TYPE_ICON && g.type.id != RC_TYPE_CONFIG)
            data_order.insert(data_order.end(), g.members.begin(), g.members.end());
    data_order.insert(data_order.end(), icons.begin(), icons.end());
    data_order.insert(data_order.end(), config.begin(), config.end());

    // --- exports -----------------------------------------------------------------------------
    std::vector<RcExport> exports = module.exports;
    // Works on a sorted copy, as `module` is const. The duplicate test compares neighbours only,
    // and the runs of the entry table need ascending ordinals as well.
    std::sort(exports.begin(), exports.end(),
              [](const RcExport& a, const RcExport& b) { return a.ordinal < b.ordinal; });
    for (size_t i = 1; i < exports.size(); ++i)
        if (exports[i].ordinal == exports[i - 1].ordinal) {
            error.message = "ordinal " + std::to_string(exports[i].ordinal) + " is exported twice";
            return false;
        }

    // --- tables after the NE header ----------------------------------------------------------
    ByteBuilder segments, resources, resident, modrefs, imported, entries, nonresident;

    // Resource table; named types and names go to a string area after the type blocks.
    resources.u16le(shift);
    // Counts the shift word, the type and entry records and the closing zero word before any is
    // written, because name offsets are measured from the start of the table. It must equal the
    // size of `resources` when the names are appended.
    size_t blocks_size = 2;
    for (const auto& g : groups)
        blocks_size += RSRC_TYPE_SIZE + g.members.size() * RSRC_ENTRY_SIZE;
    blocks_size += 2;
    ByteBuilder names;
    std::map<std::string, uint16_t> name_offsets;
    // Gives the word that stands for a type or name: an integer id with its marker bit set, or the
    // offset of a counted string. Equal names share one string through name_offsets.
    auto id_word = [&](const RcName& n) -> uint16_t {
        if (n.is_integer())
            return static_cast<uint16_t>(RSRC_INTEGER_ID | n.id);
        auto it = name_offsets.find(n.name);
        if (it != name_offsets.end())
            return it->second;
        auto offset = static_cast<uint16_t>(blocks_size + names.size());
        put_counted(names, n.name);
        name_offsets[n.name] = offset;
        return offset;
    };
    std::map<const RcResource*, size_t> entry_at;  // offset of the entry within the table
    for (const auto& g : groups) {
        resources.u16le(id_word(g.type));
        resources.u16le(static_cast<uint16_t>(g.members.size()));
        resources.u32le(0);
        for (auto* r : g.members) {
            entry_at[r] = resources.size();
            resources.u16le(0);  // offset, patched below
            resources.u16le(0);  // length, patched below
            resources.u16le(RSRC_FLAG_MOVABLE | RSRC_FLAG_PURE);
            resources.u16le(id_word(r->name));
            resources.u16le(0);
            resources.u16le(0);
        }
    }
    resources.u16le(0);
    resources.bytes(names.data());
    resources.u8(0);

    // The module name takes ordinal 0 and the zero byte after it ends the table; the nonresident
    // table has the same form with the description first.
    put_counted(resident, module.name);
    resident.u16le(0);
    resident.u8(0);

    imported.u8(0);  // the imported names start with an empty name

    // Entry table: runs of consecutive ordinals as fixed bundles of the code segment, gaps as
    // unused bundles; no bundle holds more than 255 ordinals.
    uint32_t next = 1;
    for (size_t i = 0; i < exports.size();) {
        while (next < exports[i].ordinal) {
            auto gap = static_cast<uint8_t>(std::min<uint32_t>(exports[i].ordinal - next, ENTRY_BUNDLE_MAX));
            entries.u8(gap);
            entries.u8(ENTRY_BUNDLE_UNUSED);
            next += gap;
        }
        size_t run = i;
        // Grows the run while ordinals follow each other without a gap; the last test keeps the
        // count within its byte, so a longer run continues in a new bundle.
        while (run < exports.size() && exports[run].ordinal == next + (run - i) && run - i < ENTRY_BUNDLE_MAX)
            ++run;
        entries.u8(static_cast<uint8_t>(run - i));
        entries.u8(static_cast<uint8_t>(CODE_SEGMENT));
        for (size_t k = i; k < run; ++k) {
            entries.u8(ENTRY_FLAG_EXPORTED | ENTRY_FLAG_SHARED_DATA);
            // The offset follows the position in the sorted list, not the ordinal: ordinals 1, 2
            // and 5 get offsets 0, 4 and 8. The code segment below holds a far return at each of
            // them.
            entries.u16le(static_cast<uint16_t>(k * ENTRY_SPACING));
        }
        next += static_cast<uint32_t>(run - i);
        i = run;
    }
    entries.u8(0);

    put_counted(nonresident, module.description);
    nonresident.u16le(0);
    for (const auto& e : exports) {
        put_counted(nonresident, e.name);
        nonresident.u16le(e.ordinal);
    }
    nonresident.u8(0);

    // --- file --------------------------------------------------------------------------------
    ByteBuilder out;
    out.bytes(mz_stub());
    const size_t h = out.size();
    // Offsets from here on are relative to the NE header at `h`, in the same order in which the
    // buffers are appended below. The nonresident table is the exception: its offset counts from
    // the start of the file, hence the added `h`.
    const size_t segment_table = NE_HEADER_SIZE;
    const size_t resource_table = segment_table + 2 * SEG_ENTRY_SIZE;
    const size_t resident_table = resource_table + resources.size();
    const size_t modref_table = resident_table + resident.size();
    const size_t imported_table = modref_table + modrefs.size();
    const size_t entry_table = imported_table + imported.size();
    const size_t nonresident_table = h + entry_table + entries.size();
    if (entry_table + entries.size() > 0xFFFF || nonresident.size() > 0xFFFF) {
        error.message = "the module's tables pass 64 KB";
        return false;
    }

    out.u16le(NE_MAGIC);
    out.u8(5);  // linker version and revision
    out.u8(1);
    out.u16le(static_cast<uint16_t>(entry_table));
    out.u16le(static_cast<uint16_t>(entries.size()));
    out.u32le(0);
    if (module.library)
        out.u16le(NE_FLAG_LIBRARY | NE_FLAG_WINDOWS_API | NE_FLAG_SINGLE_DATA);
    else
        out.u16le(NE_FLAG_WINDOWS_API | NE_FLAG_MULTIPLE_DATA);
    out.u16le(DATA_SEGMENT);
    out.u16le(module.heap_size);
    out.u16le(module.library ? 0 : APPLICATION_STACK);                          // a library runs on its callers' stacks
    out.u32le(static_cast<uint32_t>(CODE_SEGMENT) << 16);                       // CS:IP: the entry routine
    out.u32le(module.library ? 0 : static_cast<uint32_t>(DATA_SEGMENT) << 16);  // SS:SP
    out.u16le(2);                                                               // segments
    out.u16le(0);                                                               // module references
    out.u16le(static_cast<uint16_t>(nonresident.size()));
    out.u16le(static_cast<uint16_t>(segment_table));
    out.u16le(static_cast<uint16_t>(resource_table));
    out.u16le(static_cast<uint16_t>(resident_table));
    out.u16le(static_cast<uint16_t>(modref_table));
    out.u16le(static_cast<uint16_t>(imported_table));
    out.u32le(static_cast<uint32_t>(nonresident_table));
    out.u16le(0);  // movable entries
    out.u16le(SEGMENT_SHIFT);
    out.u16le(0);  // resource segments
    out.u8(NE_TARGET_WINDOWS);
    out.u8(0);
    // Zeros fill the header up to its last word, the version. The header must come out exactly
    // NE_HEADER_SIZE long, since segment_table was computed from that.
    out.zeros(h + NE_EXPECTED_VERSION - out.size());
    out.u16le(NE_WINDOWS_2);

    const size_t segment_entries = out.size();
    // Reserved now and filled in once the code segment's position is known.
    out.zeros(2 * SEG_ENTRY_SIZE);
    const size_t resource_start = out.size();
    out.bytes(resources.data());
    out.bytes(resident.data());
    out.bytes(modrefs.data());
    out.bytes(imported.data());
    out.bytes(entries.data());
    out.bytes(nonresident.data());
    align(out, ALIGN);

    // Code segment: one far return per entry point.
    const size_t code_start = out.size();
    // At least one far return is written even without exports, because CS:IP in the header points
    // to offset 0 of this segment.
    const size_t code_size = std::max<size_t>(ENTRY_SPACING, exports.size() * ENTRY_SPACING);
    for (size_t i = 0; i < code_size; ++i)
        out.u8(i % ENTRY_SPACING == 0 ? 0xCB : 0x90);
    align(out, ALIGN);
    // The span points into the buffer of `out`, so all writes through `seg` must be done before
    // `out` grows again.
    ByteWriter seg(std::span(out.data()).subspan(segment_entries, 2 * SEG_ENTRY_SIZE));
    seg.u16le(SEG_SECTOR, static_cast<uint16_t>(code_start >> SEGMENT_SHIFT));
    seg.u16le(SEG_LENGTH, static_cast<uint16_t>(code_size));
    seg.u16le(SEG_FLAGS, SEG_FLAG_PRELOAD | SEG_FLAG_SHARED);
    seg.u16le(SEG_MIN_ALLOC, static_cast<uint16_t>(code_size));
    seg.u16le(SEG_ENTRY_SIZE + SEG_SECTOR, 0);  // the data segment has no bytes in the file
    seg.u16le(SEG_ENTRY_SIZE + SEG_LENGTH, 0);
    seg.u16le(SEG_ENTRY_SIZE + SEG_FLAGS, SEG_FLAG_DATA | SEG_FLAG_PRELOAD | SEG_FLAG_SHARED);
    seg.u16le(SEG_ENTRY_SIZE + SEG_MIN_ALLOC, DATA_SEGMENT_SIZE);

    for (auto* r : data_order) {
        align(out, resource_align);
        const size_t at = out.size();
        out.bytes(r->data);
        // Zeros first reach the declared length, then the alignment: 20 bytes declared as 50 with
        // shift 4 grow to 50, then to 64, and are recorded as 4 units. Data longer than the
        // declared length stay whole.
        size_t length = std::max<size_t>(r->data.size(), r->declared);
        out.zeros(length - r->data.size());
        align(out, resource_align);
        size_t units = (out.size() - at) >> shift;
        if (units == 0) {  // an empty resource still takes one unit, so its entry is sound
            out.zeros(resource_align);
            units = 1;
        }
        if ((at >> shift) > 0xFFFF) {
            error.message = r->origin + ": the file passes the resource table's reach";
            return false;
        }
        // entry_at counts from the start of the resource table, and resource_start is where that
        // table was copied into the file; the sum finds the zeros left for this entry.
        out.patch_u16le(resource_start + entry_at[r] + RSRC_OFFSET, static_cast<uint16_t>(at >> shift));
        out.patch_u16le(resource_start + entry_at[r] + RSRC_LENGTH, static_cast<uint16_t>(units));
    }
    result = std::move(out.data());
    return true;
}

}  // namespace lv::rc
