// Printer DCs: the driver module behind each, the escapes and the spooler that keeps a
// document's pages until it ends, the ports' connections and stored environments.
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <string>

#include "platform/gdi/detail/gdi_state.h"
#include "platform/gdi/printer.h"
#include "platform/gdi/printer_device.h"

using namespace lv::gdi;
using namespace lv::gdi::detail;

namespace lv::gdi::detail {

// What one printer DC owns: the loaded driver, the device made by it and the document being
// spooled. It cannot be copied, because its destructor gives the module back once.
struct PrinterDc {
    HINSTANCE module = 0;
    std::unique_ptr<PrinterDevice> device;
    std::string port;
    ABORTPROC abort = nullptr;
    bool in_document = false;
    std::string title;
    std::vector<SpooledPage> pages;

    PrinterDc() = default;
    PrinterDc(const PrinterDc&) = delete;
    PrinterDc& operator=(const PrinterDc&) = delete;
    ~PrinterDc() {
        // The device's code, its destructor included, belongs to the driver module, so it must be
        // gone before FreeLibrary. Left to the normal member clean-up, it would be destroyed only
        // after the module was released.
        device.reset();  // an open document is dropped with its pages: nothing reaches the port
        FreeLibrary(module);
    }
};

}  // namespace lv::gdi::detail

namespace {

// Brings the spellings of a port to one key by dropping spaces, one final colon and the case:
// "lpt1:" and "LPT 1" both give "LPT1". Every access to the port tables has to go through it.
std::string port_key(std::string_view port) {
    std::string key;
    for (char c : port)
        if (c != ' ')
            key += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    if (!key.empty() && key.back() == ':')
        key.pop_back();
    return key;
}

struct PortTable {
    std::map<std::string, std::filesystem::path> connections;
    std::map<std::string, std::vector<uint8_t>> environments;
    void (*page_observer)(int page) = nullptr;
};

PortTable& ports() {
    static PortTable t;
    return t;
}

// Null for an unknown handle and for a DC of another kind, which makes Escape answer 0.
PrinterDc* printer_of(HDC h) {
    Dc* dc = find_dc(h);
    return dc && dc->kind == DcKind::Printer ? dc->printer.get() : nullptr;
}

// Reads the low byte first, one byte at a time, so the input needs no alignment: 0x2C 0x01 gives
// 300. Missing or short input counts as 0.
WORD word_input(INT16 count, const void* in) {
    if (!in || count < 2)
        return 0;
    const auto* b = static_cast<const uint8_t*>(in);
    return static_cast<WORD>(b[0] | (b[1] << 8));
}

// Whether the spooler can write to the port's host file: it is connected to one in a folder
// that exists and may be written.
bool port_can_open(const std::string& port) {
    auto file = port_connection(port);
    if (!file)
        return false;
    // A bare file name has no parent path and stands for the current directory.
    std::filesystem::path folder = file->parent_path().empty() ? "." : file->parent_path();
    std::error_code ec;
    // The error_code form reports a failure as false instead of throwing. Only the folder is
    // tested, so writing at ENDDOC can still fail.
    return std::filesystem::is_directory(folder, ec) && access(folder.c_str(), W_OK) == 0;
}

// The abort procedure is kept, so it also serves the DC's next document.
void drop_document(PrinterDc& p) {
    p.in_document = false;
    p.pages.clear();
    p.title.clear();
}

// A STARTDOC while a document is open fails and leaves the open one as it was.
INT16 start_document(PrinterDc& p, INT16 count, const void* in) {
    if (p.in_document || !port_can_open(p.port))
        return SP_ERROR;
    p.title.clear();
    if (in && count > 0) {
        const char* name = static_cast<const char*>(in);
        // The name ends at its first zero byte or after `count` bytes, whichever comes first, so
        // it needs no terminator.
        p.title.assign(name, strnlen(name, static_cast<size_t>(count)));
    }
    p.in_document = true;
    p.pages.clear();
    p.device->start_document(p.title);
    return 1;
}

INT16 new_frame(HDC h, PrinterDc& p) {
    if (!p.in_document)
        return SP_ERROR;
    // Taken before the abort procedure is asked, so the device already has an empty page when the
    // job is refused, and the refused page is simply discarded.
    SpooledPage page = p.device->take_page();
    // The spooler gives the application its turn while it takes the page; a 0 stops the job.
    if (p.abort && !p.abort(h, 0)) {
        drop_document(p);
        return SP_APPABORT;
    }
    // Stored before the observer runs, so that the size is the page's number, 1 for the first.
    p.pages.push_back(std::move(page));
    if (ports().page_observer)
        ports().page_observer(static_cast<int>(p.pages.size()));
    return 1;
}

INT16 end_document(PrinterDc& p) {
    if (!p.in_document)
        return SP_ERROR;
    // Looked up again, as the port may have been disconnected since STARTDOC. That case gives
    // SP_OUTOFDISK, the same as a failed write.
    auto file = port_connection(p.port);
    bool written = file && p.device->write_document(*file, p.title, p.pages);
    // The pages go whether or not the write succeeded, so a failed ENDDOC cannot be repeated: the
    // next one finds no open document and returns SP_ERROR.
    drop_document(p);
    return written ? 1 : SP_OUTOFDISK;
}

// Has to agree with the switch in Escape: an escape added there needs its case here too.
bool escape_supported(const PrinterDc& p, WORD escape) {
    switch (static_cast<INT16>(escape)) {
    case NEWFRAME:
    case ABORTDOC:
    case QUERYESCSUPPORT:
    case SETABORTPROC:
    case STARTDOC:
    case ENDDOC:
    case GETPHYSPAGESIZE:
    case GETPRINTINGOFFSET: return true;
    case DRAFTMODE: return p.device->has_draft_mode();
    default: return false;
    }
}

void put_point(void* out, INT16 x, INT16 y) {
    if (out)
        *static_cast<POINT*>(out) = POINT{x, y};
}

}  // namespace

