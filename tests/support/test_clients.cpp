/*
 * Runs client programs as tasks with their own window and message loop, and records what their
 * windows receive. Keys enter through the platform's input, the client's loop hands them to
 * LVTRANSLATE, and messages that come back land in client_proc, which files them by window until
 * take() empties the list. The records are globals shared by all sessions, so each new session
 * clears them. Tasks advance while run_until_idle runs, which is why starting, focusing and
 * pressing each end with it.
 */
#include "tests/support/test_clients.h"

#include <map>

#include "controls/picture_controls.h"
#include "core/config/resource_config.h"
#include "core/library_instance.h"
#include "core/message_index.h"
#include "core/startup/registration.h"
#include "keyboard/app_records.h"
#include "keyboard/key_lists.h"
#include "keyboard/key_table.h"
#include "keyboard/matching.h"
#include "keyboard/menus.h"
#include "keyboard/translate.h"
#include "platform/kernel/local_heap.h"
#include "platform/user/message_queue.h"
#include "platform/user/session.h"
#include "platform/user/task.h"
#include "platform/user/window.h"
#include "resources/library_module.h"

namespace lv::test {
namespace {

constexpr const char* CLIENT_CLASS = "LvTestClient";

// What each client window got; windows belong to one task at a time, and tasks run one at a time.
std::map<HWND, std::vector<ClientMessage>> g_received;
std::map<HWND, bool> g_open_menus;  // windows that pass SC_KEYMENU on

LRESULT client_proc(HWND hwnd, WORD message, WPARAM wParam, LPARAM lParam) {
    // The index doubles as the Got value, so index 4 is recorded as Got::Macro. Registered
    // messages are answered here and do not reach the switch.
    if (WORD index = LVGETLORVANEMESSAGEORINDEX(0, message); index != 0) {
        ClientMessage m{static_cast<Got>(index), wParam, lParam};
        // The name is copied out during the call and the address dropped, so that messages compare
        // by text and not by pointer.
        if (m.kind == Got::Macro) {
            m.text = reinterpret_cast<const char*>(lParam);
            m.lParam = 0;
        }
        g_received[hwnd].push_back(m);
        return 0;
    }
    switch (message) {
    case WM_SYSCOMMAND:
        // Windows uses the low four bits of wParam itself, so they are masked for the test: 0xF103
        // counts as 0xF100. The record keeps wParam unmasked.
        if ((wParam & 0xFFF0) == SC_KEYMENU) {
            g_received[hwnd].push_back({Got::KeyMenu, wParam, lParam});
            if (!g_open_menus[hwnd])
                return 0;  // recorded; opening the menu is left out
        }
        break;
    case WM_USER:
        DestroyWindow(static_cast<HWND>(wParam));  // the logo box of the first registration
        return 0;
    case WM_USER + 20: g_received[hwnd].push_back({Got::Arrange, wParam, lParam}); return 0;
    // DefWindowProc would turn Alt keys into SC_KEYMENU by itself, and those would be recorded as
    // if the library had posted them.
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_SYSCHAR: return 0;  // the client leaves its keyboard to the library
    case WM_DESTROY:
        LVUNREGISTERWINDOW(hwnd);
        // Ends the GetMessage loop in client_main, and with it the task.
        PostQuitMessage(0);
        return 0;
    default: break;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

int client_main(WORD number, bool open_menus) {
    HWND window = CreateWindow(CLIENT_CLASS, number == 0 ? "FILE" : "TEXT", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 400,
                               200, 0, 0, lv_library_instance(), nullptr);
    if (window == 0)
        return 1;
    g_open_menus[window] = open_menus;
    if (LVREGISTERWINDOW(number, window) == 0)
        return 1;
    SetFocus(window);
    MSG msg;
    while (GetMessage(&msg, 0, 0, 0)) {
        // The loop has no TranslateMessage, so it makes no WM_CHAR from a key. Dispatch follows
        // whatever LVTRANSLATE returns.
        if (msg.message == WM_KEYDOWN || msg.message == WM_SYSKEYDOWN || msg.message == WM_RBUTTONUP ||
            msg.message == WM_MBUTTONUP)
            LVTRANSLATE(number, window, &msg);
        DispatchMessage(&msg);
    }
    return 0;
}

LRESULT other_proc(HWND hwnd, WORD message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) {
        PostQuitMessage(0);
        return 0;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

}  // namespace

std::ostream& operator<<(std::ostream& out, const ClientMessage& m) {
    out << "{kind " << static_cast<WORD>(m.kind) << ", wParam " << m.wParam << ", lParam " << m.lParam;
    if (!m.text.empty())
        out << ", \"" << m.text << "\"";
    return out << "}";
}

std::vector<ClientMessage> TestClient::take() {
    std::vector<ClientMessage> out;
    // A window without a record gets an empty one here, so the result is then simply empty.
    out.swap(g_received[m_window]);
    return out;
}

// Relies on member order: m_fresh is declared before m_library, so the reset comes before the
// load. Swapped, it would throw out the module just loaded.
KeyboardSession::FreshSession::FreshSession() { lv::resources::reset_whole_session(); }

KeyboardSession::KeyboardSession(const std::string& name, LibraryDrive drive) : m_library(name, drive) {
    // Window handles repeat from one session to the next, so old entries would pass for those of
    // new windows.
    g_received.clear();
    g_open_menus.clear();
    WNDCLASS wc;
    wc.lpfnWndProc = &client_proc;
    wc.hInstance = lv_library_instance();
    wc.lpszClassName = CLIENT_CLASS;
    RegisterClass(&wc);
}

// Runs before the members are destroyed, so the session ends while the library's PC is still in
// use.
KeyboardSession::~KeyboardSession() { lv::resources::reset_whole_session(); }

TestClient& KeyboardSession::start_client(WORD number, OpenMenus menus) {
    m_clients.push_back(std::make_unique<TestClient>());
    TestClient* client = m_clients.back().get();
    client->m_number = number;
    const size_t before = lv::core::registered_clients().size();
    // Captures by value, because the task goes on running after this function has returned.
    client->m_task = lv::user::start_task(number == 0 ? "FILE" : "TEXT",
                                          [number, menus] { return client_main(number, menus == OpenMenus::Yes); });
    lv::user::run_until_idle();
    auto clients = lv::core::registered_clients();
    EXPECT_EQ(clients.size(), before + 1) << "the client registered";
    // The new client is taken from the end of the list only if the list grew by exactly one;
    // otherwise window() stays 0.
    if (clients.size() == before + 1)
        client->m_window = clients.back().window;
    focus(*client);
    return *client;
}

HWND KeyboardSession::start_other_program(const std::string& name) {
    WNDCLASS wc;
    wc.lpfnWndProc = &other_proc;
    wc.hInstance = lv_library_instance();
    wc.lpszClassName = "LvTestOther";
    RegisterClass(&wc);  // already there after the first program of the session
    // Points at a member and not a local because the task keeps the pointer beyond this call. Zero
    // remains if the window could not be made.
    HWND* made = &m_other_window;
    *made = 0;
    lv::user::start_task(name, [name, made] {
        HWND window = CreateWindow("LvTestOther", name.c_str(), WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 300, 150, 0,
                                   0, lv_library_instance(), nullptr);
        if (window == 0)
            return 1;
        *made = window;
        SetFocus(window);
        MSG msg;
        while (GetMessage(&msg, 0, 0, 0)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
        return 0;
    });
    lv::user::run_until_idle();
    return m_other_window;
}

void KeyboardSession::focus(const TestClient& client) {
    SetActiveWindow(client.window());
    SetFocus(client.window());
    lv::user::run_until_idle();
}

// The client argument is not used: the key goes to whichever window has the focus, so call focus()
// first when switching clients.
void KeyboardSession::press(const TestClient&, BYTE scan, unsigned modifiers) {
    lv::user::press_key(scan, modifiers);
    lv::user::run_until_idle();
}

}  // namespace lv::test
