#pragma once
// What a drive serves: a file system reached by canonical 8.3 paths. The FAT driver on a block
// device and the host-folder ("network") drive implement it; the INT 21h services resolve a
// program's path (drive, current folder, "." and "..") and then call one of these.
#include "platform/dos/dos_name.h"
#include "platform/result.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace lv::dos {

// Attribute bits of a directory entry.
inline constexpr uint8_t ATTR_READ_ONLY = 0x01;
inline constexpr uint8_t ATTR_HIDDEN = 0x02;
inline constexpr uint8_t ATTR_SYSTEM = 0x04;
inline constexpr uint8_t ATTR_VOLUME = 0x08;
inline constexpr uint8_t ATTR_DIRECTORY = 0x10;
inline constexpr uint8_t ATTR_ARCHIVE = 0x20;
// The search mask of 4Eh that finds every kind of entry.
inline constexpr uint8_t ATTR_ALL = ATTR_READ_ONLY | ATTR_HIDDEN | ATTR_SYSTEM | ATTR_VOLUME | ATTR_DIRECTORY |
                                    ATTR_ARCHIVE;
// The bits a program may set with INT 21h 4301h or give to 3Ch.
inline constexpr uint8_t ATTR_CHANGEABLE = ATTR_READ_ONLY | ATTR_HIDDEN | ATTR_SYSTEM | ATTR_ARCHIVE;

// DOS packed date (bits 15-9 years since 1980, 8-5 month, 4-0 day) and time (15-11 hour,
// 10-5 minute, 4-0 seconds / 2). Years outside 1980-2107 are clamped.
constexpr uint16_t pack_date(int year, int month, int day) {
    if (year < 1980)
        return (1 << 5) | 1;
    if (year > 2107)
        year = 2107;
    return static_cast<uint16_t>(((year - 1980) << 9) | (month << 5) | day);
}
constexpr uint16_t pack_time(int hour, int minute, int second) {
    return static_cast<uint16_t>((hour << 11) | (minute << 5) | (second / 2));
}

// A path inside one volume: canonical 8.3 components from the root; empty = the root.
using VolumePath = std::vector<std::string>;

struct DirEntryInfo {
    std::string name;  // canonical 8.3 form ("README", "A.TXT"), or "." / ".."
    uint8_t attributes = 0;
    uint16_t time = 0;
    uint16_t date = 0;
    uint32_t size = 0;
};

struct SpaceInfo {
    uint16_t sectors_per_cluster = 0;
    uint16_t free_clusters = 0;
    uint16_t bytes_per_sector = 0;
    uint16_t total_clusters = 0;
};

enum class Access : uint8_t { Read = 0, Write = 1, ReadWrite = 2 };

// An open file. Offsets are 32-bit; positions live in the caller (the system file table).
class FileObject {
public:
    virtual ~FileObject() = default;
    // Reads at `offset` into `out`; returns the bytes read, 0 at or past the end.
    virtual Result<uint32_t> read(uint32_t offset, std::span<uint8_t> out) = 0;
    // Writes at `offset`, growing the file (a gap past the old end reads as zeros); returns
    // the bytes written, fewer than asked when the disk fills (DiskFull when none fit).
    virtual Result<uint32_t> write(uint32_t offset, std::span<const uint8_t> in) = 0;
    // Cuts or extends the file to `size` bytes (INT 21h 40h with CX = 0).
    virtual Result<void> resize(uint32_t size) = 0;
    virtual uint32_t size() const = 0;
    // Packed time and date of last write.
    virtual uint16_t time() const = 0;
    virtual uint16_t date() const = 0;
    virtual Result<void> set_datetime(uint16_t time, uint16_t date) = 0;
    // Writes size, date and pending data through to the disk (INT 21h 68h, close).
    virtual Result<void> commit() = 0;
};

class Volume {
public:
    virtual ~Volume() = default;

