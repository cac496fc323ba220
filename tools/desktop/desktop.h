#pragma once
// The desktop: the simulated PC of `lvpc run` with Windows running on it, the library loaded
// and the two demo clients started, fed with keys and mouse events from a front end (a real
// window, or a script) and read out as the screen's pixels. Nothing here knows how the front
// end shows the screen; the SDL window is one front end, the headless script runner another.
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/gdi/gdi_types.h"
#include "platform/user/keyboard_input.h"
#include "platform/user/system_metrics.h"
#include "tools/distdisk/pc_config.h"

namespace lv::desktop {

struct DesktopOptions {
    lv::user::Display display = lv::user::Display::Ega;
    std::filesystem::path work;     // the default PC's folder (lvpc-work beside lvpc)
    std::filesystem::path config;   // a PC configuration instead of the default PC
    std::filesystem::path library;  // the built LORVANE.EXE (used when none is installed)
    std::string text_file = "C:\\DEMO.TXT";
    std::string folder = "C:\\";
    int emulation = -1;  // 0 to 8; -1 keeps the stored one
};

class Desktop {
public:
    // Boots the PC, starts Windows on the display, loads the library (the installed
    // C:\LORVANE\LORVANE.EXE when there is one, else a copy of the built one on a drive of its
    // own) and starts the demo editor and file manager. `error` says what failed.
    static std::unique_ptr<Desktop> start(const DesktopOptions& options, std::string& error);
    ~Desktop();

    // Where the library came from, for the window title.
    const std::string& library_source() const { return m_library_source; }

    // Input as the keyboard and mouse deliver it; each lets the tasks run afterwards.
    void key(BYTE scan, bool down);
    void press(BYTE scan, unsigned modifiers);
    void type(const std::string& text);
    void mouse_move(POINT at);
    void mouse_button(POINT at, lv::user::Button button, bool down);
    void click(POINT at, lv::user::Button button = lv::user::Button::Left);
    void double_click(POINT at);
    // Clicks the middle of control `id` of the active window (a dialog's field or button);
    // false when it has none.
    bool click_control(int id);
    // Makes emulation `index` (0 to 8) the current key table; false when it cannot be read.
    bool set_emulation(int index);
    // Gives the focus to the editor ("text") or the file manager ("file").
    bool focus(const std::string& which);
    // Lets every task run until all of them wait.
    void run();
    // Whether a demo client still runs.
    bool clients_running() const;

    INT16 width() const;
    INT16 height() const;
    // The screen as a person sees it, row by row (width x height colours).
    std::vector<COLORREF> pixels() const;
    // Writes the screen as PNG.
    bool save_png(const std::filesystem::path& path) const;

private:
    Desktop() = default;
    std::unique_ptr<lv::distdisk::BootedPc> m_pc;
    std::unique_ptr<lv::dos::ScopedPc> m_use;
    std::filesystem::path m_library_folder;
    std::string m_library_source;
    HTASK m_text = 0, m_file = 0;
};

// The PC set-1 scan code of a key name as scripts write it ("a", "enter", "f3", "left",
// "esc", "space", ...); 0 for a name it does not know.
BYTE scan_of_key_name(const std::string& name);

// Runs a desktop script: one command per line, '#' starts a comment.
//     press KEY[+KEY...]     e.g. "press ctrl+n", "press alt+f", "press enter"
//     type TEXT              types the rest of the line
//     click X Y [right|middle], double-click X Y, move X Y
//     click-item ID          clicks control ID of the active window (a dialog's button or field)
//     emulation N            the key table of emulation N (0 to 8)
//     focus text|file        gives the focus to the editor or the file manager
//     shot NAME              hands NAME to `shot` (the front end writes the screen)
// Returns false with `error` naming the line for a line it does not understand.
using ShotWriter = std::function<bool(const std::string& name)>;
bool run_script(Desktop& desktop, const std::string& script, const ShotWriter& shot, std::string& error);

}  // namespace lv::desktop
