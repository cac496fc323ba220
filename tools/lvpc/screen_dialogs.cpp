#include "tools/lvpc/screen_dialogs.h"

#include <fstream>
#include <iterator>
#include <memory>

#include "controls/move_copy.h"
#include "platform/dos/block_device.h"
#include "platform/dos/fat_format.h"
#include "platform/dos/volume.h"
#include "platform/user/keyboard_input.h"
#include "platform/user/task.h"

namespace lv::lvpc {
namespace {

// Closes the dialog with Esc once it has been drawn: the screen is written before that (the
// caller queues its step first).
void cancel_when_drawn() { lv::user::queue_script_step([] { lv::user::press_key(SCAN_ESCAPE); }); }

void open_move_copy(HWND client) {
    cancel_when_drawn();
    LVMOVECOPY(client);
}

bool write_file(lv::dos::Volume& volume, const lv::dos::VolumePath& path, const std::string& bytes,
                uint8_t attributes = 0) {
    auto file = volume.create(path, attributes);
    if (!file)
        return false;
    auto written = (*file)->write(0, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    return written && (*file)->commit();
}

}  // namespace

const std::vector<ScreenDialog>& screen_dialogs() {
    static const std::vector<ScreenDialog> dialogs{
        {"movecopy", "the Move/Copy dialog, both sides listing A:\\", open_move_copy},
    };
    return dialogs;
}

const ScreenDialog* find_screen_dialog(const std::string& name) {
    for (const auto& d : screen_dialogs())
        if (name == d.name)
            return &d;
    return nullptr;
}

bool add_sample_diskette(lv::dos::Pc& pc, const std::filesystem::path& library) {
    auto format = lv::dos::diskette_format(1440);
    if (!format)
        return false;
    auto device = std::make_shared<lv::dos::MemoryDevice>(std::vector<uint8_t>(1440 * 1024));
    if (!lv::dos::format_volume(*device, *format, "SAMPLES"))
        return false;
    pc.add_diskette_drive('A');
    pc.insert_diskette('A', device);
    auto volume = pc.volume(0);
    if (!volume)
        return false;
    lv::dos::Volume& v = **volume;
    std::ifstream in(library, std::ios::binary);
    std::string program((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    bool ok = v.make_directory({"DOCS"}) && v.make_directory({"DOCS", "LETTERS"}) && v.make_directory({"GAMES"}) &&
              write_file(v, {"README"}, "Read me first.\r\n") && write_file(v, {"NOTES.TXT"}, "Notes.\r\n") &&
              write_file(v, {"REPORT.DOC"}, "A report.\r\n") && write_file(v, {"RUN.BAT"}, "@ECHO OFF\r\n") &&
              write_file(v, {"EDIT.COM"}, std::string(64, '\x90')) &&
              write_file(v, {"TOOL.EXE"}, "MZ an MS-DOS program") && !program.empty() &&
              write_file(v, {"LORVANE.EXE"}, program) &&
              write_file(v, {"SECRET.SYS"}, "hidden", 0x02) && write_file(v, {"DOCS", "PLAN.TXT"}, "Plan.\r\n") &&
              v.flush();
    return ok;
}

}  // namespace lv::lvpc
