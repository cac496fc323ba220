/*
 * Puts a library file where the simulated Windows can load it, and ends a command that ran on that
 * PC. The file goes to LORVANE.EXE in the folder LORVANE, either in a temporary host folder that
 * lasts as long as its LibraryHostDrive or on a FAT volume formatted in memory and returned as a
 * block device. The caller has to make that drive C: of the current PC before load_library_for,
 * which loads from a fixed DOS path. finish_command comes last, since outside a sanitizer build it
 * does not return.
 */
#include "tools/lvpc/library_host.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <vector>

#include "platform/dos/fat_format.h"
#include "platform/dos/fat_volume.h"
#include "platform/kernel/module.h"
#include "platform/zeroed_pages.h"
#include "resources/library_module.h"
#include "tools/lvpc/subcommand.h"

namespace lv::lvpc {

std::filesystem::path own_folder() {
    // The link names the running binary itself, so the result does not depend on the folder lvpc
    // was started from; that folder is only the fallback when the link cannot be read.
    std::error_code ec;
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::current_path() : self.parent_path();
}

LibraryHostDrive::LibraryHostDrive(const std::filesystem::path& library, const std::string& command)
    : m_folder(std::filesystem::temp_directory_path() / ("lvpc-" + command + "-" + std::to_string(getpid()))) {
    std::error_code ec;
    // The process id keeps runs going on at the same time apart, but ids are used again, so a
    // folder left under the same name is emptied out first.
    std::filesystem::remove_all(m_folder, ec);
    std::filesystem::create_directories(m_folder / "LORVANE", ec);
    std::filesystem::create_directories(m_folder / "WINDOWS", ec);
    std::filesystem::copy_file(library, m_folder / "LORVANE" / "LORVANE.EXE", ec);
}

// Has to run before finish_command, whose _Exit calls no destructors and would leave the folder
// behind. The error_code form keeps a failed removal from throwing out of the destructor.
LibraryHostDrive::~LibraryHostDrive() {
    std::error_code ec;
    std::filesystem::remove_all(m_folder, ec);
}

bool write_volume_file(lv::dos::Volume& volume, const lv::dos::VolumePath& path, std::string_view bytes,
                       uint8_t attributes) {
    auto file = volume.create(path, attributes);
    if (!file)
        return false;
    auto written = (*file)->write(
        0, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
    // A write that reports fewer bytes than it was given counts as a failure, and the commit is
    // tried only after a full one.
    return written && *written == bytes.size() && (*file)->commit();
}

namespace {

// A disk in memory whose sectors read as zeros until written. Its memory comes zeroed from the
// system, so the sectors that nothing writes (most of the library's drive) cost no page.
class FreshMemoryDisk final : public lv::dos::BlockDevice {
public:
    static constexpr size_t SECTOR = 512;
    explicit FreshMemoryDisk(uint32_t sectors) : m_bytes(static_cast<size_t>(sectors) * SECTOR) {}
    uint32_t sector_count() const override { return static_cast<uint32_t>(m_bytes.size() / SECTOR); }
    Result<void> read(uint32_t sector, std::span<uint8_t> out) override {
        if (sector >= sector_count() || out.size() < SECTOR)
            return Error(DosError::SectorNotFound);
        // Widened before multiplying: in 32 bits the offset would wrap to 0 at sector 8388608
        // (times 512 is 4 GiB). Exactly one sector is copied, even when the span is longer.
        std::memcpy(out.data(), m_bytes.data() + static_cast<size_t>(sector) * SECTOR, SECTOR);
        return {};
    }
    Result<void> write(uint32_t sector, std::span<const uint8_t> in) override {
        if (sector >= sector_count() || in.size() < SECTOR)
            return Error(DosError::SectorNotFound);
        std::memcpy(m_bytes.data() + static_cast<size_t>(sector) * SECTOR, in.data(), SECTOR);
        return {};
    }

private:
    ZeroedTable<uint8_t> m_bytes;
};

}  // namespace

std::shared_ptr<lv::dos::BlockDevice> library_memory_disk(const std::filesystem::path& library,
                                                          const std::string& command) {
    // The whole file in one read into memory that is not cleared first (the read fills it).
    std::ifstream in(library, std::ios::binary | std::ios::ate);
    std::unique_ptr<char[]> buffer;
    std::string_view bytes;
    // Opening at the end makes tellg the file's size. A failed open gives -1 and an empty file 0;
    // both leave `bytes` empty, and a read that comes up short sets the stream's fail state, so
    // the one test below catches all three.
    if (std::streamoff size = in ? static_cast<std::streamoff>(in.tellg()) : -1; size > 0) {
        buffer = std::make_unique_for_overwrite<char[]>(static_cast<size_t>(size));
        in.seekg(0);
        in.read(buffer.get(), size);
        bytes = std::string_view(buffer.get(), static_cast<size_t>(size));
    }
    if (!in || bytes.empty()) {
        std::fprintf(stderr, "lvpc %s: %s cannot be read\n", command.c_str(), library.string().c_str());
        return nullptr;
    }
    // Room for the file and its folders, with a margin for what the library writes (WIN.INI).
    uint64_t kb = std::max<uint64_t>(lv::dos::FIXED_DISK_MIN_KB, bytes.size() / 1024 * 2 + 64);
    // A 3 MB file asks for 3072 * 2 + 64 = 6208 KB, unless the minimum is larger. The cap of 32 MB
    // is reached by a file of 16352 KB; a larger one still gets 32 MB, and if it does not fit
    // there the write below fails and the message is printed.
    auto format = lv::dos::fixed_disk_format(static_cast<uint32_t>(std::min<uint64_t>(kb, 32 * 1024)));
    auto device = format ? std::make_shared<FreshMemoryDisk>(format->total_sectors) : nullptr;
    bool made = device && device->sector_count() == format->total_sectors &&
                lv::dos::format_volume(*device, *format, "LORVANE");
    if (made) {
        auto volume = lv::dos::mount_fat(device);
        made = volume && (*volume)->make_directory({"LORVANE"}) && (*volume)->make_directory({"WINDOWS"});
        // The flush has to come before the volume goes out of scope: the caller gets only the
        // device, and mounts it anew from the sectors written there.
        made = made && write_volume_file(**volume, {"LORVANE", "LORVANE.EXE"}, bytes) && (*volume)->flush();
    }
    if (!made) {
        std::fprintf(stderr, "lvpc %s: %s does not fit on the library's drive\n", command.c_str(),
                     library.string().c_str());
        return nullptr;
    }
    return device;
}

namespace {

#if defined(__SANITIZE_ADDRESS__)
// GCC announces the address sanitizer with a macro, Clang through __has_feature. The second test
// is nested because a compiler without __has_feature could not parse a call to it in the same
// condition.
constexpr bool SANITIZED = true;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(leak_sanitizer)
constexpr bool SANITIZED = true;
#else
constexpr bool SANITIZED = false;
#endif
#else
constexpr bool SANITIZED = false;
#endif

}  // namespace

int finish_command(const char* command, lv::dos::Pc& pc, const std::string& drives, int status) {
    for (char letter : drives) {
        // Drives are numbered from 0, so 'C' becomes 2 and the letters must be upper case. A
        // letter with no volume is passed over, and a failed flush does not keep the remaining
        // drives from theirs.
        auto volume = pc.volume(static_cast<uint8_t>(letter - 'A'));
        if (volume && !(*volume)->flush()) {
            std::fprintf(stderr, "lvpc %s: drive %c: cannot be written\n", command, letter);
            status = EXIT_FAILED;
        }
    }
    if (SANITIZED)
        return status;
    // _Exit does not write out stdio buffers, so without this any output still held in them would
    // be lost.
    std::fflush(nullptr);
    std::_Exit(status);
}

HINSTANCE load_library_for(const char* command, const std::filesystem::path& library) {
    HINSTANCE instance = lv::resources::load_library_module(lv::resources::LIBRARY_DOS_PATH);
    // One value carries both outcomes: from LOAD_FIRST_HANDLE up it is an instance, below that an
    // error number. Callers get 0 for every error and need no other test.
    if (instance >= lv::kernel::LOAD_FIRST_HANDLE)
        return instance;
    std::fprintf(stderr, "lvpc %s: %s does not load as the library (error %u)\n", command, library.string().c_str(),
                 static_cast<unsigned>(instance));
    return 0;
}

}  // namespace lv::lvpc
