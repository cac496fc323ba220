// The library's string resources and its two shared text slots.
#include "core/texts.h"

#include <algorithm>
#include <cstring>

#include "core/library_instance.h"
#include "platform/kernel/module.h"
#include "platform/kernel/resource.h"

namespace {

char g_slots[2][TEXT_SLOT_SIZE];

// Any number but 0 selects the second slot, so no argument can index outside the array.
char* slot_buffer(int slot) { return g_slots[slot == 0 ? 0 : 1]; }

}  // namespace

extern "C" WORD LVLOADSTRING(WORD id, char* buffer, WORD max) {
    if (buffer == nullptr)
        return 0;
    if (max == 0) {
        buffer[0] = 0;  // the result is always terminated
        return 0;
    }
    max = std::min(max, LOAD_STRING_MAX);
    char loaded[LOAD_STRING_MAX] = {};
    LoadString(lv_library_instance(), id, loaded, static_cast<INT16>(max));
    // `stored` falls behind `i` with each '&' dropped: "E&xit" reads five characters, stores four
    // and returns 4. It never passes `i`, so the closing zero stays within max + 1 bytes.
    WORD stored = 0;
    for (WORD i = 0; i < max && loaded[i] != 0; ++i)
        if (loaded[i] != '&')
            buffer[stored++] = loaded[i];
    buffer[stored] = 0;
    return stored;
}

char* FETCHTEXT(int slot, WORD id) {
    char* text = slot_buffer(slot);
    text[0] = 0;
    if (LoadString(lv_library_instance(), id, text, TEXT_SLOT_SIZE) <= 0) {
        // Cleared again after a failed load, so the slot's earlier text cannot turn up in a later
        // box.
        text[0] = 0;
        return nullptr;
    }
    return text;
}

char* FETCHMESSAGE(WORD id, char* buffer, WORD size) {
    if (buffer == nullptr || size == 0)
        return nullptr;
    buffer[0] = 0;
    // LoadString takes a signed 16-bit size. Without the cap, a size of 0x8000 or more would
    // arrive as a negative number.
    INT16 max = static_cast<INT16>(std::min<WORD>(size, 0x7FFF));
    if (LoadString(lv_library_instance(), id, buffer, max) <= 0) {
        buffer[0] = 0;
        return nullptr;
    }
    return buffer;
}

namespace lv::core {

const char* text_slot(int slot) { return slot_buffer(slot); }

void forget_text_slots() { std::memset(g_slots, 0, sizeof g_slots); }

}  // namespace lv::core
