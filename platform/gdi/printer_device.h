#pragma once
// The printer driver's side of a printer DC. A driver module exports "ENABLE" (a PrinterEnable)
// that makes one PrinterDevice per DC; GDI calls it for everything the DC does and keeps the
// escapes' bookkeeping (abort procedure, document open or not, the port) itself.
//
// The device draws the page in progress; take_page() hands it to the spooler, which keeps the
// pages until the document ends and then asks the device to write them all to the port's host
// file (write_document). A dropped document (ABORTDOC, a cancel) is never written.
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "platform/gdi/font.h"
#include "platform/gdi/gdi.h"
#include "platform/result.h"

namespace lv::gdi {

// One font the device can print: what EnumFonts hands out and what GetTextMetrics reports.
struct DeviceFont {
    LOGFONT font;
    TEXTMETRIC metrics;
    INT16 type = DEVICE_FONTTYPE;  // RASTER_FONTTYPE, DEVICE_FONTTYPE
};

// A finished page, in the device's own form (PostScript text, a bitmap, ...).
struct SpooledPage {
    std::vector<uint8_t> bytes;
    INT16 width = 0, height = 0;  // for bitmap pages
};

class PrinterDevice {
public:
    virtual ~PrinterDevice() = default;

    // GetDeviceCaps.
    virtual INT16 caps(INT16 index) const = 0;
    // Every font of the device, faces together, each face's fonts by increasing height.
    virtual std::vector<DeviceFont> fonts() const = 0;
    // The font the device prints when `request` is selected (a zero request: its default).
    virtual DeviceFont realize(const LOGFONT& request) const = 0;
    // Width of `text` in `font` (device units).
    virtual INT16 text_width(std::string_view text, const DeviceFont& font) const {
        return static_cast<INT16>(text.size() * static_cast<size_t>(font.metrics.tmAveCharWidth));
    }
    // Draws `text` with its cell's top-left at (x, y) on the page in progress.
    virtual void text_out(INT16 x, INT16 y, std::string_view text, const DeviceFont& font) = 0;

    // DRAFTMODE: whether the device has a draft mode, and switching it (for the pages to come).
    virtual bool has_draft_mode() const { return false; }
    virtual void set_draft_mode(bool) {}

    // A new document begins (nothing drawn yet).
    virtual void start_document(std::string_view title) = 0;
    // The page in progress, finished; the device starts an empty one.
    virtual SpooledPage take_page() = 0;
    // Writes the document of `pages` to `port_file`; fails with the DOS-like error of the host
    // file (AccessDenied, WriteFault).
    virtual Result<void> write_document(const std::filesystem::path& port_file, std::string_view title,
                                        const std::vector<SpooledPage>& pages) = 0;
};

// The ENABLE export of a printer driver: the device for `device_name` on `port`, set up from
// `environment` (null: the port's stored environment, or the driver's defaults). Null when the
// driver does not know the device.
using PrinterEnable = PrinterDevice* (*)(const char* device_name, const char* port, const void* environment);

}  // namespace lv::gdi
