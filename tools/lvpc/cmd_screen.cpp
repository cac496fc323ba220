// `lvpc screen OUT.png`: what a person sees when a client starts. The freshly built LORVANE.EXE
// (next to lvpc, or --library FILE) goes on drive C: of a simulated PC; a client main window is
// made on the simulated Windows and registered with LVREGISTERWINDOW, which builds its menu bar
// from the key tables and opens the logo box; the screen is then written as a PNG.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "core/startup/registration.h"
#include "disk/dos_primitives.h"
#include "platform/dos/pc.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/module.h"
#include "platform/user/message_queue.h"
#include "platform/user/session.h"
#include "platform/user/system_metrics.h"
#include "platform/user/task.h"
#include "platform/user/window.h"
#include "resources/library_module.h"
#include "tools/lvpc/library_host.h"
#include "tools/lvpc/screen_dialogs.h"
#include "tools/lvpc/subcommand.h"

namespace lv::lvpc {
namespace {

// Help that was asked for goes to stdout and returns EXIT_DONE; a wrong command line gets the same
// text on stderr and EXIT_USAGE. The dialog names come from screen_dialogs(), so a dialog added
// there shows up here without a change to this text.
int usage(bool asked = false) {
    std::fprintf(asked ? stdout : stderr,
                 "usage: lvpc screen OUT.png [--display cga|ega|vga] [--app file|text] [--library LORVANE.EXE]\n"
                 "                          [--dialog NAME]\n"
                 "Starts a client on the simulated Windows (its menu bar and the logo box) and writes the screen.\n"
                 "With --dialog the PC has a small diskette in A: (the current drive) and the library dialog\n"
                 "NAME is open over the client (the logo box closed) when the screen is written:\n");
    for (const auto& d : screen_dialogs())
        std::fprintf(asked ? stdout : stderr, "  %-14s %s\n", d.name, d.summary);
    return asked ? EXIT_DONE : EXIT_USAGE;
}

// The client's window procedure: the logo box that the registration hands over with WM_USER is
// closed at once, as a client does once it is ready.
LRESULT client_proc(HWND hwnd, WORD message, WPARAM wParam, LPARAM lParam) {
    // A wParam of 0 means that there is no box to close. The message still goes on to
    // DefWindowProc in either case.
    if (message == WM_USER && wParam)
        DestroyWindow(wParam);
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// args starts after the word "screen": the first bare word in it is taken as the output file. The
// steps are to check the arguments, build the PC, load the library, make and register the window,
// take the picture and then undo it all in reverse.
int run_screen(const std::vector<std::string>& args) {
    std::string out;
    lv::user::Display display = lv::user::Display::Ega;
    WORD number = 0;
    const ScreenDialog* dialog = nullptr;
    std::filesystem::path file = own_folder() / "LORVANE.EXE";
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // An option that stands last without its value matches none of the branches that need one.
        // It falls through to the final else, because it starts with a dash, and ends in the usage
        // text.
        bool has_value = i + 1 < args.size();
        if (a == "--help" || a == "-h")
            return usage(true);
        if (a == "--display" && has_value) {
            const std::string& v = args[++i];
            if (v == "cga")
                display = lv::user::Display::Cga;
            else if (v == "vga")
                display = lv::user::Display::Vga;
            else if (v != "ega")
                return usage();
        } else if (a == "--app" && has_value) {
            const std::string& v = args[++i];
            if (v != "file" && v != "text")
                return usage();
            // The number chosen here serves three times: for the registration, for the window
            // title and for the dialog that is opened. 0 is FILE and 1 is TEXT.
            number = v == "text" ? 1 : 0;
        } else if (a == "--library" && has_value) {
            file = args[++i];
        } else if (a == "--dialog" && has_value) {
            dialog = find_screen_dialog(args[++i]);
            if (!dialog)
                return usage();
        } else if (!a.empty() && a[0] != '-' && out.empty()) {
            out = a;
        } else {
            return usage();
        }
    }
    if (out.empty())
        return usage();
    // Checked before anything is built, so a missing library costs no set-up and gets a message of
    // its own.
    if (!std::filesystem::exists(file)) {
        std::fprintf(stderr, "lvpc screen: %s is missing (build it first)\n", file.string().c_str());
        return EXIT_FAILED;
    }
    // Declared outside the inner block so that the folder behind drive C: outlives the PC that
    // mounts it.
    LibraryHostDrive drive(file, "screen");
    int result = EXIT_DONE;
    {
        lv::dos::Pc pc;
        pc.add_network_drive('C', drive.folder());
        if (dialog && !add_sample_diskette(pc, file)) {
            std::fprintf(stderr, "lvpc screen: the sample diskette cannot be written\n");
            return EXIT_FAILED;
        }
        // The library and DOS calls below are given no PC, so this one has to be in scope before
        // the first of them. The scope ends before pc is destroyed, as it is declared after it.
        lv::dos::ScopedPc use(pc);
        // Drive 0 is A:, which has its diskette by now; the dialog then starts from that drive.
        if (dialog)
            LVSELECTCURRENTDRIVE(0);
        // The display is set before the window is made, because the window size below is taken
        // from GetSystemMetrics.
        lv::user::reset_session(display);
        if (!load_library_for("screen", file)) {
            result = EXIT_FAILED;
        } else {
            WNDCLASS wc;
            // Only a run with a dialog closes the logo box. Without one, DefWindowProc ignores the
            // WM_USER message, so the box stays up and is part of the picture.
            wc.lpfnWndProc = dialog ? client_proc : DefWindowProc;
            wc.hbrBackground = GetStockObject(WHITE_BRUSH);
            wc.lpszClassName = "LvScreenClient";
            RegisterClass(&wc);
            const char* title = number == 0 ? "FILE" : "TEXT";
            // The window leaves a margin of 8 pixels on every side: on a screen of 640 by 350 it
            // starts at 8,8 and measures 624 by 334.
            HWND window = CreateWindow("LvScreenClient", title, WS_OVERLAPPEDWINDOW | WS_VISIBLE, 8, 8,
                                       static_cast<INT16>(GetSystemMetrics(SM_CXSCREEN) - 16),
                                       static_cast<INT16>(GetSystemMetrics(SM_CYSCREEN) - 16), 0, 0, 0, nullptr);
            if (!LVREGISTERWINDOW(number, window)) {
                std::fprintf(stderr, "lvpc screen: the registration failed\n");
                result = EXIT_FAILED;
            }
            MSG m;
            // Handles what is waiting, such as painting, before the picture is taken. PeekMessage
            // returns 0 once the queue is empty, where GetMessage would wait for a next message.
            while (PeekMessage(&m, 0, 0, 0, PM_REMOVE | PM_NOYIELD))
                DispatchMessage(&m);
            bool saved = true;
            if (dialog) {
                // The picture is handed over as a callback, so that it can be taken while the
                // dialog is open; the result comes back through saved, which is captured by
                // reference.
                dialog->open(window, number, [&] { saved = static_cast<bool>(lv::user::save_screenshot(out)); });
            } else {
                saved = static_cast<bool>(lv::user::save_screenshot(out));
            }
            if (!saved) {
                std::fprintf(stderr, "lvpc screen: cannot write %s\n", out.c_str());
                result = EXIT_FAILED;
            } else {
                if (dialog)
                    std::printf("%s: the screen with the %s dialog open over %s\n", out.c_str(), dialog->name, title);
                else
                    std::printf("%s: the screen after %s registered\n", out.c_str(), title);
            }
            // Comes after the picture, which must still show the registered client.
            LVUNREGISTERWINDOW(window);
        }
        // Runs after a failed load too. Windows and modules are cleared while the PC is still in
        // scope, so the next user of the session starts without them.
        lv::user::reset_session();
        lv::kernel::reset_modules();
    }
    return result;
}

const Subcommand reg{"screen", "write the screen of a client starting on the simulated Windows as PNG", run_screen};

}  // namespace
}  // namespace lv::lvpc
