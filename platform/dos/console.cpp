#include "platform/dos/console.h"

namespace lv::dos {

// Until a console is attached the character services answer as a machine with no keyboard
// input waiting and a screen that swallows output.
void console_int21(Regs& r) {
    r.carry = false;
    r.set_al(0);
}

}  // namespace lv::dos
