/*
 * Recognises a Windows program by following header offsets, and can also read its description. The
 * path-based check opens the file, passes the handle to the other check and uses the offset it
 * gets back to find the name table. It closes the file itself, because the handle-based check
 * leaves the handle open.
 */
#include "apps/program_file.h"

#include "platform/byte_io.h"
#include "platform/kernel/file_io.h"
#include "platform/ne_layout.h"

#include <cstring>

namespace {

constexpr WORD DESCRIPTION_MAX = 40;

// Reads exactly `count` bytes at the current position; false on a short read or an error.
bool read_exact(HFILE file, uint8_t* out, WORD count) { return _lread(file, out, count) == count; }

}  // namespace

extern "C" DWORD LVISWINDOWFILE(WORD file_word) {
    auto file = static_cast<HFILE>(file_word);
    uint8_t word[2], dword[4];
    if (_llseek(file, lv::ne::MZ_RELOCATION_TABLE, SEEK_FROM_START) < 0 || !read_exact(file, word, 2))
        return 0;
    if (lv::ByteReader(word).u16le(0) != lv::ne::MZ_NEW_FORMAT_RELOCATIONS)
        return 0;
    if (_llseek(file, lv::ne::MZ_NEW_HEADER_OFFSET, SEEK_FROM_START) < 0 || !read_exact(file, dword, 4))
        return 0;
    DWORD header = lv::ByteReader(dword).u32le(0);
    // DOS positions are signed 32-bit; an offset with the top bit set lies past any file.
    if (header == 0 || header > 0x7FFFFFFFu)
        return 0;
    if (_llseek(file, static_cast<LONG>(header), SEEK_FROM_START) < 0 || !read_exact(file, word, 2))
        return 0;
    // Reading the signature moved the position two bytes on; this puts it back at the header.
    _llseek(file, static_cast<LONG>(header), SEEK_FROM_START);
    return lv::ByteReader(word).u16le(0) == lv::ne::NE_MAGIC ? header : 0;
}

extern "C" WORD LVGETHEADER(const char* path, char* buffer) {
    OFSTRUCT of{};
    HFILE file = OpenFile(path, &of, OF_READ);
    if (file == HFILE_ERROR)
        return 0;
    DWORD header = LVISWINDOWFILE(static_cast<WORD>(file));
    if (header == 0) {
        _lclose(file);
        return 0;
    }
    if (buffer) {
        buffer[0] = 0;
        uint8_t dword[4], length = 0;
        if (_llseek(file, static_cast<LONG>(header + lv::ne::NE_NONRESIDENT_NAMES), SEEK_FROM_START) >= 0 &&
            read_exact(file, dword, 4)) {
            // Counted from the start of the file, not from the NE header.
            DWORD names = lv::ByteReader(dword).u32le(0);
            if (names <= 0x7FFFFFFFu && _llseek(file, static_cast<LONG>(names), SEEK_FROM_START) >= 0 &&
                read_exact(file, &length, 1)) {
                WORD want = length < DESCRIPTION_MAX ? length : DESCRIPTION_MAX;
                WORD got = _lread(file, buffer, want);
                // A length byte of 200 gives want = 40, so the zero goes to index 40, the buffer's
                // last. 0xFFFF is _lread's error answer and would index far outside, so it becomes
                // an empty text.
                buffer[got == 0xFFFF ? 0 : got] = 0;
            }
        }
    }
    _lclose(file);
    return 1;
}
