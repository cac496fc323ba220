// lvpc-desktop, what `lvpc desktop` runs: the library in use on the simulated Windows, in a
// real window. It is a program of its own so that lvpc itself starts without the window
// system's libraries.
//
//   lvpc desktop [--display cga|ega|vga] [--scale N] [--emulation N] [--config FILE] [--work DIR]
//                [--library FILE] [--file DOSPATH] [--folder DOSPATH]
//                [--script FILE [--shots DIR] [--headless]]
//
// The PC of `lvpc run` (its drives and images) boots with Windows on the display; the library
// is loaded from C:\LORVANE\LORVANE.EXE when it is installed, else a copy of the built one; the
// demo editor (TEXT) and file manager (FILE) start. With --script the steps of the file are
// played instead of waiting for a person: in the window (shots read back from it), or with
// --headless without any window (shots from the platform's screen).
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tools/desktop/desktop.h"
#include "tools/desktop/sdl_window.h"
#include "tools/distdisk/dist_set.h"

namespace {

constexpr int EXIT_DONE = 0;
constexpr int EXIT_FAILED = 1;
constexpr int EXIT_USAGE = 2;

const char* const USAGE =
    "usage: lvpc desktop [--display cga|ega|vga] [--scale N] [--emulation N] [--config FILE] [--work DIR]\n"
    "                    [--library FILE] [--file DOSPATH] [--folder DOSPATH]\n"
    "                    [--script FILE [--shots DIR] [--headless]]\n"
    "Opens a window showing the simulated PC's screen with Windows, the library and two demo clients:\n"
    "an editor registered as TEXT (typing C:\\DEMO.TXT, or --file) and a file manager registered as FILE\n"
    "(listing C:\\, or --folder). The PC is the one of `lvpc run` (--config, --work); the library is the\n"
    "installed C:\\LORVANE\\LORVANE.EXE when there is one, else the built one (--library).\n"
    "Keys: the keyboard and mouse go to the simulated PC; F11 switches to the next emulation, F12 saves\n"
    "a screenshot (desktop-NNN.png), closing the window ends the session.\n"
    "--script FILE plays a script (see the README) and exits; its `shot NAME` steps write NAME.png into\n"
    "--shots DIR (default .). --headless plays it without a window.\n";

int usage() {
    std::fputs(USAGE, stderr);
    return EXIT_USAGE;
}

bool whole_number(const std::string& s, int low, int high, int& out) {
    if (s.empty() || s.size() > 2 || s.find_first_not_of("0123456789") != std::string::npos)
        return false;
    out = std::stoi(s);
    return out >= low && out <= high;
}

int run_desktop(const std::vector<std::string>& args) {
    lv::desktop::DesktopOptions options;
    options.work = lv::distdisk::program_folder() / "lvpc-work";
    options.library = lv::distdisk::program_folder() / "LORVANE.EXE";
    lv::desktop::WindowOptions window;
    std::filesystem::path script_path;
    std::filesystem::path shots = ".";
    bool headless = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        const bool has_value = i + 1 < args.size();
        if (a == "--help" || a == "-h") {
            std::fputs(USAGE, stdout);
            return EXIT_DONE;
        } else if (a == "--display" && has_value) {
            const std::string& v = args[++i];
            if (v == "cga")
                options.display = lv::user::Display::Cga;
            else if (v == "vga")
                options.display = lv::user::Display::Vga;
            else if (v != "ega")
                return usage();
        } else if (a == "--scale" && has_value) {
            if (!whole_number(args[++i], 1, 4, window.scale))
                return usage();
        } else if (a == "--emulation" && has_value) {
            if (!whole_number(args[++i], 0, 8, options.emulation))
                return usage();
        } else if (a == "--config" && has_value) {
            options.config = args[++i];
        } else if (a == "--work" && has_value) {
            options.work = args[++i];
        } else if (a == "--library" && has_value) {
            options.library = args[++i];
        } else if (a == "--file" && has_value) {
            options.text_file = args[++i];
        } else if (a == "--folder" && has_value) {
            options.folder = args[++i];
        } else if (a == "--script" && has_value) {
            script_path = args[++i];
        } else if (a == "--shots" && has_value) {
            shots = args[++i];
        } else if (a == "--headless") {
            headless = true;
        } else {
            return usage();
        }
    }
    if (headless && script_path.empty()) {
        std::fprintf(stderr, "lvpc desktop: --headless needs a --script to play\n");
        return usage();
    }
    std::string script;
    if (!script_path.empty()) {
        std::ifstream in(script_path);
        if (!in) {
            std::fprintf(stderr, "lvpc desktop: cannot read %s\n", script_path.c_str());
            return EXIT_FAILED;
        }
        script.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        std::error_code ec;
        std::filesystem::create_directories(shots, ec);
    }
    std::string error;
    auto desktop = lv::desktop::Desktop::start(options, error);
    if (!desktop) {
        std::fprintf(stderr, "lvpc desktop: %s\n", error.c_str());
        return EXIT_FAILED;
    }
    int result = EXIT_DONE;
    if (headless) {
        auto shot = [&](const std::string& name) { return desktop->save_png(shots / (name + ".png")); };
        if (!lv::desktop::run_script(*desktop, script, shot, error))
            result = EXIT_FAILED;
    } else {
        window.script = script;
        window.shots = shots;
        if (lv::desktop::run_window(*desktop, window, error) != 0)
            result = EXIT_FAILED;
    }
    if (result != EXIT_DONE)
        std::fprintf(stderr, "lvpc desktop: %s\n", error.c_str());
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    // Called as `lvpc desktop ARGS...` through lvpc, or straight as `lvpc-desktop ARGS...`.
    return run_desktop(std::vector<std::string>(argv + 1, argv + argc));
}
