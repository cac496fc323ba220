#pragma once
// A small writer of segmented ("NE") executables holding only resources: the placeholder
// client programs of the distribution set (each with an icon) and the font file LV.FON.
//
// File layout written: an MZ header and a DOS stub that prints that Windows is needed
// (18h = 40h, 3Ch = offset of the NE header), then the NE header (40h bytes), an empty segment
// table, the resource table (alignment shift 4: type blocks of id word, count word, 4 reserved
// bytes and 12-byte entries of offset, length, flags, id, handle, usage), the resident names
// (module name, ordinal 0), an empty module reference table, the imported names (one empty
// name), an empty entry table, the nonresident names (the description), then the resource data,
// each padded to 16 bytes.
#include "platform/ne_layout.h"

#include <cstdint>
#include <string>
#include <vector>

namespace lv::distdisk {

// The resource types these files hold, and the alignment of their data (2^4 = 16 bytes).
inline constexpr uint16_t RT_ICON = ne::TYPE_ICON;
inline constexpr uint16_t RT_FONTDIR = ne::TYPE_FONTDIR;
inline constexpr uint16_t RT_FONT = ne::TYPE_FONT;
inline constexpr uint16_t NE_RESOURCE_SHIFT = 4;

struct NeResource {
    uint16_t type;  // integer type id (without the high bit)
    uint16_t id;    // integer resource id (without the high bit)
    std::vector<uint8_t> data;
};

struct NeModule {
    std::string name;                   // resident name, e.g. "FILE"
    std::string description;            // nonresident name 0
    bool library = false;               // a dynamic-link library (fonts are libraries)
    std::vector<NeResource> resources;  // grouped by type in this order
};

std::vector<uint8_t> build_ne(const NeModule& module);

}  // namespace lv::distdisk
