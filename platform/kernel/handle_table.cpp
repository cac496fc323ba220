#include "platform/kernel/handle_table.h"

#include <array>

namespace lv::kernel {
namespace {

struct HandleTable {
    std::array<HandleKind, 0x10000> kinds{};
    uint16_t next = FIRST_HANDLE;
    size_t used = 0;
};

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
        t.next = h == LAST_HANDLE ? FIRST_HANDLE : static_cast<uint16_t>(h + 1);
        if (t.kinds[h] != HandleKind::Free || (refuse && refuse(h)))
            continue;
        t.kinds[h] = kind;
        ++t.used;
        return h;
    }
    return 0;
}

void free_handle(uint16_t handle, HandleKind kind) {
    auto& t = table();
    if (kind == HandleKind::Free || t.kinds[handle] != kind)
        return;
    t.kinds[handle] = HandleKind::Free;
    --t.used;
}

void free_handles(HandleKind kind) {
    auto& t = table();
    for (auto& k : t.kinds)
        if (k == kind && kind != HandleKind::Free) {
            k = HandleKind::Free;
            --t.used;
        }
    if (t.used == 0)
        t.next = FIRST_HANDLE;
}

HandleKind handle_kind(uint16_t handle) { return table().kinds[handle]; }
size_t handles_in_use() { return table().used; }

}  // namespace lv::kernel
