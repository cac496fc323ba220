/*
 * Moves whole sectors between callers' buffers and the storage behind the FAT driver. A run
 * becomes a request of one part, and a request of parts reaches the device either sector by sector
 * through the virtual read and write, or, for image files, as one vectored transfer that resumes
 * after a short count. Both paths take the direction from whether the byte type is const. Range
 * and size errors come back as SectorNotFound, and a failed multi-sector request may already have
 * moved its earlier sectors.
 */
#include "platform/dos/block_device.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <unistd.h>
#include <algorithm>
#include <cstring>
#include <iterator>
#include <type_traits>

namespace lv::dos {

Result<void> BlockDevice::read_run(uint32_t first, uint32_t count, std::span<uint8_t> out) {
    const size_t bytes = static_cast<size_t>(count) * sector_size();
    if (out.size() < bytes)
        return Error(DosError::SectorNotFound);
    // Trimmed to the exact length because the image file version refuses parts whose sizes do not
    // add up to the request; a caller's larger buffer is thus accepted and its tail left alone.
    const std::span<uint8_t> parts[] = {out.first(bytes)};
    return read_parts(first, count, parts);
}

Result<void> BlockDevice::write_run(uint32_t first, uint32_t count, std::span<const uint8_t> in) {
    const size_t bytes = static_cast<size_t>(count) * sector_size();
    if (in.size() < bytes)
        return Error(DosError::SectorNotFound);
    const std::span<const uint8_t> parts[] = {in.first(bytes)};
    return write_parts(first, count, parts);
}

namespace {

// Moves `count` sectors between the device and `parts` sector by sector through `one` (which
// reads or writes one sector at a sector-sized span); a sector that spans parts goes through a
// scratch sector.
template <typename Byte, typename One>
Result<void> sector_by_sector(uint32_t first, uint32_t count, size_t bps, std::span<const std::span<Byte>> parts,
                              One&& one) {
    // Read callers pass uint8_t and write callers const uint8_t, so the element type alone selects
    // which copy loop below is compiled.
    constexpr bool reading = !std::is_const_v<Byte>;
    std::vector<uint8_t> sector;  // made when a sector spans parts
    size_t part = 0, at = 0;      // where the next byte is
    auto next_part = [&] {
        // A loop rather than a single step, so that empty parts are skipped as well as used-up
        // ones.
        while (part < parts.size() && at == parts[part].size()) {
            ++part;
            at = 0;
        }
        return part < parts.size();
    };
    for (uint32_t i = 0; i < count; ++i) {
        if (!next_part())
            return Error(DosError::SectorNotFound);
        // With 512-byte sectors and parts of 100 and 924 bytes, sector 0 takes the scratch path
        // (100 + 412 bytes); sector 1 then finds 924 - 412 = 512 bytes left and moves directly.
        if (parts[part].size() - at >= bps) {
            auto done = one(first + i, parts[part].subspan(at, bps));
            if (!done)
                return done;
            at += bps;
            continue;
        }
        sector.resize(bps);
        // A write gathers the complete sector before the device sees it, so parts that run out
        // early never cause a half-filled sector to be written.
        if constexpr (!reading) {
            for (size_t taken = 0; taken < bps;) {
                if (!next_part())
                    return Error(DosError::SectorNotFound);
                size_t piece = std::min(bps - taken, parts[part].size() - at);
                std::memcpy(sector.data() + taken, parts[part].data() + at, piece);
                taken += piece;
                at += piece;
            }
        }
        auto done = one(first + i, std::span<Byte>(sector));
        if (!done)
            return done;
        // A read scatters only after the device succeeded; on failure the parts keep their old
        // bytes for this sector.
        if constexpr (reading) {
            for (size_t taken = 0; taken < bps;) {
                if (!next_part())
                    return Error(DosError::SectorNotFound);
                size_t piece = std::min(bps - taken, parts[part].size() - at);
                std::memcpy(parts[part].data() + at, sector.data() + taken, piece);
                taken += piece;
                at += piece;
            }
        }
    }
    return {};
}

}  // namespace

Result<void> BlockDevice::read_parts(uint32_t first, uint32_t count, std::span<const std::span<uint8_t>> parts) {
    return sector_by_sector(first, count, sector_size(), parts,
                            [this](uint32_t s, std::span<uint8_t> out) { return read(s, out); });
}

Result<void> BlockDevice::write_parts(uint32_t first, uint32_t count, std::span<const std::span<const uint8_t>> parts) {
    return sector_by_sector(first, count, sector_size(), parts,
                            [this](uint32_t s, std::span<const uint8_t> in) { return write(s, in); });
}

MemoryDevice::MemoryDevice(std::vector<uint8_t> bytes, uint16_t sector_size)
    : m_bytes(std::move(bytes)), m_sector_size(sector_size) {}

Result<void> MemoryDevice::read(uint32_t sector, std::span<uint8_t> out) {
    // A longer buffer is allowed, but only one sector's worth of it is used. The offset below is
    // widened to size_t before multiplying, so it is not computed in 32 bits.
    if (sector >= sector_count() || out.size() < m_sector_size)
        return Error(DosError::SectorNotFound);
    std::memcpy(out.data(), m_bytes.data() + static_cast<size_t>(sector) * m_sector_size, m_sector_size);
    return {};
}

Result<void> MemoryDevice::write(uint32_t sector, std::span<const uint8_t> in) {
    if (sector >= sector_count() || in.size() < m_sector_size)
        return Error(DosError::SectorNotFound);
    std::memcpy(m_bytes.data() + static_cast<size_t>(sector) * m_sector_size, in.data(), m_sector_size);
    return {};
}

Result<std::shared_ptr<ImageFileDevice>> ImageFileDevice::open(const std::filesystem::path& path, Mode mode) {
    bool read_only = mode == Mode::ReadOnly;
    int fd = ::open(path.c_str(), (read_only ? O_RDONLY : O_RDWR) | O_CLOEXEC);
    // An image that cannot be opened for writing is still served for reading; write_protected()
    // then reports true even though ReadWrite was asked for.
    if (fd < 0 && !read_only) {
        fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
        read_only = true;
    }
    if (fd < 0)
        return Error(DosError::FileNotFound);
    struct stat st {};
    // Directories, pipes and device nodes are refused. The descriptor is closed by hand here
    // because no object owns it yet.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return Error(DosError::FileNotFound);
    }
    // Rounds down: an image of 1300 bytes has 2 sectors, and its last 276 bytes are unreachable.
    // The cap keeps the count within the 32-bit sector number.
    uint64_t sectors = static_cast<uint64_t>(st.st_size) / 512;
    if (sectors > 0xFFFFFFFFull)
        sectors = 0xFFFFFFFFull;
    // The constructor is private, which rules out make_shared. From here the device owns the
    // descriptor and closes it in its destructor.
    return std::shared_ptr<ImageFileDevice>(new ImageFileDevice(fd, static_cast<uint32_t>(sectors), read_only));
}

