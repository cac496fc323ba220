/*
 * Keeps singly linked lists of names with key sequences: one application list, and a macro list in
 * each application's record. key_list picks the list and hands out pointers to its head and tail,
 * through which ADDKEYENTRY appends and REMOVEKEYENTRY unlinks. An entry is a fixed-size record in
 * the local heap that owns a global block for its name, a local block for its keys, and its
 * picture. A near pointer to an entry is stale once that entry is removed.
 */
#include "keyboard/key_lists.h"

#include <cstring>

#include "core/error_report.h"
#include "disk/path_pieces.h"
#include "keyboard/app_records.h"
#include "keyboard/keystroke.h"
#include "keyboard/local_records.h"
#include "platform/byte_io.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/ansi_string.h"
#include "platform/kernel/global_memory.h"
#include "platform/kernel/local_heap.h"

namespace lv::keyboard {
namespace {

NEARPTR g_apps_head = 0;
NEARPTR g_apps_tail = 0;

// The name as ADDKEYENTRY compares it: the file name part of a name with a drive.
const char* compared_name(const char* name) {
    // C:\TOOLS\EDIT.EXE compares as EDIT.EXE, so the same file name in another directory counts as
    // a duplicate; a name without a drive is compared whole.
    if (name[0] != '\0' && name[1] == ':')
        return LVGETFILEFROMPATH(nullptr, name);
    return name;
}

}  // namespace

KeyList key_list(WORD macro, WORD number) {
    // The application list ignores `number`; for macros a bad number gives null pointers, which
    // the caller must test.
    if (macro == 0)
        return {&g_apps_head, &g_apps_tail};
    AppRecord* r = app_record(number);
    if (r == nullptr)
        return {nullptr, nullptr};
    return {&r->macro_head, &r->macro_tail};
}

NEARPTR application_list_head() { return g_apps_head; }

KeyListEntry read_key_list_entry(NEARPTR entry) {
    ByteReader in(local_bytes(entry, KEY_LIST_ENTRY_SIZE));
    KeyListEntry e{in.u16le(KLE_NAME), in.u16le(KLE_PICTURE), in.u8(KLE_KEY_LENGTH), in.u16le(KLE_KEY_DATA),
                   in.u16le(KLE_NEXT)};
    // A record that cannot be read whole counts as all zeros, and its next of 0 ends a walk there.
    return in.ok() ? e : KeyListEntry{};
}

void write_key_list_entry(NEARPTR entry, const KeyListEntry& v) {
    // All the fields are overwritten: to change one link, read the entry first and write it back.
    ByteWriter out(local_bytes(entry, KEY_LIST_ENTRY_SIZE));
    out.u16le(KLE_NAME, v.name);
    out.u16le(KLE_PICTURE, v.picture);
    out.u8(KLE_KEY_LENGTH, v.key_length);
    out.u16le(KLE_KEY_DATA, v.key_data);
    out.u16le(KLE_NEXT, v.next);
}

std::span<const uint8_t> key_list_entry_keys(NEARPTR entry) {
    KeyListEntry e = read_key_list_entry(entry);
    if (e.key_length == 0 || e.key_data == 0)
        return {};
    return local_bytes(e.key_data, e.key_length);
}

std::string key_list_entry_name(NEARPTR entry) {
    KeyListEntry e = read_key_list_entry(entry);
    if (e.name == 0)
        return {};
    const char* p = GlobalLock(e.name);
    if (p == nullptr)
        return {};
    // Copied while the block is locked, and bounded by the block's size in case the closing zero
    // is absent.
    std::string name(p, strnlen(p, GlobalSize(e.name)));
    GlobalUnlock(e.name);
    return name;
}

NEARPTR key_list_at(NEARPTR head, WORD n) {
    NEARPTR p = head;
    // Bounded walk: a heap holds fewer records than this, so a damaged chain cannot loop.
    for (WORD steps = 0; p != 0 && steps < n && steps < LOCAL_HEAP_SIZE / KEY_LIST_ENTRY_SIZE; ++steps)
        p = read_key_list_entry(p).next;
    return n < LOCAL_HEAP_SIZE / KEY_LIST_ENTRY_SIZE ? p : 0;
}

WORD key_list_length(NEARPTR head) {
    WORD n = 0;
    for (NEARPTR p = head; p != 0 && n < LOCAL_HEAP_SIZE / KEY_LIST_ENTRY_SIZE; p = read_key_list_entry(p).next)
        ++n;
    return n;
}

bool key_list_block_sound(std::span<const uint8_t> block) {
    ByteReader in(block);
    if (in.u16le(0) != block.size() || !in.ok())
        return false;
    // One record with a name of 8 bytes and 3 key bytes takes 13 bytes, so its block is 15 long: n
    // is at 2, k at 11, the keys at 12, and the walk ends at 15. A block of just the size word,
    // holding 2, is an empty list.
    size_t at = 2;
    while (at < block.size()) {
        const BYTE n = in.u8(at);
        const BYTE k = in.u8(at + 1 + n);
        auto keys = in.sub(at + 2 + n, k);
        if (!in.ok() || n == 0 || n > KEY_LIST_NAME_MAX || !key_data_well_formed(keys))
            return false;
        at += 2 + n + k;
    }
    return at == block.size();
}

void forget_application_list() {
    // Both go together: a tail left behind would make ADDKEYENTRY link to an old entry and leave
    // the head at 0.
    g_apps_head = 0;
    g_apps_tail = 0;
}

}  // namespace lv::keyboard

