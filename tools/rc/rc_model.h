#pragma once
// What the resource compiler builds before it writes a file: resources as bytes, with their
// type and name, and the exports of the module.
#include <cstdint>
#include <string>
#include <vector>

#include "platform/ne_layout.h"

namespace lv::rc {

// An integer id (1 to 32767) or a name (stored upper case).
struct RcName {
    uint16_t id = 0;
    std::string name;
    bool is_integer() const { return id != 0; }
    bool operator==(const RcName&) const = default;
    std::string text() const { return is_integer() ? std::to_string(id) : "\"" + name + "\""; }
};

struct RcResource {
    RcName type;
    RcName name;
    std::vector<uint8_t> data;
    uint32_t declared = 0;  // at least this many bytes in the table (the data are padded with zeros)
    std::string origin;     // "file:line" of its definition, for messages
};

struct RcExport {
    uint16_t ordinal = 0;
    std::string name;
};

struct RcModule {
    std::string name = "LORVANE";
    std::string description = "Lorvane run-time library";
    uint16_t heap_size = 12288;
    // The resource alignment: data start at multiples of 2^resource_shift bytes (1 to 15).
    uint16_t resource_shift = 4;
    // A dynamic-link library with one shared data segment, or an application (a program with
    // a data segment per instance and a stack of its own).
    bool library = true;
    std::vector<RcResource> resources;  // in definition order
    std::vector<RcExport> exports;      // ascending ordinals
};

// Resource types the compiler knows by name: the system's numbers.
inline constexpr uint16_t RC_TYPE_BITMAP = lv::ne::TYPE_BITMAP;
inline constexpr uint16_t RC_TYPE_ICON = lv::ne::TYPE_ICON;
inline constexpr uint16_t RC_TYPE_MENU = lv::ne::TYPE_MENU;
inline constexpr uint16_t RC_TYPE_DIALOG = lv::ne::TYPE_DIALOG;
inline constexpr uint16_t RC_TYPE_STRING = lv::ne::TYPE_STRING;
inline constexpr uint16_t RC_TYPE_RCDATA = lv::ne::TYPE_RCDATA;
// The settings written in place into the library file: always the last data of the file,
// highest id first, so that id 1 ends the file and can grow.
inline constexpr uint16_t RC_TYPE_CONFIG = 1000;

}  // namespace lv::rc
