/*
 * Checks that message hooks run as a chain, newest first, across tasks and around message boxes,
 * and that interactive message boxes answer to keys and clicks. The hook procedures note their
 * names in a shared log and pass on through the pointer saved when they were installed, so the
 * tests read the order of the chain from that log. A box in interactive mode blocks its caller;
 * those tests start it in a task of its own, run until everything is idle, then press keys or
 * click and run again.
 */
#include "tests/platform/user/user_fixture.h"

#include <tuple>

#include "platform/user/hooks.h"
#include "platform/user/message_box.h"

namespace {

// Hook procedures that log their calls and pass on (or not).
std::vector<std::string>& calls() {
    // Shared by the hook procedures, which are plain functions and cannot reach a test's locals.
    static std::vector<std::string> c;
    return c;
}
// What SetWindowsHook returned for each hook, the procedure installed before it. DefHookProc takes
// the address of the variable, so it must outlive the hook; a test that installs a hook sets its
// variable anew.
FARPROC g_next_a = nullptr, g_next_b = nullptr;

LRESULT hook_a(INT16 code, WPARAM wParam, LPARAM lParam) {
    calls().push_back("a");
    return DefHookProc(code, wParam, lParam, &g_next_a);
}
LRESULT hook_b(INT16 code, WPARAM wParam, LPARAM lParam) {
    calls().push_back("b");
    // b changes the message for everyone after it: the window gets WM_USER + 9 instead.
    auto* m = reinterpret_cast<MSG*>(lParam);
    // lParam points to the caller's own MSG, so the change is seen by the later hooks and by
    // whoever called GetMessage.
    if (m->message == WM_USER)
        m->message = WM_USER + 9;
    return DefHookProc(code, wParam, lParam, &g_next_b);
}
LRESULT hook_c(INT16, WPARAM, LPARAM) {
    calls().push_back("c");
    // A value the other hooks do not produce themselves, so finding it at the top of the chain
    // shows that it was handed back through each of them.
    return 7;  // does not pass on
}
LRESULT unhooking(INT16 code, WPARAM wParam, LPARAM lParam) {
    calls().push_back("u");
    // Removes itself before passing on and has no saved next procedure to offer, so the chain must
    // find the rest without its help.
    UnhookWindowsHook(WH_GETMESSAGE, reinterpret_cast<FARPROC>(unhooking));
    return DefHookProc(code, wParam, lParam, nullptr);
}

class HooksTest : public lv::test::UserTest {
protected:
    void SetUp() override {
        UserTest::SetUp();
        // Hooks of the previous test may have left entries behind.
        calls().clear();
    }
};

TEST_F(HooksTest, ChainRunsNewestFirstAndEachPassesOn) {
    // Installed in the order c, b, a, so a is the newest and runs first. c goes in first because
    // it does not pass on and would cut off whatever stood behind it.
    EXPECT_EQ(SetWindowsHook(WH_GETMESSAGE, reinterpret_cast<FARPROC>(hook_c)), nullptr)
        << "first hook: nothing before it";
    g_next_b = SetWindowsHook(WH_GETMESSAGE, reinterpret_cast<FARPROC>(hook_b));
    g_next_a = SetWindowsHook(WH_GETMESSAGE, reinterpret_cast<FARPROC>(hook_a));
    EXPECT_EQ(g_next_b, reinterpret_cast<FARPROC>(hook_c));
    EXPECT_EQ(g_next_a, reinterpret_cast<FARPROC>(hook_b));
    HWND w = make_window(0, 0, 40, 40);
    // Handles the messages left from making the window. They run through the hooks too, so both
    // logs are emptied afterwards.
    pump();
    calls().clear();
    lv::test::received().clear();
    PostMessage(w, WM_USER, 0, 0);
    MSG m;
    ASSERT_TRUE(GetMessage(&m, 0, 0, 0));
    EXPECT_EQ(calls(), (std::vector<std::string>{"a", "b", "c"}));
    EXPECT_EQ(m.message, WM_USER + 9) << "a hook may change the message its window gets";
    // Calls the chain directly to see its answer: c's 7 has to come back through b and a.
    EXPECT_EQ(lv::user::call_hooks(WH_GETMESSAGE, HC_ACTION, 0, reinterpret_cast<LPARAM>(&m)), 7)
        << "the answer comes back down the chain";
}

TEST_F(HooksTest, UnhookingInTheMiddleKeepsTheChain) {
    SetWindowsHook(WH_GETMESSAGE, reinterpret_cast<FARPROC>(hook_c));
    g_next_b = SetWindowsHook(WH_GETMESSAGE, reinterpret_cast<FARPROC>(hook_b));
    g_next_a = SetWindowsHook(WH_GETMESSAGE, reinterpret_cast<FARPROC>(hook_a));
    // Takes out the middle hook while a still holds a pointer to it in `g_next_a`.
    ASSERT_TRUE(UnhookWindowsHook(WH_GETMESSAGE, reinterpret_cast<FARPROC>(hook_b)));
    EXPECT_FALSE(UnhookWindowsHook(WH_GETMESSAGE, reinterpret_cast<FARPROC>(hook_b))) << "already gone";
    // Zeroed, since the hooks are called directly here and no GetMessage fills it in.
    MSG m{};
    lv::user::call_hooks(WH_GETMESSAGE, HC_ACTION, 0, reinterpret_cast<LPARAM>(&m));
    EXPECT_EQ(calls(), (std::vector<std::string>{"a", "c"})) << "a's saved 'next' (b) is stale; the chain skips it";

    // A hook that takes itself out while it runs still passes the message on.
    calls().clear();
    // Installed on top of a and c, so it runs first and removes itself in mid-call. That leaves
    // the two older hooks counted below.
    SetWindowsHook(WH_GETMESSAGE, reinterpret_cast<FARPROC>(unhooking));
    lv::user::call_hooks(WH_GETMESSAGE, HC_ACTION, 0, reinterpret_cast<LPARAM>(&m));
    EXPECT_EQ(calls(), (std::vector<std::string>{"u", "a", "c"}));
    EXPECT_EQ(lv::user::hook_count(WH_GETMESSAGE), 2u);
}

TEST_F(HooksTest, GetMessageHookSeesEveryTasksMessages) {
    g_next_a = SetWindowsHook(WH_GETMESSAGE, reinterpret_cast<FARPROC>(hook_a));
    HWND other = 0;
    // The lambda captures by reference: the task stores its window handle in `other`, where the
    // test picks it up.
    lv::user::start_task("other", [&] {
        other = make_window(50, 50, 40, 40);
        MSG m;
        while (GetMessage(&m, 0, 0, 0))
            DispatchMessage(&m);
        return 0;
    });
    // Lets the task make its window and settle in GetMessage. Before this `other` is still 0 and
    // there is nowhere to post to.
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
    // Nonzero tells the system that the filter has dealt with the message, zero lets it go on.
    return g_keep_back ? 1 : 0;
}

TEST_F(HooksTest, MessageBoxesRunTheirPressThroughTheSystemMessageFilter) {
    filtered().clear();
    g_keep_back = false;
    SetWindowsHook(WH_SYSMSGFILTER, reinterpret_cast<FARPROC>(box_filter));
    // The answer has to be in place before the call, which would otherwise have nothing to return.
    lv::user::script_message_box_answers({IDNO});
    EXPECT_EQ(MessageBox(0, "Save the changes?", "Test", MB_YESNO | MB_ICONQUESTION), IDNO);
    ASSERT_FALSE(filtered().empty());
    // Only the last entry is compared, as the press that closes the box comes at the end.
    EXPECT_EQ(filtered().back(), std::make_tuple(MSGF_MESSAGEBOX, WORD{WM_COMMAND}, WPARAM{IDNO}));

    // A filter that keeps the press back cannot hang the box: it still answers.
    filtered().clear();
    g_keep_back = true;
    lv::user::script_message_box_answers({IDCANCEL});
    EXPECT_EQ(MessageBox(0, "Go on?", "Test", MB_OKCANCEL), IDCANCEL);
    // Exactly one entry: the press is offered to the filter once and not repeated when it is kept
    // back.
    EXPECT_EQ(filtered().size(), 1u);
    UnhookWindowsHook(WH_SYSMSGFILTER, reinterpret_cast<FARPROC>(box_filter));
}

}  // namespace

