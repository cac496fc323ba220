/*
 * Finds the icon that stands for a file. A name is sorted into folder, program or document; a
 * Windows program may supply its own icon, read from its NE resource table, shrunk to the system
 * icon size and returned as a global memory block. Documents are matched by extension against a
 * chain of local-heap records built from the [LVIcons] profile section, which must be loaded
 * before a lookup can find anything in it. What the chain does not settle falls back to the
 * general kind, whose number also serves as the library's icon resource id.
 */
#include "controls/icons.h"

#include "apps/program_file.h"
#include "core/error_report.h"
#include "core/library_instance.h"
#include "core/string_utils.h"
#include "core/texts.h"
#include "disk/dos_primitives.h"
#include "platform/byte_io.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/ansi_string.h"
#include "platform/kernel/file_io.h"
#include "platform/kernel/global_memory.h"
#include "platform/kernel/local_heap.h"
#include "platform/kernel/module.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/resource.h"
#include "platform/ne_layout.h"
#include "platform/user/system_metrics.h"

#include <cctype>
#include <cstring>
#include <vector>

namespace {

using namespace lv::ne;
using lv::kernel::local_ptr;

// The bytes of a local-heap record, for the field readers and writers.
std::span<uint8_t> local_record(NEARPTR at, size_t size) { return {static_cast<uint8_t*>(local_ptr(at)), size}; }

// First record of the kind chain, 0 while the table is empty. Records follow in the order of the
// profile keys, so when two list the same extension the earlier one wins.
NEARPTR g_kind_head = 0;

constexpr WORD ATTRIBUTE_LOOKUP = 0xFFFF;
constexpr WORD ATTRIBUTE_FOLDER = 0x10;
constexpr WORD MASK_64_BYTES = ICON_SIDE * ICON_SIDE / 8;
// Alignment shifts above 15 would move every offset past what DOS can address; such a table
// is damaged.
constexpr WORD MAX_ALIGNMENT_SHIFT = 15;

// The key prefixes of the table kinds, in kind order from ICON_TABLE_KIND_FIRST.
constexpr const char* KIND_PREFIXES[] = {"ENV", "SPR", "DAT", "GRA", "PUB", "PRO", "ACC"};
// A kind's number is its prefix's position plus ICON_TABLE_KIND_FIRST, so a prefix added or
// dropped without moving the range would misnumber kinds.
static_assert(std::size(KIND_PREFIXES) == ICON_TABLE_KIND_LAST - ICON_TABLE_KIND_FIRST + 1);

// Put together byte by byte, low byte first, so the result depends neither on the host's byte
// order nor on alignment.
uint16_t word_at(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

bool read_exact(HFILE file, void* out, WORD count) { return _lread(file, out, count) == count; }

// The kind of a key of [LVIcons] by its first three letters, or 0.
WORD kind_of_key(const char* key) {
    for (WORD k = 0; k < std::size(KIND_PREFIXES); ++k) {
        bool same = true;
        // The test for zero comes first, so a key shorter than three letters fails there and
        // nothing behind its terminator is read.
        for (int i = 0; i < 3 && same; ++i)
            same = key[i] != 0 && lv::kernel::ansi_upper_char(static_cast<uint8_t>(key[i])) ==
                                      static_cast<uint8_t>(KIND_PREFIXES[k][i]);
        if (same)
            return static_cast<WORD>(ICON_TABLE_KIND_FIRST + k);
    }
    return 0;
}

// Turns a value into an extension list in place: blanks dropped in front, each run of blanks
// one zero, upper case, two zeros at the end. Returns the list's length with both zeros.
// `value` has room for two more bytes than its text.
WORD make_extension_list(char* value) {
    // The output is never longer than the input read so far, so one buffer serves both until the
    // closing zeros. Example: " wri  doc " becomes WRI, 0, DOC, 0, 0 and returns 9; a blank value
    // gives just the two zeros and returns 2.
    const char* in = value;
    char* out = value;
    while (*in && std::isspace(static_cast<unsigned char>(*in)))
        ++in;
    while (*in) {
        if (std::isspace(static_cast<unsigned char>(*in))) {
            while (*in && std::isspace(static_cast<unsigned char>(*in)))
                ++in;
            // Blanks at the end get no separator, as an additional zero there would look like the
            // end of the list.
            if (*in)
                *out++ = 0;
            continue;
        }
        *out++ = static_cast<char>(lv::kernel::ansi_upper_char(static_cast<uint8_t>(*in++)));
    }
    *out++ = 0;
    *out++ = 0;
    return static_cast<WORD>(out - value);
}

// The first icon type's first entry of an open NE file: its data in a movable global block,
// or 0. A short read, a zero or oversized length, or a damaged table ends the walk with no icon.
HGLOBAL read_first_icon(HFILE file, DWORD header) {
    LONG file_size = _llseek(file, 0, SEEK_FROM_END);
    uint8_t word[2];
    if (file_size <= 0 || _llseek(file, static_cast<LONG>(header + NE_RESOURCE_TABLE), SEEK_FROM_START) < 0 ||
        !read_exact(file, word, 2))
        return 0;
    // The word just read is the resource table's offset counted from the NE header, not from the
    // start of the file. The table opens with the alignment shift.
    if (_llseek(file, static_cast<LONG>(header + word_at(word)), SEEK_FROM_START) < 0 || !read_exact(file, word, 2))
        return 0;
    WORD shift = word_at(word);
    if (shift > MAX_ALIGNMENT_SHIFT)
        return 0;
    // Each type block is an 8-byte head (type, count, four bytes not used here) followed by
    // `count` entries of 12 bytes. A type of 0 closes the table.
    for (;;) {
        uint8_t type_head[8];
        if (!read_exact(file, type_head, 8) || word_at(type_head) == 0)
            return 0;
        WORD type = word_at(type_head), count = word_at(type_head + 2);
        // The high bit marks a numeric type id rather than the offset of a name; 3 is the icon
        // type.
        if ((type & 0x8000) && (type & 0xFF) == 3 && count != 0) {
            uint8_t entry[4];
            if (!read_exact(file, entry, 4))
                return 0;
            // Offsets and lengths are stored in units of 1 << shift: with a shift of 4, a stored
            // 0x20 means byte 0x200. At the largest shift, 15, 0xFFFF becomes 0x7FFF8000, which
            // still fits a signed LONG for the seek.
            DWORD offset = static_cast<DWORD>(word_at(entry)) << shift;
            DWORD length = static_cast<DWORD>(word_at(entry + 2)) << shift;
            // The conversion reads both 64 x 64 masks; an icon shorter than that, or one that
            // runs past the end of the file, is no icon.
            if (length < ICON_XOR_MASK + MASK_64_BYTES || offset > static_cast<DWORD>(file_size) ||
                length > static_cast<DWORD>(file_size) - offset)
                return 0;
            if (_llseek(file, static_cast<LONG>(offset), SEEK_FROM_START) < 0)
                return 0;
            HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, length);
            if (!block)
                return 0;
            auto* bits = reinterpret_cast<BYTE*>(GlobalLock(block));
            DWORD got = 0;
            while (bits && got < length) {
                // The count of a read is a WORD, so longer icons come in pieces of at most 0x8000
                // bytes: 0x9000 is read as 0x8000 and then 0x1000.
                WORD piece = static_cast<WORD>(length - got > 0x8000 ? 0x8000 : length - got);
                if (!read_exact(file, bits + got, piece))
                    break;
                got += piece;
            }
            if (!bits || got < length) {
                if (bits)
                    GlobalUnlock(block);
                GlobalFree(block);
                return 0;
            }
            // The locked block is handed over here: the conversion unlocks it and either returns
            // it resized or frees it.
            return CONVERTICONRESOURCE(block, bits);
        }
        if (_llseek(file, static_cast<LONG>(count) * 12, SEEK_FROM_CURRENT) < 0)
            return 0;
    }
}

}  // namespace

