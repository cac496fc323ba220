// Block access to DISKINFO.LV through a DOS handle.
#include "infostore/dos_block_file.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <memory>

#include "disk/dos_primitives.h"
#include "infostore/info_file.h"
#include "infostore/store_layout.h"
#include "platform/dos/int21.h"
#include "platform/dos/registers.h"

namespace lv::infostore {

// Answers block reads of a drive's store file from memory where it can and through the DOS handle
// otherwise. A read that fits in one window is taken from the held windows, loading the whole
// window first if needed; a write goes to DOS, is committed if it grew the file, and is then
// patched into the held state. One HeldStoreFile per drive outlives the calls and is shared by
// them, so its stamp is compared each time it is fetched here.
HeldStoreFile* HeldStoreFile::for_drive(uint8_t drive) {
    static std::vector<std::unique_ptr<HeldStoreFile>> drives;
    uint64_t stamp = dos::medium_stamp(drive);
    if (stamp == 0)
        return nullptr;
    if (drives.size() <= drive)
        drives.resize(drive + 1u);
    if (!drives[drive])
        drives[drive].reset(new HeldStoreFile(drive));
    HeldStoreFile* held = drives[drive].get();
    if (held->m_stamp != stamp) {
        held->forget();
        held->m_stamp = stamp;
    }
    return held;
}

void HeldStoreFile::settle() { m_stamp = dos::medium_stamp(m_drive); }

// The stamp and `size` keep their old values: for_drive sets the stamp itself, and size_known
// guards the length.
void HeldStoreFile::forget() {
    m_slot.clear();
    m_bytes.clear();
    m_valid.clear();
    map.forget();
    folders.forget();
    size_known = false;
    absent = false;
}

bool HeldStoreFile::read(uint32_t offset, std::span<uint8_t> out, size_t& got) const {
    const uint32_t window = offset / WINDOW_BYTES;
    if (window >= m_slot.size() || m_slot[window] < 0)
        return false;
    const size_t at = offset % WINDOW_BYTES, slot = static_cast<size_t>(m_slot[window]), valid = m_valid[slot];
    // The test keeps the unsigned subtraction from wrapping. With 700 valid bytes, a 256-byte read
    // at 512 gets 188, and one at 768 gets 0 yet still counts as held: it lies past the file's
    // end.
    got = valid > at ? std::min(out.size(), valid - at) : 0;
    std::memcpy(out.data(), m_bytes.data() + slot * WINDOW_BYTES + at, got);
    return true;
}

void HeldStoreFile::keep_read(uint32_t window, std::span<const uint8_t> bytes, size_t valid) {
    // Slots are only ever appended, so a dropped window's bytes stay until this clears everything
    // at once.
    if (m_bytes.size() + WINDOW_BYTES > MAX_HELD_BYTES) {
        m_slot.clear();
        m_bytes.clear();
        m_valid.clear();
    }
    if (m_slot.size() <= window)
        m_slot.resize(window + 1u, -1);
    // Taken before the push below, this is the index the new window is about to get; m_bytes and
    // m_valid must grow together.
    m_slot[window] = static_cast<int32_t>(m_valid.size());
    m_bytes.insert(m_bytes.end(), bytes.begin(), bytes.begin() + WINDOW_BYTES);
    m_valid.push_back(static_cast<uint32_t>(valid));
}

void HeldStoreFile::keep_written(uint32_t offset, std::span<const uint8_t> in) {
    const uint32_t end = offset + static_cast<uint32_t>(in.size());
    if (size_known && end > size) {
        // Windows that ended at the old end do so no more: they are read again.
        for (uint32_t window = size / WINDOW_BYTES; window < m_slot.size(); ++window)
            if (m_slot[window] >= 0 && m_valid[static_cast<size_t>(m_slot[window])] < WINDOW_BYTES)
                m_slot[window] = -1;
        size = end;
    }
    for (uint32_t window = offset / WINDOW_BYTES; window < m_slot.size() && window * WINDOW_BYTES < end; ++window) {
        if (m_slot[window] < 0)
            continue;
        const size_t slot = static_cast<size_t>(m_slot[window]);
        const uint32_t start = window * static_cast<uint32_t>(WINDOW_BYTES);
        // For a window at 1024 with 100 valid bytes, a write at 1124 joins on, while one at 1536
        // leaves bytes between that are not known here.
        if (offset > start + m_valid[slot]) {
            m_slot[window] = -1;  // the file filled a gap before the write
            continue;
        }
        // Clips the write to this window: bytes 1536 to 2560 put 512 bytes in window 1 and the
        // other 512 in window 2.
        const uint32_t from = std::max(offset, start), to = std::min<uint32_t>(end, start + WINDOW_BYTES);
        std::memcpy(m_bytes.data() + slot * WINDOW_BYTES + (from - start), in.data() + (from - offset), to - from);
        m_valid[slot] = std::max<uint32_t>(m_valid[slot], to - start);
    }
    map.keep_written(static_cast<uint16_t>(offset / BLOCK_SIZE), in);
    folders.keep_written(static_cast<uint16_t>(offset / BLOCK_SIZE), in.size());
}

Result<size_t> DosBlockFile::read_direct(uint16_t block, std::span<uint8_t> out) {
    WORD got = LVINFOWRITEREAD(m_handle, INFO_READ, block, out.data(), static_cast<WORD>(out.size()));
    if (got == LV_IO_FAILED)
        return Error(DosError::ReadFault);
    return static_cast<size_t>(got);
}

Result<size_t> DosBlockFile::read(uint16_t block, std::span<uint8_t> out) {
    constexpr uint32_t WINDOW = HeldStoreFile::WINDOW_BYTES;
    const uint32_t offset = static_cast<uint32_t>(block) * BLOCK_SIZE;
    // The last byte decides: 512 bytes at offset 512 end at 1023 and stay in window 0, but 1024
    // bytes end at 1535 and go directly to the file.
    if (!m_held || out.empty() || (offset + out.size() - 1) / WINDOW != offset / WINDOW)
        return read_direct(block, out);
    size_t got = 0;
    if (m_held->read(offset, out, got))
        return got;
    std::array<uint8_t, WINDOW> window{};
    auto read = read_direct(static_cast<uint16_t>(offset / WINDOW * (WINDOW / BLOCK_SIZE)), window);
    if (!read)
        return read;
    m_held->keep_read(offset / WINDOW, window, *read);
    (void)m_held->read(offset, out, got);
    return got;
}

Result<void> DosBlockFile::write(uint16_t block, std::span<const uint8_t> in) {
    // The old length must be known before the transfer; asked for afterwards, it would already
    // include the growth and the commit would be skipped.
    if (!m_size_known) {
        auto length = size();
        if (!length)
            return Error(length.error());
    }
    WORD put = LVINFOWRITEREAD(m_handle, INFO_WRITE, block, const_cast<uint8_t*>(in.data()),
                               static_cast<WORD>(in.size()));
    // Set before the result is checked, because a failed write may also have changed the disk and
    // OpenStore must then take a new stamp.
    m_wrote = true;
    if (put == LV_IO_FAILED || put != in.size()) {
        forget();  // part of it may have reached the file
        return Error(put == LV_IO_FAILED ? DosError::WriteFault : DosError::DiskFull);
    }
    uint32_t end = static_cast<uint32_t>(block) * BLOCK_SIZE + static_cast<uint32_t>(in.size());
    if (end > m_size) {
        dos::Regs r;
        r.ax = static_cast<uint16_t>(dos::DOS_COMMIT << 8);
        r.bx = static_cast<uint16_t>(m_handle);
        dos::int21(r);
        // m_size still has the old length here, so repeating the write tries the commit again.
        if (r.carry) {
            forget();
            return Error(static_cast<DosError>(r.ax));
        }
        m_size = end;
    }
    m_map.keep_written(block, in);
    if (m_held) {
        m_held->keep_written(static_cast<uint32_t>(block) * BLOCK_SIZE, in);
        // Without a new stamp, this write itself would make the next for_drive empty what is held.
        m_held->settle();
    }
    return {};
}

Result<uint32_t> DosBlockFile::size() {
    if (m_held && m_held->size_known) {
        m_size = m_held->size;
        m_size_known = true;
        return m_size;
    }
    // Moving the file pointer does no harm, since LVINFOWRITEREAD seeks before each transfer.
    dos::Regs r;
    r.ax = static_cast<uint16_t>((dos::DOS_SEEK << 8) | 2);  // to the end
    r.bx = static_cast<uint16_t>(m_handle);
    dos::int21(r);
    if (r.carry)
        return Error(static_cast<DosError>(r.ax));
    // DOS returns the position in DX:AX: DX 1 and AX 512 make 66048.
    m_size = (static_cast<uint32_t>(r.dx) << 16) | r.ax;
    m_size_known = true;
    if (m_held) {
        m_held->size = m_size;
        m_held->size_known = true;
    }
    return m_size;
}

MapKnowledge* DosBlockFile::map_knowledge() {
    if (m_held)
        return &m_held->map;
    return m_keep == Keep::MapChain ? &m_map : nullptr;
}

void DosBlockFile::forget() {
    m_map.forget();
    if (m_held)
        m_held->forget();
}

void close_dos_handle(HFILE handle) {
    dos::Regs r;
    r.ax = static_cast<uint16_t>(dos::DOS_CLOSE << 8);
    r.bx = static_cast<uint16_t>(handle);
    dos::int21(r);
}

}  // namespace lv::infostore