// A person answers an interactive box: its loop waits for a key or click, runs in the task that
// asked, and the owner takes no input while it is up.
struct BoxCase {
    // Becomes part of the test's name, so it must be unique and made of letters, digits and
    // underscores only.
    const char* name;
    WORD style;
    std::vector<std::pair<BYTE, unsigned>> keys;  // scan code, modifiers
    int answer;
};

// Takes the set-up from HooksTest and adds only the parameter, which is why the interface without
// a fixture of its own is used.
class InteractiveBoxTest : public HooksTest, public ::testing::WithParamInterface<BoxCase> {};

TEST_P(InteractiveBoxTest, WaitsForThePersonsPress) {
    const BoxCase& c = GetParam();
    lv::user::set_message_boxes_interactive(true);
    // Not the id of a button, so it stands for a box that has not answered yet.
    int answer = -1;
    bool owner_enabled_meanwhile = true, owner_enabled_after = false;
    HWND owner = 0;
    // MessageBox does not return until someone answers. In a task of its own it blocks only that
    // task, and the test goes on once everything is idle. The locals are captured by reference and
    // hold the task's findings.
    HTASK task = lv::user::start_task("asker", [&] {
        owner = make_window(10, 10, 200, 100, WS_OVERLAPPEDWINDOW | WS_VISIBLE);
        answer = MessageBox(owner, "Save the changes?", "Test", c.style);
        owner_enabled_after = IsWindowEnabled(owner);
        return 0;
    });
    lv::user::run_until_idle();
    ASSERT_EQ(answer, -1) << "the box waits";
    owner_enabled_meanwhile = IsWindowEnabled(owner);
    // Runs to idle after each key, so the box has dealt with one before the next arrives. In the
    // case without a Cancel button, Esc must leave the box open for the N that follows.
    for (auto [scan, modifiers] : c.keys) {
        lv::user::press_key(scan, modifiers);
        lv::user::run_until_idle();
    }
    EXPECT_EQ(answer, c.answer);
    EXPECT_FALSE(owner_enabled_meanwhile);
    EXPECT_TRUE(owner_enabled_after) << "enabled again";
    // The task returns right after the box, so it must have finished by now.
    EXPECT_FALSE(lv::user::task_running(task));
    ASSERT_EQ(lv::user::message_box_log().size(), 1u);
    EXPECT_EQ(lv::user::message_box_log()[0].answer, c.answer);
}

