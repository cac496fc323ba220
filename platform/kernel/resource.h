#pragma once
// Resources of a loaded module, read from the module's NE file as it is on disk at the moment
// of each call, through the PC's INT 21h services (open 3Dh, seek 42h, read 3Fh, close 3Eh).
// A resource written in place into the file (the library's type-1000 settings) is therefore
// seen by every later FindResource, LoadResource, AccessResource and LoadString.
//
// Names and types are either integer ids made with MAKEINTRESOURCE (a value below 65536 in
// the pointer) or strings; a string "#123" means the integer id 123, as in Windows. String
// names compare without regard to case.
//
// Memory: LoadResource copies the data into a movable global memory block (global_memory.h);
// LockResource/UnlockResource lock and unlock it, FreeResource frees it. Each LoadResource
// reads the file afresh and gives a new block, so no stale copy outlives an in-place write.
#include <cstdint>
#include <span>
#include <vector>

#include "platform/kernel/module.h"
#include "platform/kernel/open_file.h"
#include "platform/ne_layout.h"
#include "platform/result.h"
#include "platform/win_types.h"

inline const char* MAKEINTRESOURCE(WORD id) { return reinterpret_cast<const char*>(static_cast<uintptr_t>(id)); }
inline bool IS_INTRESOURCE(const char* name) { return (reinterpret_cast<uintptr_t>(name) >> 16) == 0; }

// Integer resource types of the system (the NE file's own numbers).
inline constexpr WORD RT_CURSOR_ID = lv::ne::TYPE_CURSOR;
inline constexpr WORD RT_BITMAP_ID = lv::ne::TYPE_BITMAP;
inline constexpr WORD RT_ICON_ID = lv::ne::TYPE_ICON;
inline constexpr WORD RT_MENU_ID = lv::ne::TYPE_MENU;
inline constexpr WORD RT_DIALOG_ID = lv::ne::TYPE_DIALOG;
inline constexpr WORD RT_STRING_ID = lv::ne::TYPE_STRING;
inline constexpr WORD RT_FONTDIR_ID = lv::ne::TYPE_FONTDIR;
inline constexpr WORD RT_FONT_ID = lv::ne::TYPE_FONT;
inline constexpr WORD RT_ACCELERATOR_ID = lv::ne::TYPE_ACCELERATOR;
inline constexpr WORD RT_RCDATA_ID = lv::ne::TYPE_RCDATA;
inline const char* const RT_BITMAP = MAKEINTRESOURCE(RT_BITMAP_ID);
inline const char* const RT_ICON = MAKEINTRESOURCE(RT_ICON_ID);
inline const char* const RT_MENU = MAKEINTRESOURCE(RT_MENU_ID);
inline const char* const RT_DIALOG = MAKEINTRESOURCE(RT_DIALOG_ID);
inline const char* const RT_STRING = MAKEINTRESOURCE(RT_STRING_ID);
inline const char* const RT_RCDATA = MAKEINTRESOURCE(RT_RCDATA_ID);

// A resource handler: loads the data of a resource of one type when LoadResource is called.
// `memory` is 0 (allocate a new block); returns the block holding the data, or 0.
using RESOURCE_HANDLER = HGLOBAL (*)(HGLOBAL memory, HINSTANCE instance, HRSRC resource);

// FindResource: the resource `name` of `type` in `instance`'s module, or 0 when the module is
// not loaded, its file cannot be read or is not a sound NE file, or it has no such resource.
// The handle stays valid while the module is loaded; the same resource gives the same handle.
// Handles come from the platform's handle table and are free again when the module leaves.
HRSRC FindResource(HINSTANCE instance, const char* name, const char* type);
// LoadResource: reads the resource's data from the file now, through the handler of its type
// (SetResourceHandler; the built-in one by default). Returns a global block holding exactly
// SizeofResource bytes, or 0 when the file cannot be read or memory cannot be had.
HGLOBAL LoadResource(HINSTANCE instance, HRSRC resource);
// LockResource: the data of a loaded resource (locks the block); null for a block not live.
char* LockResource(HGLOBAL memory);
// UnlockResource: unlocks it; returns TRUE16 while still locked.
BOOL UnlockResource(HGLOBAL memory);
// FreeResource: frees the block; returns 0 on success, the handle when it is not live.
HGLOBAL FreeResource(HGLOBAL memory);
// SizeofResource: the resource's length in bytes as its table entry declares it (a multiple
// of the file's resource alignment); 0 for a bad handle.
DWORD SizeofResource(HINSTANCE instance, HRSRC resource);
// AccessResource: opens the module's file read-only through DOS and positions it at the
// resource's data; the caller reads with INT 21h 3Fh and closes with 3Eh. Returns the DOS
// handle, or HFILE_ERROR.
HFILE AccessResource(HINSTANCE instance, HRSRC resource);
// SetResourceHandler: installs `handler` (a RESOURCE_HANDLER cast to FARPROC; null restores
// the built-in one) for resources of `type` of `instance`'s module and returns the one it
// replaces: the built-in handler's address when none was set. Null for a module not loaded.
FARPROC SetResourceHandler(HINSTANCE instance, const char* type, FARPROC handler);
// LoadString: copies string `id` of the module (string tables: resource type 6, block
// id / 16 + 1, sixteen strings of a length byte and that many characters) into `buffer`, at
// most max - 1 characters, and zero-terminates it. Returns the number of characters stored;
// 0 (buffer empty when max > 0) when the string is missing or empty.
INT16 LoadString(HINSTANCE instance, WORD id, char* buffer, INT16 max);
// LoadIcon: the icon resource `name` (type 3: 1040 bytes with 64 x 64 AND and XOR masks) of
// the module as an icon handle: a movable global block in the in-memory form of an icon
// (hot spot x, hot spot y, width, height, bytes per row, colour word, then the AND mask and
// the XOR mask; 12 + 1024 bytes for a 64 x 64 icon), drawable at any size. The same icon of
// the same module gives the same handle; the handles belong to the module and are freed when
// it is unloaded, never by the caller. 0 when there is no such icon or it is malformed.
HICON LoadIcon(HINSTANCE instance, const char* name);

namespace lv::kernel {

// The built-in resource handler (reads the data from the file into a new global block).
HGLOBAL default_resource_handler(HGLOBAL memory, HINSTANCE instance, HRSRC resource);

// Where a found resource lies; for tools and tests.
struct ResourceLocation {
    HMODULE module = 0;
    WORD type_id = 0;     // integer type, or 0 for a named type
    WORD name_id = 0;     // integer id, or 0 for a named resource
    uint32_t offset = 0;  // file offset of the data
    uint32_t length = 0;  // declared length in bytes
};
// The location of a handle from FindResource; an error for a bad handle.
Result<ResourceLocation> resource_location(HRSRC resource);

// Reads a whole resource's bytes in one call (FindResource, LoadResource, copy, FreeResource).
Result<std::vector<uint8_t>> read_resource(HINSTANCE instance, const char* name, const char* type);

// Forgets every resource handle, loaded icon and handler (called by reset_modules as well).
void reset_resources();

}  // namespace lv::kernel

namespace lv::kernel {
// Frees the icons and forgets the handles and handlers of one module (FreeLibrary calls it).
void release_module_resources(HMODULE module);
}  // namespace lv::kernel
