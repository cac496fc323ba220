/*
 * Loads a fresh register set for each DOS function, raises INT 21h and hands back the carry flag
 * with AX. The whole-file helpers chain the single calls: create, write, close, or open, repeated
 * reads, close. AX may be a handle, a byte count or an error code, so ok() has to be checked
 * before AX is used.
 */
#include "tests/platform/dos/dos_calls.h"

#include <cstring>

namespace lv::dos::test {

Answer dos_call(Regs& r) {
    int21(r);
    return Answer{r.carry, r.ax};
}

Answer dos_create(const char* path, uint16_t attributes) {
    Regs r;
    r.set_ah(DOS_CREATE);
    r.cx = attributes;
    r.ds_dx = const_cast<char*>(path);
    return dos_call(r);
}

Answer dos_open(const char* path, uint8_t mode) {
    Regs r;
    r.set_ah(DOS_OPEN);
    r.set_al(mode);
    r.ds_dx = const_cast<char*>(path);
    return dos_call(r);
}

Answer dos_close(uint16_t handle) {
    Regs r;
    r.set_ah(DOS_CLOSE);
    r.bx = handle;
    return dos_call(r);
}

Answer dos_write(uint16_t handle, const std::string& bytes) {
    Regs r;
    r.set_ah(DOS_WRITE);
    r.bx = handle;
    // The count register has 16 bits: 70000 bytes would ask for only 4464, and dos_write_file then
    // returns false because AX differs from the size.
    r.cx = static_cast<uint16_t>(bytes.size());
    r.ds_dx = const_cast<char*>(bytes.data());
    return dos_call(r);
}

Answer dos_read(uint16_t handle, std::string& out, uint16_t count) {
    out.assign(count, '\0');
    Regs r;
    r.set_ah(DOS_READ);
    r.bx = handle;
    r.cx = count;
    r.ds_dx = out.data();
    Answer a = dos_call(r);
    // AX counts bytes only on success; after a failure it is an error code, so nothing is kept.
    out.resize(a.ok() ? a.ax : 0);
    return a;
}

Answer dos_seek(uint16_t handle, uint8_t whence, int32_t offset, uint32_t* position) {
    Regs r;
    r.set_ah(DOS_SEEK);
    r.set_al(whence);
    r.bx = handle;
    // The signed offset is split over CX:DX, so -1 goes out as FFFFh in both.
    r.cx = static_cast<uint16_t>(static_cast<uint32_t>(offset) >> 16);
    r.dx = static_cast<uint16_t>(offset);
    Answer a = dos_call(r);
    if (position)
        *position = (static_cast<uint32_t>(r.dx) << 16) | r.ax;
    return a;
}

Answer dos_path_call(uint8_t ah, const char* path, uint8_t al, uint16_t cx) {
    Regs r;
    r.set_ah(ah);
    r.set_al(al);
    r.cx = cx;
    r.ds_dx = const_cast<char*>(path);
    return dos_call(r);
}

Answer dos_rename(const char* from, const char* to) {
    Regs r;
    r.set_ah(DOS_RENAME);
    r.ds_dx = const_cast<char*>(from);
    r.es_di = const_cast<char*>(to);
    return dos_call(r);
}

bool dos_write_file(const char* path, const std::string& bytes) {
    Answer h = dos_create(path);
    if (!h.ok())
        return false;
    Answer w = dos_write(h.ax, bytes);
    Answer c = dos_close(h.ax);
    return w.ok() && w.ax == bytes.size() && c.ok();
}

std::optional<std::string> dos_read_file(const char* path) {
    Answer h = dos_open(path, 0);
    if (!h.ok())
        return std::nullopt;
    std::string all, piece;
    // A read at the end of the file succeeds with zero bytes, which ends the loop.
    while (dos_read(h.ax, piece, 4096).ok() && !piece.empty())
        all += piece;
    dos_close(h.ax);
    return all;
}

std::vector<std::string> dos_list(const char* pattern, uint16_t mask) {
    std::vector<std::string> names;
    Regs r;
    r.set_ah(DOS_GET_DTA);
    int21(r);
    // Both searches put their match in the DTA, so each name is copied out before the next search
    // overwrites it.
    auto* dta = static_cast<const char*>(r.es_bx);
    Answer a = dos_path_call(DOS_FIND_FIRST, pattern, 0, mask);
    while (a.ok()) {
        names.emplace_back(dta + DTA_NAME);
        Regs next;
        next.set_ah(DOS_FIND_NEXT);
        a = dos_call(next);
    }
    return names;
}

}  // namespace lv::dos::test
