#pragma once
// The library dialogs `lvpc screen --dialog NAME` opens over the client, and the small
// diskette they show: drive A: holds a 1.44 MB disk "SAMPLES" with a file of every kind.
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "platform/dos/pc.h"
#include "platform/win_types.h"

namespace lv::lvpc {

struct ScreenDialog {
    const char* name;     // as given after --dialog
    const char* summary;  // for --help
    // Opens the dialog over `client` (a registered window of application `number`) and runs it
    // modally; `shoot` writes the screen and is queued as a script step where the picture is
    // to be taken.
    void (*open)(HWND client, WORD number, const std::function<void()>& shoot);
};

// Every dialog that can be shown.
const std::vector<ScreenDialog>& screen_dialogs();
const ScreenDialog* find_screen_dialog(const std::string& name);

// Puts the sample diskette into a new drive A: of `pc`. The
// Windows program on it is a copy of `library` (it has icons of its own). False when the disk
// cannot be written.
bool add_sample_diskette(lv::dos::Pc& pc, const std::filesystem::path& library);

}  // namespace lv::lvpc
