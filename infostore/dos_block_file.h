#pragma once
// DISKINFO.LV through an open DOS handle: each block access seeks (INT 21h 42h) and transfers
// with LVREAD or LVWRITE, as LVINFOWRITEREAD does; the length comes from a seek to the end.
#include <vector>

#include "infostore/block_file.h"
#include "platform/kernel/open_file.h"

namespace lv::infostore {

// What the library keeps of one drive's DISKINFO.LV between calls: the bytes read of it, in
// aligned windows of WINDOW_BYTES, its length, the allocation map's chain and the folder list's
// index (block_file.h), with the drive's medium stamp (registers.h) at the moment they were last
// known to agree with the file. A call takes it only when the stamp is still that one (nothing
// was written to the disk since, by anyone, and no other disk was put in); otherwise it starts
// empty. Every write of a DosBlockFile that holds it goes to the file first and then into it, and
// a write that fails empties it; the stamp is taken again after the call's own writes and its
// close.
class HeldStoreFile {
public:
    static constexpr size_t WINDOW_BYTES = 1024;
    static constexpr size_t MAX_HELD_BYTES = 2 << 20;  // past it, what is held starts again

    // Drive `drive`'s (0 = A), emptied unless the drive's stamp is the one it was left with;
    // null when the drive cannot tell its stamp (a host folder).
    static HeldStoreFile* for_drive(uint8_t drive);
    // Takes the drive's stamp now as the one this agrees with: after the caller's own writes,
    // when nothing else can have written.
    void settle();
    void forget();

    // The held bytes at `offset` (within one window): false when that window is not held.
    bool read(uint32_t offset, std::span<uint8_t> out, size_t& got) const;
    // Keeps a window as read from the file (`valid` bytes of it, fewer at the file's end).
    void keep_read(uint32_t window, std::span<const uint8_t> bytes, size_t valid);
    // After a write the file has taken: the windows, the map chain and the folder index follow
    // it, and the length when the write went past the end.
    void keep_written(uint32_t offset, std::span<const uint8_t> in);

    MapKnowledge map;
    FolderIndex folders;
    bool size_known = false;
    uint32_t size = 0;
    // DOS found no store file on the drive.
    bool absent = false;

private:
    explicit HeldStoreFile(uint8_t drive) : m_drive(drive) {}

    uint8_t m_drive;
    uint64_t m_stamp = 0;
    std::vector<int32_t> m_slot;  // by window: where its bytes are held, or -1
    std::vector<uint8_t> m_bytes;
    std::vector<uint32_t> m_valid;
};

class DosBlockFile final : public BlockFile {
public:
    // With Keep::MapChain the file keeps what the allocator reads of the map chain (block_file.h),
    // for the length of one call that has the file open: nothing else may write the file
    // meanwhile, or forget() must follow (after a message box, when other programs may have run).
    enum class Keep { Nothing, MapChain };
    explicit DosBlockFile(HFILE handle, Keep keep = Keep::Nothing) : m_handle(handle), m_keep(keep) {}
    // Reads and writes through what the library keeps of the file (null: as Keep::MapChain).
    DosBlockFile(HFILE handle, HeldStoreFile* held) : m_handle(handle), m_keep(Keep::MapChain), m_held(held) {}

    Result<size_t> read(uint16_t block, std::span<uint8_t> out) override;
    // Fails with WriteFault when DOS refuses, DiskFull when it writes fewer bytes than asked.
    // A write that grows the file is committed (INT 21h 68h) before it counts as done: DOS
    // records a file's new length on the disk only then, and what the store writes next may
    // point into the new blocks.
    Result<void> write(uint16_t block, std::span<const uint8_t> in) override;
    Result<uint32_t> size() override;
    MapKnowledge* map_knowledge() override;
    FolderIndex* folder_index() override { return m_held ? &m_held->folders : nullptr; }
    // Drops what the file keeps: the next accesses read the file again.
    void forget();
    // Whether a write through this object reached the file.
    bool wrote() const { return m_wrote; }

private:
    Result<size_t> read_direct(uint16_t block, std::span<uint8_t> out);

    HFILE m_handle;
    Keep m_keep;
    HeldStoreFile* m_held = nullptr;
    MapKnowledge m_map;
    uint32_t m_size = 0;
    bool m_size_known = false;
    bool m_wrote = false;
};

// Closes a DOS handle (INT 21h 3Eh).
void close_dos_handle(HFILE handle);

}  // namespace lv::infostore
