/*
 * Turns WIN.INI text into usable printers and holds the print settings record. A value from
 * [windows] or [devices] is read into a 64-byte buffer and cut by split_printer_value, and its
 * tokens go on to CreateDC, the driver's DEVICEMODE or the port description. The record is one
 * static byte array. Its strings lie in the local heap and are named by far pointers whose high
 * word is the library's instance, so the same instance must be recorded when a string is stored
 * and when it is looked up.
 */
#include "print/printers.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>

#include "core/error_report.h"
#include "core/formatter.h"
#include "core/library_instance.h"
#include "core/texts.h"
#include "platform/byte_io.h"
#include "platform/gdi/printer.h"
#include "platform/kernel/ansi_string.h"
#include "platform/kernel/local_heap.h"
#include "platform/kernel/module.h"
#include "platform/kernel/profile.h"
#include "print/print_settings_layout.h"

namespace {

constexpr WORD DEFAULT_NAME_SIZE = 32;
constexpr WORD DRIVER_FILE_SIZE = 16;  // driver names up to 11 characters and ".DRV"
// The parity test uses the first 36 bytes of what is read: a 32-byte device name and the four
// bytes after it.
constexpr WORD ENVIRONMENT_READ = 64;
constexpr size_t ENVIRONMENT_NAME_SIZE = 32;
constexpr size_t ENVIRONMENT_PARITY_BYTES = 4;

BYTE g_settings[PRINTSET_SIZE];

// A missing entry and an empty one look the same, since the default is an empty string. The null
// test is needed because GetProfileString with a null key lists the section's keys instead of
// giving one value.
bool read_devices_value(const char* name, char (&value)[PRINTER_VALUE_SIZE]) {
    if (!name)
        return false;
    GetProfileString("devices", name, "", value, PRINTER_VALUE_SIZE);
    return value[0] != 0;
}

}  // namespace