extern "C" HICON LVLOADICON(const char* name) { return LoadIcon(lv_library_instance(), name); }

// Scales one monochrome mask from ICON_SIDE square to the system icon size and returns the bytes
// written, or 0 with `output` untouched if a DC or bitmap could not be made. The source is copied
// into a bitmap before anything is written, so `source` and `output` may be the same address.
WORD STRETCHICONMASK(const BYTE* source, BYTE* output) {
    int cx = GetSystemMetrics(SM_CXICON), cy = GetSystemMetrics(SM_CYICON);
    HDC from = CreateCompatibleDC(0), to = CreateCompatibleDC(0);
    HBITMAP big = CreateBitmap(ICON_SIDE, ICON_SIDE, 1, 1, nullptr);
    HBITMAP small = CreateBitmap(static_cast<INT16>(cx), static_cast<INT16>(cy), 1, 1, nullptr);
    WORD written = 0;
    if (from && to && big && small) {
        SetBitmapBits(big, MASK_64_BYTES, source);
        HGDIOBJ old_from = SelectObject(from, big), old_to = SelectObject(to, small);
        StretchBlt(to, 0, 0, static_cast<INT16>(cx), static_cast<INT16>(cy), from, 0, 0, ICON_SIDE, ICON_SIDE, SRCCOPY);
        // Both bitmaps must leave their DCs before they are deleted below, since GDI does not
        // delete a selected bitmap.
        SelectObject(from, old_from);
        SelectObject(to, old_to);
        written = static_cast<WORD>(cx * cy / 8);
        GetBitmapBits(small, written, output);
    }
    if (big)
        DeleteObject(big);
    if (small)
        DeleteObject(small);
    if (from)
        DeleteDC(from);
    if (to)
        DeleteDC(to);
    return written;
}

