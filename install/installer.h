#pragma once
// The installer: the MS-DOS program that puts the two client programs, the library and their
// data files on a hard disk, from the distribution diskettes. It runs in the text screen, asks
// for the installation and Windows directories, copies the files, writes the icon set for the
// monitor into the installed library and edits AUTOEXEC.BAT, CONFIG.SYS and WIN.INI.
//
// The run is one record filled step by step (InstallRun) and a strictly sequential main
// sequence (Installer::run); a cancel anywhere (Esc in the line editor, Q in a box) unwinds
// to it as InstallCanceled.
#include <array>
#include <cstdint>
#include <string>

namespace lv::install {

inline constexpr int EXIT_INSTALLED = 0;
inline constexpr int EXIT_NOT_INSTALLED = 1;

// Change flags of the run.
inline constexpr uint8_t CHANGED_AUTOEXEC = 0x01;
inline constexpr uint8_t CHANGED_CONFIG = 0x02;
inline constexpr uint8_t CHANGED_BATCH_FILES = 0x04;
inline constexpr uint8_t CHANGED_WIN_INI = 0x08;

// Results of drive classification.
enum class DriveClass : uint8_t { Unusable = 0, Removable = 1, FixedDisk = 4, NoSuchDrive = 6 };

// The distribution file table: where each file is and where it goes.
inline constexpr uint8_t DISK_INSTALL = 1;
inline constexpr uint8_t DISK_HELP = 2;
inline constexpr uint8_t STAYS_ON_FLOPPY = 0;
inline constexpr uint8_t TO_INSTALL_DIR = 1;

struct DistributionFile {
    const char* name;
    uint8_t disk;
    uint8_t destination;
};

inline constexpr std::array<DistributionFile, 11> DISTRIBUTION_FILES{{
    {"INSTALL.LBL", DISK_INSTALL, STAYS_ON_FLOPPY},
    {"FILE.EXE", DISK_INSTALL, TO_INSTALL_DIR},
    {"TEXT.EXE", DISK_INSTALL, TO_INSTALL_DIR},
    {"TESTCOPY.LV", DISK_INSTALL, TO_INSTALL_DIR},
    {"LV.FON", DISK_INSTALL, TO_INSTALL_DIR},
    {"LORVANE.EXE", DISK_HELP, TO_INSTALL_DIR},
    {"DSHELP.HLP", DISK_HELP, TO_INSTALL_DIR},
    {"TEHELP.HLP", DISK_HELP, TO_INSTALL_DIR},
    {"LOW.RES", DISK_HELP, STAYS_ON_FLOPPY},
    {"MEDIUM.RES", DISK_HELP, STAYS_ON_FLOPPY},
    {"HIGH.RES", DISK_HELP, STAYS_ON_FLOPPY},
}};

inline const char* disk_label(uint8_t disk) { return disk == DISK_HELP ? "Lorvane HELP" : "Lorvane INSTALL"; }

// The Windows kinds: the number in INSTALL.LBL picks the files whose presence proves that a
// directory holds Windows, and the default directory name.
struct WindowsKind {
    uint16_t number;
    const char* first_proof;
    const char* second_proof;  // "" = none
    const char* default_dir;
};

inline constexpr std::array<WindowsKind, 3> WINDOWS_KINDS{{
    {104, "WIN100.OVL", "WIN.COM", "WINDOWS"},
    {203, "WIN200.OVL", "", "WINDOWS"},
    {386, "WIN200.OVL", "WIN386.EXE", "WIN386"},
}};
inline constexpr uint16_t WINDOWS_386 = 386;

// The text fields of the run are 64-character slots.
inline constexpr size_t DIR_CHARS = 64;
inline constexpr size_t DIR_INPUT_CHARS = 65;

struct InstallRun {
    std::string windows_dir;
    std::string install_dir;
    uint8_t changes = 0;
    uint16_t windows_kind = 0;
    bool two_disk_set = false;
    std::string dist_dir;   // the program's own directory, with its final '\' or ':'
    char boot_drive = 'C';  // first letter of COMSPEC
};

// Unwinds the run to its end after Esc or Q: "Lorvane installation canceled ...".
struct InstallCanceled {};

// Directory prompt modes.
enum class DirMode { Install = 0, Windows = 1 };

class Installer {
public:
    // Runs the whole installation; the exit code (EXIT_INSTALLED or EXIT_NOT_INSTALLED).
    int run();
    const InstallRun& record() const { return m_run; }

    // --- drives and directories (drives.cpp) ----------------------------------------------
    static DriveClass classify_drive(uint8_t drive);
    // Whether `path` names an existing directory, or only a drive ("C:").
    static bool is_directory(const std::string& path);
    // Creates every missing level of `path` from its fourth character on; false on a failure.
    static bool make_path(const std::string& path);
    // Depth-first search of `drive` for the Windows proof files; the directory found, or "".
    std::string search_windows(char drive) const;
    bool has_proof_files(const std::string& dir) const;

    // --- screens (screens.cpp) --------------------------------------------------------------
    // The choice box at `row`: 1 for C or Enter, 2 for W when offered; Q cancels.
    static int choice_box(int row, bool offer_without);
    // Edits `text` on the screen; false after Esc.
    static bool line_editor(std::string& text, int c0, int r0, int c1, int r1, size_t max, bool upper);
    // 0, 1 or 2 for low, medium or high resolution; Q cancels.
    static int resolution_choice();
    static void disk_prompt(const char* label, char drive);
    void welcome_screen() const;
    void final_screen() const;
    void directory_prompt(DirMode mode);
    // The reverse-video rows of a message, waiting for any key.
    static void show_error_row(int row, int column, const std::string& text);

    // --- file work (copy_files.cpp) ---------------------------------------------------------
    bool copy_all();
    // 0 copied, -1 no space, -2 no buffer, -3 source missing, -4 destination not created.
    static int copy_file(const std::string& source, const std::string& destination);
    // Writes the icon set for the monitor into the installed library; false on a failure
    // (the caller warns and goes on).
    bool write_icon_set(int resolution);
    void icon_set_step();

    // --- system files (system_files.cpp) ----------------------------------------------------
    // 0 failed, 1 changed or nothing to change, 2 continue without changes.
    int edit_autoexec();
    int write_batch_files();
    int edit_config();
    // 1 when WIN.INI was written, else 0.
    int edit_win_ini();

    InstallRun& record() { return m_run; }

private:
    bool check_distribution();
    bool find_hard_disk();
    const WindowsKind* kind() const;

    InstallRun m_run;
};

// The installer as a program of the simulated PC: a file INSTALL.EXE made by the distribution
// disk maker (an MZ stub holding INSTALLER_SIGNATURE) runs this installer when started with
// INT 21h 4B00h. Call once per process; later calls do nothing.
inline constexpr const char* INSTALLER_SIGNATURE = "LORVANE-INSTALL";
void register_installer_program();
// The folder the last run of the installer in this process installed into; empty when no run
// completed an installation.
std::string last_installation_folder();

}  // namespace lv::install