namespace lv::print {

// Without the test for 0, a failed allocation would still carry the instance in its high word and
// look like a string.
DWORD far_pointer(HLOCAL block) { return block ? MAKELONG(block, lv_library_instance()) : 0; }

// A far pointer into another segment gives null, so its low word is never taken for an offset in
// this heap.
char* string_at(DWORD far) {
    if (far == 0 || HIWORD(far) != lv_library_instance())
        return nullptr;
    return static_cast<char*>(lv::kernel::local_ptr(LOWORD(far)));
}

DWORD duplicate_string(const char* text) {
    if (!text)
        return 0;
    // The size with its zero must fit a WORD: 0xFFFE + 1 is 0xFFFF, the largest there is. Longer
    // text is cut.
    size_t length = std::min<size_t>(std::strlen(text), 0xFFFE);
    // LPTR gives a fixed block, whose handle is its near address and can stand in the far pointer,
    // and a zeroed one, so the byte after the copied text already ends it.
    HLOCAL block = LOCALALLOCCHECKED(LPTR, static_cast<WORD>(length + 1));
    if (!block)
        return 0;
    std::memcpy(LocalLock(block), text, length);
    return far_pointer(block);
}

// The caller's field keeps the old value, so it must be cleared or replaced afterwards. 0 and
// foreign pointers are ignored.
void free_string(DWORD far) {
    if (string_at(far))
        LocalFree(LOWORD(far));
}

// Going through INT16 keeps the sign: a stored height of 0xFFF4 comes back as -12, which asks for
// a character height rather than a cell height.
LOGFONT read_logfont(std::span<const uint8_t> bytes) {
    ByteReader in(bytes);
    LOGFONT f;
    f.lfHeight = static_cast<INT16>(in.u16le(LOGFONT_HEIGHT));
    f.lfWidth = static_cast<INT16>(in.u16le(LOGFONT_WIDTH));
    f.lfEscapement = static_cast<INT16>(in.u16le(LOGFONT_ESCAPEMENT));
    f.lfOrientation = static_cast<INT16>(in.u16le(LOGFONT_ORIENTATION));
    f.lfWeight = static_cast<INT16>(in.u16le(LOGFONT_WEIGHT));
    f.lfItalic = in.u8(LOGFONT_ITALIC);
    f.lfUnderline = in.u8(LOGFONT_UNDERLINE);
    f.lfStrikeOut = in.u8(LOGFONT_STRIKE_OUT);
    f.lfCharSet = in.u8(LOGFONT_CHARSET);
    f.lfOutPrecision = in.u8(LOGFONT_OUT_PRECISION);
    f.lfClipPrecision = in.u8(LOGFONT_CLIP_PRECISION);
    f.lfQuality = in.u8(LOGFONT_QUALITY);
    f.lfPitchAndFamily = in.u8(LOGFONT_PITCH_AND_FAMILY);
    in.bytes(LOGFONT_FACE, std::span<uint8_t>(reinterpret_cast<uint8_t*>(f.lfFaceName), LOGFONT_FACE_SIZE));
    // A face name that fills all 32 bytes is cut to 31 characters, so later string reads stay
    // inside the array.
    f.lfFaceName[LOGFONT_FACE_SIZE - 1] = 0;
    return f;
}

// The offsets count from the start of the LOGFONT, so for the settings record the span must begin
// at PRINTSET_FONT.
void write_logfont(std::span<uint8_t> bytes, const LOGFONT& f) {
    ByteWriter out(bytes);
    out.u16le(LOGFONT_HEIGHT, static_cast<uint16_t>(f.lfHeight));
    out.u16le(LOGFONT_WIDTH, static_cast<uint16_t>(f.lfWidth));
    out.u16le(LOGFONT_ESCAPEMENT, static_cast<uint16_t>(f.lfEscapement));
    out.u16le(LOGFONT_ORIENTATION, static_cast<uint16_t>(f.lfOrientation));
    out.u16le(LOGFONT_WEIGHT, static_cast<uint16_t>(f.lfWeight));
    out.u8(LOGFONT_ITALIC, f.lfItalic);
    out.u8(LOGFONT_UNDERLINE, f.lfUnderline);
    out.u8(LOGFONT_STRIKE_OUT, f.lfStrikeOut);
    out.u8(LOGFONT_CHARSET, f.lfCharSet);
    out.u8(LOGFONT_OUT_PRECISION, f.lfOutPrecision);
    out.u8(LOGFONT_CLIP_PRECISION, f.lfClipPrecision);
    out.u8(LOGFONT_QUALITY, f.lfQuality);
    out.u8(LOGFONT_PITCH_AND_FAMILY, f.lfPitchAndFamily);
    out.bytes(LOGFONT_FACE,
              std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(f.lfFaceName), LOGFONT_FACE_SIZE));
}

// For the entry "DRV, LPT1:,COM1:" the driver ends at the comma at 3, the scan goes on at 4, skips
// the blank and takes "LPT1:" as the port; the second port is not read.
PrinterTokens split_printer_value(const char* value, PrinterLine line) {
    std::string text = value ? std::string(value, strnlen(value, PRINTER_VALUE_SIZE - 1)) : std::string();
    PrinterTokens t;
    size_t at = 0;
    auto field = [&] {
        size_t comma = text.find(',', at);
        std::string f = text.substr(at, comma == std::string::npos ? std::string::npos : comma - at);
        // Without a further comma the position moves to the end, so later tokens are empty and
        // substr is not given a start beyond the text, which would throw.
        at = comma == std::string::npos ? text.size() : comma + 1;
        return f;
    };
    if (line == PrinterLine::DefaultDevice)
        t.device = field();
    t.driver = field();
    at = std::min(text.find_first_not_of(" \t", at), text.size());
    t.port = text.substr(at, text.find_first_of(", \t", at) - at);
    return t;
}

