/*
 * Carries out the installer's file, disk, screen and keyboard work through DOS and BIOS
 * interrupts. A wrapper loads a fresh register set, issues the interrupt, then turns the registers
 * that come back into a plain value or a Result; for most file calls the carry flag decides
 * between the two. Handles go back to the caller, who must close them. A directory search keeps
 * its place in a buffer the caller owns, so the first and next calls of one search must be given
 * the same one.
 */
#include "install/dos_calls.h"

#include "platform/dos/programs.h"
#include "platform/dos/screen.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>

namespace lv::install {

using lv::dos::Regs;
using namespace lv::dos;

namespace {

// Works on a copy of the registers, so a caller sees the answer only in the returned set: r =
// call21(r) where it is needed, a plain call where it is not.
Regs call21(Regs r) {
    lv::dos::int21(r);
    return r;
}

// The error of a call that set the carry flag: the DOS error number in AX.
Error error_of(const Regs& r) { return Error(static_cast<DosError>(r.ax)); }

// The answer of a call that gives back nothing but success or an error.
Result<void> done(const Regs& r) {
    if (r.carry)
        return error_of(r);
    return {};
}

// CX carries whatever else the call takes besides the path: the attributes for a create or a
// change, the search mask for a find. The string must outlive the call, since only its pointer is
// passed.
Regs path_call(uint16_t ax, const std::string& path, uint16_t cx = 0) {
    Regs r;
    r.ax = ax;
    r.cx = cx;
    r.ds_dx = const_cast<char*>(path.c_str());
    return call21(r);
}

// Multi-byte fields are put together low byte first: size bytes 00 10 00 00 give 0x1000, 4096. The
// name ends at its zero byte or after 13 characters.
FoundEntry entry_of(const uint8_t* dta) {
    FoundEntry e;
    e.attribute = dta[DTA_ATTRIBUTE];
    e.time = static_cast<uint16_t>(dta[DTA_TIME] | dta[DTA_TIME + 1] << 8);
    e.date = static_cast<uint16_t>(dta[DTA_DATE] | dta[DTA_DATE + 1] << 8);
    e.size = static_cast<uint32_t>(dta[DTA_SIZE]) | static_cast<uint32_t>(dta[DTA_SIZE + 1]) << 8 |
             static_cast<uint32_t>(dta[DTA_SIZE + 2]) << 16 | static_cast<uint32_t>(dta[DTA_SIZE + 3]) << 24;
    for (size_t i = 0; i < 13 && dta[DTA_NAME + i]; ++i)
        e.name += static_cast<char>(dta[DTA_NAME + i]);
    return e;
}

}  // namespace

Result<uint16_t> dos_open(const std::string& path, uint8_t mode) {
    Regs r = path_call(dos_ax(DOS_OPEN, mode), path);
    if (r.carry)
        return error_of(r);
    return r.ax;
}

// An attribute of read-only does not stop writes through the handle returned here, which copy_file
// needs when it gives a copy its source's attributes before filling it.
Result<uint16_t> dos_create(const std::string& path, uint8_t attributes) {
    Regs r = path_call(dos_ax(DOS_CREATE), path, attributes);
    if (r.carry)
        return error_of(r);
    return r.ax;
}

Result<uint16_t> dos_read(uint16_t handle, std::span<uint8_t> out) {
    Regs r;
    r.ax = dos_ax(DOS_READ);
    r.bx = handle;
    // One call reads at most 65535 bytes, so a larger buffer may come back partly filled with more
    // of the file to follow; a count of 0 is what marks the end.
    r.cx = static_cast<uint16_t>(std::min<size_t>(out.size(), 0xFFFF));
    r.ds_dx = out.data();
    r = call21(r);
    if (r.carry)
        return error_of(r);
    return r.ax;
}

Result<void> dos_write(uint16_t handle, std::span<const uint8_t> in) {
    size_t at = 0;
    // The body runs once even for empty input, as a DOS write of zero bytes still acts: it sets
    // the file's end at the current position. Longer input goes out in pieces, 70000 bytes as
    // 65535 and then 4465.
    do {
        Regs r;
        r.ax = dos_ax(DOS_WRITE);
        r.bx = handle;
        r.cx = static_cast<uint16_t>(std::min<size_t>(in.size() - at, 0xFFFF));
        r.ds_dx = const_cast<uint8_t*>(in.data() + at);
        const uint16_t wanted = r.cx;
        r = call21(r);
        if (r.carry)
            return error_of(r);
        // DOS reports a full disk with the carry flag clear and a count below the one asked for,
        // so the count has to be compared as well.
        if (r.ax != wanted)
            return Error(DosError::DiskFull);
        at += wanted;
    } while (at < in.size());
    return {};
}

Result<void> dos_close(uint16_t handle) {
    Regs r;
    r.ax = dos_ax(DOS_CLOSE);
    r.bx = handle;
    return done(call21(r));
}

Result<uint32_t> dos_seek(uint16_t handle, uint8_t whence, int32_t offset) {
    Regs r;
    r.ax = dos_ax(DOS_SEEK, whence);
    r.bx = handle;
    // The signed offset is split into CX:DX by its bit pattern, so -2 goes as FFFF:FFFE; the new
    // position comes back in DX:AX.
    r.cx = static_cast<uint16_t>(static_cast<uint32_t>(offset) >> 16);
    r.dx = static_cast<uint16_t>(offset);
    r = call21(r);
    if (r.carry)
        return error_of(r);
    return static_cast<uint32_t>(r.dx) << 16 | r.ax;
}

Result<void> dos_delete(const std::string& path) { return done(path_call(dos_ax(DOS_DELETE), path)); }

Result<uint8_t> dos_get_attributes(const std::string& path) {
    Regs r = path_call(dos_ax(DOS_ATTRIBUTES), path);
    if (r.carry)
        return error_of(r);
    return static_cast<uint8_t>(r.cx);
}

Result<void> dos_set_attributes(const std::string& path, uint8_t attributes) {
    return done(path_call(dos_ax(DOS_ATTRIBUTES, 1), path, attributes));
}

Result<void> dos_rename(const std::string& from, const std::string& to) {
    Regs r;
    r.ax = dos_ax(DOS_RENAME);
    r.ds_dx = const_cast<char*>(from.c_str());
    r.es_di = const_cast<char*>(to.c_str());
    return done(call21(r));
}

Result<void> dos_make_dir(const std::string& path) { return done(path_call(dos_ax(DOS_MAKE_DIR), path)); }
Result<void> dos_change_dir(const std::string& path) { return done(path_call(dos_ax(DOS_CHANGE_DIR), path)); }

// The pair holds the time first and the date second, the order dos_set_file_datetime takes them
// in.
Result<std::pair<uint16_t, uint16_t>> dos_file_datetime(uint16_t handle) {
    Regs r;
    r.ax = dos_ax(DOS_FILE_DATETIME);
    r.bx = handle;
    r = call21(r);
    if (r.carry)
        return error_of(r);
    return std::pair{r.cx, r.dx};
}

Result<void> dos_set_file_datetime(uint16_t handle, uint16_t time, uint16_t date) {
    Regs r;
    r.ax = dos_ax(DOS_FILE_DATETIME, 1);
    r.bx = handle;
    r.cx = time;
    r.dx = date;
    return done(call21(r));
}

// Any failure to open counts as false, not just a missing file; copy_all keeps prompting for the
// disk until this succeeds.
bool dos_file_opens(const std::string& path) {
    auto h = dos_open(path, OPEN_READ);
    if (!h)
        return false;
    (void)dos_close(*h);
    return true;
}

Result<std::string> dos_read_whole(const std::string& path) {
    auto h = dos_open(path, OPEN_READ);
    if (!h)
        return Error(h.error());
    std::string text;
    uint8_t chunk[4096];
    for (;;) {
        auto n = dos_read(*h, chunk);
        if (!n) {
            (void)dos_close(*h);
            return Error(n.error());
        }
        // Only a zero count ends the loop, so a Ctrl-Z or zero byte in the file is kept as text.
        if (*n == 0)
            break;
        text.append(reinterpret_cast<const char*>(chunk), *n);
    }
    (void)dos_close(*h);
    return text;
}

Result<FoundEntry> dos_find_first(const std::string& pattern, uint8_t mask, uint8_t* dta) {
    Regs set;
    set.ax = dos_ax(DOS_SET_DTA);
    set.ds_dx = dta;
    call21(set);
    Regs r = path_call(dos_ax(DOS_FIND_FIRST), pattern, mask);
    if (r.carry)
        return error_of(r);
    return entry_of(dta);
}

Result<FoundEntry> dos_find_next(uint8_t* dta) {
    // The transfer address is one setting for the whole program, and another search may have moved
    // it, so it is pointed back at this search's buffer before going on.
    Regs set;
    set.ax = dos_ax(DOS_SET_DTA);
    set.ds_dx = dta;
    call21(set);
    Regs r;
    r.ax = dos_ax(DOS_FIND_NEXT);
    r = call21(r);
    if (r.carry)
        return error_of(r);
    return entry_of(dta);
}

uint8_t dos_current_drive() {
    Regs r;
    r.ax = dos_ax(DOS_CURRENT_DRIVE);
    return call21(r).al();
}

// The answer is the number of drive letters DOS reports, not a sign of success. The drive counts
// from 0 for A, unlike the 1-based calls below.
uint8_t dos_select_drive(uint8_t drive) {
    Regs r;
    r.ax = dos_ax(DOS_SELECT_DRIVE);
    r.set_dl(drive);
    return call21(r).al();
}

Result<FreeSpace> dos_free_space(uint8_t drive_1based) {
    Regs r;
    r.ax = dos_ax(DOS_FREE_SPACE);
    r.set_dl(drive_1based);
    r = call21(r);
    // This call signals a bad drive by FFFF in AX, so the carry flag is not looked at.
    if (r.ax == 0xFFFF)
        return Error(DosError::InvalidDrive);
    return FreeSpace{r.ax, r.bx, r.cx, r.dx};
}

Result<uint16_t> dos_is_fixed(uint8_t drive_1based) {
    Regs r;
    r.ax = dos_ax(DOS_IOCTL, IOCTL_REMOVABLE);
    r.set_bl(drive_1based);
    r = call21(r);
    if (r.carry)
        return error_of(r);
    return r.ax;
}

lv::dos::InterruptHandler dos_get_vector(uint8_t number) {
    Regs r;
    r.ax = dos_ax(DOS_GET_VECTOR, number);
    return call21(r).vector;
}

void dos_set_vector(uint8_t number, lv::dos::InterruptHandler handler) {
    Regs r;
    r.ax = dos_ax(DOS_SET_VECTOR, number);
    r.vector = handler;
    call21(r);
}

uint16_t bios_equipment() {
    Regs r;
    lv::dos::int11(r);
    return r.ax;
}

std::string environment_variable(const std::string& name) { return lv::dos::program_environment_variable(name); }

std::string own_program_path() { return lv::dos::program_path(); }

void dos_terminate(uint8_t exit_code) {
    Regs r;
    r.ax = dos_ax(DOS_TERMINATE, exit_code);
    call21(r);
}

uint8_t video_mode() {
    Regs r;
    r.ax = dos_ax(VIDEO_GET_MODE);
    lv::dos::int10(r);
    return r.al();
}

void set_video_mode(uint8_t mode) {
    Regs r;
    r.ax = mode;
    lv::dos::int10(r);
}

void set_cursor(int row, int column) {
    Regs r;
    r.ax = dos_ax(VIDEO_SET_CURSOR);
    r.bx = 0;
    // The row goes in the high byte and the column in the low one: row 2, column 3 is 0x0203.
    r.dx = static_cast<uint16_t>(row << 8 | column);
    lv::dos::int10(r);
}

void clear_rect(int top, int left, int bottom, int right, uint8_t attr) {
    Regs r;
    r.ax = dos_ax(VIDEO_SCROLL_UP);  // AL 0: clear the rectangle
    r.bx = static_cast<uint16_t>(attr << 8);
    r.cx = static_cast<uint16_t>(top << 8 | left);
    r.dx = static_cast<uint16_t>(bottom << 8 | right);
    lv::dos::int10(r);
}

void clear_screen() {
    clear_rect(0, 0, 24, 79, 0x07);
    // Clearing a rectangle leaves the cursor where it was, so it is sent home separately.
    set_cursor(0, 0);
}

void print(const std::string& text) {
    // Standard output is opened in text mode: every line feed goes out as CR LF.
    std::string out;
    for (char ch : text) {
        if (ch == '\n')
            out += '\r';
        out += ch;
    }
    Regs r;
    r.ax = dos_ax(DOS_WRITE);
    r.bx = 1;
    r.cx = static_cast<uint16_t>(out.size());
    r.ds_dx = out.data();
    call21(r);
}

std::string format(const char* pattern, ...) {
    char buffer[512];
    va_list args;
    va_start(args, pattern);
    int n = std::vsnprintf(buffer, sizeof buffer, pattern, args);
    va_end(args);
    if (n < 0)
        return {};
    // vsnprintf returns the length the full text would have had, so it is capped at the 511
    // characters the buffer can hold.
    return std::string(buffer, std::min<size_t>(static_cast<size_t>(n), sizeof buffer - 1));
}

uint8_t read_key() {
    Regs r;
    r.ax = dos_ax(CON_READ);
    uint8_t ch = call21(r).al();
    if (ch == 0) {
        // An extended key: its scan code follows and no prompt here takes it.
        Regs scan;
        scan.ax = dos_ax(CON_READ);
        call21(scan);
        return 0;
    }
    // Letters come back in upper case, so callers need to compare with capitals only.
    return static_cast<uint8_t>(std::toupper(ch));
}

void beep() {
    Regs r;
    r.ax = dos_ax(CON_DIRECT_IO);
    // Character 7 is the bell; direct console output sounds it instead of showing a character.
    r.dx = 7;
    call21(r);
}

}  // namespace lv::install
