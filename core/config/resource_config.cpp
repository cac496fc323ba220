// Settings in the library's own file: type-1000 resources read through AccessResource and
// written back in place through DOS, with the file's date and time put back afterwards.
#include "core/config/resource_config.h"

#include <cstring>
#include <new>
#include <vector>

#include "core/library_instance.h"
#include "disk/dos_primitives.h"
#include "disk/local_block.h"
#include "platform/dos/int21.h"
#include "platform/dos/registers.h"
#include "platform/kernel/module.h"
#include "platform/kernel/open_file.h"
#include "platform/kernel/resource.h"
#include "platform/user/system_metrics.h"

namespace {

constexpr WORD NAME_BUFFER_SIZE = 80;
constexpr WORD OFSTRUCT_SIZE = sizeof(OFSTRUCT);

BYTE g_option_bytes[OPTION_BYTE_COUNT] = {};

// Moves the file pointer of `handle` (INT 21h 42h); returns the new position, or -1.
int64_t seek(WORD handle, uint8_t origin, uint32_t distance) {
    lv::dos::Regs r;
    r.ax = lv::dos::dos_ax(lv::dos::DOS_SEEK, origin);
    r.bx = handle;
    r.cx = HIWORD(distance);
    r.dx = LOWORD(distance);
    lv::dos::int21(r);
    if (r.carry)
        return -1;
    return static_cast<int64_t>(MAKELONG(r.ax, r.dx));
}

void close(WORD handle) {
    lv::dos::Regs r;
    r.ax = lv::dos::dos_ax(lv::dos::DOS_CLOSE);
    r.bx = handle;
    lv::dos::int21(r);
}

// Reads `count` bytes at `offset` from the resource's start into `buffer`. The caller's bytes
// change only when all of them could be read.
bool read_resource_bytes(WORD handle, void* buffer, WORD offset, WORD count) {
    if (offset != 0 && seek(handle, lv::dos::SEEK_ORIGIN_CURRENT, offset) < 0)
        return false;
    std::vector<uint8_t> bytes(count);
    if (count != 0 && LVREAD(handle, bytes.data(), count) != count)
        return false;
    std::memcpy(buffer, bytes.data(), count);
    return true;
}

// Writes `count` bytes at `file_offset` of the module's file `name` and puts the file's date
// and time back. False when the file cannot be found or opened or the write falls short; the
// date and time are put back whenever the file was opened for the write.
bool write_in_place(const char* name, OFSTRUCT* of, uint32_t file_offset, const void* buffer, WORD count) {
    FINDRECORD found;
    if (!LVFILESDIR(name, FILES_FIRST, ATTR_READ_ONLY | ATTR_HIDDEN | ATTR_SYSTEM | ATTR_ARCHIVE, &found))
        return false;
    DWORD stamp = found.date_time();

    HFILE file = OpenFile(name, of, OF_WRITE);
    if (file == HFILE_ERROR)
        return false;
    bool written = seek(static_cast<WORD>(file), lv::dos::SEEK_ORIGIN_START, file_offset) == file_offset &&
                   (count == 0 || LVWRITE(static_cast<WORD>(file), buffer, count) == count);
    close(static_cast<WORD>(file));

    // A second open that writes nothing, so closing it keeps the date and time given here.
    HFILE again = OpenFile(name, of, OF_WRITE);
    if (again == HFILE_ERROR)
        return false;
    LVSETFILEDATETIME(static_cast<WORD>(again), stamp);
    close(static_cast<WORD>(again));
    return written;
}

}  // namespace

namespace lv::core {
BYTE* library_option_bytes() { return g_option_bytes; }

void forget_option_bytes() { std::memset(g_option_bytes, 0, sizeof g_option_bytes); }
}  // namespace lv::core

extern "C" {

WORD LVACCESSRESOURCECONF(HMODULE module, DWORD name, DWORD type, void* buffer, WORD offset, WORD count, WORD write) {
    // Names and types are integer ids here: a high word would be a far pointer to a string,
    // which no caller passes.
    if (HIWORD(name) != 0 || HIWORD(type) != 0 || (buffer == nullptr && count != 0))
        return 0;
    if (module == 0)
        module = lv_library_instance();
    lv::disk::LocalBlock scratch(NAME_BUFFER_SIZE + OFSTRUCT_SIZE);
    if (!scratch)
        return 0;
    char* file_name = reinterpret_cast<char*>(scratch.data());
    OFSTRUCT* of = new (scratch.data() + NAME_BUFFER_SIZE) OFSTRUCT{};

    HRSRC resource = FindResource(module, MAKEINTRESOURCE(LOWORD(name)), MAKEINTRESOURCE(LOWORD(type)));
    if (resource == 0)
        return 0;
    HFILE file = AccessResource(module, resource);
    if (file == HFILE_ERROR)
        return 0;

    if (write == 0) {
        bool read = read_resource_bytes(static_cast<WORD>(file), buffer, offset, count);
        close(static_cast<WORD>(file));
        return read ? 1 : 0;
    }

    int64_t data_offset = seek(static_cast<WORD>(file), lv::dos::SEEK_ORIGIN_CURRENT, 0);
    close(static_cast<WORD>(file));
    if (data_offset < 0)
        return 0;
    // The whole path or nothing: a path cut to the buffer would name another file.
    INT16 length = GetModuleFileName(module, file_name, NAME_BUFFER_SIZE);
    if (length <= 0 || length >= NAME_BUFFER_SIZE - 1)
        return 0;
    return write_in_place(file_name, of, static_cast<uint32_t>(data_offset) + offset, buffer, count) ? 1 : 0;
}

WORD LVACCESSLIBRARYOPTIONS(WORD write) {
    BYTE* options = lv::core::library_option_bytes();
    if (!LVACCESSRESOURCECONF(lv_library_instance(), CONFIG_ID_OPTIONS, RESOURCE_TYPE_CONFIG, options, 0,
                              OPTION_BYTE_COUNT, write))
        return 0;
    // Without a mouse the run option "Icon" is not offered: it is cleared in memory.
    if (GetSystemMetrics(SM_MOUSEPRESENT) == 0)
        options[OPTION_RUN] &= static_cast<BYTE>(~RUN_AS_ICON);
    return 1;
}

}  // extern "C"