using namespace lv::keyboard;
using lv::ByteReader;

// Everything is checked and allocated before the list is touched, so a return of 0 leaves it as it
// was.
WORD ADDKEYENTRY(WORD macro, WORD number, const char* name, WORD key_length, const BYTE* key_data) {
    KeyList list = key_list(macro, number);
    if (list.head == nullptr || name == nullptr)
        return 0;
    // A null key_data passes with length 0 alone, for an entry without keys; the limit of 255
    // comes from the entry's length byte.
    std::span<const uint8_t> keys(key_data, key_data != nullptr ? key_length : 0);
    if (key_length > 255 || keys.size() != key_length || !key_data_well_formed(keys))
        return 0;
    const char* wanted = compared_name(name);
    for (NEARPTR p = *list.head; p != 0; p = read_key_list_entry(p).next) {
        std::string other = key_list_entry_name(p);
        if (lstrcmp(compared_name(other.c_str()), wanted) == 0)
            return 0;
    }
    const size_t length = std::strlen(name);
    HGLOBAL name_block = GlobalAlloc(GMEM_MOVEABLE, length + 1);
    if (name_block == 0) {
        LVOUTOFMEMORYMESSAGE(0);
        return 0;
    }
    char* copy = GlobalLock(name_block);
    std::memcpy(copy, name, length + 1);
    GlobalUnlock(name_block);
    NEARPTR data = 0;
    if (key_length != 0) {
        data = LOCALALLOCCHECKED(LMEM_FIXED, key_length);
        if (data == 0) {
            GlobalFree(name_block);
            return 0;
        }
        std::memcpy(local_bytes(data).data(), key_data, key_length);
    }
    NEARPTR entry = LOCALALLOCCHECKED(LMEM_FIXED, KEY_LIST_ENTRY_SIZE);
    if (entry == 0) {
        if (data != 0)
            LocalFree(data);
        GlobalFree(name_block);
        return 0;
    }
    write_key_list_entry(entry, {name_block, 0, static_cast<BYTE>(key_length), data, 0});
    if (*list.tail != 0) {
        KeyListEntry last = read_key_list_entry(*list.tail);
        last.next = entry;
        write_key_list_entry(*list.tail, last);
    } else {
        *list.head = entry;
    }
    *list.tail = entry;
    return 1;
}

// `n` counts from 0; one past the end returns 0 and changes nothing.
WORD REMOVEKEYENTRY(WORD macro, WORD number, WORD n) {
    KeyList list = key_list(macro, number);
    if (list.head == nullptr)
        return 0;
    NEARPTR previous = 0, p = *list.head;
    for (WORD i = 0; p != 0 && i < n; ++i) {
        previous = p;
        p = read_key_list_entry(p).next;
    }
    if (p == 0)
        return 0;
    KeyListEntry e = read_key_list_entry(p);
    if (previous != 0) {
        KeyListEntry before = read_key_list_entry(previous);
        before.next = e.next;
        write_key_list_entry(previous, before);
    } else {
        *list.head = e.next;
    }
    // Of A, B, C, removing n = 2 leaves B as the tail with next 0; removing a sole entry sets head
    // and tail both to 0.
    if (*list.tail == p)
        *list.tail = previous;
    // `e` is a copy, so the handles in it outlast the unlinking; each part goes back to the heap
    // or to GDI, where it came from.
    if (e.name != 0)
        GlobalFree(e.name);
    if (e.picture != 0)
        DeleteObject(e.picture);
    if (e.key_data != 0)
        LocalFree(e.key_data);
    LocalFree(p);
    return 1;
}
