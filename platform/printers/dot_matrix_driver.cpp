// DOTPRINT.DRV: a dot-matrix printer at 120 dots per inch both ways. Its one face, "Roman", is
// a raster font of 8 x 12 dots (the cell of the EGA system font) that the printer scales by
// whole factors. In draft quality each dot of the cell is struck as an m x m block; in
// near-letter quality the head passes twice, the second time half a dot to the right, which
// fills the strokes. Each page is a bitmap, written as a PNG file of its own.
#include <algorithm>
#include <cstdio>
#include <string>

#include "platform/gdi/printer.h"
#include "platform/gdi/printer_device.h"
#include "platform/gdi/screen.h"
#include "platform/gdi/system_font.h"
#include "platform/kernel/module.h"
#include "platform/printers/driver_exports.h"
#include "platform/printers/environment.h"
#include "platform/printers/printer_drivers.h"
#include "platform/printers/setup_dialog.h"

namespace lv::printers {
namespace {

using lv::gdi::DeviceFont;
using lv::gdi::SpooledPage;

constexpr int DOTS_PER_INCH = 120;
constexpr int CELL_WIDTH = 8, CELL_HEIGHT = 12, CELL_ASCENT = 9;
constexpr int MAX_SCALE = 8;
constexpr int ENUMERATED_SCALES[] = {1, 2};  // the sizes the printer has; the rest are scaled
constexpr const char* FACE = "Roman";
// Letter, less a quarter inch all round.
constexpr INT16 PAGE_ACROSS = 8 * DOTS_PER_INCH;
constexpr INT16 PAGE_DOWN = 21 * DOTS_PER_INCH / 2;

class DotMatrixDevice : public lv::gdi::PrinterDevice {
public:
    DotMatrixDevice(std::string device, const PrinterSettings& settings)
        : m_device(std::move(device)),
          m_landscape(settings.orientation == ORIENTATION_LANDSCAPE),
          m_draft(settings.quality == QUALITY_DRAFT) {
        clear_page();
    }

    INT16 caps(INT16 index) const override {
        switch (index) {
        case DRIVERVERSION: return 0x0200;
        case TECHNOLOGY: return DT_RASPRINTER;
        case HORZSIZE: return static_cast<INT16>(width() * 254 / (DOTS_PER_INCH * 10));
        case VERTSIZE: return static_cast<INT16>(height() * 254 / (DOTS_PER_INCH * 10));
        case HORZRES: return width();
        case VERTRES: return height();
        case BITSPIXEL:
        case PLANES: return 1;
        case NUMCOLORS: return 2;
        case ASPECTX:
        case ASPECTY: return DOTS_PER_INCH;
        case ASPECTXY: return 170;
        case LOGPIXELSX:
        case LOGPIXELSY: return DOTS_PER_INCH;
        default: return 0;
        }
    }

    std::vector<DeviceFont> fonts() const override {
        std::vector<DeviceFont> all;
        for (int m : ENUMERATED_SCALES) {
            LOGFONT f;
            f.lfHeight = static_cast<INT16>(CELL_HEIGHT * m);
            all.push_back(realize(f));
        }
        return all;
    }

    // The whole factor nearest the height asked for (at least 1, at most 8).
    DeviceFont realize(const LOGFONT& request) const override {
        int h = request.lfHeight < 0 ? -request.lfHeight : request.lfHeight;
        int m = h == 0 ? 1 : std::clamp((h + CELL_HEIGHT / 2) / CELL_HEIGHT, 1, MAX_SCALE);
        DeviceFont d;
        d.type = RASTER_FONTTYPE | DEVICE_FONTTYPE;
        d.font = request;
        d.font.lfHeight = static_cast<INT16>(CELL_HEIGHT * m);
        d.font.lfWidth = static_cast<INT16>(CELL_WIDTH * m);
        d.font.lfWeight = FW_NORMAL;
        d.font.lfQuality = DRAFT_QUALITY;
        d.font.lfPitchAndFamily = FIXED_PITCH | FF_ROMAN;
        std::snprintf(d.font.lfFaceName, sizeof d.font.lfFaceName, "%s", FACE);
        TEXTMETRIC& t = d.metrics;
        t.tmHeight = static_cast<INT16>(CELL_HEIGHT * m);
        t.tmAscent = static_cast<INT16>(CELL_ASCENT * m);
        t.tmDescent = static_cast<INT16>((CELL_HEIGHT - CELL_ASCENT) * m);
        t.tmAveCharWidth = t.tmMaxCharWidth = static_cast<INT16>(CELL_WIDTH * m);
        t.tmWeight = FW_NORMAL;
        t.tmFirstChar = 0x20;
        t.tmLastChar = 0x7E;
        t.tmDefaultChar = ' ';
        t.tmBreakChar = ' ';
        t.tmPitchAndFamily = FF_ROMAN;
        t.tmDigitizedAspectX = t.tmDigitizedAspectY = DOTS_PER_INCH;
        return d;
    }

