// The system-file editors: AUTOEXEC.BAT, the two batch files, CONFIG.SYS and WIN.INI.
#include "install/dos_calls.h"
#include "install/installer.h"
#include "install/text_edits.h"

namespace lv::install {

namespace {

// Reads `path` whole, first creating it holding a single Ctrl-Z when it is not there. A file
// that is there but cannot be read (a folder of that name, a bad sector) gives nullopt.
std::optional<std::string> load_or_create(const std::string& path, bool& created) {
    created = false;
    uint8_t dta[DTA_BYTES] = {};
    if (dos_find_first(path, ATTR_ALL, dta)) {
        auto text = dos_read_whole(path);
        if (!text)
            return std::nullopt;
        return *text;
    }
    auto h = dos_create(path, ATTR_ARCHIVE);
    if (!h)
        return std::nullopt;
    const uint8_t end = CTRL_Z;
    auto written = dos_write(*h, std::span<const uint8_t>(&end, 1));
    (void)dos_close(*h);
    if (!written) {
        (void)dos_delete(path);
        return std::nullopt;
    }
    created = true;
    return std::string(1, static_cast<char>(CTRL_Z));
}

// Deletes a file whatever its attributes.
void delete_file(const std::string& path) {
    (void)dos_set_attributes(path, ATTR_ARCHIVE);
    (void)dos_delete(path);
}

bool write_file(const std::string& path, const std::string& text) {
    auto h = dos_create(path, ATTR_ARCHIVE);
    if (!h)
        return false;
    auto written = dos_write(*h, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(text.data()), text.size()));
    auto closed = dos_close(*h);
    return written && closed;
}

// Puts `text` in place of the file at `path` so that the old file survives any failed write:
// the new text is written whole to a scratch file beside it (extension $$N) and read back; the
// old file steps aside (extension $$O) and the new one takes its name; a failure on the way
// puts the old file back. Only then is the old one deleted. False when the new file could not
// be put in place; the file at `path` is then the old one.
bool replace_file(const std::string& path, const std::string& text) {
    size_t dot = path.rfind('.');
    size_t slash = path.rfind('\\');
    std::string stem = (dot != std::string::npos && (slash == std::string::npos || dot > slash)) ? path.substr(0, dot)
                                                                                                 : path;
    const std::string fresh = stem + ".$$N", old = stem + ".$$O";
    (void)dos_delete(fresh);
    (void)dos_delete(old);
    if (!write_file(fresh, text)) {
        (void)dos_delete(fresh);
        return false;
    }
    auto written = dos_read_whole(fresh);
    if (!written || *written != text) {
        (void)dos_delete(fresh);
        return false;
    }
    uint8_t dta[DTA_BYTES] = {};
    bool had_old = dos_find_first(path, ATTR_ALL & ~ATTR_DIRECTORY, dta).has_value();
    if (had_old && !dos_rename(path, old)) {
        (void)dos_delete(fresh);
        return false;
    }
    if (!dos_rename(fresh, path)) {
        if (had_old)
            (void)dos_rename(old, path);
        (void)dos_delete(fresh);
        return false;
    }
    if (had_old) {
        // The new file keeps the old one's read-only, hidden and system attributes.
        if (auto kept = dos_get_attributes(old))
            (void)dos_set_attributes(
                path, static_cast<uint8_t>(*kept & (ATTR_READ_ONLY | ATTR_HIDDEN | ATTR_SYSTEM | ATTR_ARCHIVE)));
        delete_file(old);
    }
    return true;
}

void report_unwritable(const std::string& path) {
    Installer::show_error_row(23, 3, format("Unable to create file %s.", path.c_str()));
}

// The choice box of a system-file edit: a file this run created only to edit it is removed
// again when the edit is declined (2) or the installation is cancelled.
int confirm_or_remove(const std::string& path, bool created) {
    int choice = 0;
    try {
        choice = Installer::choice_box(16, true);
    } catch (const InstallCanceled&) {
        if (created)
            (void)dos_delete(path);
        throw;
    }
    if (choice == 2 && created)
        (void)dos_delete(path);
    return choice;
}

void screen_lines(std::initializer_list<std::string> lines) {
    clear_screen();
    set_cursor(2, 0);
    for (const std::string& line : lines)
        print(line);
}

}  // namespace

int Installer::edit_autoexec() {
    const char b = m_run.boot_drive;
    const std::string path = format("%c:\\AUTOEXEC.BAT", b);
    bool created = false;
    auto text = load_or_create(path, created);
    if (!text) {
        report_unwritable(path);
        return 0;
    }
    if (!edit_path_statement(*text, m_run.windows_dir, m_run.install_dir))
        return 1;
    screen_lines({"   The INSTALL program needs to verify that the PATH statement in the file\n",
                  format("   %c:\\AUTOEXEC.BAT includes the Lorvane and Windows directories. If\n", b),
                  format("   %c:\\AUTOEXEC.BAT does not exist, the INSTALL program will create it.", b)});
    if (confirm_or_remove(path, created) == 2)
        return 2;
    m_run.changes |= CHANGED_AUTOEXEC;
    if (!replace_file(path, *text)) {
        report_unwritable(path);
        return 0;
    }
    return 1;
}

int Installer::write_batch_files() {
    const char b = m_run.boot_drive;
    screen_lines({format("   The INSTALL program will create the batch files %c:\\FILE.BAT and %c:\\TEXT.BAT\n", b, b),
                  "   You will use these files to invoke the Lorvane DOSSARO and\n", "   TEXT EDITOR."});
    if (choice_box(16, true) == 2)
        return 2;
    if (m_run.windows_kind != WINDOWS_386) {
        if (auto h = dos_open(format("%s\\WIN386.EXE", m_run.windows_dir.c_str()), OPEN_READ)) {
            (void)dos_close(*h);
            m_run.windows_kind = WINDOWS_386;
        }
    }
    const char* suffix = m_run.windows_kind == WINDOWS_386 ? "386" : "";
    for (const char* client : {"FILE", "TEXT"})
        write_file(format("%c:\\%s.BAT", b, client), format("WIN%s %s.EXE\r\n\x1A", suffix, client));
    m_run.changes |= CHANGED_BATCH_FILES;
    return 1;
}

int Installer::edit_config() {
    const char b = m_run.boot_drive;
    const std::string path = format("%c:\\CONFIG.SYS", b);
    bool created = false;
    auto text = load_or_create(path, created);
    if (!text) {
        report_unwritable(path);
        return 0;
    }
    if (!edit_files_buffers(*text))
        return 1;
    screen_lines({"   The INSTALL program needs to verify that the BUFFER and FILES statements in\n",
                  format("   the file %c:\\CONFIG.SYS both equal or exceed 20. If %c:\\CONFIG.SYS does not\n", b, b),
                  "   exist, the INSTALL program will create it."});
    if (confirm_or_remove(path, created) == 2)
        return 2;
    m_run.changes |= CHANGED_CONFIG;
    if (!replace_file(path, *text)) {
        report_unwritable(path);
        return 0;
    }
    return 1;
}

int Installer::edit_win_ini() {
    const std::string path = format("%s\\WIN.INI", m_run.windows_dir.c_str());
    bool created = false;
    auto text = load_or_create(path, created);
    if (!text)
        return 0;
    if (has_section_header(*text, "[LVDossaro]"))
        return 0;
    append_block(*text, WIN_INI_SECTIONS);
    return replace_file(path, *text) ? 1 : 0;
}

}  // namespace lv::install