// Rewrites a 64 x 64 icon resource in place as a memory icon of the system size. `bits` must be
// the locked address of `block`, and the caller gives up `block`: only the returned handle, if not
// 0, is valid afterwards.
HGLOBAL CONVERTICONRESOURCE(HGLOBAL block, BYTE* bits) {
    int cx = GetSystemMetrics(SM_CXICON), cy = GetSystemMetrics(SM_CYICON);
    // The AND mask goes first; the scaled XOR mask is then packed directly behind its n bytes. For
    // 32 x 32 icons n is 128.
    WORD n = STRETCHICONMASK(bits + ICON_AND_MASK, bits + ICON_AND_MASK);
    STRETCHICONMASK(bits + ICON_XOR_MASK, bits + ICON_AND_MASK + n);
    WORD row_bytes = ICON_MASK_ROW_BYTES;
    // One halving of the row for each halving of the side, so going from 64 to 32 halves it once.
    for (int side = ICON_SIDE; side > cx && row_bytes > 1; side /= 2)
        row_bytes = static_cast<WORD>(row_bytes / 2);
    lv::ByteWriter header(std::span<uint8_t>(bits, ICON_AND_MASK));
    header.u16le(ICON_HOTSPOT_X, static_cast<uint16_t>(cx / 2));
    header.u16le(ICON_HOTSPOT_Y, static_cast<uint16_t>(cy / 2));
    header.u16le(ICON_WIDTH, static_cast<uint16_t>(cx));
    header.u16le(ICON_HEIGHT, static_cast<uint16_t>(cy));
    header.u16le(ICON_ROW_BYTES, row_bytes);
    header.u16le(ICON_COLOUR, 0);
    DWORD size = ICON_MEM_MASKS + static_cast<DWORD>(cx * cy * 2 / 8);
    // The memory form lacks the resource's first word, so everything moves down two bytes. This
    // has to follow the header writes, whose offsets count that word; the ranges overlap, hence
    // memmove.
    std::memmove(bits, bits + 2, size);
    GlobalUnlock(block);
    HGLOBAL shrunk = GlobalReAlloc(block, size, GMEM_MOVEABLE);
    if (!shrunk)
        GlobalFree(block);  // no icon, and no block left behind
    return shrunk;
}

// `windows_out` may be null. It reports whether the file has a Windows header, not whether an icon
// was found, so 1 together with a return of 0 means a Windows program without a usable icon.
extern "C" HGLOBAL LVGETICON(const char* path, WORD* windows_out) {
    OFSTRUCT of{};
    HFILE file = OpenFile(path, &of, OF_READ);
    if (file == HFILE_ERROR) {
        if (windows_out)
            *windows_out = 0;
        return 0;
    }
    DWORD header = LVISWINDOWFILE(static_cast<WORD>(file));
    if (header == 0) {
        _lclose(file);
        if (windows_out)
            *windows_out = 0;
        return 0;
    }
    HGLOBAL icon = read_first_icon(file, header);
    _lclose(file);
    if (windows_out)
        *windows_out = 1;
    return icon;
}

