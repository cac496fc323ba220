// What a person sees: three picture lists holding every one of the library's 33 icons, one
// row selected and the focused list's caret (a dotted line) on another, compared with
// checked-in screenshots (tests/data) on an EGA and a CGA display.
// Set LV_UPDATE_REFERENCES to write the references anew after a deliberate change.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls/picture_controls.h"
#include "platform/user/keyboard_input.h"
#include "platform/user/message_queue.h"
#include "platform/user/paint.h"
#include "platform/user/system_metrics.h"
#include "platform/user/window.h"
#include "tests/controls/picture_fixture.h"
#include "tests/support/windows_harness.h"

namespace {

// The library's icons in the order they lie in its file.
std::vector<WORD> every_icon() {
    std::vector<WORD> ids{101, 102, 103, 150};
    for (WORD id = 1; id <= 29; ++id)
        ids.push_back(id);
    return ids;
}

TEST(PictureScreens, EveryIconInAPictureListMatchesTheReference) {
    struct Case {
        const char* name;
        lv::user::Display display;
        const char* reference;
        int lists, rows;
        INT16 list_width;
    };
    // The CGA screen is 200 lines high: more, shorter lists.
    const Case cases[] = {{"EGA", lv::user::Display::Ega, "picture_lists_ega.png", 3, 11, 196},
                          {"CGA", lv::user::Display::Cga, "picture_lists_cga.png", 5, 7, 118}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        lv::test::WindowsHarness windows(std::string("picture_screens_") + c.name, c.display);
        ASSERT_EQ(LVDLGREGISTERCLASS(), 1);
        const WORD h = lv::test::default_row_height();
        const int rows = c.rows;
        const INT16 list_width = c.list_width;
        HWND holder = windows.make_client_window("Icons", 4, 4, static_cast<INT16>(c.lists * (list_width + 8) + 12),
                                                 static_cast<INT16>(rows * h + 40));
        std::vector<HWND> lists;
        const auto ids = every_icon();
        for (int l = 0; l < c.lists; ++l) {
            HWND list = CreateWindow(PICTURE_LIST_CLASS, "", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL,
                                     static_cast<INT16>(4 + l * (list_width + 8)), 4, list_width,
                                     static_cast<INT16>(rows * h + 1), holder, FIRST_LIST_ID,
                                     windows.library_instance(), nullptr);
            ASSERT_NE(list, 0);
            for (int r = 0; r < rows && static_cast<size_t>(l * rows + r) < ids.size(); ++r) {
                WORD id = ids[static_cast<size_t>(l * rows + r)];
                std::string text = "Icon " + std::to_string(id) + "\tid " + std::to_string(id);
                ASSERT_EQ(SendMessage(list, BLM_ADDITEMBYID, id, reinterpret_cast<LPARAM>(text.c_str())), 0) << id;
            }
            SendMessage(list, BLM_REDRAW, 0, 0);
            lists.push_back(list);
        }
        POINT row3{20, static_cast<INT16>(3 * h + h / 2)};
        ClientToScreen(lists[1], &row3);
        lv::user::click_at(row3);  // selects the fourth item of the second list, drawn inverted
        windows.pump();
        constexpr BYTE SCAN_PAGE_UP = 73;
        lv::user::press_key(SCAN_PAGE_UP);  // the caret alone goes up: a dotted line under the first row
        windows.pump();
        ASSERT_EQ(SendMessage(lists[1], BLM_GETSELECTION, 0, 0), 3);
        ASSERT_EQ(GetFocus(), lists[1]);
        RECT area;
        GetWindowRect(holder, &area);
        ASSERT_LE(area.bottom, GetSystemMetrics(SM_CYSCREEN)) << "every icon on the screen";
        windows.save_screenshot(c.reference);
        EXPECT_EQ(lv::test::compare_screen_with_reference(area, c.reference), "");
    }
}

}  // namespace
