#pragma once
// Private to platform/user: the system queue of keyboard and mouse events.
#include <functional>

#include "platform/user/detail/user_state.h"

namespace lv::user::detail {

// True when the event at the head of the system queue is for a window of `task`.
bool input_waiting_for(const Task& task);
// Turns the head event into a message for `task` (WM_KEYDOWN, WM_LBUTTONDOWN, ...) when it is
// for one of its windows; with `remove` the event leaves the queue and the keyboard state
// follows it. Events for no window (no focus, a disabled window) are dropped on the way.
bool take_input(Task& task, MSG* msg, bool remove);
void reset_input();
// True while the last input event retrieved is a release of Alt that followed its press with
// no other key pressed and no button pressed in between (Alt tapped alone).
bool alt_released_alone();
// Forgets a held or tapped Alt, so that its release counts as no tap (a menu that Alt closed).
void forget_alt_press();
// A left-button release whose screen point is asked for when it reaches the head of the queue
// (a menu item that shows only once its pop-up opened).
void queue_deferred_release(std::function<POINT()> where);

}  // namespace lv::user::detail
