// `lvpc run`: boots the simulated PC and runs a program of this system on it by its DOS path.
//
//   lvpc run [--config FILE] [--work DIR] [--library FILE] [--fresh] [--keys KEYS] [PROGRAM]
//
// PROGRAM defaults to A:\INSTALL.EXE, the installer. Without --config the default PC is made
// in the work folder (default: lvpc-work beside the lvpc program): a 1.44 MB diskette drive A:
// holding the one-disk 3.5-inch distribution set and a FAT16 hard disk C: (hd.img, kept
// between runs unless --fresh). The two-disk 5.25-inch set has its configuration there too:
// --config <work>/two-disk.pc. The screen is drawn in the terminal; Tab changes the diskette
// in A:. With --keys the keys come from the argument instead ("\r" Enter, "\e" Esc, "\b"
// Backspace, "\t" the next diskette) and the last screen is printed as UTF-8, drawn as the
// terminal draws it (line and box characters as their Unicode equivalents).
#include "install/installer.h"
#include "platform/dos/console.h"
#include "platform/dos/headless_frontend.h"
#include "platform/dos/terminal_frontend.h"
#include "tools/distdisk/dist_set.h"
#include "tools/distdisk/pc_config.h"
#include "tools/lvpc/subcommand.h"

#include <cstdio>
#include <fstream>
#include <iterator>

namespace lv::lvpc {
namespace {

std::string unescape(const std::string& keys) {
    std::string out;
    for (size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] == '\\' && i + 1 < keys.size()) {
            char c = keys[++i];
            out += c == 'r' ? '\r' : c == 'e' ? '\x1b' : c == 'b' ? '\b' : c == 't' ? '\t' : c;
        } else {
            out += keys[i];
        }
    }
    return out;
}

// The screen as the terminal shows it: each cell's code page 437 character as UTF-8 through the
// terminal front end's own mapping, the 25 rows with their trailing blanks cut, joined by '\n'.
std::string screen_utf8(const lv::dos::TextScreen& screen) {
    std::string text;
    for (int r = 0; r < lv::dos::SCREEN_ROWS; ++r) {
        int end = lv::dos::SCREEN_COLUMNS;
        while (end > 0 && (screen.cell(r, end - 1).ch == ' ' || screen.cell(r, end - 1).ch == 0))
            --end;
        if (r > 0)
            text += '\n';
        for (int c = 0; c < end; ++c)
            text += lv::dos::cp437_to_utf8(screen.cell(r, c).ch);
    }
    return text;
}

int usage() {
    std::fprintf(stderr, "usage: lvpc run [--config FILE] [--work DIR] [--library FILE] [--fresh] [--keys KEYS] [PROGRAM]\n");
    return EXIT_USAGE;
}

