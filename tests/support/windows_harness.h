#pragma once
// The simulated Windows with the library: a fresh USER/GDI session on the chosen display, the
// PC of library_fixture.h with C:\LORVANE\LORVANE.EXE, the library module loaded from it, and
// the library's own state forgotten, so every test starts as Windows starts.
//
//     lv::test::WindowsHarness windows("my_test");
//     HWND main = windows.make_client_window("FILE");
//     LVREGISTERWINDOW(0, main);
//     windows.run();                         // other tasks run until all wait
//     windows.save_screenshot("after.png");  // what a person would see
//
// Client programs run as tasks (start_client) with a message loop that hands keyboard and
// mouse messages to an optional filter (the clients pass them to LVTRANSLATE), or on the
// driving task itself (make_client_window + pump).
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/user/messages.h"
#include "platform/user/system_metrics.h"
#include "tests/support/library_fixture.h"

namespace lv::test {

// What a client window of the harness received, in order.
struct ClientMessage {
    HWND hwnd;
    WORD message;
    WPARAM wParam;
    LPARAM lParam;
};

class WindowsHarness {
public:
    explicit WindowsHarness(const std::string& name, lv::user::Display display = lv::user::Display::Ega);
    ~WindowsHarness();
    WindowsHarness(const WindowsHarness&) = delete;
    WindowsHarness& operator=(const WindowsHarness&) = delete;

    LibraryPc& library() { return *m_library; }
    HINSTANCE library_instance() const { return m_library->instance(); }

    // A visible, overlapped top-level window of the harness's client class (caption, system
    // menu, border), made on the current task; its messages are recorded.
    HWND make_client_window(const std::string& title, INT16 x = 20, INT16 y = 20, INT16 cx = 400, INT16 cy = 250);
    // Starts a client task: `body` runs on it (make its window, register it...), then the task
    // runs a message loop until WM_QUIT, passing each message to `filter` first (when set).
    HTASK start_client(const std::string& name, std::function<void()> body,
                       std::function<void(const MSG&)> filter = nullptr);
    // Runs the other tasks until all wait.
    void run();
    // Retrieves and dispatches the driving task's messages until none is left.
    void pump();

    // Messages received by the harness's client windows (all, or one number).
    const std::vector<ClientMessage>& received() const;
    std::vector<ClientMessage> received(WORD message) const;
    void clear_received();
    // What the client windows answer to WM_QUERYENDSESSION (default 1: the session may end).
    static void set_query_end_session_answer(HWND hwnd, LRESULT answer);

    // The screen as a PNG under the test's scratch folder; returns the path.
    std::filesystem::path save_screenshot(const std::string& file_name);

private:
    std::unique_ptr<LibraryPc> m_library;
    std::string m_name;
};

// Registers the wait box's two classes ("LvWait", "LvIcon") as the first client registration
// does, for tests that run wait boxes without a registered client.
void register_wait_box_classes();

// Compares a rectangle of the screen with a reference PNG under tests/data/. When the
// environment variable LV_UPDATE_REFERENCES is set, the reference is written instead. Returns
// an empty string when they agree, else what differs (and where the actual image was put).
std::string compare_screen_with_reference(RECT area, const std::string& reference_name);

}  // namespace lv::test
