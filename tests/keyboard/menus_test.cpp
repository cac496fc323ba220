// The clients' menu bars as the library builds them from the tables, their rebuilds when the
// key table changes, and the application and macro lists kept in type-1000 resources.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "core/config/resource_config.h"
#include "core/library_instance.h"
#include "keyboard/app_records.h"
#include "keyboard/key_lists.h"
#include "keyboard/key_table.h"
#include "keyboard/menus.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/local_heap.h"
#include "platform/kernel/module.h"
#include "platform/user/menu.h"
#include "platform/user/task.h"
#include "platform/user/window.h"
#include "tests/support/test_clients.h"

namespace {

using namespace lv::keyboard;

// Each test starts the clients it needs and then looks at the real menus of their windows. The
// tables and lists belong to the library, so a change to them can show in both clients.
class Menus : public ::testing::Test {
protected:
    Menus() : session(std::string("Menus.") + ::testing::UnitTest::GetInstance()->current_test_info()->name()) {}
    lv::test::KeyboardSession session;
};

// Looks the item up by command number at any depth of the bar. The buffer starts zeroed, so an
// item that is not there gives an empty string.
std::string item_text(HWND window, WORD id) {
    char text[80] = {};
    GetMenuString(GetMenu(window), id, text, sizeof text, MF_BYCOMMAND);
    return text;
}

// Meant for items that exist: a missing one has the state 0xFFFF, in which the tested bit is also
// set. The same holds for `grayed`.
bool checked(HWND window, WORD id) { return (GetMenuState(GetMenu(window), id, MF_BYCOMMAND) & MF_CHECKED) != 0; }
bool grayed(HWND window, WORD id) { return (GetMenuState(GetMenu(window), id, MF_BYCOMMAND) & MF_GRAYED) != 0; }

// The texts of a drop-down menu by position ("-" for a separator).
std::vector<std::string> popup_items(HWND window, int position) {
    HMENU menu = GetSubMenu(GetMenu(window), static_cast<INT16>(position));
    std::vector<std::string> out;
    // The separators are counted as items too, so a position here is the one MF_BYPOSITION
    // expects.
    for (INT16 i = 0; i < GetMenuItemCount(menu); ++i) {
        char text[80] = {};
        GetMenuString(menu, static_cast<WORD>(i), text, sizeof text, MF_BYPOSITION);
        out.push_back(GetMenuState(menu, static_cast<WORD>(i), MF_BYPOSITION) & MF_SEPARATOR ? "-" : text);
    }
    return out;
}

TEST_F(Menus, StockMenuBarsShowTheNamesAndKeysOfTheDefaultTable) {
    auto& file = session.start_client(APPLICATION_FILE);
    auto& text = session.start_client(APPLICATION_TEXT);
    HMENU bar = GetMenu(file.window());
    // Stops the test on a different count, because the loop below reads exactly six positions.
    ASSERT_EQ(GetMenuItemCount(bar), 6);
    std::vector<std::string> headers;
    for (INT16 i = 0; i < 6; ++i) {
        char t[64] = {};
        GetMenuString(bar, static_cast<WORD>(i), t, sizeof t, MF_BYPOSITION);
        headers.push_back(t);
    }
    EXPECT_EQ(headers, (std::vector<std::string>{"&File", "&Edit", "&View", "&Special", "&Applications", "&Help"}));
    EXPECT_EQ(item_text(file.window(), 4), "&Open...\t^O");
    // The text of a named key such as F5 ends in a space, which the expected strings here keep.
    EXPECT_EQ(item_text(file.window(), 22), "Search &text...\tSh F5 ");
    EXPECT_EQ(item_text(file.window(), 2), "&New file") << "no keys, no tab";
    EXPECT_TRUE(checked(file.window(), 25)) << "\"&All\" is checked";
    EXPECT_FALSE(checked(file.window(), 24));
    EXPECT_EQ(popup_items(file.window(), 1),
              (std::vector<std::string>{"&Select all\t^S", "&Undelete...", "-", "Search &file...\tF5 ",
                                        "Search &text...\tSh F5 "}));
    EXPECT_EQ(popup_items(file.window(), 0).size(), 16u + 4u) << "sixteen items and four separators";
    EXPECT_EQ(GetMenuItemCount(GetMenu(text.window())), 6);
    EXPECT_EQ(item_text(text.window(), 5), "&Save\t^S");
    EXPECT_EQ(item_text(text.window(), 42), "Sta&rt macro...\tF7 ");
}

TEST_F(Menus, NewEmulationRebuildsEveryClientKeepingGrayedAndCheckedItems) {
    auto& file = session.start_client(APPLICATION_FILE);
    auto& text = session.start_client(APPLICATION_TEXT);
    // States are changed in both directions. "&All" starts out checked in FILE and is cleared,
    // while TEXT's item 25 is set, so a rebuild that fell back on the stock states would be caught
    // either way.
    EnableMenuItem(GetMenu(file.window()), 9, MF_GRAYED);
    CheckMenuItem(GetMenu(file.window()), 25, MF_UNCHECKED);
    CheckMenuItem(GetMenu(text.window()), 25, MF_CHECKED);
    EnableMenuItem(GetMenu(text.window()), 5, MF_GRAYED);
    // Kept to show that the rebuild puts a new bar in the window and destroys this one.
    const HMENU old_bar = GetMenu(text.window());

    ASSERT_EQ(LOADEMULATION(1), 1);
    EXPECT_NE(GetMenu(text.window()), old_bar) << "a new menu bar";
    EXPECT_EQ(item_text(text.window(), 5), "&Save\t^K^S");
    EXPECT_EQ(item_text(file.window(), 4), "&Open...\t^K^D");
    EXPECT_TRUE(grayed(file.window(), 9));
    EXPECT_FALSE(checked(file.window(), 25));
    EXPECT_TRUE(checked(text.window(), 25));
    EXPECT_TRUE(grayed(text.window(), 5));
    // The neighbour of the grayed item stays enabled, so the states are carried over item by item.
    EXPECT_FALSE(grayed(text.window(), 6));
    EXPECT_FALSE(IsMenu(old_bar)) << "the old bar is destroyed";
    // Counted after the first rebuild. The second one makes as many menus as it destroys, so the
    // number must not move.
    const size_t menus = lv::user::live_menus();
    ASSERT_EQ(LOADEMULATION(2), 1);
    EXPECT_EQ(lv::user::live_menus(), menus) << "rebuilds leave no menus behind";
    EXPECT_EQ(item_text(text.window(), 5), "&Save\t^F3 ^F3 ");
}

TEST_F(Menus, ChangedItemTextKeepsItsKeysAndCheckMark) {
    auto& text = session.start_client(APPLICATION_TEXT);
    HMENU bar = GetMenu(text.window());
    CheckMenuItem(bar, 5, MF_CHECKED);
    // The new text is passed without keys. The library adds the tab and the key text from the
    // table, so a caller must not include them.
    EXPECT_NE(LVCHANGEMENUSTRING(APPLICATION_TEXT, bar, 5, "&Save LETTER.TXT"), 0);
    EXPECT_EQ(item_text(text.window(), 5), "&Save LETTER.TXT\t^S");
    EXPECT_TRUE(checked(text.window(), 5));
    EXPECT_NE(LVCHANGEMENUSTRING(APPLICATION_TEXT, bar, 2, "&New letter"), 0);
    EXPECT_EQ(item_text(text.window(), 2), "&New letter\t^N");
    // The check mark set on item 5 has not spread to another item whose text was changed.
    EXPECT_FALSE(checked(text.window(), 2));
}

TEST_F(Menus, MacroItemsFollowASeparatorWithTheirTitleAndKeys) {
    auto& text = session.start_client(APPLICATION_TEXT);
    auto macros = session.library().c_root() / "MACROS";
    std::filesystem::create_directories(macros);
    {
        std::ofstream out(macros / "LETTER.MAC", std::ios::binary);
        const char head[] = "Lorvane(TM)";
        // Twelve bytes take in the array's closing zero, which is part of the signature.
        out.write(head, 12);
        // The title length is 6, low byte first, followed by that many characters of title.
        out.put(6).put(0).write("Letter", 6).write("recorded input", 14);
    }
    const BYTE keys[] = {1, 50, 0x10};  // Alt+M
    // The first argument picks the list: 1 for the application's macros, 0 for the programs. The
    // key data is a count followed by a scan code and a modifier byte for each keystroke, so one
    // keystroke takes 3 bytes.
    ASSERT_EQ(ADDKEYENTRY(1, APPLICATION_TEXT, "C:\\MACROS\\LETTER.MAC", sizeof keys, keys), 1);
    // The tail is the entry just added, so the menu call has to come before the next entry is
    // appended.
    ASSERT_EQ(ADDMENUENTRY(1, APPLICATION_TEXT, text.window(), app_record(APPLICATION_TEXT)->macro_tail), 1);
    // This file is not created on the disk, so there is no title to read.
    ASSERT_EQ(ADDKEYENTRY(1, APPLICATION_TEXT, "C:\\MACROS\\MEMO.MAC", 0, nullptr), 1);
    ASSERT_EQ(ADDMENUENTRY(1, APPLICATION_TEXT, text.window(), app_record(APPLICATION_TEXT)->macro_tail), 1);
    auto special = popup_items(text.window(), 3);
    ASSERT_GE(special.size(), 3u);
    // Only one separator is expected, ahead of the first macro. The second macro goes straight
    // after the first.
    EXPECT_EQ(std::vector<std::string>(special.end() - 3, special.end()),
              (std::vector<std::string>{"-", "Letter\tAlt M", "MEMO.MAC"}))
        << "a file without a title shows its name";
    // Macro commands are 0x0800 plus the place in the list counted from 1, so the second macro is
    // 0x0802.
    EXPECT_EQ(item_text(text.window(), 0x0801), "Letter\tAlt M");
    EXPECT_EQ(item_text(text.window(), 0x0802), "MEMO.MAC");

    auto& file = session.start_client(APPLICATION_FILE);
    // The entry is valid but belongs to TEXT's list. The call returns 0 because FILE has no menu
    // to put it in.
    EXPECT_EQ(ADDMENUENTRY(1, APPLICATION_FILE, file.window(), app_record(APPLICATION_TEXT)->macro_head), 0)
        << "FILE's layout has no macro menu";
}

TEST_F(Menus, ProgramsGetPictureItemsAfterASeparatorAndKeepTheirPlaces) {
    auto& text = session.start_client(APPLICATION_TEXT);
    // Registration read the stock list (CLIPBRD, CONTROL, SPOOLER) into the Applications menu.
    HMENU apps = GetSubMenu(GetMenu(text.window()), 4);
    ASSERT_EQ(GetMenuItemCount(apps), 3 + 1 + 3);
    EXPECT_TRUE(GetMenuState(apps, 3, MF_BYPOSITION) & MF_SEPARATOR) << "after \"R&un options...\"";
    // Programs are numbered from 0x1001 in list order. MF_BITMAP shows that the item is drawn as a
    // picture and not as text.
    for (WORD id = 0x1001; id <= 0x1003; ++id)
        EXPECT_TRUE(GetMenuState(apps, id, MF_BYCOMMAND) & MF_BITMAP) << std::hex << id;

    // One keystroke: scan code 46 with 0x18, which is Ctrl (0x08) and Alt (0x10) together.
    const BYTE keys[] = {1, 46, 0x18};
    // The list takes the file although the menu will not show it, so it uses up the fourth place.
    ASSERT_EQ(ADDKEYENTRY(0, 0, "NOTES.TXT", 0, nullptr), 1);
    EXPECT_EQ(ADDMENUENTRY(0, APPLICATION_TEXT, text.window(), lv::keyboard::key_list_at(application_list_head(), 3)),
              1);
    ASSERT_EQ(ADDKEYENTRY(0, 0, "C:\\WINDOWS\\CLOCK.EXE", sizeof keys, keys), 1);
    // Index 4 counts from 0, while the command number counts from 1, which makes this item 0x1005.
    NEARPTR clock = lv::keyboard::key_list_at(application_list_head(), 4);
    EXPECT_EQ(ADDMENUENTRY(0, APPLICATION_TEXT, text.window(), clock), 1);
    EXPECT_EQ(GetMenuState(apps, 0x1004, MF_BYCOMMAND), 0xFFFF) << "NOTES.TXT is no program: no item";
    EXPECT_TRUE(GetMenuState(apps, 0x1005, MF_BYCOMMAND) & MF_BITMAP) << "CLOCK.EXE keeps its place: 5";
    // The three fixed items, the separator, the three stock programs and CLOCK.EXE. NOTES.TXT adds
    // nothing.
    EXPECT_EQ(GetMenuItemCount(apps), 3 + 1 + 4);

    // The picture is made once and shared by the menus of both clients.
    const HBITMAP picture = read_key_list_entry(clock).picture;
    EXPECT_NE(picture, 0);
    // FILE starts after CLOCK.EXE was added, so its menu is built from the list as it stands and
    // must show the item without a call of its own.
    auto& file = session.start_client(APPLICATION_FILE);
    EXPECT_TRUE(GetMenuState(GetSubMenu(GetMenu(file.window()), 4), 0x1005, MF_BYCOMMAND) & MF_BITMAP);
    EXPECT_EQ(read_key_list_entry(clock).picture, picture);
    EXPECT_EQ(REMOVEKEYENTRY(0, 0, 4), 1) << "frees the name, the keys and the picture";
}

TEST_F(Menus, ReadingAListAgainReplacesItsMenuItems) {
    auto& text = session.start_client(APPLICATION_TEXT);
    const HWND w = text.window();
    HMENU apps = GetSubMenu(GetMenu(w), 4);
    // A copy of the texts, taken before the lists are read again, to compare each round against.
    const auto stock_apps = popup_items(w, 4);
    ASSERT_EQ(stock_apps.size(), 3u + 1 + 3);
    // The macro list goes to and from the library's block with module 0, so the macro menu
    // gets the three stock programs' names as macro items.
    ASSERT_EQ(LVACCESSMACROSAPPLICATIONS(APPLICATION_TEXT, w, 0, 1, 0), 1);
    const auto special = popup_items(w, 3);
    // Two rounds, because items left behind by one reading would show up as duplicates after the
    // next.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE("read again, round " + std::to_string(round));
        // The fourth argument picks the list to read: 0 for the programs here and 1 for the macros
        // in the next call.
        ASSERT_EQ(LVACCESSMACROSAPPLICATIONS(APPLICATION_TEXT, w, 0, 0, 0), 1);
        ASSERT_EQ(LVACCESSMACROSAPPLICATIONS(APPLICATION_TEXT, w, 0, 1, 0), 1);
        EXPECT_EQ(popup_items(w, 4), stock_apps);
        EXPECT_EQ(popup_items(w, 3), special);
        for (WORD k = 1; k <= 3; ++k) {
            // `k` is the item number counted from 1, so the list index is one less and the command
            // is 0x1000 with `k` in its low bits.
            const NEARPTR entry = key_list_at(application_list_head(), static_cast<WORD>(k - 1));
            const HBITMAP picture = read_key_list_entry(entry).picture;
            BITMAP info{};
            // GetObject gives 0 for a handle that has been deleted, so this catches a picture
            // freed along with the old items while the list still refers to it.
            EXPECT_NE(GetObject(picture, sizeof info, &info), 0) << "the item's picture is alive";
            EXPECT_TRUE(GetMenuState(apps, static_cast<WORD>(0x1000 | k), MF_BYCOMMAND) & MF_BITMAP);
        }
    }
    // Entries dropped from the list while their items stay: reading it back shows each once.
    while (REMOVEKEYENTRY(1, APPLICATION_TEXT, 0) != 0) {
    }
    ASSERT_EQ(LVACCESSMACROSAPPLICATIONS(APPLICATION_TEXT, w, 0, 1, 0), 1);
    EXPECT_EQ(popup_items(w, 3), special);
}

