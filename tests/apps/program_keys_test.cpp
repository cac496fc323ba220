// A program of the application list started by its key typed in a client, through the
// keystroke hook and LVRUNASPREFERENCES in the client's own task, as a person would do it.
#include <gtest/gtest.h>

#include <filesystem>

#include "apps/run_programs.h"
#include "core/config/resource_config.h"
#include "keyboard/key_lists.h"
#include "platform/kernel/module.h"
#include "platform/user/program_tasks.h"
#include "platform/user/window.h"
#include "tests/support/test_clients.h"

namespace {

namespace fs = std::filesystem;
using lv::user::ALT;
using lv::user::CTRL;

constexpr BYTE SCAN_C = 46;
constexpr WORD APPLICATION_TEXT = 1;

TEST(ProgramKeys, KeyStartsTheProgramOnceAndThenBringsItForward) {
    lv::test::KeyboardSession session("ProgramKeys");
    fs::copy_file(fs::path(LV_TEST_PROGRAMS) / "CLOCK.EXE", session.library().c_root() / "WINDOWS" / "CLOCK.EXE");
    auto& text = session.start_client(APPLICATION_TEXT);
    lv::core::library_option_bytes()[OPTION_RUN] = 0;  // return to the active application
    const BYTE keys[] = {1, SCAN_C, 0x18};             // Ctrl+Alt+C
    ASSERT_EQ(ADDKEYENTRY(0, 0, "C:\\WINDOWS\\CLOCK.EXE", sizeof keys, keys), 1);

    session.press(text, SCAN_C, CTRL | ALT);
    auto started = lv::user::running_program_tasks();
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].path, "C:\\WINDOWS\\CLOCK.EXE");
    EXPECT_EQ(GetActiveWindow(), started[0].window);

    session.focus(text);
    ASSERT_NE(GetActiveWindow(), started[0].window);
    session.press(text, SCAN_C, CTRL | ALT);
    EXPECT_EQ(lv::user::running_program_tasks().size(), 1u) << "the running copy is brought forward";
    EXPECT_EQ(GetActiveWindow(), started[0].window);
    EXPECT_EQ(GetModuleUsage(GetModuleHandle("CLOCK")), 1);
    lv::user::remove_program_loader();
}

}  // namespace
