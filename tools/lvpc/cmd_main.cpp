// `lvpc main`: the system's main job on its built-in defaults, until the installer takes it
// over. It builds nothing itself: it puts the freshly built LORVANE.EXE (next to lvpc in the
// build folder, or the file named on the command line) on drive C: of a simulated PC, loads
// the library module from there, prints its resource directory and fetches a few of its texts
// through the library's own calls.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "core/resource_ids.h"
#include "platform/dos/pc.h"
#include "platform/kernel/module.h"
#include "platform/kernel/resource.h"
#include "resources/library_module.h"
#include "tools/distdisk/dist_set.h"
#include "tools/lvpc/subcommand.h"

namespace lv::lvpc {
namespace {

std::string type_text(const ne::ResourceName& type) {
    if (!type.is_integer())
        return type.name;
    switch (type.id) {
    case RT_BITMAP_ID: return "bitmap";
    case RT_ICON_ID: return "icon";
    case RT_MENU_ID: return "menu";
    case RT_DIALOG_ID: return "dialog";
    case RT_STRING_ID: return "string";
    case RT_RCDATA_ID: return "rcdata";
    default: return std::to_string(type.id);
    }
}

// Texts shown after the directory: captions, a question, a message and a class name, a
// command name (its "&" mnemonic mark dropped) and an emulation name.
constexpr WORD SAMPLE_TEXTS[] = {STR_CAPTION_LORVANE,        STR_CAPTION_SYSTEM_ERROR, STR_END_SESSION,
                                 STR_MESSAGE_NAME_FIRST,     STR_WAIT_CLASS,           STR_CANNOT_OPEN_FILE,
                                 STR_COMMAND_NAME_FIRST + 3, STR_EMULATION_NAME_FIRST};

int run_main(const std::vector<std::string>& args) {
    if (args.size() > 1 || (args.size() == 1 && (args[0] == "--help" || args[0] == "-h"))) {
        std::printf(
            "usage: lvpc main [LORVANE.EXE]\n"
            "Prints the resource directory of the library file (default: the one built next to lvpc)\n"
            "and a few of its texts, read through the library's calls on a simulated PC.\n");
        return args.size() == 1 && args[0][0] == '-' ? EXIT_DONE : EXIT_USAGE;
    }
    std::filesystem::path file = args.empty() ? lv::distdisk::program_folder() / "LORVANE.EXE"
                                              : std::filesystem::path(args[0]);
    if (!std::filesystem::exists(file)) {
        std::fprintf(stderr, "lvpc main: %s is missing (build it first)\n", file.string().c_str());
        return EXIT_FAILED;
    }
    auto drive = std::filesystem::temp_directory_path() / ("lvpc-main-" + std::to_string(getpid()));
    std::error_code ec;
    std::filesystem::remove_all(drive, ec);
    std::filesystem::create_directories(drive / "LORVANE");
    std::filesystem::copy_file(file, drive / "LORVANE" / "LORVANE.EXE", ec);
    int result = EXIT_DONE;
    {
        lv::dos::Pc pc;
        pc.add_network_drive('C', drive);
        lv::dos::ScopedPc use(pc);
        HINSTANCE library = lv::resources::load_library_module(lv::resources::LIBRARY_DOS_PATH);
        auto tables = lv::kernel::read_ne_tables(lv::resources::LIBRARY_DOS_PATH);
        if (library < lv::kernel::LOAD_FIRST_HANDLE || !tables) {
            std::fprintf(stderr, "lvpc main: %s does not load as the library (error %u)\n", file.string().c_str(),
                         static_cast<unsigned>(library));
            result = EXIT_FAILED;
        } else {
            char path[80];
            GetModuleFileName(library, path, sizeof path);
            std::printf("%s: module %s, %ju bytes, local heap %u bytes, %zu segments, %zu exports\n", path,
                        tables->module_name().c_str(), static_cast<uintmax_t>(std::filesystem::file_size(file)),
                        tables->heap_size, tables->segments.size(), tables->entries.size());
            std::printf("\nResource directory (data aligned to %u bytes), in table order:\n",
                        1u << tables->resource_shift);
            std::printf("  %-8s %6s %10s %8s\n", "type", "id", "offset", "length");
            for (const auto& r : tables->resources)
                std::printf("  %-8s %6s   0x%06X %8u\n", type_text(r.type).c_str(),
                            r.name.is_integer() ? std::to_string(r.name.id).c_str() : r.name.name.c_str(), r.offset,
                            r.length);
            // The library's own LVLOADSTRING, found through its export table, as a client finds
            // it; KERNEL's LoadString when the export is not there.
            using LoadText = WORD (*)(WORD id, char* buffer, WORD max);
            auto lv_load = reinterpret_cast<LoadText>(GetProcAddress(library, "LVLOADSTRING"));
            std::printf("\nTexts, through %s:\n", lv_load ? "the library's LVLOADSTRING" : "LoadString");
            for (WORD id : SAMPLE_TEXTS) {
                char text[128];
                if (lv_load)
                    lv_load(id, text, sizeof text);
                else
                    LoadString(library, id, text, sizeof text);
                std::printf("  %5u  \"%s\"\n", id, text);
            }
        }
        lv::kernel::reset_modules();
    }
    std::filesystem::remove_all(drive, ec);
    return result;
}

const Subcommand reg{"main", "show the library file's resources and texts through the library's calls", run_main};

}  // namespace
}  // namespace lv::lvpc