constexpr BYTE SCAN_N = 49, SCAN_C = 46;
// The buttons stand in the order Yes, No, Cancel with Yes as default. Tab therefore leads to No,
// Shift+Tab wraps round to Cancel, and MB_DEFBUTTON2 makes Enter mean No. With OK alone, Esc
// answers IDOK.
INSTANTIATE_TEST_SUITE_P(
    Keys, InteractiveBoxTest,
    ::testing::Values(BoxCase{"enter_default", MB_YESNOCANCEL, {{SCAN_ENTER, 0}}, IDYES},
                      BoxCase{"enter_second_default", MB_YESNOCANCEL | MB_DEFBUTTON2, {{SCAN_ENTER, 0}}, IDNO},
                      BoxCase{"escape_cancels", MB_YESNOCANCEL, {{SCAN_ESCAPE, 0}}, IDCANCEL},
                      BoxCase{"escape_only_button", MB_OK, {{SCAN_ESCAPE, 0}}, IDOK},
                      BoxCase{"escape_without_cancel", MB_YESNO, {{SCAN_ESCAPE, 0}, {SCAN_N, 0}}, IDNO},
                      BoxCase{"tab_then_space", MB_YESNOCANCEL, {{SCAN_TAB, 0}, {SCAN_SPACE, 0}}, IDNO},
                      BoxCase{
                          "shift_tab_wraps", MB_YESNOCANCEL, {{SCAN_TAB, lv::user::SHIFT}, {SCAN_ENTER, 0}}, IDCANCEL},
                      BoxCase{"first_letter", MB_YESNOCANCEL, {{SCAN_C, 0}}, IDCANCEL}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HooksTest, InteractiveBoxTakesAClickOnAButton) {
    lv::user::set_message_boxes_interactive(true);
    int answer = -1;
    lv::user::start_task("asker", [&] {
        answer = MessageBox(0, "Go on?", "Test", MB_OKCANCEL);
        return 0;
    });
    lv::user::run_until_idle();
    HWND box = 0;
    // The box's handle is not returned anywhere, so it is looked up by its caption. The callback
    // captures nothing, as it has to convert to a plain function pointer; the address of `box`
    // travels in the LPARAM instead. Returning 1 keeps the enumeration going.
    EnumWindows(
        [](HWND w, LPARAM out) -> BOOL {
            char text[16] = {};
            GetWindowText(w, text, sizeof text);
            if (std::string(text) == "Test")
                *reinterpret_cast<HWND*>(out) = w;
            return 1;
        },
        reinterpret_cast<LPARAM>(&box));
    ASSERT_NE(box, 0);
    // The buttons carry their answers as control ids, so the Cancel button is found under
    // IDCANCEL.
    lv::user::click_window(GetDlgItem(box, IDCANCEL));
    lv::user::run_until_idle();
    EXPECT_EQ(answer, IDCANCEL);
}
