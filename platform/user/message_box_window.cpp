#include "platform/user/message_box_window.h"

namespace lv::user {

int run_message_box(const MessageBoxRecord& box) { return choose_message_box_answer(box); }

}  // namespace lv::user
