#pragma once
// Tasks of the simulated Windows. Windows 2.x multitasks cooperatively: every program is a
// task with its own message queue, and a task gives up the processor only where it waits for
// a message (GetMessage, PeekMessage, modal loops, message boxes) or calls Yield.
//
// Here every task but one runs on a thread of its own, and a baton makes sure that exactly
// one of them runs at any moment, so the USER and library state needs no locks. The thread
// that drives the session (a test, a demo) is the "driving task": it starts the others, feeds
// input and lets them run with run_until_idle(); its own modal loops (a dialog opened straight
// from a test) take their input from the script queue below.
#include <functional>
#include <stdexcept>
#include <string>

#include "platform/win_types.h"

// The task that is running.
HTASK GetCurrentTask();
// Lets the other tasks that have work run once, then returns.
void Yield();

namespace lv::user {

// Thrown on the driving task when one of its modal loops waits for input that no task and no
// script step will ever give.
struct ScriptEnded : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// Makes a task that runs `main` the first time the scheduler gives it the processor (the
// next run_until_idle or yield of another task). Its result is the task's exit code; its
// windows are destroyed when it ends. An exception that leaves `main` is passed on to the
// driving task by run_until_idle.
HTASK start_task(const std::string& name, std::function<int()> main);
// From the driving task: runs the other tasks until every one waits for a message with
// nothing to retrieve, or has ended. Rethrows the first exception a task ended with.
void run_until_idle();
// The driving task's handle (always 1).
HTASK driving_task();
bool task_running(HTASK task);  // started and not ended
int task_exit_code(HTASK task);
std::string task_name(HTASK task);

// Queues a step for the driving task's modal loops: when such a loop (DialogBox, a menu,
// GetMessage on the driving task) waits and no other task has work, it runs the next step.
void queue_script_step(std::function<void()> step);
size_t pending_script_steps();

}  // namespace lv::user
