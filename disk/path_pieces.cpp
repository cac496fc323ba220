// Path pieces: the current directory, and splitting a path at its last separator.
#include "disk/path_pieces.h"

#include <cstring>

#include "disk/dos_primitives.h"

namespace {

// The last backslash or colon of `path`, or null.
const char* last_separator(const char* path) {
    for (const char* p = path + std::strlen(path); p != path;) {
        --p;
        if (*p == '\\' || *p == ':')
            return p;
    }
    return nullptr;
}

}  // namespace

extern "C" {

void LVGETCURRENTDIRECTORY(char* buffer) {
    buffer[0] = static_cast<char>('A' + LVCURRENTDRIVE());
    buffer[1] = ':';
    buffer[2] = '\\';
    // DOS writes at most 64 bytes (63 characters and the zero) after the drive part.
    char folder[64] = {};
    LVGETCURRENTDIR(0, folder);
    folder[sizeof folder - 1] = 0;
    std::memcpy(buffer + 3, folder, std::strlen(folder) + 1);
}

char* LVGETFILEFROMPATH(char* destination, const char* path) {
    const char* separator = last_separator(path);
    const char* file = separator ? separator + 1 : path;
    if (destination != nullptr)
        std::memmove(destination, file, std::strlen(file) + 1);
    return const_cast<char*>(file);
}

char* LVGETPATHFROMFILE(const char* path, char* destination) {
    const char* separator = last_separator(path);
    if (separator == nullptr)
        return nullptr;
    if (destination != nullptr) {
        size_t length = static_cast<size_t>(separator - path);
        std::memmove(destination, path, length);
        destination[length] = 0;
    }
    return const_cast<char*>(separator);
}

void LVINSERTCURRENTPATH(char* name) {
    char full[LV_CURRENT_DIRECTORY_SIZE + 1 + LV_PATH_SIZE];
    LVGETCURRENTDIRECTORY(full);
    size_t length = std::strlen(full);
    if (length == 0 || full[length - 1] != '\\')
        full[length++] = '\\';
    size_t name_length = strnlen(name, LV_PATH_SIZE);
    // The name buffer holds LV_PATH_SIZE bytes: a path that would not fit is refused rather
    // than written past the buffer's end or cut into a different path.
    if (length + name_length + 1 > LV_PATH_SIZE)
        return;
    std::memcpy(full + length, name, name_length);
    full[length + name_length] = 0;
    std::memcpy(name, full, length + name_length + 1);
}

}  // extern "C"
