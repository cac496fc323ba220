// `lvpc cp`, `lvpc mv` and `lvpc rm`: the library's own file operations on disk images, called
// through the exports of the freshly built LORVANE.EXE as a client program calls them. They ask
// before replacing, keep dates, times and attributes and carry the extended information along.
//   cp [-r] [--yes|--no] -i [X:=]IMAGE... SRC... DEST
//   mv [--yes|--no] -i [X:=]IMAGE... SRC... DEST
//   rm [-r] [--yes|--no] -i [X:=]IMAGE... PATH...
// The library's questions are asked on the terminal (y, n, c) or answered by --yes / --no; with
// neither, a question is answered Cancel. The wait box shows as a progress line on stderr, and
// Ctrl-C presses its Stop button.
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "controls/wait_box.h"
#include "disk/dos_primitives.h"
#include "fileops/file_ops.h"
#include "platform/dos/block_device.h"
#include "platform/dos/pc.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/module.h"
#include "platform/user/keyboard_input.h"
#include "platform/user/message_box.h"
#include "platform/user/message_queue.h"
#include "platform/user/session.h"
#include "platform/user/window.h"
#include "resources/library_module.h"
#include "tools/lvpc/image_args.h"
#include "tools/lvpc/library_host.h"
#include "tools/lvpc/subcommand.h"

namespace lv::lvpc {
namespace {

constexpr const char* USAGE_CP =
    "[-r] [--yes|--no] -i [X:=]IMAGE... SRC... DEST\n"
    "  Copies files (with -r also folders and everything below them) through the library:\n"
    "  it asks before replacing, keeps dates, times and attributes, and carries the extended\n"
    "  information (DISKINFO.LV) along. -i may be given once per drive (-i A:=a.img -i C:=c.img);\n"
    "  paths name their drive (A:\\DOCS\\X.TXT), and '::\\' is C:. Several sources, or a DEST that\n"
    "  is a folder, copy into DEST. Questions are asked on the terminal (y/n/c) or answered by\n"
    "  --yes or --no; without either and without a terminal they are answered Cancel.\n"
    "  Ctrl-C presses Stop. Exit status: 0 done, 1 failed or stopped, 2 usage.";
constexpr const char* USAGE_MV =
    "[--yes|--no] -i [X:=]IMAGE... SRC... DEST\n"
    "  Moves files and folders through the library: within a drive by renaming (a folder by its\n"
    "  directory entry), between drives by copying and deleting; a source is removed only when\n"
    "  it was copied completely. Images, paths, questions and exit status as for 'lvpc cp'.";
constexpr const char* USAGE_RM =
    "[-r] [--yes|--no] -i [X:=]IMAGE... PATH...\n"
    "  Deletes files (with -r folders with everything in them) through the library, with their\n"
    "  extended information; a drive's DISKINFO.LV is never deleted. Images, paths, questions\n"
    "  and exit status as for 'lvpc cp'.";

// The exports, found in the library module by name as a client finds them.
struct Exports {
    decltype(&LVCOPYFILE) copy_file = nullptr;
    decltype(&LVCOPYFOLDER) copy_folder = nullptr;
    decltype(&LVREMOVEFILE) remove_file = nullptr;
    decltype(&LVDELETEFOLDER) delete_folder = nullptr;
    decltype(&LVMOVEFILE) move_file = nullptr;
    decltype(&LVMOVEFOLDER) move_folder = nullptr;
    decltype(&LVFILESDIR) files_dir = nullptr;
    decltype(&LVBEGINWAIT) begin_wait = nullptr;
    decltype(&LVADDWAITAMOUNT) add_wait = nullptr;
    decltype(&LVENDWAIT) end_wait = nullptr;
    decltype(&LVICONPROC) icon_proc = nullptr;

