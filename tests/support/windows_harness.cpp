/*
 * Runs a simulated Windows session for a test, records what its client windows receive and
 * compares the screen with stored images. The window procedure is a plain function without a
 * harness pointer, so the message log and the end-session answers are shared by the whole process;
 * the constructor clears both, which allows one harness at a time. Tasks from start_client get
 * their turns through run(), while pump() serves the windows of the driving task.
 */
#include "tests/support/windows_harness.h"

#include <cstdlib>
#include <map>

#include "controls/picture_controls.h"
#include "controls/stop_box.h"
#include "controls/wait_box.h"
#include "core/library_instance.h"
#include "core/message_index.h"
#include "core/startup/registration.h"
#include "disk/drives.h"
#include "keyboard/app_records.h"
#include "keyboard/key_lists.h"
#include "keyboard/translate.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/screen.h"
#include "platform/kernel/global_memory.h"
#include "platform/kernel/local_heap.h"
#include "platform/user/dialog.h"
#include "platform/user/message_queue.h"
#include "platform/user/session.h"
#include "platform/user/task.h"
#include "platform/user/window.h"
#include "resources/library_module.h"
#include "tests/support/test_paths.h"

namespace lv::test {
namespace {

constexpr const char* CLIENT_CLASS = "HarnessClient";

std::vector<ClientMessage>& log() {
    static std::vector<ClientMessage> l;
    return l;
}

std::map<HWND, LRESULT>& query_answers() {
    static std::map<HWND, LRESULT> m;
    return m;
}

// Every message is logged before it is handled. WM_QUERYENDSESSION is answered here and does not
// reach DefWindowProc.
LRESULT client_proc(HWND hwnd, WORD message, WPARAM wParam, LPARAM lParam) {
    log().push_back({hwnd, message, wParam, lParam});
    if (message == WM_QUERYENDSESSION) {
        auto it = query_answers().find(hwnd);
        return it == query_answers().end() ? 1 : it->second;
    }
    // Drops the stored answer with its window, so a later window given the same handle value
    // starts with the default.
    if (message == WM_DESTROY)
        query_answers().erase(hwnd);
    return DefWindowProc(hwnd, message, wParam, lParam);
}

}  // namespace

WindowsHarness::WindowsHarness(const std::string& name, lv::user::Display display) : m_name(name) {
    // The reset comes first, so the library and the client class are set up in the new session,
    // not in the one an earlier test left behind.
    lv::resources::reset_whole_session(display);
    log().clear();
    query_answers().clear();
    m_library = std::make_unique<LibraryPc>(name);
    WNDCLASS wc;
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = client_proc;
    wc.hbrBackground = GetStockObject(WHITE_BRUSH);
    wc.lpszClassName = CLIENT_CLASS;
    RegisterClass(&wc);
}

WindowsHarness::~WindowsHarness() {
    // The session is reset while the library's PC still exists; only then is that PC released.
    lv::resources::reset_whole_session();
    m_library.reset();
}

HWND WindowsHarness::make_client_window(const std::string& title, INT16 x, INT16 y, INT16 cx, INT16 cy) {
    return CreateWindow(CLIENT_CLASS, title.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE, x, y, cx, cy, 0, 0, 0, nullptr);
}

HTASK WindowsHarness::start_client(const std::string& name, std::function<void()> body,
                                   std::function<void(const MSG&)> filter) {
    // Both functions are moved into the task's own closure, because the task goes on after
    // start_client has returned. Anything they capture by reference must outlive the task.
    return lv::user::start_task(name, [body = std::move(body), filter = std::move(filter)] {
        body();
        MSG m;
        while (GetMessage(&m, 0, 0, 0)) {
            if (filter)
                filter(m);
            TranslateMessage(&m);
            DispatchMessage(&m);
        }
        // GetMessage returned 0 for WM_QUIT, whose wParam carries the exit code given to
        // PostQuitMessage.
        return static_cast<int>(m.wParam);
    });
}

void WindowsHarness::run() { lv::user::run_until_idle(); }

void WindowsHarness::pump() {
    MSG m;
    // PM_NOYIELD keeps other tasks from getting a turn here, so only this task's messages are
    // handled. WM_QUIT does not end this loop; an empty queue does.
    while (PeekMessage(&m, 0, 0, 0, PM_REMOVE | PM_NOYIELD)) {
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
}

// Returns the live log, which grows with further messages and is emptied by clear_received(). The
// overload with a message number returns a copy.
const std::vector<ClientMessage>& WindowsHarness::received() const { return log(); }

std::vector<ClientMessage> WindowsHarness::received(WORD message) const {
    std::vector<ClientMessage> out;
    for (auto& m : log())
        if (m.message == message)
            out.push_back(m);
    return out;
}

void WindowsHarness::clear_received() { log().clear(); }

void WindowsHarness::set_query_end_session_answer(HWND hwnd, LRESULT answer) { query_answers()[hwnd] = answer; }

std::filesystem::path WindowsHarness::save_screenshot(const std::string& file_name) {
    auto path = scratch_root() / m_name / file_name;
    std::filesystem::create_directories(path.parent_path());
    (void)lv::user::save_screenshot(path);
    return path;
}

std::string compare_screen_with_reference(RECT area, const std::string& reference_name) {
    auto reference = source_dir() / "tests" / "data" / reference_name;
    auto actual = scratch_root() / "references" / reference_name;
    std::filesystem::create_directories(actual.parent_path());
    // Written before any comparison, so the image is there to look at after a mismatch and to copy
    // when references are updated.
    if (!lv::gdi::write_screen_png(actual, area))
        return "cannot write " + actual.string();
    // Only the variable's presence counts, so even the value 0 overwrites the reference and
    // reports agreement.
    if (std::getenv("LV_UPDATE_REFERENCES")) {
        std::filesystem::create_directories(reference.parent_path());
        std::filesystem::copy_file(actual, reference, std::filesystem::copy_options::overwrite_existing);
        return {};
    }
    INT16 rw = 0, rh = 0, aw = 0, ah = 0;
    auto want = lv::gdi::read_png(reference, &rw, &rh);
    if (!want)
        return "no reference image " + reference.string() + " (run with LV_UPDATE_REFERENCES=1 to make it)";
    auto got = lv::gdi::read_png(actual, &aw, &ah);
    if (!got)
        return "cannot read back " + actual.string();
    // Must come before the pixel loop, which indexes both images by the size of one.
    if (rw != aw || rh != ah)
        return "size " + std::to_string(aw) + " x " + std::to_string(ah) + " differs from the reference's " +
               std::to_string(rw) + " x " + std::to_string(rh) + "; actual image: " + actual.string();
    size_t differing = 0, first = 0;
    for (size_t i = 0; i < got->size(); ++i)
        if ((*got)[i] != (*want)[i] && differing++ == 0)
            first = i;
    if (differing)
        return std::to_string(differing) + " pixels differ, the first at (" + std::to_string(first % aw) + ", " +
               std::to_string(first / aw) + "); actual image: " + actual.string();
    return {};
}

void register_wait_box_classes() {
    WNDCLASS wc;
    wc.cbWndExtra = 8;
    wc.hInstance = lv_library_instance();
    wc.hbrBackground = GetStockObject(WHITE_BRUSH);
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "LvWait";
    RegisterClass(&wc);
    // The second class reuses the structure, so it shares the 8 extra window bytes, the instance
    // and the brush; only the procedure and the name change.
    wc.lpfnWndProc = LVICONPROC;
    wc.lpszClassName = "LvIcon";
    RegisterClass(&wc);
}

}  // namespace lv::test
