/*
 * Keeps the table of loaded modules and answers the Windows module calls from it. LoadLibrary
 * makes the path absolute, reads the head of the file through INT 21h, parses it and joins the
 * tables with the native binding registered under the module's name. Later calls find the module
 * by handle or name in one process-wide State, which also holds the bindings, procedure instances
 * and session end. A binding must be registered before the load, because the load takes a copy.
 * Parsed tables sit in a small separate ring, so an unchanged file is read again but not parsed
 * again.
 */
#include "platform/kernel/module.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <map>
#include <memory>
#include <set>

#include "platform/dos/int21.h"
#include "platform/dos/registers.h"
#include "platform/kernel/handle_table.h"
#include "platform/kernel/module_tables.h"
#include "platform/kernel/profile.h"
#include "platform/kernel/resource.h"
#include "platform/ne_layout.h"

namespace lv::kernel {
namespace {

using lv::dos::Regs;

// --- INT 21h file access -------------------------------------------------------------------

class DosFile {
public:
    static Result<DosFile> open(const std::string& path) {
        Regs r;
        r.ax = lv::dos::dos_ax(lv::dos::DOS_OPEN, lv::dos::OPEN_READ);
        r.ds_dx = const_cast<char*>(path.c_str());
        lv::dos::int21(r);
        // DOS reports failure through the carry flag, and AX then holds the error code; without
        // carry the same register holds the new handle.
        if (r.carry)
            return Error(static_cast<DosError>(r.ax));
        return DosFile(r.ax);
    }
    // The source gives up its handle by taking -1, so just one of the two destructors closes the
    // file.
    DosFile(DosFile&& other) noexcept : m_handle(other.m_handle) { other.m_handle = -1; }
    DosFile& operator=(DosFile&&) = delete;
    ~DosFile() {
        if (m_handle >= 0) {
            Regs r;
            r.ax = lv::dos::dos_ax(lv::dos::DOS_CLOSE);
            r.bx = static_cast<uint16_t>(m_handle);
            lv::dos::int21(r);
        }
    }
    // DOS takes the offset split over CX:DX and returns the new position in DX:AX. An offset of
    // 0x12345 goes in as CX = 1 and DX = 0x2345.
    Result<uint32_t> seek(uint32_t offset, uint8_t from) {
        Regs r;
        r.ax = lv::dos::dos_ax(lv::dos::DOS_SEEK, from);
        r.bx = static_cast<uint16_t>(m_handle);
        r.cx = static_cast<uint16_t>(offset >> 16);
        r.dx = static_cast<uint16_t>(offset);
        lv::dos::int21(r);
        if (r.carry)
            return Error(static_cast<DosError>(r.ax));
        return (static_cast<uint32_t>(r.dx) << 16) | r.ax;
    }
    // Leaves the file position at the end, so a read that follows has to seek first, as read_at
    // does.
    Result<uint32_t> size() { return seek(0, lv::dos::SEEK_ORIGIN_END); }
    // Reads exactly out.size() bytes from the current position; ReadFault when the file ends.
    Result<void> read(std::span<uint8_t> out) {
        size_t done = 0;
        while (done < out.size()) {
            Regs r;
            r.ax = lv::dos::dos_ax(lv::dos::DOS_READ);
            r.bx = static_cast<uint16_t>(m_handle);
            // CX holds 16 bits, so a large read is split: 0x12000 bytes go as 0x8000, 0x8000 and
            // 0x2000. DOS may also deliver less than was asked, and the loop then asks for the
            // rest.
            r.cx = static_cast<uint16_t>(std::min<size_t>(out.size() - done, 0x8000));
            r.ds_dx = out.data() + done;
            lv::dos::int21(r);
            if (r.carry)
                return Error(static_cast<DosError>(r.ax));
            if (r.ax == 0)
                return Error(DosError::ReadFault);
            done += r.ax;
        }
        return {};
    }

private:
    explicit DosFile(uint16_t handle) : m_handle(static_cast<int32_t>(handle)) {}
    // Wider than the 16-bit DOS handle, so that -1 (nothing to close) differs from every handle
    // value, 0 and 0xFFFF included.
    int32_t m_handle = -1;
};

Result<std::vector<uint8_t>> read_at(DosFile& file, uint32_t offset, uint32_t count) {
    auto at = file.seek(offset, lv::dos::SEEK_ORIGIN_START);
    if (!at)
        return Error(at.error());
    std::vector<uint8_t> bytes(count);
    auto read = file.read(bytes);
    if (!read)
        return Error(read.error());
    return bytes;
}

// --- the module table ----------------------------------------------------------------------

struct Module {
    ModuleInfo info;
    // A copy made at load time. Its exports member is a span, so the array behind it must outlive
    // the module.
    NativeBinding binding;
    // Export names of the file's name tables, upper case, sorted by name; of two equal names
    // the one the tables give first comes first, and it is the one that counts.
    std::vector<std::pair<std::string, uint16_t>> names;
    std::vector<uint16_t> ordinals;  // ordinals of the file's entry table, ascending
};

// LoadLibrary returns handles and error codes in the same 16-bit value, and callers tell them
// apart by size alone.
static_assert(FIRST_HANDLE >= LOAD_FIRST_HANDLE, "a module handle must never read as a load error");

struct State {
    std::map<std::string, NativeBinding> bindings;
    std::vector<Module> modules;
    uint64_t loads = 0;  // loads so far in this process: each module's load number
    // One element for each MakeProcInstance call, so a procedure made twice must be released
    // twice.
    std::multiset<FARPROC> proc_instances;
    size_t stray_frees = 0;
    SessionEnd session;
    void (*session_handler)(INT16) = nullptr;
};

// The static is built on first use, so a binding can be registered from another file's static
// initializer.
State& state() {
    static State s;
    return s;
}

std::string upper(std::string s) {
    // toupper is undefined for negative values, which a plain char above 0x7F may be; hence the
    // cast to unsigned char.
    for (auto& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return s;
}

// The base name of a path: "C:\\X\\CLOCK.EXE" -> "CLOCK".
std::string base_name(const std::string& path) {
    size_t start = path.find_last_of("\\/:");
    std::string name = start == std::string::npos ? path : path.substr(start + 1);
    if (auto dot = name.find('.'); dot != std::string::npos)
        name.erase(dot);
    return upper(name);
}

// The pointer goes into the modules vector and dies when a module is added or erased.
Module* find(HMODULE handle) {
    for (auto& m : state().modules)
        if (m.info.handle == handle)
            return &m;
    return nullptr;
}

uint8_t current_drive() {
    Regs r;
    r.ax = lv::dos::dos_ax(lv::dos::DOS_CURRENT_DRIVE);
    lv::dos::int21(r);
    return r.al();
}

std::string current_folder(uint8_t drive) {
    char buffer[64] = {};
    Regs r;
    r.ax = lv::dos::dos_ax(lv::dos::DOS_GET_CURRENT_DIR);
    // This DOS call counts drives from 1 (A:) and takes 0 as the default drive, while
    // current_drive counts from 0.
    r.dx = static_cast<uint16_t>(drive + 1);
    r.ds_si = buffer;
    lv::dos::int21(r);
    // A failed call gives the same empty string as the root folder, since DOS returns the folder
    // without drive letter or leading backslash.
    if (r.carry)
        return {};
    buffer[sizeof buffer - 1] = 0;
    return buffer;
}

// The full DOS path of `path` on the current PC, upper case, with ".EXE" added to a last
// component without an extension.
std::string full_path(const std::string& raw) {
    std::string path = upper(raw);
    std::replace(path.begin(), path.end(), '/', '\\');
    // The colon counts as a separator too, so the last component of "A:CLOCK" is "CLOCK" and gets
    // the extension.
    size_t last = path.find_last_of("\\:");
    std::string leaf = last == std::string::npos ? path : path.substr(last + 1);
    if (leaf.find('.') == std::string::npos)
        path += ".EXE";
    if (path.size() >= 3 && path[1] == ':' && path[2] == '\\')
        return path;
    uint8_t drive;
    std::string rest;
    // A drive without a root, as in "A:CLOCK.EXE", means the current folder of that drive, which
    // need not be the current drive.
    if (path.size() >= 2 && path[1] == ':') {
        drive = static_cast<uint8_t>(path[0] - 'A');
        rest = path.substr(2);
    } else {
        drive = current_drive();
        rest = path;
    }
    std::string prefix = std::string(1, static_cast<char>('A' + drive)) + ":";
    if (!rest.empty() && rest[0] == '\\')
        return prefix + rest;
    // With C: current and its folder "X\APPS", "clock" becomes "C:\X\APPS\CLOCK.EXE". In the root
    // the folder is empty and is left out, which avoids a double backslash.
    std::string folder = current_folder(drive);
    return prefix + "\\" + (folder.empty() ? "" : folder + "\\") + rest;
}

}  // namespace

Result<std::vector<uint8_t>> read_file_range(const std::string& path, uint32_t offset, uint32_t count) {
    auto file = DosFile::open(path);
    if (!file)
        return Error(file.error());
    return read_at(*file, offset, count);
}

namespace {

// The tables of the module files read last, each with the head of the file it was parsed
// from: a read that finds the same bytes at the same size takes the parsed tables again
// instead of parsing them anew. The file is still read as it is on disk each time.
struct ParsedHead {
    std::string path;
    uint32_t size = 0;
    std::vector<uint8_t> head;
    std::shared_ptr<const ne::NeFile> tables;
};
constexpr size_t PARSED_HEADS = 4;
struct ParsedHeads {
    std::array<ParsedHead, PARSED_HEADS> slots;
    size_t next = 0;  // the slot a new file takes
};
ParsedHeads& parsed_heads() {
    static ParsedHeads heads;
    return heads;
}

}  // namespace

// Works outward in steps, each telling how far the next may read: the file size, the MZ header,
// the NE header it points to, then the end of the tables. The head is then read from offset 0 in
// one piece, because parse_ne counts its offsets from the start of the file.
Result<std::shared_ptr<const ne::NeFile>> shared_ne_tables(const std::string& path) {
    auto file = DosFile::open(path);
    if (!file)
        return Error(file.error());
    auto size = file->size();
    if (!size)
        return Error(size.error());
    // Tested before reading, so that a very short file gives BadFormat and not ReadFault.
    if (*size < ne::MZ_HEADER_SIZE)
        return Error(DosError::BadFormat);
    auto mz = read_at(*file, 0, ne::MZ_HEADER_SIZE);
    if (!mz)
        return Error(mz.error());
    auto header = ne::ne_header_offset(*mz, *size);
    if (!header)
        return Error(header.error());
    auto ne_header = read_at(*file, *header, ne::NE_HEADER_SIZE);
    if (!ne_header)
        return Error(ne_header.error());
    auto end = ne::ne_tables_end(*ne_header, *header, *size);
    if (!end)
        return Error(end.error());
    auto head = read_at(*file, 0, *end);
    if (!head)
        return Error(head.error());
    auto& heads = parsed_heads();
    // A slot without tables is empty. Size and bytes are compared as well as the path, so a file
    // replaced under the same path is parsed anew.
    for (const ParsedHead& known : heads.slots)
        if (known.tables && known.size == *size && known.path == path && known.head == *head)
            return known.tables;
    auto parsed = ne::parse_ne(*head, *size);
    if (!parsed)
        return Error(parsed.error());
    // Slots are reused in turn: 0, 1, 2, 3, then 0 again. Callers still holding the replaced
    // tables keep them alive through their shared_ptr. A failed parse takes no slot.
    ParsedHead& slot = heads.slots[heads.next];
    heads.next = (heads.next + 1) % PARSED_HEADS;
    slot = {path, *size, std::move(*head), std::make_shared<const ne::NeFile>(std::move(*parsed))};
    return slot.tables;
}

Result<ne::NeFile> read_ne_tables(const std::string& path) {
    auto tables = shared_ne_tables(path);
    if (!tables)
        return Error(tables.error());
    return **tables;
}

void register_native_binding(const std::string& module_name, const NativeBinding& binding) {
    state().bindings[upper(module_name)] = binding;
}

const ModuleInfo* find_module(HMODULE handle) {
    Module* m = find(handle);
    return m ? &m->info : nullptr;
}

std::vector<ModuleInfo> loaded_modules() {
    std::vector<ModuleInfo> out;
    for (const auto& m : state().modules)
        out.push_back(m.info);
    return out;
}

ProcInstanceStats proc_instance_stats() { return {state().proc_instances.size(), state().stray_frees}; }

size_t live_proc_instances(FARPROC proc) { return state().proc_instances.count(proc); }

SessionEnd session_end() { return state().session; }

void set_session_end_handler(void (*handler)(INT16 code)) { state().session_handler = handler; }

// The load counter is not reset, so load numbers stay unique across resets. Resources are released
// first, while the modules are still in the table, as FreeLibrary does.
void reset_modules() {
    for (const auto& m : state().modules)
        release_module_resources(m.info.handle);
    state().modules.clear();
    free_handles(HandleKind::Module);
    state().proc_instances.clear();
    state().stray_frees = 0;
    state().session = {};
    state().session_handler = nullptr;
    parsed_heads() = ParsedHeads{};
    reset_resources();
}

void reset_module_table() {
    // The handle table gives its first number again once every kind in it is free.
    reset_modules();
}

}  // namespace lv::kernel

using namespace lv::kernel;
using lv::DosError;

HMODULE GetModuleHandle(const char* name) {
    if (!name)
        return 0;
    // The folder plays no part in the match: the base name is compared with the name from inside
    // the file, which may differ from the file's own name.
    std::string wanted = base_name(name);
    for (const auto& m : state().modules)
        if (m.info.name == wanted)
            return m.info.handle;
    return 0;
}

INT16 GetModuleFileName(HMODULE module, char* buffer, INT16 size) {
    Module* m = find(module);
    if (!m || !buffer || size <= 0)
        return 0;
    // One byte is kept for the zero. With size 5, "C:\CLOCK\CLOCK.EXE" is stored as "C:\C" and 4
    // is returned; size 1 stores just the zero.
    size_t n = std::min(m->info.dos_path.size(), static_cast<size_t>(size - 1));
    std::copy_n(m->info.dos_path.begin(), n, buffer);
    buffer[n] = 0;
    return static_cast<INT16>(n);
}

HINSTANCE LoadLibrary(const char* path) {
    if (!path || !*path)
        return LOAD_FILE_NOT_FOUND;
    std::string full = full_path(path);
    auto tables = shared_ne_tables(full);
    // A bare name missing from the current folder is looked for in the Windows directory.
    std::string raw = path;
    // Only a missing file or path leads to the second lookup; a damaged file in the current folder
    // ends the search. If the second lookup fails too, the first error is the one reported.
    if (!tables && (tables.error() == DosError::FileNotFound || tables.error() == DosError::PathNotFound) &&
        raw.find_first_of("\\/:") == std::string::npos) {
        std::string in_windows = full_path(windows_directory() + "\\" + raw);
        auto second = shared_ne_tables(in_windows);
        if (second) {
            // Both must change together, as the path is stored in the module and names the file
            // its tables came from.
            full = in_windows;
            tables = std::move(second);
        }
    }
    if (!tables) {
        switch (tables.error()) {
        case DosError::FileNotFound: return LOAD_FILE_NOT_FOUND;
        case DosError::PathNotFound:
        case DosError::InvalidDrive: return LOAD_PATH_NOT_FOUND;
        case DosError::NotEnoughMemory: return LOAD_OUT_OF_MEMORY;
        default: return LOAD_BAD_FORMAT;
        }
    }
    const lv::ne::NeFile& file = **tables;
    std::string name = upper(file.module_name());
    if (name.empty())
        return LOAD_BAD_FORMAT;
    // The name inside the file decides, so the file has to be readable even when its module is
    // loaded. A copy in another folder counts as the same module, which keeps its first path, and
    // the entry routine is not run again.
    for (auto& m : state().modules)
        if (m.info.name == name) {
            ++m.info.usage;
            return m.info.handle;
        }

    Module m;
    m.info.handle = allocate_handle(HandleKind::Module);
    if (m.info.handle == 0)
        return LOAD_OUT_OF_MEMORY;  // every handle is taken
    // Counted once a handle is obtained; a load that its entry routine then refuses still uses up
    // a number.
    m.info.load_number = ++state().loads;
    m.info.name = name;
    m.info.dos_path = full;
    m.info.usage = 1;
    m.info.heap_size = file.heap_size;
    if (auto b = state().bindings.find(name); b != state().bindings.end())
        m.binding = b->second;
    m.ordinals.reserve(file.entries.size());
    for (const auto& e : file.entries)
        m.ordinals.push_back(e.ordinal);
    std::sort(m.ordinals.begin(), m.ordinals.end());
    // The names in table order, then sorted (two equal names keep that order: the first one
    // is found).
    m.names.reserve(file.resident_names.size() + file.nonresident_names.size());
    // Index 0 is skipped in both tables, since the first entry holds the module's name or
    // description and not an export.
    for (const auto* names : {&file.resident_names, &file.nonresident_names})
        for (size_t i = 1; i < names->size(); ++i)
            m.names.emplace_back(upper((*names)[i].text), (*names)[i].ordinal);
    std::stable_sort(m.names.begin(), m.names.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    // These copies are taken because m is moved from below, and because the entry routine may load
    // other modules and so move the vector's elements.
    HINSTANCE handle = m.info.handle;
    const NativeBinding binding = m.binding;
    const WORD heap_size = m.info.heap_size;
    // The module enters the table before its entry routine runs, so that routine can already look
    // itself up by handle.
    state().modules.push_back(std::move(m));
    if (binding.entry && !binding.entry(handle, heap_size)) {
        std::erase_if(state().modules, [handle](const Module& x) { return x.info.handle == handle; });
        free_handle(handle, HandleKind::Module);
        return LOAD_INIT_FAILED;
    }
    return handle;
}

void FreeLibrary(HINSTANCE module) {
    Module* m = find(module);
    if (!m || --m->info.usage > 0)
        return;
    // The exit routine runs while the module can still be found. It may change the table, so m is
    // not used after it, just the handle.
    if (m->binding.exit)
        m->binding.exit(module);
    release_module_resources(module);
    std::erase_if(state().modules, [module](const Module& x) { return x.info.handle == module; });
    // The number is given up last, when nothing in the table carries it any more.
    free_handle(module, HandleKind::Module);
}

INT16 GetModuleUsage(HMODULE module) {
    Module* m = find(module);
    return m ? static_cast<INT16>(m->info.usage) : 0;
}

FARPROC GetProcAddress(HMODULE module, const char* name) {
    Module* m = find(module);
    if (!m || !name)
        return nullptr;
    uint16_t ordinal;
    // An ordinal arrives as a tiny address, for example 5, which must not be read as a string;
    // this test therefore precedes any use of the text.
    if ((reinterpret_cast<uintptr_t>(name) >> 16) == 0) {
        ordinal = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(name));
    } else {
        std::string wanted = upper(name);
        // lower_bound stops at the first of several equal names, which the stable sort in
        // LoadLibrary left in table order.
        auto it = std::lower_bound(m->names.begin(), m->names.end(), wanted,
                                   [](const auto& n, const std::string& w) { return n.first < w; });
        if (it == m->names.end() || it->first != wanted)
            return nullptr;
        ordinal = it->second;
    }
    // The file's entry table says what is exported; the binding says where it lives.
    if (ordinal == 0 || !std::binary_search(m->ordinals.begin(), m->ordinals.end(), ordinal))
        return nullptr;
    // Matched by ordinal alone; the names in the binding are not consulted. An ordinal that the
    // file exports but the binding lacks gives null.
    for (const auto& e : m->binding.exports)
        if (e.ordinal == ordinal)
            return e.address;
    return nullptr;
}

FARPROC MakeProcInstance(FARPROC proc, HINSTANCE) {
    if (!proc)
        return nullptr;
    state().proc_instances.insert(proc);
    return proc;
}

void FreeProcInstance(FARPROC proc) {
    // Erasing through the iterator removes one instance; erasing by value would drop all those
    // made for the procedure. Null is never recorded, so releasing it counts as stray.
    auto it = state().proc_instances.find(proc);
    if (it == state().proc_instances.end()) {
        ++state().stray_frees;
        return;
    }
    state().proc_instances.erase(it);
}

void FatalExit(INT16 code) {
    // Recorded before the handler runs, so the handler can already read the code through
    // session_end. A later call overwrites it.
    state().session = {true, code};
    if (state().session_handler)
        state().session_handler(code);
}
