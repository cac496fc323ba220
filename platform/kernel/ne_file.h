#pragma once
// A bounds-checked reader of NE (segmented) executables over bytes: the headers, segment
// table, resource table, resident and nonresident names and the entry table. It never reads
// past the bytes it is given and checks every count and offset taken from the file before it
// uses it, so a damaged file is refused with BadFormat, never read out of bounds.
//
// The reader can work on the head of a file only (everything before the resource data):
// `file_size` is then the size of the whole file, and resource data are checked against it.
// ne_tables_end() tells how many head bytes the tables need.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/result.h"

namespace lv::ne {

struct Segment {
    uint16_t sector = 0;  // in units of 2^segment_shift; 0 = no data in the file
    uint16_t length = 0;
    uint16_t flags = 0;
    uint16_t min_alloc = 0;
};

// An integer id or a name (for types and resources).
struct ResourceName {
    uint16_t id = 0;   // integer id; 0 when named
    std::string name;  // upper case as stored; empty when an integer id
    bool is_integer() const { return id != 0; }
};

struct Resource {
    ResourceName type;
    ResourceName name;
    uint32_t offset = 0;  // file offset of the data in bytes
    uint32_t length = 0;  // declared length in bytes
    uint16_t flags = 0;
};

struct Name {
    std::string text;
    uint16_t ordinal = 0;
};

struct Entry {
    uint16_t ordinal = 0;
    uint8_t segment = 0;  // segment number (1-based)
    uint16_t offset = 0;
    uint8_t flags = 0;
    bool movable = false;
};

struct NeFile {
    uint32_t header_offset = 0;  // file offset of the NE header
    uint8_t linker_version = 0, linker_revision = 0;
    uint16_t flags = 0;
    uint16_t auto_data_segment = 0;
    uint16_t heap_size = 0;
    uint16_t stack_size = 0;
    uint32_t cs_ip = 0, ss_sp = 0;
    uint16_t segment_shift = 0;
    uint8_t target_system = 0;
    uint16_t expected_version = 0;
    uint16_t resource_shift = 0;
    std::vector<Segment> segments;
    std::vector<Resource> resources;      // in resource table order
    std::vector<Name> resident_names;     // the first one is the module name
    std::vector<Name> nonresident_names;  // the first one is the description
    std::vector<Entry> entries;           // used ordinals only, ascending

    // The module name (first resident name), empty when there is none.
    std::string module_name() const;
    // The first resource of `type` with `name` in table order (names compare ignoring case).
    const Resource* find(const ResourceName& type, const ResourceName& name) const;
    // The entry of an ordinal, or null.
    const Entry* entry(uint16_t ordinal) const;
    // The ordinal exported under `name` (either name table, ignoring case), or 0.
    uint16_t ordinal_of(const std::string& name) const;
};

// Reads the whole layout from `head` (the file's first bytes, or all of it); `file_size` is
// the size of the whole file (resource data and segments must lie within it). Fails with
// BadFormat when the file is not an MZ file with a new header "NE" or a table is damaged.
Result<NeFile> parse_ne(std::span<const uint8_t> head, uint64_t file_size);
inline Result<NeFile> parse_ne(std::span<const uint8_t> file) { return parse_ne(file, file.size()); }

// The file offset of the NE header, from the first 64 bytes (MZ header); BadFormat when the
// word at 18h is below 40h, the signature is not "MZ" or the header would not lie in the file.
Result<uint32_t> ne_header_offset(std::span<const uint8_t> mz_header, uint64_t file_size);
// How many bytes from the file's start hold every table, from the NE header's 64 bytes and
// its offset: parse_ne needs at least that many head bytes.
Result<uint32_t> ne_tables_end(std::span<const uint8_t> ne_header, uint32_t header_offset, uint64_t file_size);

}  // namespace lv::ne
