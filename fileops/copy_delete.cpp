// Copying files and folders, measuring folders, deleting files and folders.
#include <algorithm>
#include <cstring>
#include <string>

#include "apps/run_programs.h"
#include "controls/wait_box.h"
#include "core/error_report.h"
#include "core/texts.h"
#include "disk/dos_primitives.h"
#include "disk/fat_sectors.h"
#include "disk/local_block.h"
#include "disk/path_pieces.h"
#include "fileops/file_ops.h"
#include "fileops/folder_walk.h"
#include "infostore/info_file.h"
#include "platform/kernel/ansi_string.h"
#include "platform/kernel/file_io.h"
#include "platform/kernel/global_memory.h"
#include "platform/kernel/open_file.h"
#include "platform/user/window.h"

namespace lv::fileops {

using lv::disk::LocalBlock;

namespace {

// Attribute masks of the searches.
constexpr WORD MASK_FILES = 0x27;  // read-only, hidden, system, archive: files only
// MASK_FILES plus the folder bit 0x10; the volume label bit 0x08 stays clear.
constexpr WORD MASK_EVERYTHING_BUT_LABELS = 0x37;
constexpr WORD MASK_LEFT_OUT_OF_SIZES = 0x0F;  // read-only, hidden, system, volume label

// The drive of a path, default-based (0: the current drive when the path has no letter).
WORD default_based_drive(const char* path) {
    // The test for an empty path comes first, so path[1] is not read past the end of an empty
    // string.
    if (path[0] != 0 && path[1] == ':') {
        // Clearing bit 0x20 turns a lower-case letter into upper case: 'c' (0x63) becomes 'C'
        // (0x43), which gives drive 3.
        char letter = static_cast<char>(path[0] & ~0x20);
        if (letter >= 'A' && letter <= 'Z')
            return static_cast<WORD>(letter - 'A' + 1);
    }
    return 0;
}

// Free bytes of the drive of `path`; 0 for a drive DOS does not know.
DWORD free_bytes(const char* path, WORD* available_clusters = nullptr) {
    WORD available = 0, bytes_per_sector = 0, total = 0;
    WORD per_cluster = LVDISKSPACE(default_based_drive(path), &available, &bytes_per_sector, &total);
    if (available_clusters != nullptr)
        *available_clusters = per_cluster == LV_INVALID_DRIVE ? 0 : available;
    if (per_cluster == LV_INVALID_DRIVE)
        return 0;
    // The product is formed in 64 bits and then capped, so a drive with 4 GB or more free counts
    // as 0xFFFFFFFF bytes instead of wrapping round to a small number.
    uint64_t bytes = static_cast<uint64_t>(per_cluster) * available * bytes_per_sector;
    return static_cast<DWORD>(std::min<uint64_t>(bytes, 0xFFFFFFFFu));
}

bool find_entry(const char* path, WORD mask, FINDRECORD& record) {
    return LVFILESDIR(path, FILES_FIRST, mask, &record) == 1;
}

void close_handle(WORD handle) {
    if (handle != 0)
        _lclose(static_cast<HFILE>(handle));
}

// Why a copy's transfer stopped short.
enum class Transfer { Done, Stopped, ReadFailed, WriteFailed, DiskFull };

// Moves `size` bytes from `source` to `destination` through `buffer` of `buffer_size` bytes,
// feeding `box` after each write. Every loop ends: a read that fails or brings nothing before
// the size is reached, and a write that fails or writes short, end the transfer.
Transfer transfer(WORD source, WORD destination, BYTE* buffer, DWORD buffer_size, DWORD size, HWND box) {
    // Fills the buffer, empties it, and repeats until `left` is 0. With a buffer of 100000 and a
    // size of 150000, the first chunk is read as 65520 + 34480 bytes and written the same way, and
    // the second chunk is the remaining 50000.
    DWORD left = size;
    while (left > 0) {
        DWORD chunk = std::min(buffer_size, left);
        DWORD filled = 0;
        while (filled < chunk) {
            WORD want = static_cast<WORD>(std::min<DWORD>(COPY_TRANSFER_MAX, chunk - filled));
            WORD got = LVREAD(source, buffer + filled, want);
            // Zero bytes here means the file ended before the size its directory entry promised.
            // Going on would ask for the same bytes forever.
            if (got == LV_IO_FAILED || got == 0)
                return Transfer::ReadFailed;
            filled += got;
        }
        DWORD written = 0;
        while (written < filled) {
            WORD want = static_cast<WORD>(std::min<DWORD>(COPY_TRANSFER_MAX, filled - written));
            WORD put = LVWRITE(destination, buffer + written, want);
            if (put == LV_IO_FAILED)
                return Transfer::WriteFailed;
            written += put;
            // DOS reports a full disk by writing fewer bytes than asked, not by an error, so a
            // short count is kept apart from WriteFailed.
            if (put < want)
                return Transfer::DiskFull;
            // The Stop button is looked at after a write has been counted, so Stop at the very
            // last write still yields Stopped and the copy is treated as incomplete.
            if (LVADDWAITAMOUNT(box, static_cast<LONG>(put), nullptr) == 1)
                return Transfer::Stopped;
        }
        left -= filled;
    }
    return Transfer::Done;
}

// The copy buffer's size: 70 percent of the largest free global block, at most the file size.
DWORD copy_buffer_size(DWORD file_size) {
    // Multiplying in 64 bits matters: a DWORD would overflow once the free block passes about 61
    // MB. With 1000000 bytes free the share is 700000, and a file of 20000 bytes gets a buffer of
    // 20000.
    uint64_t share = static_cast<uint64_t>(GlobalCompact(0)) * COPY_BUFFER_PERCENT / 100;
    return static_cast<DWORD>(std::min<uint64_t>(share, file_size));
}

// The extended information of a replaced destination becomes the source's (none when the
// source has none); false when the source's could not be looked up or set.
bool replace_info(const char* source, const char* destination) {
    // Result 2 is the case of a source without information: the destination's old entry is
    // deleted, or the new contents would carry the replaced file's information. Result 0 is the
    // failure.
    INT16 copied = COPYINFOENTRY(INFO_MODE_FILE, source, destination, 0);
    if (copied == 2)
        LVDELETEINFOENTRY(INFO_MODE_FILE, destination);
    return copied != 0;
}

}  // namespace

bool is_store_file(const char* path) {
    // The comparison starts behind the colon, so it covers the root of any drive: C:\DISKINFO.LV
    // matches, C:\DOCS\DISKINFO.LV does not.
    if (path == nullptr || path[0] == 0 || path[1] != ':')
        return false;
    return lstrcmp(path + 2, INFOFILENAME()) == 0;
}

bool same_path(const char* a, const char* b) {
    auto qa = lv::kernel::qualify_dos_path(a);
    auto qb = lv::kernel::qualify_dos_path(b);
    // When either path cannot be qualified, the two are compared as they were written.
    if (!qa || !qb)
        return lstrcmp(a, b) == 0;
    return *qa == *qb;
}

bool path_within(const char* outer, const char* inner) {
    auto qo = lv::kernel::qualify_dos_path(outer);
    auto qi = lv::kernel::qualify_dos_path(inner);
    std::string o = qo ? *qo : std::string(outer);
    std::string i = qi ? *qi : std::string(inner);
    while (o.size() > 3 && o.back() == '\\')
        o.pop_back();
    if (i == o)
        return true;
    if (o.back() != '\\')
        o += '\\';
    return i.compare(0, o.size(), o) == 0;
}

// Works in three stages: the checks and questions, which leave an existing destination untouched;
// the creation and transfer; then date, close and extended information. The result does not tell a
// stopped copy from a full one, so a caller that wants to delete the source must look at
// `outcome.complete`, which starts false and turns true after a full transfer.
INT16 copy_file(const char* source, const char* destination, const FINDRECORD* given, HWND box, CopyOutcome& outcome) {
    outcome.complete = false;
    bool store = is_store_file(destination);
    LocalBlock message(MESSAGE_BUFFER_SIZE);
    if (!message)
        return FILEOP_NO_MEMORY;
    OFSTRUCT of{};
    HFILE opened = OpenFile(source, &of, OF_READ | OF_PROMPT | OF_CANCEL);
    if (opened == HFILE_ERROR) {
        REPORTMESSAGE(0, STR_CANNOT_OPEN_FILE, MessageCaption::Lorvane, MB_ICONHAND, source);
        return FILEOP_NO_SOURCE;
    }
    // From here on the source is open, and each early return has to close it first.
    WORD in = static_cast<WORD>(opened);
    LocalBlock working(FINDRECORD_SIZE);
    if (!working) {
        close_handle(in);
        return FILEOP_NO_MEMORY;
    }

    bool replacing = false;
    DWORD replaced_size = 0;
    FINDRECORD existing{};
    // The questions run from the hardest refusal to the mildest: the file itself, the store, a
    // running program, and last the user's own choice. The user is thus not asked about a
    // replacement that would be refused anyway.
    if (find_entry(destination, MASK_FILES, existing)) {
        bool refused = false;
        if (same_path(source, destination)) {
            // Creating the destination would empty the source itself.
            REPORTMESSAGE(0, STR_OVER_ITSELF, MessageCaption::Lorvane, MB_ICONHAND, destination);
            refused = true;
        } else if (store) {
            REPORTMESSAGE(0, STR_STORE_NOT_OVERWRITTEN, MessageCaption::Lorvane, MB_OK);
            refused = true;
        } else if (CHECKPROGRAMRUNNING(destination, STR_VERB_REPLACE) != 0) {
            refused = true;
        } else if (REPORTMESSAGE(0, STR_REPLACE_FILE, MessageCaption::Lorvane, MB_YESNO | MB_ICONQUESTION,
                                 destination) != IDYES) {
            refused = true;
        } else {
            replacing = true;
            // Creating the file over the old one gives these bytes back, so the space check below
            // counts them as free.
            replaced_size = existing.size();
        }
        if (refused) {
            close_handle(in);
            return FILEOP_NOT_REPLACED;
        }
    }
    // An existing store was refused above, so this catches a destination that would become a new
    // one.
    if (store) {
        close_handle(in);
        REPORTMESSAGE(0, STR_STORE_NOT_COPIED, MessageCaption::Lorvane, MB_OK);
        return FILEOP_NO_TARGET;
    }

    FINDRECORD record{};
    if (given != nullptr) {
        record = *given;
    } else if (!find_entry(source, ATTR_ALL, record)) {
        close_handle(in);
        REPORTMESSAGE(0, STR_CANNOT_OPEN_FILE, MessageCaption::Lorvane, MB_ICONHAND, source);
        return FILEOP_NO_SOURCE;
    }
    DWORD size = record.size();

    bool retried = false;
    // The free space is read anew on each Retry. A file of 500000 bytes replacing one of 250000
    // needs 250000 free: with 300000 free the sum is 550000 and the loop ends. The sum is formed
    // in 64 bits because free_bytes may already return the cap.
    while (size > static_cast<DWORD>(std::min<uint64_t>(static_cast<uint64_t>(free_bytes(destination)) + replaced_size,
                                                        0xFFFFFFFFu))) {
        if (REPORTMESSAGE(0, STR_NO_SPACE_FILE, MessageCaption::Lorvane, MB_RETRYCANCEL | MB_ICONQUESTION,
                          destination) != IDRETRY) {
            close_handle(in);
            return FILEOP_NO_SPACE;
        }
        retried = true;
    }
    // The user may have changed the disk before choosing Retry, and the new one may lack the
    // folders of the destination path.
    if (retried)
        MAKEDESTFOLDERS(source, destination);

    // Past this call an old destination has lost its contents, so the failure paths below remove
    // the file instead of trying to keep it.
    WORD out = LVCREATEFILE(record.attribute(), destination);
    if (out == 0) {
        // A creation that failed part-way may leave a half-made entry: a new name goes again.
        FINDRECORD left{};
        if (!replacing && find_entry(destination, MASK_FILES, left))
            DOSREMOVEFILE(destination);
        REPORTMESSAGE(0, STR_CANNOT_CREATE_FILE, MessageCaption::SystemError, MB_ICONHAND, destination);
        close_handle(in);
        return FILEOP_NO_TARGET;
    }

    Transfer result = Transfer::Done;
    if (size != 0) {
        DWORD buffer_size = copy_buffer_size(size);
        HGLOBAL block = buffer_size != 0 ? GlobalAlloc(GMEM_MOVEABLE, buffer_size) : 0;
        BYTE* buffer = block != 0 ? reinterpret_cast<BYTE*>(GlobalLock(block)) : nullptr;
        // One test covers three failures: a buffer size of 0, a refused allocation and a failed
        // lock. Only the last leaves a block to free.
        if (buffer == nullptr) {
            if (block != 0)
                GlobalFree(block);
            close_handle(in);
            close_handle(out);
            // An empty destination is no copy: it goes.
            DOSREMOVEFILE(destination);
            if (replacing)
                LVDELETEINFOENTRY(INFO_MODE_FILE, destination);
            LVOUTOFMEMORYMESSAGE(0);
            return FILEOP_NO_MEMORY;
        }
        // Within a folder copy the caller's box goes on counting; a box is opened here when none
        // was passed, with the file size as its full amount.
        HWND own = box == 0 ? LVBEGINWAIT(0, GetFocus(), static_cast<LONG>(size), nullptr) : 0;
        _llseek(static_cast<HFILE>(in), 0, SEEK_FROM_START);
        result = transfer(in, out, buffer, buffer_size, size, box != 0 ? box : own);
        GlobalUnlock(block);
        GlobalFree(block);
        LVENDWAIT(own);
    }

    // This has to follow the last write, since writing stamps the file with the current time, and
    // has to come before the close, since it works through the handle.
    LVSETFILEDATETIME(out, record.date_time());
    close_handle(in);
    // DOS may write buffered data and the directory entry at the close, so a failed close counts
    // as a failed write even after a complete transfer.
    bool closed = _lclose(static_cast<HFILE>(out)) != HFILE_ERROR;
    if (result == Transfer::Done && !closed)
        result = Transfer::WriteFailed;

    // Stopped is left out of this test on purpose of the result codes: the part written stays, and
    // the function goes on to return DONE or REPLACED with `complete` false.
    if (result == Transfer::ReadFailed || result == Transfer::WriteFailed || result == Transfer::DiskFull) {
        // Half a file is no copy: it goes, and the caller learns why.
        DOSREMOVEFILE(destination);
        if (replacing)
            LVDELETEINFOENTRY(INFO_MODE_FILE, destination);
        if (result == Transfer::ReadFailed) {
            REPORTMESSAGE(0, STR_CANNOT_OPEN_FILE, MessageCaption::Lorvane, MB_ICONHAND, source);
            return FILEOP_NO_SOURCE;
        }
        if (result == Transfer::DiskFull) {
            REPORTMESSAGE(0, STR_NO_SPACE_FILE, MessageCaption::Lorvane, MB_ICONHAND, destination);
            return FILEOP_NO_SPACE;
        }
        REPORTMESSAGE(0, STR_CANNOT_CREATE_FILE, MessageCaption::SystemError, MB_ICONHAND, destination);
        return FILEOP_NO_TARGET;
    }
    outcome.complete = result == Transfer::Done;

    // Information that did not reach the copy leaves it incomplete: a move keeps its source.
    if (replacing) {
        if (!replace_info(source, destination))
            outcome.complete = false;
        return FILEOP_REPLACED;
    }
    if (COPYINFOENTRY(INFO_MODE_FILE, source, destination, 0) == 0)
        outcome.complete = false;
    return FILEOP_DONE;
}

void copy_folder_level(const char* source, const char* destination, HWND box, CopyOutcome& outcome, INT16& result);

// Handles the folder itself, then hands its contents to copy_folder_level, which calls back here
// with `top_level` 0 for each subfolder. `outcome` is shared by the whole recursion and is only
// ever cleared, so one failure at any depth marks the whole copy incomplete.
INT16 copy_folder(WORD top_level, const char* source, const char* destination, HWND box, CopyOutcome& outcome) {
    LocalBlock message(MESSAGE_BUFFER_SIZE), state(FOLDER_PATH_SIZE), from(FOLDER_PATH_SIZE), to(FOLDER_PATH_SIZE);
    if (!message || !state || !from || !to) {
        outcome.complete = false;
        return FILEOP_NO_MEMORY;
    }
    bool top = top_level != 0;
    bool replacing = false;
    INT16 result = FILEOP_DONE;
    // Checked before the replace question, because answering Yes there deletes the destination,
    // which could be the source itself.
    if (top && path_within(source, destination)) {
        // A folder copied into itself would feed on its own copies.
        REPORTMESSAGE(0, STR_CANNOT_MOVE_COPY_TO, MessageCaption::Lorvane, MB_ICONHAND, source, destination);
        outcome.complete = false;
        return FILEOP_NO_TARGET;
    }
    if (top) {
        FINDRECORD found{};
        if (find_entry(destination, ATTR_FOLDER, found) && (found.attribute() & ATTR_FOLDER) != 0) {
            int answer = REPORTMESSAGE(0, STR_REPLACE_FOLDER, MessageCaption::Lorvane, MB_YESNOCANCEL | MB_ICONQUESTION,
                                       destination);
            if (answer == IDYES) {
                // The old folder is deleted with its whole tree, and the copy goes on only when
                // that returns 0. A Stop during the deletion (1) skips the copying and leaves
                // `outcome` incomplete.
                result = LVDELETEFOLDER(destination, 0);
                replacing = true;
            } else if (answer == IDNO) {
                replacing = true;
                // No means merge. Clearing `top` lets the existing folder pass the creation check
                // below, but also skips the folder's date and the wait box; files then open boxes
                // of their own unless the caller passed one.
                top = false;
            } else {
                result = FILEOP_NO_TARGET;
            }
        } else {
            WORD clusters = 0;
            free_bytes(destination, &clusters);
            // One free cluster is enough to pass, as the new folder needs at least that. The room
            // for the files is checked file by file in copy_file. An unknown drive also gives 0
            // here.
            if (clusters == 0) {
                REPORTMESSAGE(0, STR_NO_SPACE_FOLDER, MessageCaption::Lorvane, MB_ICONHAND, destination);
                result = FILEOP_NO_SPACE;
            }
        }
    }
    HWND own = 0;
    if (result == FILEOP_DONE) {
        // Below the top a folder that exists already (a merge) is no failure; one that could not
        // be made is, or a move would delete what never reached the copy.
        FINDRECORD there{};
        if (LVMAKEDIRECTORY(destination) != 0 &&
            (top || !find_entry(destination, ATTR_FOLDER, there) || (there.attribute() & ATTR_FOLDER) == 0)) {
            REPORTMESSAGE(0, STR_CANNOT_CREATE_FOLDER, MessageCaption::SystemError, MB_ICONHAND, destination);
            result = FILEOP_NO_TARGET;
        }
        if (result == FILEOP_DONE && top) {
            FINDRECORD found{};
            if (find_entry(source, ATTR_FOLDER, found)) {
                // Its entry is looked up from the root: "." and ".." resolved first.
                auto full = lv::kernel::qualify_dos_path(destination);
                SETFOLDERDATETIME(full ? full->c_str() : destination, found.date(), found.time());
            }
            // The measured tree size becomes the box's full amount, and transfer adds the bytes of
            // each write to it. Passing the box down through `box` keeps the lower levels from
            // opening their own.
            DWORD total = LVGETFILEORFOLDERSIZE(SIZE_TREE, source, nullptr, nullptr);
            char title[TEXT_SLOT_SIZE] = {};
            LVLOADSTRING(STR_COPYING, title, TEXT_SLOT_SIZE - 1);
            own = LVBEGINWAIT(0, GetFocus(), static_cast<LONG>(total), title);
            box = own;
        }
    }
    if (result == FILEOP_DONE) {
        if (COPYINFOENTRY(INFO_MODE_FOLDER, source, destination, 0) == 0)
            outcome.complete = false;
        copy_folder_level(source, destination, box, outcome, result);
    } else {
        outcome.complete = false;
    }
    LVENDWAIT(own);
    // The order counts: STOPPED becomes DONE before the last test, so a stopped merge still
    // reports REPLACED. Since this also runs for subfolders, a Stop inside one reaches the outer
    // level as DONE, and `outcome` alone still records it.
    if (result == FILEOP_NO_SPACE)
        result = FILEOP_NO_ROOM;
    if (result == FILEOP_STOPPED)
        result = FILEOP_DONE;
    if (result == FILEOP_DONE && replacing)
        result = FILEOP_REPLACED;
    return result;
}

// The walk of one folder level of a copy: each file copied, each folder copied with its tree.
// An item that failed goes on being the level's result after the items that followed it.
void copy_folder_level(const char* source, const char* destination, HWND box, CopyOutcome& outcome, INT16& result) {
    INT16 failed = FILEOP_DONE;
    // Brings back an earlier failure that a later success would hide: if A.TXT gives -3 and B.TXT
    // then 0, the level ends with -3. A lack of space or memory is left standing, as it is the
    // graver result.
    auto sticks = [&] {
        if (failed != FILEOP_DONE && (result == FILEOP_DONE || result == FILEOP_REPLACED || result == FILEOP_STOPPED))
            result = failed;
    };
    FolderWalk walk(source, ATTR_ALL);
    FINDRECORD entry{};
    while (walk.next(entry)) {
        // The "." and ".." entries name this folder and its parent; following them would never
        // end.
        if (entry.bytes[FIND_NAME] == '.' || (entry.attribute() & ATTR_VOLUME_LABEL) != 0)
            continue;
        std::string name = entry.name();
        char from[FOLDER_PATH_SIZE], to[FOLDER_PATH_SIZE];
        if (!join_path(from, source, name.c_str()) || !join_path(to, destination, name.c_str())) {
            // A path DOS cannot take: the item stays behind, and the copy is not complete.
            outcome.complete = false;
            continue;
        }
        // copy_file and copy_folder run searches of their own, so this walk's state is put aside
        // before them and brought back before the next entry is read.
        walk.save();
        if (entry.attribute() & ATTR_FOLDER) {
            result = copy_folder(0, from, to, box, outcome);
        } else if (LVADDWAITAMOUNT(box, 0, name.c_str()) == 1) {
            result = FILEOP_STOPPED;
            outcome.complete = false;
        } else {
            // copy_file sets `complete` afresh for its file. With the shared `outcome` passed
            // directly, a later good file would wipe out the mark of an earlier incomplete one.
            CopyOutcome one;
            result = copy_file(from, to, &entry, box, one);
            if (!one.complete)
                outcome.complete = false;
            // A file that is not replaced ends this level just as Stop does.
            if (result == FILEOP_NOT_REPLACED)
                result = FILEOP_STOPPED;
        }
        if (result == FILEOP_NO_SPACE || result == FILEOP_NO_MEMORY || result == FILEOP_STOPPED) {
            sticks();
            return;
        }
        // The first failure is kept and the walk goes on, so one unreadable file does not hold
        // back its neighbours.
        if (failed == FILEOP_DONE &&
            (result == FILEOP_NO_SOURCE || result == FILEOP_NO_TARGET || result == FILEOP_NO_ROOM))
            failed = result;
        walk.restore();
    }
    sticks();
}

}  // namespace lv::fileops

