// Block access to DISKINFO.LV through a DOS handle.
#include "infostore/dos_block_file.h"

#include "disk/dos_primitives.h"
#include "infostore/info_file.h"
#include "infostore/store_layout.h"
#include "platform/dos/int21.h"
#include "platform/dos/registers.h"

namespace lv::infostore {

Result<size_t> DosBlockFile::read(uint16_t block, std::span<uint8_t> out) {
    WORD got = LVINFOWRITEREAD(m_handle, INFO_READ, block, out.data(), static_cast<WORD>(out.size()));
    if (got == LV_IO_FAILED)
        return Error(DosError::ReadFault);
    return static_cast<size_t>(got);
}

Result<void> DosBlockFile::write(uint16_t block, std::span<const uint8_t> in) {
    if (!m_size_known) {
        auto length = size();
        if (!length)
            return Error(length.error());
    }
    WORD put = LVINFOWRITEREAD(m_handle, INFO_WRITE, block, const_cast<uint8_t*>(in.data()),
                               static_cast<WORD>(in.size()));
    if (put == LV_IO_FAILED || put != in.size()) {
        m_map.forget();  // part of it may have reached the file
        return Error(put == LV_IO_FAILED ? DosError::WriteFault : DosError::DiskFull);
    }
    uint32_t end = static_cast<uint32_t>(block) * BLOCK_SIZE + static_cast<uint32_t>(in.size());
    if (end > m_size) {
        dos::Regs r;
        r.ax = static_cast<uint16_t>(dos::DOS_COMMIT << 8);
        r.bx = static_cast<uint16_t>(m_handle);
        dos::int21(r);
        if (r.carry) {
            m_map.forget();
            return Error(static_cast<DosError>(r.ax));
        }
        m_size = end;
    }
    m_map.keep_written(block, in);
    return {};
}

Result<uint32_t> DosBlockFile::size() {
    dos::Regs r;
    r.ax = static_cast<uint16_t>((dos::DOS_SEEK << 8) | 2);  // to the end
    r.bx = static_cast<uint16_t>(m_handle);
    dos::int21(r);
    if (r.carry)
        return Error(static_cast<DosError>(r.ax));
    m_size = (static_cast<uint32_t>(r.dx) << 16) | r.ax;
    m_size_known = true;
    return m_size;
}

void close_dos_handle(HFILE handle) {
    dos::Regs r;
    r.ax = static_cast<uint16_t>(dos::DOS_CLOSE << 8);
    r.bx = static_cast<uint16_t>(handle);
    dos::int21(r);
}

}  // namespace lv::infostore
