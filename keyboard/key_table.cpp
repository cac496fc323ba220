/*
 * Keeps the library's single key table in local memory and converts it to and from its stored
 * form. PARSEKEYTABLE is the one place that builds a table: LOADEMULATION hands it a resource,
 * LVACCESSDEFAULTKEYTABLE the bytes of a configuration block, and stored_key_table turns the
 * result back into such bytes. A stored table passes check_stored_key_table before anything is
 * allocated, so the build loop can read without further tests. The table pointer and count change
 * together, since the count gives the extent of the array that the accessors read.
 */
#include "keyboard/key_table.h"

#include <algorithm>
#include <cstring>

#include "core/config/resource_config.h"
#include "core/error_report.h"
#include "core/library_instance.h"
#include "keyboard/keystroke.h"
#include "keyboard/local_records.h"
#include "keyboard/menus.h"
#include "platform/byte_io.h"
#include "platform/kernel/global_memory.h"
#include "platform/kernel/local_heap.h"
#include "platform/kernel/module.h"
#include "platform/kernel/resource.h"

namespace lv::keyboard {
namespace {

// The library's one key table (its data segment): near pointer and entry count.
NEARPTR g_table = 0;
WORD g_count = 0;

// Needs index < g_count. Records are 7 bytes with no padding, so fields are written by offset:
// entry 2 starts at byte 14 and its key data pointer at byte 19.
void write_entry(WORD index, const KeyEntry& e) {
    auto bytes = local_bytes(g_table, static_cast<size_t>(g_count) * KEY_ENTRY_SIZE);
    ByteWriter out(bytes);
    size_t at = static_cast<size_t>(index) * KEY_ENTRY_SIZE;
    out.u16le(at + KEY_ENTRY_MASK, e.mask);
    out.u16le(at + KEY_ENTRY_COMMAND, e.command);
    out.u8(at + KEY_ENTRY_LENGTH, e.key_length);
    out.u16le(at + KEY_ENTRY_DATA, e.key_data);
}

// Frees an array of `count` entries and their key data.
void free_table(NEARPTR table, WORD count) {
    // No table is a normal case: PARSEKEYTABLE releases before every build, the first included.
    if (table == 0)
        return;
    auto bytes = local_bytes(table, static_cast<size_t>(count) * KEY_ENTRY_SIZE);
    ByteReader in(bytes);
    for (WORD i = 0; i < count && !bytes.empty(); ++i) {
        NEARPTR data = in.u16le(static_cast<size_t>(i) * KEY_ENTRY_SIZE + KEY_ENTRY_DATA);
        if (data != 0)
            LocalFree(data);
    }
    // The array goes last because it holds the pointers to the key data blocks.
    LocalFree(table);
}

}  // namespace

NEARPTR key_table() { return g_table; }
WORD key_table_count() { return g_count; }

KeyEntry key_entry(WORD index) {
    if (index >= g_count)
        return {};
    ByteReader in(local_bytes(g_table, static_cast<size_t>(g_count) * KEY_ENTRY_SIZE));
    size_t at = static_cast<size_t>(index) * KEY_ENTRY_SIZE;
    KeyEntry e{in.u16le(at + KEY_ENTRY_MASK), in.u16le(at + KEY_ENTRY_COMMAND), in.u8(at + KEY_ENTRY_LENGTH),
               in.u16le(at + KEY_ENTRY_DATA)};
    // One read outside the array voids the whole entry, so callers get a complete record or zeros.
    return in.ok() ? e : KeyEntry{};
}

std::span<const uint8_t> key_entry_data(WORD index) {
    KeyEntry e = key_entry(index);
    if (e.key_length == 0 || e.key_data == 0)
        return {};
    // The span points into the heap block itself, so it is valid only until this entry's data is
    // replaced or the table is released.
    return local_bytes(e.key_data, e.key_length);
}

bool set_key_entry_data(WORD index, std::span<const uint8_t> key_data) {
    // The key length is stored in one byte, hence the limit of 255.
    if (index >= g_count || key_data.size() > 255 || !key_data_well_formed(key_data))
        return false;
    NEARPTR block = 0;
    // The copy is made before the old block is freed. A failed allocation thus leaves the entry as
    // it was, and key_data may even point into the old block.
    if (!copy_to_local(key_data, &block))
        return false;
    KeyEntry e = key_entry(index);
    if (e.key_data != 0)
        LocalFree(e.key_data);
    // Empty key data arrives here with block 0 and gives length 0, which leaves the command
    // without keys.
    e.key_length = static_cast<BYTE>(key_data.size());
    e.key_data = block;
    write_entry(index, e);
    return true;
}

void release_key_table() {
    free_table(g_table, g_count);
    g_table = 0;
    g_count = 0;
}

void forget_key_table() {
    g_table = 0;
    g_count = 0;
}

// With no table the result is just a count of 0. A table whose 126 entries all lack keys takes 2 +
// 126 * 5 = 632 bytes.
std::vector<uint8_t> stored_key_table() {
    ByteBuilder out;
    out.u16le(g_count);
    for (WORD i = 0; i < g_count; ++i) {
        KeyEntry e = key_entry(i);
        auto data = key_entry_data(i);
        out.u16le(e.mask);
        out.u16le(e.command);
        // The length comes from the bytes about to be written, not from the record, so the two
        // agree even if the key data could not be reached.
        out.u8(static_cast<uint8_t>(data.size()));
        out.bytes(data);
    }
    return out.data();
}

WORD check_stored_key_table(std::span<const uint8_t> block) {
    ByteReader in(block);
    WORD count = in.u16le(0);
    // The table's shape: every command once, entry i holding command i + 1, since command lists
    // and key names index the table by it.
    if (!in.ok() || count != COMMAND_COUNT)
        return 0;
    // Entries vary in length, so they can only be found by walking from the first, just after the
    // count word.
    size_t at = 2;
    for (WORD i = 0; i < count; ++i) {
        if (in.u16le(at + 2) != i + 1)
            return 0;
        BYTE length = in.u8(at + 4);
        auto data = in.sub(at + STORED_ENTRY_HEADER, length);
        // A length byte pointing past the end fails here, before the position advances by it.
        if (!in.ok() || !key_data_well_formed(data))
            return 0;
        // An entry with a single keystroke has 3 bytes of key data and so takes 8 in all. Bytes
        // after the last entry are not looked at, which lets padded resources pass.
        at += STORED_ENTRY_HEADER + length;
    }
    return count;
}

}  // namespace lv::keyboard

