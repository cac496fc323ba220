#pragma once
// The walk over one folder's entries that every recursive file operation makes: find first and
// next over FOLDER\*.*, with the running search saved before the caller searches anywhere else
// (a subfolder, a destination) and put back before the next entry.
#include "disk/dos_primitives.h"
#include "platform/win_types.h"

namespace lv::fileops {

// Writes `folder`, a backslash (none after a root's "C:\") and `name` into `out` (an 80-byte
// path buffer). False, with `out` holding "", when the path would not fit.
bool join_path(char* out, const char* folder, const char* name);

class FolderWalk {
public:
    // A walk over `folder` with the attribute `mask`; it finds nothing when the folder's pattern
    // does not fit a path buffer.
    FolderWalk(const char* folder, WORD mask);
    // The next entry; false at the end.
    bool next(FINDRECORD& entry);
    // Keeps the running search / puts it back.
    void save() { LVSAVEDTA(&m_state); }
    void restore() { LVRESTOREDTA(&m_state); }

private:
    char m_pattern[80] = {};
    WORD m_mask;
    bool m_started = false;
    bool m_ended = false;
    SEARCHSTATE m_state{};
};

}  // namespace lv::fileops
