#pragma once
// The library's five registered window messages, in index order 1 to 5: INSTRUCTION, CHAR,
// DIALOG, MACRO, OPEN ("WM_LORVANE_INSTRUCTION" ... "WM_LORVANE_OPEN"). The numbers are
// registered at the first client registration, which stores them here.
#include <array>
#include <cstddef>

#include "platform/win_types.h"

inline constexpr int LORVANE_MESSAGE_COUNT = 5;

// mode 0: `value` is a message number; returns its index 1 to 5, or 0 when it is none of the
// five (or the table is not filled yet). mode non-zero: `value` is an index; returns the
// message number for 1 to 5, 0 for anything else.
extern "C" WORD LVGETLORVANEMESSAGEORINDEX(WORD mode, WORD value);

namespace lv::core {

// Stores the five registered message numbers in index order; called once by registration.
void set_lorvane_messages(const std::array<WORD, LORVANE_MESSAGE_COUNT>& numbers);
// Empties the table (library unload, test set-up): every lookup answers 0 again.
void clear_lorvane_messages();

}  // namespace lv::core
