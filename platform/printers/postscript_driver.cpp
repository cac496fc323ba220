// PSPRINT.DRV: a PostScript printer at 300 dots per inch. Device units are dots from the
// top-left corner of the printable area (the paper less a quarter inch all round); each page
// becomes a PostScript page that draws the text in the resident Courier faces, re-encoded for
// the ANSI character set.
#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>

#include "platform/gdi/printer.h"
#include "platform/gdi/printer_device.h"
#include "platform/kernel/module.h"
#include "platform/printers/driver_exports.h"
#include "platform/printers/environment.h"
#include "platform/printers/printer_drivers.h"
#include "platform/printers/setup_dialog.h"

namespace lv::printers {
namespace {

using lv::gdi::DeviceFont;
using lv::gdi::SpooledPage;

constexpr int DOTS_PER_INCH = 300;
constexpr int POINTS_PER_INCH = 72;
// Counts twice in the printable size and once in the page origin that write_document sets, so both
// must use this value.
constexpr int EDGE_POINTS = 18;       // unprintable edge on every side
constexpr INT16 DEFAULT_HEIGHT = 50;  // 12 points
constexpr INT16 RESIDENT_POINT_SIZES[] = {8, 9, 10, 11, 12, 14, 18, 24};
constexpr const char* FACE = "Courier";

struct Paper {
    const char* name;
    int width_pt, height_pt;
};
// Portrait sizes in points. The order matters: index 1 is taken for PAPER_A4 and index 0 for
// everything else.
constexpr Paper PAPERS[] = {{"Letter", 612, 792}, {"A4", 595, 842}};

// Multiplies first, because 300 / 72 alone truncates to 4: 576 points give 2400 dots, not 2304.
// Remainders are dropped, so A4's 559 points give 2329.
int points_to_dots(int points) { return points * DOTS_PER_INCH / POINTS_PER_INCH; }

// Four significant digits suffice for the values passed here: 0.24 stays exact, and the largest
// font scale, 1000 / 0.6, becomes 1667 without an exponent.
std::string number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.4g", v);
    return text;
}

// A PostScript string literal of raw bytes: the delimiters and the backslash escaped, bytes
// outside the printable ASCII range in octal.
std::string ps_string(std::string_view text) {
    std::string out = "(";
    for (unsigned char c : text) {
        if (c == '(' || c == ')' || c == '\\') {
            out += '\\';
            out += static_cast<char>(c);
        } else if (c < 0x20 || c >= 0x7F) {
            // Always three octal digits, so that a digit next in the text is not read as part of
            // the escape; 0xE9 becomes \351. The loop's unsigned char keeps high bytes from
            // turning negative.
            char octal[8];
            std::snprintf(octal, sizeof octal, "\\%03o", c);
            out += octal;
        } else {
            out += static_cast<char>(c);
        }
    }
    return out + ")";
}

// Goes by the metrics that realize filled in, not by the requested weight. The names returned are
// the ones write_document's prolog defines, so the two lists must match.
const char* postscript_face(const DeviceFont& f) {
    bool bold = f.metrics.tmWeight >= FW_BOLD, italic = f.metrics.tmItalic != 0;
    return bold ? (italic ? "LCourier-BoldOblique" : "LCourier-Bold") : (italic ? "LCourier-Oblique" : "LCourier");
}

// Collects one page at a time as PostScript text in m_page. text_out appends to it, take_page
// hands it over and starts afresh, and write_document later wraps the finished pages in a prolog
// and a coordinate setup. The page text holds plain dot coordinates and means nothing without that
// setup.
class PostScriptDevice : public lv::gdi::PrinterDevice {
public:
    PostScriptDevice(std::string device, const PrinterSettings& settings)
        : m_device(std::move(device)), m_settings(settings) {}

    INT16 caps(INT16 index) const override {
        bool landscape = m_settings.orientation == ORIENTATION_LANDSCAPE;
        INT16 across = dots_across(), down = dots_down();
        // Landscape swaps the portrait extents: Letter is 2400 x 3150 dots upright and 3150 x 2400
        // turned. text_out takes its page height from VERTRES, so it follows the swap.
        INT16 horz = landscape ? down : across, vert = landscape ? across : down;
        switch (index) {
        case DRIVERVERSION: return 0x0200;
        case TECHNOLOGY: return DT_RASPRINTER;
        // Whole millimetres at 25.4 to the inch, with both sides scaled by 10 to stay in integers:
        // 2400 * 254 / 3000 gives 203.
        case HORZSIZE: return static_cast<INT16>(horz * 254 / (DOTS_PER_INCH * 10));
        case VERTSIZE: return static_cast<INT16>(vert * 254 / (DOTS_PER_INCH * 10));
        case HORZRES: return horz;
        case VERTRES: return vert;
        case BITSPIXEL:
        case PLANES: return 1;
        case NUMCOLORS: return 2;
        case ASPECTX:
        case ASPECTY: return DOTS_PER_INCH;
        case ASPECTXY: return 424;  // the diagonal of a square dot
        case LOGPIXELSX:
        case LOGPIXELSY: return DOTS_PER_INCH;
        default: return 0;
        }
    }

