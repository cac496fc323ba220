#pragma once
// The files of the distribution set, made from the built library file: the installer's label,
// the installer program stub, placeholder client programs, the font file, the help files, the
// test file and the three icon sets.
#include "platform/result.h"

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace lv::distdisk {

using Bytes = std::vector<uint8_t>;

// INSTALL.LBL: the Windows kind as a little-endian word.
Bytes install_label(uint16_t windows_kind);
// INSTALL.EXE: an MZ program that the simulated PC runs as the installer.
Bytes installer_program();
// A placeholder Windows program (FILE.EXE, TEXT.EXE) with one icon, `icon` (1040 bytes).
Bytes placeholder_program(const std::string& module, const Bytes& icon);
// LV.FON: a font library holding one bitmap font of our own design.
Bytes font_file();
Bytes testcopy_file();

// The icon data of an NE file: from the first icon resource's data to the end of the last
// icon's data, as the installer overwrites it. nullopt for a file that is no NE file or has no icons.
struct IconRun {
    uint32_t start = 0;
    Bytes data;
};
std::optional<IconRun> icon_run(std::span<const uint8_t> ne_file);

// The three designs made from the library's own icons: 0 low (heavier strokes), 1 medium (the
// library's own), 2 high (finer strokes). Icons that are not 1040-byte pictures are kept as they are.
Bytes icon_design(const Bytes& run, int resolution);
// An icon-set file: a text header ended by Ctrl-Z, then the payload scrambled.
Bytes icon_set_file(const Bytes& payload, const std::string& title);
// A 1040-byte icon resource drawn from a simple figure (a framed letter), for placeholders.
Bytes simple_icon(char letter);

}  // namespace lv::distdisk
