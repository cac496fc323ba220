#pragma once
// The one table of the 16-bit handles the platform hands out: KERNEL's modules (a module's
// instance handle is its module handle) and found resources, USER's windows and menus, GDI's
// device contexts and objects share it, so no two live objects of any of these kinds ever
// have the same number. A handle is never 0 (no object) and never 0xFFFF (HWND_BROADCAST),
// nor below FIRST_HANDLE (GDI's stock objects sit there, and LoadLibrary's errors are the
// values below 32). Handles are given out in turn, wrapping round, so a freed number comes
// back only after every other free one has been used: a stale handle kept by a program names
// nothing for as long as possible.
#include <cstddef>
#include <cstdint>
#include <functional>

namespace lv::kernel {

enum class HandleKind : uint8_t { Free, Module, Resource, Window, Menu, Dc, GdiObject };

inline constexpr uint16_t FIRST_HANDLE = 0x40;
inline constexpr uint16_t LAST_HANDLE = 0xFFFE;

// Marks the next free handle as `kind` and returns it; 0 when all are taken. A handle for
// which `refuse` returns true is passed over (menu numbers a live window still names).
uint16_t allocate_handle(HandleKind kind, const std::function<bool(uint16_t)>& refuse = {});
// Makes `handle` free again; a handle that is not of `kind` stays as it is.
void free_handle(uint16_t handle, HandleKind kind);
// Frees every handle of `kind` (a layer's reset). When none of any kind is left, the next
// handle is FIRST_HANDLE again, so a fresh session numbers its objects as the last one did.
void free_handles(HandleKind kind);
HandleKind handle_kind(uint16_t handle);
size_t handles_in_use();

}  // namespace lv::kernel
