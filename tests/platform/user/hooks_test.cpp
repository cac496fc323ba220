#include "tests/platform/user/user_fixture.h"

#include <tuple>

#include "platform/user/hooks.h"
#include "platform/user/message_box.h"

namespace {

// Hook procedures that log their calls and pass on (or not).
std::vector<std::string>& calls() {
    static std::vector<std::string> c;
    return c;
}
FARPROC g_next_a = nullptr, g_next_b = nullptr;

LRESULT hook_a(INT16 code, WPARAM wParam, LPARAM lParam) {
    calls().push_back("a");
    return DefHookProc(code, wParam, lParam, &g_next_a);
}
LRESULT hook_b(INT16 code, WPARAM wParam, LPARAM lParam) {
    calls().push_back("b");
    // b changes the message for everyone after it: the window gets WM_USER + 9 instead.
    auto* m = reinterpret_cast<MSG*>(lParam);
    if (m->message == WM_USER)
        m->message = WM_USER + 9;
    return DefHookProc(code, wParam, lParam, &g_next_b);
}
LRESULT hook_c(INT16, WPARAM, LPARAM) {
    calls().push_back("c");
    return 7;  // does not pass on
}
LRESULT unhooking(INT16 code, WPARAM wParam, LPARAM lParam) {
    calls().push_back("u");
    UnhookWindowsHook(WH_GETMESSAGE, reinterpret_cast<FARPROC>(unhooking));
    return DefHookProc(code, wParam, lParam, nullptr);
}

class HooksTest : public lv::test::UserTest {
protected:
    void SetUp() override {
        UserTest::SetUp();
        calls().clear();
    }
};

TEST_F(HooksTest, ChainRunsNewestFirstAndEachPassesOn) {
    EXPECT_EQ(SetWindowsHook(WH_GETMESSAGE, reinterpret_cast<FARPROC>(hook_c)), nullptr) << "first hook: nothing before it";
    g_next_b = SetWindowsHook(WH_GETMESSAGE, reinterpret_cast<FARPROC>(hook_b));
    g_next_a = SetWindowsHook(WH_GETMESSAGE, reinterpret_cast<FARPROC>(hook_a));
    EXPECT_EQ(g_next_b, reinterpret_cast<FARPROC>(hook_c));
    EXPECT_EQ(g_next_a, reinterpret_cast<FARPROC>(hook_b));
    HWND w = make_window(0, 0, 40, 40);
    pump();
    calls().clear();
    lv::test::received().clear();
    PostMessage(w, WM_USER, 0, 0);
    MSG m;
    ASSERT_TRUE(GetMessage(&m, 0, 0, 0));
    EXPECT_EQ(calls(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(m.message, WM_USER + 9) << "a hook may change the message its window gets";
    EXPECT_EQ(lv::user::call_hooks(WH_GETMESSAGE, HC_ACTION, 0, reinterpret_cast<LPARAM>(&m)), 7)
        << "the answer comes back down the chain";
}

TEST_F(HooksTest, UnhookingInTheMiddleKeepsTheChain) {
    SetWindowsHook(WH_GETMESSAGE, reinterpret_cast<FARPROC>(hook_c));
    g_next_b = SetWindowsHook(WH_GETMESSAGE, reinterpret_cast<FARPROC>(hook_b));
    g_next_a = SetWindowsHook(WH_GETMESSAGE, reinterpret_cast<FARPROC>(hook_a));
    ASSERT_TRUE(UnhookWindowsHook(WH_GETMESSAGE, reinterpret_cast<FARPROC>(hook_b)));
    EXPECT_FALSE(UnhookWindowsHook(WH_GETMESSAGE, reinterpret_cast<FARPROC>(hook_b))) << "already gone";
    MSG m{};
    lv::user::call_hooks(WH_GETMESSAGE, HC_ACTION, 0, reinterpret_cast<LPARAM>(&m));
    EXPECT_EQ(calls(), (std::vector<std::string>{"a", "c"})) << "a's saved 'next' (b) is stale; the chain skips it";

    // A hook that takes itself out while it runs still passes the message on.
    calls().clear();
    SetWindowsHook(WH_GETMESSAGE, reinterpret_cast<FARPROC>(unhooking));
    lv::user::call_hooks(WH_GETMESSAGE, HC_ACTION, 0, reinterpret_cast<LPARAM>(&m));
    EXPECT_EQ(calls(), (std::vector<std::string>{"u", "a", "c"}));
    EXPECT_EQ(lv::user::hook_count(WH_GETMESSAGE), 2u);
}

TEST_F(HooksTest, GetMessageHookSeesEveryTasksMessages) {
    g_next_a = SetWindowsHook(WH_GETMESSAGE, reinterpret_cast<FARPROC>(hook_a));
    HWND other = 0;
    lv::user::start_task("other", [&] {
        other = make_window(50, 50, 40, 40);
        MSG m;
        while (GetMessage(&m, 0, 0, 0))
            DispatchMessage(&m);
        return 0;
    });
    lv::user::run_until_idle();
    calls().clear();
    PostMessage(other, WM_USER, 0, 0);
    lv::user::run_until_idle();
    EXPECT_EQ(calls(), (std::vector<std::string>{"a"})) << "the hook ran in the other task";
    EXPECT_EQ(SetWindowsHook(99, reinterpret_cast<FARPROC>(hook_a)), nullptr) << "unknown hook kind";
}

// What the system message filter saw while message boxes were up: code, message, wParam.
std::vector<std::tuple<INT16, WORD, WPARAM>>& filtered() {
    static std::vector<std::tuple<INT16, WORD, WPARAM>> f;
    return f;
}
bool g_keep_back = false;
LRESULT box_filter(INT16 code, WPARAM, LPARAM lParam) {
    auto* m = reinterpret_cast<MSG*>(lParam);
    filtered().emplace_back(code, m->message, m->wParam);
    return g_keep_back ? 1 : 0;
}

TEST_F(HooksTest, MessageBoxesRunTheirPressThroughTheSystemMessageFilter) {
    filtered().clear();
    g_keep_back = false;
    SetWindowsHook(WH_SYSMSGFILTER, reinterpret_cast<FARPROC>(box_filter));
    lv::user::script_message_box_answers({IDNO});
    EXPECT_EQ(MessageBox(0, "Save the changes?", "Test", MB_YESNO | MB_ICONQUESTION), IDNO);
    ASSERT_FALSE(filtered().empty());
    EXPECT_EQ(filtered().back(), std::make_tuple(MSGF_MESSAGEBOX, WORD{WM_COMMAND}, WPARAM{IDNO}));

    // A filter that keeps the press back cannot hang the box: it still answers.
    filtered().clear();
    g_keep_back = true;
    lv::user::script_message_box_answers({IDCANCEL});
    EXPECT_EQ(MessageBox(0, "Go on?", "Test", MB_OKCANCEL), IDCANCEL);
    EXPECT_EQ(filtered().size(), 1u);
    UnhookWindowsHook(WH_SYSMSGFILTER, reinterpret_cast<FARPROC>(box_filter));
}

}  // namespace
