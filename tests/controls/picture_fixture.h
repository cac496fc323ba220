#pragma once
// A simulated Windows with the library loaded, the picture classes registered and a top-level
// window to hold the controls, for the picture control tests. Notifications posted to the
// holder are read after pump().
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "controls/detail/picture_items.h"
#include "controls/picture_controls.h"
#include "platform/byte_io.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/global_memory.h"
#include "platform/user/controls.h"
#include "platform/user/keyboard_input.h"
#include "platform/user/message_queue.h"
#include "platform/user/messages.h"
#include "platform/user/paint.h"
#include "platform/user/system_metrics.h"
#include "platform/user/window.h"
#include "tests/support/windows_harness.h"

namespace lv::test {

// The row height of the default font and size factor (one and a half text heights), worked
// out from the screen font's metrics.
inline WORD default_row_height() {
    HDC dc = GetDC(0);
    TEXTMETRIC tm;
    GetTextMetrics(dc, &tm);
    ReleaseDC(0, dc);
    return static_cast<WORD>(12 * tm.tmHeight / 8);
}

// An icon in its in-memory form at the display's icon size (header, AND and XOR masks), all
// black. The caller frees it unless a control takes it over.
inline HGLOBAL black_icon() {
    const int cx = GetSystemMetrics(SM_CXICON), cy = GetSystemMetrics(SM_CYICON);
    const DWORD mask = static_cast<DWORD>(cx * cy / 8);
    HGLOBAL icon = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 12 + 2 * mask);
    auto* p = reinterpret_cast<uint8_t*>(GlobalLock(icon));
    lv::ByteWriter header(std::span<uint8_t>(p, 12));
    const uint16_t fields[6] = {static_cast<uint16_t>(cx / 2), static_cast<uint16_t>(cy / 2), static_cast<uint16_t>(cx),
                                static_cast<uint16_t>(cy),     static_cast<uint16_t>(cx / 8), 0};
    for (size_t i = 0; i < 6; ++i)
        header.u16le(2 * i, fields[i]);
    GlobalUnlock(icon);
    return icon;
}

class PictureControlTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_windows = std::make_unique<WindowsHarness>(::testing::UnitTest::GetInstance()->current_test_info()->name());
        ASSERT_EQ(LVDLGREGISTERCLASS(), 1);
        holder = m_windows->make_client_window("Holder", 20, 20, 420, 300);
        ASSERT_NE(holder, 0);
    }
    void TearDown() override { m_windows.reset(); }

    WindowsHarness& windows() { return *m_windows; }

    // A picture list with `rows` whole rows of client area plus `extra` pixels, at (10, 10) in
    // the holder; WS_VSCROLL like the library's dialogs.
    // The default of a pixel short of whole rows is what the rounding keeps as it is.
    HWND make_list(int rows, int extra = -1, WORD id = FIRST_LIST_ID, INT16 width = 200) {
        WORD h = row_height();
        INT16 border = 2;
        return CreateWindow(PICTURE_LIST_CLASS, "", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL, 10, 10, width,
                            static_cast<INT16>(rows * h + extra + border), holder, id, instance(), nullptr);
    }
    HWND make_menu(WORD id = 916, INT16 width = 160) {
        return CreateWindow(PICTURE_MENU_CLASS, "", WS_CHILD | WS_VISIBLE | WS_BORDER, 10, 200, width, 20, holder, id,
                            instance(), nullptr);
    }
    HINSTANCE instance() { return m_windows->library_instance(); }

    static WORD row_height() { return default_row_height(); }

    static void add(HWND control, WORD icon, const std::string& text) {
        ASSERT_EQ(SendMessage(control, BLM_ADDITEMBYID, icon, reinterpret_cast<LPARAM>(text.c_str())), 0) << text;
    }
    // Items "Item 0", "Item 1", ... with document and folder icons by turns.
    static void fill(HWND control, int n) {
        for (int i = 0; i < n; ++i)
            add(control, i % 2 ? 6 : 7, "Item " + std::to_string(i));
        SendMessage(control, BLM_REDRAW, 0, 0);
    }
    static std::string text_of(HWND control, WORD index) {
        char buffer[128] = "junk";
        SendMessage(control, BLM_GETTEXT, index, reinterpret_cast<LPARAM>(buffer));
        return buffer;
    }
    static LRESULT selection(HWND list) { return SendMessage(list, BLM_GETSELECTION, 0, 0); }
    // The index of the item a window word points at (-1 for none).
    static int index_in_word(HWND control, INT16 word) {
        NEARPTR target = GetWindowWord(control, word);
        if (!target)
            return -1;
        int i = 0;
        for (NEARPTR item = GetWindowWord(control, PCW_FIRST); item; item = lv::controls::detail::next_item(item), ++i)
            if (item == target)
                return i;
        return -2;
    }
    static int caret_index(HWND list) { return index_in_word(list, PCW_CARET); }
    static int top_index(HWND list) { return index_in_word(list, PCW_TOP); }
    static WORD caret_offset(HWND list) { return GetWindowWord(list, PCW_CARET_OFFSET); }

    // The notifications the holder got since the last call, as codes.
    std::vector<WORD> notifications() {
        m_windows->pump();
        std::vector<WORD> codes;
        for (auto& m : m_windows->received(WM_COMMAND))
            codes.push_back(HIWORD(static_cast<uint32_t>(m.lParam)));
        m_windows->clear_received();
        return codes;
    }

    // A point in a control's client area, on the screen.
    static POINT screen_point(HWND control, INT16 x, INT16 y) {
        POINT p{x, y};
        ClientToScreen(control, &p);
        return p;
    }

    HWND holder = 0;

private:
    std::unique_ptr<WindowsHarness> m_windows;
};

}  // namespace lv::test
