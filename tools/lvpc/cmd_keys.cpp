// lvpc keys: the key chart of a client under an emulation, menu by menu, as a quick-reference
// card: every command with the texts of its main and alternate sequence as the menus show
// them, then the commands without a menu item. The tables come from a LORVANE.EXE: the stock
// emulations of the freshly built one by default, or with --from IMAGE the current (perhaps
// remapped) key table of the library on a disk image.
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "core/config/resource_config.h"
#include "core/library_instance.h"
#include "core/texts.h"
#include "keyboard/app_records.h"
#include "keyboard/key_table.h"
#include "keyboard/key_text.h"
#include "keyboard/keystroke.h"
#include "platform/dos/pc.h"
#include "platform/kernel/module.h"
#include "platform/kernel/resource.h"
#include "resources/library_module.h"
#include "tools/lvpc/image_args.h"
#include "tools/lvpc/subcommand.h"

namespace {

using namespace lv::keyboard;

constexpr const char* USAGE =
    "[--app FILE|TEXT] [--emulation N|NAME] [--library PATH]\n"
    "       lvpc keys --from IMAGE [--path ::PATH] [--app FILE|TEXT]\n"
    "  Prints the key chart of a client (default TEXT) under emulation N (0 to 8, default 0) or\n"
    "  the one whose name starts with NAME (\"wordstar\", \"word perfect\", ...), read from the\n"
    "  LORVANE.EXE beside lvpc (or --library PATH). With --from, the current key table of the\n"
    "  library on the image (default ::\\LORVANE\\LORVANE.EXE) is shown, remappings included.";

// A text as a person reads it: without the '&' of menu mnemonics, ANSI letters as UTF-8 and
// the mouse button pictures' marks as blanks and asterisks.
std::string readable(const std::string& text) {
    std::string out;
    for (unsigned char c : text) {
        if (c == '&')
            continue;
        // These codes are replaced before the general case, which would otherwise pass 0x01
        // through as a control character and write 0xA9 and 0xAE as letters of their own.
        if (c == 0x01)
            out += '-';
        else if (c == 0xA9 || c == 0xAE)
            out += '*';
        else if (c >= 0x80) {
            // The character code is taken as the Unicode code point, and 0x80 to 0xFF need two
            // bytes in UTF-8: 0xE4 becomes 0xC3 0xA4.
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else
            out += static_cast<char>(c);
    }
    return out;
}

std::string library_string(WORD id) {
    // Zero-filled, so that the result is an empty text when nothing is loaded into it.
    char text[LOAD_STRING_MAX + 1] = {};
    LoadString(lv_library_instance(), id, text, sizeof text);
    return text;
}

// Letters and digits only, lower case: "WordStar       (tm)" and "wordstar" meet as "wordstar".
std::string squeezed(const std::string& s) {
    std::string out;
    for (unsigned char c : s)
        if (std::isalnum(c))
            out += static_cast<char>(std::tolower(c));
    return out;
}

// Takes a number or the beginning of a name and returns -1 when neither fits. An argument made of
// digits is never tried as a name, and the limit of two digits is tested before std::stoi, which
// would throw on a number too large for int.
int emulation_index(const std::string& arg) {
    if (!arg.empty() && std::all_of(arg.begin(), arg.end(), [](unsigned char c) { return std::isdigit(c); }))
        return arg.size() <= 2 && std::stoi(arg) < EMULATION_COUNT ? std::stoi(arg) : -1;
    const std::string wanted = squeezed(arg);
    // An argument without letters or digits would be a prefix of every name and so select
    // emulation 0.
    if (wanted.empty())
        return -1;
    // The search runs in emulation order, so a short prefix shared by several names selects the
    // one with the lowest number.
    for (int i = 0; i < EMULATION_COUNT; ++i) {
        std::string name = squeezed(library_string(static_cast<WORD>(COMMAND_COUNT + EMULATION_NAME_OFFSET + i)));
        if (name.rfind("tm") == name.size() - 2)
            name.resize(name.size() - 2);
        if (name.compare(0, wanted.size(), wanted) == 0)
            return i;
    }
    return -1;
}

// Counts characters, not bytes: UTF-8 continuation bytes have the form 10xxxxxx and are left out,
// so the columns stay aligned after accented letters. A text already wider than the column is
// returned whole.
std::string pad(std::string s, size_t width) {
    size_t shown = 0;
    for (unsigned char c : s)
        shown += (c & 0xC0) != 0x80;
    if (shown < width)
        s.append(width - shown, ' ');
    return s;
}

// Positions count from 1 within the client's command list, and the list gives the key table entry
// that holds the command and its sequences.
void print_line(const AppRecord& r, WORD position, const char* indent) {
    WORD entry = command_list_entry(r, position);
    KeyEntry e = key_entry(entry);
    // An entry without a command number takes its text from the string numbered one above the
    // entry's index.
    std::string name = library_string(e.command != 0 ? e.command : static_cast<WORD>(entry + 1));
    auto sequences = key_sequences(key_entry_data(entry));
    std::string main = key_text(sequences.main), alternate = key_text(sequences.alternate);
    // The indent is counted into the first column, so headers and indented items have their keys
    // in the same place: two blanks leave 34 for the name. The subtraction is unsigned, so an
    // indent must stay shorter than 36.
    std::string line = indent + pad(readable(name), 36 - std::string(indent).size()) + pad(readable(main), 14) +
                       readable(alternate);
    while (!line.empty() && line.back() == ' ')
        line.pop_back();
    std::printf("%s\n", line.c_str());
}

// Reads the command list and menu layout of `app`, which run_keys loads beforehand.
void print_chart(WORD app, const std::string& title) {
    const AppRecord& r = *app_record(app);
    std::printf("%s\n\n", title.c_str());
    // The menu items come first in the command list. With a menu count of 5 and 8 commands,
    // positions 1 to 5 are printed here and 6 to 8 under the second heading.
    for (WORD p = 1; p <= r.menu_count && p <= r.command_count; ++p) {
        if (menu_layout_entry(r, p) & LAYOUT_HEADER) {
            // The title already ends with a blank line, so the first header adds none.
            if (p != 1)
                std::printf("\n");
            print_line(r, p, "");
        } else {
            print_line(r, p, "  ");
        }
    }
    if (r.command_count > r.menu_count) {
        std::printf("\nNon-menu commands\n");
        for (WORD p = static_cast<WORD>(r.menu_count + 1); p <= r.command_count; ++p)
            print_line(r, p, "  ");
    }
}

std::filesystem::path beside_lvpc() {
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    // When the link cannot be read, the library is looked for in the current directory.
    return ec ? std::filesystem::path("LORVANE.EXE") : self.parent_path() / "LORVANE.EXE";
}

int run_keys(const std::vector<std::string>& argv) {
    auto cl = lv::lvpc::parse_command_line(argv, {"--app", "--emulation", "--from", "--path", "--library"});
    // -i is refused too, since this command takes its image through --from. Help counts as success
    // only if the rest of the command line was parsed without an error.
    if (cl.help || !cl.error.empty() || !cl.args.empty() || !cl.image.empty())
        return lv::lvpc::usage("keys", USAGE, cl.help && cl.error.empty());
    std::string app_name = cl.values.count("--app") ? cl.values["--app"] : "TEXT";
    for (auto& c : app_name)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (app_name != "FILE" && app_name != "TEXT")
        return lv::lvpc::usage("keys", USAGE, false);
    const WORD app = app_name == "FILE" ? APPLICATION_FILE : APPLICATION_TEXT;
    const bool from_image = cl.values.count("--from") != 0;
    // The table on an image brings its own emulation, so choosing another one would contradict it.
    if (from_image && cl.values.count("--emulation"))
        return lv::lvpc::usage("keys", USAGE, false);

    // These live to the end of the function because the library is read through them. `scope` is
    // declared after `host_pc`, to which it refers, and is therefore destroyed first.
    std::unique_ptr<lv::lvpc::ImageDrive> image;
    lv::dos::Pc host_pc;
    std::unique_ptr<lv::dos::ScopedPc> scope;
    std::string dos_path;
    if (from_image) {
        std::string error;
        image = lv::lvpc::ImageDrive::open(cl.values["--from"], lv::lvpc::ImageDrive::Mode::ReadOnly, error);
        if (!image)
            return lv::lvpc::fail("keys", error);
        dos_path = cl.values.count("--path") ? lv::lvpc::image_dos_path(cl.values["--path"])
                                             : "C:\\LORVANE\\LORVANE.EXE";
    } else {
        std::filesystem::path file = cl.values.count("--library") ? cl.values["--library"] : beside_lvpc().string();
        if (!std::filesystem::is_regular_file(file))
            return lv::lvpc::fail("keys", "no library file " + file.string());
        // Drive C: is the directory that holds the file. Making the path absolute first gives even
        // a bare "LORVANE.EXE" a parent directory.
        host_pc.add_network_drive('C', std::filesystem::absolute(file).parent_path());
        scope = std::make_unique<lv::dos::ScopedPc>(host_pc);
        dos_path = "C:\\" + file.filename().string();
    }
    HINSTANCE library = lv::resources::load_library_module(dos_path.c_str());
    // Values below LOAD_FIRST_HANDLE are failures, not handles. The lookup of emulation names and
    // the tables below come after this, as they need the library.
    if (library < lv::kernel::LOAD_FIRST_HANDLE)
        return lv::lvpc::fail("keys", "cannot load the library from " + dos_path);

    int emulation = 0;
    if (from_image) {
        // The options must be loaded before the emulation number is taken from their bytes.
        if (LVACCESSLIBRARYOPTIONS(0) == 0 || LVACCESSDEFAULTKEYTABLE(0) == 0)
            return lv::lvpc::fail("keys", "the key table of " + dos_path + " cannot be read");
        emulation = lv::core::library_option_bytes()[OPTION_EMULATION];
    } else {
        emulation = cl.values.count("--emulation") ? emulation_index(cl.values["--emulation"]) : 0;
        if (emulation < 0)
            return lv::lvpc::fail("keys", "no emulation \"" + cl.values["--emulation"] + "\" (0 to 8 or a name)");
        // Makes the stock table of this emulation the current one, from which print_chart then
        // takes its entries.
        if (LOADEMULATION(static_cast<WORD>(emulation)) == 0)
            return lv::lvpc::fail("keys", "emulation " + std::to_string(emulation) + " cannot be read");
    }
    if (LOADCOMMANDLIST(app) == 0 || LOADMENULAYOUT(app) == 0)
        return lv::lvpc::fail("keys", "the command list of " + app_name + " cannot be read");
    std::string name = library_string(static_cast<WORD>(COMMAND_COUNT + EMULATION_NAME_OFFSET + emulation));
    // Trailing blanks would otherwise stand before the closing bracket of the title.
    while (!name.empty() && name.back() == ' ')
        name.pop_back();
    // For emulation 2 the title reads "TEXT keys, emulation 2 NAME", or "TEXT keys, current table
    // (emulation 2: NAME)" when it comes from an image.
    std::string title = app_name + " keys, " + (from_image ? "current table (emulation " : "emulation ") +
                        std::to_string(emulation) + (from_image ? ": " : " ") + name + (from_image ? ")" : "");
    print_chart(app, title);
    // Only after the chart, whose lines are read from this table.
    lv::keyboard::release_key_table();
    return lv::lvpc::EXIT_DONE;
}

const lv::lvpc::Subcommand reg{"keys", "print the key chart of a client under an emulation", run_keys};

}  // namespace
