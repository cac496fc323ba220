#pragma once
// The widths of the simulated Windows 2.x: 16-bit integers and handles wherever a value is
// stored, sent in a message or written to a file; native pointers where the 16-bit interface
// passes far pointers; LPARAM is pointer-wide so that a message can carry a pointer.
#include <cstdint>

using BYTE = uint8_t;
using WORD = uint16_t;
using DWORD = uint32_t;
using BOOL = int16_t;
using INT16 = int16_t;
using LONG = int32_t;
using HANDLE = uint16_t;
using HWND = uint16_t;
using HINSTANCE = uint16_t;
using HMODULE = uint16_t;
using HGLOBAL = uint16_t;
using HLOCAL = uint16_t;  // a near pointer: offset into the library's local heap
using HRSRC = uint16_t;
using HMENU = uint16_t;
using HDC = uint16_t;
using HBITMAP = uint16_t;
using HBRUSH = uint16_t;
using HFONT = uint16_t;
using HICON = uint16_t;
using HCURSOR = uint16_t;
using HTASK = uint16_t;
using HGDIOBJ = uint16_t;
using WPARAM = uint16_t;
using LPARAM = intptr_t;
using LRESULT = int32_t;
using ATOM = uint16_t;
using NEARPTR = uint16_t;  // offset in the library's data segment

inline constexpr BOOL TRUE16 = 1;
inline constexpr BOOL FALSE16 = 0;

inline constexpr WORD LOWORD(uint32_t v) { return static_cast<WORD>(v & 0xFFFF); }
inline constexpr WORD HIWORD(uint32_t v) { return static_cast<WORD>((v >> 16) & 0xFFFF); }
inline constexpr uint32_t MAKELONG(WORD lo, WORD hi) {
    return static_cast<uint32_t>(lo) | (static_cast<uint32_t>(hi) << 16);
}
inline constexpr BYTE LOBYTE(WORD v) { return static_cast<BYTE>(v & 0xFF); }
inline constexpr BYTE HIBYTE(WORD v) { return static_cast<BYTE>(v >> 8); }
