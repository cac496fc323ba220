// `lvpc run`: boots the simulated PC and runs a program of this system on it by its DOS path.
//
//   lvpc run [--config FILE | [--work DIR] [--library FILE] [--fresh]] [--keys KEYS | --keys-file FILE]
//            [--screens DIR] [PROGRAM]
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
#include "platform/gdi/screen.h"
#include "platform/gdi/system_font.h"
#include "tools/distdisk/dist_set.h"
#include "tools/distdisk/pc_config.h"
#include "tools/lvpc/image_args.h"
#include "tools/lvpc/subcommand.h"

#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>

namespace lv::lvpc {
namespace {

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

constexpr const char* HELP =
    "usage: lvpc run [--config FILE | [--work DIR] [--library FILE] [--fresh]]\n"
    "                [--keys KEYS | --keys-file FILE] [--screens DIR [--screens-png]] [PROGRAM]\n"
    "Boots the simulated PC and runs PROGRAM (a DOS path; default A:\\INSTALL.EXE, the installer).\n"
    "  --work DIR       the folder of the default PC (default: lvpc-work beside lvpc): drive A: holds the\n"
    "                   one-disk 3.5-inch set, C: is DIR/hd.img, kept between runs\n"
    "  --library FILE   the LORVANE.EXE the default PC's diskettes carry (default: the built one)\n"
    "  --fresh          a new hard disk for the default PC\n"
    "  --config FILE    a PC described by a configuration file instead (DIR/two-disk.pc: the two-disk\n"
    "                   5.25-inch set); it names its own disks, so --work, --library and --fresh are refused\n"
    "  --keys KEYS      type KEYS instead of reading the keyboard; \\r is Enter, \\e Esc, \\b Backspace,\n"
    "                   \\t puts the next diskette into A:, and a backslash itself is \\\\ (so C:\\\\LV\\r types\n"
    "                   C:\\LV and Enter). One-disk set: --keys 'C\\r\\r\\rCCC'\n"
    "  --keys-file FILE type the bytes of FILE as they are (no escapes; a tab byte changes the diskette)\n"
    "  --screens DIR    write every screen the program showed to DIR/screen-0001.txt, -0002.txt, ...\n"
    "  --screens-png    with --screens, each screen also as a picture, DIR/screen-0001.png, ...\n"
    "Keys at the terminal: the installer's own (Enter, letters, Esc or Q to cancel); Tab puts the next\n"
    "diskette into drive A: when a disk prompt asks; Ctrl-C stops.\n";

int usage(const char* problem = nullptr) {
    if (problem)
        std::fprintf(stderr, "lvpc run: %s\n", problem);
    std::fputs(HELP, stderr);
    return EXIT_USAGE;
}

// The text screen as a picture: 80 x 25 cells of 8 x 12 pixels in the system font, light
// gray on black (black on light gray where the cell is in reverse video); the line and block
// characters of code page 437 drawn as lines and blocks.
lv::Result<void> write_screen_picture(const std::filesystem::path& path, const lv::dos::TextScreen& screen) {
    constexpr int CW = lv::gdi::SYSTEM_FONT_WIDTH, CH = lv::gdi::SYSTEM_FONT_HEIGHT;
    constexpr int W = lv::dos::SCREEN_COLUMNS * CW, H = lv::dos::SCREEN_ROWS * CH;
    constexpr COLORREF DARK = RGB(0, 0, 0), LIGHT = RGB(170, 170, 170);
    // Line characters: which of left, right, up and down they join.
    struct Lines {
        uint8_t ch;
        bool left, right, up, down;
    };
    static const Lines LINES[] = {
        {0xB3, false, false, true, true}, {0xBA, false, false, true, true}, {0xC4, true, true, false, false},
        {0xCD, true, true, false, false}, {0xDA, false, true, false, true}, {0xC9, false, true, false, true},
        {0xBF, true, false, false, true}, {0xBB, true, false, false, true}, {0xC0, false, true, true, false},
        {0xC8, false, true, true, false}, {0xD9, true, false, true, false}, {0xBC, true, false, true, false},
        {0xC3, false, true, true, true},  {0xCC, false, true, true, true},  {0xB4, true, false, true, true},
        {0xB9, true, false, true, true},  {0xC2, true, true, false, true},  {0xCB, true, true, false, true},
        {0xC1, true, true, true, false},  {0xCA, true, true, true, false},  {0xC5, true, true, true, true},
        {0xCE, true, true, true, true},
    };
    std::vector<COLORREF> pixels(static_cast<size_t>(W) * H, DARK);
    for (int r = 0; r < lv::dos::SCREEN_ROWS; ++r) {
        for (int c = 0; c < lv::dos::SCREEN_COLUMNS; ++c) {
            const auto& cell = screen.cell(r, c);
            bool reverse = (cell.attr & 0x70) != 0;
            COLORREF ink = reverse ? DARK : LIGHT, paper = reverse ? LIGHT : DARK;
            auto on = [&](int x, int y) {
                if (cell.ch == 0xDB)
                    return true;
                if (cell.ch >= 0xB0 && cell.ch <= 0xB2)
                    return (x + y) % (0xB3 - cell.ch + 1) == 0;  // light, medium and dark shades
                for (const auto& l : LINES)
                    if (l.ch == cell.ch)
                        return (y == CH / 2 && ((l.left && x <= CW / 2) || (l.right && x >= CW / 2))) ||
                               (x == CW / 2 && ((l.up && y <= CH / 2) || (l.down && y >= CH / 2)));
                return ((lv::gdi::system_font_row(cell.ch, y) >> (7 - x)) & 1) != 0;
            };
            for (int y = 0; y < CH; ++y)
                for (int x = 0; x < CW; ++x)
                    pixels[static_cast<size_t>(r * CH + y) * W + c * CW + x] = on(x, y) ? ink : paper;
        }
    }
    return lv::gdi::write_png(path, pixels, W, H);
}

// Shows the screen to another front end and keeps each new screen as a numbered text file
// (and, when asked, as a picture beside it).
class ScreenRecorder final : public lv::dos::ConsoleFrontend {
public:
    ScreenRecorder(lv::dos::ConsoleFrontend* inner, std::filesystem::path folder, bool pictures)
        : m_inner(inner), m_folder(std::move(folder)), m_pictures(pictures) {}
    void refresh(const lv::dos::TextScreen& screen) override {
        m_inner->refresh(screen);
        if (screen.version() == m_version)
            return;
        m_version = screen.version();
        std::string text = screen_utf8(screen);
        if (text == m_last)
            return;
        m_last = text;
        char name[32];
        std::snprintf(name, sizeof name, "screen-%04u.txt", ++m_count);
        std::ofstream(m_folder / name, std::ios::binary) << text << '\n';
        if (m_pictures && !write_screen_picture((m_folder / name).replace_extension(".png"), screen))
            ++m_unwritten;
    }
    void bell() override { m_inner->bell(); }
    std::optional<lv::dos::Key> wait_key() override { return m_inner->wait_key(); }
    unsigned count() const { return m_count; }
    unsigned unwritten_pictures() const { return m_unwritten; }

private:
    lv::dos::ConsoleFrontend* m_inner;
    std::filesystem::path m_folder;
    bool m_pictures;
    uint64_t m_version = ~uint64_t{0};
    std::string m_last;
    unsigned m_count = 0;
    unsigned m_unwritten = 0;
};

int run(const std::vector<std::string>& args) {
    std::filesystem::path config_path, work = lv::distdisk::program_folder() / "lvpc-work", library_path, screens;
    std::optional<std::string> keys;
    std::string program = "A:\\INSTALL.EXE";
    bool fresh = false, own_work = false, pictures = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        bool has_value = i + 1 < args.size();
        if (a == "--config" && has_value)
            config_path = args[++i];
        else if (a == "--work" && has_value) {
            work = args[++i];
            own_work = true;
        } else if (a == "--library" && has_value)
            library_path = args[++i];
        else if ((a == "--keys" || a == "--keys-file") && has_value) {
            if (keys)
                return usage("--keys and --keys-file go one at a time");
            if (a == "--keys") {
                keys = unescape_keys(args[++i]);
            } else {
                std::ifstream in(args[++i], std::ios::binary);
                if (!in)
                    return usage(("cannot read the keys file " + args[i]).c_str());
                keys = std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
            }
        } else if (a == "--screens" && has_value)
            screens = args[++i];
        else if (a == "--screens-png")
            pictures = true;
        else if (a == "--fresh")
            fresh = true;
        else if (a == "--help" || a == "-h") {
            std::fputs(HELP, stdout);
            return EXIT_DONE;
        } else if (!a.empty() && a[0] != '-')
            program = a;
        else
            return usage(("unknown option " + a).c_str());
    }
    if (pictures && screens.empty())
        return usage("--screens-png goes with --screens DIR");
    if (!config_path.empty() && (own_work || !library_path.empty() || fresh))
        return usage("--config names its own disks: --work, --library and --fresh go with the default PC only");
    if (!screens.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(screens, ec);
        if (ec) {
            std::fprintf(stderr, "lvpc run: cannot make %s: %s\n", screens.c_str(), ec.message().c_str());
            return EXIT_FAILED;
        }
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
        auto designs = lv::distdisk::load_icon_designs(lv::distdisk::program_folder() / "generated" / "icon-sets",
                                                       library);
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
        std::fprintf(stderr, "lvpc run: cannot open the disk images (DOS error %u)\n",
                     static_cast<unsigned>(booted.error()));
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
            steps.push_back(ch == '\t' ? lv::dos::act([pc] { pc->change_disk('A'); })
                                       : lv::dos::script(std::string(1, ch))[0]);
        frontend = std::make_unique<lv::dos::HeadlessFrontend>(steps);
    } else {
        auto t = std::make_unique<lv::dos::TerminalFrontend>();
        terminal = t.get();
        lv::distdisk::BootedPc* pc = booted->get();
        t->set_status("Tab: put the next diskette into drive A:    Ctrl-C: stop");
        t->on_change_disk(
            [pc] { return "Drive A: now holds " + pc->change_disk('A') + "    (Tab: the next diskette)"; });
        frontend = std::move(t);
    }
    if (terminal) {
        struct winsize size {};
        if (::ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0 &&
            (size.ws_col < lv::dos::SCREEN_COLUMNS || size.ws_row < lv::dos::SCREEN_ROWS + 2)) {
            std::fprintf(
                stderr,
                "lvpc run: this terminal has %u x %u characters; the PC's screen needs %d x %d (and two\n"
                "lines below it). Make the window larger, or its screens will be cut. Going on in 3 seconds.\n",
                size.ws_col, size.ws_row, lv::dos::SCREEN_COLUMNS, lv::dos::SCREEN_ROWS + 2);
            ::sleep(3);
        }
    }
    std::unique_ptr<ScreenRecorder> recorder;
    if (!screens.empty())
        recorder = std::make_unique<ScreenRecorder>(frontend.get(), screens, pictures);
    lv::dos::Console console(recorder ? static_cast<lv::dos::ConsoleFrontend*>(recorder.get()) : frontend.get());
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
    if (recorder)
        recorder->refresh(console.screen());
    if (terminal)
        terminal->finish(console.screen());
    frontend.reset();
    // The last screen stays in view above the closing lines: scripted runs print it, and a
    // terminal run leaves it drawn with the cursor below it.
    if (keys)
        std::printf("%s\n", screen_utf8(console.screen()).c_str());
    if (recorder) {
        std::printf("%u screen(s) written to %s\n", recorder->count(), screens.c_str());
        if (recorder->unwritten_pictures())
            std::fprintf(stderr, "lvpc run: %u picture(s) could not be written\n", recorder->unwritten_pictures());
    }
    if (input_ended) {
        std::fprintf(stderr, "lvpc run: the keys ran out before %s ended\n", program.c_str());
        return EXIT_FAILED;
    }
    if (!code) {
        std::fprintf(stderr, "lvpc run: DOS cannot run %s (error %u)\n", program.c_str(), error);
        return EXIT_FAILED;
    }
    // The hint names the folder the installer really installed into (on the drive it chose).
    std::string installed = lv::install::last_installation_folder();
    for (const auto& d : config.drives) {
        if (d.kind != lv::distdisk::DriveConfig::Kind::Fixed)
            continue;
        std::string folder = "/";
        if (installed.size() > 2 && std::toupper(static_cast<unsigned char>(installed[0])) == d.letter) {
            folder = installed.substr(2);
            std::replace(folder.begin(), folder.end(), '\\', '/');
        }
        std::printf("Drive %c: is the image %s; look into it with mtools, e.g.\n    mdir -i %s ::%s\n", d.letter,
                    d.images[0].c_str(), d.images[0].c_str(), folder.c_str());
    }
    std::printf("%s ended with exit code %u.\n", program.c_str(), *code);
    return *code;
}

const Subcommand reg{"run", "boot the simulated PC and run a program (default A:\\INSTALL.EXE, the installer)", run};

}  // namespace
}  // namespace lv::lvpc
