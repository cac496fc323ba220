#pragma once
// A fresh simulated Windows session per test, and a small window class that records what it gets.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "platform/gdi/gdi.h"
#include "platform/user/dialog.h"
#include "platform/user/hooks.h"
#include "platform/user/keyboard_input.h"
#include "platform/user/menu.h"
#include "platform/user/message_queue.h"
#include "platform/user/paint.h"
#include "platform/user/session.h"
#include "platform/user/task.h"
#include "platform/user/window.h"

namespace lv::test {

struct Received {
    HWND hwnd;
    WORD message;
    WPARAM wParam;
    LPARAM lParam;
};

// Every message that windows of class "Recorder" receive, in order.
inline std::vector<Received>& received() {
    static std::vector<Received> r;
    return r;
}

inline LRESULT recorder_proc(HWND hwnd, WORD message, WPARAM wParam, LPARAM lParam) {
    received().push_back({hwnd, message, wParam, lParam});
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// The messages numbered `message` that were received, in order.
inline std::vector<Received> received_of(WORD message) {
    std::vector<Received> out;
    for (auto& r : received())
        if (r.message == message)
            out.push_back(r);
    return out;
}

class UserTest : public ::testing::Test {
protected:
    void SetUp() override {
        lv::user::reset_session();
        received().clear();
        WNDCLASS wc;
        wc.lpfnWndProc = recorder_proc;
        wc.hbrBackground = GetStockObject(WHITE_BRUSH);
        wc.lpszClassName = "Recorder";
        wc.style = CS_DBLCLKS;
        wc.cbWndExtra = 4;
        ASSERT_TRUE(RegisterClass(&wc));
    }
    void TearDown() override { lv::user::reset_session(); }

    // Registers a class with a white background and the given procedure.
    static void register_class(const char* name, WNDPROC proc, WORD style = 0) {
        WNDCLASS wc;
        wc.lpfnWndProc = proc;
        wc.hbrBackground = GetStockObject(WHITE_BRUSH);
        wc.lpszClassName = name;
        wc.style = style;
        ASSERT_TRUE(RegisterClass(&wc)) << name;
    }

    static HWND make_window(INT16 x, INT16 y, INT16 cx, INT16 cy, DWORD style = WS_POPUP | WS_VISIBLE | WS_BORDER,
                            HWND parent = 0) {
        return CreateWindow("Recorder", "test", style, x, y, cx, cy, parent, 0, 0, nullptr);
    }

    // Retrieves and dispatches every message of the driving task until nothing is left.
    static void pump() {
        MSG m;
        while (PeekMessage(&m, 0, 0, 0, PM_REMOVE | PM_NOYIELD)) {
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
    }
};

}  // namespace lv::test
