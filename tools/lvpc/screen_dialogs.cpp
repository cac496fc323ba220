/*
 * Opens library dialogs one at a time so that their picture can be taken, and fills the diskette
 * they list. The dialog calls are modal and return only once the dialog is closed, so each opener
 * first queues its script steps in the order they are to happen (clicks, the picture, the closing
 * key or click) and makes the dialog call last. Files and profile entries a dialog reads are put
 * in place before that call. screen_dialogs ties the names to the openers, and find_screen_dialog
 * looks one up.
 */
#include "tools/lvpc/screen_dialogs.h"

#include "tools/lvpc/library_host.h"

#include <fstream>
#include <iterator>
#include <memory>

#include "disk/dos_primitives.h"
#include "fileops/move_copy.h"
#include "keyboard/help.h"
#include "keyboard/remap.h"
#include "platform/dos/block_device.h"
#include "platform/dos/fat_format.h"
#include "platform/dos/volume.h"
#include "platform/kernel/file_io.h"
#include "platform/kernel/profile.h"
#include "platform/printers/printer_drivers.h"
#include "platform/user/dialog.h"
#include "platform/user/keyboard_input.h"
#include "platform/user/message_box.h"
#include "platform/user/task.h"
#include "platform/user/window.h"
#include "print/print_settings_dialog.h"
#include "tools/distdisk/dist_set.h"

