#pragma once
// The segmented ("new") executable format of Windows 2.x, as the resource compiler writes it
// and the module loader reads it: one table of offsets for both. Every field is read and
// written one by one, little-endian, through ByteReader/ByteWriter; no struct is cast.
//
// Old (MZ) header, at file offset 0:
//   OFFSET  SIZE  DESCRIPTION
//   00h     2     "MZ"
//   02h     2     bytes in the last 512-byte page of the DOS stub program
//   04h     2     pages (512 bytes) of the stub program, the last one partly used
//   06h     2     relocation count (0)
//   08h     2     header size in paragraphs
//   0Ah     2     minimum extra paragraphs
//   0Ch     2     maximum extra paragraphs
//   0Eh     2     initial SS (relative)        10h  2  initial SP
//   12h     2     checksum                     14h  2  initial IP      16h  2  initial CS
//   18h     2     relocation table offset: 40h or more marks a file with a new header
//   3Ch     4     file offset of the new (NE) header
//
// NE header (offsets from its start; "rel" offsets count from the NE header too):
//   00h 2 "NE"                           02h 1 linker version      03h 1 linker revision
//   04h 2 entry table (rel)              06h 2 entry table length in bytes
//   08h 4 file CRC (0)                   0Ch 2 module flags
//   0Eh 2 automatic data segment number  10h 2 local heap size     12h 2 stack size
//   14h 4 CS:IP (IP low word, segment number high word)            18h 4 SS:SP
//   1Ch 2 segment count                  1Eh 2 module reference count
//   20h 2 nonresident name table length  22h 2 segment table (rel)
//   24h 2 resource table (rel)           26h 2 resident name table (rel)
//   28h 2 module reference table (rel)   2Ah 2 imported name table (rel)
//   2Ch 4 nonresident name table (file offset)
//   30h 2 movable entry count            32h 2 segment alignment shift
//   34h 2 resource segment count         36h 1 target system (2 = Windows)
//   37h 1 other flags                    38h..3Dh fast-load area and swap area (0)
//   3Eh 2 expected Windows version (minor in the low byte, major in the high byte)
//
// Segment table entry (8 bytes): 0 sector offset in units of 2^segment shift (0 = no data in
// the file), 2 length in the file (0 = 65536), 4 flags, 6 minimum allocation (0 = 65536).
//
// Resource table: 0 alignment shift s (a word), then type blocks, then a 0 word, then the
// names of named types and resources (length byte and characters), ended by a 0 byte.
//   type block: 0 type id (high bit set: integer id in the low 15 bits; else the offset, from
//               the resource table's start, of the type's name), 2 resource count, 4 reserved
//               (4 bytes), then `count` entries of 12 bytes:
//   entry:      0 data offset in units of 2^s, 2 length in units of 2^s, 4 flags, 6 id (as the
//               type id), 8 handle (0 in the file), 10 usage (0 in the file)
//
// Resident and nonresident name tables: entries of a length byte, the characters and a word
// ordinal; a length byte 0 ends the table. The first resident name is the module's name, the
// first nonresident name its description, both with ordinal 0.
//
// Entry table: bundles of a count byte (0 ends the table) and a type byte: 0 = `count` unused
// ordinals, no data; FFh = movable entries of 6 bytes (flags, INT 3Fh, segment, offset);
// 1 to FEh = fixed entries of 3 bytes (flags, offset) in that segment. Ordinals count from 1
// through the bundles in order.
#include <cstddef>
#include <cstdint>

