// FAT12/FAT16 by absolute sectors: the volume layout from the boot sector's parameters, FAT
// chains, directory scans and the in-place edit of a directory entry.
//
// Every number taken from the disk is checked before it addresses a sector or a byte: a
// layout that cannot be right, a link outside the volume's clusters, a chain longer than the
// volume has clusters, or a failed sector read ends the walk with "not found" instead of
// reading past the buffer or looping.
#include "disk/fat_sectors.h"

#include <cstring>
#include <optional>
#include <span>
#include <string>

#include "disk/dos_primitives.h"
#include "disk/drives.h"
#include "disk/local_block.h"
#include "disk/path_pieces.h"
#include "platform/byte_io.h"
#include "platform/kernel/ansi_string.h"

namespace {

namespace fat = lv::dos::fat;

// Offsets within the 17-byte parameter copy: the boot-sector offset less 11.
constexpr size_t PARAM_BYTES_PER_SECTOR = fat::BPB_BYTES_PER_SECTOR - FAT_PARAMS_BOOT_OFFSET;
constexpr size_t PARAM_SECTORS_PER_CLUSTER = fat::BPB_SECTORS_PER_CLUSTER - FAT_PARAMS_BOOT_OFFSET;
constexpr size_t PARAM_RESERVED_SECTORS = fat::BPB_RESERVED_SECTORS - FAT_PARAMS_BOOT_OFFSET;
constexpr size_t PARAM_FAT_COUNT = fat::BPB_FAT_COUNT - FAT_PARAMS_BOOT_OFFSET;
constexpr size_t PARAM_ROOT_ENTRIES = fat::BPB_ROOT_ENTRIES - FAT_PARAMS_BOOT_OFFSET;
constexpr size_t PARAM_TOTAL_SECTORS = fat::BPB_TOTAL_SECTORS_16 - FAT_PARAMS_BOOT_OFFSET;
constexpr size_t PARAM_SECTORS_PER_FAT = fat::BPB_SECTORS_PER_FAT - FAT_PARAMS_BOOT_OFFSET;
static_assert(PARAM_SECTORS_PER_FAT == 11);

constexpr size_t DIR_ENTRY_SIZE = fat::DIR_ENTRY_BYTES;
constexpr size_t DIR_EXTENSION = fat::DIR_NAME + 8;

// The library's width rule: with more data clusters than this the FAT has 16-bit entries. The
// FAT tools switch at 4085; neither the formatter nor the driver takes a volume in between.
constexpr WORD FAT12_MAX_CLUSTERS = fat::LIBRARY_FAT12_MAX_CLUSTERS;
constexpr WORD FAT12_END_OF_CHAIN = 0x0FF0;
constexpr WORD FAT16_END_OF_CHAIN = 0xFF00;

// The numbers of a volume that the routines here use, derived from the parameter copy.
struct Layout {
    WORD bytes_per_sector = 0;
    WORD sectors_per_cluster = 0;
    WORD reserved_sectors = 0;
    WORD sectors_per_fat = 0;
    WORD total_sectors = 0;
    WORD first_root_sector = 0;
    WORD first_data_sector = 0;
    WORD cluster_count = 0;
    bool fat16 = false;

