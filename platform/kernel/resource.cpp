/*
 * Turns a module, type and name into a numeric handle, then serves sizes, data blocks, strings,
 * icons and positioned DOS file handles from it. FindResource must come first: it looks the
 * resource up in the module's tables and records its file offset and length, which the later calls
 * use without searching again. LoadResource goes through a replaceable handler per type, while
 * LoadString and LoadIcon read the bytes directly. The handles, handlers and loaded icons share
 * one process-wide state, emptied per module by release_module_resources or as a whole by
 * reset_resources.
 */
#include "platform/kernel/resource.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <optional>
#include <string>

#include "platform/byte_io.h"
#include "platform/dos/int21.h"
#include "platform/dos/registers.h"
#include "platform/kernel/global_memory.h"
#include "platform/kernel/handle_table.h"
#include "platform/kernel/module_tables.h"
#include "platform/ne_layout.h"

namespace lv::kernel {
namespace {

using lv::dos::Regs;

// A name or type as the caller gave it: an integer id, or a name ("#123" is id 123).
ne::ResourceName to_name(const char* raw) {
    ne::ResourceName n;
    if (IS_INTRESOURCE(raw)) {
        n.id = static_cast<uint16_t>(reinterpret_cast<uintptr_t>(raw));
        return n;
    }
    std::string s = raw;
    // At most five digits pass, so std::stoul cannot overflow. "#101" becomes id 101, while "#0"
    // and "#40000" fail the range test below and stay ordinary names.
    if (s.size() > 1 && s[0] == '#' && s.size() <= 6 &&
        std::all_of(s.begin() + 1, s.end(), [](char c) { return std::isdigit(static_cast<unsigned char>(c)); })) {
        unsigned long v = std::stoul(s.substr(1));
        if (v >= 1 && v <= 0x7FFF) {
            n.id = static_cast<uint16_t>(v);
            return n;
        }
    }
    // Folding to upper case here makes names compare without regard to case both in the table
    // search and in the keys built by key_text.
    for (auto& c : s)
        c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    n.name = s;
    return n;
}

std::string key_text(const ne::ResourceName& n) { return n.is_integer() ? "#" + std::to_string(n.id) : n.name; }

struct Found {
    ResourceLocation location;
    std::string key;       // module, type and name: the same resource gets the same handle
    std::string type_key;  // the type, as handlers are kept
};

// `found` and `by_key` are two directions of one relation: each handle in `found` has its key in
// `by_key`. Add and remove entries in both together, or FindResource would hand out a dead handle.
struct State {
    std::map<HRSRC, Found> found;
    std::map<std::string, HRSRC> by_key;
    std::map<std::pair<HMODULE, std::string>, FARPROC> handlers;  // (module, type key)
    // Owns the global blocks it lists, so an entry must have its block freed before it is dropped.
    std::map<std::pair<HMODULE, std::string>, HICON> icons;       // (module, icon key)
};

State& state() {
    static State s;
    return s;
}

// A ready module's file path, or nullopt.
std::optional<std::string> module_path(HINSTANCE instance) {
    const ModuleInfo* m = find_module(instance);
    if (!m)
        return std::nullopt;
    return m->dos_path;
}

// The type's handler key: integer types by number.
std::string type_key(const ne::ResourceName& t) { return key_text(t); }

FARPROC builtin_handler() { return reinterpret_cast<FARPROC>(&default_resource_handler); }

// The bytes of a found resource as its table entry declares them.
Result<std::vector<uint8_t>> resource_bytes(HRSRC resource) {
    // Uses the location stored by the latest FindResource for this handle. The module is looked up
    // again because the file path comes from its entry.
    auto it = state().found.find(resource);
    if (it == state().found.end())
        return Error(DosError::InvalidHandle);
    auto path = module_path(it->second.location.module);
    if (!path)
        return Error(DosError::InvalidHandle);
    return read_file_range(*path, it->second.location.offset, it->second.location.length);
}

}  // namespace

// Reuses `memory` when it is large enough and otherwise allocates a block. An empty resource gives
// 0, the same result as a failed read.
HGLOBAL default_resource_handler(HGLOBAL memory, HINSTANCE, HRSRC resource) {
    auto bytes = resource_bytes(resource);
    if (!bytes || bytes->empty())
        return 0;
    HGLOBAL block = memory;
    if (block == 0 || GlobalSize(block) < bytes->size()) {
        block = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(bytes->size()));
        if (block == 0)
            return 0;
    }
    char* data = GlobalLock(block);
    if (!data) {
        // Only a block allocated here is freed on failure; one passed in still belongs to the
        // caller.
        if (block != memory)
            GlobalFree(block);
        return 0;
    }
    std::memcpy(data, bytes->data(), bytes->size());
    GlobalUnlock(block);
    return block;
}

