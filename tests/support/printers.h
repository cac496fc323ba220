#pragma once
// Printer drivers for tests: the driver files the build made, installed into a PC's Windows
// folder with their code bound, and what outside tools read from a PostScript port file.
#include <filesystem>
#include <string>

namespace lv::test {

// Copies every printer driver file of the build (PSPRINT.DRV, ...) into `windows_folder` (the
// host folder behind C:\WINDOWS) and registers their code. Fails the test when one is missing.
void install_printer_drivers(const std::filesystem::path& windows_folder);

// What a person reads on the pages of the PostScript file `ps`: ghostscript makes it a PDF
// (beside it, same name with .pdf) and pdftotext -layout gives the text, pages separated by
// form feeds. Fails the test and gives "" when either tool fails.
std::string postscript_text(const std::filesystem::path& ps);
// The number of pages pdfinfo finds in the PDF made from `ps` by postscript_text.
int pdf_pages(const std::filesystem::path& ps);

}  // namespace lv::test
