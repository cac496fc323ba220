// Drive types, the drive type table and the drive listing's icon and text.
#include "disk/drives.h"

#include <cstring>
#include <span>
#include <vector>

#include "core/formatter.h"
#include "core/string_utils.h"
#include "disk/dos_primitives.h"
#include "disk/local_block.h"
#include "platform/byte_io.h"
#include "platform/dos/fat_layout.h"

namespace {

// Boot-sector fields read here (offsets in logical sector 0).
constexpr size_t BOOT_OEM_NAME = lv::dos::fat::BOOT_OEM;
constexpr size_t BOOT_BYTES_PER_SECTOR = lv::dos::fat::BPB_BYTES_PER_SECTOR;
constexpr size_t BOOT_TOTAL_SECTORS = lv::dos::fat::BPB_TOTAL_SECTORS_16;
constexpr size_t BOOT_MEDIA = lv::dos::fat::BPB_MEDIA;
// The backup program's own fields, written over the extended boot record of its disks.
constexpr size_t BOOT_BACKUP_DISK_NUMBER = 30;
constexpr size_t BOOT_BACKUP_SET_NAME = 32;
constexpr size_t BOOT_BACKUP_FLAG = 46;
constexpr size_t BOOT_FIELDS_END = 47;

// The OEM name of the backup program's disks, compared with its terminating zero against the
// eight name bytes and the byte after them (the low byte of a 512-byte sector size).
constexpr char BACKUP_OEM_NAME[] = "LVBACKUP";

struct KnownFormat {
    BYTE media;
    WORD kilobytes;
};
constexpr KnownFormat KNOWN_FORMATS[] = {
    {0xFE, 160}, {0xFC, 180}, {0xFF, 320}, {0xFD, 360}, {0xF9, 720}, {0xF9, 1200}, {0xF0, 1440},
};

// Critical-error codes in the low byte of a failed absolute read.
using lv::dos::CRIT_NOT_READY;
using lv::dos::CRIT_UNKNOWN_COMMAND;
using lv::dos::CRIT_UNKNOWN_UNIT;

// INT 21h get and set interrupt vector, for the critical-error vector.
constexpr WORD GET_VECTOR_24 = lv::dos::dos_ax(lv::dos::DOS_GET_VECTOR, lv::dos::CRITICAL_ERROR_VECTOR);
constexpr WORD SET_VECTOR_24 = lv::dos::dos_ax(lv::dos::DOS_SET_VECTOR, lv::dos::CRITICAL_ERROR_VECTOR);

// The drive type table: made at the first LVGETDISKTYPE, kept until the library is unloaded.
std::vector<BYTE> g_drive_types;

bool is_removable_type(BYTE type) {
    return type == DISK_DISKETTE || type == DISK_NO_DISK || type == DISK_UNREADABLE || type == DISK_BACKUP_FIRST ||
           type == DISK_BACKUP_OTHER;
}

WORD diskette_drive_count() {
    WORD equipment = LVEQUIPMENTLIST();
    return (equipment & 1) ? static_cast<WORD>(((equipment >> 6) & 3) + 1) : 0;
}

// Classifies the disk in a removable drive from its boot sector, read into `boot`.
WORD classify_removable(WORD drive, BYTE* boot) {
    WORD status = LVABSDISKREADWRITE(0, 0, drive, boot);
    switch (LOBYTE(status)) {
    case 0: {
        if (FLOPPYFORMAT(boot) == 0)
            return DISK_UNREADABLE;
        if (std::memcmp(boot + BOOT_OEM_NAME, BACKUP_OEM_NAME, sizeof BACKUP_OEM_NAME) != 0)
            return DISK_DISKETTE;
        lv::ByteReader in(std::span<const BYTE>(boot, BOOT_FIELDS_END));
        if (in.u16le(BOOT_BACKUP_DISK_NUMBER) != 1)
            return DISK_BACKUP_OTHER;
        return in.u8(BOOT_BACKUP_FLAG) != 0 ? DISK_BACKUP_FIRST : DISK_UNREADABLE;
    }
    case CRIT_UNKNOWN_UNIT:
    case CRIT_UNKNOWN_COMMAND: return DISK_NONE;
    case CRIT_NOT_READY: return DISK_NO_DISK;
    default: return DISK_UNREADABLE;
    }
}

// The volume label of `drive` in its eleven-character form (the first dot of the found name
// removed) in `label` (FIND_NAME_LENGTH bytes), or an empty string when the disk has none.
void volume_label(WORD drive, char* label) {
    char pattern[] = "?:\\*.*";
    pattern[0] = static_cast<char>('A' + drive);
    label[0] = 0;
    FINDRECORD found;
    // Only a label entry counts, whatever else a search with the label mask may report.
    for (WORD mode = FILES_FIRST; LVFILESDIR(pattern, mode, ATTR_VOLUME_LABEL, &found); mode = FILES_NEXT) {
        if (found.attribute() & ATTR_VOLUME_LABEL) {
            std::memcpy(label, found.bytes + FIND_NAME, FIND_NAME_LENGTH);
            REMOVEFIRSTDOT(label);
            return;
        }
    }
}

}  // namespace

