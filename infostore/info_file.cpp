// The exported store functions: the drive's DISKINFO.LV opened through OpenFile and reached
// block by block through INT 21h seeks and the LVREAD/LVWRITE primitives.
#include "infostore/info_file.h"

#include <array>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/error_report.h"
#include "core/texts.h"
#include "disk/dos_primitives.h"
#include "disk/path_pieces.h"
#include "infostore/dos_block_file.h"
#include "infostore/info_store.h"
#include "infostore/node_tree.h"
#include "infostore/store_layout.h"
#include "platform/dos/int21.h"
#include "platform/dos/registers.h"
#include "platform/kernel/local_heap.h"

namespace lv::infostore {
namespace {

// The buffers an operation takes from the local heap, all or none (at most MAX_BUFFERS).
class LocalBuffers {
public:
    static constexpr size_t MAX_BUFFERS = 4;
    LocalBuffers(std::initializer_list<WORD> sizes) {
        if (sizes.size() > MAX_BUFFERS) {
            m_ok = false;
            return;
        }
        for (WORD size : sizes) {
            HLOCAL h = LocalAlloc(LPTR, size);
            if (h == 0) {
                release();
                m_ok = false;
                return;
            }
            m_handles[m_count++] = h;
        }
    }
    ~LocalBuffers() { release(); }
    LocalBuffers(const LocalBuffers&) = delete;
    LocalBuffers& operator=(const LocalBuffers&) = delete;
    explicit operator bool() const { return m_ok; }
    BYTE* data(size_t i) const { return i < m_count ? reinterpret_cast<BYTE*>(LocalLock(m_handles[i])) : nullptr; }

private:
    void release() {
        for (size_t i = 0; i < m_count; ++i)
            LocalFree(m_handles[i]);
        m_count = 0;
    }
    std::array<HLOCAL, MAX_BUFFERS> m_handles{};
    size_t m_count = 0;
    bool m_ok = true;
};

// Opens the drive's store file as LVOPENINFOFILE does; `error` gets the DOS error of a failed
// open (0 when the letter or the memory was wanting).
HFILE open_info_file(WORD drive_letter, WORD style, WORD* error) {
    *error = 0;
    uint8_t letter = LOBYTE(drive_letter);
    if (letter < 'A' || letter >= 'A' + LVDRIVECOUNT())
        return HFILE_ERROR;
    LocalBuffers of({sizeof(OFSTRUCT)});
    if (!of)
        return HFILE_ERROR;
    std::string path = std::string(1, static_cast<char>(letter)) + ":" + INFOFILENAME();
    auto* record = reinterpret_cast<OFSTRUCT*>(of.data(0));
    HFILE handle = OpenFile(path.c_str(), record, style);
    if (handle == HFILE_ERROR)
        *error = record->nErrCode;
    return handle;
}

bool is_missing_error(WORD error) {
    return error == static_cast<WORD>(lv::DosError::FileNotFound) ||
           error == static_cast<WORD>(lv::DosError::PathNotFound);
}

// open_info_file for the store's own calls. What is held of the drive's file remembers that
// DOS found none while the drive's stamp stands (nothing written to the disk by anyone, no
// other disk put in): an open that would not create the file then fails without asking DOS
// again (a copy from a disk without a store looks up every file's entry).
HFILE open_store_file(char drive, WORD style, WORD* error) {
    bool creates = (style & OF_CREATE) != 0;
    HeldStoreFile* held = drive >= 'A' && drive <= 'Z' ? HeldStoreFile::for_drive(static_cast<uint8_t>(drive - 'A'))
                                                       : nullptr;
    if (!creates && held != nullptr && held->absent) {
        *error = static_cast<WORD>(lv::DosError::FileNotFound);
        return HFILE_ERROR;
    }
    HFILE handle = open_info_file(static_cast<uint8_t>(drive), style, error);
    if (held != nullptr)
        held->absent = handle == HFILE_ERROR && !creates && is_missing_error(*error);
    return handle;
}

// An open store file, closed when it goes out of scope unless it was handed in. One the call
// opens itself reads and writes through what the library keeps of the drive's file.
class OpenStore {
public:
    OpenStore(char drive, WORD style)
        : m_handle(open_store_file(drive, style, &m_error)),
          m_held(m_handle != HFILE_ERROR && drive >= 'A' && drive <= 'Z'
                     ? HeldStoreFile::for_drive(static_cast<uint8_t>(drive - 'A'))
                     : nullptr),
          m_file(m_handle, m_held) {}
    explicit OpenStore(HFILE given) : m_handle(given), m_owned(false), m_file(m_handle, nullptr) {}
    ~OpenStore() {
        if (m_owned && m_handle != HFILE_ERROR)
            close_dos_handle(m_handle);
        // The close of a file this call wrote records its entry: a write of its own. (After
        // one it only read, a message box may have let other programs write: no new stamp.)
        if (m_held && m_file.wrote())
            m_held->settle();
    }
    OpenStore(const OpenStore&) = delete;
    OpenStore& operator=(const OpenStore&) = delete;

