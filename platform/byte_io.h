#pragma once
// Bounds-checked little-endian access to on-disk and in-resource records. Every record is
// read and written field by field through these; a read or write past the end sets a
// failure that the caller checks once with ok(), and yields zero instead of touching memory.
#include <cstdint>
#include <cstring>
#include <span>
#include <string>
#include <vector>

namespace lv {

class ByteReader {
public:
    explicit ByteReader(std::span<const uint8_t> bytes) : m_bytes(bytes) {}

    uint8_t u8(size_t offset) {
        if (!fits(offset, 1))
            return 0;
        return m_bytes[offset];
    }
    uint16_t u16le(size_t offset) {
        if (!fits(offset, 2))
            return 0;
        return static_cast<uint16_t>(m_bytes[offset] | (m_bytes[offset + 1] << 8));
    }
    uint32_t u32le(size_t offset) {
        if (!fits(offset, 4))
            return 0;
        return static_cast<uint32_t>(m_bytes[offset]) | (static_cast<uint32_t>(m_bytes[offset + 1]) << 8) |
               (static_cast<uint32_t>(m_bytes[offset + 2]) << 16) | (static_cast<uint32_t>(m_bytes[offset + 3]) << 24);
    }
    // Copies `count` bytes at `offset` into `out`; on failure `out` is zero-filled.
    void bytes(size_t offset, std::span<uint8_t> out) {
        if (out.empty())
            return;
        if (!fits(offset, out.size())) {
            std::memset(out.data(), 0, out.size());
            return;
        }
        std::memcpy(out.data(), m_bytes.data() + offset, out.size());
    }
    // A zero-terminated string of at most `max` bytes starting at `offset`; fails when no
    // terminator lies within bounds.
    std::string cstring(size_t offset, size_t max) {
        for (size_t i = 0; i < max; ++i) {
            if (!fits(offset + i, 1))
                return {};
            if (m_bytes[offset + i] == 0)
                return std::string(reinterpret_cast<const char*>(m_bytes.data() + offset), i);
        }
        m_ok = false;
        return {};
    }
    std::span<const uint8_t> sub(size_t offset, size_t count) {
        if (!fits(offset, count))
            return {};
        return m_bytes.subspan(offset, count);
    }

    bool ok() const { return m_ok; }
    size_t size() const { return m_bytes.size(); }

private:
    bool fits(size_t offset, size_t count) {
        if (offset > m_bytes.size() || count > m_bytes.size() - offset) {
            m_ok = false;
            return false;
        }
        return true;
    }
    std::span<const uint8_t> m_bytes;
    bool m_ok = true;
};

class ByteWriter {
public:
    explicit ByteWriter(std::span<uint8_t> bytes) : m_bytes(bytes) {}

    void u8(size_t offset, uint8_t v) {
        if (fits(offset, 1))
            m_bytes[offset] = v;
    }
    void u16le(size_t offset, uint16_t v) {
        if (!fits(offset, 2))
            return;
        m_bytes[offset] = static_cast<uint8_t>(v);
        m_bytes[offset + 1] = static_cast<uint8_t>(v >> 8);
    }
    void u32le(size_t offset, uint32_t v) {
        if (!fits(offset, 4))
            return;
        for (int i = 0; i < 4; ++i)
            m_bytes[offset + i] = static_cast<uint8_t>(v >> (8 * i));
    }
    void bytes(size_t offset, std::span<const uint8_t> in) {
        if (!in.empty() && fits(offset, in.size()))
            std::memcpy(m_bytes.data() + offset, in.data(), in.size());
    }

    bool ok() const { return m_ok; }

private:
    bool fits(size_t offset, size_t count) {
        if (offset > m_bytes.size() || count > m_bytes.size() - offset) {
            m_ok = false;
            return false;
        }
        return true;
    }
    std::span<uint8_t> m_bytes;
    bool m_ok = true;
};

// Appends little-endian fields to a growing buffer (writers of whole files: NE, images).
class ByteBuilder {
public:
    void u8(uint8_t v) { m_bytes.push_back(v); }
    void u16le(uint16_t v) {
        u8(static_cast<uint8_t>(v));
        u8(static_cast<uint8_t>(v >> 8));
    }
    void u32le(uint32_t v) {
        u16le(static_cast<uint16_t>(v));
        u16le(static_cast<uint16_t>(v >> 16));
    }
    void bytes(std::span<const uint8_t> in) {
        if (!in.empty())
            m_bytes.insert(m_bytes.end(), in.begin(), in.end());
    }
    void zeros(size_t count) { m_bytes.insert(m_bytes.end(), count, 0); }
    // Overwrites a 16-bit field written earlier (offsets known only later).
    void patch_u16le(size_t offset, uint16_t v) { ByteWriter(m_bytes).u16le(offset, v); }
    void patch_u32le(size_t offset, uint32_t v) { ByteWriter(m_bytes).u32le(offset, v); }
    size_t size() const { return m_bytes.size(); }
    std::vector<uint8_t>& data() { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
};

}  // namespace lv
