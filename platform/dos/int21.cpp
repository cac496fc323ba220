// The INT 21h dispatcher and its drive, file, folder and handle services.
#include "platform/dos/detail/int21_services.h"

namespace lv::dos {

namespace {

// The length of a folder's path as 47h hands it out: its names joined by backslashes.
size_t folder_text_length(const VolumePath& path) {
    // A separator is counted only once there is text before it: A and BIN give 1 + 1 + 3 = 5, the
    // length of A\BIN. The root gives 0.
    size_t length = 0;
    for (auto& part : path)
        length += (length ? 1 : 0) + part.size();
    return length;
}

}  // namespace

// AH picks the service, and its handler takes arguments from and leaves results in the same Regs.
// Functions 01h to 0Ch go to console_int21; the services written out here end in ok or fail,
// except free_space and a terminate that throws.
void Int21::dispatch(Regs& r) {
    uint8_t ah = r.ah();
    if (ah >= 0x01 && ah <= 0x0C) {
        console_int21(r);
        return;
    }
    switch (ah) {
    case DOS_DISK_RESET:
        flush_all();
        ok(r);
        return;
    case DOS_SELECT_DRIVE: select_drive(r); return;
    case DOS_CURRENT_DRIVE:
        r.set_al(m_pc.current_drive());
        ok(r);
        return;
    case DOS_SET_DTA:
        m_pc.set_dta(r.ds_dx);
        ok(r);
        return;
    case DOS_SET_VECTOR:
        m_pc.set_vector(r.al(), r.vector);
        ok(r);
        return;
    case DOS_GET_VECTOR:
        r.vector = m_pc.vector(r.al());
        r.es = 0;
        r.bx = 0;
        ok(r);
        return;
    case DOS_GET_DATE: {
        DosDateTime t = m_pc.now();
        // Day of the week by Sakamoto's method, 0 = Sunday.
        static const int offsets[] = {0, 3, 2, 5, 0, 3, 5, 1, 4, 6, 2, 4};
        // January and February count as the end of the year before, which puts the leap day last.
        // For 1 January 2000, y is 1999 and the sum 1999 + 499 - 19 + 4 + 0 + 1 = 2484 leaves 6, a
        // Saturday.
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
    case DOS_GET_DTA:
        r.es_bx = m_pc.dta();
        ok(r);
        return;
    case DOS_VERSION:
        r.ax = 0x1E03;
        r.bx = 0;
        r.cx = 0;
        ok(r);
        return;  // 3.30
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
        // Kept before the throw, so that DOS_EXIT_CODE can still read it afterwards. The exception
        // leaves the running program's call stack; at depth 0 no program started through exec is
        // running, so the call returns like any other.
        m_impl.last_exit_code = r.al();
        if (m_impl.exec_depth > 0)
            throw ProgramTerminated{r.al()};
        ok(r);
        return;
    case DOS_EXIT_CODE:
        r.ax = m_impl.last_exit_code;
        ok(r);
        return;
    case DOS_FIND_FIRST: find_first(r); return;
    case DOS_FIND_NEXT: find_next(r); return;
    case DOS_RENAME: rename(r); return;
    case DOS_FILE_DATETIME: file_datetime(r); return;
    case DOS_GET_PSP:
        r.bx = m_pc.psp_segment();
        ok(r);
        return;
    case DOS_COMMIT: commit(r); return;
    default: fail(r, DosError::InvalidFunction); return;
    }
}

// Files are committed before the volumes are flushed, so whatever a commit passes down is included
// in the flush. Slots without references are free and skipped. Errors are dropped: the loops go on
// to the remaining files and drives.
void Int21::flush_all() {
    for (auto& f : m_impl.files)
        if (f.refs > 0 && f.file)
            (void)f.file->commit();
    for (auto& d : m_impl.drives)
        if (d.volume)
            (void)d.volume->flush();
}

// An unknown drive changes nothing and raises no error; the program finds out by asking for the
// current drive. AL gives the drive count in both cases.
void Int21::select_drive(Regs& r) {
    if (m_pc.drive_exists(r.dl()))
        m_pc.m_current_drive = r.dl();
    r.set_al(m_pc.drive_count());
    ok(r);
}

// 36h: AX sectors per cluster (FFFFh for an invalid drive or a failed call), BX free clusters,
// CX bytes per sector, DX all clusters.
void Int21::free_space(Regs& r) {
    // DL counts 0 as the current drive, 1 as A and so on, while the drive numbers inside start at
    // 0 for A.
    uint8_t drive = r.dl() == 0 ? m_pc.current_drive() : static_cast<uint8_t>(r.dl() - 1);
    // This call has no error code: FFFFh in AX is the only sign of failure, so carry stays clear
    // even then.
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

// Makes, removes or enters a folder, told apart by AH. The three share path resolution, the device
// check and the mapping of errors; only entering changes no disk, hence the false passed to
// volume().
void Int21::folder_op(Regs& r) {
    auto where = resolve(r.ds_dx);
    if (!where)
        return fail(r, where.error() == DosError::FileNotFound ? DosError::PathNotFound : where.error());
    // A device is no folder: it can be neither made, removed nor entered.
    if (where->device != CharDevice::None)
        return fail(r, r.ah() == DOS_CHANGE_DIR ? DosError::PathNotFound : DosError::AccessDenied);
    auto vol = volume(where->drive, r.ah() != DOS_CHANGE_DIR);
    if (!vol)
        return fail(r, vol.error());
    // Stays a success for DOS_CHANGE_DIR, which returns early on its own errors and never assigns
    // it.
    Result<void> done;
    if (r.ah() == DOS_MAKE_DIR) {
        if (where->path.empty())
            return fail(r, DosError::AccessDenied);
        // No folder deeper than DOS can make current (3Bh) and name (47h).
        if (folder_text_length(where->path) > MAX_CURRENT_FOLDER)
            return fail(r, DosError::PathNotFound);
        done = guarded(where->drive, true, [&] { return (*vol)->make_directory(where->path); });
    } else if (r.ah() == DOS_REMOVE_DIR) {
        // Neither the drive's current folder nor a folder above it may go: with A\B current,
        // removing A matches on its one component and fails. Removing A\B\C passes, as the current
        // path is shorter.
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
        // 47h hands the folder out without its leading backslash: 63 characters and the zero.
        if (folder_text_length(where->path) > MAX_CURRENT_FOLDER)
            return fail(r, DosError::PathNotFound);
        m_impl.slot(where->drive)->current_folder = where->path;
    }
    if (!done) {
        // Removing names a folder that must exist, so a missing one is PathNotFound; DOS_MAKE_DIR
        // keeps the volume's own code.
        DosError e = done.error();
        if (r.ah() != DOS_MAKE_DIR && e == DosError::FileNotFound)
            e = DosError::PathNotFound;
        return fail(r, e);
    }
    ok(r);
}

// With only_new an existing name is refused; without it the volume's create replaces the contents
// of a file that is there.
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
    // Bits outside ATTR_CHANGEABLE are dropped quietly here, while attributes() refuses them with
    // AccessDenied.
    uint8_t attributes = static_cast<uint8_t>(r.cx) & ATTR_CHANGEABLE;
    auto file = guarded(where->drive, true, [&] { return (*vol)->create(where->path, attributes); });
    if (!file)
        return fail(r, file.error() == DosError::FileNotFound ? DosError::PathNotFound : file.error());
    SystemFile entry;
    entry.file = std::move(*file);
    entry.volume = m_impl.slot(where->drive)->volume;
    entry.access = Access::ReadWrite;
    entry.drive = where->drive;
    // A file just created or emptied counts as written, so ioctl reports it that way from the
    // start.
    entry.written = true;
    auto handle = allocate_handle(std::move(entry));
    if (!handle)
        return fail(r, handle.error());
    r.ax = *handle;
    ok(r);
}

void Int21::open(Regs& r) {
    // Bits 0 to 2 hold the access mode; the sharing and inheritance bits above them are ignored.
    // The cast needs Access to have the same numbers as the DOS modes 0, 1 and 2.
    uint8_t mode = r.al() & 0x07;
    if (mode > OPEN_READ_WRITE)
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
    auto file = guarded(where->drive, false, [&] { return (*vol)->open_file(where->path, access); });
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
    // The handle is free before release runs, so an error from release still leaves it closed.
    // Other handles made by dup keep the same entry of the file table.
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
    // Devices other than the console give 0 bytes, which a program takes as end of file.
    if (f->device != CharDevice::None) {
        uint16_t n = 0;
        if (f->device == CharDevice::Con) {
            // Line input from the console: characters up to and including CR, then LF. Once
            // the keyboard has nothing left to give (no one at it, a script at its end), the
            // console is at end of file: the read stops with what it has, possibly nothing.
            Console& console = Console::current();
            // Typing AB and Enter into a buffer of 10 gives 41h 42h 0Dh 0Ah and AX = 4; a buffer
            // of 3 has no room for the LF, which is dropped. A full buffer ends the read without a
            // CR.
            while (n < out.size()) {
                auto ch = console.read_char_or_end();
                if (!ch)
                    break;
                // A zero byte is stored but not echoed, and ends the line as CR does.
                if (*ch)
                    console.write_char(*ch);
                out[n++] = *ch;
                if (*ch == 0x0D || *ch == 0x00) {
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
                // Each byte goes through function 02h, so it is treated just as single-character
                // output. A fresh Regs keeps the caller's AX and DX intact.
                Regs c;
                c.set_ah(0x02);
                c.set_dl(bytes[i]);
                console_int21(c);
            }
            Console::current().show();
        }
        r.ax = r.cx;
        return ok(r);
    }
    // Taken before the pointer check, as no buffer is needed. With the position at 100 in a file
    // of 300 bytes, the last 200 are cut off; on a host folder a position past the end makes the
    // file longer.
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
    // Set before the result is looked at, since a failed write may have changed part of the file.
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
    if (r.al() > SEEK_ORIGIN_END)
        return fail(r, DosError::InvalidFunction);
    // CX:DX is taken as unsigned, yet a signed offset works through the wrap: at position 100,
    // FFFFh:FFF6h adds 4294967286 and lands on 90. Offset 0 from the end returns the file size.
    uint32_t offset = (static_cast<uint32_t>(r.cx) << 16) | r.dx;
    uint32_t base = 0;
    if (r.al() == SEEK_ORIGIN_CURRENT)
        base = f->position;
    else if (r.al() == SEEK_ORIGIN_END)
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
    // Tested on all 16 bits of CX, so nothing is lost by the cast to 8 bits below.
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
        // Bit 7 tells a device from a file. A file gives its drive number, with 40h added until it
        // is written: an untouched file on C gives 0042h, later 0002h.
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
        // The new settings are accepted but not kept; only the handle is checked.
        if (!file_of(r.bx))
            return fail(r, DosError::InvalidHandle);
        return ok(r);
    case IOCTL_REMOVABLE:
    case IOCTL_REMOTE: {
        uint8_t drive = r.bl() == 0 ? m_pc.current_drive() : static_cast<uint8_t>(r.bl() - 1);
        auto kind = m_pc.drive_kind(drive);
        if (!kind)
            return fail(r, DosError::InvalidDrive);
        // The two answers go to different registers: AX is 0 for a diskette and 1 for any other
        // drive, while DX carries IOCTL_REMOTE_BIT for a network drive.
        if (r.al() == IOCTL_REMOVABLE)
            r.ax = *kind == DriveKind::Diskette ? 0 : 1;
        else
            r.dx = *kind == DriveKind::Network ? IOCTL_REMOTE_BIT : 0;
        return ok(r);
    }
    default: return fail(r, DosError::InvalidFunction);
    }
}

// Two handles on one entry share its position, access and file, since these live in SystemFile and
// the handle table holds only an index. refs counts the handles, so each new copy must raise it.
void Int21::dup(Regs& r, bool force) {
    if (!file_of(r.bx))
        return fail(r, DosError::InvalidHandle);
    uint8_t index = jft()[r.bx];
    if (force) {
        if (r.cx >= HANDLES_PER_PROGRAM)
            return fail(r, DosError::InvalidHandle);
        // Returns before the release below, which would otherwise give up the very file being
        // copied.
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
    // Starts at 0, so the lowest free handle is taken. Programs count on this when they close a
    // standard handle and duplicate a file onto it.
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
    // Bounds the copy to MAX_CURRENT_FOLDER characters and the zero, as the program passes no
    // length for its buffer.
    text = text.substr(0, MAX_CURRENT_FOLDER);
    std::memcpy(r.ds_si, text.c_str(), text.size() + 1);
    r.ax = 0x0100;
    ok(r);
}

void Int21::rename(Regs& r) {
    auto from = resolve(r.ds_dx);
    if (!from)
        return fail(r, from.error());
    // The new name need not exist yet, so a FileNotFound from resolving it is reported as a
    // missing path.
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
    // HostFile keeps this stamp and applies it again in commit, so writes that follow do not
    // replace it.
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

// Int21 is built anew for each call, so anything that must last between calls has to live in Pc or
// its m_impl. A program started by one of the services may enter here again.
void Pc::int21(Regs& r) {
    Int21 services(*this, *m_impl);
    services.dispatch(r);
}

void int21(Regs& r) { Pc::current().int21(r); }

}  // namespace lv::dos