using namespace lv::fileops;

extern "C" {

// The outcome is dropped here: callers of this entry see 0 or 5 after a Stop as well. The same
// holds for LVCOPYFOLDER.
INT16 LVCOPYFILE(const char* source, const char* destination, const FINDRECORD* record, HWND box) {
    CopyOutcome outcome;
    return copy_file(source, destination, record, box, outcome);
}

INT16 LVCOPYFOLDER(WORD top_level, const char* source, const char* destination, HWND box) {
    CopyOutcome outcome;
    return copy_folder(top_level, source, destination, box, outcome);
}

// Sizes come back through the return value, counts through the pointers. A folder with two files
// of 100 bytes and a subfolder holding one of 50 gives 250, with 3 files and 1 folder in
// SIZE_TREE; SIZE_LEVEL gives 200, 2 and 1.
DWORD LVGETFILEORFOLDERSIZE(WORD mode, const char* folder, WORD* files, WORD* folders) {
    // The working memory of one level: the search mode word, a FINDRECORD, a path, the search.
    constexpr DWORD LEVEL_MEMORY = 2 + FINDRECORD_SIZE + FOLDER_PATH_SIZE + 32;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, LEVEL_MEMORY);
    if (block == 0)
        return 0;
    if (mode != SIZE_CONTINUE) {
        if (files != nullptr)
            *files = 0;
        if (folders != nullptr)
            *folders = 0;
    }
    DWORD total = 0;
    FolderWalk walk(folder, ATTR_ALL);
    FINDRECORD entry{};
    while (walk.next(entry)) {
        // The attribute test comes before the folder branch, so a hidden or read-only folder is
        // left out together with everything below it.
        if (entry.bytes[FIND_NAME] == '.' || (entry.attribute() & MASK_LEFT_OUT_OF_SIZES) != 0)
            continue;
        if (entry.attribute() & ATTR_FOLDER) {
            if (folders != nullptr)
                ++*folders;
            char below[FOLDER_PATH_SIZE];
            // A subfolder whose path would be too long is counted, but its contents add nothing to
            // the total.
            if (mode != SIZE_LEVEL && join_path(below, folder, entry.name().c_str())) {
                walk.save();
                total += LVGETFILEORFOLDERSIZE(SIZE_CONTINUE, below, files, folders);
                walk.restore();
            }
        } else {
            if (files != nullptr)
                ++*files;
            total += entry.size();
        }
    }
    GlobalFree(block);
    return total;
}