    void text_out(INT16 x, INT16 y, std::string_view text, const DeviceFont& font) override {
        int m = font.metrics.tmHeight / CELL_HEIGHT;
        for (size_t i = 0; i < text.size(); ++i) {
            int cx = x + static_cast<int>(i) * CELL_WIDTH * m;
            for (int row = 0; row < CELL_HEIGHT; ++row) {
                uint8_t bits = lv::gdi::system_font_row(static_cast<unsigned char>(text[i]), row);
                for (int col = 0; col < CELL_WIDTH; ++col)
                    if (bits & (0x80 >> col))
                        strike(cx + col * m, y + row * m, m);
            }
        }
    }

    bool has_draft_mode() const override { return true; }
    void set_draft_mode(bool on) override { m_draft = on; }

    void start_document(std::string_view) override { clear_page(); }

    SpooledPage take_page() override {
        SpooledPage page{std::move(m_page), width(), height()};
        clear_page();
        return page;
    }

    // Page n goes to the port's file name followed by "-n.png".
    Result<void> write_document(const std::filesystem::path& port_file, std::string_view,
                                const std::vector<SpooledPage>& pages) override {
        for (size_t n = 0; n < pages.size(); ++n) {
            const SpooledPage& p = pages[n];
            std::vector<COLORREF> pixels(p.bytes.size());
            std::transform(p.bytes.begin(), p.bytes.end(), pixels.begin(),
                           [](uint8_t ink) { return ink ? RGB(0, 0, 0) : RGB(255, 255, 255); });
            auto file = port_file.string() + "-" + std::to_string(n + 1) + ".png";
            if (auto written = lv::gdi::write_png(file, pixels, p.width, p.height); !written)
                return written;
        }
        return {};
    }

private:
    INT16 width() const { return m_landscape ? PAGE_DOWN : PAGE_ACROSS; }
    INT16 height() const { return m_landscape ? PAGE_ACROSS : PAGE_DOWN; }
    void clear_page() { m_page.assign(static_cast<size_t>(width()) * height(), 0); }

    // One dot of the cell at scale m: an m x m block, and in near-letter quality the same block
    // again half a dot (at least one) to the right.
    void strike(int x, int y, int m) {
        int passes = m_draft ? 1 : 2;
        for (int pass = 0; pass < passes; ++pass) {
            int shift = pass == 0 ? 0 : std::max(1, m / 2);
            for (int dy = 0; dy < m; ++dy)
                for (int dx = 0; dx < m; ++dx) {
                    int px = x + dx + shift, py = y + dy;
                    if (px >= 0 && py >= 0 && px < width() && py < height())
                        m_page[static_cast<size_t>(py) * width() + px] = 1;
                }
        }
    }

    std::string m_device;
    bool m_landscape = false;
    bool m_draft = false;
    std::vector<uint8_t> m_page;  // one byte per dot, 1 = ink
};

lv::gdi::PrinterDevice* enable(const char* device, const char* port, const void* environment) {
    if (!device)
        return nullptr;
    PrinterSettings settings = settings_for(device, port, environment);
    return new DotMatrixDevice(device, settings);
}

}  // namespace

std::span<const lv::kernel::NativeExport> dot_matrix_exports() {
    static const lv::kernel::NativeExport exports[] = {
        {1, "ENABLE", reinterpret_cast<FARPROC>(enable)},
        {2, "DEVICEMODE", reinterpret_cast<FARPROC>(setup_device_mode)},
    };
    return exports;
}

}  // namespace lv::printers
