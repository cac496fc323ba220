/*
 * Drives message queues and tasks from the test body, which acts as one task among others and
 * decides when the rest may run. Posted messages wait until a task fetches them, and paint
 * requests come after them. Key input goes through the same queue, and the key state follows the
 * messages as they are taken out. The fixture's windows record what reaches them, so tests clear
 * that record before the part they measure.
 */
#include "tests/platform/user/user_fixture.h"

namespace {

using lv::test::received;
using lv::test::received_of;

class MessageQueueTest : public lv::test::UserTest {};

TEST_F(MessageQueueTest, PostedMessagesComeInOrderAndPaintComesLast) {
    HWND w = make_window(10, 10, 100, 50);
    pump();  // the first paint
    received().clear();
    // The window is invalidated before anything is posted, so WM_PAINT coming last shows its low
    // priority and not its order of arrival.
    InvalidateRect(w, nullptr, TRUE16);
    PostMessage(w, WM_USER + 1, 1, 0);
    PostMessage(w, WM_USER + 2, 2, 0);
    std::vector<WORD> order;
    MSG m;
    // The loop ends only because dispatching WM_PAINT validates the window; otherwise the paint
    // request would come back on each pass.
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE | PM_NOYIELD)) {
        order.push_back(m.message);
        DispatchMessage(&m);
    }
    EXPECT_EQ(order, (std::vector<WORD>{WM_USER + 1, WM_USER + 2, WM_PAINT}));
    EXPECT_FALSE(PeekMessage(&m, 0, 0, 0, PM_REMOVE | PM_NOYIELD)) << "a validated window asks for no more paint";
    EXPECT_FALSE(PostMessage(0x7777, WM_USER, 0, 0)) << "no such window";
}

TEST_F(MessageQueueTest, TasksRunOnlyWhenTheOthersYield) {
    std::vector<std::string> log;
    HWND target = 0;
    // The task body captures locals by reference, so it has to finish before this test returns;
    // the WM_QUIT below sees to that.
    HTASK t = lv::user::start_task("client", [&] {
        target = make_window(0, 0, 50, 50);
        log.push_back("client created");
        MSG m;
        // GetMessage returns 0 for WM_QUIT, which ends the loop with m still holding that message,
        // so its wParam becomes the exit code.
        while (GetMessage(&m, 0, 0, 0)) {
            if (m.message == WM_USER)
                log.push_back("client got " + std::to_string(m.wParam));
            DispatchMessage(&m);
        }
        log.push_back("client quits");
        return static_cast<int>(m.wParam);
    });
    EXPECT_TRUE(log.empty()) << "a new task waits for the processor";
    lv::user::run_until_idle();
    ASSERT_EQ(log, (std::vector<std::string>{"client created"}));
    EXPECT_EQ(GetWindowTask(target), t);
    PostMessage(target, WM_USER, 7, 0);
    PostMessage(target, WM_USER, 8, 0);
    EXPECT_EQ(log.size(), 1u) << "posting does not switch tasks";
    lv::user::run_until_idle();
    EXPECT_EQ(log, (std::vector<std::string>{"client created", "client got 7", "client got 8"}));
    // Addressed to the task and not to a window; the 3 travels in wParam and comes back as the
    // exit code.
    PostAppMessage(t, WM_QUIT, 3, 0);
    lv::user::run_until_idle();
    EXPECT_FALSE(lv::user::task_running(t));
    EXPECT_EQ(lv::user::task_exit_code(t), 3);
    EXPECT_FALSE(IsWindow(target)) << "an ended task's windows go with it";
}

TEST_F(MessageQueueTest, DrivingTaskWaitingForNothingFailsClearly) {
    MSG m;
    // With an empty queue and no script step left, waiting could never end, so the call throws
    // instead of hanging.
    EXPECT_THROW(GetMessage(&m, 0, 0, 0), lv::user::ScriptEnded);
    bool stepped = false;
    // The step runs from inside GetMessage once the queue is empty. Its message has no window and
    // lands in the queue being waited on, so the same call can return it.
    lv::user::queue_script_step([&] {
        stepped = true;
        PostMessage(0, WM_USER + 5, 0, 0);
    });
    ASSERT_TRUE(GetMessage(&m, 0, 0, 0));
    EXPECT_TRUE(stepped);
    EXPECT_EQ(m.message, WM_USER + 5);
}