TEST_F(Menus, NonMenuCommandsFillADialogTabbedToColumnSixteen) {
    auto& text = session.start_client(APPLICATION_TEXT);
    // A plain window stands in for the dialog, since the fill works on child windows found by
    // their number.
    HWND dialog = CreateWindow("static", "", WS_OVERLAPPEDWINDOW, 0, 0, 300, 300, 0, 0, lv_library_instance(), nullptr);
    // One child for each number from 53 to 78, the range of TEXT's commands that have no menu
    // item.
    for (INT16 id = 53; id <= 78; ++id)
        CreateWindow("static", "", WS_CHILD, 0, 0, 10, 10, dialog, static_cast<HMENU>(id), lv_library_instance(),
                     nullptr);
    EXPECT_EQ(LVFILLNONMENUCOMMANDS(dialog, APPLICATION_TEXT), 1);
    auto text_of = [&](INT16 id) { return lv::user::window_text(GetDlgItem(dialog, id)); };
    // Tabs take the name to column 16, then the key text follows its own tab (column 24).
    EXPECT_EQ(text_of(53), "Start of file\t\t^Home");
    EXPECT_EQ(text_of(55), "Next word\t\t^->");
    // With tab stops every 8 columns, "Tab" is 3 long and needs three tabs: to 8, 16 and 24.
    // "Start of file" is 13 long and needs two: to 16 and 24.
    EXPECT_EQ(text_of(78), "Tab\t\t\tTab");
    EXPECT_EQ(text_of(76), "Carriage Return\t\tEnter");
    EXPECT_EQ(text_of(52), "") << "menu positions are left alone";
    (void)text;
}

}  // namespace