    bool valid_cluster(DWORD n) const { return n >= 2 && n <= static_cast<DWORD>(cluster_count) + 1; }
    WORD cluster_sector(WORD n) const { return static_cast<WORD>((n - 2) * sectors_per_cluster + first_data_sector); }
    WORD sector_cluster(WORD sector) const {
        return static_cast<WORD>((sector - first_data_sector) / sectors_per_cluster + 2);
    }
};

// Decodes the parameter copy; empty when the numbers cannot describe a volume these routines
// may read into a sector buffer of FAT_SECTOR_BUFFER_SIZE bytes.
std::optional<Layout> decode_layout(const BYTE* params) {
    if (params == nullptr)
        return std::nullopt;
    lv::ByteReader in(std::span<const BYTE>(params, FAT_PARAMS_SIZE));
    Layout v;
    v.bytes_per_sector = in.u16le(PARAM_BYTES_PER_SECTOR);
    v.sectors_per_cluster = in.u8(PARAM_SECTORS_PER_CLUSTER);
    v.reserved_sectors = in.u16le(PARAM_RESERVED_SECTORS);
    WORD fat_count = in.u8(PARAM_FAT_COUNT);
    WORD root_entries = in.u16le(PARAM_ROOT_ENTRIES);
    v.total_sectors = in.u16le(PARAM_TOTAL_SECTORS);
    v.sectors_per_fat = in.u16le(PARAM_SECTORS_PER_FAT);
    WORD bps = v.bytes_per_sector;
    if (bps < DIR_ENTRY_SIZE || bps > FAT_SECTOR_BUFFER_SIZE || (bps & (bps - 1)) != 0)
        return std::nullopt;
    if (v.sectors_per_cluster == 0 || fat_count == 0 || v.sectors_per_fat == 0)
        return std::nullopt;
    // A root folder of whole sectors, so that its end is where the driver puts the data area.
    if (root_entries == 0 || static_cast<DWORD>(root_entries) * DIR_ENTRY_SIZE % bps != 0)
        return std::nullopt;
    DWORD first_root = static_cast<DWORD>(fat_count) * v.sectors_per_fat + v.reserved_sectors;
    DWORD first_data = static_cast<DWORD>(root_entries) * DIR_ENTRY_SIZE / bps + first_root;
    if (first_data >= v.total_sectors)
        return std::nullopt;
    v.first_root_sector = static_cast<WORD>(first_root);
    v.first_data_sector = static_cast<WORD>(first_data);
    v.cluster_count = static_cast<WORD>((v.total_sectors - first_data) / v.sectors_per_cluster);
    if (v.cluster_count == 0)
        return std::nullopt;
    v.fat16 = v.cluster_count > FAT12_MAX_CLUSTERS;
    // The FAT must hold an entry for every cluster, or links would be read from other sectors.
    DWORD fat_bytes = v.fat16 ? (static_cast<DWORD>(v.cluster_count) + 2) * 2
                              : ((static_cast<DWORD>(v.cluster_count) + 2) * 3 + 1) / 2;
    if (fat_bytes > static_cast<DWORD>(v.sectors_per_fat) * bps)
        return std::nullopt;
    return v;
}

bool read_sector(WORD drive, WORD sector, BYTE* buffer) { return LVABSDISKREADWRITE(0, sector, drive, buffer) == 0; }

// The FAT entry of cluster `n` decoded to the next cluster; 0 at the end of the chain, and for
// a link that cannot be followed (outside the volume, free, or a FAT sector that cannot be read).
WORD next_cluster(WORD drive, WORD n, const Layout& v, BYTE* buffer) {
    if (!v.valid_cluster(n))
        return 0;
    DWORD offset = v.fat16 ? static_cast<DWORD>(n) * 2 : static_cast<DWORD>(n) * 3 / 2;
    WORD sector = static_cast<WORD>(v.reserved_sectors + offset / v.bytes_per_sector);
    WORD within = static_cast<WORD>(offset % v.bytes_per_sector);
    if (!read_sector(drive, sector, buffer))
        return 0;
    WORD word;
    if (within + 1u < v.bytes_per_sector) {
        word = static_cast<WORD>(buffer[within] | (buffer[within + 1] << 8));
    } else {
        // A 12-bit entry across two FAT sectors: its second byte starts the next one.
        BYTE low = buffer[within];
        if (!read_sector(drive, static_cast<WORD>(sector + 1), buffer))
            return 0;
        word = static_cast<WORD>(low | (buffer[0] << 8));
    }
    WORD entry;
    if (v.fat16) {
        entry = word;
        if (entry >= FAT16_END_OF_CHAIN)
            return 0;
    } else {
        entry = (n & 1) ? static_cast<WORD>(word >> 4) : static_cast<WORD>(word & 0x0FFF);
        if (entry >= FAT12_END_OF_CHAIN)
            return 0;
    }
    return v.valid_cluster(entry) ? entry : 0;
}

struct EntryPlace {
    WORD sector;
    WORD offset;
};

// Walks the directory that spans sectors [first, end): the root area when it lies before the
// data area, else a cluster followed along its chain. `match(entry)` is asked for every entry
// before the end mark (first byte 0); the walk stops at the first match and leaves its sector
// in `buffer`. A chain with more links than the volume has clusters is broken and ends the walk.
// Whether the walk ends at the end mark or hands it to `match` as well (a search for a free slot).
enum class EndMark { Ends, Matches };

template <typename Match>
std::optional<EntryPlace> scan_directory(WORD drive, WORD first, WORD end, const Layout& v, BYTE* buffer, Match match,
                                         EndMark end_mark = EndMark::Ends) {
    DWORD links = 0;
    for (;;) {
        for (WORD sector = first; sector < end; ++sector) {
            if (!read_sector(drive, sector, buffer))
                return std::nullopt;
            for (WORD offset = 0; offset + DIR_ENTRY_SIZE <= v.bytes_per_sector; offset += DIR_ENTRY_SIZE) {
                std::span<const BYTE> entry(buffer + offset, DIR_ENTRY_SIZE);
                if (entry[fat::DIR_NAME] == fat::DIR_END && end_mark == EndMark::Ends)
                    return std::nullopt;
                if (match(entry))
                    return EntryPlace{sector, offset};
            }
        }
        if (first < v.first_data_sector)
            return std::nullopt;  // the root directory has no chain
        WORD next = next_cluster(drive, v.sector_cluster(static_cast<WORD>(end - 1)), v, buffer);
        if (next == 0 || ++links >= v.cluster_count)
            return std::nullopt;
        first = v.cluster_sector(next);
        end = static_cast<WORD>(first + v.sectors_per_cluster);
    }
}

// The stored 11-character form of an entry's name and extension.
std::string stored_name(std::span<const BYTE> entry) {
    return std::string(reinterpret_cast<const char*>(entry.data() + fat::DIR_NAME), 11);
}

// NAME.EXT from an entry: name characters up to the first blank (at most 8), a dot and the
// extension characters up to the first blank (at most 3); no dot without an extension.
std::string dotted_name(std::span<const BYTE> entry) {
    std::string name;
    for (size_t i = 0; i < 8 && entry[fat::DIR_NAME + i] != ' '; ++i)
        name += static_cast<char>(entry[fat::DIR_NAME + i]);
    std::string extension;
    for (size_t i = 0; i < 3 && entry[DIR_EXTENSION + i] != ' '; ++i)
        extension += static_cast<char>(entry[DIR_EXTENSION + i]);
    if (!extension.empty())
        name += "." + extension;
    return name;
}

char upper(char c) { return static_cast<char>(lv::kernel::ansi_upper_char(static_cast<uint8_t>(c))); }

// The 11-character form of a path component: blanks, the characters in upper case, a dot
// moving on to the extension. Characters past the eleventh are dropped.
std::string eleven_character_name(std::string_view component) {
    std::string name(11, ' ');
    size_t at = 0;
    for (char c : component) {
        if (c == '.') {
            at = 8;
            continue;
        }
        if (at < name.size())
            name[at++] = upper(c);
    }
    return name;
}

// The starting cluster of the folder `path` ("C:", "C:\", "C:\A\B"); 0 for the root. With
// `folders_only`, every component must be a folder entry (a file of that name does not count).
// Empty when a component is not found.
std::optional<WORD> folder_cluster(const char* path, WORD drive, const Layout& v, BYTE* buffer, bool folders_only) {
    std::string_view rest(path);
    if (rest.size() >= 2 && rest[1] == ':')
        rest.remove_prefix(2);
    WORD first = v.first_root_sector;
    WORD end = v.first_data_sector;
    WORD cluster = 0;
    while (!rest.empty()) {
        size_t start = rest.find_first_not_of('\\');
        if (start == std::string_view::npos)
            break;
        rest.remove_prefix(start);
        size_t stop = rest.find('\\');
        std::string_view component = rest.substr(0, stop);
        rest.remove_prefix(stop == std::string_view::npos ? rest.size() : stop);

        std::string wanted = eleven_character_name(component);
        auto place = scan_directory(drive, first, end, v, buffer, [&](std::span<const BYTE> entry) {
            if (entry[fat::DIR_ATTRIBUTES] & ATTR_VOLUME_LABEL)
                return false;
            if (folders_only && !(entry[fat::DIR_ATTRIBUTES] & ATTR_FOLDER))
                return false;
            return stored_name(entry) == wanted;
        });
        if (!place)
            return std::nullopt;
        cluster = lv::ByteReader(std::span<const BYTE>(buffer, v.bytes_per_sector))
                      .u16le(place->offset + fat::DIR_FIRST_CLUSTER);
        if (cluster == 0) {
            // ".." of a folder in the root: the root itself.
            first = v.first_root_sector;
            end = v.first_data_sector;
            continue;
        }
        if (!v.valid_cluster(cluster))
            return std::nullopt;
        first = v.cluster_sector(cluster);
        end = static_cast<WORD>(first + v.sectors_per_cluster);
    }
    return cluster;
}

int drive_of(const char* path) {
    if (path == nullptr || path[0] == 0 || path[1] != ':')
        return -1;
    char letter = upper(path[0]);
    return (letter >= 'A' && letter <= 'Z') ? letter - 'A' : -1;
}

// The layout of `drive` from its boot sector, read into `buffer`.
std::optional<Layout> read_layout(WORD drive, BYTE* buffer) {
    if (!read_sector(drive, 0, buffer))
        return std::nullopt;
    BYTE params[FAT_PARAMS_SIZE];
    std::memcpy(params, buffer + FAT_PARAMS_BOOT_OFFSET, FAT_PARAMS_SIZE);
    return decode_layout(params);
}

}  // namespace