using namespace lv::keyboard;
using lv::ByteReader;
using lv::ByteWriter;

WORD PARSEKEYTABLE(const BYTE* block, WORD size) {
    // The old table goes first, so block must not lie in its memory.
    release_key_table();
    if (block == nullptr)
        return 0;
    std::span<const uint8_t> bytes(block, size);
    WORD count = check_stored_key_table(bytes);
    // The product below must fit a WORD: 126 entries need 882 bytes, and the limit is 9362
    // entries.
    if (count == 0 || count > 0xFFFF / KEY_ENTRY_SIZE)
        return 0;
    NEARPTR table = LOCALALLOCCHECKED(LMEM_FIXED | LMEM_ZEROINIT, static_cast<WORD>(count * KEY_ENTRY_SIZE));
    if (table == 0)
        return 0;
    ByteReader in(bytes);
    ByteWriter out(local_bytes(table, static_cast<size_t>(count) * KEY_ENTRY_SIZE));
    size_t at = 2;
    for (WORD i = 0; i < count; ++i) {
        BYTE length = in.u8(at + 4);
        NEARPTR data = 0;
        if (length != 0) {
            data = LOCALALLOCCHECKED(LMEM_FIXED, length);
            if (data == 0) {
                // Entries not reached yet hold zeros, so freeing the whole array is exact.
                free_table(table, count);
                return 0;
            }
            in.bytes(at + STORED_ENTRY_HEADER, local_bytes(data, length));
        }
        size_t e = static_cast<size_t>(i) * KEY_ENTRY_SIZE;
        out.u16le(e + KEY_ENTRY_MASK, in.u16le(at));
        out.u16le(e + KEY_ENTRY_COMMAND, in.u16le(at + 2));
        out.u8(e + KEY_ENTRY_LENGTH, length);
        // The pointer is stored in the same pass that allocates it, so a later failure finds and
        // frees this block through the array.
        out.u16le(e + KEY_ENTRY_DATA, data);
        at += STORED_ENTRY_HEADER + length;
    }
    // The table becomes current only when every entry is complete.
    g_table = table;
    g_count = count;
    return count;
}

