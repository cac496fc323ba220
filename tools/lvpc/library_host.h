#pragma once
// The freshly built library for the lvpc commands that run it on the simulated Windows: its
// file next to lvpc (or given), put in \LORVANE\LORVANE.EXE beside an empty \WINDOWS on a drive
// of its own, and loaded from there. The drive is a host folder made for the run (the screen
// and listing commands, whose C: it is) or a small FAT disk held in memory (cp, mv and rm).
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>

#include "platform/dos/block_device.h"
#include "platform/dos/pc.h"
#include "platform/dos/volume.h"
#include "platform/win_types.h"

namespace lv::lvpc {

// The folder lvpc runs from.
std::filesystem::path own_folder();

class LibraryHostDrive {
public:
    // Copies `library` into a new temporary folder named after `command`.
    LibraryHostDrive(const std::filesystem::path& library, const std::string& command);
    ~LibraryHostDrive();
    LibraryHostDrive(const LibraryHostDrive&) = delete;
    LibraryHostDrive& operator=(const LibraryHostDrive&) = delete;
    const std::filesystem::path& folder() const { return m_folder; }

private:
    std::filesystem::path m_folder;
};

// Makes `path` on `volume` holding `bytes` (with `attributes`) and commits it; false unless all
// of it is written.
bool write_volume_file(lv::dos::Volume& volume, const lv::dos::VolumePath& path, std::string_view bytes,
                       uint8_t attributes = 0);

// The same two folders on a small FAT disk held in memory, made for one run and gone with it:
// no host folder is made and removed, and nothing a run writes there outlives it. Null (after
// a message naming `command` on stderr) when the library cannot be read or does not fit.
std::shared_ptr<lv::dos::BlockDevice> library_memory_disk(const std::filesystem::path& library,
                                                          const std::string& command);

// Ends a command that ran on `pc` with `status` once its work is done (every file closed, every
// write returned): the volumes of `drives` write through anything they still hold, stdout and
// stderr are flushed, and the process ends without taking the simulated PC and session apart
// block by block (the system takes the memory back at once). A volume that cannot be written
// through makes the status EXIT_FAILED, after a message naming `command`. In a sanitizer
// build the session is taken apart as usual so that the leak check sees it: `status` is
// returned then.
int finish_command(const char* command, lv::dos::Pc& pc, const std::string& drives, int status);

// Loads the library module from C:\LORVANE\LORVANE.EXE of the current PC. Its instance, or 0
// after a message naming `command` and `library` on stderr.
HINSTANCE load_library_for(const char* command, const std::filesystem::path& library);

}  // namespace lv::lvpc
