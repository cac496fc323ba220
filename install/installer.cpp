// The installer's main sequence and its start as a program of the simulated PC.
#include "install/installer.h"

#include "install/dos_calls.h"
#include "platform/byte_io.h"
#include "platform/dos/programs.h"
#include "platform/ne_layout.h"

#include <cctype>
#include <mutex>

namespace lv::install {

namespace {

std::string upper(std::string s) {
    // The cast keeps toupper defined for bytes above 7Fh, which are negative where char is signed.
    for (char& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// Whether a file's bytes begin with the old (MZ) header of a DOS program.
bool is_dos_program(const std::string& image) {
    lv::ByteReader in(std::span(reinterpret_cast<const uint8_t*>(image.data()), image.size()));
    // The match counts only if the reader still reports success after the read.
    return in.u16le(ne::MZ_SIGNATURE) == ne::MZ_MAGIC && in.ok();
}

}  // namespace

// Null means that the table lacks the number read from INSTALL.LBL; has_proof_files then accepts
// any directory and search_windows finds nothing.
const WindowsKind* Installer::kind() const {
    for (const WindowsKind& k : WINDOWS_KINDS)
        if (k.number == m_run.windows_kind)
            return &k;
    return nullptr;
}

bool Installer::check_distribution() {
    std::string own = own_program_path();
    size_t cut = own.find_last_of("\\:");
    m_run.dist_dir = cut == std::string::npos ? std::string() : own.substr(0, cut + 1);
    std::string comspec = environment_variable("COMSPEC");
    m_run.boot_drive = comspec.empty() ? 'C' : static_cast<char>(std::toupper(static_cast<unsigned char>(comspec[0])));
    if (m_run.dist_dir.size() < 2 || m_run.dist_dir[1] != ':')
        return false;
    uint8_t drive = static_cast<uint8_t>(std::toupper(static_cast<unsigned char>(m_run.dist_dir[0])) - 'A');
    bool removable = classify_drive(drive) == DriveClass::Removable;
    m_run.two_disk_set = false;
    for (const DistributionFile& file : DISTRIBUTION_FILES) {
        bool present = dos_file_opens(m_run.dist_dir + file.name);
        // The table lists the INSTALL disk first, so on a diskette its five files have already
        // opened when the first HELP file comes up, and that one file decides between one disk and
        // two. On other drives all eleven files must open.
        if (removable && file.disk == DISK_HELP) {
            // The HELP disk's files may be on a second diskette, asked for while copying.
            m_run.two_disk_set = !present;
            return true;
        }
        if (!present)
            return false;
    }
    return true;
}

bool Installer::find_hard_disk() {
    auto label = dos_read_whole(m_run.dist_dir + "INSTALL.LBL");
    if (!label || label->size() < 2)
        return false;
    // The number is stored low byte first: 82h 01h gives 130 + 256 = 386. Without the inner casts
    // a signed 82h would extend into the high byte.
    m_run.windows_kind = static_cast<uint16_t>(static_cast<uint8_t>((*label)[0]) | static_cast<uint8_t>((*label)[1])
                                                                                       << 8);
    const WindowsKind* k = kind();
    const char* dir_name = k ? k->default_dir : "WINDOWS";
    for (uint8_t drive = 0; drive < 26; ++drive) {
        DriveClass c = classify_drive(drive);
        if (c == DriveClass::NoSuchDrive)
            break;
        if (c == DriveClass::FixedDisk) {
            // This is only the default offered by the directory prompt; whether the directory
            // exists is not tested here.
            m_run.windows_dir = format("%c:\\%s", 'A' + drive, dir_name);
            return true;
        }
    }
    return false;
}

namespace {
// Set only at the end of a completed run, so a failed or canceled one leaves the earlier value.
std::string g_installed_into;
}  // namespace

std::string last_installation_folder() { return g_installed_into; }

int Installer::run() {
    try {
        if (!check_distribution()) {
            print("You need to run the INSTALL program from the Lorvane distribution disks.\n");
            return EXIT_NOT_INSTALLED;
        }
        if (!find_hard_disk()) {
            print("INSTALL program requires at least one hard disk installed in your computer.\n");
            return EXIT_NOT_INSTALLED;
        }
        welcome_screen();
        // The suggested directory is on the drive that find_hard_disk chose, so that call must
        // come first.
        m_run.install_dir = format("%c:\\LORVANE", m_run.windows_dir[0]);
        directory_prompt(DirMode::Install);
        directory_prompt(DirMode::Windows);
        if (!copy_all())
            return EXIT_NOT_INSTALLED;
        icon_set_step();
        // Clears the four change flags, so that the final screen lists only what the edits below
        // report.
        m_run.changes &= static_cast<uint8_t>(~0x0F);
        int autoexec = edit_autoexec();
        if (autoexec == 0)
            return EXIT_NOT_INSTALLED;
        // A result of 2 skips the batch files but still goes on to CONFIG.SYS.
        if (autoexec == 1 && write_batch_files() == 0)
            return EXIT_NOT_INSTALLED;
        if (edit_config() == 0)
            return EXIT_NOT_INSTALLED;
        // Unlike the edits before it, an unwritten WIN.INI does not end the installation.
        if (edit_win_ini() == 1)
            m_run.changes |= CHANGED_WIN_INI;
        final_screen();
        g_installed_into = m_run.install_dir;
        return EXIT_INSTALLED;
    } catch (const InstallCanceled&) {
        clear_screen();
        print("Lorvane installation canceled ...\n");
        return EXIT_NOT_INSTALLED;
    }
}

void register_installer_program() {
    static std::once_flag once;
    std::call_once(once, [] {
        lv::dos::register_program_runner(
            [](const lv::dos::ExecRequest& request) -> std::optional<lv::dos::ExecOutcome> {
                // For a bare name find_last_of gives npos, and npos + 1 wraps to 0, so the whole
                // path is taken.
                std::string name = upper(request.path.substr(request.path.find_last_of("\\:") + 1));
                if (name != "INSTALL.EXE")
                    return std::nullopt;
                auto image = dos_read_whole(request.path);
                if (!image || !is_dos_program(*image) || image->find(INSTALLER_SIGNATURE) == std::string::npos)
                    return std::nullopt;
                // A new object for each start, so no directories or flags carry over from an
                // earlier run.
                Installer installer;
                int code = installer.run();
                return lv::dos::ExecOutcome{0, static_cast<uint8_t>(code)};
            });
    });
}

}  // namespace lv::install
