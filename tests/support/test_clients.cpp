#include "tests/support/test_clients.h"

#include <array>
#include <map>

#include "core/message_index.h"
#include "core/resource_config.h"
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

namespace lv::test {
namespace {

constexpr const char* CLIENT_CLASS = "LvTestClient";
const char* const MESSAGE_NAMES[] = {"WM_LORVANE_INSTRUCTION", "WM_LORVANE_CHAR", "WM_LORVANE_DIALOG",
                                     "WM_LORVANE_MACRO", "WM_LORVANE_OPEN"};

// What each client window got; windows belong to one task at a time, and tasks run one at a time.
std::map<HWND, std::vector<ClientMessage>> g_received;
std::vector<lv::keyboard::ClientWindow> g_registered;

std::vector<lv::keyboard::ClientWindow> registered_clients() { return g_registered; }

LRESULT client_proc(HWND hwnd, WORD message, WPARAM wParam, LPARAM lParam) {
    if (WORD index = LVGETLORVANEMESSAGEORINDEX(0, message); index != 0) {
        ClientMessage m{static_cast<Got>(index), wParam, lParam};
        if (m.kind == Got::Macro) {
            m.text = reinterpret_cast<const char*>(lParam);
            m.lParam = 0;
        }
        g_received[hwnd].push_back(m);
        return 0;
    }
    switch (message) {
    case WM_SYSCOMMAND:
        if ((wParam & 0xFFF0) == SC_KEYMENU) {
            g_received[hwnd].push_back({Got::KeyMenu, wParam, lParam});
            return 0;  // recorded; the menu itself is the platform's to open
        }
        break;
    case WM_USER + 20:
        g_received[hwnd].push_back({Got::Arrange, wParam, lParam});
        return 0;
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_SYSCHAR:
        return 0;  // the client leaves its keyboard to the library
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    default:
        break;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// What the first registration and every registration do for the keyboard system: the
// registered messages, the command list, layout and menu of the client, the keystroke hook.
bool register_client(WORD number, HWND window) {
    if (LVGETLORVANEMESSAGEORINDEX(1, 1) == 0) {
        std::array<WORD, LORVANE_MESSAGE_COUNT> numbers{};
        for (int i = 0; i < LORVANE_MESSAGE_COUNT; ++i)
            numbers[i] = RegisterWindowMessage(MESSAGE_NAMES[i]);
        lv::core::set_lorvane_messages(numbers);
    }
    if (!LOADCOMMANDLIST(number) || !LOADMENULAYOUT(number) || !LVBUILDMENU(number, window))
        return false;
    lv::keyboard::install_keyboard_hook();
    g_registered.push_back({number, window});
    return true;
}

int client_main(WORD number) {
    HWND window = CreateWindow(CLIENT_CLASS, number == 0 ? "FILE" : "TEXT", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0,
                               400, 200, 0, 0, lv_library_instance(), nullptr);
    if (window == 0 || !register_client(number, window))
        return 1;
    SetFocus(window);
    MSG msg;
    while (GetMessage(&msg, 0, 0, 0)) {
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
    out.swap(g_received[m_window]);
    return out;
}

KeyboardSession::KeyboardSession(const std::string& name) : m_library(name) {
    lv::user::reset_session();
    lv::kernel::local_heap_reset();
    lv::keyboard::forget_key_table();
    lv::keyboard::forget_app_records();
    lv::keyboard::forget_application_list();
    lv::keyboard::clear_key_sequence();
    lv::keyboard::remove_keyboard_hook();
    lv::core::clear_lorvane_messages();
    g_received.clear();
    g_registered.clear();
    lv::keyboard::set_client_source(&registered_clients);
    EXPECT_EQ(LVACCESSLIBRARYOPTIONS(0), 1);
    EXPECT_EQ(LVACCESSDEFAULTKEYTABLE(0), 1);
    WNDCLASS wc;
    wc.lpfnWndProc = &client_proc;
    wc.hInstance = lv_library_instance();
    wc.lpszClassName = CLIENT_CLASS;
    RegisterClass(&wc);
}

KeyboardSession::~KeyboardSession() {
    lv::keyboard::set_client_source(nullptr);
    lv::keyboard::remove_keyboard_hook();
    lv::user::reset_session();
    lv::keyboard::release_key_table();
    lv::keyboard::forget_app_records();
    lv::keyboard::forget_application_list();
    g_registered.clear();
}

TestClient& KeyboardSession::start_client(WORD number) {
    m_clients.push_back(std::make_unique<TestClient>());
    TestClient* client = m_clients.back().get();
    client->m_number = number;
    const size_t before = g_registered.size();
    client->m_task = lv::user::start_task(number == 0 ? "FILE" : "TEXT", [number] { return client_main(number); });
    lv::user::run_until_idle();
    EXPECT_EQ(g_registered.size(), before + 1) << "the client registered";
    if (g_registered.size() == before + 1)
        client->m_window = g_registered.back().window;
    return *client;
}

HWND KeyboardSession::start_other_program(const std::string& name) {
    WNDCLASS wc;
    wc.lpfnWndProc = &other_proc;
    wc.hInstance = lv_library_instance();
    wc.lpszClassName = "LvTestOther";
    RegisterClass(&wc);  // already there after the first program of the session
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

void KeyboardSession::press(const TestClient&, BYTE scan, unsigned modifiers) {
    lv::user::press_key(scan, modifiers);
    lv::user::run_until_idle();
}

}  // namespace lv::test
