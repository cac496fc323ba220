#pragma once
// The distribution sets and the default PC's hard disk: which files go on which diskette, and
// writing them into FAT diskette images (through the platform's formatter and FAT driver) or
// into host folders.
#include "platform/result.h"
#include "tools/distdisk/dist_files.h"

#include <array>
#include <filesystem>
#include <string>
#include <vector>

namespace lv::distdisk {

enum class DiskSet {
    OneDisk35,   // one 1.44 MB 3.5-inch diskette "Lorvane INSTALL/HELP"
    TwoDisk525,  // two 1.2 MB 5.25-inch diskettes "Lorvane INSTALL" and "Lorvane HELP"
};

struct DiskFile {
    std::vector<std::string> path;  // canonical 8.3 components from the root
    Bytes bytes;
};

struct Disk {
    std::string volume_label;  // at most 11 characters
    std::vector<std::vector<std::string>> folders;
    std::vector<DiskFile> files;
};

inline uint32_t diskette_kb(DiskSet set) { return set == DiskSet::OneDisk35 ? 1440 : 1200; }

// The icon data of the three sets (low, medium, high), each laid out as the library's icon
// run; an empty one is made from the library's own icons (icon_design).
using IconDesigns = std::array<Bytes, 3>;

// The designs in NE files `folder`/LOW.EXE, MEDIUM.EXE and HIGH.EXE (the icon sets compiled on
// their own); a file that is missing, or whose icon data differ in size from the library's,
// leaves its design empty.
IconDesigns load_icon_designs(const std::filesystem::path& folder, std::span<const uint8_t> library);

// The diskettes of a set made from the library file's bytes, with INSTALL.LBL holding `kind`.
// Fails with BadFormat when the library is no NE file with icons.
Result<std::vector<Disk>> distribution_disks(DiskSet set, std::span<const uint8_t> library, uint16_t kind,
                                             const IconDesigns& designs = {});

// The folder of the running program: for distdisk and lvpc the build folder, which also holds
// the built LORVANE.EXE and generated/icon-sets. The current folder when it cannot be told.
std::filesystem::path program_folder();

// A library stand-in: an NE file named LORVANE with four icons (ids 101, 102, 103, 150), for
// tests and for a PC built before the real library exists.
Bytes standin_library();

// The default PC's drive C: COMMAND.COM, AUTOEXEC.BAT with PATH C:\DOS, CONFIG.SYS with
// FILES=10 and BUFFERS=30, C:\DOS, and C:\WINDOWS holding WIN200.OVL and a WIN.INI.
Disk default_hard_disk();

// Formats an image of `size_kb` (a diskette size, or a fixed disk) and writes the disk's
// folders and files into it, each stamped with a fixed date.
Result<void> write_image(const std::filesystem::path& image, uint32_t size_kb, const Disk& disk);
// Writes the disk's folders and files under a host folder (made empty first).
Result<void> write_folder(const std::filesystem::path& folder, const Disk& disk);

}  // namespace lv::distdisk