    std::vector<DeviceFont> fonts() const override {
        std::vector<DeviceFont> all;
        // For 8 points the exact height is 33.3 dots. Rounded up to 34 it converts back to 8.16,
        // which truncates to 8; 33 would give 7.92 and so 7.
        for (INT16 points : RESIDENT_POINT_SIZES) {
            LOGFONT f;
            // Rounded up, so that the size lists' truncating conversion gives the points back.
            f.lfHeight = static_cast<INT16>((points * DOTS_PER_INCH + POINTS_PER_INCH - 1) / POINTS_PER_INCH);
            std::snprintf(f.lfFaceName, sizeof f.lfFaceName, "%s", FACE);
            f.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
            f.lfQuality = PROOF_QUALITY;
            DeviceFont d = realize(f);
            // realize copies the requested weight into font as it stands, so the listed fonts get
            // theirs here.
            d.font.lfWeight = FW_NORMAL;
            all.push_back(d);
        }
        return all;
    }

    // Any size: the resident faces scale. The width follows the height (Courier's advance is
    // 0.6 of its size) unless the request names one.
    DeviceFont realize(const LOGFONT& request) const override {
        // Positive and negative heights are treated alike, by magnitude, and 0 takes the default
        // of 50 dots.
        int h = request.lfHeight > 0 ? request.lfHeight : request.lfHeight < 0 ? -request.lfHeight : DEFAULT_HEIGHT;
        h = std::clamp(h, 4, 1000);
        // Adding 2 before dividing by 5 rounds 0.6 of the height to the nearest dot: 51 gives 155
        // / 5 = 31. A zero or negative requested width also lands here.
        int w = request.lfWidth > 0 ? std::min<int>(request.lfWidth, 1000) : (h * 3 + 2) / 5;
        DeviceFont d;
        d.type = DEVICE_FONTTYPE;
        d.font = request;
        d.font.lfHeight = static_cast<INT16>(h);
        d.font.lfWidth = static_cast<INT16>(w);
        d.font.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
        std::snprintf(d.font.lfFaceName, sizeof d.font.lfFaceName, "%s", FACE);
        TEXTMETRIC& m = d.metrics;
        m.tmHeight = static_cast<INT16>(h);
        m.tmAscent = static_cast<INT16>(h * 4 / 5);
        // Takes what the truncated ascent leaves, so the two always add up to the height: 34
        // splits into 27 and 7.
        m.tmDescent = static_cast<INT16>(h - m.tmAscent);
        m.tmAveCharWidth = m.tmMaxCharWidth = static_cast<INT16>(w);
        // The resident faces come in two weights only, so 600 and up is reported, and later drawn,
        // as bold.
        m.tmWeight = request.lfWeight >= 600 ? FW_BOLD : FW_NORMAL;
        m.tmItalic = request.lfItalic ? 1 : 0;
        m.tmFirstChar = 0x20;
        m.tmLastChar = 0xFF;
        m.tmDefaultChar = '?';
        m.tmBreakChar = ' ';
        // In a TEXTMETRIC the low pitch bit means variable pitch, so leaving it clear marks the
        // font as fixed.
        m.tmPitchAndFamily = FF_MODERN;
        m.tmDigitizedAspectX = m.tmDigitizedAspectY = DOTS_PER_INCH;
        return d;
    }

    void text_out(INT16 x, INT16 y, std::string_view text, const DeviceFont& font) override {
        if (text.empty())
            return;
        std::string face = postscript_face(font);
        std::string key = face + " " + std::to_string(font.metrics.tmHeight) + " " +
                          std::to_string(font.metrics.tmAveCharWidth);
        // A new setfont is written only when face, height or width changes, which keeps runs of
        // text in one font short.
        if (key != m_page_font) {
            m_page_font = key;
            // Courier advances 0.6 of its horizontal scale, so dividing the width by 0.6 yields
            // that advance: 30 dots need a scale of 50. The vertical scale is the height itself,
            // which lets width and height differ.
            m_page += "/" + face + " findfont [" + number(font.metrics.tmAveCharWidth / 0.6) + " 0 0 " +
                      std::to_string(font.metrics.tmHeight) + " 0 0] makefont setfont\n";
        }
        // y is the top of the cell and grows downwards, while PostScript's y grows upwards from
        // the bottom. On upright Letter, y 100 with ascent 40 gives 3150 - 140 = 3010.
        int baseline = caps(VERTRES) - (y + font.metrics.tmAscent);
        m_page += std::to_string(x) + " " + std::to_string(baseline) + " moveto " + ps_string(text) + " show\n";
    }

    // The result is dropped on purpose: the call is there to empty the page and forget its font.
    void start_document(std::string_view) override { take_page(); }

    SpooledPage take_page() override {
        SpooledPage page;
        page.bytes.assign(m_page.begin(), m_page.end());
        m_page.clear();
        // The restore after each page undoes its setfont, so the next page must choose its font
        // again even if it is the same one.
        m_page_font.clear();
        return page;
    }

