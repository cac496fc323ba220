/*
 * Each call loads a function number and its arguments into a register set, runs INT 21h and turns
 * a set carry into its own error value.
 */
#include "platform/kernel/file_io.h"

#include "platform/dos/int21.h"
#include "platform/dos/registers.h"

LONG _llseek(HFILE file, LONG offset, INT16 origin) {
    lv::dos::Regs r;
    r.ax = lv::dos::dos_ax(lv::dos::DOS_SEEK, static_cast<uint8_t>(origin & 0xFF));
    r.bx = static_cast<uint16_t>(file);
    // The offset travels as CX:DX; the unsigned cast keeps a negative one's bits, so -1 goes in as
    // FFFFh:FFFFh.
    r.cx = static_cast<uint16_t>(static_cast<uint32_t>(offset) >> 16);
    r.dx = static_cast<uint16_t>(static_cast<uint32_t>(offset));
    lv::dos::int21(r);
    if (r.carry)
        return -1;
    return static_cast<LONG>((static_cast<uint32_t>(r.dx) << 16) | r.ax);
}

WORD _lread(HFILE file, void* buffer, WORD count) {
    lv::dos::Regs r;
    r.ax = lv::dos::dos_ax(lv::dos::DOS_READ);
    r.bx = static_cast<uint16_t>(file);
    r.cx = count;
    r.ds_dx = buffer;
    lv::dos::int21(r);
    return r.carry ? 0xFFFF : r.ax;
}

HFILE _lclose(HFILE file) {
    lv::dos::Regs r;
    r.ax = lv::dos::dos_ax(lv::dos::DOS_CLOSE);
    r.bx = static_cast<uint16_t>(file);
    lv::dos::int21(r);
    return r.carry ? HFILE_ERROR : 0;
}
