/*
 * Copies an application's command list and menu layout from the library's resources into the local
 * heap and answers lookups by 1-based position. Both loaders go through load_list, which checks
 * the resource's count and entries before it allocates, and sets a record's pointer and count
 * together. A lookup before the load finds a count of 0 and gets the "outside" value, so a client
 * loads first.
 */
#include "keyboard/app_records.h"

#include <algorithm>

#include "core/error_report.h"
#include "core/library_instance.h"
#include "keyboard/key_table.h"
#include "keyboard/local_records.h"
#include "platform/byte_io.h"
#include "platform/kernel/global_memory.h"
#include "platform/kernel/local_heap.h"
#include "platform/kernel/module.h"
#include "platform/kernel/resource.h"

namespace lv::keyboard {
namespace {

AppRecord g_records[APPLICATION_COUNT];

// Index 1 reads the word at byte 0, index 3 the one at byte 4. A block too short for its count
// also answers `outside`.
WORD list_word(NEARPTR list, WORD count, WORD index, WORD outside) {
    if (index < 1 || index > count)
        return outside;
    ByteReader in(local_bytes(list, static_cast<size_t>(count) * 2));
    WORD v = in.u16le(static_cast<size_t>(index - 1) * 2);
    return in.ok() ? v : outside;
}

enum class ListKind { Commands, Layout };

// Copies the words of resource `type` id number + 1 into a new local block; see LOADCOMMANDLIST.
WORD load_list(WORD number, ListKind kind, NEARPTR& list, WORD& count) {
    if (list != 0)
        return 1;
    const WORD type = kind == ListKind::Commands ? RESOURCE_TYPE_COMMAND_LIST : RESOURCE_TYPE_MENU_LAYOUT;
    HINSTANCE library = lv_library_instance();
    HRSRC resource = FindResource(library, MAKEINTRESOURCE(static_cast<WORD>(number + 1)), MAKEINTRESOURCE(type));
    DWORD size = resource != 0 ? SizeofResource(library, resource) : 0;
    if (size == 0)
        return 0;
    HGLOBAL memory = LoadResource(library, resource);
    const char* data = memory != 0 ? LockResource(memory) : nullptr;
    WORD result = 0;
    if (data != nullptr) {
        ByteReader in({reinterpret_cast<const uint8_t*>(data), std::min<DWORD>(size, GlobalSize(memory))});
        const WORD n = in.u16le(0);
        // A count of 3 needs 8 bytes, 2 for the count and 6 for the words; a shorter resource is
        // refused.
        bool sound = in.ok() && in.sub(2, static_cast<size_t>(n) * 2).size() == static_cast<size_t>(n) * 2;
        // Command entries serve as key table indexes later, so one out of range spoils the whole
        // list; layout words are flags and have no range to check.
        for (WORD i = 0; sound && kind == ListKind::Commands && i < n; ++i)
            sound = in.u16le(2 + 2 * static_cast<size_t>(i)) < COMMAND_COUNT;
        // 0x7FFF words make 0xFFFE bytes, which still fits a WORD size; 0x8000 words would wrap to
        // 0.
        if (sound && n <= 0x7FFF) {
            WORD flags = kind == ListKind::Commands ? (LMEM_FIXED | LMEM_ZEROINIT) : LMEM_FIXED;
            NEARPTR block = LOCALALLOCCHECKED(flags, static_cast<WORD>(n * 2));
            if (block != 0) {
                in.bytes(2, local_bytes(block, static_cast<size_t>(n) * 2));
                list = block;
                count = n;
                result = 1;
            }
        }
        UnlockResource(memory);
    }
    if (memory != 0)
        FreeResource(memory);
    return result;
}

}  // namespace

AppRecord* app_record(WORD number) { return number < APPLICATION_COUNT ? &g_records[number] : nullptr; }

WORD command_list_entry(const AppRecord& record, WORD index) {
    return list_word(record.command_list, record.command_count, index, 0xFFFF);
}

WORD menu_layout_entry(const AppRecord& record, WORD index) {
    return list_word(record.menu_layout, record.menu_count, index, 0);
}

void forget_app_records() {
    // With the pointers back at 0, load_list copies the resources again instead of answering 1 at
    // once.
    for (auto& r : g_records)
        r = AppRecord{};
}

}  // namespace lv::keyboard

using namespace lv::keyboard;

WORD LOADCOMMANDLIST(WORD number) {
    AppRecord* r = app_record(number);
    return r ? load_list(number, ListKind::Commands, r->command_list, r->command_count) : 0;
}

WORD LOADMENULAYOUT(WORD number) {
    AppRecord* r = app_record(number);
    return r ? load_list(number, ListKind::Layout, r->menu_layout, r->menu_count) : 0;
}
