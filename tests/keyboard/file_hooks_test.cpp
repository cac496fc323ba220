// "Tile" and "Cascade" in the system menu of every window, reported to the file manager.
#include <gtest/gtest.h>

#include "keyboard/app_records.h"
#include "keyboard/file_hooks.h"
#include "platform/user/hooks.h"
#include "platform/user/menu.h"
#include "platform/user/task.h"
#include "tests/support/test_clients.h"

namespace {

using lv::test::ClientMessage;
using lv::test::Got;
using Messages = std::vector<ClientMessage>;
using lv::keyboard::APPLICATION_FILE;

bool has_item(HWND window, WORD id) { return GetMenuState(GetSystemMenu(window, 0), id, MF_BYCOMMAND) != 0xFFFF; }

TEST(FileHooks, CascadeChosenInAnotherProgramsSystemMenuReachesTheFileManager) {
    lv::test::KeyboardSession session("FileHooks");
    auto& file = session.start_client(APPLICATION_FILE);
    const size_t hooks = lv::user::hook_count(WH_GETMESSAGE);
    LVFILEHOOKS(1, file.window());
    EXPECT_EQ(lv::user::hook_count(WH_GETMESSAGE), hooks + 1);
    EXPECT_EQ(lv::user::hook_count(WH_SYSMSGFILTER), 1u);

    HWND notepad = session.start_other_program("NOTEPAD");
    ASSERT_NE(notepad, 0);
    EXPECT_FALSE(has_item(notepad, SYSMENU_TILE));
    // Alt+Space: the system menu opens, and the hook adds the two items first.
    session.press(file, 57, lv::user::ALT);
    session.press(file, 1);  // Esc closes it again
    EXPECT_TRUE(has_item(notepad, SYSMENU_TILE));
    EXPECT_TRUE(has_item(notepad, SYSMENU_CASCADE));
    char text[32] = {};
    GetMenuString(GetSystemMenu(notepad, 0), SYSMENU_CASCADE, text, sizeof text, MF_BYCOMMAND);
    EXPECT_STREQ(text, "C&ascade");

    // From the keyboard: Alt+Space, Up to the last item (Cascade), Enter. Passing over it
    // reports nothing; choosing it does.
    const int items = GetMenuItemCount(GetSystemMenu(notepad, 0));
    session.press(file, 57, lv::user::ALT);
    lv::user::key_down(72);
    lv::user::key_up(72);
    lv::user::run_until_idle();
    EXPECT_EQ(lv::keyboard::pending_arrange_command(), SYSMENU_CASCADE) << "highlighted";
    EXPECT_TRUE(file.take().empty()) << "only highlighted, not chosen";
    session.press(file, 28);
    EXPECT_EQ(file.take(), (Messages{{Got::Arrange, SYSMENU_CASCADE, 0}}));
    EXPECT_EQ(lv::keyboard::pending_arrange_command(), 0);
    EXPECT_EQ(GetMenuItemCount(GetSystemMenu(notepad, 0)), items) << "the items are added once";

    // Up twice reaches Tile; with the mouse, a press on the system menu box and the release
    // over Tile choose it.
    session.press(file, 57, lv::user::ALT);
    for (int i = 0; i < 2; ++i) {
        lv::user::key_down(72);
        lv::user::key_up(72);
    }
    lv::user::run_until_idle();
    EXPECT_EQ(lv::keyboard::pending_arrange_command(), SYSMENU_TILE);
    lv::user::key_down(72);
    lv::user::key_up(72);
    lv::user::run_until_idle();
    EXPECT_EQ(lv::keyboard::pending_arrange_command(), 0) << "another item is highlighted";
    session.press(file, 1);
    EXPECT_TRUE(file.take().empty()) << "Esc chose nothing";
    ASSERT_TRUE(lv::user::pick_menu_item(notepad, SYSMENU_TILE, true));
    lv::user::run_until_idle();
    EXPECT_EQ(file.take(), (Messages{{Got::Arrange, SYSMENU_TILE, 0}}));

    LVFILEHOOKS(0, 0);
    EXPECT_EQ(lv::user::hook_count(WH_GETMESSAGE), hooks);
    EXPECT_EQ(lv::user::hook_count(WH_SYSMSGFILTER), 0u);
    session.press(file, 57, lv::user::ALT);
    lv::user::key_down(72);
    lv::user::key_up(72);
    session.press(file, 28);
    EXPECT_TRUE(file.take().empty()) << "without the hooks nothing is reported";
}

}  // namespace
