/*
 * Serves DOS file calls from a host folder by turning each DOS path into a host path, one
 * component at a time, against the folder's sorted listing of 8.3 names. The volume's methods
 * check the DOS rules first, then make the POSIX call and turn its failure into a DosError. Files
 * opened here become HostFile objects that own a descriptor and work at explicit offsets. Folder
 * searches go through folder_key and then entry_at, which keeps a listing per key; the methods
 * that change the folder tree raise m_generation so that these listings are read again.
 */
#include "platform/dos/host_volume.h"

#include "platform/dos/dos_name.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <ctime>
#include <tuple>

namespace lv::dos {
namespace fs = std::filesystem;
namespace {

std::string upper(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return s;
}

void to_dos_datetime(time_t t, uint16_t& time_out, uint16_t& date_out) {
    std::tie(time_out, date_out) = dos_stamp_of(t);
}

// A missing host name gives the caller's fallback, since ENOENT may mean a missing file in one
// call and a missing folder in another. Codes with no case here end as GeneralFailure.
DosError from_errno(int e, DosError fallback) {
    switch (e) {
    case ENOENT: return fallback;
    case EACCES:
    case EPERM:
    case EISDIR:
    case ENOTEMPTY:
    case EEXIST:
    case EROFS: return DosError::AccessDenied;
    case ENOSPC: return DosError::DiskFull;
    case EMFILE:
    case ENFILE: return DosError::TooManyOpenFiles;
    default: return DosError::GeneralFailure;
    }
}

DirEntryInfo info_of(const std::string& name, const struct stat& st) {
    DirEntryInfo info;
    info.name = name;
    if (S_ISDIR(st.st_mode)) {
        info.attributes = ATTR_DIRECTORY;
    } else {
        info.attributes = ATTR_ARCHIVE;
        info.size = st.st_size > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<uint32_t>(st.st_size);
    }
    if (!(st.st_mode & S_IWUSR))
        info.attributes |= ATTR_READ_ONLY;
    to_dos_datetime(st.st_mtime, info.time, info.date);
    return info;
}

// The host entries of a folder that have 8.3 names, sorted by their DOS names; the first of
// two host names that differ only in case wins.
std::vector<std::pair<std::string, fs::path>> listing(const fs::path& folder) {
    std::vector<std::pair<std::string, fs::path>> out;
    std::error_code ec;
    for (const auto& entry : fs::directory_iterator(folder, ec)) {
        std::string name = entry.path().filename().string();
        if (is_valid_83(name))
            out.emplace_back(upper(name), entry.path());
    }
    // The pairs sort by DOS name and then by host path, so equal DOS names lie side by side for
    // unique. Of README and readme, README sorts first and stays, and the other drops out of the
    // list.
    std::sort(out.begin(), out.end());
    out.erase(std::unique(out.begin(), out.end(), [](auto& a, auto& b) { return a.first == b.first; }), out.end());
    return out;
}

// Owns the descriptor from construction to destruction. No method uses the host's own file
// position, so the caller passes the offset each time.
class HostFile final : public FileObject {
public:
    HostFile(int fd) : m_fd(fd) {}
    ~HostFile() override { ::close(m_fd); }

