// libFuzzer target: any bytes as a stored key table (resource 999, the key table block) and as
// a stored key list block (the application block, a macro block). A table that parses must
// save back to the bytes it was read from; nothing may read past the data.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "keyboard/key_lists.h"
#include "keyboard/key_table.h"
#include "keyboard/key_text.h"
#include "keyboard/keystroke.h"
#include "platform/kernel/local_heap.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 0xFFFF)
        return 0;
    // Exact-size copies, so the sanitizer sees any read past the end.
    std::vector<uint8_t> bytes(data, data + size);
    lv::kernel::local_heap_reset();
    lv::keyboard::forget_key_table();
    WORD count = PARSEKEYTABLE(bytes.data(), static_cast<WORD>(bytes.size()));
    if (count != 0) {
        auto saved = lv::keyboard::stored_key_table();
        if (saved.size() > bytes.size() || !std::equal(saved.begin(), saved.end(), bytes.begin()))
            std::abort();
        for (WORD i = 0; i < count; ++i)
            (void)lv::keyboard::key_sequences(lv::keyboard::key_entry_data(i));
        lv::keyboard::release_key_table();
    }
    if (lv::kernel::local_heap_stats().used_blocks != 0 || !lv::kernel::local_heap_check())
        std::abort();
    (void)lv::keyboard::key_list_block_sound(std::span<const uint8_t>(bytes.data(), bytes.size()));
    return 0;
}
