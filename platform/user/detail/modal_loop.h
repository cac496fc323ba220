#pragma once
// Private to platform/user: the input side of the system's own modal loops (menu tracking, the
// drag of a scroll-bar thumb), which take the mouse and keyboard for themselves but keep the
// task's windows painted meanwhile, as a closing pop-up uncovers them.
#include "platform/user/detail/user_state.h"

namespace lv::user::detail {

// Waits until the task has input for it or a window to paint. Input comes first: it is
// removed into *msg (stamped, and seen by the WH_GETMESSAGE hooks) and true returned. Else one
// window of the task is painted (WM_PAINT sent) and false returned: call again.
bool next_modal_input(Task& self, MSG* msg, const char* where);

}  // namespace lv::user::detail
