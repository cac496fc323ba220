/*
 * Stores a kind for every 16-bit number, so checking a handle is one array read, and keeps live
 * counts, in total and per kind, that must change together with it. Allocation searches onward
 * from a cursor shared by all kinds; freeing one handle leaves that cursor alone, and the bulk
 * free may rewind it.
 */
#include "platform/kernel/handle_table.h"

#include <array>

namespace lv::kernel {
namespace {

constexpr size_t KIND_COUNT = static_cast<size_t>(HandleKind::GdiObject) + 1;

struct HandleTable {
    std::array<HandleKind, 0x10000> kinds{};
    std::array<size_t, KIND_COUNT> of_kind{};  // live handles of each kind
    uint16_t next = FIRST_HANDLE;
    size_t used = 0;
};

size_t& count_of(HandleTable& t, HandleKind kind) { return t.of_kind[static_cast<size_t>(kind)]; }

HandleTable& table() {
    static HandleTable t;
    return t;
}

}  // namespace

uint16_t allocate_handle(HandleKind kind, const std::function<bool(uint16_t)>& refuse) {
    auto& t = table();
    if (kind == HandleKind::Free)
        return 0;
    for (size_t tries = 0; tries <= LAST_HANDLE - FIRST_HANDLE; ++tries) {
        uint16_t h = t.next;
        // The cursor advances before the test, so taken and refused numbers are passed for later
        // calls too; after 0xFFFE comes 0x40.
        t.next = h == LAST_HANDLE ? FIRST_HANDLE : static_cast<uint16_t>(h + 1);
        if (t.kinds[h] != HandleKind::Free || (refuse && refuse(h)))
            continue;
        t.kinds[h] = kind;
        ++t.used;
        ++count_of(t, kind);
        return h;
    }
    return 0;
}

void free_handle(uint16_t handle, HandleKind kind) {
    auto& t = table();
    // Free must be turned away here: it would match an unused slot and take both counts down
    // without a live handle.
    if (kind == HandleKind::Free || t.kinds[handle] != kind)
        return;
    t.kinds[handle] = HandleKind::Free;
    --t.used;
    --count_of(t, kind);
}

void free_handles(HandleKind kind) {
    auto& t = table();
    if (kind == HandleKind::Free)
        return;
    // The scan ends with the last handle of the kind: a reset of a kind that has none is free.
    size_t& left = count_of(t, kind);
    for (size_t h = FIRST_HANDLE; left > 0 && h <= LAST_HANDLE; ++h)
        if (t.kinds[h] == kind) {
            t.kinds[h] = HandleKind::Free;
            --t.used;
            --left;
        }
    if (t.used == 0)
        t.next = FIRST_HANDLE;
}

HandleKind handle_kind(uint16_t handle) { return table().kinds[handle]; }
size_t handles_in_use() { return table().used; }

}  // namespace lv::kernel