int printer_port(const char* name, char* out) {
    char value[PRINTER_VALUE_SIZE];
    if (!read_devices_value(name, value))
        return 0;
    std::snprintf(out, PORT_TEXT_SIZE, "%s", split_printer_value(value, PrinterLine::DevicesEntry).port.c_str());
    // Upper case comes first so that "None" is recognised below and the port can match the table
    // in LVGETEXTPORT.
    AnsiUpper(out);
    return std::strncmp(out, "NONE", 4) != 0 ? 1 : 0;
}

int environment_parity(const char* name) {
    char port[PORT_TEXT_SIZE];
    if (!name || !printer_port(name, port))
        return 0;
    BYTE block[ENVIRONMENT_READ] = {};
    INT16 n = GetEnvironment(port, block, sizeof block);
    // A negative length becomes 0, so a failed read ends as parity 0.
    return environment_parity_of(std::span<const uint8_t>(block, static_cast<size_t>(std::max<INT16>(n, 0))), name);
}

int environment_parity_of(std::span<const uint8_t> block, const char* name) {
    if (!name || block.size() <= ENVIRONMENT_NAME_SIZE)
        return 0;
    char stored[ENVIRONMENT_NAME_SIZE + 1] = {};
    std::memcpy(stored, block.data(), ENVIRONMENT_NAME_SIZE);  // a name without its zero compares cut
    // The environment is fetched by port, so it may belong to another printer; the name at its
    // start decides.
    if (lstrcmp(stored, name) != 0)
        return 0;
    BYTE parity[ENVIRONMENT_PARITY_BYTES] = {};  // bytes past the block's end count as zero
    std::memcpy(parity, block.data() + ENVIRONMENT_NAME_SIZE,
                std::min(block.size() - ENVIRONMENT_NAME_SIZE, ENVIRONMENT_PARITY_BYTES));
    // Bytes 01 03 00 00 have 1 + 2 = 3 bits set and give 1; 03 03 00 00 have 4 and give 0.
    return LVCOUNTBITS(parity, ENVIRONMENT_PARITY_BYTES) % 2;
}

// The strings the record points to are not freed, so free_string must come first where the heap
// lives on.
void forget_print_settings() { std::memset(g_settings, 0, sizeof g_settings); }

}  // namespace lv::print

using namespace lv::print;

extern "C" HDC LVCREATEPRINTERDC(const char* name) {
    char value[PRINTER_VALUE_SIZE];
    if (name) {
        if (!read_devices_value(name, value))
            return 0;
    } else {
        GetProfileString("windows", "device", "", value, PRINTER_VALUE_SIZE);
        if (value[0] == 0)
            return 0;
    }
    // The form must follow the source of the value: read the wrong way, the device name would be
    // taken for the driver.
    PrinterTokens t = split_printer_value(value, name ? PrinterLine::DevicesEntry : PrinterLine::DefaultDevice);
    return CreateDC(t.driver.c_str(), name ? name : t.device.c_str(), t.port.c_str(), nullptr);
}

extern "C" DWORD LVGETPRINTERLIST(char* buffer) {
    if (!buffer)
        return 0;
    HLOCAL work = LOCALALLOCCHECKED(LPTR, PRINTER_LIST_SIZE);
    if (!work)
        return 0;
    char* keys = LocalLock(work);
    GetProfileString("windows", "device", "", buffer, DEFAULT_NAME_SIZE);
    WORD has_default = buffer[0] != 0 ? 1 : 0;
    if (char* comma = std::strchr(buffer, ','))
        *comma = 0;
    // A null key gives all key names of the section, each with its zero, then an empty one that
    // stops the loop below.
    INT16 length = GetProfileString("devices", nullptr, "", keys, PRINTER_LIST_SIZE);
    // Without a default printer this is 1, which leaves the empty first name in place.
    size_t at = std::strlen(buffer) + 1;
    char port[PORT_TEXT_SIZE];
    for (const char* key = keys; *key; key += std::strlen(key) + 1) {
        size_t n = std::strlen(key) + 1;
        if (lstrcmp(key, buffer) == 0 || !printer_port(key, port))
            continue;
        // At 500, a name of 10 characters fills bytes 500 to 510 and the closing zero takes 511;
        // one of 11 no longer fits.
        if (at + n + 1 > PRINTER_LIST_SIZE)
            break;  // the list must end with its empty name inside the buffer
        std::memcpy(buffer + at, key, n);
        at += n;
    }
    buffer[at] = 0;
    LocalFree(work);
    return MAKELONG(static_cast<WORD>(std::max<INT16>(length, 0)), has_default);
}

