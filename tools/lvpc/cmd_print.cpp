// `lvpc print FILE.TXT [--printer NAME] [--settings LIST] -o OUT.pdf|OUT.png`: prints a host
// text file through a print job of the library on a simulated PC whose WIN.INI lists our
// printer drivers, and writes the pages the printer made.
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/byte_io.h"
#include "platform/dos/pc.h"
#include "platform/gdi/gdi.h"
#include "platform/gdi/printer.h"
#include "platform/kernel/module.h"
#include "platform/printers/printer_drivers.h"
#include "platform/user/session.h"
#include "platform/user/window.h"
#include "print/print_job.h"
#include "print/print_settings_layout.h"
#include "print/printers.h"
#include "resources/library_module.h"
#include "tools/lvpc/subcommand.h"

namespace lv::lvpc {
namespace {

// Turns a text file into pages by building a throwaway drive C: with the library, both printer
// drivers and a WIN.INI, then running one print job there. run_print checks the options and picks
// a PrinterChoice; print_file sets up the PC, stores the settings in the library's record and
// feeds the lines to the job. The printer port is connected to a host file, from which write_pages
// makes the PDF or PNG output. Settings must be stored before the job starts, and the pages are
// collected before the temporary drive is deleted.
struct PrinterChoice {
    const char* name;    // the WIN.INI device name
    const char* driver;  // module
    const char* port;
};
// The first entry must stay the PostScript printer: run_print allows PDF output for that entry
// alone, and print_file compares against its driver to choose how the port's output is converted.
constexpr PrinterChoice PRINTERS[] = {{"PostScript", "PSPRINT", "LPT1:"}, {"Dot Matrix", "DOTPRINT", "LPT2:"}};

// The initial values are the defaults for anything the command line leaves out. points must stay
// within 1 to 255, because choose_settings stores it in one byte.
struct Options {
    std::string input, output, printer = "PostScript";
    std::string header;
    bool line_numbers = false, double_spacing = false, draft = false;
    WORD top = PRINT_DEFAULT_MARGIN, bottom = PRINT_DEFAULT_MARGIN, points = 12;
};

int usage() {
    std::fprintf(stderr,
                 "usage: lvpc print FILE.TXT [--printer NAME] [--settings LIST] -o OUT.pdf|OUT.png [--library FILE]\n"
                 "Prints a host text file through a print job of the library and writes the pages.\n"
                 "  --printer   \"PostScript\" (the default; PDF or PNG pages) or \"Dot Matrix\" (PNG pages)\n"
                 "  --settings  comma-separated: header=TEXT, lines (line numbers), double (double spacing),\n"
                 "              draft, top=LINES, bottom=LINES, points=SIZE (12 unless given)\n"
                 "Pages of more than one go to OUT-1.png, OUT-2.png, ...; a line per page shows the progress.\n");
    return EXIT_USAGE;
}

// Four digits at most means 9999 at most, so std::stoi cannot overflow and the result fits a WORD.
// Signs, blanks and empty text are refused, and out keeps its old value then.
bool parse_number(const std::string& text, WORD& out) {
    if (text.empty() || text.size() > 4 || text.find_first_not_of("0123456789") != std::string::npos)
        return false;
    out = static_cast<WORD>(std::stoi(text));
    return true;
}

// Takes the list item by item and stops at the first bad one; items before it have already changed
// o, so the caller must give up on false. For "lines,top=3" the comma at 5 ends the first item and
// at becomes 6; the second item has no comma, so at becomes 12, past the size of 11, and the loop
// ends. Since at may equal the size, an empty list or a trailing comma yields an empty item, which
// is refused.
bool parse_settings(const std::string& list, Options& o) {
    size_t at = 0;
    while (at <= list.size()) {
        size_t comma = list.find(',', at);
        std::string item = list.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        at = comma == std::string::npos ? list.size() + 1 : comma + 1;
        // Only the first "=" splits the item, so a header may contain more of them, but not a
        // comma.
        std::string key = item.substr(0, item.find('=')), value;
        if (item.find('=') != std::string::npos)
            value = item.substr(item.find('=') + 1);
        bool ok = true;
        if (key == "header")
            o.header = value;
        else if (key == "lines")
            o.line_numbers = true;
        else if (key == "double")
            o.double_spacing = true;
        else if (key == "draft")
            o.draft = true;
        else if (key == "top")
            ok = parse_number(value, o.top);
        else if (key == "bottom")
            ok = parse_number(value, o.bottom);
        else if (key == "points")
            ok = parse_number(value, o.points) && o.points > 0 && o.points < 256;
        else
            ok = false;
        if (!ok)
            return false;
    }
    return true;
}

// Linux links /proc/self/exe to the running program, so the library and drivers are found beside
// it whatever the current folder is. The current folder serves only when the link cannot be read.
std::filesystem::path own_folder() {
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::current_path() : self.parent_path();
}

// What a client's settings dialog would have stored for these options.
void choose_settings(const Options& o, HDC dc) {
    // The record is the library's own and is written in place at fixed offsets. print_file
    // therefore calls this after the library has loaded and before LVINITPRINTFILE.
    BYTE* record = LVGETPRINTERSETS();
    ByteWriter out({record, PRINTSET_SIZE});
    out.u32le(PRINTSET_PRINTER, lv::print::duplicate_string(o.printer.c_str()));
    out.u32le(PRINTSET_HEADER, o.header.empty() ? 0 : lv::print::duplicate_string(o.header.c_str()));
    out.u8(PRINTSET_POINT_SIZE, static_cast<uint8_t>(o.points));
    LOGFONT font;
    // A point is 1/72 inch, so the height in device pixels is points times pixels per inch over
    // 72, rounded down: 12 points at 300 pixels per inch give 50.
    font.lfHeight = static_cast<INT16>(o.points * GetDeviceCaps(dc, LOGPIXELSY) / 72);
    font.lfPitchAndFamily = FIXED_PITCH;
    lv::print::write_logfont({record + PRINTSET_FONT, LOGFONT_SIZE}, font);
    // Draft has no flag of its own here; it is the absence of PRINT_FLAG_NLQ.
    out.u16le(PRINTSET_FLAGS,
              static_cast<WORD>((o.draft ? 0 : PRINT_FLAG_NLQ) | (o.double_spacing ? PRINT_FLAG_DOUBLE_SPACING : 0)));
    out.u16le(PRINTSET_LINE_NUMBERS, o.line_numbers ? 1 : 0);
    out.u16le(PRINTSET_TOP_MARGIN, o.top);
    out.u16le(PRINTSET_BOTTOM_MARGIN, o.bottom);
}

void show_page(int page) {
    std::printf("page %d sent to the printer\n", page);
    // Without the flush, progress lines would wait in the buffer whenever stdout is not a
    // terminal.
    std::fflush(stdout);
}

// The port's output turned into the pages asked for; returns the number of files written, -1
// when a tool failed.
int write_pages(const std::filesystem::path& port_file, const std::filesystem::path& out, bool postscript) {
    // The output path without its extension, to which page numbers are added: "out/x.png" gives
    // "out/x-1.png", "out/x-2.png" and so on.
    std::string stem = (out.parent_path() / out.stem()).string();
    if (postscript) {
        bool pdf = out.extension() == ".pdf";
        // Ghostscript puts all pages into one PDF but needs a "%d" in the name to write one PNG
        // per page, here at 100 dots per inch. The PDF case returns 1 however many pages the file
        // has, since the result counts files.
        std::string device = pdf ? "pdfwrite" : "png16m -r100";
        std::string target = pdf ? out.string() : stem + "-%d.png";
        std::string command = "gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=" + device + " -sOutputFile='" + target +
                              "' '" + port_file.string() + "' >/dev/null 2>&1";
        if (std::system(command.c_str()) != 0)
            return -1;
        if (pdf)
            return 1;
    } else {
        // For the other printer the pages are already pictures, named after the port file with
        // "-1.png", "-2.png" and so on; the copying stops at the first missing number.
        for (int n = 1; std::filesystem::exists(port_file.string() + "-" + std::to_string(n) + ".png"); ++n)
            std::filesystem::copy_file(port_file.string() + "-" + std::to_string(n) + ".png",
                                       stem + "-" + std::to_string(n) + ".png",
                                       std::filesystem::copy_options::overwrite_existing);
    }
    int pages = 0;
    while (std::filesystem::exists(stem + "-" + std::to_string(pages + 1) + ".png"))
        ++pages;
    // A single page takes exactly the name asked for; several pages keep their numbers.
    if (pages == 1)
        std::filesystem::rename(stem + "-1.png", out);
    return pages;
}

int print_file(const Options& o, const PrinterChoice& printer, const std::filesystem::path& library_file) {
    std::ifstream in(o.input, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "lvpc print: cannot read %s\n", o.input.c_str());
        return EXIT_FAILED;
    }
    // The process id keeps runs at the same time apart, and removing the folder first clears
    // anything left under a reused id.
    auto drive = std::filesystem::temp_directory_path() / ("lvpc-print-" + std::to_string(getpid()));
    std::error_code ec;
    std::filesystem::remove_all(drive, ec);
    std::filesystem::create_directories(drive / "LORVANE");
    std::filesystem::create_directories(drive / "WINDOWS");
    // ec is not looked at after these copies; the probe test below is what reports a library or
    // driver that does not load.
    std::filesystem::copy_file(library_file, drive / "LORVANE" / "LORVANE.EXE", ec);
    for (const PrinterChoice& p : PRINTERS)
        std::filesystem::copy_file(own_folder() / (std::string(p.driver) + ".DRV"),
                                   drive / "WINDOWS" / (std::string(p.driver) + ".DRV"), ec);
    // Windows reads the default printer as name, driver, port, for example
    // "device=PostScript,PSPRINT,LPT1:". The [devices] section lists both printers, whichever is
    // chosen.
    std::string ini = "[windows]\r\ndevice=" + std::string(printer.name) + "," + printer.driver + "," + printer.port +
                      "\r\n[devices]\r\n";
    for (const PrinterChoice& p : PRINTERS)
        ini += std::string(p.name) + "=" + p.driver + "," + p.port + "\r\n";
    std::ofstream(drive / "WINDOWS" / "WIN.INI", std::ios::binary) << ini;
    auto port_file = drive / "port.out";
    int result = EXIT_DONE;
    {
        // The PC lives in an inner block so that it is gone before its host folder is removed.
        lv::dos::Pc pc;
        pc.add_network_drive('C', drive);
        lv::dos::ScopedPc use(pc);
        lv::user::reset_session();
        lv::printers::register_printer_drivers();
        // The port is connected before the first printer DC is made, so the job's output lands in
        // port_file.
        lv::gdi::connect_port(printer.port, port_file);
        HINSTANCE library = lv::resources::load_library_module(lv::resources::LIBRARY_DOS_PATH);
        // This DC only proves that the driver loads and tells choose_settings the printer's
        // resolution; it is deleted before the job starts.
        HDC probe = library >= lv::kernel::LOAD_FIRST_HANDLE ? LVCREATEPRINTERDC(printer.name) : 0;
        if (!probe) {
            std::fprintf(stderr, "lvpc print: the library or the %s driver does not load\n", printer.driver);
            result = EXIT_FAILED;
        } else {
            choose_settings(o, probe);
            DeleteDC(probe);
            WNDCLASS wc;
            wc.lpfnWndProc = DefWindowProc;
            wc.lpszClassName = "LvPrintClient";
            RegisterClass(&wc);
            HWND window = CreateWindow("LvPrintClient", "TEXT", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 8, 8, 400, 200, 0, 0,
                                       0, nullptr);
            lv::gdi::set_page_observer(show_page);
            WORD job = LVINITPRINTFILE(window, nullptr);
            // A job of 0 means it did not start; over then skips both the lines and the closing
            // call.
            bool over = job == 0;
            size_t lines = 0;
            for (std::string line; !over && std::getline(in, line); ++lines) {
                // The length goes over as a WORD, so a longer line is cut to 65535 characters;
                // uncut, a line of 65536 would be passed as length 0.
                line = line.substr(0, 0xFFFF);
                over = LVPRINTLINE(job, line.c_str(), static_cast<WORD>(line.size())) != 0;
            }
            // After the last line a null line of length 0 finishes the job, and a nonzero answer
            // here counts as a failure too.
            if (!over)
                over = LVPRINTLINE(job, nullptr, 0) != 0;
            lv::gdi::set_page_observer(nullptr);
            if (over) {
                std::fprintf(stderr, "lvpc print: the print job failed\n");
                result = EXIT_FAILED;
            } else {
                // Comparing the pointers is enough, because printer is itself an entry of
                // PRINTERS.
                int pages = write_pages(port_file, o.output, printer.driver == PRINTERS[0].driver);
                if (pages < 0) {
                    std::fprintf(stderr, "lvpc print: gs cannot read the printer's output\n");
                    result = EXIT_FAILED;
                } else {
                    std::printf("%s: %zu lines printed on %s\n", o.output.c_str(), lines, printer.name);
                }
            }
            DestroyWindow(window);
        }
        lv::user::reset_session();
        lv::kernel::reset_modules();
    }
    std::filesystem::remove_all(drive, ec);
    return result;
}

int run_print(const std::vector<std::string>& args) {
    Options o;
    std::filesystem::path library = own_folder() / "LORVANE.EXE";
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& a = args[i];
        // An option that needs a value but comes last matches none of its branches and ends in the
        // usage text, as does a second input file.
        bool has_value = i + 1 < args.size();
        if (a == "-o" && has_value)
            o.output = args[++i];
        else if (a == "--printer" && has_value)
            o.printer = args[++i];
        else if (a == "--settings" && has_value) {
            if (!parse_settings(args[++i], o))
                return usage();
        } else if (a == "--library" && has_value)
            library = args[++i];
        else if (!a.empty() && a[0] != '-' && o.input.empty())
            o.input = a;
        else
            return usage();
    }
    // A missing -o leaves an empty path with no extension, so the extension test refuses that as
    // well. The comparison is case-sensitive.
    std::filesystem::path out = o.output;
    if (o.input.empty() || (out.extension() != ".pdf" && out.extension() != ".png"))
        return usage();
    const PrinterChoice* printer = nullptr;
    for (const PrinterChoice& p : PRINTERS)
        if (o.printer == p.name)
            printer = &p;
    if (!printer || (printer != &PRINTERS[0] && out.extension() == ".pdf"))
        return usage();
    if (!std::filesystem::exists(library)) {
        std::fprintf(stderr, "lvpc print: %s is missing (build it first)\n", library.string().c_str());
        return EXIT_FAILED;
    }
    return print_file(o, *printer, library);
}

const Subcommand reg{"print", "print a host text file through a print job of the library, as PDF or PNG pages",
                     run_print};

}  // namespace
}  // namespace lv::lvpc
