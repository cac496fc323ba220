#pragma once
// DISKINFO.LV through an open DOS handle: each block access seeks (INT 21h 42h) and transfers
// with LVREAD or LVWRITE, as LVINFOWRITEREAD does; the length comes from a seek to the end.
#include "infostore/block_file.h"
#include "platform/kernel/open_file.h"

namespace lv::infostore {

class DosBlockFile final : public BlockFile {
public:
    explicit DosBlockFile(HFILE handle) : m_handle(handle) {}

    Result<size_t> read(uint16_t block, std::span<uint8_t> out) override;
    // Fails with WriteFault when DOS refuses, DiskFull when it writes fewer bytes than asked.
    // A write that grows the file is committed (INT 21h 68h) before it counts as done: DOS
    // records a file's new length on the disk only then, and what the store writes next may
    // point into the new blocks.
    Result<void> write(uint16_t block, std::span<const uint8_t> in) override;
    Result<uint32_t> size() override;

private:
    HFILE m_handle;
    uint32_t m_size = 0;
    bool m_size_known = false;
};

// Closes a DOS handle (INT 21h 3Eh).
void close_dos_handle(HFILE handle);

}  // namespace lv::infostore
