// A text file of 10 to 100 pages printed to the PostScript printer, in one process: the
// library's print job (LVPRINTLINE: layout, header row, line numbers, escapes, message pump)
// next to the same text lines, headers and NEWFRAMEs sent straight to a printer DC of the same
// driver. Both end with the spooler writing the document to its port's file. The difference is
// the library's own work per line (after the fixed cost of opening and ending a job, measured
// with a document of no lines). Best of several rounds; prints a table by document size.
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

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

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int ROUNDS = 5;
constexpr int LINES_PER_PAGE = 55;  // 12-point lines between 4-line margins on Letter

std::string line_text(int i) {
    return "Line " + std::to_string(i) + " of the benchmark document, some words to show\r\n";
}

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The library's job, with a header and line numbers.
double print_job(HWND owner, int lines) {
    auto start = Clock::now();
    WORD job = LVINITPRINTFILE(owner, nullptr);
    for (int i = 1; job && i <= lines; ++i) {
        std::string t = line_text(i);
        if (LVPRINTLINE(job, t.c_str(), static_cast<WORD>(t.size())))
            return -1;
    }
    if (!job || LVPRINTLINE(job, nullptr, 0))
        return -1;
    return seconds_since(start);
}

// The same drawing straight to the driver: header row per page, number and text per line.
double print_direct(int lines) {
    auto start = Clock::now();
    HDC dc = CreateDC("PSPRINT", "PostScript", "LPT1:", nullptr);
    Escape(dc, STARTDOC, 9, "Benchmark", nullptr);
    int y = 200;
    for (int i = 1; i <= lines; ++i) {
        if ((i - 1) % LINES_PER_PAGE == 0) {
            y = 200;
            TextOut(dc, 0, 0, "Mar/07/1989", 11);
            TextOut(dc, 1050, 0, "Benchmark", 9);
            TextOut(dc, 2100, 0, "Page:   1", 9);
        }
        std::string t = line_text(i);
        char number[16];
        std::snprintf(number, sizeof number, "%4d:", i);
        TextOut(dc, 0, static_cast<INT16>(y), number, 5);
        TextOut(dc, 180, static_cast<INT16>(y), t.c_str(), static_cast<INT16>(t.size() - 2));
        y += 50;
        if (i % LINES_PER_PAGE == 0)
            Escape(dc, NEWFRAME, 0, nullptr, nullptr);
    }
    Escape(dc, NEWFRAME, 0, nullptr, nullptr);
    Escape(dc, ENDDOC, 0, nullptr, nullptr);
    DeleteDC(dc);
    return seconds_since(start);
}

}  // namespace

int main() {
    fs::path build = LV_BUILD_DIR;
    fs::path drive = fs::temp_directory_path() / ("print_bench_" + std::to_string(getpid()));
    fs::create_directories(drive / "LORVANE");
    fs::create_directories(drive / "WINDOWS");
    fs::copy_file(build / "LORVANE.EXE", drive / "LORVANE" / "LORVANE.EXE");
    fs::copy_file(build / "PSPRINT.DRV", drive / "WINDOWS" / "PSPRINT.DRV");
    std::ofstream(drive / "WINDOWS" / "WIN.INI", std::ios::binary)
        << "[windows]\r\ndevice=PostScript,PSPRINT,LPT1:\r\n[devices]\r\nPostScript=PSPRINT,LPT1:\r\n";
    lv::dos::Pc pc;
    pc.add_network_drive('C', drive);
    lv::dos::ScopedPc use(pc);
    lv::user::reset_session();
    lv::printers::register_printer_drivers();
    lv::gdi::connect_port("LPT1:", drive / "port.ps");
    if (lv::resources::load_library_module() < lv::kernel::LOAD_FIRST_HANDLE) {
        std::fprintf(stderr, "print_bench: cannot load the library from %s\n", build.string().c_str());
        return 2;
    }
    BYTE* record = LVGETPRINTERSETS();
    lv::ByteWriter settings({record, PRINTSET_SIZE});
    settings.u32le(PRINTSET_PRINTER, lv::print::duplicate_string("PostScript"));
    settings.u32le(PRINTSET_HEADER, lv::print::duplicate_string("Benchmark"));
    settings.u16le(PRINTSET_FLAGS, PRINT_FLAG_NLQ);
    settings.u16le(PRINTSET_LINE_NUMBERS, 1);
    settings.u16le(PRINTSET_TOP_MARGIN, 4);
    settings.u16le(PRINTSET_BOTTOM_MARGIN, 4);
    WNDCLASS wc;
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = "LvBenchClient";
    RegisterClass(&wc);
    HWND owner = CreateWindow("LvBenchClient", "TEXT", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 8, 8, 400, 200, 0, 0, 0,
                              nullptr);

    std::printf("PostScript printer, %d lines a page, best of %d rounds, in one process\n\n", LINES_PER_PAGE, ROUNDS);
    // Opening and ending a job (the box, the DC, the driver, WIN.INI) once, with no lines.
    double open = 1e9;
    for (int r = 0; r < ROUNDS; ++r)
        open = std::min(open, print_job(owner, 0));
    std::printf("a job of no lines (open and end): %.2f ms\n\n", open * 1e3);
    std::printf("%6s %8s | %12s %10s %10s | %12s %10s | %16s\n", "pages", "lines", "job ms", "pages/s", "us/line",
                "direct ms", "us/line", "library us/line*");
    for (int pages : {10, 25, 50, 100}) {
        int lines = pages * LINES_PER_PAGE;
        double job = 1e9, direct = 1e9;
        for (int r = 0; r < ROUNDS; ++r) {
            lv::ByteWriter({record, PRINTSET_SIZE}).u16le(PRINTSET_LINE_NUMBERS, 1);
            double j = print_job(owner, lines);
            if (j < 0) {
                std::fprintf(stderr, "print_bench: the print job failed\n");
                return 1;
            }
            job = std::min(job, j);
            direct = std::min(direct, print_direct(lines));
        }
        std::printf("%6d %8d | %12.1f %10.0f %10.2f | %12.1f %10.2f | %14.2f\n", pages, lines, job * 1e3, pages / job,
                    job * 1e6 / lines, direct * 1e3, direct * 1e6 / lines, (job - open - direct) * 1e6 / lines);
    }
    std::printf("\n* the job's time less the direct drawing and less opening and ending a job\n");
    DestroyWindow(owner);
    lv::user::reset_session();
    lv::kernel::reset_modules();
    std::error_code ec;
    fs::remove_all(drive, ec);
    return 0;
}