namespace lv::ne {

// --- old header ---------------------------------------------------------------------------
inline constexpr size_t MZ_SIGNATURE = 0x00;
inline constexpr size_t MZ_LAST_PAGE_BYTES = 0x02;
inline constexpr size_t MZ_PAGE_COUNT = 0x04;
inline constexpr size_t MZ_RELOCATION_COUNT = 0x06;
inline constexpr size_t MZ_HEADER_PARAGRAPHS = 0x08;
inline constexpr size_t MZ_MIN_EXTRA = 0x0A;
inline constexpr size_t MZ_MAX_EXTRA = 0x0C;
inline constexpr size_t MZ_INITIAL_SS = 0x0E;
inline constexpr size_t MZ_INITIAL_SP = 0x10;
inline constexpr size_t MZ_CHECKSUM = 0x12;
inline constexpr size_t MZ_INITIAL_IP = 0x14;
inline constexpr size_t MZ_INITIAL_CS = 0x16;
inline constexpr size_t MZ_RELOCATION_TABLE = 0x18;
inline constexpr size_t MZ_NEW_HEADER_OFFSET = 0x3C;
inline constexpr size_t MZ_HEADER_SIZE = 0x40;
inline constexpr uint16_t MZ_MAGIC = 0x5A4D;                 // "MZ"
inline constexpr uint16_t MZ_NEW_FORMAT_RELOCATIONS = 0x40;  // 18h of a file with a new header

// --- new header ---------------------------------------------------------------------------
inline constexpr size_t NE_SIGNATURE = 0x00;
inline constexpr size_t NE_LINKER_VERSION = 0x02;
inline constexpr size_t NE_LINKER_REVISION = 0x03;
inline constexpr size_t NE_ENTRY_TABLE = 0x04;
inline constexpr size_t NE_ENTRY_TABLE_LENGTH = 0x06;
inline constexpr size_t NE_CRC = 0x08;
inline constexpr size_t NE_FLAGS = 0x0C;
inline constexpr size_t NE_AUTO_DATA_SEGMENT = 0x0E;
inline constexpr size_t NE_HEAP_SIZE = 0x10;
inline constexpr size_t NE_STACK_SIZE = 0x12;
inline constexpr size_t NE_CS_IP = 0x14;
inline constexpr size_t NE_SS_SP = 0x18;
inline constexpr size_t NE_SEGMENT_COUNT = 0x1C;
inline constexpr size_t NE_MODULE_REFERENCE_COUNT = 0x1E;
inline constexpr size_t NE_NONRESIDENT_NAMES_LENGTH = 0x20;
inline constexpr size_t NE_SEGMENT_TABLE = 0x22;
inline constexpr size_t NE_RESOURCE_TABLE = 0x24;
inline constexpr size_t NE_RESIDENT_NAMES = 0x26;
inline constexpr size_t NE_MODULE_REFERENCES = 0x28;
inline constexpr size_t NE_IMPORTED_NAMES = 0x2A;
inline constexpr size_t NE_NONRESIDENT_NAMES = 0x2C;  // a file offset, 32 bits
inline constexpr size_t NE_MOVABLE_ENTRY_COUNT = 0x30;
inline constexpr size_t NE_SEGMENT_SHIFT = 0x32;
inline constexpr size_t NE_RESOURCE_SEGMENT_COUNT = 0x34;
inline constexpr size_t NE_TARGET_SYSTEM = 0x36;
inline constexpr size_t NE_OTHER_FLAGS = 0x37;
inline constexpr size_t NE_EXPECTED_VERSION = 0x3E;
inline constexpr size_t NE_HEADER_SIZE = 0x40;
inline constexpr uint16_t NE_MAGIC = 0x454E;  // "NE"

inline constexpr uint16_t NE_FLAG_SINGLE_DATA = 0x0001;  // one data segment shared by all users
inline constexpr uint16_t NE_FLAG_MULTIPLE_DATA = 0x0002;
inline constexpr uint16_t NE_FLAG_WINDOWS_API = 0x0300;  // uses the Windows programming interface
inline constexpr uint16_t NE_FLAG_LIBRARY = 0x8000;      // a dynamic-link library
inline constexpr uint8_t NE_TARGET_WINDOWS = 2;
inline constexpr uint16_t NE_WINDOWS_2 = 0x0200;

// --- segment table ------------------------------------------------------------------------
inline constexpr size_t SEG_SECTOR = 0;
inline constexpr size_t SEG_LENGTH = 2;
inline constexpr size_t SEG_FLAGS = 4;
inline constexpr size_t SEG_MIN_ALLOC = 6;
inline constexpr size_t SEG_ENTRY_SIZE = 8;
inline constexpr uint16_t SEG_FLAG_DATA = 0x0001;
inline constexpr uint16_t SEG_FLAG_MOVABLE = 0x0010;
inline constexpr uint16_t SEG_FLAG_SHARED = 0x0020;
inline constexpr uint16_t SEG_FLAG_PRELOAD = 0x0040;

// --- resource table -----------------------------------------------------------------------
inline constexpr size_t RSRC_ALIGN_SHIFT = 0;  // the table's first word
inline constexpr size_t RSRC_TYPE_ID = 0;
inline constexpr size_t RSRC_TYPE_COUNT = 2;
inline constexpr size_t RSRC_TYPE_RESERVED = 4;
inline constexpr size_t RSRC_TYPE_SIZE = 8;
inline constexpr size_t RSRC_OFFSET = 0;
inline constexpr size_t RSRC_LENGTH = 2;
inline constexpr size_t RSRC_FLAGS = 4;
inline constexpr size_t RSRC_ID = 6;
inline constexpr size_t RSRC_HANDLE = 8;
inline constexpr size_t RSRC_USAGE = 10;
inline constexpr size_t RSRC_ENTRY_SIZE = 12;
inline constexpr uint16_t RSRC_INTEGER_ID = 0x8000;  // high bit of a type id or resource id
inline constexpr uint16_t RSRC_FLAG_MOVABLE = 0x0010;
inline constexpr uint16_t RSRC_FLAG_PURE = 0x0020;
inline constexpr uint16_t RSRC_FLAG_PRELOAD = 0x0040;
// Integer resource types of the system: a type block's id is one of these with RSRC_INTEGER_ID.
inline constexpr uint16_t TYPE_CURSOR = 1;
inline constexpr uint16_t TYPE_BITMAP = 2;
inline constexpr uint16_t TYPE_ICON = 3;
inline constexpr uint16_t TYPE_MENU = 4;
inline constexpr uint16_t TYPE_DIALOG = 5;
inline constexpr uint16_t TYPE_STRING = 6;
inline constexpr uint16_t TYPE_FONTDIR = 7;
inline constexpr uint16_t TYPE_FONT = 8;
inline constexpr uint16_t TYPE_ACCELERATOR = 9;
inline constexpr uint16_t TYPE_RCDATA = 10;
// The alignment of the library's resource data: 2^4 = 16 bytes.
inline constexpr uint16_t LIBRARY_RESOURCE_SHIFT = 4;
// The largest alignment shift a loader accepts (2^15 bytes); larger ones are corrupt files.
inline constexpr uint16_t RSRC_MAX_SHIFT = 15;

// --- entry table --------------------------------------------------------------------------
inline constexpr uint8_t ENTRY_BUNDLE_UNUSED = 0x00;
inline constexpr uint8_t ENTRY_BUNDLE_MOVABLE = 0xFF;
inline constexpr size_t ENTRY_FIXED_SIZE = 3;
inline constexpr size_t ENTRY_MOVABLE_SIZE = 6;
inline constexpr uint8_t ENTRY_FLAG_EXPORTED = 0x01;
inline constexpr uint8_t ENTRY_FLAG_SHARED_DATA = 0x02;
inline constexpr uint16_t ENTRY_MOVABLE_INT3F = 0x3FCD;  // the bytes CD 3F
inline constexpr size_t ENTRY_BUNDLE_MAX = 255;

// --- resource data layouts ----------------------------------------------------------------
// String table (type 6): block id = string id / 16 + 1; the block holds the 16 strings
// (block id - 1) * 16 to (block id - 1) * 16 + 15, each a length byte and that many
// characters (no terminator); a missing string has length 0.
inline constexpr unsigned STRINGS_PER_BLOCK = 16;
inline constexpr unsigned STRING_MAX_LENGTH = 255;

// Icon (type 3), 1040 bytes: a 64 x 64 monochrome picture with an AND and an XOR mask, each
// 64 rows of 8 bytes, top row first, the most significant bit the leftmost pixel.
// Per pixel (AND, XOR): (1, 0) background shows, (0, 0) black, (0, 1) white, (1, 1) inverted.
inline constexpr size_t ICON_FORMAT = 0;  // 0101h, not read by the library
inline constexpr size_t ICON_HOTSPOT_X = 2;
inline constexpr size_t ICON_HOTSPOT_Y = 4;
inline constexpr size_t ICON_WIDTH = 6;
inline constexpr size_t ICON_HEIGHT = 8;
inline constexpr size_t ICON_ROW_BYTES = 10;
inline constexpr size_t ICON_COLOUR = 12;  // 0: monochrome masks
inline constexpr size_t ICON_AND_MASK = 14;
inline constexpr size_t ICON_XOR_MASK = 526;
inline constexpr size_t ICON_PADDING = 1038;  // 2 bytes to a multiple of 16
inline constexpr size_t ICON_RESOURCE_SIZE = 1040;
inline constexpr size_t ICON_MASK_SIZE = 512;
inline constexpr uint16_t ICON_FORMAT_WORD = 0x0101;
inline constexpr uint16_t ICON_SIDE = 64;
inline constexpr uint16_t ICON_MASK_ROW_BYTES = 8;
// The in-memory form of an icon (what LoadIcon and LVGETICON hand out): the resource's fields
// from hot spot x to the colour word moved to offset 0, then the two masks.
inline constexpr size_t ICON_MEM_HOTSPOT_X = 0;
inline constexpr size_t ICON_MEM_HOTSPOT_Y = 2;
inline constexpr size_t ICON_MEM_WIDTH = 4;
inline constexpr size_t ICON_MEM_HEIGHT = 6;
inline constexpr size_t ICON_MEM_ROW_BYTES = 8;
inline constexpr size_t ICON_MEM_COLOUR = 10;
inline constexpr size_t ICON_MEM_MASKS = 12;

// Dialog template (type 5), variable length, in this order:
//   DWORD style; BYTE item count; WORD x, y, cx, cy (dialog units);
//   menu: a 0 byte (none), or FFh and a WORD id, or a zero-terminated name;
//   class: zero-terminated name ("" = the system's dialog class);
//   caption: zero-terminated text;
//   then `item count` items, each:
//     WORD x, y, cx, cy; WORD id; DWORD style;
//     class: one byte 80h button, 81h edit, 82h static, 83h list box, 84h scroll bar,
//            or a zero-terminated class name (its first byte below 80h);
//     text: zero-terminated ("#101" names icon 101 for a static icon control);
//     BYTE count of extra bytes, then those bytes.
inline constexpr uint8_t DIALOG_MENU_ORDINAL = 0xFF;
inline constexpr uint8_t DIALOG_CLASS_BUTTON = 0x80;
inline constexpr uint8_t DIALOG_CLASS_EDIT = 0x81;
inline constexpr uint8_t DIALOG_CLASS_STATIC = 0x82;
inline constexpr uint8_t DIALOG_CLASS_LISTBOX = 0x83;
inline constexpr uint8_t DIALOG_CLASS_SCROLLBAR = 0x84;
inline constexpr size_t DIALOG_STYLE = 0;
inline constexpr size_t DIALOG_ITEM_COUNT = 4;
inline constexpr size_t DIALOG_X = 5;
inline constexpr size_t DIALOG_Y = 7;
inline constexpr size_t DIALOG_CX = 9;
inline constexpr size_t DIALOG_CY = 11;
inline constexpr size_t DIALOG_MENU = 13;  // the variable-length part starts here
inline constexpr size_t DIALOG_ITEM_X = 0;
inline constexpr size_t DIALOG_ITEM_Y = 2;
inline constexpr size_t DIALOG_ITEM_CX = 4;
inline constexpr size_t DIALOG_ITEM_CY = 6;
inline constexpr size_t DIALOG_ITEM_ID = 8;
inline constexpr size_t DIALOG_ITEM_STYLE = 10;
inline constexpr size_t DIALOG_ITEM_CLASS = 14;  // the variable-length part starts here

}  // namespace lv::ne
