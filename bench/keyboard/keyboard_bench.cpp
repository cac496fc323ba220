// keyboard_bench [LORVANE.EXE]: types 100,000 keystrokes of mixed WordStar sequences into TEXT
// and prints the cost per keystroke. Each keystroke is handled as the platform handles a key
// press that a client retrieves: the keyboard state is set, the WH_GETMESSAGE hooks see the
// message (the library's keystroke hook records it), then the client's loop hands it to
// LVTRANSLATE, which posts the command or character; the posted messages are taken off the
// queue every hundred keystrokes.
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <vector>

#include "core/config/resource_config.h"
#include "core/library_instance.h"
#include "core/message_index.h"
#include "keyboard/app_records.h"
#include "keyboard/key_table.h"
#include "keyboard/translate.h"
#include "platform/dos/pc.h"
#include "platform/kernel/module.h"
#include "platform/user/hooks.h"
#include "platform/user/keyboard_input.h"
#include "platform/user/message_queue.h"
#include "platform/user/session.h"
#include "platform/user/window.h"
#include "resources/library_module.h"

namespace {

struct Stroke {
    BYTE scan;
    bool ctrl, shift, alt;
};

// ^K Q, ^K ^S, ^Q F... (prefix then key), single Ctrl keys, typed letters, Alt+F, arrows.
const std::vector<Stroke> MIX = {
    {37, true, false, false},  {16, false, false, false},                             // ^K Q
    {37, true, false, false},  {31, true, false, false},                              // ^K ^S
    {16, true, false, false},  {30, false, false, false},                             // ^Q A
    {18, true, false, false},                                                         // ^E
    {30, false, false, false}, {48, false, true, false},  {46, false, false, false},  // a B c
    {33, false, false, true},                                                         // Alt+F
    {72, false, false, false}, {80, false, false, false},                             // Up, Down
    {37, true, false, false},  {44, false, false, false},                             // ^K Z: no sequence, types z
    {38, true, false, false},                                                         // ^L
};

}  // namespace

int main(int argc, char** argv) {
    std::filesystem::path library_file = argc > 1 ? argv[1] : std::filesystem::path(LV_BUILD_DIR) / "LORVANE.EXE";
    lv::dos::Pc pc;
    pc.add_network_drive('C', std::filesystem::absolute(library_file).parent_path());
    lv::dos::ScopedPc use(pc);
    std::string dos_path = "C:\\" + library_file.filename().string();
    if (lv::resources::load_library_module(dos_path.c_str()) < lv::kernel::LOAD_FIRST_HANDLE) {
        std::fprintf(stderr, "keyboard_bench: cannot load %s\n", library_file.string().c_str());
        return 1;
    }
    lv::user::reset_session();
    std::array<WORD, LORVANE_MESSAGE_COUNT> numbers{};
    const char* names[] = {"WM_LORVANE_INSTRUCTION", "WM_LORVANE_CHAR", "WM_LORVANE_DIALOG", "WM_LORVANE_MACRO",
                           "WM_LORVANE_OPEN"};
    for (int i = 0; i < LORVANE_MESSAGE_COUNT; ++i)
        numbers[i] = RegisterWindowMessage(names[i]);
    lv::core::set_lorvane_messages(numbers);
    const WORD text = lv::keyboard::APPLICATION_TEXT;
    if (LVACCESSLIBRARYOPTIONS(0) == 0 || LOADEMULATION(1) == 0 || LOADCOMMANDLIST(text) == 0 ||
        LOADMENULAYOUT(text) == 0) {
        std::fprintf(stderr, "keyboard_bench: the library's tables cannot be read\n");
        return 1;
    }
    WNDCLASS wc;
    wc.lpfnWndProc = DefWindowProc;
    wc.hInstance = lv_library_instance();
    wc.lpszClassName = "BenchClient";
    RegisterClass(&wc);
    HWND window = CreateWindow("BenchClient", "TEXT", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, 0, 0, lv_library_instance(),
                               nullptr);
    if (window == 0 || !lv::keyboard::install_keyboard_hook()) {
        std::fprintf(stderr, "keyboard_bench: no client window\n");
        return 1;
    }

    constexpr int KEYSTROKES = 100000;
    BYTE state[256] = {};
    size_t posted = 0;
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < KEYSTROKES; ++i) {
        const Stroke& s = MIX[i % MIX.size()];
        state[VK_CONTROL] = s.ctrl ? 0x80 : 0;
        state[VK_SHIFT] = s.shift ? 0x80 : 0;
        state[VK_MENU] = s.alt ? 0x80 : 0;
        SetKeyboardState(state);
        MSG msg;
        msg.hwnd = window;
        msg.message = s.alt ? WM_SYSKEYDOWN : WM_KEYDOWN;
        msg.lParam = static_cast<LPARAM>(1u | (static_cast<uint32_t>(s.scan) << 16));
        lv::user::call_hooks(WH_GETMESSAGE, HC_ACTION, 0, reinterpret_cast<LPARAM>(&msg));
        LVTRANSLATE(text, window, &msg);
        if (i % 100 == 99) {
            MSG out;
            while (PeekMessage(&out, window, 0, 0, PM_REMOVE | PM_NOYIELD))
                ++posted;
        }
    }
    auto elapsed = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - start).count();
    std::printf("%d keystrokes (WordStar, TEXT): %.0f ns per keystroke, %zu messages posted\n", KEYSTROKES,
                elapsed / KEYSTROKES, posted);
    lv::keyboard::remove_keyboard_hook();
    return posted > 0 ? 0 : 1;
}