INT16 LVREMOVEFILE(const char* path) {
    if (is_store_file(path)) {
        REPORTMESSAGE(0, STR_STORE_NOT_DELETED, MessageCaption::Lorvane, MB_OK);
        return 1;
    }
    if (CHECKPROGRAMRUNNING(path, STR_VERB_DELETE) != 0)
        return 0;
    // The information entry is deleted after the file is gone, so a delete that DOS refuses leaves
    // both in place.
    WORD error = DOSREMOVEFILE(path);
    if (error != 0)
        return static_cast<INT16>(error);
    LVDELETEINFOENTRY(INFO_MODE_FILE, path);
    return 0;
}

// Works depth first: contents, then the directory, then its information entry. The first result
// other than 0 ends the walk, and the recursion carries it out through each level, so the
// enclosing folders stay.
INT16 LVDELETEFOLDER(const char* folder, HWND box) {
    if (CHECKFOLDERINUSE(folder, STR_VERB_DELETE) != 0)
        return -1;
    if (std::strlen(folder) == 3 && folder[1] == ':' && folder[2] == '\\')
        return 0;
    LocalBlock message(MESSAGE_BUFFER_SIZE), state(32), path(FOLDER_PATH_SIZE), other(FOLDER_PATH_SIZE);
    if (!message || !state || !path || !other)
        return -1;
    HWND own = 0;
    // No box marks the outermost call. It counts the files for the box's full amount, since each
    // file deleted adds 1, and hands the box to the nested calls.
    if (box == 0) {
        WORD files = 0;
        LVGETFILEORFOLDERSIZE(SIZE_TREE, folder, &files, nullptr);
        char title[TEXT_SLOT_SIZE] = {};
        LVLOADSTRING(STR_DELETING, title, TEXT_SLOT_SIZE - 1);
        own = LVBEGINWAIT(0, GetFocus(), files, title);
        box = own;
    }
    INT16 result = 0;
    {
        // The inner block ends the walk's lifetime before the directory it searched is removed.
        FolderWalk walk(folder, MASK_EVERYTHING_BUT_LABELS);
        FINDRECORD entry{};
        while (result == 0 && walk.next(entry)) {
            if (entry.bytes[FIND_NAME] == '.')
                continue;
            std::string name = entry.name();
            char below[FOLDER_PATH_SIZE];
            if (!join_path(below, folder, name.c_str())) {
                result = -1;
                break;
            }
            walk.save();
            // Any refusal or error of LVREMOVEFILE becomes -1; its own result 1, for a store file,
            // would otherwise read as FILEOP_STOPPED.
            if (entry.attribute() & (ATTR_FOLDER | ATTR_VOLUME_LABEL))
                result = LVDELETEFOLDER(below, box);
            else if (LVADDWAITAMOUNT(box, 1, name.c_str()) == 1)
                result = FILEOP_STOPPED;
            else
                result = LVREMOVEFILE(below) == 0 ? 0 : -1;
            walk.restore();
        }
    }
    if (result == 0) {
        // DOS does not remove the current folder of a drive: step out of it first.
        char current[LV_CURRENT_DIRECTORY_SIZE + 3] = {};
        current[0] = folder[0];
        current[1] = ':';
        current[2] = '\\';
        LVGETCURRENTDIR(default_based_drive(folder), current + 3);
        // If C:\A is deleted while C:\A\B is current, the nested call steps out to C:\A, and this
        // level then finds its own folder current and steps out to C:\.
        if (lstrcmp(current, folder) == 0) {
            char parent[FOLDER_PATH_SIZE] = {};
            std::strncpy(parent, folder, sizeof parent - 1);
            char* cut = std::strrchr(parent, '\\');
            if (cut != nullptr)
                *cut = 0;
            // Cutting C:\A leaves "C:", which means the drive's current folder, not its root; the
            // backslash makes it C:\.
            if (std::strlen(parent) == 2)
                std::strcat(parent, "\\");
            LVCHANGEDIRECTORY(parent);
        }
        if (LVREMOVEDIRECTORY(folder) != 0)
            result = -1;
    }
    if (result == 0)
        LVDELETEINFOENTRY(INFO_MODE_FOLDER, folder);
    LVENDWAIT(own);
    return result;
}