    bool is_open() const { return m_handle != HFILE_ERROR; }
    // The drive has no store file: DOS found no such file (not a disk that could not be read).
    bool absent() const { return !is_open() && is_missing_error(m_error); }
    // Open and holding a finished store.
    bool ready() { return is_open() && state() == StoreState::Ready; }
    // Open and holding a creation that stopped before its header (no entry in it).
    bool unfinished() { return is_open() && state() == StoreState::Unfinished; }
    DosBlockFile& file() { return m_file; }
    HFILE handle() const { return m_handle; }

private:
    std::optional<StoreState> state() {
        auto s = store_state(m_file);
        return s ? std::optional<StoreState>(*s) : std::nullopt;
    }

    WORD m_error = 0;
    HFILE m_handle;
    bool m_owned = true;
    HeldStoreFile* m_held = nullptr;
    DosBlockFile m_file;
};

std::string text(const char* s) { return s != nullptr ? std::string(s) : std::string(); }
char drive_of(const char* path) { return path != nullptr ? path[0] : 0; }
EntryKind kind_of(WORD mode) { return mode == INFO_MODE_FILE ? EntryKind::File : EntryKind::Folder; }

Record to_record(const BYTE* bytes) {
    Record r{};
    if (bytes != nullptr)
        std::memcpy(r.data(), bytes, r.size());
    return r;
}

// Splits a full file path at its last backslash or colon; false when it has none.
bool split_path(const char* path, std::string& folder, std::string& name) {
    if (path == nullptr)
        return false;
    // The folder is written straight into `folder`, then cut at its end.
    folder.assign(std::strlen(path) + 1, 0);
    if (LVGETPATHFROMFILE(path, folder.data()) == nullptr)
        return false;
    folder.resize(std::strlen(folder.c_str()));
    name = LVGETFILEFROMPATH(nullptr, path);
    return true;
}

// A path argument with its "." and ".." components worked out as DOS works them out
// ("C:\DOCS\..\A.TXT" is "C:\A.TXT"), and otherwise exactly as passed (case, a trailing
// backslash), so that an entry is kept and found under the real folder and name however the
// caller spelt it. A ".." above the root stays as it stands: no entry is added under it and no
// lookup finds one. Null stays null.
class PathArg {
public:
    explicit PathArg(const char* given) : m_null(given == nullptr) {
        if (given == nullptr)
            return;
        // A copy of its own, as the caller's buffer may change under the call; a path of the
        // usual length is kept without an allocation.
        size_t length = std::strlen(given);
        if (length < sizeof m_short) {
            std::memcpy(m_short, given, length + 1);
        } else {
            m_long = given;
            m_is_long = true;
        }
        std::string_view text(given, length);
        if (text.size() < 3 || text[1] != ':' || text[2] != '\\' || !has_dot_component(text))
            return;
        std::vector<std::string_view> parts;
        bool changed = false;
        for (size_t at = 3;;) {
            size_t cut = text.find('\\', at);
            std::string_view part = text.substr(at, cut == std::string_view::npos ? std::string_view::npos : cut - at);
            if (part == "." || part == "..") {
                if (part == ".." && parts.empty())
                    return;
                if (part == "..")
                    parts.pop_back();
                changed = true;
            } else {
                parts.push_back(part);
            }
            if (cut == std::string_view::npos)
                break;
            at = cut + 1;
        }
        if (!changed)
            return;
        std::string out(text.substr(0, 2));
        for (const auto& part : parts) {
            out += '\\';
            out += part;
        }
        m_long = std::move(out);
        m_is_long = true;
    }
    PathArg(const PathArg&) = delete;
    PathArg& operator=(const PathArg&) = delete;
    operator const char*() const { return m_null ? nullptr : m_is_long ? m_long.c_str() : m_short; }
    // The path as text ("" for null).
    operator std::string() const { return m_null ? std::string() : m_is_long ? m_long : std::string(m_short); }

private:
    // Whether a component after the root is "." or "..": most paths have none to work out.
    static bool has_dot_component(std::string_view text) {
        for (size_t at = text.find('.', 3); at != std::string_view::npos; at = text.find('.', at + 1)) {
            size_t end = at + (at + 1 < text.size() && text[at + 1] == '.' ? 2 : 1);
            if (text[at - 1] == '\\' && (end == text.size() || text[end] == '\\'))
                return true;
        }
        return false;
    }

