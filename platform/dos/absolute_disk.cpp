// INT 25h/26h absolute sector read and write, and the BIOS equipment list (INT 11h).
#include "platform/byte_io.h"
#include "platform/dos/detail/pc_state.h"
#include "platform/dos/int21.h"

namespace lv::dos {
namespace {

// BIOS status bytes that go with each critical-error code in AH.
constexpr uint8_t BIOS_BAD_COMMAND = 0x01;
constexpr uint8_t BIOS_ADDRESS_MARK = 0x02;
constexpr uint8_t BIOS_WRITE_PROTECTED = 0x03;
constexpr uint8_t BIOS_SECTOR_NOT_FOUND = 0x04;
constexpr uint8_t BIOS_CONTROLLER = 0x20;
constexpr uint8_t BIOS_TIMEOUT = 0x80;

void fail_absolute(Regs& r, uint8_t code, uint8_t bios) {
    r.carry = true;
    r.ax = static_cast<uint16_t>((bios << 8) | code);
}

void fail_from(Regs& r, DosError e) {
    switch (e) {
    case DosError::NotReady: return fail_absolute(r, CRIT_NOT_READY, BIOS_TIMEOUT);
    case DosError::WriteProtect: return fail_absolute(r, CRIT_WRITE_PROTECT, BIOS_WRITE_PROTECTED);
    case DosError::SectorNotFound: return fail_absolute(r, CRIT_SECTOR_NOT_FOUND, BIOS_SECTOR_NOT_FOUND);
    case DosError::WriteFault: return fail_absolute(r, CRIT_WRITE_FAULT, BIOS_CONTROLLER);
    case DosError::ReadFault: return fail_absolute(r, CRIT_READ_FAULT, BIOS_CONTROLLER);
    default: return fail_absolute(r, CRIT_GENERAL_FAILURE, BIOS_CONTROLLER);
    }
}

}  // namespace

bool files_open_on(const Pc::Impl& impl, const std::shared_ptr<Volume>& volume) {
    for (const auto& f : impl.files)
        if (f.refs > 0 && f.volume && f.volume == volume)
            return true;
    return false;
}

void medium_changed(Pc::Impl& impl, DriveSlot& slot) {
    if (!slot.volume)
        return;
    if (files_open_on(impl, slot.volume) && slot.volume->reload())
        return;
    slot.volume.reset();
}

// AL drive (0 = A), CX sector count (only 1 is served), DX the 16-bit sector, DS:BX the
// buffer. Fails with AL the critical-error code and AH a BIOS status; never calls INT 24h.
static void absolute(Pc& pc, Pc::Impl& impl, Regs& r, bool writing) {
    DriveSlot* slot = impl.slot(r.al());
    if (!slot || slot->kind == DriveKind::Network)
        return fail_absolute(r, CRIT_UNKNOWN_UNIT, BIOS_BAD_COMMAND);
    if (!slot->device)
        return fail_absolute(r, CRIT_NOT_READY, BIOS_TIMEOUT);
    BlockDevice& device = *slot->device;
    // Volumes of more than 65,535 sectors need the 32-bit request form, which is not served.
    if (r.cx != 1 || device.sector_count() > 0xFFFF)
        return fail_absolute(r, CRIT_UNKNOWN_MEDIA, BIOS_ADDRESS_MARK);
    if (r.dx >= device.sector_count())
        return fail_absolute(r, CRIT_SECTOR_NOT_FOUND, BIOS_SECTOR_NOT_FOUND);
    if (!r.ds_bx)
        return fail_absolute(r, CRIT_GENERAL_FAILURE, BIOS_BAD_COMMAND);
    std::span<uint8_t> buffer(static_cast<uint8_t*>(r.ds_bx), device.sector_size());
    // What the driver holds back (the FAT, entries of open files) reaches the disk before the
    // program's sector does, so that reading the medium again loses none of it.
    if (writing && slot->volume)
        (void)slot->volume->flush();
    Result<void> done = writing ? device.write(r.dx, buffer) : device.read(r.dx, buffer);
    if (!done)
        return fail_from(r, done.error());
    // What the driver held of this medium may now be stale: read it again rather than wait for
    // the program to set the DPB's access flag.
    if (writing)
        medium_changed(impl, *slot);
    r.carry = false;
    (void)pc;
}

void Pc::int25(Regs& r) { absolute(*this, *m_impl, r, false); }
void Pc::int26(Regs& r) { absolute(*this, *m_impl, r, true); }

void int25(Regs& r) { Pc::current().int25(r); }
void int26(Regs& r) { Pc::current().int26(r); }
void int11(Regs& r) { r.ax = Pc::current().equipment_word(); }

}  // namespace lv::dos
