// The table of the library's five registered window messages.
#include "core/message_index.h"

namespace {

std::array<WORD, LORVANE_MESSAGE_COUNT> g_messages{};

}  // namespace

extern "C" WORD LVGETLORVANEMESSAGEORINDEX(WORD mode, WORD value) {
    if (mode != 0)
        return (value >= 1 && value <= LORVANE_MESSAGE_COUNT) ? g_messages[value - 1] : 0;
    if (value == 0)
        return 0;  // an empty table entry is no message
    for (int i = 0; i < LORVANE_MESSAGE_COUNT; ++i)
        if (g_messages[static_cast<size_t>(i)] == value)
            return static_cast<WORD>(i + 1);
    return 0;
}

namespace lv::core {

void set_lorvane_messages(const std::array<WORD, LORVANE_MESSAGE_COUNT>& numbers) { g_messages = numbers; }

void clear_lorvane_messages() { g_messages = {}; }

}  // namespace lv::core