Result<ResourceLocation> resource_location(HRSRC resource) {
    auto it = state().found.find(resource);
    if (it == state().found.end() || !find_module(it->second.location.module))
        return Error(DosError::InvalidHandle);
    return it->second.location;
}

// Does not go through LoadResource, so a handler installed with SetResourceHandler has no effect
// on what this returns.
Result<std::vector<uint8_t>> read_resource(HINSTANCE instance, const char* name, const char* type) {
    HRSRC r = FindResource(instance, name, type);
    if (r == 0)
        return Error(DosError::FileNotFound);
    return resource_bytes(r);
}

void release_module_resources(HMODULE module) {
    auto& s = state();
    for (auto it = s.icons.begin(); it != s.icons.end();) {
        if (it->first.first == module) {
            GlobalFree(it->second);
            it = s.icons.erase(it);
        } else {
            ++it;
        }
    }
    std::erase_if(s.handlers, [module](const auto& h) { return h.first.first == module; });
    for (auto it = s.found.begin(); it != s.found.end();) {
        if (it->second.location.module == module) {
            // The key text lives in the `found` entry, so the `by_key` entry has to go before that
            // entry is erased.
            s.by_key.erase(it->second.key);
            free_handle(it->first, HandleKind::Resource);
            it = s.found.erase(it);
        } else {
            ++it;
        }
    }
}

void reset_resources() {
    auto& s = state();
    // The blocks are freed first, since clearing the state discards the only list of them kept
    // here.
    for (const auto& [key, icon] : s.icons)
        GlobalFree(icon);
    s = State{};
    free_handles(HandleKind::Resource);
}

}  // namespace lv::kernel

using namespace lv::kernel;

HRSRC FindResource(HINSTANCE instance, const char* name, const char* type) {
    if (!name || !type)
        return 0;
    auto path = module_path(instance);
    if (!path)
        return 0;
    auto tables = shared_ne_tables(*path);
    if (!tables)
        return 0;
    auto type_name = to_name(type);
    auto resource_name = to_name(name);
    const lv::ne::Resource* r = (*tables)->find(type_name, resource_name);
    if (!r)
        return 0;
    auto& s = state();
    // For example, icon 101 of instance 5 gives "5/#3/#101", whether the caller passed the integer
    // id or the string "#101".
    std::string key = std::to_string(instance) + "/" + key_text(type_name) + "/" + key_text(resource_name);
    ResourceLocation location{instance, type_name.id, resource_name.id, r->offset, r->length};
    auto known = s.by_key.find(key);
    if (known != s.by_key.end()) {
        s.found[known->second].location = location;  // the table is read afresh each time
        return known->second;
    }
    HRSRC handle = allocate_handle(HandleKind::Resource);
    if (handle == 0)
        return 0;  // every handle is in use
    s.found[handle] = {location, key, type_key(type_name)};
    s.by_key[key] = handle;
    return handle;
}

HGLOBAL LoadResource(HINSTANCE instance, HRSRC resource) {
    auto location = resource_location(resource);
    // A handle is accepted only together with the module it was found in.
    if (!location || location->module != instance)
        return 0;
    const std::string& type = state().found[resource].type_key;
    FARPROC handler = nullptr;
    if (auto h = state().handlers.find({instance, type}); h != state().handlers.end())
        handler = h->second;
    // Passing 0 as the memory makes the built-in handler allocate a new block at each call.
    auto load = handler ? reinterpret_cast<RESOURCE_HANDLER>(handler) : &default_resource_handler;
    return load(0, instance, resource);
}

char* LockResource(HGLOBAL memory) { return GlobalLock(memory); }

BOOL UnlockResource(HGLOBAL memory) { return GlobalUnlock(memory); }

// Only the data block goes; the HRSRC stays valid and can be loaded again.
HGLOBAL FreeResource(HGLOBAL memory) { return GlobalFree(memory); }

DWORD SizeofResource(HINSTANCE instance, HRSRC resource) {
    auto location = resource_location(resource);
    if (!location || location->module != instance)
        return 0;
    return location->length;
}