extern "C" {

WORD LVINITIALDIRCLUST(const char* path, WORD drive, WORD first_root_sector, WORD first_data_sector, const BYTE* params,
                       BYTE* sector_buffer) {
    std::optional<Layout> v = decode_layout(params);
    if (!v)
        return 0;
    v->first_root_sector = first_root_sector;
    v->first_data_sector = first_data_sector;
    return folder_cluster(path, drive, *v, sector_buffer, false).value_or(0);
}

WORD LVFINDDIRCLUSTER(WORD drive, const char* name11, WORD first_sector, WORD end_sector, WORD first_data_sector,
                      const BYTE* params, BYTE* sector_buffer) {
    std::optional<Layout> v = decode_layout(params);
    if (!v || name11 == nullptr)
        return 0;
    v->first_data_sector = first_data_sector;
    std::string wanted(name11, strnlen(name11, 12));
    auto place = scan_directory(drive, first_sector, end_sector, *v, sector_buffer, [&](std::span<const BYTE> entry) {
        return !(entry[fat::DIR_ATTRIBUTES] & ATTR_VOLUME_LABEL) && stored_name(entry) == wanted;
    });
    if (!place)
        return 0;
    return lv::ByteReader(std::span<const BYTE>(sector_buffer, v->bytes_per_sector))
        .u16le(place->offset + fat::DIR_FIRST_CLUSTER);
}

WORD LVGETNEXTCLUSTER(WORD drive, WORD cluster, const BYTE* params, BYTE* sector_buffer) {
    std::optional<Layout> v = decode_layout(params);
    return v ? next_cluster(drive, cluster, *v, sector_buffer) : 0;
}

WORD LVDISCARDFAT(WORD drive) {
    BYTE* block = LVGETDOSDISKBLOCK(static_cast<WORD>(drive + 1));
    if (block == nullptr)
        return 0;
    // The not-yet-accessed flag of the DOS 3 drive parameter block: FFh makes DOS check the
    // medium and read the FAT and directories again at its next access.
    block[23] = 0xFF;
    return 1;
}

WORD LVCANREADABSSECTORS(WORD drive) {
    drive = LOBYTE(drive);
    if (lv::disk::drive_table_byte(drive) == DRIVE_NOT_PROBED)
        LVGETDISKTYPE(drive, nullptr);
    return (lv::disk::drive_table_byte(drive) & DRIVE_NO_ABSOLUTE_ACCESS) ? 0 : 1;
}

WORD FINDDIRENTRY(const char* path, WORD* entry_offset, BYTE* sector_buffer) {
    *entry_offset = 0;
    // Scratch: the parent's path (80 bytes) and the wanted name (15 bytes).
    lv::disk::LocalBlock scratch(LV_PATH_SIZE + 15);
    if (!scratch)
        return 0;
    int drive = drive_of(path);
    if (drive < 0 || strnlen(path, LV_PATH_SIZE) >= LV_PATH_SIZE)
        return 0;
    std::optional<Layout> v = read_layout(static_cast<WORD>(drive), sector_buffer);
    if (!v)
        return 0;

    char* parent = reinterpret_cast<char*>(scratch.data());
    char* wanted = parent + LV_PATH_SIZE;
    if (LVGETPATHFROMFILE(path, parent) == nullptr)
        return 0;
    const char* file = LVGETFILEFROMPATH(nullptr, path);
    size_t file_length = std::strlen(file);
    if (file_length == 0 || file_length > 12)
        return 0;  // no 8.3 name can match
    std::memcpy(wanted, file, file_length + 1);
    AnsiUpper(wanted);

    // The parent must exist as a folder: a missing one is not the root.
    std::optional<WORD> cluster = folder_cluster(parent, static_cast<WORD>(drive), *v, sector_buffer, true);
    if (!cluster)
        return 0;
    WORD first = *cluster == 0 ? v->first_root_sector : v->cluster_sector(*cluster);
    WORD end = *cluster == 0 ? v->first_data_sector : static_cast<WORD>(first + v->sectors_per_cluster);
    auto place = scan_directory(
        static_cast<WORD>(drive), first, end, *v, sector_buffer, [&](std::span<const BYTE> entry) {
            // A volume label is no file or folder, whatever its name.
            return !(entry[fat::DIR_ATTRIBUTES] & ATTR_VOLUME_LABEL) && dotted_name(entry) == wanted;
        });
    if (!place)
        return 0;
    *entry_offset = place->offset;
    return place->sector;
}

void SETFOLDERDATETIME(const char* folder, WORD date, WORD time) {
    if (folder == nullptr || folder[0] == 0)
        return;
    // A path without a drive letter is on the current drive: "\DOCS" from its root, "DOCS"
    // from its current folder.
    char full[LV_PATH_SIZE];
    if (drive_of(folder) < 0) {
        size_t length = strnlen(folder, LV_PATH_SIZE);
        if (length + 3 > LV_PATH_SIZE)
            return;
        if (folder[0] == '\\') {
            full[0] = static_cast<char>('A' + LVCURRENTDRIVE());
            full[1] = ':';
            std::memcpy(full + 2, folder, length + 1);
        } else {
            std::memcpy(full, folder, length + 1);
            LVINSERTCURRENTPATH(full);
            if (drive_of(full) < 0)
                return;  // too long with the current folder before it
        }
        folder = full;
    }
    int drive = drive_of(folder);
    if (!LVCANREADABSSECTORS(static_cast<WORD>(drive)))
        return;
    lv::disk::LocalBlock buffer(FAT_SECTOR_BUFFER_SIZE);
    if (!buffer)
        return;
    WORD offset = 0;
    WORD sector = FINDDIRENTRY(folder, &offset, buffer.data());
    if (sector == 0)
        return;
    if (!read_sector(static_cast<WORD>(drive), sector, buffer.data()))
        return;
    lv::ByteWriter out(std::span<BYTE>(buffer.data(), buffer.size()));
    out.u16le(offset + fat::DIR_TIME, time);
    out.u16le(offset + fat::DIR_DATE, date);
    // Whatever the write did, DOS must not go on serving what it holds of this drive.
    LVABSDISKREADWRITE(1, sector, static_cast<WORD>(drive), buffer.data());
    LVDISCARDFAT(static_cast<WORD>(drive));
}

WORD FINDFREEDIRSLOT(const char* folder, WORD* entry_offset, WORD* folder_cluster_out, BYTE* sector_buffer) {
    *entry_offset = 0;
    *folder_cluster_out = 0;
    int drive = drive_of(folder);
    if (drive < 0 || strnlen(folder, LV_PATH_SIZE) >= LV_PATH_SIZE)
        return 0;
    std::optional<Layout> v = read_layout(static_cast<WORD>(drive), sector_buffer);
    if (!v)
        return 0;
    std::optional<WORD> cluster = folder_cluster(folder, static_cast<WORD>(drive), *v, sector_buffer, true);
    if (!cluster)
        return 0;
    *folder_cluster_out = *cluster;
    WORD first = *cluster == 0 ? v->first_root_sector : v->cluster_sector(*cluster);
    WORD end = *cluster == 0 ? v->first_data_sector : static_cast<WORD>(first + v->sectors_per_cluster);
    auto place = scan_directory(
        static_cast<WORD>(drive), first, end, *v, sector_buffer,
        [](std::span<const BYTE> entry) {
            return entry[fat::DIR_NAME] == fat::DIR_END || entry[fat::DIR_NAME] == fat::DIR_DELETED;
        },
        EndMark::Matches);
    if (!place)
        return 0;
    *entry_offset = place->offset;
    return place->sector;
}

WORD FIRSTSECTOROFCLUSTER(WORD drive, WORD cluster, BYTE* sector_buffer) {
    std::optional<Layout> v = read_layout(drive, sector_buffer);
    if (!v || !v->valid_cluster(cluster))
        return 0;
    return v->cluster_sector(cluster);
}

}  // extern "C"
