#pragma once
// The simulated PC: its drives, conventional memory (program segment prefixes, environments,
// drive parameter blocks, the BIOS data area), interrupt vectors, the running program with its
// disk transfer area and file handles, the current drive and each drive's current folder.
// The interrupt entry points of registers.h act on Pc::current().
//
// A test sets one up in a few lines:
//     lv::dos::Pc pc;
//     pc.add_network_drive('C', scratch);       // a host folder
//     lv::dos::ScopedPc use(pc);                // int21() now acts on `pc`
//     Regs r; r.ax = 0x3C00; r.ds_dx = (void*)"C:\\A.TXT"; int21(r);
#include "platform/dos/programs.h"
#include "platform/dos/registers.h"
#include "platform/dos/volume.h"
#include "platform/result.h"
#include "platform/zeroed_pages.h"

#include <array>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace lv::dos {

class BlockDevice;

enum class DriveKind : uint8_t { Diskette, Fixed, Network };

// A moment as DOS keeps it (INT 21h 2Ah/2Ch and file stamps).
struct DosDateTime {
    uint16_t year = 1990;
    uint8_t month = 1, day = 1, hour = 0, minute = 0, second = 0, hundredths = 0;
};

class Pc {
public:
    Pc();
    ~Pc();
    Pc(const Pc&) = delete;
    Pc& operator=(const Pc&) = delete;

    // The PC the interrupt entry points act on: the innermost ScopedPc. Without one the process
    // stops with a message on stderr: a call that reaches DOS without a PC is a set-up fault.
    static Pc& current();

    // --- configuration ---------------------------------------------------------------------
    // A host folder as drive `letter` (IOCTL: fixed and remote; no absolute sector access).
    void add_network_drive(char letter, const std::filesystem::path& host_folder);
    // A fixed disk holding a FAT12/FAT16 volume, or a partitioned disk whose first FAT
    // partition is served (see fat_partition_of).
    void add_fixed_disk(char letter, std::shared_ptr<BlockDevice> device);
    // A diskette drive, empty ("drive not ready") until a disk is inserted. With a single
    // diskette drive A:, B: is the second letter of that drive, as DOS gives it.
    void add_diskette_drive(char letter);
    // Puts a disk into a diskette drive (replacing one that is there) or takes it out (null).
    void insert_diskette(char letter, std::shared_ptr<BlockDevice> device);
    void eject_diskette(char letter) { insert_diskette(letter, nullptr); }
    // Sets COMSPEC (default "C:\\COMMAND.COM") and other variables of the first program's environment.
    void set_environment_variable(const std::string& name, const std::string& value);
    // Makes the clock stand still at `moment` (tests); by default the host's local time is used.
    void set_clock(const DosDateTime& moment);
    // Sets the full path of the first program (shown after its environment), e.g. "A:\\INSTALL.EXE".
    void set_program_path(const std::string& path);
    // A runner tried before the process-wide ones.
    void add_program_runner(ProgramRunner runner);

    // --- state that programs reach through the interrupts; also read by tests --------------
    uint8_t current_drive() const { return m_current_drive; }  // 0 = A
    // The number of drive letters DOS reports: one more than the highest configured letter, at least 5.
    uint8_t drive_count() const;
    bool drive_exists(uint8_t drive) const;
    std::optional<DriveKind> drive_kind(uint8_t drive) const;
    // The mounted volume of a drive (mounting a diskette's disk or a fixed disk if needed).
    Result<Volume*> volume(uint8_t drive);
    // The block device behind a drive (null for network drives and empty diskette drives).
    std::shared_ptr<BlockDevice> device(uint8_t drive) const;
    // Makes the next access re-read the drive's medium (what DPB byte 23 = FFh asks for).
    void discard_volume(uint8_t drive);
    // The change stamp of the drive's mounted volume (registers.h: medium_stamp); 0 when
    // nothing is mounted. A pending re-read of the medium (DPB byte 23) is done by the next
    // access, which mounts afresh or reloads: the stamp changes then.
    uint64_t medium_stamp(uint8_t drive);
    // The current folder of a drive as components from its root.
    const VolumePath& current_folder(uint8_t drive) const;
    DosDateTime now() const;
    uint16_t equipment_word() const;

    // Conventional memory: 640 KB addressed by segment:offset; segment(s) is s * 16 bytes in.
    std::span<uint8_t> memory() { return m_memory; }
    uint8_t* segment(uint16_t seg) { return m_memory.data() + static_cast<size_t>(seg) * 16; }
    uint16_t psp_segment() const { return m_psp; }
    void* dta() const { return m_dta; }
    void set_dta(void* dta) { m_dta = dta; }
    InterruptHandler vector(uint8_t number) const { return m_vectors[number]; }
    void set_vector(uint8_t number, InterruptHandler handler) { m_vectors[number] = handler; }
    // The segment of the running program's environment (the word at its PSP's offset 2Ch).
    uint16_t environment_segment();
    // The full path of the running program, as DOS puts it after the environment.
    std::string program_path();
    // A variable of the running program's environment; empty when it is not there.
    std::string environment_variable(const std::string& name);

    // Hands a critical error to the INT 24h handler (code = the critical-error number in DI's
    // low byte) and returns its answer: 0 ignore, 1 retry, 2 abort, 3 fail. Without a handler
    // the answer is fail.
    uint8_t raise_critical_error(uint8_t drive, uint8_t code, bool writing);

    // The services, one per INT.
    void int21(Regs& r);
    void int25(Regs& r);
    void int26(Regs& r);

    struct Impl;

private:
    std::unique_ptr<Impl> m_impl;
    // Zeroed by the allocator (fresh pages), so that a PC costs only the pages it touches.
    ZeroedTable<uint8_t> m_memory;
    std::array<InterruptHandler, 256> m_vectors{};
    uint8_t m_current_drive = 0;
    uint16_t m_psp = 0;
    void* m_dta = nullptr;
    friend struct Impl;
    friend class Int21;
};

// Makes `pc` the current PC for the scope's lifetime (nesting restores the previous one).
class ScopedPc {
public:
    explicit ScopedPc(Pc& pc);
    ~ScopedPc();
    ScopedPc(const ScopedPc&) = delete;
    ScopedPc& operator=(const ScopedPc&) = delete;

private:
    Pc* m_previous;
};

}  // namespace lv::dos
