// The DOS and BIOS primitives: registers in, interrupt, a fixed rule from registers to result.
#include "disk/dos_primitives.h"

#include <cstring>
#include <span>

#include "platform/byte_io.h"
#include "platform/dos/int21.h"

using lv::dos::Regs;
using namespace lv::dos;

namespace {

// The INT 21h service AH = `function` with the rest of `r` as the caller set it.
Regs& call21(Regs& r, uint8_t function) {
    // Only AH is replaced, so an AL the caller loaded still reaches DOS. The reference handed back
    // is the caller's own block, which lets a caller read a result register in the same
    // expression.
    r.set_ah(function);
    lv::dos::int21(r);
    return r;
}

// 0 when the service succeeded, else the DOS error number it left in AX.
WORD error_or_zero(const Regs& r) { return r.carry ? r.ax : 0; }

// The program's transfer area, or null when DOS gives none.
uint8_t* transfer_area() {
    Regs r;
    call21(r, DOS_GET_DTA);
    return static_cast<uint8_t*>(r.es_bx);
}

// Shared by CRITERRHANDLER and PROBEFIXEDDRIVE: the probe clears it, lets LVDISKSPACE run with the
// handler installed, then rejects the drive if it is non-zero. A second error overwrites the
// first.
WORD g_critical_error = 0;

}  // namespace

WORD FINDRECORD::attribute() const { return lv::ByteReader(bytes).u16le(FIND_ATTRIBUTE); }
WORD FINDRECORD::time() const { return lv::ByteReader(bytes).u16le(FIND_TIME); }
WORD FINDRECORD::date() const { return lv::ByteReader(bytes).u16le(FIND_DATE); }
DWORD FINDRECORD::size() const { return lv::ByteReader(bytes).u32le(FIND_SIZE); }
// One 32-bit read covers both fields because the date directly follows the time; little-endian
// order puts the time in the low word.
DWORD FINDRECORD::date_time() const { return lv::ByteReader(bytes).u32le(FIND_TIME); }
std::string FINDRECORD::name() const {
    const char* text = reinterpret_cast<const char*>(bytes + FIND_NAME);
    // The bound matters for a record without a terminator: 10 + 13 = 23, so the scan stops at the
    // record's end.
    return std::string(text, strnlen(text, FIND_NAME_LENGTH));
}

namespace lv::disk {
WORD critical_error_word() { return g_critical_error; }
void clear_critical_error_word() { g_critical_error = 0; }
}  // namespace lv::disk

