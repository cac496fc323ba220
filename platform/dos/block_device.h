#pragma once
// Storage under the FAT driver: whole sectors by number. Image files, memory images and the
// tests' fault-injecting device implement it; the driver and INT 25h/26h see nothing else.
#include "platform/result.h"

#include <cstdint>
#include <filesystem>
#include <memory>
#include <span>
#include <vector>

namespace lv::dos {

class BlockDevice {
public:
    virtual ~BlockDevice() = default;
    virtual uint16_t sector_size() const { return 512; }
    virtual uint32_t sector_count() const = 0;
    // Reads sector `sector` into `out` (exactly sector_size() bytes). SectorNotFound past the
    // end; a device's own failure as ReadFault or NotReady.
    virtual Result<void> read(uint32_t sector, std::span<uint8_t> out) = 0;
    // Writes one sector; SectorNotFound past the end, WriteProtect, WriteFault.
    virtual Result<void> write(uint32_t sector, std::span<const uint8_t> in) = 0;
    virtual Result<void> flush() { return {}; }
    virtual bool write_protected() const { return false; }
    // `count` consecutive sectors from `first` (out/in hold count * sector_size() bytes): a
    // request of one part (read_parts, write_parts).
    Result<void> read_run(uint32_t first, uint32_t count, std::span<uint8_t> out);
    Result<void> write_run(uint32_t first, uint32_t count, std::span<const uint8_t> in);
    // `count` consecutive sectors from `first` into `parts` one after another (their sizes add
    // up to count * sector_size()): a run whose first or last sector is only partly wanted goes
    // in the same request as the rest. The plain version goes sector by sector.
    virtual Result<void> read_parts(uint32_t first, uint32_t count, std::span<const std::span<uint8_t>> parts);
    // Writes `count` consecutive sectors from `first` out of `parts` one after another (their
    // sizes add up to count * sector_size()), in one request on image files.
    virtual Result<void> write_parts(uint32_t first, uint32_t count, std::span<const std::span<const uint8_t>> parts);
};

// A disk image held in memory (tests, the formatter's scratch).
class MemoryDevice final : public BlockDevice {
public:
    explicit MemoryDevice(std::vector<uint8_t> bytes, uint16_t sector_size = 512);
    uint16_t sector_size() const override { return m_sector_size; }
    uint32_t sector_count() const override { return static_cast<uint32_t>(m_bytes.size() / m_sector_size); }
    Result<void> read(uint32_t sector, std::span<uint8_t> out) override;
    Result<void> write(uint32_t sector, std::span<const uint8_t> in) override;
    std::vector<uint8_t>& bytes() { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
    uint16_t m_sector_size;
};

// A disk image file on the host; a trailing partial sector is not part of the device.
class ImageFileDevice final : public BlockDevice {
public:
    enum class Mode { ReadWrite, ReadOnly };
    // NotReady... FileNotFound when the image cannot be opened.
    static Result<std::shared_ptr<ImageFileDevice>> open(const std::filesystem::path& path,
                                                         Mode mode = Mode::ReadWrite);
    ~ImageFileDevice() override;
    uint32_t sector_count() const override { return m_sectors; }
    Result<void> read(uint32_t sector, std::span<uint8_t> out) override;
    Result<void> write(uint32_t sector, std::span<const uint8_t> in) override;
    Result<void> flush() override;
    bool write_protected() const override { return m_read_only; }
    Result<void> read_parts(uint32_t first, uint32_t count, std::span<const std::span<uint8_t>> parts) override;
    Result<void> write_parts(uint32_t first, uint32_t count, std::span<const std::span<const uint8_t>> parts) override;

private:
    ImageFileDevice(int fd, uint32_t sectors, bool read_only) : m_fd(fd), m_sectors(sectors), m_read_only(read_only) {}
    int m_fd;
    uint32_t m_sectors;
    bool m_read_only;
};

// A window of `count` sectors of another device starting at `first` (a partition of a disk).
class OffsetDevice final : public BlockDevice {
public:
    OffsetDevice(std::shared_ptr<BlockDevice> inner, uint32_t first, uint32_t count)
        : m_inner(std::move(inner)), m_first(first), m_count(count) {}
    uint16_t sector_size() const override { return m_inner->sector_size(); }
    uint32_t sector_count() const override { return m_count; }
    Result<void> read(uint32_t sector, std::span<uint8_t> out) override {
        if (sector >= m_count)
            return Error(DosError::SectorNotFound);
        return m_inner->read(m_first + sector, out);
    }
    Result<void> write(uint32_t sector, std::span<const uint8_t> in) override {
        if (sector >= m_count)
            return Error(DosError::SectorNotFound);
        return m_inner->write(m_first + sector, in);
    }
    Result<void> read_parts(uint32_t first, uint32_t count, std::span<const std::span<uint8_t>> parts) override {
        if (first >= m_count || count > m_count - first)
            return Error(DosError::SectorNotFound);
        return m_inner->read_parts(m_first + first, count, parts);
    }
    Result<void> write_parts(uint32_t first, uint32_t count, std::span<const std::span<const uint8_t>> parts) override {
        if (first >= m_count || count > m_count - first)
            return Error(DosError::SectorNotFound);
        return m_inner->write_parts(m_first + first, count, parts);
    }
    Result<void> flush() override { return m_inner->flush(); }
    bool write_protected() const override { return m_inner->write_protected(); }
    uint32_t first() const { return m_first; }

private:
    std::shared_ptr<BlockDevice> m_inner;
    uint32_t m_first;
    uint32_t m_count;
};

// Wraps a device and fails or cuts off its writes on cue: with Fault::Fail the n-th sector
// write (1-based) fails with WriteFault and later writes pass; with Fault::CutOff the n-th and
// every later write is lost and fails, as when power goes. Reads always pass.
class FaultyDevice final : public BlockDevice {
public:
    enum class Fault { Fail, CutOff };
    FaultyDevice(std::shared_ptr<BlockDevice> inner, Fault fault, uint32_t nth_write)
        : m_inner(std::move(inner)), m_fault(fault), m_nth(nth_write) {}
    uint16_t sector_size() const override { return m_inner->sector_size(); }
    uint32_t sector_count() const override { return m_inner->sector_count(); }
    Result<void> read(uint32_t sector, std::span<uint8_t> out) override { return m_inner->read(sector, out); }
    Result<void> write(uint32_t sector, std::span<const uint8_t> in) override;
    Result<void> flush() override { return m_inner->flush(); }
    // How many writes were asked for so far; a pass that asked fewer than n saw no fault.
    uint32_t writes() const { return m_writes; }
    bool fault_hit() const { return m_writes >= m_nth; }

private:
    std::shared_ptr<BlockDevice> m_inner;
    Fault m_fault;
    uint32_t m_nth;
    uint32_t m_writes = 0;
};

}  // namespace lv::dos
