#pragma once
// The register interface of the simulated PC's software interrupts. A caller loads a Regs,
// calls the interrupt's entry point and reads back what the service left, exactly as a real
// program does with INT 21h: AX with the carry flag set holds a DOS error number.
//
// Far pointers: where a real service takes a far pointer in a register pair (DS:DX, DS:SI,
// ES:DI, ES:BX, DS:BX), the caller puts a native pointer in the field of that pair; where a
// service hands one back (2Fh DTA in ES:BX, 32h drive parameter block in DS:BX, 35h vector),
// the service sets the field. Segment values that programs read as numbers (the PSP from
// 62h, the environment segment at PSP offset 2Ch) address the PC's conventional memory.
#include <cstdint>

namespace lv::dos {

struct Regs;
// An interrupt handler installed through INT 21h 25h and read back through 35h.
using InterruptHandler = void (*)(Regs&);

struct Regs {
    uint16_t ax = 0, bx = 0, cx = 0, dx = 0, si = 0, di = 0;
    uint16_t ds = 0, es = 0;
    bool carry = false;

    void* ds_dx = nullptr;
    void* ds_si = nullptr;
    void* es_di = nullptr;
    void* es_bx = nullptr;
    void* ds_bx = nullptr;
    InterruptHandler vector = nullptr;  // DS:DX of 25h, ES:BX of 35h

    uint8_t al() const { return static_cast<uint8_t>(ax); }
    uint8_t ah() const { return static_cast<uint8_t>(ax >> 8); }
    uint8_t bl() const { return static_cast<uint8_t>(bx); }
    uint8_t bh() const { return static_cast<uint8_t>(bx >> 8); }
    uint8_t cl() const { return static_cast<uint8_t>(cx); }
    uint8_t ch() const { return static_cast<uint8_t>(cx >> 8); }
    uint8_t dl() const { return static_cast<uint8_t>(dx); }
    uint8_t dh() const { return static_cast<uint8_t>(dx >> 8); }
    void set_al(uint8_t v) { ax = static_cast<uint16_t>((ax & 0xFF00) | v); }
    void set_ah(uint8_t v) { ax = static_cast<uint16_t>((ax & 0x00FF) | (v << 8)); }
    void set_bl(uint8_t v) { bx = static_cast<uint16_t>((bx & 0xFF00) | v); }
    void set_bh(uint8_t v) { bx = static_cast<uint16_t>((bx & 0x00FF) | (v << 8)); }
    void set_cl(uint8_t v) { cx = static_cast<uint16_t>((cx & 0xFF00) | v); }
    void set_ch(uint8_t v) { cx = static_cast<uint16_t>((cx & 0x00FF) | (v << 8)); }
    void set_dl(uint8_t v) { dx = static_cast<uint16_t>((dx & 0xFF00) | v); }
    void set_dh(uint8_t v) { dx = static_cast<uint16_t>((dx & 0x00FF) | (v << 8)); }
};

// Entry points of the software interrupts; each acts on the current PC (see pc.h).
void int10(Regs& r);  // BIOS video
void int11(Regs& r);  // BIOS equipment list
void int16(Regs& r);  // BIOS keyboard
void int21(Regs& r);  // MS-DOS services
// Not an interrupt: a number that changes whenever anything is written to the medium in drive
// `drive` (0 = A), through any service, or another medium is mounted there; 0 when that cannot
// be told (nothing mounted yet, a host folder, a re-read of the medium pending). What the
// library keeps of a disk's files between calls stands while the number stays the same.
uint64_t medium_stamp(uint8_t drive);
void int25(Regs& r);  // absolute disk read: AL drive, CX 1, DX sector, DS:BX buffer
void int26(Regs& r);  // absolute disk write

}  // namespace lv::dos