    bool m_null;
    bool m_is_long = false;
    char m_short[128] = {};
    std::string m_long;
};

// What a lookup found: the entry, no entry (the drive has no store, or the store has none for
// the name), or nothing certain (the store is there but cannot be read).
enum class Lookup { Found, None, Unknown };

Lookup look_up(WORD mode, const char* folder, const char* name, BYTE* record) {
    LocalBuffers buffers({FOLDER_SIZE, NODE_SIZE});
    if (!buffers || folder == nullptr)
        return Lookup::Unknown;
    OpenStore store(drive_of(folder), OF_READ);
    if (!store.is_open())
        return store.absent() ? Lookup::None : Lookup::Unknown;
    if (!store.ready())
        return store.unfinished() ? Lookup::None : Lookup::Unknown;
    Record found{};
    auto block = search_entry(store.file(), kind_of(mode), folder, text(name), &found);
    if (!block)
        return Lookup::Unknown;
    if (*block == 0)
        return Lookup::None;
    std::memcpy(record, found.data(), found.size());
    return Lookup::Found;
}

void show_cannot_save(WORD style) { REPORTMESSAGE(0, STR_CANNOT_SAVE_INFO, MessageCaption::Lorvane, style); }

}  // namespace
}  // namespace lv::infostore

using namespace lv::infostore;

const char* INFOFILENAME() {
    // Loaded into a buffer of its own, not a text slot: a caller may be building a box there.
    static char name[TEXT_SLOT_SIZE] = {};
    if (name[0] == 0 && LVLOADSTRING(STR_INFO_FILE_NAME, name, TEXT_SLOT_SIZE - 1) == 0)
        std::strcpy(name, INFO_FILE_NAME);
    return name;
}

HFILE LVOPENINFOFILE(WORD drive_letter, WORD style) {
    WORD error;
    return open_info_file(drive_letter, style, &error);
}

WORD LVINFOWRITEREAD(HFILE handle, WORD direction, WORD block, void* buffer, WORD count) {
    uint32_t offset = static_cast<uint32_t>(block) * BLOCK_SIZE;
    lv::dos::Regs r;
    r.ax = static_cast<uint16_t>(lv::dos::DOS_SEEK << 8);  // from the start
    r.bx = static_cast<uint16_t>(handle);
    r.cx = HIWORD(offset);
    r.dx = LOWORD(offset);
    lv::dos::int21(r);
    if (r.carry)
        return LV_IO_FAILED;
    WORD h = static_cast<WORD>(handle);
    return direction == INFO_WRITE ? LVWRITE(h, buffer, count) : LVREAD(h, buffer, count);
}

WORD LVSEARCHNODE(WORD mode, const char* given, const char* name, BYTE* record, WORD remove) {
    PathArg folder(given);
    LocalBuffers buffers({FOLDER_SIZE, NODE_SIZE});
    if (!buffers || folder == nullptr)
        return 0;
    // Only a removal writes: a lookup opens the file for reading, so that entries are found on a
    // write-protected disk or in a file that DOS lets no one write.
    bool removing = mode == INFO_MODE_FILE && remove == 1;
    OpenStore store(drive_of(folder), removing ? OF_READWRITE : OF_READ);
    if (!store.ready())
        return 0;
    Record found{};
    auto block = search_entry(store.file(), kind_of(mode), folder, text(name), &found);
    if (!block || *block == 0)
        return 0;
    if (removing) {
        auto taken = take_file_entry(store.file(), folder, text(name));
        if (!taken || *taken != *block)
            return 0;
    }
    if (record != nullptr)
        std::memcpy(record, found.data(), found.size());
    return *block;
}