TEST_F(MessageQueueTest, TaskExceptionsReachTheDriver) {
    // Starting the task does not run it, so the exception appears in run_until_idle, carried over
    // from the task to its caller.
    lv::user::start_task("faulty", []() -> int { throw std::runtime_error("boom"); });
    EXPECT_THROW(lv::user::run_until_idle(), std::runtime_error);
}

TEST_F(MessageQueueTest, RegisteredMessagesAreSharedByName) {
    WORD a = RegisterWindowMessage("WM_LORVANE_INSTRUCTION");
    WORD b = RegisterWindowMessage("WM_LORVANE_CHAR");
    EXPECT_EQ(a, 0xC000);
    EXPECT_EQ(b, 0xC001);
    // Names are compared without regard to case, so this finds the first id again.
    EXPECT_EQ(RegisterWindowMessage("wm_lorvane_instruction"), a);
    EXPECT_EQ(RegisterWindowMessage(""), 0);
}

TEST_F(MessageQueueTest, KeysBecomeKeyMessagesWithTheScanCodeAndCharacters) {
    HWND w = make_window(0, 0, 50, 50);
    SetFocus(w);
    received().clear();
    lv::user::press_key(30 /* A */, lv::user::SHIFT);
    lv::user::press_key(30, lv::user::ALT);
    lv::user::press_key(30, lv::user::CTRL);
    bool shift_seen_down = false;
    MSG m;
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE | PM_NOYIELD)) {
        // By now all the keys are already released, so a negative state shows that GetKeyState
        // goes by the messages fetched so far. The results are or-ed because the A of Ctrl+A also
        // matches, with Shift up.
        if (m.message == WM_KEYDOWN && m.wParam == 'A')
            shift_seen_down = shift_seen_down || GetKeyState(VK_SHIFT) < 0;
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
    EXPECT_TRUE(shift_seen_down);
    EXPECT_GE(GetKeyState(VK_SHIFT), 0) << "released by the end";
    auto chars = received_of(WM_CHAR);
    ASSERT_EQ(chars.size(), 2u) << "Shift+A and Ctrl+A; Shift, Ctrl and Alt type nothing, Alt+A is a system key";
    EXPECT_EQ(chars[0].wParam, 'A');
    // Ctrl+A types control character 1, the low five bits of 'A' (0x41).
    EXPECT_EQ(chars[1].wParam, 1);
    auto sys = received_of(WM_SYSKEYDOWN);
    ASSERT_FALSE(sys.empty());
    bool alt_a = false;
    // The Alt key sends a WM_SYSKEYDOWN of its own, so the one for A has to be searched for.
    for (auto& r : sys)
        if (r.wParam == 'A') {
            alt_a = true;
            EXPECT_EQ((static_cast<uint32_t>(r.lParam) >> 16) & 0xFF, 30u) << "scan code in bits 16-23";
            EXPECT_TRUE(static_cast<uint32_t>(r.lParam) & (1u << 29)) << "Alt context bit";
        }
    EXPECT_TRUE(alt_a);
    ASSERT_EQ(received_of(WM_SYSCHAR).size(), 1u);
    EXPECT_EQ(received_of(WM_SYSCHAR)[0].wParam, 'a');
}

TEST_F(MessageQueueTest, KeypadAndToggles) {
    HWND w = make_window(0, 0, 50, 50);
    SetFocus(w);
    lv::user::set_toggle(VK_NUMLOCK, true);
    lv::user::key_down(71);  // keypad 7
    MSG m;
    ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE | PM_NOYIELD));
    EXPECT_EQ(m.wParam, VK_NUMPAD7);
    EXPECT_LT(GetKeyState(VK_NUMPAD7), 0);
    lv::user::key_up(71);
    lv::user::press_key(SCAN_CAPSLOCK);
    // Also takes out the keypad release, so that the next PeekMessage finds the new press first.
    pump();
    EXPECT_EQ(GetKeyState(VK_CAPITAL) & 1, 1) << "Caps Lock toggles on its press";
    lv::user::set_toggle(VK_NUMLOCK, false);
    lv::user::key_down(71);
    ASSERT_TRUE(PeekMessage(&m, 0, 0, 0, PM_REMOVE | PM_NOYIELD));
    EXPECT_EQ(m.wParam, VK_HOME);
}

}  // namespace
