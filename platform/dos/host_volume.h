#pragma once
// A host folder served as a drive ("network" drive): the INT 21h file services on the host file
// system, showing only host names that are valid 8.3 names once upper-cased, and creating new
// ones in upper case. Attributes: folder, archive, and read-only from the owner's write bit.
#include "platform/dos/volume.h"

#include <ctime>
#include <filesystem>
#include <map>
#include <utility>

#include <sys/stat.h>

namespace lv::dos {

// A host time as a DOS packed time and date (local time; before 1980 reads as 1980-01-01).
std::pair<uint16_t, uint16_t> dos_stamp_of(time_t t);
// A DOS packed time and date as a host time (local time).
time_t host_time_of(uint16_t time, uint16_t date);

class HostVolume final : public Volume {
public:
    explicit HostVolume(std::filesystem::path root);

    const std::filesystem::path& root() const { return m_root; }

    Result<DirEntryInfo> stat(const VolumePath& path) override;
    Result<std::unique_ptr<FileObject>> open(const VolumePath& path, Access access) override;
    Result<std::unique_ptr<FileObject>> create(const VolumePath& path, uint8_t attributes) override;
    Result<void> remove(const VolumePath& path) override;
    Result<void> make_directory(const VolumePath& path) override;
    Result<void> remove_directory(const VolumePath& path) override;
    Result<void> rename(const VolumePath& from, const VolumePath& to) override;
    Result<void> set_attributes(const VolumePath& path, uint8_t attributes) override;
    Result<uint32_t> folder_key(const VolumePath& path) override;
    Result<std::optional<DirEntryInfo>> entry_at(uint32_t key, uint16_t& index) override;
    Result<SpaceInfo> space() override;
    Result<std::string> label() override { return std::string(); }
    Result<void> set_label(const std::string&) override { return Error(DosError::AccessDenied); }
    Result<void> flush() override { return {}; }

    // The host path of an existing entry (components matched case-insensitively).
    Result<std::filesystem::path> host_path(const VolumePath& path);

private:
    // The host path for `path` whose parent exists; the last component need not exist (new name).
    Result<std::filesystem::path> host_path_for_new(const VolumePath& path);
    // The host path of an existing entry with its host status; FileNotFound when it is gone.
    struct HostEntry {
        std::filesystem::path path;
        struct ::stat status;
    };
    Result<HostEntry> existing_entry(const VolumePath& path);
    std::filesystem::path m_root;
    std::vector<std::filesystem::path> m_folders;  // folder keys index this
    std::map<std::filesystem::path, uint32_t> m_folder_keys;
    // The last listing of each searched folder: a find-next uses it while nothing was changed
    // through this volume and the folder's change time stays the same; a find-first reads anew.
    struct Listing {
        uint64_t generation = 0;
        struct timespec changed {};
        std::vector<std::pair<std::string, std::filesystem::path>> entries;
    };
    std::map<uint32_t, Listing> m_listings;
    uint64_t m_generation = 1;  // counts changes made through this volume
};

}  // namespace lv::dos