namespace lv::gdi::detail {

// This and the printer_ functions below use dc.printer unchecked, so they may be called only for a
// printer DC.
INT16 printer_caps(const Dc& dc, INT16 index) { return dc.printer->device->caps(index); }

BOOL printer_text_out(Dc& dc, INT16 x, INT16 y, const char* text, INT16 count) {
    PrinterDevice& device = *dc.printer->device;
    DeviceFont font = device.realize(selected_font(dc));
    std::string_view line(text, static_cast<size_t>(count));
    device.text_out(x, y, line, font);
    // The position moves to the end of the text: from x 100, five characters in a font 10 wide on
    // average end at 150 with the default text_width. `count` must not be negative.
    dc.st.pos = POINT{static_cast<INT16>(x + device.text_width(line, font)), y};
    return TRUE16;
}

BOOL printer_text_metrics(const Dc& dc, TEXTMETRIC* out) {
    *out = dc.printer->device->realize(selected_font(dc)).metrics;
    return TRUE16;
}

// The width goes in the low word and the height in the high word: 50 by 12 gives 0x000C0032. Empty
// text still reports the font's height.
DWORD printer_text_extent(const Dc& dc, const char* text, INT16 count) {
    PrinterDevice& device = *dc.printer->device;
    DeviceFont font = device.realize(selected_font(dc));
    WORD height = static_cast<WORD>(font.metrics.tmHeight);
    if (!text || count <= 0)
        return MAKELONG(0, height);
    return MAKELONG(static_cast<WORD>(device.text_width(std::string_view(text, static_cast<size_t>(count)), font)),
                    height);
}

std::vector<DeviceFont> printer_fonts(const Dc& dc) { return dc.printer->device->fonts(); }

void reset_printing() {
    auto observer = ports().page_observer;  // the tool's, not the session's
    ports() = PortTable{};
    ports().page_observer = observer;
}

}  // namespace lv::gdi::detail

