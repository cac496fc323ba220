#pragma once
// The inside of the INT 21h services, shared by int21.cpp (dispatch, drives, files, handles),
// int21_search.cpp (find first/next) and int21_exec.cpp (load and execute, drive parameters).
// Not for use outside platform/dos.
#include "platform/dos/int21.h"

#include "platform/byte_io.h"
#include "platform/dos/console.h"
#include "platform/dos/detail/pc_state.h"
#include "platform/dos/dos_name.h"
#include "platform/dos/pc.h"

#include <algorithm>
#include <cstring>

namespace lv::dos {

std::vector<ProgramRunner> all_program_runners(const Pc::Impl& impl);
// Writes the DOS 3 drive parameter block of a mounted drive (drive_parameters.cpp).
void fill_drive_parameters(Pc& pc, uint8_t drive, std::span<uint8_t> dpb);

namespace services {

inline constexpr size_t MAX_PATH_CHARS = 128;
inline constexpr int CRITICAL_RETRIES = 3;

inline void ok(Regs& r) { r.carry = false; }
inline void fail(Regs& r, DosError e) {
    // Our writers report a full disk on their own; a DOS program sees access denied.
    if (e == DosError::DiskFull)
        e = DosError::AccessDenied;
    r.carry = true;
    r.ax = static_cast<uint16_t>(e);
}

// Errors of the device below a volume: DOS hands these to the INT 24h handler.
inline bool is_critical(DosError e) {
    auto n = static_cast<uint16_t>(e);
    return n >= static_cast<uint16_t>(DosError::WriteProtect) && n <= static_cast<uint16_t>(DosError::ReadFault);
}

struct Resolved {
    uint8_t drive = 0;
    VolumePath path;
    CharDevice device = CharDevice::None;
};

inline CharDevice device_named(std::string_view canonical) {
    std::string_view device = device_of_name(canonical);
    if (device == "CON")
        return CharDevice::Con;
    if (device == "AUX")
        return CharDevice::Aux;
    if (device == "PRN")
        return CharDevice::Prn;
    if (device == "NUL")
        return CharDevice::Nul;
    return CharDevice::None;
}

inline FcbName fcb_of(const std::string& name) {
    if (name == "." || name == "..") {
        FcbName f;
        f.fill(' ');
        std::memcpy(f.data(), name.data(), name.size());
        return f;
    }
    return to_fcb_name(name);
}

// Whether a find with attribute `mask` returns an entry with attributes `attr`: normal files
// always; hidden, system and folders when asked for; labels when 08h is asked for, and only
// labels when the mask is exactly 08h.
inline bool attributes_match(uint8_t mask, uint8_t attr) {
    if (mask == ATTR_VOLUME)
        return (attr & ATTR_VOLUME) != 0;
    if (attr & ATTR_VOLUME)
        return (mask & ATTR_VOLUME) != 0;
    return (attr & (ATTR_HIDDEN | ATTR_SYSTEM | ATTR_DIRECTORY) & ~mask) == 0;
}

inline uint16_t state_check(std::span<const uint8_t> state) {
    uint16_t sum = 0x5A5A;
    for (size_t i = 0; i < DTA_STATE_CHECK; ++i)
        sum = static_cast<uint16_t>(((sum << 3) | (sum >> 13)) ^ state[i]);
    return sum;
}

}  // namespace services

// Only the three files of the services include this header.
using namespace services;

// The services, with access to the PC's inside.
class Int21 {
public:
    Int21(Pc& pc, Pc::Impl& impl) : m_pc(pc), m_impl(impl) {}

    void dispatch(Regs& r);

private:
    // Resolves a program's path against the drive's current folder. A last component that
    // names a character device (CON, NUL, ...) resolves to that device.
    Result<Resolved> resolve(const void* p, Wildcards last = Wildcards::Refuse) {
        if (!p)
            return Error(DosError::PathNotFound);
        const char* text = static_cast<const char*>(p);
        const size_t length = strnlen(text, MAX_PATH_CHARS);
        if (length == MAX_PATH_CHARS)
            return Error(DosError::PathNotFound);
        if (length == 0)
            return Error(DosError::FileNotFound);
        std::string_view s(text, length);
        Resolved out;
        out.drive = m_pc.current_drive();
        size_t at = 0;
        if (s.size() >= 2 && s[1] == ':') {
            char letter = s[0];
            if (letter >= 'a' && letter <= 'z')
                letter = static_cast<char>(letter - 'a' + 'A');
            if (letter < 'A' || letter > 'Z')
                return Error(DosError::PathNotFound);
            out.drive = static_cast<uint8_t>(letter - 'A');
            at = 2;
        }
        if (!m_pc.drive_exists(out.drive))
            return Error(DosError::PathNotFound);
        const bool absolute = at < s.size() && (s[at] == '\\' || s[at] == '/');
        if (absolute)
            ++at;
        else
            out.path = m_pc.current_folder(out.drive);
        if (at == s.size())
            return out;
        // The folders of an absolute path are those of the drive's last one when its text up to
        // the last separator is the same.
        size_t last_cut = s.size();
        while (last_cut > at && s[last_cut - 1] != '\\' && s[last_cut - 1] != '/')
            --last_cut;
        ResolvedFolders& recent = m_impl.recent_folders[out.drive];
        const std::string_view folders_text = s.substr(at, last_cut - at);
        const bool from_recent = absolute && recent.valid && recent.text == folders_text;
        if (from_recent) {
            out.path.reserve(recent.path.size() + 1);
            out.path.assign(recent.path.begin(), recent.path.end());
            at = last_cut;
        } else {
            out.path.reserve(out.path.size() + 4);
        }
        // The components one by one; an empty one is allowed only last (a trailing backslash).
        while (at <= s.size()) {
            size_t cut = at;
            while (cut < s.size() && s[cut] != '\\' && s[cut] != '/')
                ++cut;
            const bool last_part = cut == s.size();
            if (last_part && absolute && !from_recent) {
                recent.valid = true;
                recent.text.assign(folders_text);
                recent.path.assign(out.path.begin(), out.path.end());
            }
            std::string_view part = s.substr(at, cut - at);
            at = last_part ? s.size() + 1 : cut + 1;
            if (part.empty()) {
                if (last_part)
                    break;
                return Error(DosError::PathNotFound);
            }
            if (part == ".")
                continue;
            if (part == "..") {
                if (out.path.empty())
                    return Error(DosError::PathNotFound);
                out.path.pop_back();
                continue;
            }
            auto name = canonical_name(part, last_part ? last : Wildcards::Refuse);
            if (!name)
                return Error(last_part ? DosError::FileNotFound : DosError::PathNotFound);
            if (last_part)
                out.device = device_named(*name);
            out.path.push_back(std::move(*name));
        }
        return out;
    }

