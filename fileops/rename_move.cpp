// Renaming, moving files and folders, and moving a folder's directory entry by absolute sectors.
#include <cstring>
#include <string>

#include "apps/run_programs.h"
#include "core/error_report.h"
#include "disk/dos_primitives.h"
#include "disk/fat_sectors.h"
#include "disk/local_block.h"
#include "disk/path_pieces.h"
#include "fileops/file_ops.h"
#include "infostore/info_file.h"
#include "platform/byte_io.h"
#include "platform/dos/fat_layout.h"
#include "platform/kernel/ansi_string.h"

namespace lv::fileops {
namespace {

using lv::disk::LocalBlock;
namespace fat = lv::dos::fat;

constexpr WORD MASK_RENAME_SOURCE = 0x30;               // folders and ordinary files
constexpr size_t DOT_DOT_ENTRY = fat::DIR_ENTRY_BYTES;  // the second entry of a folder

bool find_entry(const char* path, WORD mask, FINDRECORD& record) {
    return LVFILESDIR(path, FILES_FIRST, mask, &record) == 1;
}

bool same_drive(const char* a, const char* b) { return a[0] != 0 && a[0] == b[0] && a[1] == ':' && b[1] == ':'; }

bool is_root(const char* path) { return std::strlen(path) <= 3 && path[0] != 0 && path[1] == ':'; }

// Whether DOS takes `c` in a name.
bool name_character(unsigned char c) {
    if (c >= 0x80 || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9'))
        return true;
    return std::strchr("!#$%&'()-@^_`{}~", c) != nullptr && c != 0;
}

// The 11-character directory form of an 8.3 name (upper case, blank-padded); false when the
// name is no valid DOS name.
bool directory_name(const char* name, BYTE out[11]) {
    std::memset(out, ' ', 11);
    size_t at = 0, limit = 8;
    bool dot = false;
    size_t length = std::strlen(name);
    if (length == 0 || length > 12)
        return false;
    for (size_t i = 0; i < length; ++i) {
        unsigned char c = lv::kernel::ansi_upper_char(static_cast<uint8_t>(name[i]));
        if (c == '.') {
            if (dot || at == 0)
                return false;
            dot = true;
            at = 8;
            limit = 11;
            continue;
        }
        if (!name_character(c) || at >= limit)
            return false;
        out[at++] = c;
    }
    if (out[0] == fat::DIR_DELETED)
        out[0] = fat::DIR_E5_NAME;
    return true;
}

bool read_sector(WORD drive, WORD sector, BYTE* buffer) { return LVABSDISKREADWRITE(0, sector, drive, buffer) == 0; }
bool write_sector(WORD drive, WORD sector, BYTE* buffer) { return LVABSDISKREADWRITE(1, sector, drive, buffer) == 0; }

// Says that a move was not completed and its source is kept.
INT16 kept_source(const char* source) {
    REPORTMESSAGE(0, STR_MOVE_KEPT_SOURCE, MessageCaption::Lorvane, MB_OK, source);
    return FILEOP_STOPPED;
}

// Refuses a folder moved into itself or a folder below it.
bool refuse_into_itself(const char* source, const char* destination) {
    if (!path_within(source, destination))
        return false;
    REPORTMESSAGE(0, STR_CANNOT_MOVE_COPY_TO, MessageCaption::Lorvane, MB_ICONHAND, source, destination);
    return true;
}

// LVMOVEFOLDER within a drive. The information goes first and the directory entry after it:
// the old entries are removed only once the folder stands at its new place with its new
// entries, so that wherever the disk fails the folder's information is found where it is.
INT16 move_within_drive(const char* source, const char* destination) {
    bool replacing = false;
    FINDRECORD found{};
    if (find_entry(destination, ATTR_FOLDER, found) && (found.attribute() & ATTR_FOLDER) != 0) {
        if (REPORTMESSAGE(0, STR_REPLACE_FOLDER, MessageCaption::Lorvane, MB_YESNO | MB_ICONQUESTION, destination) !=
                IDYES ||
            LVDELETEFOLDER(destination, 0) != 0)
            return -1;
        replacing = true;
    }
    INT16 copied = COPYINFOENTRY(INFO_MODE_FOLDER, source, destination, 1);
    if (copied == 0) {
        // The folder stays with its information; what reached the new path goes again.
        REPORTMESSAGE(0, STR_CANNOT_MOVE_INFO, MessageCaption::Lorvane, MB_ICONHAND, source);
        LVDELETEINFOENTRY(INFO_MODE_FOLDER, destination);
        return -1;
    }
    if (MOVEFOLDERENTRY(source, destination) != FILEOP_DONE) {
        if (copied == 1)
            LVDELETEINFOENTRY(INFO_MODE_FOLDER, destination);
        return -1;
    }
    if (copied == 1)
        LVDELETEINFOENTRY(INFO_MODE_FOLDER, source);
    return replacing ? FILEOP_REPLACED : FILEOP_DONE;
}

}  // namespace
}  // namespace lv::fileops

using namespace lv::fileops;

extern "C" {

INT16 LVRENAMEFILE(const char* old_path, const char* new_path, WORD no_question) {
    if (CHECKPROGRAMRUNNING(old_path, STR_VERB_RENAME) != 0)
        return -1;
    if (is_store_file(old_path) || is_store_file(new_path)) {
        REPORTMESSAGE(0, STR_STORE_NOT_RENAMED, MessageCaption::Lorvane, MB_OK);
        return -1;
    }
    if (same_path(old_path, new_path)) {
        REPORTMESSAGE(0, STR_OVER_ITSELF, MessageCaption::Lorvane, MB_ICONHAND, new_path);
        return -1;
    }
    FINDRECORD old_entry{}, new_entry{};
    bool old_exists = find_entry(old_path, MASK_RENAME_SOURCE, old_entry);
    bool new_exists = find_entry(new_path, ATTR_ALL, new_entry);
    BYTE old_attributes = old_exists ? LOBYTE(old_entry.attribute()) : 0;
    BYTE new_attributes = new_exists ? LOBYTE(new_entry.attribute()) : 0;
    bool folder = (old_attributes & ATTR_FOLDER) != 0;
    if (folder && refuse_into_itself(old_path, new_path))
        return -1;
    bool replacing = false;
    if (no_question == 0 && new_exists && new_attributes == old_attributes) {
        lv::disk::LocalBlock message(MESSAGE_BUFFER_SIZE);
        if (!message)
            return -1;
        if (REPORTMESSAGE(0, folder ? STR_REPLACE_FOLDER : STR_REPLACE_FILE, MessageCaption::Lorvane,
                          MB_YESNO | MB_ICONQUESTION, new_path) != IDYES)
            return -1;
        if (folder)
            LVDELETEFOLDER(new_path, 0);
        else
            LVREMOVEFILE(new_path);
        replacing = true;
    }
    FINDRECORD still{};
    if (find_entry(new_path, ATTR_ALL, still))
        return -1;
    if (folder) {
        if (DOSRENAME(old_path, new_path) != 0)
            return -1;
        LVRENAMEINFOENTRY(INFO_MODE_FOLDER, old_path, new_path);
        return replacing ? FILEOP_REPLACED : FILEOP_DONE;
    }
    // A file's information is copied to the new name first and leaves the old one only once the
    // file bears the new name: wherever the disk fails, the information is found where the file
    // is. A file whose information cannot follow keeps its name (the copy said why).
    INT16 copied = COPYINFOENTRY(INFO_MODE_FILE, old_path, new_path, 0);
    if (copied == 0)
        return -1;
    if (DOSRENAME(old_path, new_path) != 0) {
        if (copied == 1)
            LVDELETEINFOENTRY(INFO_MODE_FILE, new_path);
        return -1;
    }
    if (copied == 1)
        LVDELETEINFOENTRY(INFO_MODE_FILE, old_path);
    return replacing ? FILEOP_REPLACED : FILEOP_DONE;
}

INT16 LVMOVEFILE(const char* source, const char* destination, const FINDRECORD* record) {
    if (is_store_file(source)) {
        REPORTMESSAGE(0, STR_STORE_NOT_MOVED, MessageCaption::Lorvane, MB_OK);
        return -1;
    }
    if (CHECKPROGRAMRUNNING(source, STR_VERB_MOVE) != 0)
        return -2;
    INT16 result;
    if (same_drive(source, destination)) {
        result = LVRENAMEFILE(source, destination, 0);
        if (result != FILEOP_DONE && result != FILEOP_REPLACED)
            return -1;
    } else {
        CopyOutcome outcome;
        result = copy_file(source, destination, record, 0, outcome);
        if (result != FILEOP_DONE && result != FILEOP_REPLACED)
            return result;
        if (!outcome.complete) {
            // Stopped part-way: the source stays, and so does nothing of the half copy.
            DOSREMOVEFILE(destination);
            LVDELETEINFOENTRY(INFO_MODE_FILE, destination);
            return kept_source(source);
        }
        if (LVREMOVEFILE(source) != 0)
            return FILEOP_NO_ROOM;
    }
    return result == FILEOP_REPLACED ? FILEOP_REPLACED : FILEOP_DONE;
}

INT16 LVMOVEFOLDER(const char* source, const char* destination) {
    if (CHECKFOLDERINUSE(source, STR_VERB_MOVE) != 0)
        return -3;
    if (is_root(source) || refuse_into_itself(source, destination))
        return -1;
    if (same_drive(source, destination) && LVCANREADABSSECTORS(static_cast<WORD>((source[0] & ~0x20) - 'A')) != 0)
        return move_within_drive(source, destination);
    CopyOutcome outcome;
    INT16 result = copy_folder(1, source, destination, 0, outcome);
    if (result != FILEOP_DONE && result != FILEOP_REPLACED)
        return result;
    if (!outcome.complete)
        return kept_source(source);
    INT16 deleted = LVDELETEFOLDER(source, 0);
    if (deleted < 0)
        return FILEOP_NO_ROOM;
    if (deleted == FILEOP_STOPPED)
        return kept_source(source);
    return result == FILEOP_REPLACED ? FILEOP_REPLACED : FILEOP_DONE;
}

INT16 MOVEFOLDERENTRY(const char* source, const char* destination) {
    constexpr INT16 FAILED = 1;
    LocalBlock old_sector(FAT_SECTOR_BUFFER_SIZE), message(MESSAGE_BUFFER_SIZE), entry(fat::DIR_ENTRY_BYTES),
        new_sector(FAT_SECTOR_BUFFER_SIZE), dots(FAT_SECTOR_BUFFER_SIZE), saved(FAT_SECTOR_BUFFER_SIZE);
    if (!old_sector || !message || !entry || !new_sector || !dots || !saved)
        return FAILED;
    if (!same_drive(source, destination) || is_root(source) || path_within(source, destination))
        return FAILED;
    WORD drive = static_cast<WORD>((source[0] & ~0x20) - 'A');
    char parent[LV_PATH_SIZE] = {};
    if (std::strlen(destination) >= sizeof parent || LVGETPATHFROMFILE(destination, parent) == nullptr)
        return FAILED;
    BYTE name[11];
    if (!directory_name(LVGETFILEFROMPATH(nullptr, destination), name))
        return FAILED;

    bool replacing = false;
    FINDRECORD found{};
    if (find_entry(destination, ATTR_FOLDER, found) && (found.attribute() & ATTR_FOLDER) != 0) {
        if (REPORTMESSAGE(0, STR_REPLACE_FOLDER, MessageCaption::Lorvane, MB_YESNO | MB_ICONQUESTION, destination) !=
            IDYES)
            return FAILED;
        if (LVDELETEFOLDER(destination, 0) != 0)
            return FAILED;
        replacing = true;
    }
    if (find_entry(destination, ATTR_ALL, found))
        return FAILED;  // a file of that name, or a folder that could not be deleted

    // Where the folder's entry is, and what it holds.
    WORD old_offset = 0;
    WORD old_at = FINDDIRENTRY(source, &old_offset, old_sector.data());
    if (old_at == 0 || !read_sector(drive, old_at, old_sector.data()))
        return FAILED;
    std::memcpy(entry.data(), old_sector.data() + old_offset, fat::DIR_ENTRY_BYTES);
    if ((entry.data()[fat::DIR_ATTRIBUTES] & ATTR_FOLDER) == 0)
        return FAILED;
    WORD cluster = lv::ByteReader(std::span<const BYTE>(entry.data(), fat::DIR_ENTRY_BYTES))
                       .u16le(fat::DIR_FIRST_CLUSTER);

    // A free slot in the new parent, or one DOS makes there when the folder is full.
    WORD new_offset = 0, parent_cluster = 0;
    WORD new_at = FINDFREEDIRSLOT(parent, &new_offset, &parent_cluster, new_sector.data());
    if (new_at == 0) {
        if (LVMAKEDIRECTORY(destination) != 0)
            return FAILED;
        LVREMOVEDIRECTORY(destination);
        LVDISCARDFAT(drive);
        new_at = FINDFREEDIRSLOT(parent, &new_offset, &parent_cluster, new_sector.data());
        if (new_at == 0)
            return FAILED;
    }
    if (!read_sector(drive, new_at, new_sector.data()))
        return FAILED;
    bool one_sector = new_at == old_at;
    BYTE* target = one_sector ? old_sector.data() : new_sector.data();
    std::memcpy(saved.data(), target, FAT_SECTOR_BUFFER_SIZE);

    // The new entry: the old one under the new name (attributes, date, time and cluster kept).
    BYTE* fresh = target + new_offset;
    std::memcpy(fresh, entry.data(), fat::DIR_ENTRY_BYTES);
    std::memcpy(fresh + fat::DIR_NAME, name, sizeof name);
    if (one_sector)
        old_sector.data()[old_offset] = fat::DIR_DELETED;

    // The folder's ".." names its new parent (0 for a root folder).
    WORD dots_at = FIRSTSECTOROFCLUSTER(drive, cluster, dots.data());
    if (dots_at == 0 || !read_sector(drive, dots_at, dots.data()))
        return FAILED;
    lv::ByteReader dots_in(std::span<const BYTE>(dots.data(), FAT_SECTOR_BUFFER_SIZE));
    bool has_dots = std::memcmp(dots.data() + DOT_DOT_ENTRY, "..         ", 11) == 0;
    WORD old_parent = has_dots ? dots_in.u16le(DOT_DOT_ENTRY + fat::DIR_FIRST_CLUSTER) : parent_cluster;
    bool new_dots = has_dots && old_parent != parent_cluster;

    // Writes in an order that keeps the folder reachable whichever fails: first the new entry
    // (the folder is then named twice), then "..", then the old entry deleted; a failed write
    // undoes the ones before it.
    INT16 result = replacing ? FILEOP_REPLACED : FILEOP_DONE;
    if (!write_sector(drive, new_at, target)) {
        result = FAILED;
    } else if (!one_sector) {
        bool dots_written = false;
        if (new_dots) {
            lv::ByteWriter(std::span<BYTE>(dots.data(), FAT_SECTOR_BUFFER_SIZE))
                .u16le(DOT_DOT_ENTRY + fat::DIR_FIRST_CLUSTER, parent_cluster);
            dots_written = write_sector(drive, dots_at, dots.data());
        }
        if (new_dots && !dots_written) {
            write_sector(drive, new_at, saved.data());
            result = FAILED;
        } else {
            old_sector.data()[old_offset] = fat::DIR_DELETED;
            if (!write_sector(drive, old_at, old_sector.data())) {
                if (dots_written) {
                    lv::ByteWriter(std::span<BYTE>(dots.data(), FAT_SECTOR_BUFFER_SIZE))
                        .u16le(DOT_DOT_ENTRY + fat::DIR_FIRST_CLUSTER, old_parent);
                    write_sector(drive, dots_at, dots.data());
                }
                write_sector(drive, new_at, saved.data());
                result = FAILED;
            }
        }
    }
    LVDISCARDFAT(drive);
    return result;
}

}  // extern "C"