    bool load(HINSTANCE library) {
        auto get = [&](auto& slot, const char* name) {
            slot = reinterpret_cast<std::remove_reference_t<decltype(slot)>>(GetProcAddress(library, name));
            return slot != nullptr;
        };
        return get(copy_file, "LVCOPYFILE") && get(copy_folder, "LVCOPYFOLDER") && get(remove_file, "LVREMOVEFILE") &&
               get(delete_folder, "LVDELETEFOLDER") && get(move_file, "LVMOVEFILE") &&
               get(move_folder, "LVMOVEFOLDER") && get(files_dir, "LVFILESDIR") && get(begin_wait, "LVBEGINWAIT") &&
               get(add_wait, "LVADDWAITAMOUNT") && get(end_wait, "LVENDWAIT") && get(icon_proc, "LVICONPROC");
    }
};

Exports g_exports;
volatile std::sig_atomic_t g_interrupted = 0;
bool g_stop_pressed = false;
std::string g_command;

void on_interrupt(int) { g_interrupted = 1; }

// The progress line as a terminal progress bar draws it: when it first shows, then at most
// every PROGRESS_INTERVAL, and at once when the copy is complete; the newest state not drawn
// yet is drawn by end_progress before the line is cleared, so the last state is always seen.
constexpr auto PROGRESS_INTERVAL = std::chrono::milliseconds(50);
struct ProgressState {
    LONG total = 0, done = 0;
    std::string name;
    bool operator==(const ProgressState&) const = default;
};
struct ProgressLine {
    std::optional<ProgressState> drawn;    // the state last written
    std::optional<ProgressState> pending;  // the newest state, when it was not written
    std::chrono::steady_clock::time_point at;
};
ProgressLine g_progress;

void draw_progress(const ProgressState& state, std::chrono::steady_clock::time_point now) {
    int percent = state.total > 0 ? static_cast<int>(static_cast<long long>(state.done) * 100 / state.total) : 0;
    if (percent > 100)
        percent = 100;
    std::string bar(static_cast<size_t>(percent / 5), '#');
    bar.resize(20, '.');
    std::fprintf(stderr, "\r[%s] %3d%% %ld of %ld  %-12s", bar.c_str(), percent, static_cast<long>(state.done),
                 static_cast<long>(state.total), state.name.c_str());
    std::fflush(stderr);
    g_progress.drawn = state;
    g_progress.pending.reset();
    g_progress.at = now;
}

// The progress line: the wait box's total and amount done and its text line. A Ctrl-C
// presses Stop on every change, drawn or not.
void show_progress(HWND icon) {
    HWND box = GetParent(icon);
    ProgressState state{GetWindowLong(icon, WL_TOTAL), GetWindowLong(icon, WL_DONE),
                        lv::user::window_text(GetDlgItem(box, WAIT_TEXT_ID))};
    auto now = std::chrono::steady_clock::now();
    bool complete = state.total > 0 && state.done >= state.total;
    if (state == g_progress.drawn)
        g_progress.pending.reset();
    else if (!g_progress.drawn || complete || now - g_progress.at >= PROGRESS_INTERVAL)
        draw_progress(state, now);
    else
        g_progress.pending = std::move(state);
    if (g_interrupted && !g_stop_pressed) {
        HWND stop = GetDlgItem(box, WAIT_STOP_ID);
        if (stop != 0) {
            lv::user::click_window(stop);
            g_stop_pressed = true;
        }
    }
}

// The box's children: the progress picture draws through the library's procedure after the
// line is shown; the text line shows the line again when it changes.
WNDPROC g_text_proc = nullptr;
LRESULT text_proc(HWND hwnd, WORD message, WPARAM wParam, LPARAM lParam) {
    LRESULT r = g_text_proc(hwnd, message, wParam, lParam);
    if (message == WM_SETTEXT) {
        HWND icon = GetDlgItem(GetParent(hwnd), WAIT_PROGRESS_ID);
        if (icon != 0)
            show_progress(icon);
    }
    return r;
}

LRESULT icon_proc(HWND hwnd, WORD message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_PAINT) {
        HWND text = GetDlgItem(GetParent(hwnd), WAIT_TEXT_ID);
        if (text != 0 && GetWindowProc(text) != text_proc)
            g_text_proc = SetWindowProc(text, text_proc);
        show_progress(hwnd);
    }
    return g_exports.icon_proc(hwnd, message, wParam, lParam);
}

enum class Answers { Ask, Yes, No };

// The library's boxes on the terminal: notices are printed, questions asked or answered.
int answer_box(const lv::user::MessageBoxRecord& box, Answers answers) {
    std::vector<int> buttons = lv::user::message_box_buttons(box.style);
    auto has = [&](int id) { return std::find(buttons.begin(), buttons.end(), id) != buttons.end(); };
    std::fprintf(stderr, "\r%-60s\rlvpc %s: %s\n", "", g_command.c_str(), box.text.c_str());
    g_progress = ProgressLine{};  // the line is gone: the next change draws it again
    if (buttons.size() <= 1)
        return buttons.empty() ? IDOK : buttons[0];
    int yes = has(IDYES) ? IDYES : IDRETRY;
    int no = has(IDNO) ? IDNO : IDCANCEL;
    int cancel = has(IDCANCEL) ? IDCANCEL : no;
    if (answers == Answers::Yes && yes != IDRETRY)
        return yes;
    if (answers == Answers::Yes || answers == Answers::No) {
        // Retry would ask again at once: a disk without room stays without room here.
        std::fprintf(stderr, "  answered %s\n", answers == Answers::No || yes == IDRETRY ? "No" : "Yes");
        return answers == Answers::No ? no : cancel;
    }
    if (!isatty(STDIN_FILENO)) {
        std::fprintf(stderr, "  answered Cancel: no terminal to ask on (give --yes or --no)\n");
        return cancel;
    }
    for (;;) {
        std::fprintf(stderr, "  %s? ",
                     yes == IDRETRY  ? "[r]etry, [c]ancel"
                     : has(IDCANCEL) ? "[y]es, [n]o, [c]ancel"
                                     : "[y]es, [n]o");
        std::string line;
        if (!std::getline(std::cin, line))
            return cancel;
        char c = line.empty() ? 0 : static_cast<char>(std::tolower(static_cast<unsigned char>(line[0])));
        if ((c == 'y' && yes == IDYES) || (c == 'r' && yes == IDRETRY))
            return yes;
        if (c == 'n' && has(IDNO))
            return IDNO;
        if (c == 'c')
            return cancel;
    }
}

struct Options {
    std::map<char, std::string> images;
    std::vector<std::string> paths;
    bool recursive = false;
    Answers answers = Answers::Ask;
    bool help = false;
    std::string error;
};

Options parse(const std::vector<std::string>& argv, bool allow_recursive) {
    Options o;
    for (size_t i = 0; i < argv.size(); ++i) {
        const std::string& a = argv[i];
        if (a == "--help" || a == "-h") {
            o.help = true;
        } else if (a == "-i" || a == "--image") {
            if (i + 1 >= argv.size()) {
                o.error = "option -i needs a value";
                return o;
            }
            std::string v = argv[++i];
            char letter = 'C';
            if (v.size() > 3 && v[1] == ':' && v[2] == '=' && std::isalpha(static_cast<unsigned char>(v[0]))) {
                letter = static_cast<char>(std::toupper(static_cast<unsigned char>(v[0])));
                v = v.substr(3);
            }
            if (o.images.count(letter) != 0) {
                o.error = std::string("drive ") + letter + ": is given twice";
                return o;
            }
            o.images[letter] = v;
        } else if (a == "-r" && allow_recursive) {
            o.recursive = true;
        } else if (a == "--yes" || a == "--no") {
            if (o.answers != Answers::Ask) {
                o.error = "--yes and --no exclude each other";
                return o;
            }
            o.answers = a == "--yes" ? Answers::Yes : Answers::No;
        } else if (a.size() > 1 && a[0] == '-') {
            o.error = "unknown option " + a;
            return o;
        } else {
            o.paths.push_back(a);
        }
    }
    return o;
}

// A path as the library takes it: "X:\..." (the drive named) or "::\..." (C:), upper case,
// backslashes, no trailing backslash but a root's. Empty when it names no image drive.
std::string library_path(const std::string& arg, const Options& o) {
    std::string path;
    if (on_image(arg))
        path = image_dos_path(arg);
    else if (arg.size() >= 2 && arg[1] == ':')
        path = arg;
    else
        return "";
    for (char& c : path) {
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        if (c == '/')
            c = '\\';
    }
    if (path.size() == 2)
        path += '\\';
    if (path[2] != '\\')
        path.insert(2, "\\");
    while (path.size() > 3 && path.back() == '\\')
        path.pop_back();
    if (o.images.count(path[0]) == 0 || path.size() >= FOLDER_PATH_SIZE)
        return "";
    return path;
}

// What is at a path: 0 nothing, else the attribute word with ATTR_FOLDER for folders.
bool find(const std::string& path, FINDRECORD& record) {
    if (path.size() == 3)  // a root folder
    {
        std::memset(&record, 0, sizeof record);
        record.bytes[FIND_ATTRIBUTE] = ATTR_FOLDER;
        return true;
    }
    return g_exports.files_dir(path.c_str(), FILES_FIRST, ATTR_ALL & ~ATTR_VOLUME_LABEL, &record) == 1;
}

std::string name_of(const std::string& path) { return path.substr(path.rfind('\\') + 1); }

std::string join(const std::string& folder, const std::string& name) {
    return folder.back() == '\\' ? folder + name : folder + "\\" + name;
}

// The library's result as a sentence; empty when it did what was asked.
std::string copy_failure(INT16 result) {
    switch (result) {
    case FILEOP_DONE:
    case FILEOP_REPLACED: return "";
    case FILEOP_STOPPED: return "stopped; the source is kept";
    case FILEOP_NO_SPACE: return "not enough space";
    case FILEOP_NO_MEMORY: return "not enough memory";
    case FILEOP_NO_SOURCE: return "cannot be read";
    case FILEOP_NO_TARGET: return "the destination cannot be made";
    case FILEOP_NOT_REPLACED: return "not replaced";
    case FILEOP_NO_ROOM: return "not enough space (or the source cannot be removed after the copy)";
    default: return "failed (" + std::to_string(result) + ")";
    }
}

// The drives of the images, each a PC drive (A: and B: diskette drives, others fixed disks),
// and the library loaded from drive Z:, a small disk in memory made for the run.
class Session {
public:
    bool open(const char* command, const Options& o) {
        std::filesystem::path file = own_folder() / "LORVANE.EXE";
        if (!std::filesystem::exists(file)) {
            std::fprintf(stderr, "lvpc %s: %s is missing (build it first)\n", command, file.string().c_str());
            return false;
        }
        auto library_disk = library_memory_disk(file, command);
        if (!library_disk)
            return false;
        for (const auto& [letter, image] : o.images) {
            m_drives += letter;
            auto device = lv::dos::ImageFileDevice::open(image);
            if (!device) {
                std::fprintf(stderr, "lvpc %s: %s cannot be opened\n", command, image.c_str());
                return false;
            }
            if (letter == 'A' || letter == 'B') {
                m_pc.add_diskette_drive(letter);
                m_pc.insert_diskette(letter, *device);
            } else {
                m_pc.add_fixed_disk(letter, *device);
            }
        }
        m_pc.add_fixed_disk('Z', library_disk);
        m_use = std::make_unique<lv::dos::ScopedPc>(m_pc);
        for (const auto& [letter, image] : o.images) {
            if (!m_pc.volume(static_cast<uint8_t>(letter - 'A'))) {
                std::fprintf(stderr, "lvpc %s: %s is not a FAT volume\n", command, image.c_str());
                return false;
            }
        }
        // No one sees this screen (the terminal shows the progress): the smallest display
        // draws the wait box with the least work.
        lv::user::reset_session(lv::gdi::Display::Cga);
        HINSTANCE library = lv::resources::load_library_module("Z:\\LORVANE\\LORVANE.EXE");
        if (library < lv::kernel::LOAD_FIRST_HANDLE || !g_exports.load(library)) {
            std::fprintf(stderr, "lvpc %s: %s does not load as the library with its file operations\n", command,
                         file.string().c_str());
            return false;
        }
        // The wait box's classes, as the first client registration makes them, with the
        // progress picture shown on the terminal as well.
        WNDCLASS wc;
        wc.cbWndExtra = 8;
        wc.hInstance = library;
        wc.hbrBackground = GetStockObject(WHITE_BRUSH);
        wc.lpfnWndProc = DefWindowProc;
        wc.lpszClassName = "LvWait";
        RegisterClass(&wc);
        wc.lpfnWndProc = icon_proc;
        wc.lpszClassName = "LvIcon";
        RegisterClass(&wc);
        m_owner = CreateWindow("LvWait", "lvpc", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, 0, 0, 0, nullptr);
        SetFocus(m_owner);
        lv::user::set_message_box_responder(
            [this](const lv::user::MessageBoxRecord& r) { return answer_box(r, m_answers); });
        return true;
    }
    void set_answers(Answers a) { m_answers = a; }
    // The command's end, when its work is done (finish_command).
    int finish(const char* command, int status) { return finish_command(command, m_pc, m_drives, status); }
    ~Session() {
        lv::user::reset_message_boxes();
        m_use.reset();
        lv::kernel::reset_modules();
    }
    lv::dos::Pc& pc() { return m_pc; }

private:
    lv::dos::Pc m_pc;
    std::string m_drives;  // the letters of the images
    std::unique_ptr<lv::dos::ScopedPc> m_use;
    HWND m_owner = 0;
    Answers m_answers = Answers::Ask;
};

void end_progress() {
    if (g_progress.pending)
        draw_progress(*g_progress.pending, std::chrono::steady_clock::now());
    std::fprintf(stderr, "\r%-70s\r", "");
    g_progress = ProgressLine{};
}

int run_transfer(const std::vector<std::string>& argv, bool move) {
    const char* command = move ? "mv" : "cp";
    g_command = command;
    Options o = parse(argv, !move);
    if (o.help)
        return usage(command, move ? USAGE_MV : USAGE_CP, true);
    if (!o.error.empty() || o.paths.size() < 2 || o.images.empty()) {
        if (!o.error.empty())
            std::fprintf(stderr, "lvpc %s: %s\n", command, o.error.c_str());
        return usage(command, move ? USAGE_MV : USAGE_CP, false);
    }
    std::vector<std::string> sources;
    for (size_t i = 0; i + 1 < o.paths.size(); ++i) {
        std::string p = library_path(o.paths[i], o);
        if (p.empty()) {
            std::fprintf(stderr, "lvpc %s: %s names no drive given with -i\n", command, o.paths[i].c_str());
            return EXIT_USAGE;
        }
        sources.push_back(p);
    }
    std::string destination = library_path(o.paths.back(), o);
    if (destination.empty()) {
        std::fprintf(stderr, "lvpc %s: %s names no drive given with -i\n", command, o.paths.back().c_str());
        return EXIT_USAGE;
    }
    Session session;
    if (!session.open(command, o))
        return EXIT_FAILED;
    session.set_answers(o.answers);
    std::signal(SIGINT, on_interrupt);

    FINDRECORD found{};
    bool into = sources.size() > 1 || (find(destination, found) && (found.attribute() & ATTR_FOLDER) != 0);
    if (sources.size() > 1 && !into)
        return session.finish(command,
                              fail(command, destination.substr(0) + ": not a folder (several sources need one)"));
    int status = EXIT_DONE;
    // One box for the files this command copies itself, so that Ctrl-C can stop them too.
    HWND box = 0;
    if (!move) {
        LONG total = 0;
        for (const auto& s : sources)
            if (find(s, found) && (found.attribute() & ATTR_FOLDER) == 0)
                total += static_cast<LONG>(found.size());
        if (total > 1)
            box = g_exports.begin_wait(0, GetFocus(), total, "Copying");
    }
    for (const std::string& source : sources) {
        if (g_stop_pressed)
            break;
        if (!find(source, found)) {
            status = fail(command, source + ": no such file or folder");
            continue;
        }
        bool folder = (found.attribute() & ATTR_FOLDER) != 0;
        std::string target = into ? join(destination, name_of(source)) : destination;
        if (folder && !move && !o.recursive) {
            status = fail(command, source + ": is a folder (use -r)");
            continue;
        }
        INT16 result;
        if (move)
            result = folder ? g_exports.move_folder(source.c_str(), target.c_str())
                            : g_exports.move_file(source.c_str(), target.c_str(), &found);
        else if (folder)
            result = g_exports.copy_folder(1, source.c_str(), target.c_str(), 0);
        else
            result = g_exports.copy_file(source.c_str(), target.c_str(), &found, box);
        end_progress();
        std::string why = copy_failure(result);
        if (why.empty() && g_stop_pressed)
            why = "stopped";
        if (!why.empty()) {
            std::fprintf(stderr, "lvpc %s: %s: %s\n", command, source.c_str(), why.c_str());
            status = EXIT_FAILED;
        } else {
            std::printf("%s -> %s\n", source.c_str(), target.c_str());
        }
    }
    g_exports.end_wait(box);
    end_progress();
    std::signal(SIGINT, SIG_DFL);
    return session.finish(command, status);
}

int run_cp(const std::vector<std::string>& argv) { return run_transfer(argv, false); }
int run_mv(const std::vector<std::string>& argv) { return run_transfer(argv, true); }

int run_rm(const std::vector<std::string>& argv) {
    g_command = "rm";
    Options o = parse(argv, true);
    if (o.help)
        return usage("rm", USAGE_RM, true);
    if (!o.error.empty() || o.paths.empty() || o.images.empty()) {
        if (!o.error.empty())
            std::fprintf(stderr, "lvpc rm: %s\n", o.error.c_str());
        return usage("rm", USAGE_RM, false);
    }
    std::vector<std::string> paths;
    for (const auto& a : o.paths) {
        std::string p = library_path(a, o);
        if (p.empty()) {
            std::fprintf(stderr, "lvpc rm: %s names no drive given with -i\n", a.c_str());
            return EXIT_USAGE;
        }
        paths.push_back(p);
    }
    Session session;
    if (!session.open("rm", o))
        return EXIT_FAILED;
    session.set_answers(o.answers);
    std::signal(SIGINT, on_interrupt);
    int status = EXIT_DONE;
    for (const std::string& path : paths) {
        if (g_stop_pressed)
            break;
        FINDRECORD found{};
        if (!find(path, found)) {
            status = fail("rm", path + ": no such file or folder");
            continue;
        }
        bool folder = (found.attribute() & ATTR_FOLDER) != 0;
        if (folder && !o.recursive) {
            status = fail("rm", path + ": is a folder (use -r)");
            continue;
        }
        if (folder && path.size() == 3) {
            status = fail("rm", path + ": a drive's root folder is not deleted");
            continue;
        }
        INT16 result = folder ? g_exports.delete_folder(path.c_str(), 0) : g_exports.remove_file(path.c_str());
        end_progress();
        // A running program's file is refused with 0 and stays: only its absence says it went.
        bool gone = !find(path, found);
        if (result == FILEOP_STOPPED && folder) {
            status = fail("rm", path + ": stopped; what was deleted stays deleted");
        } else if (result != 0 || !gone) {
            status = fail("rm", path + ": not deleted" +
                                    (result > 1 ? " (" + dos_error_text(static_cast<uint16_t>(result)) + ")" : ""));
        }
    }
    std::signal(SIGINT, SIG_DFL);
    return session.finish("rm", status);
}

const Subcommand reg_cp{"cp", "copy files and folders between images through the library (asks, keeps information)",
                        run_cp};
const Subcommand reg_mv{"mv", "move files and folders through the library (never loses a source)", run_mv};
const Subcommand reg_rm{"rm", "delete files and folders through the library, with their information", run_rm};

}  // namespace
}  // namespace lv::lvpc