    // The entry at `path`; the root reads as a folder without name. FileNotFound when the last
    // component is missing, PathNotFound when a folder on the way is.
    virtual Result<DirEntryInfo> stat(const VolumePath& path) = 0;
    // Opens an existing file (never a folder or label: AccessDenied).
    virtual Result<std::unique_ptr<FileObject>> open(const VolumePath& path, Access access) = 0;
    // What INT 21h 3Dh opens: stat's error when `path` names nothing; AccessDenied for a folder
    // or label, and for any access but Read to a read-only file; else open(). The plain version
    // asks stat first; the FAT driver looks the path up once.
    virtual Result<std::unique_ptr<FileObject>> open_file(const VolumePath& path, Access access) {
        auto info = stat(path);
        if (!info)
            return Error(info.error());
        if ((info->attributes & (ATTR_DIRECTORY | ATTR_VOLUME)) ||
            ((info->attributes & ATTR_READ_ONLY) && access != Access::Read))
            return Error(DosError::AccessDenied);
        return open(path, access);
    }
    // Creates a file or truncates an existing one to length 0 (AccessDenied for a read-only
    // file or a folder), giving it `attributes` (ATTR_CHANGEABLE bits).
    virtual Result<std::unique_ptr<FileObject>> create(const VolumePath& path, uint8_t attributes) = 0;
    // Deletes a file (AccessDenied for read-only files and folders).
    virtual Result<void> remove(const VolumePath& path) = 0;
    virtual Result<void> make_directory(const VolumePath& path) = 0;
    // Removes an empty folder (AccessDenied when not empty or the root).
    virtual Result<void> remove_directory(const VolumePath& path) = 0;
    // Renames a file or folder, or moves a file to another folder of the volume.
    virtual Result<void> rename(const VolumePath& from, const VolumePath& to) = 0;
    virtual Result<void> set_attributes(const VolumePath& path, uint8_t attributes) = 0;
    // A number that names a folder for as long as the volume is mounted; find first/next keep it
    // in the transfer area. PathNotFound when `path` is no folder.
    virtual Result<uint32_t> folder_key(const VolumePath& path) = 0;
    // The first live entry of folder `key` at a position >= `index`, with `index` moved to it;
    // nullopt at the end of the folder. Positions are stable while the folder is unchanged.
    virtual Result<std::optional<DirEntryInfo>> entry_at(uint32_t key, uint16_t& index) = 0;
    // The first live entry of folder `key` at a position >= `index` whose 11-byte directory name
    // is `name` in either case (a name without wildcards; never a label), with `index` moved to
    // it; nullopt when there is none. The plain version walks entry_at; the FAT driver asks its
    // folder's name index.
    virtual Result<std::optional<DirEntryInfo>> entry_named(uint32_t key, const FcbName& name, uint16_t& index) {
        auto upper = [](char c) { return c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c; };
        for (;;) {
            auto e = entry_at(key, index);
            if (!e || !*e)
                return e;
            const FcbName found = to_fcb_name((*e)->name);
            if (std::equal(found.begin(), found.end(), name.begin(),
                           [&](char a, char b) { return upper(a) == upper(b); }))
                return e;
            if (index == 0xFFFF)
                return std::optional<DirEntryInfo>();
            ++index;
        }
    }
    virtual Result<SpaceInfo> space() = 0;
    // The volume label in canonical form ("WORK", "MYDISK.LBL"), empty when there is none.
    virtual Result<std::string> label() = 0;
    // Sets (or with an empty name removes) the volume label; the name is an 11-byte directory
    // name. One that no label can hold (label_name) fails with AccessDenied, writing nothing.
    virtual Result<void> set_label(const std::string& canonical) = 0;
    // Writes everything held in memory through to the device.
    virtual Result<void> flush() = 0;
    // Forgets what was read of the medium (the FAT, chains of open files) and reads it again at
    // the next use: sectors were changed under the driver by absolute writes.
    virtual Result<void> reload() { return {}; }
    // Changes at every write the volume makes to its medium (and at a reload), never coming
    // back to an earlier value, not even on another volume; 0 when the volume cannot tell.
    virtual uint64_t change_stamp() const { return 0; }
    // For repairs that look past a size that may be wrong: every byte that the clusters of the
    // closed file at `path` hold, its size's worth rounded up to whole clusters and the clusters
    // its chain runs on with past that (what an interrupted write leaves), fewer when the chain
    // ends before the size does. InvalidFunction on a volume without clusters.
    virtual Result<std::vector<uint8_t>> chain_bytes(const VolumePath&) { return Error(DosError::InvalidFunction); }
    // Gives the closed file at `path` the size `size` (at most what chain_bytes holds) without
    // writing its bytes: the clusters the new size needs stay the file's, those past the old
    // size too, the chain ends there and the rest of it is freed. InvalidData when `size` is
    // more than the chain holds; InvalidFunction on a volume without clusters.
    virtual Result<void> set_size_over_chain(const VolumePath&, uint32_t) { return Error(DosError::InvalidFunction); }
};

}  // namespace lv::dos