INT16 LVUPDATEEXTENDEDINFO(WORD mode, const char* given, const char* name, const BYTE* record) {
    PathArg folder(given);
    WORD block = LVSEARCHNODE(mode, folder, name, nullptr, 0);
    if (block != 0) {
        // Read and write: the overwrite checks the file for damage before it writes.
        OpenStore store(drive_of(folder), OF_READWRITE);
        if (!store.is_open() || !overwrite_entry(store.file(), block, to_record(record)))
            return INFO_UPDATE_FAILED;
        return 0;
    }
    if (LVSAVEANDINDEXRECORD(mode, folder, name, record, 0) == 1)
        return 1;
    show_cannot_save(MB_OK);
    return INFO_UPDATE_FAILED;
}

WORD LVSAVEANDINDEXRECORD(WORD mode, const char* given, const char* name, const BYTE* record, HFILE handle) {
    PathArg folder(given);
    LocalBuffers buffers({FOLDER_SIZE, NODE_SIZE, NODE_SIZE, MAP_SIZE});
    if (!buffers || folder == nullptr)
        return 0;
    Record data = to_record(record);
    EntryKind kind = kind_of(mode);
    std::string file_name = kind == EntryKind::File ? text(name) : std::string();
    OpenStore passed(handle);
    OpenStore opened(handle != 0 ? 0 : drive_of(folder), OF_READWRITE);
    OpenStore& store = handle != 0 ? passed : opened;
    if (store.ready())
        return save_entry(store.file(), kind, folder, file_name, data) ? 1 : 0;
    if (store.unfinished()) {
        // A creation that stopped before its header: no entry was ever in it; start it again.
        return create_store(store.file(), kind, folder, file_name, data) ? 1 : 0;
    }
    if (store.is_open())
        return 0;  // unreadable: never written over
    // Only a missing file is created: OF_CREATE would empty one that exists but cannot be
    // opened for writing now (read-only, no handle free), and every entry in it would be lost.
    HFILE exists = LVOPENINFOFILE(static_cast<uint8_t>(drive_of(folder)), OF_EXIST);
    if (exists != HFILE_ERROR)
        return 0;
    OpenStore created(drive_of(folder), OF_CREATE | OF_READWRITE);
    if (!created.is_open())
        return 0;
    return create_store(created.file(), kind, folder, file_name, data) ? 1 : 0;
}

INT16 LVDELETEINFOENTRY(WORD mode, const char* given) {
    PathArg path(given);
    if (path == nullptr)
        return 0;
    if (mode != INFO_MODE_FILE)
        return DELETEFOLDERINFO(path);
    std::string folder, name;
    if (!split_path(path, folder, name))
        return -1;
    OpenStore store(drive_of(path), OF_READWRITE);
    if (!store.ready())
        return 0;
    LocalBuffers map({MAP_SIZE});
    if (!map)
        return 0;
    auto removed = remove_file_entry(store.file(), folder, name);
    if (!removed)
        return 0;
    return *removed ? 1 : -1;
}

INT16 DELETEFOLDERINFO(const char* given) {
    PathArg path(given);
    LocalBuffers buffers({FOLDER_SIZE, NODE_SIZE});
    if (!buffers || path == nullptr)
        return 0;
    OpenStore store(drive_of(path), OF_READWRITE);
    if (!store.ready())
        return 0;
    return delete_folder_entries(store.file(), path) ? 1 : 0;
}

INT16 MOVEFOLDERINFO(const char* given_source, const char* given_destination) {
    PathArg source(given_source), destination(given_destination);
    LocalBuffers buffers({FOLDER_SIZE});
    if (!buffers || source == nullptr || destination == nullptr || drive_of(source) != drive_of(destination))
        return 0;
    OpenStore store(drive_of(source), OF_READWRITE);
    if (!store.ready())
        return 0;
    bool all_added = true;
    auto done = copy_folder_entries(store.file(), source, destination, [&] {
        all_added = false;
        show_cannot_save(MB_ICONHAND);
        store.file().forget();  // other programs may have written while the box was up
    });
    return done && all_added ? 1 : 0;
}

