#pragma once
// Printer device contexts and the printer escapes.
//
// CreateDC loads the printer driver `driver` + ".DRV" (LoadLibrary: the Windows directory) and
// asks its "ENABLE" export for the device; the DC keeps the driver loaded until DeleteDC. The
// device draws into a page of its own; NEWFRAME hands the page to the spooler, which keeps the
// pages of the document and writes them to the printer's port only at ENDDOC. ABORTDOC, a
// NEWFRAME refused by the abort procedure and a DeleteDC with a document open drop the spooled
// pages, so a cancelled job leaves nothing at the port. A port is a name ("LPT1:", "FILE:");
// what stands behind it is a host file chosen by connect_port, and a port with none cannot be
// opened (STARTDOC fails).
//
// Environments: each port keeps the block that the printer driver's set-up stored for it
// (SetEnvironment); by convention the block begins with the device name, zero-terminated, in
// its first 32 bytes. They last until reset_gdi.
#include <filesystem>
#include <optional>
#include <string>

#include "platform/gdi/gdi.h"
#include "platform/kernel/module.h"
#include "platform/win_types.h"

// Escape numbers.
inline constexpr INT16 NEWFRAME = 1;
inline constexpr INT16 ABORTDOC = 2;
inline constexpr INT16 NEXTBAND = 3;
inline constexpr INT16 FLUSHOUTPUT = 6;
inline constexpr INT16 DRAFTMODE = 7;
inline constexpr INT16 QUERYESCSUPPORT = 8;
inline constexpr INT16 SETABORTPROC = 9;
inline constexpr INT16 STARTDOC = 10;
inline constexpr INT16 ENDDOC = 11;
inline constexpr INT16 GETPHYSPAGESIZE = 12;
inline constexpr INT16 GETPRINTINGOFFSET = 13;

// Spooler results (negative escape results).
inline constexpr INT16 SP_ERROR = -1;
inline constexpr INT16 SP_APPABORT = -2;
inline constexpr INT16 SP_USERABORT = -3;
inline constexpr INT16 SP_OUTOFDISK = -4;
inline constexpr INT16 SP_OUTOFMEMORY = -5;

// The abort procedure registered with SETABORTPROC (its instance is passed as the input):
// called with the DC and 0 while the spooler takes a page; 0 = stop the job.
using ABORTPROC = BOOL (*)(HDC dc, INT16 code);

// A printer DC for `device` on `port` through the driver module `driver` (no extension; a
// path is allowed). `init` is an environment block for the device or null for the port's
// stored one. 0 when the driver cannot be loaded, has no ENABLE export or refuses the device.
HDC CreateDC(const char* driver, const char* device, const char* port, const void* init);

// Printer escapes on a printer DC. Inputs: STARTDOC the document name (`count` bytes);
// DRAFTMODE and QUERYESCSUPPORT a 16-bit value; SETABORTPROC the procedure's instance as
// `in`. Outputs: GETPHYSPAGESIZE and GETPRINTINGOFFSET a POINT. Results: positive done, 0
// not supported (QUERYESCSUPPORT: 1 supported, 0 not), negative one of the SP_ values.
INT16 Escape(HDC dc, INT16 escape, INT16 count, const void* in, void* out);

// Copies the environment stored for `port` (at most `max` bytes); returns the bytes copied, 0
// when there is none.
INT16 GetEnvironment(const char* port, void* environment, WORD max);
// Stores `count` bytes as the environment of `port`; returns count, 0 when refused.
INT16 SetEnvironment(const char* port, const void* environment, WORD count);

namespace lv::gdi {

// What the port named `port` (upper case, any case accepted) is connected to: a host file the
// spooler writes the document to. An empty path disconnects it.
void connect_port(const std::string& port, const std::filesystem::path& host_file);
std::optional<std::filesystem::path> port_connection(const std::string& port);

// Called with the page's number (1 for a document's first) each time the spooler takes a
// page; tools show progress with it. Null: none.
void set_page_observer(void (*observer)(int page));

}  // namespace lv::gdi