    Result<void> write_document(const std::filesystem::path& port_file, std::string_view title,
                                const std::vector<SpooledPage>& pages) override {
        std::ofstream out(port_file, std::ios::binary | std::ios::trunc);
        if (!out)
            return Error(DosError::AccessDenied);
        const Paper& paper = PAPERS[m_settings.paper == PAPER_A4 ? 1 : 0];
        bool landscape = m_settings.orientation == ORIENTATION_LANDSCAPE;
        std::string title_text;
        // A line break in the title would end the %%Title comment early, so everything outside
        // printable ASCII becomes a question mark.
        for (unsigned char c : title)
            title_text += c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?';
        out << "%!PS-Adobe-3.0\n%%Title: " << ps_string(title_text) << "\n%%Creator: PSPRINT " << m_device
            << "\n%%Pages: " << pages.size() << "\n%%BoundingBox: 0 0 " << paper.width_pt << " " << paper.height_pt
            << "\n%%Orientation: " << (landscape ? "Landscape" : "Portrait") << "\n%%DocumentMedia: " << paper.name
            << " " << paper.width_pt << " " << paper.height_pt << " 0 () ()\n%%EndComments\n";
        // reencode copies a font dictionary without its FID, which definefont supplies anew, and
        // swaps in the Latin-1 encoding. It must run before the first page, whose findfont calls
        // name the results.
        out << "%%BeginProlog\n"
               "/reencode { findfont dup length dict begin\n"
               "  { 1 index /FID ne { def } { pop pop } ifelse } forall\n"
               "  /Encoding ISOLatin1Encoding def currentdict end definefont pop } bind def\n"
               "/LCourier /Courier reencode\n/LCourier-Bold /Courier-Bold reencode\n"
               "/LCourier-Oblique /Courier-Oblique reencode\n/LCourier-BoldOblique /Courier-BoldOblique reencode\n"
               "%%EndProlog\n%%BeginSetup\n<< /PageSize ["
            << paper.width_pt << " " << paper.height_pt << "] >> setpagedevice\n%%EndSetup\n";
        // The paper itself stays portrait. In landscape the origin moves to the lower right
        // corner, (594, 18) on Letter, and the quarter turn makes x run up the sheet and y run to
        // the left.
        std::string place = landscape ? std::to_string(paper.width_pt - EDGE_POINTS) + " " +
                                            std::to_string(EDGE_POINTS) + " translate 90 rotate"
                                      : std::to_string(EDGE_POINTS) + " " + std::to_string(EDGE_POINTS) + " translate";
        // 72 / 300 is 0.24 points per dot, so 2400 dots cover the 576 printable points of Letter.
        std::string scale = number(static_cast<double>(POINTS_PER_INCH) / DOTS_PER_INCH);
        for (size_t i = 0; i < pages.size(); ++i) {
            out << "%%Page: " << i + 1 << " " << i + 1 << "\nsave\n"
                << place << " " << scale << " " << scale << " scale\n";
            out.write(reinterpret_cast<const char*>(pages[i].bytes.data()),
                      static_cast<std::streamsize>(pages[i].bytes.size()));
            // restore brings back the graphics state but leaves the marks on the page, so showpage
            // still prints them.
            out << "restore showpage\n";
        }
        out << "%%Trailer\n%%EOF\n";
        // Flushing first makes an error in the last buffered bytes show in the stream state tested
        // next.
        out.flush();
        return out ? Result<void>() : Error(DosError::WriteFault);
    }

private:
    // Always the portrait extent; caps does the swap for landscape.
    INT16 dots_across() const {
        return static_cast<INT16>(
            points_to_dots(PAPERS[m_settings.paper == PAPER_A4 ? 1 : 0].width_pt - 2 * EDGE_POINTS));
    }
    INT16 dots_down() const {
        return static_cast<INT16>(
            points_to_dots(PAPERS[m_settings.paper == PAPER_A4 ? 1 : 0].height_pt - 2 * EDGE_POINTS));
    }

    std::string m_device;
    PrinterSettings m_settings;
    std::string m_page;       // PostScript of the page in progress
    std::string m_page_font;  // the font its last setfont chose
};

lv::gdi::PrinterDevice* enable(const char* device, const char* port, const void* environment) {
    // Both the settings lookup and the device build a std::string from this pointer, which must
    // not be null.
    if (!device)
        return nullptr;
    PrinterSettings settings = settings_for(device, port, environment);
    return new PostScriptDevice(device, settings);
}

}  // namespace

std::span<const lv::kernel::NativeExport> postscript_exports() {
    // Static because the returned span only points at the table, which has to outlive the call.
    static const lv::kernel::NativeExport exports[] = {
        {1, "ENABLE", reinterpret_cast<FARPROC>(enable)},
        {2, "DEVICEMODE", reinterpret_cast<FARPROC>(setup_device_mode)},
    };
    return exports;
}

}  // namespace lv::printers
