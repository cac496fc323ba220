#pragma once
// DISKINFO.LV through an open DOS handle: each block access seeks (INT 21h 42h) and transfers
// with LVREAD or LVWRITE, as LVINFOWRITEREAD does; the length comes from a seek to the end.
#include "infostore/block_file.h"
#include "platform/kernel/open_file.h"

namespace lv::infostore {

class DosBlockFile final : public BlockFile {
public:
    // With Keep::MapChain the file keeps what the allocator reads of the map chain (block_file.h),
    // for the length of one call that has the file open: nothing else may write the file
    // meanwhile, or forget() must follow (after a message box, when other programs may have run).
    enum class Keep { Nothing, MapChain };
    explicit DosBlockFile(HFILE handle, Keep keep = Keep::Nothing) : m_handle(handle), m_keep(keep) {}

    Result<size_t> read(uint16_t block, std::span<uint8_t> out) override;
    // Fails with WriteFault when DOS refuses, DiskFull when it writes fewer bytes than asked.
    // A write that grows the file is committed (INT 21h 68h) before it counts as done: DOS
    // records a file's new length on the disk only then, and what the store writes next may
    // point into the new blocks.
    Result<void> write(uint16_t block, std::span<const uint8_t> in) override;
    Result<uint32_t> size() override;
    MapKnowledge* map_knowledge() override { return m_keep == Keep::MapChain ? &m_map : nullptr; }
    // Drops what the file keeps: the next walk reads the chain again.
    void forget() { m_map.forget(); }

private:
    HFILE m_handle;
    Keep m_keep;
    MapKnowledge m_map;
    uint32_t m_size = 0;
    bool m_size_known = false;
};

// Closes a DOS handle (INT 21h 3Eh).
void close_dos_handle(HFILE handle);

}  // namespace lv::infostore
