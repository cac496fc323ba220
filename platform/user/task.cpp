/*
 * Runs the tasks cooperatively, each on its own thread except the driving one, with a baton that
 * lets one of them proceed at a time. A thread passes the baton in switch_to and sleeps on its
 * task's condition variable until it is handed back. Waiting goes through wait_for_work, which
 * tries the next ready task, then the driving task, then the script. When a task ends, task_thread
 * hands the baton on; kill_all_tasks forces that end before a reset.
 */
#include "platform/user/task.h"

#include <mutex>

#include "platform/user/detail/user_state.h"

namespace lv::user {
namespace detail {
namespace {

// Guards the baton hand-over only; the state itself belongs to whoever holds the baton.
std::mutex& baton_mutex() {
    static std::mutex m;
    return m;
}

thread_local Task* t_self = nullptr;  // the task of a task thread; null on the driving thread

// Thrown by switch_to to unwind a killed task's stack. It has no base class, so a handler for
// std::exception in the task's code does not catch it.
struct TaskKilled {};

// Task 1 is made on first use, since the table is empty after a reset. It gets no thread: it
// stands for the thread that drives the session, and starts out holding the baton.
Task& driving() {
    auto& s = state();
    auto& slot = s.tasks[1];
    if (!slot) {
        slot = std::make_unique<Task>();
        slot->id = 1;
        slot->name = "driver";
        slot->state = TaskState::Running;
        slot->has_baton = true;
    }
    return *slot;
}

bool is_ready(const Task& t) {
    switch (t.state) {
    case TaskState::NotStarted: return true;
    case TaskState::Running: return true;  // yielded without waiting
    case TaskState::Waiting: return task_has_work(t);
    case TaskState::Done: return false;
    }
    return false;
}

// The next task after `self` in handle order that is ready to run; null when none is.
Task* next_ready(const Task& self) {
    auto& tasks = state().tasks;
    auto it = tasks.upper_bound(self.id);
    // The search starts behind self and wraps round once, which gives the tasks their turns. With
    // tasks 1 to 4 and self 3 it looks at 4, 1, 2 and 3, skipping 1 (the driver) and 3 (self).
    for (size_t n = 0; n < tasks.size(); ++n, ++it) {
        if (it == tasks.end())
            it = tasks.begin();
        Task& t = *it->second;
        if (&t != &self && t.id != 1 && is_ready(t))
            return &t;
    }
    return nullptr;
}

void give_baton(Task& to) {
    state().current = &to;
    to.has_baton = true;
    to.wake.notify_one();
}

// Hands the baton to `to` and sleeps until someone hands it back to `self`.
void switch_to(Task& self, Task& to) {
    // The lock is held from giving up the baton until the wait begins, so a quick hand-back cannot
    // be missed. The predicate also covers spurious wake-ups.
    std::unique_lock lock(baton_mutex());
    self.has_baton = false;
    give_baton(to);
    self.wake.wait(lock, [&] { return self.has_baton; });
    state().current = &self;
    if (self.killed)
        throw TaskKilled{};
}

void task_thread(Task* task) {
    t_self = task;
    {
        std::unique_lock lock(baton_mutex());
        // The thread exists from start_task on, but sleeps here until it is first scheduled. A
        // task killed before that never runs its main.
        task->wake.wait(lock, [&] { return task->has_baton; });
    }
    state().current = task;
    if (!task->killed) {
        task->state = TaskState::Running;
        try {
            task->exit_code = task->main();
        } catch (const TaskKilled&) {
        } catch (...) {
            task->error = std::current_exception();
        }
    }
    // A task that ended by itself destroys its windows while it still holds the baton, because
    // that sends messages and changes shared state. An exception from main is kept in preference
    // to one thrown here.
    if (!task->killed) {
        try {
            destroy_task_windows(task->id);
        } catch (...) {
            if (!task->error)
                task->error = std::current_exception();
        }
    }
    task->state = TaskState::Done;
    std::unique_lock lock(baton_mutex());
    task->has_baton = false;
    // A killed task always returns the baton to the driver, which sleeps in kill_all_tasks waiting
    // for it.
    Task* next = task->killed ? nullptr : next_ready(*task);
    give_baton(next ? *next : driving());
}

}  // namespace

Task& current_task() {
    if (t_self)
        return *t_self;
    return driving();
}

Task* find_task(HTASK id) {
    auto& tasks = state().tasks;
    auto it = tasks.find(id);
    return it == tasks.end() ? nullptr : it->second.get();
}

void wait_for_work(Task& self, const std::function<bool()>& has_work, const char* where) {
    auto& s = state();
    self.state = TaskState::Waiting;
    // The condition is tested again after each switch or script step, as neither promises that
    // this wait is over.
    while (!has_work()) {
        if (Task* next = next_ready(self)) {
            switch_to(self, *next);
            continue;
        }
        if (self.id != 1) {
            switch_to(self, driving());
            continue;
        }
        // The driving task waits and nobody else can give it anything: the script must.
        if (s.script.empty()) {
            self.state = TaskState::Running;
            throw ScriptEnded(std::string("the script ended while ") + where + " waits for input");
        }
        auto step = std::move(s.script.front());
        // The step leaves the queue before it runs, so a step that opens another modal loop finds
        // the next step there and not itself.
        s.script.pop_front();
        step();
    }
    self.state = TaskState::Running;
}

void yield_to_others(Task& self) {
    self.state = TaskState::Running;
    Task* next = next_ready(self);
    if (!next)
        return;
    switch_to(self, *next);
}

// Ends every task thread: each is woken with its killed flag set, unwinds to its top and
// hands the baton back. Used when a session is reset.
void kill_all_tasks() {
    auto& s = state();
    Task& driver = driving();
    for (auto& [id, task] : s.tasks) {
        if (id == 1 || !task->thread.joinable())
            continue;
        task->killed = true;
        // Getting the baton back does not prove that the task has ended, so its state decides
        // whether to wake it again.
        while (task->state != TaskState::Done) {
            std::unique_lock lock(baton_mutex());
            driver.has_baton = false;
            give_baton(*task);
            driver.wake.wait(lock, [&] { return driver.has_baton; });
            s.current = &driver;
        }
        task->thread.join();
    }
}

}  // namespace detail

using namespace detail;

HTASK start_task(const std::string& name, std::function<int()> main) {
    auto& s = state();
    driving();
    auto task = std::make_unique<Task>();
    task->id = s.next_task++;
    task->name = name;
    task->main = std::move(main);
    Task* raw = task.get();
    s.tasks[raw->id] = std::move(task);
    // The task is in the table before its thread starts. The thread keeps the raw pointer, so the
    // Task must outlive it.
    raw->thread = std::thread(task_thread, raw);
    return raw->id;
}

void run_until_idle() {
    Task& self = current_task();
    if (self.id != 1)
        throw std::logic_error("run_until_idle is for the driving task");
    while (Task* next = next_ready(self)) {
        switch_to(self, *next);
        for (auto& [id, task] : state().tasks) {
            if (task->error) {
                auto error = task->error;
                // Cleared before the rethrow, so that a later call does not report the same
                // exception again.
                task->error = nullptr;
                std::rethrow_exception(error);
            }
        }
    }
}

HTASK driving_task() { return 1; }

bool task_running(HTASK id) {
    Task* t = find_task(id);
    return t && t->state != TaskState::Done && t->state != TaskState::NotStarted;
}

int task_exit_code(HTASK id) {
    Task* t = find_task(id);
    return t ? t->exit_code : 0;
}

std::string task_name(HTASK id) {
    Task* t = find_task(id);
    return t ? t->name : std::string();
}

void queue_script_step(std::function<void()> step) { state().script.push_back(std::move(step)); }
size_t pending_script_steps() { return state().script.size(); }

}  // namespace lv::user

HTASK GetCurrentTask() { return lv::user::detail::current_task().id; }

void Yield() {
    auto& self = lv::user::detail::current_task();
    lv::user::detail::yield_to_others(self);
}
