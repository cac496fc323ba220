#pragma once
// One-line INT 21h calls for the DOS tests: each loads the registers as a program would and
// returns the carry flag's verdict with AX.
#include "platform/dos/int21.h"
#include "platform/dos/pc.h"

#include <string>
#include <vector>

namespace lv::dos::test {

struct Answer {
    bool carry;
    uint16_t ax;
    bool ok() const { return !carry; }
};

Answer dos_call(Regs& r);
Answer dos_create(const char* path, uint16_t attributes = 0);
Answer dos_open(const char* path, uint8_t mode);
Answer dos_close(uint16_t handle);
Answer dos_write(uint16_t handle, const std::string& bytes);
Answer dos_read(uint16_t handle, std::string& out, uint16_t count);
Answer dos_seek(uint16_t handle, uint8_t whence, int32_t offset, uint32_t* position = nullptr);
Answer dos_path_call(uint8_t ah, const char* path, uint8_t al = 0, uint16_t cx = 0);
Answer dos_rename(const char* from, const char* to);
// Writes a whole file through 3Ch/40h/3Eh.
bool dos_write_file(const char* path, const std::string& bytes);
// Reads a whole file through 3Dh/3Fh/3Eh; empty optional when it cannot be opened.
std::optional<std::string> dos_read_file(const char* path);
// The names that 4Eh/4Fh list for `pattern` and `mask`, in order.
std::vector<std::string> dos_list(const char* pattern, uint16_t mask = 0x16);

}  // namespace lv::dos::test
