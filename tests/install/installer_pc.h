#pragma once
// A PC for installer tests: the distribution diskettes and a hard disk written as FAT images in
// a scratch folder, booted, and the installer run on it headless with a key script. After a
// run the images are closed, so the outside tools (fsck.fat, mtools, wrestool) can judge them.
#include "install/installer.h"
#include "platform/dos/headless_frontend.h"
#include "tools/distdisk/dist_set.h"
#include "tools/distdisk/pc_config.h"

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace lv::install::test {

struct PcSetup {
    lv::distdisk::DiskSet set = lv::distdisk::DiskSet::OneDisk35;
    uint16_t windows_kind = 203;
    lv::distdisk::Disk hard_disk = lv::distdisk::default_hard_disk();
    uint32_t hard_disk_kb = 4096;
    // Bytes left free on the hard disk by a filler file; nullopt = no filler.
    std::optional<uint32_t> leave_free;
    // mtools commands run on the hard-disk image before boot, e.g. "mattrib +r ::/X".
    std::vector<std::string> prepare;
    // The library file on the disks (default: the stand-in) and the icon sets' designs.
    std::vector<uint8_t> library;
    lv::distdisk::IconDesigns designs;
};

struct RunResult {
    int exit_code = -1;              // -1: the keys ran out before the installer ended
    std::string last_screen;         // the screen when the program ended
    std::vector<std::string> waits;  // the screen at every wait for a key
    int bells = 0;
    // Whether some wait showed `text`.
    bool saw(const std::string& text) const;
};

class InstallerPc {
public:
    InstallerPc(const std::string& name, PcSetup setup = {});
    // Boots the PC and runs A:\INSTALL.EXE with `keys`; the PC is shut down afterwards.
    RunResult run(const lv::dos::Script& keys);

    std::filesystem::path hard_disk() const { return m_dir / "hd.img"; }
    const std::vector<uint8_t>& library() const { return m_library; }
    // A file of the hard disk read with mcopy; nullopt when mtools cannot find it.
    std::optional<std::string> file(const std::string& path) const;
    // `mdir -b` of a folder of the hard disk: the full names it lists.
    std::string listing(const std::string& folder) const;
    // fsck.fat -n on the hard disk: its output, empty when clean.
    std::string fsck_problems() const;
    // Puts the next diskette of the set into A: (a script step for the disk prompt).
    lv::dos::ScriptStep change_disk();

private:
    std::filesystem::path m_dir;
    PcSetup m_setup;
    std::vector<uint8_t> m_library;
    lv::distdisk::PcConfig m_config;
    std::unique_ptr<lv::distdisk::BootedPc> m_booted;
};

std::string shell_quote(const std::string& s);

}  // namespace lv::install::test
