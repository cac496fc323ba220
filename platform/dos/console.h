#pragma once
// The PC's text console: the INT 21h character services (01h-0Ch) are handed to it by the
// INT 21h dispatcher, and INT 10h/16h drive its screen buffer and keyboard. A front end
// (terminal or headless script) is plugged in by whoever boots the PC.
#include "platform/dos/registers.h"

namespace lv::dos {

// Serves INT 21h functions 01h to 0Ch (character input and output) for the current PC.
// Called by int21() for those functions only.
void console_int21(Regs& r);

}  // namespace lv::dos