int run(const std::vector<std::string>& args) {
    std::filesystem::path config_path, work = lv::distdisk::program_folder() / "lvpc-work", library_path;
    std::optional<std::string> keys;
    std::string program = "A:\\INSTALL.EXE";
    bool fresh = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        bool has_value = i + 1 < args.size();
        if (a == "--config" && has_value)
            config_path = args[++i];
        else if (a == "--work" && has_value)
            work = args[++i];
        else if (a == "--library" && has_value)
            library_path = args[++i];
        else if (a == "--keys" && has_value)
            keys = unescape(args[++i]);
        else if (a == "--fresh")
            fresh = true;
        else if (a == "--help" || a == "-h") {
            usage();
            return EXIT_DONE;
        } else if (!a.empty() && a[0] != '-')
            program = a;
        else
            return usage();
    }

    lv::distdisk::PcConfig config;
    if (!config_path.empty()) {
        std::ifstream in(config_path);
        if (!in) {
            std::fprintf(stderr, "lvpc run: cannot read %s\n", config_path.c_str());
            return EXIT_FAILED;
        }
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        std::string error;
        auto parsed = lv::distdisk::parse_pc_config(text, config_path.parent_path(), error);
        if (!parsed) {
            std::fprintf(stderr, "lvpc run: %s: %s\n", config_path.c_str(), error.c_str());
            return EXIT_FAILED;
        }
        config = *parsed;
    } else {
        if (library_path.empty())
            library_path = lv::distdisk::program_folder() / "LORVANE.EXE";
        std::vector<uint8_t> library;
        if (std::ifstream in{library_path, std::ios::binary})
            library.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        if (library.empty()) {
            std::fprintf(stderr, "lvpc run: %s is not built yet; the distribution disks carry a stand-in library\n",
                         library_path.c_str());
            library = lv::distdisk::standin_library();
        }
        // The icon sets compiled from resources/icons at build time; missing ones are derived.
        auto designs = lv::distdisk::load_icon_designs(lv::distdisk::program_folder() / "generated" / "icon-sets", library);
        auto made = lv::distdisk::make_default_pc(work, library, fresh, designs);
        if (!made) {
            std::fprintf(stderr, "lvpc run: cannot make the default PC in %s (DOS error %u)\n", work.c_str(),
                         static_cast<unsigned>(made.error()));
            return EXIT_FAILED;
        }
        config = *made;
    }

    auto booted = lv::distdisk::BootedPc::boot(config);
    if (!booted) {
        std::fprintf(stderr, "lvpc run: cannot open the disk images (DOS error %u)\n", static_cast<unsigned>(booted.error()));
        return EXIT_FAILED;
    }
    lv::dos::ScopedPc use_pc((*booted)->pc());
    lv::install::register_installer_program();

    std::unique_ptr<lv::dos::ConsoleFrontend> frontend;
    lv::dos::TerminalFrontend* terminal = nullptr;
    if (keys) {
        // A Tab changes the diskette in A:, as the terminal's Tab does.
        lv::distdisk::BootedPc* pc = booted->get();
        lv::dos::Script steps;
        for (char ch : *keys)
            steps.push_back(ch == '\t' ? lv::dos::act([pc] { pc->change_disk('A'); }) : lv::dos::script(std::string(1, ch))[0]);
        frontend = std::make_unique<lv::dos::HeadlessFrontend>(steps);
    } else {
        auto t = std::make_unique<lv::dos::TerminalFrontend>();
        terminal = t.get();
        lv::distdisk::BootedPc* pc = booted->get();
        t->set_status("Tab: put the next diskette into drive A:    Ctrl-C: stop");
        t->on_change_disk([pc] { return "Drive A: now holds " + pc->change_disk('A') + "    (Tab: the next diskette)"; });
        frontend = std::move(t);
    }
    lv::dos::Console console(frontend.get());
    lv::dos::ScopedConsole use_console(console);
    lv::dos::Regs mode;
    mode.ax = config.video_mode;
    lv::dos::int10(mode);

    std::optional<uint8_t> code;
    uint16_t error = 0;
    bool input_ended = false;
    try {
        code = lv::distdisk::run_program(program, error);
    } catch (const lv::dos::ConsoleInputEnded&) {
        input_ended = true;
    }
    if (terminal)
        terminal->finish(console.screen());
    frontend.reset();
    if (keys)
        std::printf("%s\n", screen_utf8(console.screen()).c_str());
    if (input_ended) {
        std::fprintf(stderr, "lvpc run: the keys ran out before %s ended\n", program.c_str());
        return EXIT_FAILED;
    }
    if (!code) {
        std::fprintf(stderr, "lvpc run: DOS cannot run %s (error %u)\n", program.c_str(), error);
        return EXIT_FAILED;
    }
    for (const auto& d : config.drives)
        if (d.kind == lv::distdisk::DriveConfig::Kind::Fixed)
            std::printf("Drive %c: is the image %s; look into it with mtools, e.g.\n    mdir -i %s ::/LORVANE\n", d.letter,
                        d.images[0].c_str(), d.images[0].c_str());
    std::printf("%s ended with exit code %u.\n", program.c_str(), *code);
    return *code;
}

const Subcommand reg{"run", "boot the simulated PC and run a program (default A:\\INSTALL.EXE, the installer)", run};

}  // namespace
}  // namespace lv::lvpc
