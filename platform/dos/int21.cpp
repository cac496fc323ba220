// The INT 21h dispatcher and its file, folder, drive and search services.
#include "platform/dos/int21.h"

#include "platform/byte_io.h"
#include "platform/dos/console.h"
#include "platform/dos/dos_name.h"
#include "platform/dos/pc.h"
#include "platform/dos/pc_state.h"

#include <algorithm>
#include <cstring>

namespace lv::dos {

std::vector<ProgramRunner> all_program_runners(const Pc::Impl& impl);
// Writes the DOS 3 drive parameter block of a mounted drive (drive_parameters.cpp).
void fill_drive_parameters(Pc& pc, uint8_t drive, std::span<uint8_t> dpb);

namespace {

constexpr size_t MAX_PATH_CHARS = 128;
constexpr size_t MAX_CURRENT_FOLDER = 63;
constexpr int CRITICAL_RETRIES = 3;

void ok(Regs& r) { r.carry = false; }
void fail(Regs& r, DosError e) {
    // Our writers report a full disk on their own; a DOS program sees access denied.
    if (e == DosError::DiskFull)
        e = DosError::AccessDenied;
    r.carry = true;
    r.ax = static_cast<uint16_t>(e);
}

// Errors of the device below a volume: DOS hands these to the INT 24h handler.
bool is_critical(DosError e) {
    auto n = static_cast<uint16_t>(e);
    return n >= static_cast<uint16_t>(DosError::WriteProtect) && n <= static_cast<uint16_t>(DosError::ReadFault);
}

// A zero-terminated string from a program's pointer, at most MAX_PATH_CHARS long.
std::optional<std::string> c_string(const void* p) {
    if (!p)
        return std::nullopt;
    const char* s = static_cast<const char*>(p);
    size_t n = strnlen(s, MAX_PATH_CHARS);
    if (n == MAX_PATH_CHARS)
        return std::nullopt;
    return std::string(s, n);
}

struct Resolved {
    uint8_t drive = 0;
    VolumePath path;
    CharDevice device = CharDevice::None;
};

CharDevice device_named(const std::string& canonical) {
    std::string base = canonical.substr(0, canonical.find('.'));
    if (base == "CON")
        return CharDevice::Con;
    if (base == "AUX" || base == "COM1")
        return CharDevice::Aux;
    if (base == "PRN" || base == "LPT1")
        return CharDevice::Prn;
    if (base == "NUL")
        return CharDevice::Nul;
    return CharDevice::None;
}

FcbName fcb_of(const std::string& name) {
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
bool attributes_match(uint8_t mask, uint8_t attr) {
    if (mask == ATTR_VOLUME)
        return (attr & ATTR_VOLUME) != 0;
    if (attr & ATTR_VOLUME)
        return (mask & ATTR_VOLUME) != 0;
    return (attr & (ATTR_HIDDEN | ATTR_SYSTEM | ATTR_DIRECTORY) & ~mask) == 0;
}

uint16_t state_check(std::span<const uint8_t> state) {
    uint16_t sum = 0x5A5A;
    for (size_t i = 0; i < DTA_STATE_CHECK; ++i)
        sum = static_cast<uint16_t>(((sum << 3) | (sum >> 13)) ^ state[i]);
    return sum;
}

}  // namespace

// The services, with access to the PC's inside.
class Int21 {
public:
    Int21(Pc& pc, Pc::Impl& impl) : m_pc(pc), m_impl(impl) {}