ImageFileDevice::~ImageFileDevice() { ::close(m_fd); }

Result<void> ImageFileDevice::read(uint32_t sector, std::span<uint8_t> out) {
    if (sector >= m_sectors || out.size() < 512)
        return Error(DosError::SectorNotFound);
    // Positioned I/O leaves the descriptor's file offset alone, so calls do not depend on one
    // another's order.
    ssize_t n = ::pread(m_fd, out.data(), 512, static_cast<off_t>(sector) * 512);
    if (n != 512)
        return Error(DosError::ReadFault);
    return {};
}

Result<void> ImageFileDevice::write(uint32_t sector, std::span<const uint8_t> in) {
    if (sector >= m_sectors || in.size() < 512)
        return Error(DosError::SectorNotFound);
    if (m_read_only)
        return Error(DosError::WriteProtect);
    ssize_t n = ::pwrite(m_fd, in.data(), 512, static_cast<off_t>(sector) * 512);
    if (n != 512)
        return Error(DosError::WriteFault);
    return {};
}

// Writes go straight to the host file, so this object holds nothing back; the host is not asked to
// sync.
Result<void> ImageFileDevice::flush() { return {}; }

namespace {

// One preadv or pwritev of `parts` at `offset` (`bytes` in all), going on after a short one.
template <typename Byte, typename Call>
bool move_parts(std::span<const std::span<Byte>> parts, size_t bytes, off_t offset, Call&& call) {
    // A few parts (the usual case) need no allocation.
    iovec few[4];
    std::vector<iovec> many;
    iovec* pieces = few;
    if (parts.size() > std::size(few)) {
        many.resize(parts.size());
        pieces = many.data();
    }
    size_t count = 0;
    // iovec has no const form; the cast is sound for writes because pwritev only reads from the
    // pieces.
    for (const auto& p : parts)
        if (!p.empty())
            pieces[count++] = iovec{const_cast<uint8_t*>(p.data()), p.size()};
    size_t done = 0, next = 0;
    while (done < bytes) {
        ssize_t n = call(pieces + next, static_cast<int>(count - next), offset + static_cast<off_t>(done));
        // Zero, such as end of file on a read, counts as failure too; otherwise the loop would
        // never end.
        if (n <= 0)
            return false;
        done += static_cast<size_t>(n);
        // Past what moved: whole pieces are done, a piece cut short goes on where it stopped.
        for (size_t got = static_cast<size_t>(n); got > 0;) {
            // With pieces of 100 and 924 bytes and 612 moved, the first is finished and the second
            // advances by 512, leaving 412 for the next call at offset + 612.
            size_t take = std::min(got, pieces[next].iov_len);
            pieces[next].iov_base = static_cast<uint8_t*>(pieces[next].iov_base) + take;
            pieces[next].iov_len -= take;
            got -= take;
            if (pieces[next].iov_len == 0)
                ++next;
        }
    }
    return true;
}

template <typename Byte>
bool parts_fit(std::span<const std::span<Byte>> parts, size_t bytes) {
    size_t total = 0;
    for (const auto& p : parts)
        total += p.size();
    // The system call takes at most IOV_MAX pieces; empty parts count towards the limit here
    // although they are dropped later.
    return total == bytes && parts.size() <= IOV_MAX;
}

// The parts of `count` sectors from `first` of an image file of `sectors` sectors, moved in
// one preadv (reading) or pwritev.
template <typename Byte>
Result<void> image_parts(int fd, uint32_t sectors, uint32_t first, uint32_t count,
                         std::span<const std::span<Byte>> parts) {
    constexpr bool reading = !std::is_const_v<Byte>;
    size_t bytes = static_cast<size_t>(count) * 512;
    // Added in 64 bits, since a 32-bit sum could wrap: 0xFFFFFFFF + 2 would give 1 and pass the
    // check.
    if (static_cast<uint64_t>(first) + count > sectors || !parts_fit(parts, bytes))
        return Error(DosError::SectorNotFound);
    bool done = move_parts(parts, bytes, static_cast<off_t>(first) * 512, [fd](const iovec* v, int n, off_t at) {
        return reading ? ::preadv(fd, v, n, at) : ::pwritev(fd, v, n, at);
    });
    if (!done)
        return Error(reading ? DosError::ReadFault : DosError::WriteFault);
    return {};
}

}  // namespace

Result<void> ImageFileDevice::read_parts(uint32_t first, uint32_t count, std::span<const std::span<uint8_t>> parts) {
    return image_parts(m_fd, m_sectors, first, count, parts);
}

Result<void> ImageFileDevice::write_parts(uint32_t first, uint32_t count,
                                          std::span<const std::span<const uint8_t>> parts) {
    // Checked before the range, so a protected image answers WriteProtect even for sectors past
    // its end, unlike the single-sector write.
    if (m_read_only)
        return Error(DosError::WriteProtect);
    return image_parts(m_fd, m_sectors, first, count, parts);
}

Result<void> FaultyDevice::write(uint32_t sector, std::span<const uint8_t> in) {
    // Multi-sector writes are counted per sector too, because this class keeps the base
    // write_parts, which calls write for each one. With m_nth 3, a run of four sectors stores two,
    // fails on the third and never tries the fourth.
    ++m_writes;
    if (m_writes == m_nth || (m_fault == Fault::CutOff && m_writes > m_nth))
        return Error(DosError::WriteFault);
    return m_inner->write(sector, in);
}

}  // namespace lv::dos
