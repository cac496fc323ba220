// Fuzz target: the readers that run at build time, on any text. The first byte picks one: a
// resource source (.lvr) compiled and written as an NE file, the export list, or one of the
// key sources (commands.txt, a .menu file, an emulation's .keys file). Each must refuse or
// accept without a crash, a hang or a read out of bounds; what is accepted must encode.
#include "tools/keytables/key_source.h"
#include "tools/rc/export_list.h"
#include "tools/rc/ne_writer.h"
#include "tools/rc/rc_source.h"

#include <unistd.h>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

enum Reader : uint8_t { RESOURCES, EXPORTS, COMMANDS, MENU, EMULATION, READERS };

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1 || size > 64 * 1024)
        return 0;
    // A source's include and file statements are read relative to an empty folder of its own.
    static const std::filesystem::path origin = std::filesystem::temp_directory_path() /
                                                ("lv_build_readers_fuzz_" + std::to_string(getpid())) / "fuzz.lvr";
    std::filesystem::create_directories(origin.parent_path());
    std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % READERS) {
    case RESOURCES: {
        lv::rc::SourceCompiler compiler;
        lv::rc::RcModule module;
        if (compiler.compile(text, origin, module) && compiler.finish(module)) {
            std::vector<uint8_t> out;
            lv::rc::WriteError error;
            (void)lv::rc::write_ne(module, out, error);
        }
        break;
    }
    case EXPORTS: {
        std::vector<lv::rc::RcExport> exports;
        std::string error;
        if (lv::rc::parse_export_list(text, "fuzz.txt", exports, error))
            (void)lv::rc::export_table_source(exports);
        break;
    }
    case COMMANDS: {
        auto commands = lv::keytables::parse_commands(text, "commands.txt");
        if (commands.value && !commands.error.empty())
            std::abort();
        break;
    }
    case MENU: {
        auto menu = lv::keytables::parse_menu(text, "fuzz.menu");
        if (menu.value) {
            (void)lv::keytables::encode_command_list(*menu.value);
            (void)lv::keytables::encode_menu_layout(*menu.value);
        }
        break;
    }
    case EMULATION: {
        auto emulation = lv::keytables::parse_emulation(text, "1-fuzz.keys", 1);
        if (emulation.value)
            for (const auto& keys : emulation.value->keys)
                (void)lv::keytables::encode_key_data(keys);
        break;
    }
    }
    return 0;
}
