#pragma once
// The inside of a Pc, shared by the files that serve its interrupts (pc.cpp, int21*.cpp,
// int25.cpp). Not for use outside platform/dos.
#include "platform/dos/block_device.h"
#include "platform/dos/pc.h"

#include <optional>

namespace lv::dos {

// Conventional memory map (bytes): 0000-03FF vectors (kept natively), 0400 BIOS data area,
// 0500 the drive parameter blocks (32 bytes per letter), 0900 the first program's environment,
// 1100 its PSP, 1200 onwards the environments and PSPs of programs started by 4B00h.
inline constexpr size_t CONVENTIONAL_BYTES = 640 * 1024;
inline constexpr size_t BIOS_EQUIPMENT_OFFSET = 0x410;
inline constexpr size_t DPB_BASE = 0x500;
inline constexpr size_t DPB_SIZE = 32;
inline constexpr uint16_t ROOT_ENV_SEGMENT = 0x0090;
inline constexpr size_t ENV_BYTES = 0x800;
inline constexpr uint16_t ROOT_PSP_SEGMENT = 0x0110;
inline constexpr uint16_t FIRST_FREE_SEGMENT = 0x0120;
inline constexpr uint16_t TOP_OF_MEMORY_SEGMENT = 0xA000;

// Program segment prefix fields.
inline constexpr size_t PSP_TOP_OF_MEMORY = 0x02;
inline constexpr size_t PSP_PARENT = 0x16;
inline constexpr size_t PSP_HANDLES = 0x18;  // job file table: 20 bytes, FFh = free
inline constexpr size_t PSP_ENVIRONMENT = 0x2C;
inline constexpr size_t PSP_HANDLE_COUNT = 0x32;
inline constexpr size_t PSP_COMMAND_TAIL = 0x80;
inline constexpr size_t PSP_BYTES = 0x100;
inline constexpr uint8_t HANDLES_PER_PROGRAM = 20;
inline constexpr uint8_t FREE_HANDLE = 0xFF;
inline constexpr size_t SYSTEM_FILES = 64;

enum class CharDevice : uint8_t { None, Con, Aux, Prn, Nul };

struct DriveSlot {
    bool configured = false;
    DriveKind kind = DriveKind::Fixed;
    std::filesystem::path host_folder;
    std::shared_ptr<BlockDevice> device;
    std::shared_ptr<Volume> volume;  // mounted lazily
    VolumePath current_folder;
};

struct SystemFile {
    int refs = 0;
    std::unique_ptr<FileObject> file;
    std::shared_ptr<Volume> volume;  // keeps the volume alive while the file is open
    CharDevice device = CharDevice::None;
    Access access = Access::Read;
    uint8_t drive = 0;
    uint32_t position = 0;
    bool written = false;  // stamp with the clock at close
    bool stamped = false;  // 5701h gave a date: keep it
};

inline SystemFile device_file(CharDevice device, Access access, int refs = 0) {
    SystemFile f;
    f.refs = refs;
    f.device = device;
    f.access = access;
    return f;
}

// The folder part of the last absolute path the services resolved on a drive: its text after
// the drive up to the last separator and the canonical names it came to.
struct ResolvedFolders {
    bool valid = false;
    std::string text;
    VolumePath path;
};

struct Pc::Impl {
    std::array<DriveSlot, 26> drives;
    std::array<SystemFile, SYSTEM_FILES> files;
    std::optional<DosDateTime> fixed_clock;
    std::vector<std::pair<std::string, std::string>> root_environment;
    std::string root_program_path = "C:\\COMMAND.COM";
    std::vector<ProgramRunner> runners;
    uint8_t last_exit_code = 0;
    int exec_depth = 0;
    uint16_t next_free_segment = FIRST_FREE_SEGMENT;
    std::array<ResolvedFolders, 26> recent_folders;  // by drive

    // The slot serving `drive` (B: of a single-diskette machine is A:'s), or null.
    DriveSlot* slot(uint8_t drive);
    int diskette_drives() const;
};

// Whether a file of the system file table is open on `volume`.
bool files_open_on(const Pc::Impl& impl, const std::shared_ptr<Volume>& volume);
// After sectors of the drive changed under the driver: a volume with open files reads its FAT
// again; one without is dropped and mounted afresh at the next access.
void medium_changed(Pc::Impl& impl, DriveSlot& slot);

}  // namespace lv::dos