// Returns 0 only when the section yields no keys. Otherwise it returns 1, even if no key was
// recognised or memory ran out, in which case the entries linked so far stay in use.
WORD LOADKINDTABLE() {
    g_kind_head = 0;
    char keys[256];
    // A null key asks for the names of all keys, each ended by a zero.
    INT16 length = GetProfileString("LVIcons", nullptr, "", keys, sizeof keys);
    if (length <= 0)
        return 0;
    NEARPTR tail = 0;
    for (const char* key = keys; key < keys + length && *key; key += std::strlen(key) + 1) {
        WORD kind = kind_of_key(key);
        if (!kind)
            continue;
        // The read is limited to 64 so that the two further bytes are there for the list's closing
        // zeros.
        char value[64 + 2];
        if (GetProfileString("LVIcons", key, "", value, 64) <= 0)
            continue;
        WORD list_length = make_extension_list(value);
        HLOCAL list = LOCALALLOCCHECKED(0, list_length);
        if (!list)
            return 1;
        std::memcpy(local_ptr(list), value, list_length);
        HLOCAL entry = LOCALALLOCCHECKED(0, KINDENTRY_SIZE);
        if (!entry) {
            LocalFree(list);
            return 1;
        }
        lv::ByteWriter out(local_record(entry, KINDENTRY_SIZE));
        out.u16le(KINDENTRY_KIND, kind);
        out.u16le(KINDENTRY_EXTENSIONS, list);
        out.u16le(KINDENTRY_NEXT, 0);
        // An entry is linked only once its fields are filled in, so the chain is whole at every
        // exit.
        if (tail)
            lv::ByteWriter(local_record(tail, KINDENTRY_SIZE)).u16le(KINDENTRY_NEXT, entry);
        else
            g_kind_head = entry;
        tail = entry;
    }
    return 1;
}

extern "C" const BYTE* LVGETICONSCHAIN(void) {
    return g_kind_head ? static_cast<const BYTE*>(local_ptr(g_kind_head)) : nullptr;
}

NEARPTR kind_table_head() { return g_kind_head; }
void reset_kind_table() { g_kind_head = 0; }

// `mode` picks the form of the result. 0 gives an icon id, or the program's own icon block if it
// has one; 1 gives the same own icon, otherwise a loaded icon; 2 does not extract icons and always
// loads one of the library's. `kind_out` may be null.
extern "C" WORD LVGETICONIDFROMNAME(WORD* kind_out, const char* name, WORD attribute, WORD mode) {
    WORD result = 0;
    // The caller does not know the attribute, so the disk is asked; a name that is not found
    // counts as an ordinary file.
    if (attribute == ATTRIBUTE_LOOKUP) {
        FINDRECORD found{};
        attribute = LVFILESDIR(name, 0, 0x3F, &found) ? found.attribute() : 0;
    }
    const char* ext = LVGETEXTENSION(name);
    char exe[8], bat[8], com[8];
    LVLOADSTRING(STR_EXTENSION_EXE, exe, sizeof exe);
    LVLOADSTRING(STR_EXTENSION_BAT, bat, sizeof bat);
    LVLOADSTRING(STR_EXTENSION_COM, com, sizeof com);
    WORD kind;
    if (attribute & ATTRIBUTE_FOLDER) {
        kind = KIND_FOLDER;
    } else if (ext && (lstrcmp(ext, exe) == 0 || lstrcmp(ext, bat) == 0 || lstrcmp(ext, com) == 0)) {
        WORD windows = 0;
        // Only an EXE is opened. BAT and COM files, and an EXE under a mode above 2, keep
        // `windows` at 0 and count as other programs.
        if (lstrcmp(ext, exe) == 0) {
            if (mode == 2)
                windows = LVGETHEADER(name, nullptr);
            else if (mode < 2)
                result = LVGETICON(name, &windows);
        }
        kind = windows ? KIND_WINDOWS_PROGRAM : KIND_OTHER_PROGRAM;
    } else {
        kind = KIND_DOCUMENT;
        // Without an extension the chain is skipped. A match changes only `result`: a file listed
        // under a DAT key returns that table kind while `kind` stays KIND_DOCUMENT.
        for (NEARPTR e = ext ? g_kind_head : 0; e && !result;) {
            lv::ByteReader entry(local_record(e, KINDENTRY_SIZE));
            auto* list = static_cast<const char*>(local_ptr(entry.u16le(KINDENTRY_EXTENSIONS)));
            for (const char* x = list; *x; x += std::strlen(x) + 1) {
                if (lstrcmp(x, ext) == 0) {
                    result = entry.u16le(KINDENTRY_KIND);
                    break;
                }
            }
            e = entry.u16le(KINDENTRY_NEXT);
        }
    }
    if (!result)
        result = kind;
    if (kind_out)
        *kind_out = kind;
    // Here `result` already holds an icon block rather than an id, so it must not go through
    // LVLOADICON.
    bool own_icon = kind == KIND_WINDOWS_PROGRAM && result != KIND_WINDOWS_PROGRAM;
    if ((mode == 1 || mode == 2) && !own_icon)
        result = LVLOADICON(MAKEINTRESOURCE(result));
    return result;
}
