/*
 * Builds bounded paths and steps through a folder's entries with one search call per request; a
 * pattern that does not fit ends the walk before it starts.
 */
#include "fileops/folder_walk.h"

#include <cstring>

#include "fileops/file_ops.h"

namespace lv::fileops {

bool join_path(char* out, const char* folder, const char* name) {
    size_t folder_length = std::strlen(folder);
    // An empty folder gets no backslash, so the name stays relative instead of counting from the
    // root.
    bool separator = folder_length > 0 && folder[folder_length - 1] != '\\';
    size_t length = folder_length + (separator ? 1 : 0) + std::strlen(name);
    // The length leaves out the closing zero, so a length equal to the buffer size is refused too.
    if (length >= FOLDER_PATH_SIZE) {
        out[0] = 0;
        return false;
    }
    std::memcpy(out, folder, folder_length);
    size_t at = folder_length;
    if (separator)
        out[at++] = '\\';
    std::strcpy(out + at, name);
    return true;
}

FolderWalk::FolderWalk(const char* folder, WORD mask) : m_mask(mask) {
    if (!join_path(m_pattern, folder, "*.*"))
        m_ended = true;
}

bool FolderWalk::next(FINDRECORD& entry) {
    if (m_ended)
        return false;
    WORD mode = m_started ? FILES_NEXT : FILES_FIRST;
    m_started = true;
    // Any answer but 1 ends the walk for good: later calls return false without searching again.
    if (LVFILESDIR(m_pattern, mode, m_mask, &entry) != 1) {
        m_ended = true;
        return false;
    }
    return true;
}

}  // namespace lv::fileops