INT16 MOVEFILETREE(HFILE handle, WORD node_block, BYTE* node_buffer, const char* given) {
    PathArg folder(given);
    if (folder == nullptr)
        return 0;
    DosBlockFile file(handle);
    bool all_added = true;
    auto done = copy_tree_entries(file, node_block, folder, [&] {
        all_added = false;
        show_cannot_save(MB_ICONHAND);
    });
    if (node_buffer != nullptr)
        (void)file.read(node_block, std::span<uint8_t>(node_buffer, NODE_SIZE));
    return done && all_added ? 1 : 0;
}

INT16 COPYINFOENTRY(WORD mode, const char* given_source, const char* given_destination, WORD move) {
    PathArg source(given_source), destination(given_destination);
    if (source == nullptr || destination == nullptr)
        return 0;
    if (mode != INFO_MODE_FILE) {
        if (move != 0) {
            // Entries that cannot be looked for may be there: only a store known to hold none
            // below the source leaves nothing to move.
            std::optional<bool> any;
            {
                OpenStore store(drive_of(source), OF_READWRITE);
                if (store.absent() || store.unfinished())
                    any = false;
                else if (store.ready())
                    any = has_folder_entries(store.file(), source).value_or(true);
            }
            return any == false ? 2 : MOVEFOLDERINFO(source, destination);
        }
        BYTE record[RECORD_SIZE];
        Lookup found = look_up(mode, source, nullptr, record);
        if (found == Lookup::None)
            return 2;
        if (found == Lookup::Found && LVSAVEANDINDEXRECORD(mode, destination, nullptr, record, 0) == 1)
            return 1;
        show_cannot_save(MB_ICONHAND);
        return 0;
    }
    std::string folder, name, to_folder, to_name;
    if (!split_path(source, folder, name))
        return 2;
    BYTE record[RECORD_SIZE];
    Lookup found = look_up(INFO_MODE_FILE, folder.c_str(), name.c_str(), record);
    if (found == Lookup::None)
        return 2;
    if (found == Lookup::Unknown) {
        show_cannot_save(MB_ICONHAND);
        return 0;
    }
    if (!split_path(destination, to_folder, to_name))
        return 0;
    WORD block = LVSEARCHNODE(INFO_MODE_FILE, to_folder.c_str(), to_name.c_str(), nullptr, 0);
    if (block != 0) {
        OpenStore store(drive_of(destination), OF_READWRITE);
        if (!store.is_open())
            return 0;
        return overwrite_entry(store.file(), block, to_record(record)) ? 1 : 0;
    }
    if (LVSAVEANDINDEXRECORD(INFO_MODE_FILE, to_folder.c_str(), to_name.c_str(), record, 0) == 1)
        return 1;
    show_cannot_save(MB_ICONHAND);
    return 0;
}

INT16 LVMOVEINFOENTRY(WORD mode, const char* given_source, const char* given_destination) {
    PathArg source(given_source), destination(given_destination);
    if (source != nullptr && destination != nullptr && std::strcmp(source, destination) == 0)
        return 1;  // onto itself: copying and then removing the source would lose the entry
    INT16 copied = COPYINFOENTRY(mode, source, destination, 1);
    if (copied == 1)
        return LVDELETEINFOENTRY(mode, source);
    if (copied == 0)
        REPORTMESSAGE(0, STR_CANNOT_MOVE_INFO, MessageCaption::Lorvane, MB_ICONHAND, text(source).c_str());
    return copied;
}

INT16 LVRENAMEINFOENTRY(WORD mode, const char* given_old, const char* given_new) {
    PathArg old_path(given_old), new_path(given_new);
    if (mode == INFO_MODE_FILE) {
        LVMOVEINFOENTRY(INFO_MODE_FILE, old_path, new_path);
        return 0;
    }
    if (old_path == nullptr || new_path == nullptr)
        return 0;
    OpenStore store(drive_of(old_path), OF_READWRITE);
    if (!store.ready()) {
        BYTE empty[RECORD_SIZE] = {};
        LVUPDATEEXTENDEDINFO(INFO_MODE_FOLDER, new_path, nullptr, empty);
        return 0;
    }
    // A rename that cannot be made (a new path past 121 characters, a damaged store) changes
    // nothing, and says so as a failed move does.
    if (!rename_folder_entries(store.file(), old_path, new_path)) {
        store.file().forget();  // other programs may write while the box is up
        REPORTMESSAGE(0, STR_CANNOT_MOVE_INFO, MessageCaption::Lorvane, MB_ICONHAND, text(old_path).c_str());
    }
    return 0;
}
