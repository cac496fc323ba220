#pragma once
// Internal to platform/user: how MessageBox shows a box and obtains its answer.
#include "platform/user/message_box.h"

namespace lv::user {

// What choose_message_box_answer gives when a person answers the box on the screen.
inline constexpr int PERSON_ANSWERS = -1;
// The answer the script, the responder or the default button gives `box`; PERSON_ANSWERS for
// interactive boxes.
int choose_message_box_answer(const MessageBoxRecord& box);
// Shows `box` (as a window while a windowing session runs) and returns the button chosen.
int run_message_box(const MessageBoxRecord& box);

}  // namespace lv::user
