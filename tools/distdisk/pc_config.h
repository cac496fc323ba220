#pragma once
// The PCs that `lvpc run` boots: a small configuration file, or the built-in default PC made in
// a work folder.
//
// Configuration file, one statement per line ('#' starts a comment; paths are relative to the
// file's folder):
//     diskette A disk1.img [disk2.img ...]   a diskette drive and the disks of its set; the
//                                            first is in the drive, the front end changes them;
//                                            without images the drive is empty (so the
//                                            diskette lines give the BIOS's diskette count)
//     fixed C hd.img                         a FAT hard disk image
//     folder D some/host/folder              a host folder as a network drive
//     comspec C:\COMMAND.COM                 the COMSPEC of the first program
//     video 3                                the video mode at start (3 or 7)
#include "platform/dos/block_device.h"
#include "platform/dos/pc.h"
#include "platform/result.h"
#include "tools/distdisk/dist_set.h"

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace lv::distdisk {

struct DriveConfig {
    enum class Kind { Diskette, Fixed, Folder } kind = Kind::Fixed;
    char letter = 'C';
    std::vector<std::filesystem::path> images;  // diskettes: the set; fixed: one; folder: the folder
};

struct PcConfig {
    std::vector<DriveConfig> drives;
    std::string comspec = "C:\\COMMAND.COM";
    uint8_t video_mode = 3;
};

// Parses a configuration text; fails with InvalidData on a line it does not understand
// (`error` then names the line).
Result<PcConfig> parse_pc_config(const std::string& text, const std::filesystem::path& base, std::string& error);
std::string format_pc_config(const PcConfig& config);

// Makes the default PC's files in `work` (made when missing): the one-disk 3.5-inch set
// (dist35.img), the two-disk 5.25-inch set (dist525-1.img, dist525-2.img), the hard disk
// hd.img (built only when missing, or always with `fresh`) and the configurations default.pc
// and two-disk.pc. `library` is the library file's bytes, `designs` the icon sets' data.
// Returns the default configuration.
Result<PcConfig> make_default_pc(const std::filesystem::path& work, std::span<const uint8_t> library, bool fresh,
                                 const IconDesigns& designs = {});

// A booted PC: the drives of a configuration, with the diskette sets kept to be changed.
class BootedPc {
public:
    static Result<std::unique_ptr<BootedPc>> boot(const PcConfig& config);
    lv::dos::Pc& pc() { return m_pc; }
    // Puts the next disk of `letter`'s set into the drive; returns its image's file name.
    std::string change_disk(char letter);

private:
    BootedPc() = default;
    lv::dos::Pc m_pc;
    struct Set {
        char letter;
        std::vector<std::filesystem::path> paths;
        std::vector<std::shared_ptr<lv::dos::BlockDevice>> disks;
        size_t inserted = 0;
    };
    std::vector<Set> m_sets;
};

// Runs `program` (a DOS path) on the current PC through INT 21h 4B00h; its exit code, or
// nullopt when DOS could not start it (`error` then holds the DOS error number).
std::optional<uint8_t> run_program(const std::string& program, uint16_t& error);

}  // namespace lv::distdisk
