// Drive classification, directory tests and the search for Windows.
#include "install/dos_calls.h"
#include "install/installer.h"

#include <cctype>
#include <cstring>

namespace lv::install {

namespace {

// Set by the temporary critical-error handler of the readability probe.
bool g_critical_error = false;

void record_critical_error(lv::dos::Regs& r) {
    g_critical_error = true;
    r.set_al(lv::dos::CRIT_FAIL);  // fail the call at once: no Abort, Retry, Ignore prompt
}

// Whether a fixed drive answers a free-space query without a critical error.
bool disk_can_be_read(uint8_t drive) {
    g_critical_error = false;
    lv::dos::InterruptHandler old = dos_get_vector(lv::dos::CRITICAL_ERROR_VECTOR);
    dos_set_vector(lv::dos::CRITICAL_ERROR_VECTOR, record_critical_error);
    (void)dos_free_space(static_cast<uint8_t>(drive + 1));
    dos_set_vector(lv::dos::CRITICAL_ERROR_VECTOR, old);
    return !g_critical_error;
}

bool equal_names(const std::string& a, const char* b) {
    if (a.size() != std::strlen(b))
        return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (std::toupper(static_cast<unsigned char>(a[i])) != std::toupper(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

}  // namespace

DriveClass Installer::classify_drive(uint8_t drive) {
    uint8_t current = dos_current_drive();
    uint8_t count = dos_select_drive(current);
    if (drive >= count)
        return DriveClass::NoSuchDrive;
    if (drive == 1) {
        // With a single diskette drive, B: is A: under another letter.
        uint16_t equipment = bios_equipment();
        bool one_diskette = (equipment & 0x0001) && (equipment & 0x00C0) == 0;
        if (one_diskette)
            return DriveClass::Unusable;
    }
    auto fixed = dos_is_fixed(static_cast<uint8_t>(drive + 1));
    if (!fixed)
        return DriveClass::Unusable;
    if (*fixed == 0)
        return DriveClass::Removable;
    if (*fixed == 1)
        return disk_can_be_read(drive) ? DriveClass::FixedDisk : DriveClass::Unusable;
    return DriveClass::Unusable;
}

bool Installer::is_directory(const std::string& path) {
    if (path.size() == 2 && path[1] == ':')
        return true;
    uint8_t dta[DTA_BYTES] = {};
    auto found = dos_find_first(path, ATTR_ALL, dta);
    return found && (found->attribute & ATTR_DIRECTORY);
}

bool Installer::make_path(const std::string& path) {
    for (size_t at = 3; at <= path.size(); ++at) {
        if (at < path.size() && path[at] != '\\')
            continue;
        std::string prefix = path.substr(0, at);
        if (prefix.size() <= 3)
            continue;
        if (!is_directory(prefix) && !dos_make_dir(prefix))
            return false;
    }
    return true;
}

bool Installer::has_proof_files(const std::string& dir) const {
    const WindowsKind* k = kind();
    if (!k)
        return true;  // a kind without proof files: any directory will do
    for (const char* name : {k->first_proof, k->second_proof})
        if (*name && !dos_file_opens(dir + "\\" + name))
            return false;
    return true;
}

std::string Installer::search_windows(char drive) const {
    const WindowsKind* k = kind();
    if (!k)
        return {};
    // Depth first over `dir` ("C:" for the root); each level keeps its own transfer area, and
    // the search state of a level is saved before a subdirectory is searched and put back after.
    struct Walker {
        const WindowsKind* kind;
        std::string found;
        bool walk(const std::string& dir) {
            uint8_t dta[DTA_BYTES] = {};
            for (auto e = dos_find_first(dir + "\\*.*", ATTR_ALL, dta); e; e = dos_find_next(dta)) {
                if (!e->name.empty() && e->name[0] == '.')
                    continue;
                if (e->attribute & ATTR_DIRECTORY) {
                    uint8_t saved[DTA_STATE_BYTES];
                    std::memcpy(saved, dta, sizeof saved);
                    bool hit = walk(dir + "\\" + e->name);
                    std::memcpy(dta, saved, sizeof saved);
                    if (hit)
                        return true;
                    continue;
                }
                if (equal_names(e->name, kind->first_proof) &&
                    (!*kind->second_proof || dos_file_opens(dir + "\\" + kind->second_proof))) {
                    found = dir;
                    return true;
                }
            }
            return false;
        }
    } walker{k, {}};
    std::string root = std::string(1, drive) + ":";
    walker.walk(root);
    return walker.found;  // "C:" for a match in the root
}

}  // namespace lv::install
