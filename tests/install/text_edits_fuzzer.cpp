// Any bytes as AUTOEXEC.BAT, CONFIG.SYS and WIN.INI texts: the edits never read or write out
// of bounds, and a CONFIG.SYS they fixed (one without numbers or Ctrl-Z, whose values stay as
// written) needs no second change.
#include "install/text_edits.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    std::string autoexec = text;
    lv::install::edit_path_statement(autoexec, "C:\\WINDOWS", "C:\\LORVANE");
    std::string config = text;
    lv::install::edit_files_buffers(config);
    bool plain = text.find_first_of(
                     "\x1A"
                     "0123456789") == std::string::npos;
    if (plain && lv::install::edit_files_buffers(config))
        std::abort();
    lv::install::has_section_header(text, "[LVDossaro]");
    return 0;
}