namespace lv::lvpc {
namespace {

// Closes the dialog with Esc once it has been drawn: the screen is written before that (the
// caller queues its step first).
void cancel_when_drawn() {
    lv::user::queue_script_step([] { lv::user::press_key(SCAN_ESCAPE); });
}

// The application number goes unused here; the parameter stays so that the function fits
// ScreenDialog::open.
void open_move_copy(HWND client, WORD, const std::function<void()>& shoot) {
    lv::user::queue_script_step(shoot);
    cancel_when_drawn();
    LVMOVECOPY(client);
}

void click(INT16 id) {
    // The active window is asked for when the step runs, not when it is queued, so a click can be
    // meant for a dialog that an earlier step has yet to open. `id` is captured by value because
    // the step outlives this call.
    lv::user::queue_script_step([id] { lv::user::click_dialog_item(GetActiveWindow(), id); });
}

void open_remap(HWND client, WORD number, const std::function<void()>& shoot) {
    lv::user::queue_script_step(shoot);
    cancel_when_drawn();
    LVREMAPCOMMANDS(number, client);
}

// The Define Keystroke dialog over Remap Commands, with Ctrl+J typed and Shift waiting for the
// next key.
void open_keystroke(HWND client, WORD number, const std::function<void()>& shoot) {
    // These clicks lead from Remap Commands to the state to be shown, so they must be queued in
    // this order and ahead of the picture.
    for (INT16 id : {lv::keyboard::ID_MAIN, INT16{44}, INT16{36 + 15}, INT16{57}})
        click(id);
    lv::user::queue_script_step(shoot);
    cancel_when_drawn();
    // Two dialogs are open by now: the first Esc closes Define Keystroke, the second Remap
    // Commands beneath it. With only one, the modal call below would not return.
    cancel_when_drawn();
    LVREMAPCOMMANDS(number, client);
}

// The Quick Reference with the client's help file, put on C: as the installation puts it.
void open_help(HWND client, WORD number, const std::function<void()>& shoot) {
    // Application 0 gets DSHELP.HLP, any other number TEHELP.HLP.
    const char* name = number == 0 ? "DSHELP.HLP" : "TEHELP.HLP";
    std::ifstream in(lv::distdisk::program_folder() / "generated" / "help" / name, std::ios::binary);
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string path = std::string("C:\\") + name;
    const WORD file = LVCREATEFILE(0, path.c_str());
    if (file != 0) {
        LVWRITE(file, bytes.data(), static_cast<WORD>(bytes.size()));
        // Closed before the dialog is given the same path to read.
        _lclose(static_cast<HFILE>(file));
    }
    lv::user::queue_script_step(shoot);
    // This dialog is ended with its OK button rather than with Esc as the others are.
    click(IDOK);
    LVHELPSYSTEM(number, client, path.c_str());
}

// The print settings dialog with both printer drivers installed in C:\WINDOWS, as WIN.INI
// names them (the PostScript printer the default).
void open_print_settings(HWND client, WORD, const std::function<void()>& shoot) {
    for (std::string_view module : lv::printers::DRIVER_MODULES) {
        const std::string name = std::string(module) + ".DRV";
        std::ifstream in(lv::distdisk::program_folder() / name, std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const std::string path = "C:\\WINDOWS\\" + name;
        const WORD file = LVCREATEFILE(0, path.c_str());
        if (file != 0) {
            LVWRITE(file, bytes.data(), static_cast<WORD>(bytes.size()));
            _lclose(static_cast<HFILE>(file));
        }
    }
    lv::printers::register_printer_drivers();
    // The default printer is given as name,driver,port, while [devices] has one entry for each
    // printer, with the name as key and driver,port as value. The name here must therefore be a
    // key written to [devices] below.
    WriteProfileString("windows", "device", "PostScript,PSPRINT,LPT1:");
    WriteProfileString("devices", "PostScript", "PSPRINT,LPT1:");
    WriteProfileString("devices", "Dot Matrix", "DOTPRINT,LPT2:");
    lv::user::queue_script_step(shoot);
    cancel_when_drawn();
    LVSETPRINTPARAMETERS(client);
}

}  // namespace

const std::vector<ScreenDialog>& screen_dialogs() {
    // Built on the first call and kept until the program ends, so the pointers find_screen_dialog
    // hands out stay valid.
    static const std::vector<ScreenDialog> dialogs{
        {"movecopy", "the Move/Copy dialog, both sides listing A:\\", open_move_copy},
        {"remap", "Remap Commands: the client's commands, macros and programs, the emulations", open_remap},
        {"keystroke", "Define Keystroke over Remap Commands, Ctrl+J typed and Shift held for the next key",
         open_keystroke},
        {"help", "the Quick Reference with the client's help file", open_help},
        {"printsettings", "the print settings dialog with a PostScript and a dot-matrix printer", open_print_settings},
    };
    return dialogs;
}

const ScreenDialog* find_screen_dialog(const std::string& name) {
    for (const auto& d : screen_dialogs())
        if (name == d.name)
            return &d;
    // Null stands for a name that is not in the table.
    return nullptr;
}

bool add_sample_diskette(lv::dos::Pc& pc, const std::filesystem::path& library) {
    auto format = lv::dos::diskette_format(1440);
    if (!format)
        return false;
    // The size must agree with the format asked for above: 1440 * 1024 = 1474560 bytes, which is
    // 2880 sectors of 512.
    auto device = std::make_shared<lv::dos::MemoryDevice>(std::vector<uint8_t>(1440 * 1024));
    if (!lv::dos::format_volume(*device, *format, "SAMPLES"))
        return false;
    // The drive has to exist before a diskette can go into it, and the disk is formatted
    // beforehand so that volume 0, which is A:, finds a FAT to mount.
    pc.add_diskette_drive('A');
    pc.insert_diskette('A', device);
    auto volume = pc.volume(0);
    if (!volume)
        return false;
    lv::dos::Volume& v = **volume;
    std::ifstream in(library, std::ios::binary);
    std::string program((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // The chain stops at the first step that fails, so folders come before the files in them and
    // the flush comes last. A library that cannot be read leaves `program` empty and fails the
    // whole diskette instead of putting an empty LORVANE.EXE on it. Attribute 0x02 is DOS's hidden
    // bit.
    bool ok = v.make_directory({"DOCS"}) && v.make_directory({"DOCS", "LETTERS"}) && v.make_directory({"GAMES"}) &&
              write_volume_file(v, {"README"}, "Read me first.\r\n") &&
              write_volume_file(v, {"NOTES.TXT"}, "Notes.\r\n") &&
              write_volume_file(v, {"REPORT.DOC"}, "A report.\r\n") &&
              write_volume_file(v, {"RUN.BAT"}, "@ECHO OFF\r\n") &&
              write_volume_file(v, {"EDIT.COM"}, std::string(64, '\x90')) &&
              write_volume_file(v, {"TOOL.EXE"}, "MZ an MS-DOS program") && !program.empty() &&
              write_volume_file(v, {"LORVANE.EXE"}, program) && write_volume_file(v, {"SECRET.SYS"}, "hidden", 0x02) &&
              write_volume_file(v, {"DOCS", "PLAN.TXT"}, "Plan.\r\n") && v.flush();
    return ok;
}

}  // namespace lv::lvpc