extern "C" {

WORD LVDRIVECOUNT(void) {
    Regs r;
    call21(r, DOS_CURRENT_DRIVE);
    Regs select;
    // Both services number drives from zero, so AL goes into DL unadjusted and the same drive is
    // selected again.
    select.set_dl(r.al());
    call21(select, DOS_SELECT_DRIVE);
    return select.al();
}

WORD LVFILESDIR(const char* pattern, WORD mode, WORD mask, FINDRECORD* record) {
    Regs r;
    r.ds_dx = const_cast<char*>(pattern);
    r.cx = mask;
    // Any mode other than FILES_FIRST continues the running search.
    call21(r, mode == FILES_FIRST ? DOS_FIND_FIRST : DOS_FIND_NEXT);
    if (r.al() != 0)
        return 0;
    const uint8_t* dta = transfer_area();
    // DOS has already moved the search on here, so with a null record the entry found is passed
    // over.
    if (dta == nullptr || record == nullptr)
        return 0;
    lv::ByteReader in(std::span<const uint8_t>(dta, DTA_BYTES));
    lv::ByteWriter out(record->bytes);
    // Widening the attribute turns 22 transfer-area bytes into 23 and shifts what follows by one,
    // so the fields are copied singly, not as one block.
    out.u16le(FIND_ATTRIBUTE, in.u8(DTA_ATTRIBUTE));
    out.u16le(FIND_TIME, in.u16le(DTA_TIME));
    out.u16le(FIND_DATE, in.u16le(DTA_DATE));
    out.u32le(FIND_SIZE, in.u32le(DTA_SIZE));
    out.bytes(FIND_NAME, in.sub(DTA_NAME, FIND_NAME_LENGTH));
    // DOS terminates the name; a damaged transfer area must not leave it open.
    record->bytes[FIND_NAME + FIND_NAME_LENGTH - 1] = 0;
    return 1;
}

WORD LVCURRENTDRIVE(void) {
    Regs r;
    return call21(r, DOS_CURRENT_DRIVE).al();
}

WORD LVGETCURRENTDIR(WORD drive, char* buffer) {
    Regs r;
    r.set_dl(static_cast<uint8_t>(drive));
    r.ds_si = buffer;
    return call21(r, DOS_GET_CURRENT_DIR).ax;
}

WORD LVABSDISKREADWRITE(WORD write, WORD sector, WORD drive, void* buffer) {
    Regs r;
    r.set_al(static_cast<uint8_t>(drive));
    r.cx = 1;
    r.dx = sector;
    r.ds_bx = buffer;
    if (write != 0)
        lv::dos::int26(r);
    else
        lv::dos::int25(r);
    return error_or_zero(r);
}

WORD LVEQUIPMENTLIST(void) {
    Regs r;
    lv::dos::int11(r);
    return r.ax;
}

WORD LVGETSYSTEMDATE(DATERECORD* date) {
    Regs day;
    call21(day, DOS_GET_DATE);
    Regs clock;
    call21(clock, DOS_GET_TIME);
    // DOS reports years 1980 to 2099, so the difference runs from 80 to 199 and fits the byte.
    date->year_since_1900 = static_cast<BYTE>(day.cx - 1900);
    date->month = day.dh();
    date->day = day.dl();
    date->hour = clock.ch();
    date->minute = clock.cl();
    date->zero = 0;
    return 0;
}

WORD LVCHANGEDIRECTORY(const char* path) {
    Regs r;
    r.ds_dx = const_cast<char*>(path);
    return error_or_zero(call21(r, DOS_CHANGE_DIR));
}

WORD LVSELECTCURRENTDRIVE(WORD drive) {
    Regs r;
    r.set_dl(static_cast<uint8_t>(drive));
    return call21(r, DOS_SELECT_DRIVE).ax;
}

WORD LVGETPSPADDRESS(void) {
    Regs r;
    return call21(r, DOS_GET_PSP).bx;
}

WORD LVSETFILEDATETIME(WORD handle, DWORD date_time) {
    Regs r;
    r.ax = dos_ax(DOS_FILE_DATETIME, 1);
    r.bx = handle;
    // For noon on 1 January 2025, date_time is 5A216000h: CX gets the time 6000h and DX the date
    // 5A21h.
    r.cx = LOWORD(date_time);
    r.dx = HIWORD(date_time);
    lv::dos::int21(r);
    return r.ax;
}

WORD LVREAD(WORD handle, void* buffer, WORD count) {
    Regs r;
    r.bx = handle;
    r.cx = count;
    r.ds_dx = buffer;
    call21(r, DOS_READ);
    // Keep `count` below FFFFh, since a full read of that length would look like LV_IO_FAILED.
    return r.carry ? LV_IO_FAILED : r.ax;
}

WORD LVWRITE(WORD handle, const void* buffer, WORD count) {
    Regs r;
    r.bx = handle;
    r.cx = count;
    r.ds_dx = const_cast<void*>(buffer);
    call21(r, DOS_WRITE);
    // A full disk gives a short count without carry, so callers must compare the result with
    // `count`. A count of 0 cuts or extends the file to the current position.
    return r.carry ? LV_IO_FAILED : r.ax;
}

WORD LVCREATEFILE(WORD attributes, const char* path) {
    Regs r;
    r.cx = attributes;
    r.ds_dx = const_cast<char*>(path);
    call21(r, DOS_CREATE);
    return r.carry ? 0 : r.ax;
}

WORD LVDISKSPACE(WORD drive, WORD* available_clusters, WORD* bytes_per_sector, WORD* total_clusters) {
    Regs r;
    r.set_dl(static_cast<uint8_t>(drive));
    // This service reports a bad drive through AX alone, so carry is not consulted and AX is
    // returned unchanged.
    call21(r, DOS_FREE_SPACE);
    *available_clusters = r.bx;
    *bytes_per_sector = r.cx;
    *total_clusters = r.dx;
    return r.ax;
}

WORD LVSAVEDTA(SEARCHSTATE* state) {
    // Without a transfer area `state` keeps its old bytes, and the result is still 0.
    if (const uint8_t* dta = transfer_area())
        std::memcpy(state->bytes, dta, SEARCHSTATE_SIZE);
    return 0;
}

WORD LVRESTOREDTA(const SEARCHSTATE* state) {
    // Only the search state is put back; the entry fields behind it keep describing the last find
    // until the next find-next.
    if (uint8_t* dta = transfer_area())
        std::memcpy(dta, state->bytes, SEARCHSTATE_SIZE);
    return 0;
}

WORD LVDISKRESET(void) {
    Regs r;
    return call21(r, DOS_DISK_RESET).ax;
}

WORD LVMAKEDIRECTORY(const char* path) {
    Regs r;
    r.ds_dx = const_cast<char*>(path);
    return error_or_zero(call21(r, DOS_MAKE_DIR));
}

WORD LVREMOVEDIRECTORY(const char* path) {
    Regs r;
    r.ds_dx = const_cast<char*>(path);
    return error_or_zero(call21(r, DOS_REMOVE_DIR));
}

BYTE* LVGETDOSDISKBLOCK(WORD drive) {
    Regs r;
    r.set_dl(static_cast<uint8_t>(drive));
    call21(r, DOS_DRIVE_PARAMETERS);
    if (r.al() == 0xFF)
        return nullptr;
    return static_cast<BYTE*>(r.ds_bx);
}

WORD DOSRENAME(const char* old_path, const char* new_path) {
    Regs r;
    r.ds_dx = const_cast<char*>(old_path);
    r.es_di = const_cast<char*>(new_path);
    return error_or_zero(call21(r, DOS_RENAME));
}

WORD DOSREMOVEFILE(const char* path) {
    Regs attributes;
    // DOS refuses to delete a read-only file, so this must come first. If the delete then fails,
    // the file remains with its attributes already changed.
    attributes.ax = dos_ax(DOS_ATTRIBUTES, 1);
    attributes.cx = lv::dos::ATTR_ARCHIVE;
    attributes.ds_dx = const_cast<char*>(path);
    lv::dos::int21(attributes);
    Regs remove;
    remove.ds_dx = const_cast<char*>(path);
    return error_or_zero(call21(remove, DOS_DELETE));
}

WORD DOSEXECUTE(const char* program, void* parameter_block) {
    Regs r;
    r.ax = dos_ax(DOS_EXEC);
    r.ds_dx = const_cast<char*>(program);
    r.es_bx = parameter_block;
    lv::dos::int21(r);
    return r.ax;
}

WORD DOSIOCTLQUERY(WORD function, WORD drive) {
    Regs r;
    r.ax = dos_ax(DOS_IOCTL, static_cast<uint8_t>(function));
    r.set_bl(static_cast<uint8_t>(drive));
    lv::dos::int21(r);
    // Only the low byte of `function` went into AL, so the test masks it the same way: 0109h
    // counts as 9.
    if ((function & 0xFF) == IOCTL_REMOTE)
        return r.dx & IOCTL_REMOTE_BIT;
    return r.ax;
}

void CRITERRHANDLER(Regs& r) {
    // `r` is a reference, so the AL set below is the answer DOS receives.
    g_critical_error = r.di;
    r.set_al(CRIT_FAIL);  // fail the call that met the error
}

}  // extern "C"
