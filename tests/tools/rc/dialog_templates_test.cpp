// The library's dialog templates as the USER layer makes them into dialogs: every template of
// standard controls opens from the library module, with each control the procedures use.
// (Templates 101, 104 and 107 name the picture controls "bmenu" and "blistbox", whose classes
// the library registers itself; they are checked as bytes in library_file_test.)
#include <gtest/gtest.h>

#include "platform/kernel/resource.h"
#include "platform/user/dialog.h"
#include "platform/user/window.h"
#include "tests/support/windows_harness.h"

namespace lv::rc {
namespace {

BOOL quiet_dialog(HWND, WORD, WPARAM, LPARAM) { return 0; }

TEST(LibraryDialogs, OpenFromTheLibraryModuleWithTheirControls) {
    lv::test::WindowsHarness windows("library_dialogs");
    struct Case {
        uint16_t id;
        std::vector<INT16> controls;
    };
    std::vector<INT16> keyboard = {1, 2, 12, 900, 99, 100, 101};
    for (INT16 scan = 1; scan <= 83; ++scan)
        keyboard.push_back(static_cast<INT16>(scan + 15));
    const Case cases[] = {
        {100, {905, 11, 900, 901, 13, 14, 1, 2}},
        {102, {912, 903, 1, 2, 900}},
        {103, keyboard},
        {105, {905, 900, 901, 11, 23, 1, 903}},
        {106, {12, 23, 26, 11, 10, 24, 25, 15, 16, 21, 22, 13, 14, 19, 20, 17, 18, 1, 2}},
        {108, {10, 11, 12, 13, 1, 2}},
        {109, {2}},
        {110, {10, 11, 2}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("dialog " + std::to_string(c.id));
        HWND dialog = CreateDialog(windows.library_instance(), MAKEINTRESOURCE(c.id), 0,
                                   reinterpret_cast<FARPROC>(&quiet_dialog));
        ASSERT_NE(dialog, 0);
        for (INT16 id : c.controls)
            EXPECT_NE(GetDlgItem(dialog, id), 0) << "control " << id;
        DestroyWindow(dialog);
    }
}

}  // namespace
}  // namespace lv::rc
