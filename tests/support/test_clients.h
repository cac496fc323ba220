#pragma once
// Test clients: FILE and TEXT played as real tasks of the simulated Windows. Each makes a main
// window, registers it with LVREGISTERWINDOW (closing the logo box the first registration
// posts), and runs the message loop a client runs: every key press and middle or right button
// release it retrieves goes to LVTRANSLATE, then to its window; the window unregisters when it
// is destroyed. The window records every message the library sends or posts to it (the five
// registered messages, WM_SYSCOMMAND SC_KEYMENU, 0x414), so tests type keys through the
// platform's input, exactly as a person would, and read what each client got.
//
//     lv::test::KeyboardSession session("my_test");   // a PC with the library, a fresh session
//     auto& text = session.start_client(APPLICATION_TEXT);
//     session.press(text, 49, lv::user::CTRL);          // Ctrl+N
//     EXPECT_EQ(text.take(), (std::vector<ClientMessage>{{Got::Instruction, 2, 1}}));
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "platform/user/keyboard_input.h"
#include "platform/win_types.h"
#include "tests/support/library_fixture.h"

namespace lv::test {

// What a client got, by kind: the registered messages by their index (1 to 5), and the two
// system messages the library posts.
enum class Got : WORD { Instruction = 1, Char = 2, Dialog = 3, Macro = 4, Open = 5, KeyMenu = 0x112, Arrange = 0x414 };

struct ClientMessage {
    Got kind;
    WORD wParam = 0;
    LPARAM lParam = 0;      // for Macro: 0 (the name is in `text`)
    std::string text = {};  // the macro's name for Macro
    bool operator==(const ClientMessage&) const = default;
};
std::ostream& operator<<(std::ostream& out, const ClientMessage& m);

class TestClient {
public:
    WORD number() const { return m_number; }
    HWND window() const { return m_window; }
    // The messages recorded since the last take, oldest first; empties the record.
    std::vector<ClientMessage> take();

private:
    friend class KeyboardSession;
    WORD m_number = 0;
    HWND m_window = 0;
    HTASK m_task = 0;
};

// A fresh whole session (reset_whole_session: no clients, tables, lists, hooks or modules),
// then a PC with the library loaded (LibraryPc), and the clients started in it: the first one's registration
// reads the options, the key table and the application list from the library file.
class KeyboardSession {
public:
    explicit KeyboardSession(const std::string& name, LibraryDrive drive = LibraryDrive::HostFolder);
    ~KeyboardSession();

    // Starts a client task and waits until its window is registered and its loop idles. With
    // OpenMenus::Yes the client passes WM_SYSCOMMAND SC_KEYMENU on to DefWindowProc after
    // recording it, as a real client does, so the menu it names opens.
    enum class OpenMenus { No, Yes };
    TestClient& start_client(WORD number, OpenMenus menus = OpenMenus::No);
    // Starts a program that is no client (a plain window with the usual message loop) and
    // returns its window, which has the focus then.
    HWND start_other_program(const std::string& name);
    // Gives the keyboard focus to a client's window.
    void focus(const TestClient& client);
    // Presses and releases a key (scan code) with modifiers, and lets every task run.
    void press(const TestClient& client, BYTE scan, unsigned modifiers = lv::user::NO_MODIFIER);
    LibraryPc& library() { return m_library; }

private:
    // Ends whatever session ran before (reset_whole_session), ahead of the library's load.
    struct FreshSession {
        FreshSession();
    };
    FreshSession m_fresh;
    LibraryPc m_library;
    std::vector<std::unique_ptr<TestClient>> m_clients;
    HWND m_other_window = 0;
};

}  // namespace lv::test
