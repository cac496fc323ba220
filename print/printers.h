#pragma once
// Printers: the list WIN.INI's [devices] section and its [windows] "device" line give, their
// ports in words, printer DCs, the driver's own set-up and the print settings record
// (print_settings_layout.h) that the settings dialog fills and each print job copies.
//
// WIN.INI: [windows] device=NAME,DRIVER,PORT names the default printer; [devices] NAME=DRIVER,
// PORT[,PORT...] each installed one. Values are read cut to 64 bytes (the default printer's
// name to 32); a port token ends at a comma or a blank.
#include <cstdint>
#include <span>
#include <string>

#include "core/resource_ids.h"
#include "platform/gdi/font.h"
#include "platform/win_types.h"

inline constexpr WORD PRINTER_LIST_SIZE = 512;  // the buffer LVGETPRINTERLIST fills
inline constexpr WORD PRINTER_VALUE_SIZE = 64;  // a WIN.INI printer value as read
inline constexpr WORD PORT_TEXT_SIZE = 64;      // a port token and its zero

extern "C" {
// A DC for the printer `name` (its [devices] entry) or, with null, the default printer; 0 when
// the entry is missing or empty or CreateDC fails.
HDC LVCREATEPRINTERDC(const char* name);
// Writes the printer names into `buffer` (PRINTER_LIST_SIZE bytes), each zero-terminated, ended
// by an empty name: the default printer first (an empty name when there is none), then every
// other [devices] printer with a port other than NONE, in section order; names that do not fit
// whole are left off. Low word: the length of the [devices] key list (0 = no printers); high
// word: 1 when a default printer is set. 0 when the work area cannot be had.
DWORD LVGETPRINTERLIST(char* buffer);
// The description of printer `name`'s first port: 'Primary   Parallel port' for LPT1: and so on
// for LPT2:, LPT3:, COM1:, COM2:; any other port as its own text. A printer without a
// [devices] entry or port gives "" (PORT_TEXT_SIZE bytes are enough).
void LVGETEXTPORT(const char* name, char* out);
// Loads printer `name`'s driver and runs its DEVICEMODE set-up over `window`; `port` receives
// the printer's first port. 1 when DEVICEMODE was called; 0 when there is no entry, the driver
// does not load or has no DEVICEMODE.
WORD LVSETDEVICEMODE(HWND window, const char* name, char* port);
// The number of bits set in `length` bytes of `data`.
WORD LVCOUNTBITS(const BYTE* data, WORD length);
// The print settings record (PRINTSET_SIZE bytes).
BYTE* LVGETPRINTERSETS();
}

namespace lv::print {

// Printer `name`'s first port, upper case, into `out` (PORT_TEXT_SIZE bytes): 1 when it has a
// [devices] entry and a port other than NONE; 0 otherwise (`out` untouched without an entry).
int printer_port(const char* name, char* out);
// 1 when printer `name` has a real port and its stored environment (more than 32 bytes,
// starting with the device name) has an odd number of bits set in its bytes 32 to 35.
int environment_parity(const char* name);
// The parity test on an environment block as GetEnvironment gave it (at most 64 bytes read).
int environment_parity_of(std::span<const uint8_t> block, const char* name);

// The tokens of a printer value read from WIN.INI (cut to PRINTER_VALUE_SIZE - 1 bytes): a
// [devices] value "DRIVER,PORT[,PORT...]" or the [windows] device line "NAME,DRIVER,PORT". The
// first tokens end at a comma; the port, after any blanks, at a comma or a blank.
enum class PrinterLine { DevicesEntry, DefaultDevice };
struct PrinterTokens {
    std::string device;  // DefaultDevice only
    std::string driver;
    std::string port;
};
PrinterTokens split_printer_value(const char* value, PrinterLine line);

// The record's strings: far pointers in the library's data segment (near pointer in the low
// word, the library's instance, which is its data segment, in the high word). 0 for null.
DWORD far_pointer(HLOCAL block);
char* string_at(DWORD far);
// A copy of `text` in the local heap (LOCALALLOCCHECKED), as a far pointer; 0 for null text
// or a full heap.
DWORD duplicate_string(const char* text);
void free_string(DWORD far);

// The record's LOGFONT field, read and written field by field.
LOGFONT read_logfont(std::span<const uint8_t> bytes);
void write_logfont(std::span<uint8_t> bytes, const LOGFONT& font);

// Clears the record (a fresh library); tests.
void forget_print_settings();

}  // namespace lv::print
