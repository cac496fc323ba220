/*
 * Writes the diskettes and a hard disk as FAT images, boots a PC on them, plays a key script into
 * A:\INSTALL.EXE and then examines the hard disk from the host. The constructor prepares the
 * images and m_config, which run() boots from; file(), listing() and fsck_problems() work on the
 * image through outside tools. They share hd.img, so what a run installs stays there for the
 * queries that follow. m_booted holds a PC only during run(), so the change_disk() step can act
 * only then.
 */
#include "tests/install/installer_pc.h"

#include "platform/dos/fat_volume.h"
#include "tests/support/test_paths.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>

namespace lv::install::test {

namespace {

// Fills a FAT image with FILLER.DAT so that exactly `leave_free` bytes stay free.
void fill_hard_disk(const std::filesystem::path& image, uint32_t leave_free) {
    auto device = lv::dos::ImageFileDevice::open(image);
    ASSERT_TRUE(device.has_value());
    auto volume = lv::dos::mount_fat(*device);
    ASSERT_TRUE(volume.has_value());
    auto space = (*volume)->space();
    ASSERT_TRUE(space.has_value());
    uint32_t cluster = static_cast<uint32_t>(space->sectors_per_cluster) * space->bytes_per_sector;
    // Space is counted in whole clusters, so the result is exact when leave_free is a multiple of
    // the cluster size. With 2048-byte clusters, 100 of them free and leave_free 4096, the filler
    // is 200704 bytes, or 98 clusters.
    uint32_t free = space->free_clusters * cluster;
    // Without this check the unsigned subtraction below would wrap to a huge filler size.
    ASSERT_GE(free, leave_free);
    auto filler = (*volume)->create({"FILLER.DAT"}, 0x20);
    ASSERT_TRUE(filler.has_value());
    std::vector<uint8_t> bytes(free - leave_free, 0xF6);
    if (!bytes.empty()) {
        ASSERT_TRUE((*filler)->write(0, bytes).has_value());
    }
    ASSERT_TRUE((*filler)->commit().has_value());
    ASSERT_TRUE((*volume)->flush().has_value());
    ASSERT_TRUE((*device)->flush().has_value());
}

}  // namespace

// A quote inside the text closes the quoting, adds an escaped quote and opens it again: it's
// becomes 'it'\''s'.
std::string shell_quote(const std::string& s) {
    std::string out = "'";
    for (char c : s)
        out += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return out + "'";
}

bool RunResult::saw(const std::string& text) const {
    for (const auto& w : waits)
        if (w.find(text) != std::string::npos)
            return true;
    return last_screen.find(text) != std::string::npos;
}

InstallerPc::InstallerPc(const std::string& name, PcSetup setup) : m_setup(std::move(setup)) {
    using namespace lv::distdisk;
    m_dir = lv::test::scratch_dir("install/" + name);
    m_library = m_setup.library.empty() ? standin_library() : m_setup.library;
    auto disks = distribution_disks(m_setup.set, m_library, m_setup.windows_kind, m_setup.designs);
    EXPECT_TRUE(disks.has_value());
    // gtest's ASSERT macros cannot return from a constructor, so a failure is recorded with EXPECT
    // and the drives stay unset.
    if (!disks)
        return;
    DriveConfig a{DriveConfig::Kind::Diskette, 'A', {}};
    for (size_t i = 0; i < disks->size(); ++i) {
        auto image = m_dir / ("disk" + std::to_string(i + 1) + ".img");
        EXPECT_TRUE(write_image(image, diskette_kb(m_setup.set), (*disks)[i]).has_value());
        a.images.push_back(image);
    }
    EXPECT_TRUE(write_image(hard_disk(), m_setup.hard_disk_kb, m_setup.hard_disk).has_value());
    if (m_setup.leave_free)
        fill_hard_disk(hard_disk(), *m_setup.leave_free);
    // These run after the filler is written, so they see the disk as the installer will find it.
    for (const auto& command : m_setup.prepare) {
        std::string out;
        size_t space = command.find(' ');
        // The image option goes right after the tool's name: "mattrib +r ::/X" becomes "mattrib -i
        // '.../hd.img' +r ::/X". A command therefore needs a space, or substr throws.
        std::string line = command.substr(0, space) + " -i " + shell_quote(hard_disk().string()) +
                           command.substr(space);
        EXPECT_EQ(lv::test::run_command(line, &out), 0) << line << "\n" << out;
    }
    m_config.drives = {a, {DriveConfig::Kind::Fixed, 'C', {hard_disk()}}};
}

lv::dos::ScriptStep InstallerPc::change_disk() {
    return lv::dos::act([this] {
        ASSERT_TRUE(m_booted);
        m_booted->change_disk('A');
    });
}

RunResult InstallerPc::run(const lv::dos::Script& keys) {
    RunResult result;
    auto booted = lv::distdisk::BootedPc::boot(m_config);
    EXPECT_TRUE(booted.has_value());
    if (!booted)
        return result;
    m_booted = std::move(*booted);
    lv::dos::HeadlessFrontend frontend(keys);
    {
        // The guards end with this block, before m_booted.reset() destroys the PC they refer to.
        lv::dos::ScopedPc use_pc(m_booted->pc());
        lv::dos::Console console(&frontend);
        lv::dos::ScopedConsole use_console(console);
        register_installer_program();
        try {
            uint16_t error = 0;
            auto code = lv::distdisk::run_program("A:\\INSTALL.EXE", error);
            EXPECT_TRUE(code.has_value()) << "DOS error " << error;
            // -2 means DOS could not start the program, unlike -1 for keys that ran out.
            result.exit_code = code ? *code : -2;
        } catch (const lv::dos::ConsoleInputEnded&) {
            result.exit_code = -1;
        }
        result.last_screen = lv::dos::screen_text(console.screen());
    }
    result.waits = frontend.screens_at_waits();
    result.bells = frontend.bells();
    m_booted.reset();
    return result;
}

std::optional<std::string> InstallerPc::file(const std::string& path) const {
    std::string out;
    auto target = m_dir / "copied.bin";
    // An earlier call's copy must not be taken for this one's.
    std::filesystem::remove(target);
    std::string command = std::string(LV_MCOPY) + " -n -i " + shell_quote(hard_disk().string()) + " " +
                          shell_quote("::/" + path) + " " + shell_quote(target.string());
    if (lv::test::run_command(command, &out) != 0)
        return std::nullopt;
    std::ifstream in(target, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string InstallerPc::listing(const std::string& folder) const {
    std::string out;
    lv::test::run_command(
        std::string(LV_MDIR) + " -b -i " + shell_quote(hard_disk().string()) + " " + shell_quote("::/" + folder), &out);
    return out;
}

std::string InstallerPc::fsck_problems() const {
    std::string out;
    int status = lv::test::run_command(std::string(LV_FSCK_FAT) + " -n " + shell_quote(hard_disk().string()), &out);
    return status == 0 ? std::string() : out;
}

}  // namespace lv::install::test