    // Runs a volume operation on `drive`, handing device errors to INT 24h: retry runs it
    // again (a few times at most), any other answer fails the call with FailOnInt24.
    template <typename F>
    auto guarded(uint8_t drive, bool writing, F&& op) -> decltype(op()) {
        for (int attempt = 0;; ++attempt) {
            auto result = op();
            if (result || !is_critical(result.error()))
                return result;
            uint8_t code = static_cast<uint8_t>(static_cast<uint16_t>(result.error()) - 19);
            uint8_t answer = m_pc.raise_critical_error(drive, code, writing);
            if (answer != CRIT_RETRY || attempt + 1 >= CRITICAL_RETRIES)
                return Error(DosError::FailOnInt24);
        }
    }

    Result<Volume*> volume(uint8_t drive, bool writing = false) {
        return guarded(drive, writing, [&] { return m_pc.volume(drive); });
    }

    uint8_t* jft() { return m_pc.segment(m_pc.psp_segment()) + PSP_HANDLES; }

    SystemFile* file_of(uint16_t handle) {
        if (handle >= HANDLES_PER_PROGRAM)
            return nullptr;
        uint8_t index = jft()[handle];
        if (index >= SYSTEM_FILES || m_impl.files[index].refs <= 0)
            return nullptr;
        return &m_impl.files[index];
    }

    // Places a new system file entry in the first free handle; TooManyOpenFiles when full.
    Result<uint16_t> allocate_handle(SystemFile entry) {
        uint8_t* table = jft();
        int handle = -1;
        for (int h = 0; h < HANDLES_PER_PROGRAM && handle < 0; ++h)
            if (table[h] == FREE_HANDLE)
                handle = h;
        if (handle < 0)
            return Error(DosError::TooManyOpenFiles);
        for (size_t i = 0; i < SYSTEM_FILES; ++i) {
            if (m_impl.files[i].refs == 0) {
                entry.refs = 1;
                m_impl.files[i] = std::move(entry);
                table[handle] = static_cast<uint8_t>(i);
                return static_cast<uint16_t>(handle);
            }
        }
        return Error(DosError::TooManyOpenFiles);
    }

    Result<void> release(uint8_t index) {
        SystemFile& f = m_impl.files[index];
        if (--f.refs > 0)
            return {};
        Result<void> result;
        if (f.file) {
            if (f.written && !f.stamped) {
                DosDateTime t = m_pc.now();
                auto stamped = f.file->set_datetime(pack_time(t.hour, t.minute, t.second),
                                                    pack_date(t.year, t.month, t.day));
                if (!stamped)
                    result = stamped;
            }
            auto committed = guarded(f.drive, true, [&] { return f.file->commit(); });
            if (!committed)
                result = committed;
        }
        f = SystemFile{};
        return result;
    }

    void select_drive(Regs& r);
    void free_space(Regs& r);
    void drive_parameters(Regs& r);
    void folder_op(Regs& r);
    void create(Regs& r, bool only_new);
    void open(Regs& r);
    void close(Regs& r);
    void read(Regs& r);
    void write(Regs& r);
    void remove(Regs& r);
    void seek(Regs& r);
    void attributes(Regs& r);
    void ioctl(Regs& r);
    void dup(Regs& r, bool force);
    void current_dir(Regs& r);
    void exec(Regs& r);
    void find_first(Regs& r);
    void find_next(Regs& r);
    void find_from(Regs& r, uint8_t* dta, Volume& vol);
    void rename(Regs& r);
    void file_datetime(Regs& r);
    void commit(Regs& r);
    void flush_all();

    Pc& m_pc;
    Pc::Impl& m_impl;
};

}  // namespace lv::dos
