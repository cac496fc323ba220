/*
 * Installs the built driver files into a Windows folder and reads PostScript output by running gs,
 * pdftotext and pdfinfo as outside commands. The two readers share the PDF beside the input:
 * postscript_text writes it and pdf_pages only opens it, so the text has to be taken first.
 */
#include "tests/support/printers.h"

#include <gtest/gtest.h>

#include <regex>

#include "platform/printers/printer_drivers.h"
#include "tests/support/test_paths.h"

namespace lv::test {

void install_printer_drivers(const std::filesystem::path& windows_folder) {
    for (std::string_view module : lv::printers::DRIVER_MODULES) {
        auto file = build_dir() / (std::string(module) + ".DRV");
        if (!std::filesystem::exists(file))
            continue;  // a driver the build does not make yet
        std::error_code ec;
        std::filesystem::copy_file(file, windows_folder / file.filename(),
                                   std::filesystem::copy_options::overwrite_existing, ec);
        EXPECT_FALSE(ec) << "cannot install " << file;
    }
    // The loop passes over absent drivers, so this check is what makes PSPRINT.DRV a required one.
    EXPECT_TRUE(std::filesystem::exists(windows_folder / "PSPRINT.DRV")) << "PSPRINT.DRV is not built";
    lv::printers::register_printer_drivers();
}

std::string postscript_text(const std::filesystem::path& ps) {
    // Works on a copy because replace_extension changes the path in place: out/page.ps gives
    // out/page.pdf.
    auto pdf = std::filesystem::path(ps).replace_extension(".pdf");
    std::string log;
    if (run_command("gs -q -dNOPAUSE -dBATCH -dSAFER -sDEVICE=pdfwrite -sOutputFile='" + pdf.string() + "' '" +
                        ps.string() + "'",
                    &log) != 0) {
        ADD_FAILURE() << "gs refuses " << ps << ": " << log;
        return "";
    }
    std::string text;
    if (run_command("pdftotext -layout '" + pdf.string() + "' -", &text) != 0) {
        ADD_FAILURE() << "pdftotext refuses " << pdf;
        return "";
    }
    return text;
}

int pdf_pages(const std::filesystem::path& ps) {
    auto pdf = std::filesystem::path(ps).replace_extension(".pdf");
    std::string info;
    if (run_command("pdfinfo '" + pdf.string() + "'", &info) != 0)
        return -1;
    std::smatch m;
    // A line such as "Pages:   3" gives 3; output without one gives -1, the same as a failed
    // command.
    return std::regex_search(info, m, std::regex("Pages:\\s+(\\d+)")) ? std::stoi(m[1]) : -1;
}

}  // namespace lv::test