extern "C" void LVGETEXTPORT(const char* name, char* out) {
    if (!out)
        return;
    // Zeroed because printer_port writes nothing when there is no entry; the result is then an
    // empty text.
    char port[PORT_TEXT_SIZE] = {};
    printer_port(name, port);
    struct Known {
        const char* port;
        WORD ordinal, kind;
    };
    static constexpr Known KNOWN[] = {{"LPT1", STR_PORT_PRIMARY, STR_PORT_PARALLEL},
                                      {"LPT2", STR_PORT_SECONDARY, STR_PORT_PARALLEL},
                                      {"LPT3", STR_PORT_TERTIARY, STR_PORT_PARALLEL},
                                      {"COM1", STR_PORT_PRIMARY, STR_PORT_SERIAL},
                                      {"COM2", STR_PORT_SECONDARY, STR_PORT_SERIAL}};
    for (const Known& k : KNOWN) {
        if (std::strncmp(port, k.port, 4) != 0)
            continue;
        char ordinal[11], kind[16];
        LVLOADSTRING(k.ordinal, ordinal, sizeof ordinal - 1);
        LVLOADSTRING(k.kind, kind, sizeof kind - 1);
        COMPOSETEXT(out, PORT_TEXT_SIZE, "%9s %8s port", ordinal, kind);
        return;
    }
    std::snprintf(out, PORT_TEXT_SIZE, "%s", port);
}

extern "C" WORD LVSETDEVICEMODE(HWND window, const char* name, char* port) {
    char value[PRINTER_VALUE_SIZE];
    if (!read_devices_value(name, value))
        return 0;
    PrinterTokens t = split_printer_value(value, PrinterLine::DevicesEntry);
    char file[DRIVER_FILE_SIZE];
    // 11 characters, ".DRV" and the zero fill the 16 bytes exactly.
    std::snprintf(file, sizeof file, "%.11s.DRV", t.driver.c_str());
    const char* first_port = t.port.c_str();
    if (port)
        std::snprintf(port, PORT_TEXT_SIZE, "%s", first_port);
    HINSTANCE driver = LoadLibrary(file);
    if (driver < lv::kernel::LOAD_FIRST_HANDLE)
        return 0;
    using DeviceMode = INT16 (*)(HWND, HINSTANCE, const char*, const char*);
    auto device_mode = reinterpret_cast<DeviceMode>(GetProcAddress(driver, "DEVICEMODE"));
    if (device_mode)
        device_mode(window, driver, name, first_port);
    // Gives back the use LoadLibrary took, also when DEVICEMODE was not found; the pointer is only
    // tested after this, not called.
    FreeLibrary(driver);
    return device_mode ? 1 : 0;
}

// Null data counts as 0. The WORD total holds up to 8,191 bytes of all ones (65,528 bits) before
// it wraps.
extern "C" WORD LVCOUNTBITS(const BYTE* data, WORD length) {
    WORD count = 0;
    for (WORD i = 0; data && i < length; ++i)
        count = static_cast<WORD>(count + std::popcount(static_cast<unsigned>(data[i])));
    return count;
}

extern "C" BYTE* LVGETPRINTERSETS() { return g_settings; }