HDC CreateDC(const char* driver, const char* device, const char* port, const void* init) {
    // creation_fails comes last, so a call refused for its arguments does not use up a step of the
    // countdown.
    if (!driver || !*driver || !device || creation_fails())
        return 0;
    std::string file = driver;
    size_t base = file.find_last_of("\\:/");
    // The search for a dot starts at the last separator, so one in a folder name does not count:
    // "C:\OUT.OLD\PLOT" gets ".DRV" added, while "PLOT.EXE" stays as it is.
    if (file.find('.', base == std::string::npos ? 0 : base) == std::string::npos)
        file += ".DRV";
    HINSTANCE module = LoadLibrary(file.c_str());
    // Results below LOAD_FIRST_HANDLE are errors, not modules, so there is nothing to free yet.
    if (module < lv::kernel::LOAD_FIRST_HANDLE)
        return 0;
    auto printer = std::make_shared<PrinterDc>();
    // From here on `printer` owns the module, and each later return releases it unless the DC has
    // been stored.
    printer->module = module;
    printer->port = port ? port : "";
    auto enable = reinterpret_cast<PrinterEnable>(GetProcAddress(module, "ENABLE"));
    if (enable)
        printer->device.reset(enable(device, printer->port.c_str(), init));
    if (!printer->device)
        return 0;  // the driver goes with `printer`
    Dc dc;
    dc.kind = DcKind::Printer;
    dc.st.brush = GetStockObject(WHITE_BRUSH);
    dc.st.pen = GetStockObject(BLACK_PEN);
    dc.st.font = GetStockObject(SYSTEM_FONT);
    dc.printer = std::move(printer);
    return add_dc(std::move(dc));
}

INT16 Escape(HDC h, INT16 escape, INT16 count, const void* in, void* out) {
    PrinterDc* p = printer_of(h);
    if (!p)
        return 0;
    switch (escape) {
    case QUERYESCSUPPORT: return escape_supported(*p, word_input(count, in)) ? 1 : 0;
    // `in` is the procedure's address itself, not a pointer to it. Null removes the procedure, as
    // new_frame then asks nobody.
    case SETABORTPROC: p->abort = reinterpret_cast<ABORTPROC>(const_cast<void*>(in)); return 1;
    case STARTDOC: return start_document(*p, count, in);
    case NEWFRAME: return new_frame(h, *p);
    case ENDDOC: return end_document(*p);
    case ABORTDOC:
        if (!p->in_document)
            return SP_ERROR;
        drop_document(*p);
        return 1;
    case DRAFTMODE:
        if (!p->device->has_draft_mode())
            return 0;
        // Any value but 0 turns draft mode on; missing input reads as 0 and turns it off.
        p->device->set_draft_mode(word_input(count, in) != 0);
        return 1;
    // The page is given as the drawable area, which fits the offset of (0, 0) reported below.
    case GETPHYSPAGESIZE: put_point(out, p->device->caps(HORZRES), p->device->caps(VERTRES)); return 1;
    case GETPRINTINGOFFSET: put_point(out, 0, 0); return 1;
    default: return 0;
    }
}

INT16 GetEnvironment(const char* port, void* environment, WORD max) {
    if (!port || !environment)
        return 0;
    auto& envs = ports().environments;
    auto it = envs.find(port_key(port));
    if (it == envs.end())
        return 0;
    size_t n = std::min<size_t>(max, it->second.size());
    std::memcpy(environment, it->second.data(), n);
    // The cast cannot turn negative, because SetEnvironment stores no more than 0x7FFF bytes.
    return static_cast<INT16>(n);
}

INT16 SetEnvironment(const char* port, const void* environment, WORD count) {
    // The count is returned as a signed 16-bit value, so 0x8000 would come back negative.
    if (!port || !environment || count == 0 || count > 0x7FFF)
        return 0;
    const auto* b = static_cast<const uint8_t*>(environment);
    ports().environments[port_key(port)] = std::vector<uint8_t>(b, b + count);
    return static_cast<INT16>(count);
}

namespace lv::gdi {

void connect_port(const std::string& port, const std::filesystem::path& host_file) {
    if (host_file.empty())
        ports().connections.erase(port_key(port));
    else
        ports().connections[port_key(port)] = host_file;
}

std::optional<std::filesystem::path> port_connection(const std::string& port) {
    auto& c = ports().connections;
    auto it = c.find(port_key(port));
    if (it == c.end())
        return std::nullopt;
    return it->second;
}

}  // namespace lv::gdi

void lv::gdi::set_page_observer(void (*observer)(int page)) { ports().page_observer = observer; }