    void dispatch(Regs& r);

private:
    // Resolves a program's path against the drive's current folder. A last component that
    // names a character device (CON, NUL, ...) resolves to that device.
    Result<Resolved> resolve(const void* p, Wildcards last = Wildcards::Refuse) {
        auto text = c_string(p);
        if (!text || text->empty())
            return Error(text ? DosError::FileNotFound : DosError::PathNotFound);
        std::string s = *text;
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
        if (at < s.size() && (s[at] == '\\' || s[at] == '/'))
            ++at;
        else
            out.path = m_pc.current_folder(out.drive);
        // Split the rest into components.
        std::vector<std::string> parts;
        std::string piece;
        for (size_t i = at; i <= s.size(); ++i) {
            if (i == s.size() || s[i] == '\\' || s[i] == '/') {
                parts.push_back(piece);
                piece.clear();
            } else {
                piece += s[i];
            }
        }
        if (parts.size() == 1 && parts[0].empty())
            parts.clear();
        for (size_t i = 0; i < parts.size(); ++i) {
            bool last_part = i + 1 == parts.size();
            const std::string& part = parts[i];
            if (part.empty()) {
                if (last_part)
                    break;  // a trailing backslash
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
            if (last_part && device_named(*name) != CharDevice::None)
                out.device = device_named(*name);
            out.path.push_back(*name);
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
                auto stamped = f.file->set_datetime(pack_time(t.hour, t.minute, t.second), pack_date(t.year, t.month, t.day));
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

void Int21::dispatch(Regs& r) {
    uint8_t ah = r.ah();
    if (ah >= 0x01 && ah <= 0x0C) {
        console_int21(r);
        return;
    }
    switch (ah) {
    case DOS_DISK_RESET: flush_all(); ok(r); return;
    case DOS_SELECT_DRIVE: select_drive(r); return;
    case DOS_CURRENT_DRIVE: r.set_al(m_pc.current_drive()); ok(r); return;
    case DOS_SET_DTA: m_pc.set_dta(r.ds_dx); ok(r); return;
    case DOS_SET_VECTOR: m_pc.set_vector(r.al(), r.vector); ok(r); return;
    case DOS_GET_VECTOR: r.vector = m_pc.vector(r.al()); r.es = 0; r.bx = 0; ok(r); return;
    case DOS_GET_DATE: {
        DosDateTime t = m_pc.now();
        // Day of the week by Sakamoto's method, 0 = Sunday.
        static const int offsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
        int y = t.year - (t.month < 3);
        int weekday = (y + y / 4 - y / 100 + y / 400 + offsets[(t.month + 11) % 12] + t.day) % 7;
        r.cx = t.year;
        r.set_dh(t.month);
        r.set_dl(t.day);
        r.set_al(static_cast<uint8_t>(weekday));
        ok(r);
        return;
    }
    case DOS_GET_TIME: {
        DosDateTime t = m_pc.now();
        r.set_ch(t.hour);
        r.set_cl(t.minute);
        r.set_dh(t.second);
        r.set_dl(t.hundredths);
        ok(r);
        return;
    }
    case DOS_GET_DTA: r.es_bx = m_pc.dta(); ok(r); return;
    case DOS_VERSION: r.ax = 0x1E03; r.bx = 0; r.cx = 0; ok(r); return;  // 3.30
    case DOS_DRIVE_PARAMETERS: drive_parameters(r); return;
    case DOS_FREE_SPACE: free_space(r); return;
    case DOS_MAKE_DIR:
    case DOS_REMOVE_DIR:
    case DOS_CHANGE_DIR: folder_op(r); return;
    case DOS_CREATE: create(r, false); return;
    case DOS_CREATE_NEW: create(r, true); return;
    case DOS_OPEN: open(r); return;
    case DOS_CLOSE: close(r); return;
    case DOS_READ: read(r); return;
    case DOS_WRITE: write(r); return;
    case DOS_DELETE: remove(r); return;
    case DOS_SEEK: seek(r); return;
    case DOS_ATTRIBUTES: attributes(r); return;
    case DOS_IOCTL: ioctl(r); return;
    case DOS_DUP_HANDLE: dup(r, false); return;
    case DOS_FORCE_DUP: dup(r, true); return;
    case DOS_GET_CURRENT_DIR: current_dir(r); return;
    case DOS_EXEC: exec(r); return;
    case DOS_TERMINATE:
        m_impl.last_exit_code = r.al();
        if (m_impl.exec_depth > 0)
            throw ProgramTerminated{r.al()};
        ok(r);
        return;
    case DOS_EXIT_CODE: r.ax = m_impl.last_exit_code; ok(r); return;
    case DOS_FIND_FIRST: find_first(r); return;
    case DOS_FIND_NEXT: find_next(r); return;
    case DOS_RENAME: rename(r); return;
    case DOS_FILE_DATETIME: file_datetime(r); return;
    case DOS_GET_PSP: r.bx = m_pc.psp_segment(); ok(r); return;
    case DOS_COMMIT: commit(r); return;
    default: fail(r, DosError::InvalidFunction); return;
    }
}

void Int21::flush_all() {
    for (auto& f : m_impl.files)
        if (f.refs > 0 && f.file)
            (void)f.file->commit();
    for (auto& d : m_impl.drives)
        if (d.volume)
            (void)d.volume->flush();
}

void Int21::select_drive(Regs& r) {
    if (m_pc.drive_exists(r.dl()))
        m_pc.m_current_drive = r.dl();
    r.set_al(m_pc.drive_count());
    ok(r);
}

// 36h: AX sectors per cluster (FFFFh for an invalid drive or a failed call), BX free clusters,
// CX bytes per sector, DX all clusters.
void Int21::free_space(Regs& r) {
    uint8_t drive = r.dl() == 0 ? m_pc.current_drive() : static_cast<uint8_t>(r.dl() - 1);
    r.carry = false;
    if (!m_pc.drive_exists(drive)) {
        r.ax = 0xFFFF;
        return;
    }
    auto space = guarded(drive, false, [&]() -> Result<SpaceInfo> {
        auto vol = m_pc.volume(drive);
        if (!vol)
            return Error(vol.error());
        return (*vol)->space();
    });
    if (!space) {
        r.ax = 0xFFFF;
        return;
    }
    r.ax = space->sectors_per_cluster;
    r.bx = space->free_clusters;
    r.cx = space->bytes_per_sector;
    r.dx = space->total_clusters;
}

void Int21::folder_op(Regs& r) {
    auto where = resolve(r.ds_dx);
    if (!where)
        return fail(r, where.error() == DosError::FileNotFound ? DosError::PathNotFound : where.error());
    auto vol = volume(where->drive, r.ah() != DOS_CHANGE_DIR);
    if (!vol)
        return fail(r, vol.error());
    Result<void> done;
    if (r.ah() == DOS_MAKE_DIR) {
        if (where->path.empty())
            return fail(r, DosError::AccessDenied);
        done = guarded(where->drive, true, [&] { return (*vol)->make_directory(where->path); });
    } else if (r.ah() == DOS_REMOVE_DIR) {
        const VolumePath& current = m_pc.current_folder(where->drive);
        if (!where->path.empty() && current.size() >= where->path.size() &&
            std::equal(where->path.begin(), where->path.end(), current.begin()))
            return fail(r, DosError::CurrentDirectory);
        done = guarded(where->drive, true, [&] { return (*vol)->remove_directory(where->path); });
    } else {
        auto info = guarded(where->drive, false, [&] { return (*vol)->stat(where->path); });
        if (!info)
            return fail(r, info.error() == DosError::FileNotFound ? DosError::PathNotFound : info.error());
        if (!(info->attributes & ATTR_DIRECTORY))
            return fail(r, DosError::PathNotFound);
        size_t length = 0;
        for (auto& part : where->path)
            length += part.size() + 1;
        if (length > MAX_CURRENT_FOLDER)
            return fail(r, DosError::PathNotFound);
        m_impl.slot(where->drive)->current_folder = where->path;
    }
    if (!done) {
        DosError e = done.error();
        if (r.ah() != DOS_MAKE_DIR && e == DosError::FileNotFound)
            e = DosError::PathNotFound;
        return fail(r, e);
    }
    ok(r);
}

void Int21::create(Regs& r, bool only_new) {
    auto where = resolve(r.ds_dx);
    if (!where)
        return fail(r, where.error() == DosError::FileNotFound ? DosError::PathNotFound : where.error());
    if (where->device != CharDevice::None) {
        auto handle = allocate_handle(device_file(where->device, Access::ReadWrite));
        if (!handle)
            return fail(r, handle.error());
        r.ax = *handle;
        return ok(r);
    }
    auto vol = volume(where->drive, true);
    if (!vol)
        return fail(r, vol.error());
    if (only_new) {
        auto existing = guarded(where->drive, false, [&] { return (*vol)->stat(where->path); });
        if (existing)
            return fail(r, DosError::FileExists);
    }
    uint8_t attributes = static_cast<uint8_t>(r.cx) & ATTR_CHANGEABLE;
    auto file = guarded(where->drive, true, [&] { return (*vol)->create(where->path, attributes); });
    if (!file)
        return fail(r, file.error() == DosError::FileNotFound ? DosError::PathNotFound : file.error());
    SystemFile entry;
    entry.file = std::move(*file);
    entry.volume = m_impl.slot(where->drive)->volume;
    entry.access = Access::ReadWrite;
    entry.drive = where->drive;
    entry.written = true;
    auto handle = allocate_handle(std::move(entry));
    if (!handle)
        return fail(r, handle.error());
    r.ax = *handle;
    ok(r);
}

void Int21::open(Regs& r) {
    uint8_t mode = r.al() & 0x07;
    if (mode > 2)
        return fail(r, DosError::InvalidAccess);
    auto access = static_cast<Access>(mode);
    auto where = resolve(r.ds_dx);
    if (!where)
        return fail(r, where.error());
    if (where->device != CharDevice::None) {
        auto handle = allocate_handle(device_file(where->device, access));
        if (!handle)
            return fail(r, handle.error());
        r.ax = *handle;
        return ok(r);
    }
    auto vol = volume(where->drive);
    if (!vol)
        return fail(r, vol.error());
    auto info = guarded(where->drive, false, [&] { return (*vol)->stat(where->path); });
    if (!info)
        return fail(r, info.error());
    if (info->attributes & (ATTR_DIRECTORY | ATTR_VOLUME))
        return fail(r, DosError::AccessDenied);
    if ((info->attributes & ATTR_READ_ONLY) && access != Access::Read)
        return fail(r, DosError::AccessDenied);
    auto file = guarded(where->drive, false, [&] { return (*vol)->open(where->path, access); });
    if (!file)
        return fail(r, file.error());
    SystemFile entry;
    entry.file = std::move(*file);
    entry.volume = m_impl.slot(where->drive)->volume;
    entry.access = access;
    entry.drive = where->drive;
    auto handle = allocate_handle(std::move(entry));
    if (!handle)
        return fail(r, handle.error());
    r.ax = *handle;
    ok(r);
}

void Int21::close(Regs& r) {
    if (!file_of(r.bx))
        return fail(r, DosError::InvalidHandle);
    uint8_t index = jft()[r.bx];
    jft()[r.bx] = FREE_HANDLE;
    auto done = release(index);
    if (!done)
        return fail(r, done.error());
    ok(r);
}

void Int21::read(Regs& r) {
    SystemFile* f = file_of(r.bx);
    if (!f)
        return fail(r, DosError::InvalidHandle);
    if (f->access == Access::Write)
        return fail(r, DosError::AccessDenied);
    if (r.cx == 0) {
        r.ax = 0;
        return ok(r);
    }
    if (!r.ds_dx)
        return fail(r, DosError::InvalidAccess);
    std::span<uint8_t> out(static_cast<uint8_t*>(r.ds_dx), r.cx);
    if (f->device != CharDevice::None) {
        uint16_t n = 0;
        if (f->device == CharDevice::Con) {
            // Line input from the console: characters up to and including CR, then LF.
            while (n < out.size()) {
                Regs c;
                c.set_ah(0x01);
                console_int21(c);
                out[n++] = c.al();
                if (c.al() == 0x0D || c.al() == 0x00) {
                    if (n < out.size())
                        out[n++] = 0x0A;
                    break;
                }
            }
        }
        r.ax = n;
        return ok(r);
    }
    auto n = guarded(f->drive, false, [&] { return f->file->read(f->position, out); });
    if (!n)
        return fail(r, n.error());
    f->position += *n;
    r.ax = static_cast<uint16_t>(*n);
    ok(r);
}

void Int21::write(Regs& r) {
    SystemFile* f = file_of(r.bx);
    if (!f)
        return fail(r, DosError::InvalidHandle);
    if (f->access == Access::Read)
        return fail(r, DosError::AccessDenied);
    if (f->device != CharDevice::None) {
        if (f->device == CharDevice::Con && r.ds_dx) {
            const uint8_t* bytes = static_cast<const uint8_t*>(r.ds_dx);
            for (uint16_t i = 0; i < r.cx; ++i) {
                Regs c;
                c.set_ah(0x02);
                c.set_dl(bytes[i]);
                console_int21(c);
            }
        }
        r.ax = r.cx;
        return ok(r);
    }
    if (r.cx == 0) {
        // A write of nothing sets the file's length to the current position.
        auto done = guarded(f->drive, true, [&] { return f->file->resize(f->position); });
        if (!done)
            return fail(r, done.error());
        f->written = true;
        r.ax = 0;
        return ok(r);
    }
    if (!r.ds_dx)
        return fail(r, DosError::InvalidAccess);
    std::span<const uint8_t> in(static_cast<const uint8_t*>(r.ds_dx), r.cx);
    auto n = guarded(f->drive, true, [&] { return f->file->write(f->position, in); });
    f->written = true;
    if (!n) {
        // A full disk is no error for DOS: the count written (here none) tells the program.
        if (n.error() == DosError::DiskFull) {
            r.ax = 0;
            return ok(r);
        }
        return fail(r, n.error());
    }
    f->position += *n;
    r.ax = static_cast<uint16_t>(*n);
    ok(r);
}

void Int21::remove(Regs& r) {
    auto where = resolve(r.ds_dx);
    if (!where)
        return fail(r, where.error());
    if (where->device != CharDevice::None || where->path.empty())
        return fail(r, DosError::AccessDenied);
    auto vol = volume(where->drive, true);
    if (!vol)
        return fail(r, vol.error());
    auto done = guarded(where->drive, true, [&] { return (*vol)->remove(where->path); });
    if (!done)
        return fail(r, done.error());
    ok(r);
}

void Int21::seek(Regs& r) {
    SystemFile* f = file_of(r.bx);
    if (!f)
        return fail(r, DosError::InvalidHandle);
    if (r.al() > 2)
        return fail(r, DosError::InvalidFunction);
    uint32_t offset = (static_cast<uint32_t>(r.cx) << 16) | r.dx;
    uint32_t base = 0;
    if (r.al() == 1)
        base = f->position;
    else if (r.al() == 2)
        base = f->file ? f->file->size() : 0;
    // 32-bit wrap-around, as DOS keeps the position; reads past the end then give 0 bytes.
    f->position = base + offset;
    r.ax = static_cast<uint16_t>(f->position);
    r.dx = static_cast<uint16_t>(f->position >> 16);
    ok(r);
}

void Int21::attributes(Regs& r) {
    if (r.al() > 1)
        return fail(r, DosError::InvalidFunction);
    auto where = resolve(r.ds_dx);
    if (!where)
        return fail(r, where.error());
    if (where->path.empty())
        return fail(r, DosError::FileNotFound);
    auto vol = volume(where->drive, r.al() == 1);
    if (!vol)
        return fail(r, vol.error());
    if (r.al() == 0) {
        auto info = guarded(where->drive, false, [&] { return (*vol)->stat(where->path); });
        if (!info)
            return fail(r, info.error());
        r.cx = info->attributes;
        r.ax = info->attributes;
        return ok(r);
    }
    if (r.cx & ~static_cast<uint16_t>(ATTR_CHANGEABLE))
        return fail(r, DosError::AccessDenied);
    auto done = guarded(where->drive, true,
                        [&] { return (*vol)->set_attributes(where->path, static_cast<uint8_t>(r.cx)); });
    if (!done)
        return fail(r, done.error());
    ok(r);
}

void Int21::ioctl(Regs& r) {
    switch (r.al()) {
    case IOCTL_DEVICE_INFO: {
        SystemFile* f = file_of(r.bx);
        if (!f)
            return fail(r, DosError::InvalidHandle);
        if (f->device == CharDevice::Con)
            r.dx = 0x80D3;
        else if (f->device != CharDevice::None)
            r.dx = f->device == CharDevice::Nul ? 0x8084 : 0x80C0;
        else
            r.dx = static_cast<uint16_t>(f->drive | (f->written ? 0 : 0x40));
        r.ax = r.dx;
        return ok(r);
    }
    case IOCTL_SET_DEVICE_INFO:
        if (!file_of(r.bx))
            return fail(r, DosError::InvalidHandle);
        return ok(r);
    case IOCTL_REMOVABLE:
    case IOCTL_REMOTE: {
        uint8_t drive = r.bl() == 0 ? m_pc.current_drive() : static_cast<uint8_t>(r.bl() - 1);
        auto kind = m_pc.drive_kind(drive);
        if (!kind)
            return fail(r, DosError::InvalidDrive);
        if (r.al() == IOCTL_REMOVABLE)
            r.ax = *kind == DriveKind::Diskette ? 0 : 1;
        else
            r.dx = *kind == DriveKind::Network ? IOCTL_REMOTE_BIT : 0;
        return ok(r);
    }
    default: return fail(r, DosError::InvalidFunction);
    }
}

void Int21::dup(Regs& r, bool force) {
    if (!file_of(r.bx))
        return fail(r, DosError::InvalidHandle);
    uint8_t index = jft()[r.bx];
    if (force) {
        if (r.cx >= HANDLES_PER_PROGRAM)
            return fail(r, DosError::InvalidHandle);
        if (r.cx == r.bx)
            return ok(r);
        if (file_of(r.cx)) {
            uint8_t old = jft()[r.cx];
            jft()[r.cx] = FREE_HANDLE;
            (void)release(old);
        }
        jft()[r.cx] = index;
        ++m_impl.files[index].refs;
        return ok(r);
    }
    uint8_t* table = jft();
    for (uint16_t h = 0; h < HANDLES_PER_PROGRAM; ++h) {
        if (table[h] == FREE_HANDLE) {
            table[h] = index;
            ++m_impl.files[index].refs;
            r.ax = h;
            return ok(r);
        }
    }
    fail(r, DosError::TooManyOpenFiles);
}

void Int21::current_dir(Regs& r) {
    uint8_t drive = r.dl() == 0 ? m_pc.current_drive() : static_cast<uint8_t>(r.dl() - 1);
    if (!m_pc.drive_exists(drive))
        return fail(r, DosError::InvalidDrive);
    if (!r.ds_si)
        return fail(r, DosError::InvalidAccess);
    std::string text;
    for (auto& part : m_pc.current_folder(drive))
        text += (text.empty() ? "" : "\\") + part;
    text = text.substr(0, MAX_CURRENT_FOLDER);
    std::memcpy(r.ds_si, text.c_str(), text.size() + 1);
    r.ax = 0x0100;
    ok(r);
}

void Int21::rename(Regs& r) {
    auto from = resolve(r.ds_dx);
    if (!from)
        return fail(r, from.error());
    auto to = resolve(r.es_di);
    if (!to)
        return fail(r, to.error() == DosError::FileNotFound ? DosError::PathNotFound : to.error());
    if (from->drive != to->drive)
        return fail(r, DosError::NotSameDevice);
    if (from->path.empty() || to->path.empty() || from->device != CharDevice::None || to->device != CharDevice::None)
        return fail(r, DosError::AccessDenied);
    auto vol = volume(from->drive, true);
    if (!vol)
        return fail(r, vol.error());
    auto done = guarded(from->drive, true, [&] { return (*vol)->rename(from->path, to->path); });
    if (!done)
        return fail(r, done.error());
    ok(r);
}

void Int21::file_datetime(Regs& r) {
    SystemFile* f = file_of(r.bx);
    if (!f)
        return fail(r, DosError::InvalidHandle);
    if (r.al() > 1)
        return fail(r, DosError::InvalidFunction);
    if (!f->file) {
        DosDateTime t = m_pc.now();
        r.cx = pack_time(t.hour, t.minute, t.second);
        r.dx = pack_date(t.year, t.month, t.day);
        return ok(r);
    }
    if (r.al() == 0) {
        r.cx = f->file->time();
        r.dx = f->file->date();
        return ok(r);
    }
    auto done = f->file->set_datetime(r.cx, r.dx);
    if (!done)
        return fail(r, done.error());
    f->stamped = true;
    ok(r);
}

void Int21::commit(Regs& r) {
    SystemFile* f = file_of(r.bx);
    if (!f)
        return fail(r, DosError::InvalidHandle);
    if (f->file) {
        auto done = guarded(f->drive, true, [&] { return f->file->commit(); });
        if (!done)
            return fail(r, done.error());
    }
    ok(r);
}

// 4Eh: DS:DX the path with wildcards in its last component, CX the attribute mask.
void Int21::find_first(Regs& r) {
    uint8_t* dta = static_cast<uint8_t*>(m_pc.dta());
    if (!dta)
        return fail(r, DosError::InvalidAccess);
    auto where = resolve(r.ds_dx, Wildcards::Allow);
    if (!where)
        return fail(r, where.error());
    if (where->path.empty())
        return fail(r, DosError::NoMoreFiles);
    std::string pattern = where->path.back();
    VolumePath folder(where->path.begin(), where->path.end() - 1);
    auto vol = volume(where->drive);
    if (!vol)
        return fail(r, vol.error());
    auto key = guarded(where->drive, false, [&] { return (*vol)->folder_key(folder); });
    if (!key)
        return fail(r, key.error() == DosError::FileNotFound ? DosError::PathNotFound : key.error());
    std::span<uint8_t> state(dta, DTA_STATE_BYTES);
    ByteWriter w(state);
    FcbName fcb = to_fcb_name(pattern);
    w.u8(DTA_STATE_DRIVE, static_cast<uint8_t>(where->drive + 1));
    w.bytes(DTA_STATE_PATTERN, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(fcb.data()), fcb.size()));
    w.u8(DTA_STATE_MASK, static_cast<uint8_t>(r.cx));
    w.u16le(DTA_STATE_INDEX, 0);
    w.u32le(DTA_STATE_FOLDER, *key);
    w.u16le(DTA_STATE_CHECK, state_check(state));
    find_from(r, dta, **vol);
    if (r.carry && r.ax == static_cast<uint16_t>(DosError::NoMoreFiles))
        r.ax = static_cast<uint16_t>(DosError::FileNotFound);
}

void Int21::find_next(Regs& r) {
    uint8_t* dta = static_cast<uint8_t*>(m_pc.dta());
    if (!dta)
        return fail(r, DosError::NoMoreFiles);
    ByteReader in(std::span<const uint8_t>(dta, DTA_STATE_BYTES));
    uint8_t drive = in.u8(DTA_STATE_DRIVE);
    if (drive == 0 || in.u16le(DTA_STATE_CHECK) != state_check(std::span<const uint8_t>(dta, DTA_STATE_BYTES)))
        return fail(r, DosError::NoMoreFiles);
    if (!m_pc.drive_exists(static_cast<uint8_t>(drive - 1)))
        return fail(r, DosError::NoMoreFiles);
    auto vol = volume(static_cast<uint8_t>(drive - 1));
    if (!vol)
        return fail(r, vol.error());
    find_from(r, dta, **vol);
}

// Continues the search held in the first 21 bytes of `dta`: fills the entry fields and moves
// the position past the entry found, or fails with NoMoreFiles.
void Int21::find_from(Regs& r, uint8_t* dta, Volume& vol) {
    std::span<uint8_t> state(dta, DTA_STATE_BYTES);
    ByteReader in(state);
    uint8_t drive = static_cast<uint8_t>(in.u8(DTA_STATE_DRIVE) - 1);
    FcbName pattern;
    for (size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = static_cast<char>(in.u8(DTA_STATE_PATTERN + i));
    uint8_t mask = in.u8(DTA_STATE_MASK);
    uint16_t index = in.u16le(DTA_STATE_INDEX);
    uint32_t key = in.u32le(DTA_STATE_FOLDER);
    bool ended = false;
    while (!ended) {
        uint16_t at = index;
        auto entry = guarded(drive, false, [&] { return vol.entry_at(key, at); });
        if (!entry)
            return fail(r, entry.error() == DosError::FailOnInt24 ? entry.error() : DosError::NoMoreFiles);
        if (!*entry)
            break;
        // Positions only grow, so the walk ends; after position FFFFh nothing can follow.
        ended = at == 0xFFFF;
        index = static_cast<uint16_t>(at + 1);
        const DirEntryInfo& e = **entry;
        if (!attributes_match(mask, e.attributes) || !fcb_match(pattern, fcb_of(e.name)))
            continue;
        ByteWriter w(std::span<uint8_t>(dta, DTA_BYTES));
        if (ended)
            w.u8(DTA_STATE_DRIVE, 0);
        w.u16le(DTA_STATE_INDEX, index);
        w.u16le(DTA_STATE_CHECK, state_check(state));
        w.u8(DTA_ATTRIBUTE, e.attributes);
        w.u16le(DTA_TIME, e.time);
        w.u16le(DTA_DATE, e.date);
        w.u32le(DTA_SIZE, e.size);
        uint8_t name[13] = {};
        std::memcpy(name, e.name.data(), std::min<size_t>(e.name.size(), 12));
        w.bytes(DTA_NAME, name);
        r.ax = 0;
        return ok(r);
    }
    ByteWriter w(state);
    w.u16le(DTA_STATE_INDEX, index);
    w.u16le(DTA_STATE_CHECK, state_check(state));
    fail(r, DosError::NoMoreFiles);
}

// 32h: DS:BX the drive parameter block of DL's drive (0 = current); AL FFh for a drive that
// has none (no such drive, a network drive, a disk that cannot be read).
void Int21::drive_parameters(Regs& r) {
    uint8_t drive = r.dl() == 0 ? m_pc.current_drive() : static_cast<uint8_t>(r.dl() - 1);
    auto kind = m_pc.drive_kind(drive);
    if (!kind || *kind == DriveKind::Network) {
        r.set_al(0xFF);
        return ok(r);
    }
    auto vol = volume(drive);
    if (!vol) {
        r.set_al(0xFF);
        return ok(r);
    }
    uint8_t* dpb = m_pc.memory().data() + DPB_BASE + DPB_SIZE * drive;
    fill_drive_parameters(m_pc, drive, std::span<uint8_t>(dpb, DPB_SIZE));
    r.ds_bx = dpb;
    r.set_al(0);
    ok(r);
}

// 4B00h: DS:DX the program's path, ES:BX an ExecParamBlock. The program runs as a child:
// its own PSP (handles inherited), environment (with its path after it) and transfer area;
// everything is put back when it ends.
void Int21::exec(Regs& r) {
    if (r.al() != 0)
        return fail(r, DosError::InvalidFunction);
    auto where = resolve(r.ds_dx);
    if (!where)
        return fail(r, where.error());
    if (where->path.empty() || where->device != CharDevice::None)
        return fail(r, DosError::FileNotFound);
    auto vol = volume(where->drive);
    if (!vol)
        return fail(r, vol.error());
    auto info = guarded(where->drive, false, [&] { return (*vol)->stat(where->path); });
    if (!info)
        return fail(r, info.error());
    if (info->attributes & (ATTR_DIRECTORY | ATTR_VOLUME))
        return fail(r, DosError::FileNotFound);
    ExecRequest request;
    request.path = std::string(1, static_cast<char>('A' + where->drive)) + ":";
    for (auto& part : where->path)
        request.path += "\\" + part;
    const auto* block = static_cast<const ExecParamBlock*>(r.es_bx);
    if (block && block->command_tail) {
        uint8_t length = std::min<uint8_t>(block->command_tail[0], 126);
        request.command_tail.assign(reinterpret_cast<const char*>(block->command_tail + 1), length);
        auto cr = request.command_tail.find('\r');
        if (cr != std::string::npos)
            request.command_tail.resize(cr);
    }
    if (block && block->show && block->show[0] >= 2)
        request.show_command = block->show[1];

    // Environment: the block's or a copy of the caller's, then a count of 1 and the path.
    uint16_t parent_psp = m_pc.psp_segment();
    std::span<uint8_t> memory = m_pc.memory();
    uint16_t source_env = block && block->environment_segment ? block->environment_segment
                                                             : ByteReader(memory).u16le(parent_psp * 16u + PSP_ENVIRONMENT);
    std::vector<uint8_t> env;
    for (size_t at = source_env * 16u; at < memory.size() && env.size() < ENV_BYTES - 132; ++at) {
        env.push_back(memory[at]);
        if (memory[at] == 0 && (env.size() == 1 || env[env.size() - 2] == 0))
            break;
    }
    if (env.empty() || env.back() != 0)
        env.push_back(0);
    if (env.size() >= 2 && env[env.size() - 2] != 0)
        env.push_back(0);
    env.push_back(1);
    env.push_back(0);
    env.insert(env.end(), request.path.begin(), request.path.end());
    env.push_back(0);
    uint16_t saved_free = m_impl.next_free_segment;
    uint16_t env_seg = m_impl.next_free_segment;
    uint16_t psp_seg = static_cast<uint16_t>(env_seg + (env.size() + 15) / 16);
    if (static_cast<size_t>(psp_seg) * 16 + PSP_BYTES > CONVENTIONAL_BYTES)
        return fail(r, DosError::NotEnoughMemory);
    std::copy(env.begin(), env.end(), memory.begin() + env_seg * 16u);
    std::span<uint8_t> psp = memory.subspan(psp_seg * 16u, PSP_BYTES);
    std::copy(memory.begin() + parent_psp * 16u, memory.begin() + parent_psp * 16u + PSP_BYTES, psp.begin());
    ByteWriter w(psp);
    w.u16le(PSP_PARENT, parent_psp);
    w.u16le(PSP_ENVIRONMENT, env_seg);
    std::fill(psp.begin() + PSP_COMMAND_TAIL, psp.end(), 0);
    w.u8(PSP_COMMAND_TAIL, static_cast<uint8_t>(request.command_tail.size()));
    w.bytes(PSP_COMMAND_TAIL + 1, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(request.command_tail.data()),
                                                          request.command_tail.size()));
    w.u8(PSP_COMMAND_TAIL + 1 + request.command_tail.size(), 0x0D);
    for (uint8_t h = 0; h < HANDLES_PER_PROGRAM; ++h) {
        uint8_t index = psp[PSP_HANDLES + h];
        if (index < SYSTEM_FILES && m_impl.files[index].refs > 0)
            ++m_impl.files[index].refs;
        else
            psp[PSP_HANDLES + h] = FREE_HANDLE;
    }
    m_impl.next_free_segment = static_cast<uint16_t>(psp_seg + PSP_BYTES / 16);
    request.psp_segment = psp_seg;

    void* saved_dta = m_pc.dta();
    m_pc.m_psp = psp_seg;
    m_pc.set_dta(memory.data() + psp_seg * 16u + PSP_COMMAND_TAIL);
    ++m_impl.exec_depth;
    // Puts the caller back however the program ends: its handles closed, PSP and DTA restored.
    struct Restore {
        Int21& self;
        uint16_t parent, child, free;
        void* dta;
        ~Restore() {
            for (uint8_t h = 0; h < HANDLES_PER_PROGRAM; ++h) {
                uint8_t index = self.m_pc.segment(child)[PSP_HANDLES + h];
                if (index < SYSTEM_FILES && self.m_impl.files[index].refs > 0)
                    (void)self.release(index);
            }
            --self.m_impl.exec_depth;
            self.m_pc.m_psp = parent;
            self.m_pc.set_dta(dta);
            self.m_impl.next_free_segment = free;
        }
    };
    std::optional<ExecOutcome> outcome;
    {
        Restore restore{*this, parent_psp, psp_seg, saved_free, saved_dta};
        try {
            for (auto& runner : all_program_runners(m_impl)) {
                outcome = runner(request);
                if (outcome)
                    break;
            }
        } catch (const ProgramTerminated& end) {
            outcome = ExecOutcome{0, end.exit_code};
        }
    }
    if (!outcome)
        return fail(r, DosError::BadFormat);
    m_impl.last_exit_code = outcome->exit_code;
    r.ax = outcome->ax;
    ok(r);
}

void Pc::int21(Regs& r) {
    Int21 services(*this, *m_impl);
    services.dispatch(r);
}

void int21(Regs& r) { Pc::current().int21(r); }

}  // namespace lv::dos