namespace lv::disk {

BYTE drive_table_byte(WORD drive) { return drive < g_drive_types.size() ? g_drive_types[drive] : DRIVE_NOT_PROBED; }

void forget_drive_types() {
    g_drive_types.clear();
    g_drive_types.shrink_to_fit();
}

}  // namespace lv::disk

extern "C" {

DWORD FLOPPYFORMAT(const BYTE* boot_sector) {
    lv::ByteReader in(std::span<const BYTE>(boot_sector, BOOT_MEDIA + 1));
    DWORD kilobytes = static_cast<DWORD>(in.u16le(BOOT_BYTES_PER_SECTOR)) * in.u16le(BOOT_TOTAL_SECTORS) / 1024;
    BYTE media = in.u8(BOOT_MEDIA);
    for (const KnownFormat& format : KNOWN_FORMATS) {
        if (format.media == media && format.kilobytes == kilobytes)
            return MAKELONG(media, format.kilobytes);
    }
    return 0;
}

WORD PROBEFIXEDDRIVE(WORD drive, WORD* no_absolute_access) {
    lv::disk::clear_critical_error_word();
    lv::dos::Regs get;
    get.ax = GET_VECTOR_24;
    lv::dos::int21(get);
    lv::dos::InterruptHandler previous = get.vector;

    lv::dos::Regs install;
    install.ax = SET_VECTOR_24;
    install.vector = CRITERRHANDLER;
    lv::dos::int21(install);

    WORD available = 0, bytes_per_sector = 0, total_clusters = 0;
    WORD sectors_per_cluster = LVDISKSPACE(static_cast<WORD>(drive + 1), &available, &bytes_per_sector,
                                           &total_clusters);

    lv::dos::Regs restore;
    restore.ax = SET_VECTOR_24;
    restore.vector = previous;
    lv::dos::int21(restore);

    if (lv::disk::critical_error_word() != 0)
        return 0;
    DWORD sectors = static_cast<DWORD>(sectors_per_cluster) * total_clusters;
    *no_absolute_access = sectors > 0xFFFF ? 1 : 0;
    return 1;
}

WORD LVISNETWORKDRIVE(WORD drive) { return DOSIOCTLQUERY(9, static_cast<WORD>(drive + 1)); }

WORD LVGETDISKTYPE(WORD drive, BYTE* boot_buffer) {
    drive = LOBYTE(drive);
    WORD drive_count = LVDRIVECOUNT();
    if (drive >= drive_count)
        return DISK_NO_SUCH_DRIVE;
    if (g_drive_types.size() < drive_count)
        g_drive_types.resize(drive_count, DRIVE_NOT_PROBED);

    BYTE entry = g_drive_types[drive];
    BYTE flag = 0;
    WORD type = DISK_NONE;
    bool removable = false;
    if (entry != DRIVE_NOT_PROBED) {
        BYTE known = entry & DRIVE_TYPE_MASK;
        if (!is_removable_type(known))
            return known;
        flag = entry & DRIVE_NO_ABSOLUTE_ACCESS;
        removable = true;
    } else if (drive == 1 && diskette_drive_count() == 1) {
        type = DISK_NONE;  // B: is the second letter of the only diskette drive
    } else {
        WORD kind = DOSIOCTLQUERY(8, static_cast<WORD>(drive + 1));
        if (kind == 1) {
            WORD large = 0;
            if (!PROBEFIXEDDRIVE(drive, &large)) {
                type = DISK_NONE;
            } else if (LVISNETWORKDRIVE(drive)) {
                type = DISK_NETWORK;
                flag = DRIVE_NO_ABSOLUTE_ACCESS;
            } else {
                type = DISK_FIXED;
                flag = large ? DRIVE_NO_ABSOLUTE_ACCESS : 0;
            }
        } else if (kind == 0) {
            removable = true;
        }
    }

    if (removable) {
        lv::disk::LocalBlock own(boot_buffer ? 0 : BOOT_BUFFER_SIZE);
        BYTE* boot = boot_buffer ? boot_buffer : own.data();
        // Without a buffer the disk cannot be read; the drive counts as unreadable this time.
        type = boot ? classify_removable(drive, boot) : DISK_UNREADABLE;
    }
    if (type == DISK_NONE)
        flag = DRIVE_NO_ABSOLUTE_ACCESS;
    g_drive_types[drive] = static_cast<BYTE>(flag | type);
    return type;
}

INT16 LVGETIDANDTEXTFORDRIVE(WORD drive, char* text) {
    drive = LOBYTE(drive);
    lv::disk::LocalBlock boot(BOOT_BUFFER_SIZE);
    if (!boot)
        return ICON_NO_SUCH_DRIVE;
    WORD type = LVGETDISKTYPE(drive, boot.data());
    char letter = static_cast<char>('A' + drive);
    // Every line is cut to the caller's DRIVE_TEXT_SIZE bytes.
    switch (type) {
    case DISK_NONE: return ICON_NONE;
    case DISK_NO_SUCH_DRIVE: return ICON_NO_SUCH_DRIVE;
    case DISK_DISKETTE:
    case DISK_FIXED:
    case DISK_NETWORK: {
        INT16 id = type == DISK_FIXED ? ICON_FIXED_DISK : ICON_NETWORK;
        if (type == DISK_DISKETTE) {
            WORD kilobytes = HIWORD(FLOPPYFORMAT(boot.data()));
            id = (kilobytes == 720 || kilobytes == 1440) ? ICON_DISKETTE_35 : ICON_DISKETTE_525;
        }
        char label[FIND_NAME_LENGTH];
        volume_label(drive, label);
        COMPOSETEXT(text, DRIVE_TEXT_SIZE, "%c:%s", letter, label);
        return id;
    }
    case DISK_NO_DISK: COMPOSETEXT(text, DRIVE_TEXT_SIZE, "%c:No disk", letter); return ICON_NO_DISK;
    case DISK_UNREADABLE: COMPOSETEXT(text, DRIVE_TEXT_SIZE, "%c:Unformatted", letter); return ICON_NO_DISK;
    default: {  // DISK_BACKUP_FIRST, DISK_BACKUP_OTHER
        // The set name is read up to its zero but never past its eight bytes; "%8s" shows it
        // as exactly eight characters, the disk number with at least three digits.
        char name[9] = {};
        std::memcpy(name, boot.data() + BOOT_BACKUP_SET_NAME, 8);
        WORD number = lv::ByteReader(std::span<const BYTE>(boot.data(), BOOT_FIELDS_END))
                          .u16le(BOOT_BACKUP_DISK_NUMBER);
        COMPOSETEXT(text, DRIVE_TEXT_SIZE, "%c:%8s%03d", letter, name, number);
        return type == DISK_BACKUP_FIRST ? ICON_BACKUP_FIRST : ICON_BACKUP_OTHER;
    }
    }
}

}  // extern "C"