// Walks the destination from the root down, cutting the path at each backslash in turn. The last
// part is the file name and is not made into a folder.
void MAKEDESTFOLDERS(const char* source, const char* destination) {
    char path[FOLDER_PATH_SIZE] = {};
    if (std::strlen(destination) >= sizeof path)
        return;
    std::strcpy(path, destination);
    // The source's folders from its end, to match the destination's at the same depth.
    std::string from = source;
    size_t from_cut = from.rfind('\\');
    char* first = std::strchr(path, '\\');
    if (first == nullptr)
        return;
    // Count the destination's folders below the root.
    int depth = 0;
    // Counts the folders: C:\A\B\F.TXT has two backslashes after the root's, so `depth` is 2.
    for (char* p = first + 1; *p != 0; ++p)
        if (*p == '\\')
            ++depth;
    int level = 0;
    for (char* p = first + 1; *p != 0; ++p) {
        if (*p != '\\')
            continue;
        *p = 0;
        // The result is not looked at: for a folder that exists already the call fails, and the
        // information below is still carried over.
        LVMAKEDIRECTORY(path);
        // The source folder as deep from the file as this one: depth - level - 1 steps up.
        std::string folder = from;
        size_t cut = from_cut;
        // With source D:\X\Y\G.TXT and depth 2, C:\A (level 0) goes one step up from D:\X\Y and is
        // paired with D:\X; C:\A\B (level 1) goes no step up and is paired with D:\X\Y.
        for (int up = depth - level - 1; up > 0 && cut != std::string::npos && cut > 2; --up)
            cut = folder.rfind('\\', cut - 1);
        // A cut at index 2 is the root's backslash: the source has no folder at that depth, and
        // the new one gets no information.
        if (cut != std::string::npos && cut > 2) {
            folder = folder.substr(0, cut);
            BYTE record[128];
            if (LVSEARCHNODE(INFO_MODE_FOLDER, folder.c_str(), nullptr, record, 0) != 0)
                LVUPDATEEXTENDEDINFO(INFO_MODE_FOLDER, path, nullptr, record);
        }
        *p = '\\';
        ++level;
    }
}

}  // extern "C"
