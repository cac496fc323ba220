// `lvpc listing -i IMAGE [--programs] [::\PATH]`: a folder as the library's listing sets show it.
// The image is drive D: (the current drive) of a simulated PC with the library on C:; a dialog
// with one listing set opens on D:\ and goes down the path one folder at a time, as double
// clicks on the folders do; then its drive menu, folder menu and file list are printed.
#include <cstdio>
#include <string>
#include <vector>

#include "controls/detail/picture_items.h"
#include "controls/listings.h"
#include "controls/picture_controls.h"
#include "core/library_instance.h"
#include "core/resource_ids.h"
#include "disk/dos_primitives.h"
#include "platform/dos/block_device.h"
#include "platform/dos/pc.h"
#include "platform/kernel/resource.h"
#include "platform/user/dialog.h"
#include "platform/user/message_queue.h"
#include "platform/user/session.h"
#include "platform/user/window.h"
#include "tools/lvpc/image_args.h"
#include "tools/lvpc/library_host.h"
#include "tools/lvpc/subcommand.h"

namespace lv::lvpc {
namespace {

// Each run builds its own simulated PC, loads the library on it and creates a dialog from the
// library's own template, so the listings come from library code and this command only drives
// them. Each path component becomes one update call, and the controls are read back by message
// afterwards. The programs-only choice sits in a global shared by the dialog procedure and the
// walk. The PC must be current before the library is called, and the user session and the module
// list are reset at the end.
constexpr const char* USAGE =
    "-i IMAGE [--programs] [--library LORVANE.EXE] [::\\PATH]\n"
    "  Shows a folder of the image (drive D:) as the library's listing sets show it: the drive menu,\n"
    "  the folder menu and the file list (folders first, then files, as DOS finds them), reached\n"
    "  from the root one folder at a time; --programs lists programs only.";

// CreateDialog passes the dialog procedure no argument for this, so run_listing sets it before the
// dialog exists. Later folder changes pass the same value, which keeps the filter the same all the
// way down the path.
WORD g_programs_only = 0;

BOOL listing_proc(HWND dialog, WORD message, WPARAM, LPARAM) {
    if (message == WM_INITDIALOG)
        return LVINITDISKINTERFASE(dialog, g_programs_only, 0, 0) ? 1 : 0;
    return 0;
}

void print_items(const char* title, HWND control) {
    std::printf("%s:\n", title);
    const WORD n = lv::controls::detail::item_count(control);
    for (WORD i = 0; i < n; ++i) {
        char text[128] = "";
        SendMessage(control, BLM_GETTEXT, i, reinterpret_cast<LPARAM>(text));
        std::printf("  %s\n", text);
    }
}

// The components of "::\A\B" ("::/A/B").
std::vector<std::string> components(const std::string& arg) {
    // Empty parts are dropped, so leading, doubled and trailing separators make no difference:
    // "::\A\\B/" gives A and B, and "::\" gives nothing, which leaves the listing at the root. The
    // argument must have at least the two characters of its prefix.
    std::vector<std::string> out;
    std::string part;
    for (char c : arg.substr(2)) {
        if (c == '\\' || c == '/') {
            if (!part.empty())
                out.push_back(part);
            part.clear();
        } else {
            part += c;
        }
    }
    // The last component usually has no separator after it, so it is still waiting in part here.
    if (!part.empty())
        out.push_back(part);
    return out;
}

int run_listing(const std::vector<std::string>& argv) {
    CommandLine cl = parse_command_line(argv, {"--library"}, {"--programs"});
    if (cl.help)
        return usage("listing", USAGE, true);
    if (!cl.error.empty() || cl.image.empty() || cl.args.size() > 1 || (cl.args.size() == 1 && !on_image(cl.args[0])))
        return usage("listing", USAGE, false);
    g_programs_only = cl.flags.count("--programs") ? 1 : 0;
    std::filesystem::path file = cl.values.count("--library") ? std::filesystem::path(cl.values["--library"])
                                                              : own_folder() / "LORVANE.EXE";
    auto device = lv::dos::ImageFileDevice::open(cl.image, lv::dos::ImageFileDevice::Mode::ReadOnly);
    if (!device) {
        std::fprintf(stderr, "lvpc listing: cannot open %s\n", cl.image.c_str());
        return EXIT_FAILED;
    }
    LibraryHostDrive drive(file, "listing");
    // Declared after device and drive, so it is destroyed before the image and the host folder it
    // was given.
    lv::dos::Pc pc;
    pc.add_network_drive('C', drive.folder());
    pc.add_fixed_disk('D', *device);
    lv::dos::ScopedPc use(pc);
    lv::user::reset_session();
    int result = EXIT_DONE;
    // The window classes are registered only once the library has loaded; either failure skips the
    // dialog but still reaches the resets at the end.
    if (!load_library_for("listing", file) || !LVDLGREGISTERCLASS()) {
        result = EXIT_FAILED;
    } else {
        // Drives count from A: as 0, so 3 is D:.
        LVSELECTCURRENTDRIVE(3);
        LVCHANGEDIRECTORY("D:\\");
        HWND dialog = CreateDialog(lv_library_instance(), MAKEINTRESOURCE(DIALOG_ASSIGN_APPLICATION), 0,
                                   reinterpret_cast<FARPROC>(listing_proc));
        if (!dialog) {
            std::fprintf(stderr, "lvpc listing: the listing cannot be made\n");
            result = EXIT_FAILED;
        } else {
            for (const auto& folder : cl.args.empty() ? std::vector<std::string>{} : components(cl.args[0])) {
                char name[LISTING_NAME_SIZE] = "";
                std::snprintf(name, sizeof name, "%s", folder.c_str());
                // One call goes down one folder: for "::\A\B" first A, then B inside it. Any
                // answer but LISTING_MOVED ends the walk, yet the lists of the folder reached so
                // far are still printed and only the exit code tells of the failure.
                if (LVDLGUPDATELISTINGS(dialog, name, g_programs_only, nullptr, 0) != LISTING_MOVED) {
                    std::fprintf(stderr, "lvpc listing: %s is no folder that can be listed\n", folder.c_str());
                    result = EXIT_FAILED;
                    break;
                }
            }
            char path[LISTING_NAME_SIZE];
            LVGETPATHFROMLIST(dialog, path, 0);
            std::printf("path: %s\n", path);
            print_items("drive menu", GetDlgItem(dialog, LISTING_DRIVE_MENU));
            print_items("folder menu", GetDlgItem(dialog, LISTING_FOLDER_MENU));
            print_items("file list", GetDlgItem(dialog, LISTING_FILE_LIST));
            DestroyWindow(dialog);
        }
    }
    // The dialog is gone by now, and the session goes before the modules whose code and resources
    // it used. Both resets run while the simulated PC is still current.
    lv::user::reset_session();
    lv::kernel::reset_modules();
    return result;
}

const Subcommand reg{"listing", "show a folder of an image as the library's drive, folder and file listings",
                     run_listing};

}  // namespace
}  // namespace lv::lvpc
