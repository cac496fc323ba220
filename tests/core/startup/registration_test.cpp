#include "core/startup/registration.h"

#include <gtest/gtest.h>

#include <functional>

#include "core/library_instance.h"
#include "core/message_index.h"
#include "platform/kernel/local_heap.h"
#include "platform/kernel/module.h"
#include "platform/user/hooks.h"
#include "platform/user/menu.h"
#include "platform/user/message_box.h"
#include "platform/user/message_queue.h"
#include "platform/user/window.h"
#include "tests/support/windows_harness.h"

namespace {

class RegistrationTest : public ::testing::Test {
protected:
    void SetUp() override {
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        windows = std::make_unique<lv::test::WindowsHarness>(std::string("registration.") + info->name());
    }
    void TearDown() override { windows.reset(); }

    // WM_USER messages a window got, with their wParam (the logo box).
    std::vector<WPARAM> logo_posts(HWND hwnd) {
        windows->pump();
        std::vector<WPARAM> out;
        for (auto& m : windows->received(WM_USER))
            if (m.hwnd == hwnd)
                out.push_back(m.wParam);
        return out;
    }

    std::unique_ptr<lv::test::WindowsHarness> windows;
};

TEST_F(RegistrationTest, FirstRegistrationStepsRunOncePerStartOfTheLibrary) {
    HWND file = windows->make_client_window("FILE");
    HWND text = windows->make_client_window("TEXT", 60, 60);

    ASSERT_EQ(LVREGISTERWINDOW(0, file), 1);
    EXPECT_EQ(lv::core::first_registration_count(), 1);
    EXPECT_EQ(lv::user::hook_count(WH_GETMESSAGE), 1u);
    HWND logo = lv::core::last_logo_box();
    ASSERT_NE(logo, 0);
    EXPECT_EQ(lv::user::window_class(logo), "#32770");
    EXPECT_EQ(logo_posts(file), std::vector<WPARAM>{logo}) << "the logo box comes to the client with WM_USER";
    EXPECT_NE(GetMenu(file), 0) << "the client's menu bar is built";
    // The five messages are registered with Windows and the library can look them up.
    EXPECT_EQ(LVGETLORVANEMESSAGEORINDEX(1, 1), RegisterWindowMessage("WM_LORVANE_INSTRUCTION"));
    EXPECT_EQ(LVGETLORVANEMESSAGEORINDEX(1, 5), RegisterWindowMessage("WM_LORVANE_OPEN"));
    WNDCLASS wc;
    ASSERT_TRUE(GetClassInfo(lv_library_instance(), "LvWait", &wc));
    EXPECT_EQ(wc.cbWndExtra, 8);
    EXPECT_EQ(wc.hInstance, lv_library_instance());

    ASSERT_EQ(LVREGISTERWINDOW(1, text), 1);
    EXPECT_EQ(lv::core::first_registration_count(), 1) << "a second client repeats no start-up step";
    EXPECT_EQ(lv::user::hook_count(WH_GETMESSAGE), 1u) << "one hook for all clients";
    EXPECT_TRUE(logo_posts(text).empty());
    auto clients = lv::core::registered_clients();
    ASSERT_EQ(clients.size(), 2u);
    EXPECT_EQ(clients[0].window, file);
    EXPECT_EQ(clients[1].window, text);

    EXPECT_EQ(LVUNREGISTERWINDOW(file), 1);
    EXPECT_EQ(lv::user::hook_count(WH_GETMESSAGE), 1u) << "TEXT is still registered";
    EXPECT_EQ(LVUNREGISTERWINDOW(text), 1);
    EXPECT_EQ(lv::user::hook_count(WH_GETMESSAGE), 0u) << "the last client takes the hook away";
    EXPECT_EQ(LVUNREGISTERWINDOW(text), 0) << "unregistering twice";

    windows->clear_received();
    ASSERT_EQ(LVREGISTERWINDOW(1, text), 1);
    EXPECT_EQ(lv::core::first_registration_count(), 2) << "after all left, TEXT alone starts the library again";
    EXPECT_EQ(lv::user::hook_count(WH_GETMESSAGE), 1u);
    HWND second_logo = lv::core::last_logo_box();
    EXPECT_NE(second_logo, logo);
    EXPECT_EQ(logo_posts(text), std::vector<WPARAM>{second_logo});
    EXPECT_EQ(lv::kernel::proc_instance_stats().stray_frees, 0u);
}

TEST_F(RegistrationTest, UnknownApplicationFailsButStillGetsTheLogo) {
    HWND w = windows->make_client_window("OTHER");
    EXPECT_EQ(LVREGISTERWINDOW(7, w), 0) << "no command list 997 id 8";
    EXPECT_TRUE(lv::core::registered_clients().empty());
    EXPECT_EQ(logo_posts(w).size(), 1u) << "step 8 runs whether the registration succeeded or not";
    EXPECT_EQ(lv::user::hook_count(WH_GETMESSAGE), 0u);
}

// One registration of `window` with the n-th local allocation failing (0: none), undone
// afterwards; returns its result and whether the fault fired.
std::pair<WORD, bool> register_with_fault(HWND window, WORD number, unsigned n) {
    lv::kernel::local_heap_fail_after(n);
    WORD result = LVREGISTERWINDOW(number, window);
    bool fired = lv::kernel::local_heap_fault_fired();
    lv::kernel::local_heap_fail_after(0);
    return {result, fired};
}

void undo(HWND window, WORD result, bool first) {
    if (result == 1)
        LVUNREGISTERWINDOW(window);
    if (first)
        DestroyWindow(lv::core::last_logo_box());
}

// The number of local allocations a registration makes: the faults fire for every n up to it
// and for none beyond, so a binary search finds it in a few runs.
unsigned allocation_count(HWND window, WORD number, bool first) {
    unsigned low = 0, high = 1024;  // a fault at `high` does not fire; at `low` it does (or low = 0)
    while (high - low > 1) {
        unsigned mid = (low + high) / 2;
        auto [result, fired] = register_with_fault(window, number, mid);
        undo(window, result, first);
        (fired ? low : high) = mid;
    }
    return low;
}

// Runs the registration with the n-th local allocation failing for each n of `tried`. After
// each run the heap is whole; a failed registration told the user and left no client entry,
// and with no client left no hook stays behind. (Steps that carry on without what they could
// not allocate, such as a program's menu picture, may do so silently.)
void run_fault_loop(HWND window, WORD number, const std::vector<unsigned>& tried, size_t clients_before) {
    bool first = clients_before == 0;
    for (unsigned n : tried) {
        SCOPED_TRACE(n);
        lv::user::clear_message_box_log();
        auto [result, fired] = register_with_fault(window, number, n);
        EXPECT_TRUE(fired);
        EXPECT_TRUE(lv::kernel::local_heap_check());
        bool boxed = false;
        for (auto& box : lv::user::message_box_log())
            boxed = boxed || box.text == "Canceled. Not enough memory";
        if (result == 0) {
            EXPECT_TRUE(boxed) << "a registration that fails for memory tells the user";
        }
        EXPECT_EQ(lv::core::registered_clients().size(), clients_before + (result == 1 ? 1 : 0));
        if (result == 1) {
            ASSERT_EQ(LVUNREGISTERWINDOW(window), 1);
        }
        EXPECT_EQ(lv::user::hook_count(WH_GETMESSAGE), first ? 0u : 1u) << "no client left, no hook";
        if (first)
            DestroyWindow(lv::core::last_logo_box());
    }
    auto [result, fired] = register_with_fault(window, number, 0);
    EXPECT_EQ(result, 1) << "and without faults it registers";
    undo(window, result, first);
}

// A first registration allocates through all the start-up steps and each run paints a logo
// box and message boxes, so the runs sample the first allocations, every 16th and the last
// eight, where the client entry is made after the hook is installed.
TEST_F(RegistrationTest, RunningOutOfLocalMemoryInTheFirstRegistration) {
    HWND file = windows->make_client_window("FILE");
    unsigned count = allocation_count(file, 0, true);
    ASSERT_GT(count, 8u);
    std::vector<unsigned> tried;
    for (unsigned n = 1; n <= count; ++n)
        if (n <= 3 || n % 16 == 0 || n + 8 > count)
            tried.push_back(n);
    run_fault_loop(file, 0, tried, 0);
}

// A later registration allocates only for its own lists, menu and entry: every allocation is tried.
TEST_F(RegistrationTest, RunningOutOfLocalMemoryInALaterRegistration) {
    HWND file = windows->make_client_window("FILE");
    HWND text = windows->make_client_window("TEXT", 60, 60);
    ASSERT_EQ(LVREGISTERWINDOW(0, file), 1);
    unsigned count = allocation_count(text, 1, false);
    ASSERT_GT(count, 0u);
    std::vector<unsigned> tried;
    for (unsigned n = 1; n <= count; ++n)
        tried.push_back(n);
    run_fault_loop(text, 1, tried, 1);
}

TEST_F(RegistrationTest, QuitAsksTheUserThenEveryShownWindow) {
    HWND file = windows->make_client_window("FILE");
    HWND refuser = windows->make_client_window("EDITOR", 100, 100);
    HWND popup = CreateWindow("HarnessClient", "popup", WS_POPUP | WS_VISIBLE, 0, 0, 20, 20, 0, 0, 0, nullptr);
    lv::test::WindowsHarness::set_query_end_session_answer(refuser, 0);

    // The user cancels: nobody is asked.
    lv::user::script_message_box_answers({IDCANCEL});
    EXPECT_EQ(LVQUIT(file), 0);
    ASSERT_EQ(lv::user::message_box_log().size(), 1u);
    const auto& box = lv::user::message_box_log()[0];
    EXPECT_EQ(box.text, "Do you want to end this session?");
    EXPECT_EQ(box.caption, "Lorvane");
    EXPECT_EQ(box.style, 0x1031);
    EXPECT_TRUE(windows->received(WM_QUERYENDSESSION).empty());
    // A box that could not be made (0) is no consent either.
    lv::user::script_message_box_answers({0});
    EXPECT_EQ(LVQUIT(file), 0);
    EXPECT_TRUE(windows->received(WM_QUERYENDSESSION).empty());
    EXPECT_FALSE(lv::kernel::session_end().ended);

    // A window refuses: the session goes on, and nobody hears WM_ENDSESSION.
    EXPECT_EQ(LVQUIT(file), 0);
    EXPECT_FALSE(lv::kernel::session_end().ended);
    EXPECT_FALSE(windows->received(WM_QUERYENDSESSION).empty());
    EXPECT_TRUE(windows->received(WM_ENDSESSION).empty());
    for (auto& m : windows->received(WM_QUERYENDSESSION))
        EXPECT_NE(m.hwnd, popup) << "pop-ups are not asked";

    // Nobody refuses: every shown window hears the end, then Windows ends.
    lv::test::WindowsHarness::set_query_end_session_answer(refuser, 1);
    windows->clear_received();
    EXPECT_EQ(LVQUIT(file), 1);
    EXPECT_TRUE(lv::kernel::session_end().ended);
    EXPECT_EQ(lv::kernel::session_end().code, 0);
    auto ends = windows->received(WM_ENDSESSION);
    ASSERT_EQ(ends.size(), 2u);
    for (auto& m : ends) {
        EXPECT_NE(m.wParam, 0) << "the session is ending";
        EXPECT_NE(m.hwnd, popup);
    }
}

TEST_F(RegistrationTest, SendMessageCallbackSkipsHiddenAndPopUpWindows) {
    HWND shown = windows->make_client_window("shown");
    HWND popup = CreateWindow("HarnessClient", "popup", WS_POPUP | WS_VISIBLE, 0, 0, 20, 20, 0, 0, 0, nullptr);
    HWND hidden = CreateWindow("HarnessClient", "hidden", WS_OVERLAPPED, 0, 0, 20, 20, 0, 0, 0, nullptr);
    HWND iconic = windows->make_client_window("iconic");
    ShowWindow(iconic, SW_SHOWMINIMIZED);
    ShowWindow(popup, SW_SHOWMINIMIZED);
    ShowWindow(popup, SW_SHOWNORMAL);  // a shown pop-up again
    for (HWND h : {shown, popup, hidden, iconic})
        lv::test::WindowsHarness::set_query_end_session_answer(h, 0);
    const LPARAM query = static_cast<LPARAM>(MAKELONG(0, WM_QUERYENDSESSION));
    struct Case {
        const char* name;
        HWND window;
        BOOL answer;
    };
    const Case cases[] = {{"shown overlapped: asked", shown, 0},
                          {"pop-up: skipped", popup, 1},
                          {"hidden: skipped", hidden, 1},
                          {"minimised: asked", iconic, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LVSENDMESSAGE(c.window, query), c.answer);
    }
}

}  // namespace