WORD LOADEMULATION(WORD index) {
    BYTE* options = lv::core::library_option_bytes();
    if (key_table() != 0 && index == options[OPTION_EMULATION])
        return 1;
    HINSTANCE library = lv_library_instance();
    HRSRC resource = FindResource(library, MAKEINTRESOURCE(static_cast<WORD>(index + 1)),
                                  MAKEINTRESOURCE(RESOURCE_TYPE_EMULATION));
    DWORD size = resource != 0 ? SizeofResource(library, resource) : 0;
    if (size == 0)
        return 0;
    HGLOBAL memory = LoadResource(library, resource);
    const char* data = memory != 0 ? LockResource(memory) : nullptr;
    if (data == nullptr) {
        if (memory != 0)
            FreeResource(memory);
        return 0;
    }
    // The declared length may hold alignment padding; the parse goes by the counts inside
    // and never past the bytes that were read.
    DWORD have = std::min<DWORD>(size, GlobalSize(memory));
    // Must be read before the parse, which releases the old table.
    const bool replaced = key_table() != 0;
    // The size parameter is a WORD; without the cap, 65536 bytes would be passed as 0.
    WORD count = PARSEKEYTABLE(reinterpret_cast<const BYTE*>(data), static_cast<WORD>(std::min<DWORD>(have, 0xFFFF)));
    UnlockResource(memory);
    FreeResource(memory);
    if (count == 0)
        return 0;
    // Recorded only on success. After a malformed resource there is no table, so asking for the
    // same index again gets past the early return and tries once more.
    options[OPTION_EMULATION] = static_cast<BYTE>(index);
    // The menus show the keys of the table, so every client's menus follow the new one.
    if (replaced)
        REBUILDMENUS(-1);
    return 1;
}

namespace {

constexpr DWORD CONFIG_BLOCKS = CONFIG_ID_BLOCKS;
constexpr DWORD CONFIG_TYPE = RESOURCE_TYPE_CONFIG;

WORD read_config_word(HMODULE library, WORD offset, bool& ok) {
    // The caller must test ok before using the result, since 0 can also be a stored value.
    BYTE word[2] = {0, 0};
    ok = LVACCESSRESOURCECONF(library, CONFIG_BLOCKS, CONFIG_TYPE, word, offset, 2, 0) != 0;
    return static_cast<WORD>(word[0] | (word[1] << 8));
}

}  // namespace

WORD LVACCESSDEFAULTKEYTABLE(WORD write) {
    HMODULE library = lv_library_instance();
    bool ok = false;
    // The first word is the application block's size, counting itself, and so also the offset of
    // the key table block: a size of 40 puts the key table at byte 40.
    const WORD offset = read_config_word(library, 0, ok);
    if (!ok)
        return 0;
    if (write != 0) {
        std::vector<uint8_t> table = stored_key_table();
        if (table.size() + 2 > 0xFFFF)
            return 0;
        // The size word counts itself, so a 632-byte table is stored with size 634.
        const WORD size = static_cast<WORD>(table.size() + 2);
        NEARPTR buffer = LOCALALLOCCHECKED(LMEM_FIXED, size);
        if (buffer == 0)
            return 0;
        auto bytes = local_bytes(buffer, size);
        ByteWriter out(bytes);
        out.u16le(0, size);
        out.bytes(2, table);
        WORD done = LVACCESSRESOURCECONF(library, CONFIG_BLOCKS, CONFIG_TYPE, bytes.data(), offset, size, 1);
        LocalFree(buffer);
        return done != 0 ? 1 : 0;
    }
    const WORD size = read_config_word(library, offset, ok);
    if (!ok)
        return 0;
    // Fewer than 4 bytes cannot hold the size word and an entry count. This drops the current
    // table, whereas the failures above leave it in place.
    if (size < 4) {
        release_key_table();
        return 0;
    }
    // Zero-filled, so a block cut short by the end of the file reads as zeros, never as
    // leftovers of the heap.
    NEARPTR buffer = LOCALALLOCCHECKED(LMEM_FIXED | LMEM_ZEROINIT, size);
    if (buffer == 0)
        return 0;
    auto bytes = local_bytes(buffer, size);
    if (LVACCESSRESOURCECONF(library, CONFIG_BLOCKS, CONFIG_TYPE, bytes.data(), offset, size, 0) == 0) {
        LocalFree(buffer);
        return 0;
    }
    // The parser takes the block without its size word and copies what it keeps, so the buffer can
    // be freed right after.
    WORD count = PARSEKEYTABLE(bytes.data() + 2, static_cast<WORD>(size - 2));
    LocalFree(buffer);
    return count != 0 ? 1 : 0;
}
