/*
 * Runs a simulated PC with the library and two demo clients, a text editor and a file manager, and
 * lets a caller drive it by keyboard and mouse. Desktop::start boots the PC, finds and loads the
 * library, sets up the printers and starts the clients. After that each input call hands its event
 * to the session and runs the tasks until they are idle, so pixels and screenshots show a settled
 * screen. The session, the loaded modules and the PC in use lie outside the object, so start and
 * the destructor must set them up and clear them in order.
 */
#include "tools/desktop/desktop.h"

#include <algorithm>
#include <fstream>
#include <iterator>

#include "demo/demo_clients.h"
#include "disk/dos_primitives.h"
#include "keyboard/key_table.h"
#include "platform/gdi/printer.h"
#include "platform/gdi/screen.h"
#include "platform/kernel/file_io.h"
#include "platform/kernel/module.h"
#include "platform/kernel/open_file.h"
#include "platform/kernel/profile.h"
#include "platform/printers/printer_drivers.h"
#include "platform/user/message_box.h"
#include "platform/user/session.h"
#include "platform/user/task.h"
#include "platform/user/window.h"
#include "resources/library_module.h"

namespace lv::desktop {
namespace {

// The drive letter that carries the built library when none is installed.
constexpr char LIBRARY_DRIVE = 'L';

// The printers of the simulated Windows, as WIN.INI names them when the PC has none of its own:
// the PostScript printer on LPT1: and the dot-matrix printer on LPT2:. Their driver files go into
// the Windows directory; what they print goes to host files in the work folder.
struct DesktopPrinter {
    const char* name;
    // Used twice: with .DRV added it is the file name, and alone it is the driver part of the
    // WIN.INI entries.
    std::string_view driver;
    const char* port;
    const char* output;
};
const DesktopPrinter PRINTERS[] = {{"PostScript", lv::printers::POSTSCRIPT_DRIVER, "LPT1:", "printer-lpt1.ps"},
                                   {"Dot Matrix", lv::printers::DOT_MATRIX_DRIVER, "LPT2:", "printer-lpt2"}};

// Copies a host file to a DOS path through the library's file primitives; false on failure.
bool copy_to_pc(const std::filesystem::path& from, const std::string& to) {
    std::ifstream in(from, std::ios::binary);
    if (!in)
        return false;
    std::vector<char> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The target is made before anything is known about space, so a failed copy can leave a short
    // file behind. An empty source gives an empty file and counts as success.
    WORD handle = LVCREATEFILE(0, to.c_str());
    if (handle == LV_IO_FAILED)
        return false;
    bool written = true;
    for (size_t at = 0; written && at < bytes.size();) {
        // A write takes a 16-bit count, so the file goes over in pieces of at most 32768 bytes:
        // 100000 bytes make three full pieces and one of 1696. A short write, such as on a full
        // disk, ends the loop.
        WORD piece = static_cast<WORD>(std::min<size_t>(bytes.size() - at, 0x8000));
        written = LVWRITE(handle, bytes.data() + at, piece) == piece;
        at += piece;
    }
    // The close comes first in the condition so that the handle is released even after a failed
    // write.
    return _lclose(static_cast<HFILE>(handle)) == 0 && written;
}

// Drivers and ports are connected on every start, but WIN.INI is filled in just when it names no
// default printer, so a PC with its own printers keeps them.
void set_up_printers(const std::filesystem::path& work) {
    lv::printers::register_printer_drivers();
    for (const DesktopPrinter& p : PRINTERS)
        lv::gdi::connect_port(p.port, work / p.output);
    char device[80] = {};
    GetProfileString("windows", "device", "", device, sizeof device);
    if (device[0] != 0)
        return;  // the PC's own printers
    const std::string& windows = lv::kernel::windows_directory();
    for (const DesktopPrinter& p : PRINTERS) {
        const std::string file = std::string(p.driver) + ".DRV";
        // A driver that cannot be copied is skipped, so WIN.INI does not come to name a driver
        // file that failed to arrive.
        if (!copy_to_pc(lv::distdisk::program_folder() / file, windows + "\\" + file))
            continue;
        WriteProfileString("devices", p.name, (std::string(p.driver) + "," + p.port).c_str());
        // The first printer copied becomes the default, as "name,driver,port". device[0] then
        // serves as the mark that a default exists, so a second printer does not replace it.
        if (device[0] == 0) {
            const std::string entry = std::string(p.name) + "," + std::string(p.driver) + "," + p.port;
            WriteProfileString("windows", "device", entry.c_str());
            device[0] = 1;
        }
    }
}

// OF_EXIST opens the file and closes it again, so no handle is left to release.
bool installed_library_exists() {
    OFSTRUCT of{};
    return OpenFile(lv::resources::LIBRARY_DOS_PATH, &of, OF_EXIST) != HFILE_ERROR;
}

}  // namespace

// Each failure fills error and returns null. The half-built desktop is then destroyed, and the
// destructor copes with a PC that was not yet put in use.
std::unique_ptr<Desktop> Desktop::start(const DesktopOptions& options, std::string& error) {
    std::unique_ptr<Desktop> desktop(new Desktop());
    lv::distdisk::PcConfig config;
    std::vector<uint8_t> library;
    // A library that cannot be read leaves this empty and is not yet an error: a configured PC may
    // have one installed. The branches that need the built file check for it.
    if (std::ifstream in{options.library, std::ios::binary})
        library.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (!options.config.empty()) {
        std::ifstream in(options.config);
        if (!in) {
            error = "cannot read " + options.config.string();
            return nullptr;
        }
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto parsed = lv::distdisk::parse_pc_config(text, options.config.parent_path(), error);
        if (!parsed)
            return nullptr;
        config = *parsed;
    } else {
        if (library.empty()) {
            error = options.library.string() + " is missing (build it first)";
            return nullptr;
        }
        auto designs = lv::distdisk::load_icon_designs(lv::distdisk::program_folder() / "generated" / "icon-sets",
                                                       library);
        auto made = lv::distdisk::make_default_pc(options.work, library, false, designs);
        if (!made) {
            error = "cannot make the default PC in " + options.work.string() + " (DOS error " +
                    std::to_string(static_cast<unsigned>(made.error())) + ")";
            return nullptr;
        }
        config = *made;
    }
    auto booted = lv::distdisk::BootedPc::boot(config);
    if (!booted) {
        error = "cannot open the disk images (DOS error " + std::to_string(static_cast<unsigned>(booted.error())) + ")";
        return nullptr;
    }
    desktop->m_pc = std::move(*booted);
    // The PC must be in use before the session, file and profile calls below, since they work on
    // the current PC. It is made after m_pc owns the PC it refers to.
    desktop->m_use = std::make_unique<lv::dos::ScopedPc>(desktop->m_pc->pc());
    lv::user::reset_session(options.display);
    lv::user::set_message_boxes_interactive(true);  // a person answers every box

    std::string dos_path = lv::resources::LIBRARY_DOS_PATH;
    if (installed_library_exists()) {
        desktop->m_library_source = std::string("installed ") + dos_path;
    } else {
        if (library.empty()) {
            error = "no library is installed and " + options.library.string() + " is missing";
            return nullptr;
        }
        // A copy of the built library on a drive of its own, so that what the dialogs save
        // never changes the build.
        desktop->m_library_folder = options.work / "desktop-library";
        std::error_code ec;
        std::filesystem::create_directories(desktop->m_library_folder, ec);
        std::filesystem::copy_file(options.library, desktop->m_library_folder / "LORVANE.EXE",
                                   std::filesystem::copy_options::overwrite_existing, ec);
        // Asked before the help files are copied with the same ec: the clients need the library,
        // while a help file that fails to copy does not stop the start.
        if (ec) {
            error = "cannot copy the library into " + desktop->m_library_folder.string();
            return nullptr;
        }
        // The clients' help files lie beside the library, as an installation puts them.
        for (const char* help : {"DSHELP.HLP", "TEHELP.HLP"})
            std::filesystem::copy_file(lv::distdisk::program_folder() / "generated" / "help" / help,
                                       desktop->m_library_folder / help,
                                       std::filesystem::copy_options::overwrite_existing, ec);
        desktop->m_pc->pc().add_network_drive(LIBRARY_DRIVE, desktop->m_library_folder);
        dos_path = std::string(1, LIBRARY_DRIVE) + ":\\LORVANE.EXE";
        desktop->m_library_source = "built " + options.library.string();
    }
    HINSTANCE instance = lv::resources::load_library_module(dos_path.c_str());
    // Values below the first handle are error codes, as with LoadLibrary, so the number itself
    // goes into the message.
    if (instance < lv::kernel::LOAD_FIRST_HANDLE) {
        error = dos_path + " does not load as the library (error " + std::to_string(instance) + ")";
        return nullptr;
    }
    set_up_printers(options.work);
    desktop->m_text = lv::demo::start_text_editor(options.text_file);
    // Lets the editor finish opening its window before the file manager starts.
    desktop->run();
    desktop->m_file = lv::demo::start_file_manager(options.folder);
    desktop->run();
    // A negative number means that no emulation was asked for and leaves the current one in place.
    if (options.emulation >= 0 && !desktop->set_emulation(options.emulation)) {
        error = "emulation " + std::to_string(options.emulation) + " cannot be read";
        return nullptr;
    }
    // The file manager started last, so the editor is brought back to the front before the caller
    // gets the desktop.
    desktop->focus("text");
    return desktop;
}

// The order matters: windows and modules go while the PC is still in use, then the disks are
// written out, and then the PC is released. m_use is dropped by hand so that it ends before the PC
// it refers to, and it is null if start failed before the boot.
Desktop::~Desktop() {
    lv::user::reset_session();
    lv::kernel::reset_modules();
    if (m_use)
        LVDISKRESET();  // what the volumes hold in memory goes to the images
    m_use.reset();
}

void Desktop::run() { lv::user::run_until_idle(); }

void Desktop::key(BYTE scan, bool down) {
    if (down)
        lv::user::key_down(scan);
    else
        lv::user::key_up(scan);
    run();
}

void Desktop::press(BYTE scan, unsigned modifiers) {
    lv::user::press_key(scan, modifiers);
    run();
}

// Runs the tasks after every character, so the clients have dealt with one key before the next
// arrives, as with a person typing.
void Desktop::type(const std::string& text) {
    for (char c : text) {
        lv::user::type_text(std::string(1, c));
        run();
    }
}

void Desktop::mouse_move(POINT at) {
    lv::user::move_mouse(at);
    run();
}

void Desktop::mouse_button(POINT at, lv::user::Button button, bool down) {
    lv::user::mouse_button(at, button, down);
    run();
}

void Desktop::click(POINT at, lv::user::Button button) {
    lv::user::click_at(at, button);
    run();
}

void Desktop::double_click(POINT at) {
    lv::user::double_click_at(at);
    run();
}

bool Desktop::click_control(int id) {
    HWND active = GetActiveWindow();
    // GetDlgItem takes a 16-bit id, so larger numbers are refused before the cast: 65537 would
    // otherwise become control 1. With no active window the result is 0 and the click is reported
    // as not made.
    HWND control = active != 0 && id >= 0 && id <= 0x7FFF ? GetDlgItem(active, static_cast<INT16>(id)) : 0;
    if (control == 0)
        return false;
    lv::user::click_window(control);
    run();
    return true;
}

bool Desktop::set_emulation(int index) {
    // The range is checked before the cast to WORD, which would turn a negative index into a large
    // one.
    if (index < 0 || index >= lv::keyboard::EMULATION_COUNT)
        return false;
    bool loaded = LOADEMULATION(static_cast<WORD>(index)) != 0;
    run();
    return loaded;
}

// Knows the names "text" and "file". Any other name, or a client whose window is gone, gives 0 and
// false, with the focus left as it was.
bool Desktop::focus(const std::string& which) {
    HWND window = which == "text"   ? lv::demo::text_editor_window()
                  : which == "file" ? lv::demo::file_manager_window()
                                    : 0;
    if (window == 0)
        return false;
    SetActiveWindow(window);
    SetFocus(window);
    run();
    return true;
}

// True while at least one client runs; closing just one of them does not end the desktop.
bool Desktop::clients_running() const { return lv::user::task_running(m_text) || lv::user::task_running(m_file); }

INT16 Desktop::width() const { return lv::gdi::screen_width(); }
INT16 Desktop::height() const { return lv::gdi::screen_height(); }
std::vector<COLORREF> Desktop::pixels() const { return lv::gdi::screen_pixels(); }
bool Desktop::save_png(const std::filesystem::path& path) const { return bool(lv::user::save_screenshot(path)); }

}  // namespace lv::desktop
