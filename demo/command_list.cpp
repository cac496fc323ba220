/*
 * Looks up a client's command index in a library resource and returns the command number that the
 * clients' switches use.
 */
#include <vector>

#include "core/library_instance.h"
#include "demo/demo_clients.h"
#include "keyboard/key_table.h"
#include "platform/kernel/global_memory.h"
#include "platform/kernel/module.h"
#include "platform/kernel/resource.h"

namespace lv::demo {

WORD command_number(WORD application, WORD index) {
    // The command list (resource 997, id application + 1): a count word, then per command its
    // key table index (command number - 1), little-endian.
    HINSTANCE library = lv_library_instance();
    HRSRC resource = FindResource(library, MAKEINTRESOURCE(static_cast<WORD>(application + 1)),
                                  MAKEINTRESOURCE(lv::keyboard::RESOURCE_TYPE_COMMAND_LIST));
    if (resource == 0 || index == 0)
        return 0;
    DWORD size = SizeofResource(library, resource);
    HGLOBAL memory = LoadResource(library, resource);
    const auto* data = memory != 0 ? reinterpret_cast<const uint8_t*>(LockResource(memory)) : nullptr;
    WORD number = 0;
    if (data != nullptr && size >= 2) {
        WORD count = static_cast<WORD>(data[0] | data[1] << 8);
        // Indices count from 1 and entries take two bytes after the count word: index 3 is read at
        // 2 + 2 * 2 = 6, and stored bytes 05 00 there give command 6. Both the count and the
        // resource size are checked, so a short resource gives 0 instead of a read past its end.
        size_t at = 2 + 2 * static_cast<size_t>(index - 1);
        if (index <= count && at + 2 <= size)
            number = static_cast<WORD>((data[at] | data[at + 1] << 8) + 1);
        UnlockResource(memory);
    }
    if (memory != 0)
        FreeResource(memory);
    return number;
}

}  // namespace lv::demo