    Result<uint32_t> read(uint32_t offset, std::span<uint8_t> out) override {
        size_t done = 0;
        // pread may give less than asked, so the loop goes on until the buffer is full or the file
        // ends; a read at or past the end gives 0. An error discards the count of bytes already
        // read.
        while (done < out.size()) {
            ssize_t n = ::pread(m_fd, out.data() + done, out.size() - done, static_cast<off_t>(offset) + done);
            if (n < 0)
                return Error(DosError::ReadFault);
            if (n == 0)
                break;
            done += static_cast<size_t>(n);
        }
        return static_cast<uint32_t>(done);
    }
    Result<uint32_t> write(uint32_t offset, std::span<const uint8_t> in) override {
        uint64_t end = static_cast<uint64_t>(offset) + in.size();
        // Keeps the file end within 32 bits: 32 bytes at offset FFFFFFF0h are cut to 15, and the
        // shorter count tells the caller.
        if (end > 0xFFFFFFFFull)
            in = in.first(0xFFFFFFFFull - offset);
        size_t done = 0;
        while (done < in.size()) {
            ssize_t n = ::pwrite(m_fd, in.data() + done, in.size() - done, static_cast<off_t>(offset) + done);
            if (n < 0) {
                if (done > 0)
                    break;
                return Error(from_errno(errno, DosError::WriteFault));
            }
            done += static_cast<size_t>(n);
        }
        return static_cast<uint32_t>(done);
    }
    Result<void> resize(uint32_t size) override {
        if (::ftruncate(m_fd, size) != 0)
            return Error(from_errno(errno, DosError::WriteFault));
        return {};
    }
    uint32_t size() const override {
        struct stat st {};
        ::fstat(m_fd, &st);
        return static_cast<uint32_t>(std::min<off_t>(st.st_size, 0xFFFFFFFF));
    }
    uint16_t time() const override { return m_pending ? m_pending->first : stamp().first; }
    uint16_t date() const override { return m_pending ? m_pending->second : stamp().second; }
    // The host moves the stamp on every write, so a date that was set is applied again when
    // the file is committed.
    Result<void> set_datetime(uint16_t time, uint16_t date) override {
        m_pending = std::make_pair(time, date);
        return apply(time, date);
    }
    Result<void> commit() override {
        if (m_pending)
            return apply(m_pending->first, m_pending->second);
        return {};
    }

private:
    Result<void> apply(uint16_t time, uint16_t date) {
        struct timespec times[2];
        times[0].tv_sec = times[1].tv_sec = host_time_of(time, date);
        times[0].tv_nsec = times[1].tv_nsec = 0;
        if (::futimens(m_fd, times) != 0)
            return Error(DosError::AccessDenied);
        return {};
    }
    std::pair<uint16_t, uint16_t> stamp() const {
        struct stat st {};
        ::fstat(m_fd, &st);
        std::pair<uint16_t, uint16_t> out;
        to_dos_datetime(st.st_mtime, out.first, out.second);
        return out;
    }
    int m_fd;
    std::optional<std::pair<uint16_t, uint16_t>> m_pending;
};

}  // namespace

std::pair<uint16_t, uint16_t> dos_stamp_of(time_t t) {
    std::tm tm{};
    localtime_r(&t, &tm);
    uint16_t date = pack_date(tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday);
    uint16_t time = tm.tm_year + 1900 < 1980 ? 0 : pack_time(tm.tm_hour, tm.tm_min, tm.tm_sec);
    return {time, date};
}

// The date holds years since 1980 in the top 7 bits, then 4 bits for the month and 5 for the day;
// the time holds 5 bits for hours, 6 for minutes and 5 for two-second steps. Date 14B1h and time
// 6DAFh give 17 May 1990, 13:45:30.
time_t host_time_of(uint16_t time, uint16_t date) {
    std::tm tm{};
    tm.tm_year = 80 + (date >> 9);
    tm.tm_mon = ((date >> 5) & 0x0F) - 1;
    tm.tm_mday = date & 0x1F;
    tm.tm_hour = time >> 11;
    tm.tm_min = (time >> 5) & 0x3F;
    tm.tm_sec = (time & 0x1F) * 2;
    // -1 lets mktime work out from the date whether summer time applies.
    tm.tm_isdst = -1;
    return mktime(&tm);
}

HostVolume::HostVolume(fs::path root) : m_root(std::move(root)) {}

// Walks down from the root, listing each folder on the way, so every step sees the host as it is
// now. An empty path gives the root. Since the directory iterator yields no . or .. entries, such
// components match nothing.
Result<fs::path> HostVolume::host_path(const VolumePath& path) {
    fs::path current = m_root;
    for (size_t i = 0; i < path.size(); ++i) {
        bool last = i + 1 == path.size();
        auto entries = listing(current);
        auto it = std::find_if(entries.begin(), entries.end(), [&](auto& e) { return e.first == path[i]; });
        // DOS tells a missing file from a missing folder on the way: with A\B\C, a missing C is
        // FileNotFound and a missing B is PathNotFound.
        if (it == entries.end())
            return Error(last ? DosError::FileNotFound : DosError::PathNotFound);
        if (!last && !fs::is_directory(it->second))
            return Error(DosError::PathNotFound);
        current = it->second;
    }
    return current;
}

// When the name exists already, its real host spelling is returned, so that create() for README
// opens a host file readme instead of adding a second one.
Result<fs::path> HostVolume::host_path_for_new(const VolumePath& path) {
    if (path.empty())
        return Error(DosError::AccessDenied);
    VolumePath parent(path.begin(), path.end() - 1);
    auto folder = host_path(parent);
    if (!folder)
        return Error(DosError::PathNotFound);
    if (!fs::is_directory(*folder))
        return Error(DosError::PathNotFound);
    auto existing = host_path(path);
    if (existing)
        return *existing;
    return *folder / path.back();
}

Result<HostVolume::HostEntry> HostVolume::existing_entry(const VolumePath& path) {
    auto host = host_path(path);
    if (!host)
        return Error(host.error());
    HostEntry entry{*host, {}};
    if (::stat(entry.path.c_str(), &entry.status) != 0)
        return Error(DosError::FileNotFound);
    return entry;
}

Result<DirEntryInfo> HostVolume::stat(const VolumePath& path) {
    auto entry = existing_entry(path);
    if (!entry)
        return Error(entry.error());
    return info_of(path.empty() ? std::string() : path.back(), entry->status);
}

Result<std::unique_ptr<FileObject>> HostVolume::open(const VolumePath& path, Access access) {
    auto host = host_path(path);
    if (!host)
        return Error(host.error());
    if (fs::is_directory(*host))
        return Error(DosError::AccessDenied);
    int flags = access == Access::Read ? O_RDONLY : access == Access::Write ? O_WRONLY : O_RDWR;
    int fd = ::open(host->c_str(), flags | O_CLOEXEC);
    if (fd < 0)
        return Error(from_errno(errno, DosError::FileNotFound));
    return std::unique_ptr<FileObject>(new HostFile(fd));
}

Result<std::unique_ptr<FileObject>> HostVolume::create(const VolumePath& path, uint8_t attributes) {
    ++m_generation;
    auto host = host_path_for_new(path);
    if (!host)
        return Error(host.error());
    if (fs::is_directory(*host))
        return Error(DosError::AccessDenied);
    struct stat st {};
    // The mode is tested here because a process with host root rights could open a read-only file
    // for writing and empty it.
    if (::stat(host->c_str(), &st) == 0 && !(st.st_mode & S_IWUSR))
        return Error(DosError::AccessDenied);
    int fd = ::open(host->c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0)
        return Error(from_errno(errno, DosError::PathNotFound));
    // Done after opening: the host checks rights at open, so this descriptor can still write the
    // new file.
    if (attributes & ATTR_READ_ONLY)
        ::fchmod(fd, 0444);
    return std::unique_ptr<FileObject>(new HostFile(fd));
}

Result<void> HostVolume::remove(const VolumePath& path) {
    ++m_generation;
    auto entry = existing_entry(path);
    if (!entry)
        return Error(entry.error());
    const auto* host = &entry->path;
    const struct stat& st = entry->status;
    // unlink asks for write permission on the folder, not on the file, so the read-only attribute
    // has to be checked here.
    if (S_ISDIR(st.st_mode) || !(st.st_mode & S_IWUSR))
        return Error(DosError::AccessDenied);
    if (::unlink(host->c_str()) != 0)
        return Error(from_errno(errno, DosError::FileNotFound));
    return {};
}

Result<void> HostVolume::make_directory(const VolumePath& path) {
    ++m_generation;
    auto host = host_path_for_new(path);
    if (!host)
        return Error(host.error());
    if (fs::exists(*host))
        return Error(DosError::AccessDenied);
    if (::mkdir(host->c_str(), 0755) != 0)
        return Error(from_errno(errno, DosError::PathNotFound));
    return {};
}

Result<void> HostVolume::remove_directory(const VolumePath& path) {
    ++m_generation;
    if (path.empty())
        return Error(DosError::AccessDenied);
    auto host = host_path(path);
    if (!host)
        return Error(DosError::PathNotFound);
    if (!fs::is_directory(*host))
        return Error(DosError::PathNotFound);
    // The folder must be empty on the host: entries without an 8.3 name also stop rmdir, although
    // no listing shows them, and the result is AccessDenied.
    if (::rmdir(host->c_str()) != 0)
        return Error(from_errno(errno, DosError::PathNotFound));
    return {};
}

Result<void> HostVolume::rename(const VolumePath& from, const VolumePath& to) {
    ++m_generation;
    auto source = host_path(from);
    if (!source)
        return Error(source.error());
    auto target = host_path_for_new(to);
    if (!target)
        return Error(target.error());
    if (fs::exists(*target) && !fs::equivalent(*source, *target))
        return Error(DosError::AccessDenied);
    bool folder = fs::is_directory(*source);
    if (folder && VolumePath(from.begin(), from.end() - 1) != VolumePath(to.begin(), to.end() - 1))
        return Error(DosError::AccessDenied);  // DOS renames folders in place only
    if (folder && to.size() > from.size() && std::equal(from.begin(), from.end(), to.begin()))
        return Error(DosError::AccessDenied);
    if (::rename(source->c_str(), target->c_str()) != 0)
        return Error(from_errno(errno, DosError::PathNotFound));
    return {};
}

Result<void> HostVolume::set_attributes(const VolumePath& path, uint8_t attributes) {
    ++m_generation;
    auto entry = existing_entry(path);
    if (!entry)
        return Error(entry.error());
    const auto* host = &entry->path;
    const struct stat& st = entry->status;
    if (S_ISDIR(st.st_mode))
        return {};
    // Read-only clears all three write bits, but lifting it gives back the owner's alone: 0664
    // becomes 0444 and then 0644. The other DOS attributes have no place in the host mode and are
    // ignored.
    mode_t mode = (attributes & ATTR_READ_ONLY) ? (st.st_mode & ~0222) : (st.st_mode | S_IWUSR);
    if (::chmod(host->c_str(), mode) != 0)
        return Error(DosError::AccessDenied);
    return {};
}

// Keys are indexes into m_folders, which only grows, so a key stays valid for later searches and
// the same path gives the same key.
Result<uint32_t> HostVolume::folder_key(const VolumePath& path) {
    auto host = host_path(path);
    if (!host || !fs::is_directory(*host))
        return Error(DosError::PathNotFound);
    auto it = m_folder_keys.find(*host);
    if (it != m_folder_keys.end())
        return it->second;
    uint32_t key = static_cast<uint32_t>(m_folders.size());
    m_folders.push_back(*host);
    m_folder_keys[*host] = key;
    return key;
}

// On return index is the position of the entry found, which may lie beyond the one asked for; an
// empty optional means the end.
Result<std::optional<DirEntryInfo>> HostVolume::entry_at(uint32_t key, uint16_t& index) {
    if (key >= m_folders.size())
        return Error(DosError::NoMoreFiles);
    const fs::path& folder = m_folders[key];
    bool root = folder == m_root;
    struct stat folder_stat {};
    if (::stat(folder.c_str(), &folder_stat) != 0)
        return Error(DosError::NoMoreFiles);
    Listing& cached = m_listings[key];
    // A new Listing has generation 0 while m_generation starts at 1, so it is filled on first use.
    // Between the calls of one search the cached order keeps index pointing at the same entry.
    if (index == 0 || cached.generation != m_generation || cached.changed.tv_sec != folder_stat.st_mtim.tv_sec ||
        cached.changed.tv_nsec != folder_stat.st_mtim.tv_nsec) {
        cached.entries = listing(folder);
        cached.changed = folder_stat.st_mtim;
        cached.generation = m_generation;
    }
    const auto& entries = cached.entries;
    // Subfolders start with "." and "..", as they do on a FAT disk.
    size_t dots = root ? 0 : 2;
    // In a subfolder index 0 is ., 1 is .. and 2 the first real entry; in the root the first real
    // entry is 0.
    if (index < dots) {
        struct stat st {};
        if (::stat((index == 0 ? folder : folder.parent_path()).c_str(), &st) != 0)
            return Error(DosError::PathNotFound);
        return std::optional<DirEntryInfo>(info_of(index == 0 ? "." : "..", st));
    }
    for (size_t i = index - dots; i < entries.size(); ++i) {
        struct stat st {};
        // A file deleted since the listing was made is passed over. Sizes and times come from this
        // stat, so they are fresh even when the list is cached.
        if (::stat(entries[i].second.c_str(), &st) != 0)
            continue;
        // index has 16 bits; a larger position would wrap and begin the folder again, so the
        // search ends here.
        if (i + dots > 0xFFFF)
            break;
        index = static_cast<uint16_t>(i + dots);
        return std::optional<DirEntryInfo>(info_of(entries[i].first, st));
    }
    return std::optional<DirEntryInfo>();
}

Result<SpaceInfo> HostVolume::space() {
    struct statvfs vfs {};
    if (::statvfs(m_root.c_str(), &vfs) != 0)
        return Error(DosError::GeneralFailure);
    // Shown as 32 KB clusters of 512-byte sectors, capped at what 16-bit counts can say.
    constexpr uint64_t cluster = 32768;
    // Block counts are in units of f_frsize. With 1000000 blocks of 4096 bytes this gives 125000
    // clusters, reported below as 65535.
    uint64_t total = static_cast<uint64_t>(vfs.f_blocks) * vfs.f_frsize / cluster;
    uint64_t free = static_cast<uint64_t>(vfs.f_bavail) * vfs.f_frsize / cluster;
    SpaceInfo info;
    info.sectors_per_cluster = 64;
    info.bytes_per_sector = 512;
    info.total_clusters = static_cast<uint16_t>(std::min<uint64_t>(total, 0xFFFF));
    info.free_clusters = static_cast<uint16_t>(std::min<uint64_t>(free, info.total_clusters));
    return info;
}

}  // namespace lv::dos