HFILE AccessResource(HINSTANCE instance, HRSRC resource) {
    auto location = resource_location(resource);
    if (!location || location->module != instance)
        return HFILE_ERROR;
    const ModuleInfo* module = find_module(instance);
    lv::dos::Regs r;
    r.ax = lv::dos::dos_ax(lv::dos::DOS_OPEN, lv::dos::OPEN_READ);
    r.ds_dx = const_cast<char*>(module->dos_path.c_str());
    lv::dos::int21(r);
    if (r.carry)
        return HFILE_ERROR;
    uint16_t handle = r.ax;
    lv::dos::Regs seek;
    seek.ax = lv::dos::dos_ax(lv::dos::DOS_SEEK, lv::dos::SEEK_ORIGIN_START);
    seek.bx = handle;
    // DOS takes the 32-bit position in two halves: offset 12340h gives CX = 1 and DX = 2340h.
    seek.cx = static_cast<uint16_t>(location->offset >> 16);
    seek.dx = static_cast<uint16_t>(location->offset);
    lv::dos::int21(seek);
    // The file is already open here, so it must be closed before reporting failure or the DOS
    // handle would leak.
    if (seek.carry) {
        lv::dos::Regs close;
        close.ax = lv::dos::dos_ax(lv::dos::DOS_CLOSE);
        close.bx = handle;
        lv::dos::int21(close);
        return HFILE_ERROR;
    }
    return static_cast<HFILE>(handle);
}

FARPROC SetResourceHandler(HINSTANCE instance, const char* type, FARPROC handler) {
    if (!find_module(instance) || !type)
        return nullptr;
    auto key = std::make_pair(instance, type_key(to_name(type)));
    auto& handlers = state().handlers;
    FARPROC previous = builtin_handler();
    if (auto h = handlers.find(key); h != handlers.end())
        previous = h->second;
    // The built-in handler is represented by having no entry, so null and its own address both
    // erase the entry.
    if (handler == nullptr || handler == builtin_handler())
        handlers.erase(key);
    else
        handlers[key] = handler;
    return previous;
}

INT16 LoadString(HINSTANCE instance, WORD id, char* buffer, INT16 max) {
    if (!buffer || max <= 0)
        return 0;
    // Done before anything can fail, so every later return leaves a terminated string.
    buffer[0] = 0;
    // String 35 lies in block 35 / 16 + 1 = 3 at index 35 % 16 = 3, so the loop below steps over
    // three strings, each a length byte plus its characters.
    auto block = read_resource(instance, MAKEINTRESOURCE(static_cast<WORD>(id / lv::ne::STRINGS_PER_BLOCK + 1)),
                               RT_STRING);
    if (!block)
        return 0;
    lv::ByteReader in(*block);
    size_t at = 0;
    for (unsigned i = 0; i < id % lv::ne::STRINGS_PER_BLOCK; ++i)
        at += 1 + in.u8(at);
    uint8_t length = in.u8(at);
    auto chars = in.sub(at + 1, length);
    if (!in.ok())
        return 0;  // a damaged block: no string rather than bytes from beyond it
    // One byte is kept for the zero: with max 5, a string of 10 characters is cut to 4. A missing
    // string has length 0 and stores just the zero.
    size_t n = std::min<size_t>(length, static_cast<size_t>(max - 1));
    std::memcpy(buffer, chars.data(), n);
    buffer[n] = 0;
    return static_cast<INT16>(n);
}

HICON LoadIcon(HINSTANCE instance, const char* name) {
    if (!name || !find_module(instance))
        return 0;
    auto icon_name = to_name(name);
    auto key = std::make_pair(instance, key_text(icon_name));
    // A cached icon is returned without reading the file, so a later change to the icon on disk is
    // not seen until the module's resources are released.
    if (auto known = state().icons.find(key); known != state().icons.end())
        return known->second;
    auto bytes = read_resource(instance, name, RT_ICON);
    // This minimum length also keeps the copy below within the bytes read.
    if (!bytes || bytes->size() < lv::ne::ICON_RESOURCE_SIZE)
        return 0;
    lv::ByteReader in(*bytes);
    using namespace lv::ne;
    if (in.u16le(ICON_WIDTH) != ICON_SIDE || in.u16le(ICON_HEIGHT) != ICON_SIDE ||
        in.u16le(ICON_ROW_BYTES) != ICON_MASK_ROW_BYTES || in.u16le(ICON_COLOUR) != 0)
        return 0;
    // 12 + 2 * 512 = 1036 bytes, copied from resource offset 2 up to 1038, which leaves out the
    // two padding bytes.
    const size_t size = ICON_MEM_MASKS + 2 * ICON_MASK_SIZE;
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, size);
    if (!block)
        return 0;
    char* data = GlobalLock(block);
    if (!data) {
        GlobalFree(block);
        return 0;
    }
    // The in-memory form is the resource from its hot spot on, without the format word.
    std::memcpy(data, bytes->data() + ICON_HOTSPOT_X, size);
    GlobalUnlock(block);
    // Stored only once the block is filled, so a failed load is tried again at the next call.
    state().icons[key] = block;
    return block;
}
