#include "tools/distdisk/dist_files.h"

#include "install/icon_scramble.h"
#include "install/installer.h"
#include "platform/byte_io.h"
#include "platform/gdi/system_font.h"
#include "platform/ne_layout.h"
#include "tools/distdisk/ne_builder.h"

#include <cstring>

namespace lv::distdisk {

namespace {

void put_text(ByteBuilder& b, const std::string& s) {
    b.bytes(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
}

bool pixel(const uint8_t* mask, int x, int y) { return (mask[y * ne::ICON_MASK_ROW_BYTES + x / 8] >> (7 - x % 8)) & 1; }
void set_pixel(uint8_t* mask, int x, int y, bool on) {
    uint8_t bit = static_cast<uint8_t>(0x80 >> (x % 8));
    if (on)
        mask[y * ne::ICON_MASK_ROW_BYTES + x / 8] |= bit;
    else
        mask[y * ne::ICON_MASK_ROW_BYTES + x / 8] &= static_cast<uint8_t>(~bit);
}

}  // namespace

Bytes install_label(uint16_t windows_kind) {
    return {static_cast<uint8_t>(windows_kind), static_cast<uint8_t>(windows_kind >> 8)};
}

Bytes installer_program() {
    // An MZ header with no relocations and a stub that says where it runs; the signature marks
    // it for the simulated PC's program runner.
    ByteBuilder b;
    b.u16le(ne::MZ_MAGIC);
    std::string text = std::string("Lorvane INSTALL for the simulated PC.\r\n$") + '\0' +
                       lv::install::INSTALLER_SIGNATURE;
    size_t size = 0x20 + 16 + text.size();
    b.u16le(static_cast<uint16_t>(size % 512));
    b.u16le(static_cast<uint16_t>((size + 511) / 512));
    b.u16le(0);
    b.u16le(2);  // header paragraphs
    b.u16le(0);
    b.u16le(0xFFFF);
    b.u16le(0);
    b.u16le(0x100);
    b.u16le(0);
    b.u16le(0);
    b.u16le(0);
    b.u16le(0x1C);
    b.zeros(0x20 - b.size());
    const uint8_t code[] = {0x0E, 0x1F, 0xBA, 0x10, 0x00, 0xB4, 0x09, 0xCD,
                            0x21, 0xB8, 0x01, 0x4C, 0xCD, 0x21, 0x90, 0x90};
    b.bytes(code);
    put_text(b, text);
    return std::move(b.data());
}

Bytes simple_icon(char letter) {
    Bytes icon(ne::ICON_RESOURCE_SIZE, 0);
    ByteWriter w(icon);
    w.u16le(ne::ICON_FORMAT, ne::ICON_FORMAT_WORD);
    w.u16le(ne::ICON_HOTSPOT_X, ne::ICON_SIDE / 2);
    w.u16le(ne::ICON_HOTSPOT_Y, ne::ICON_SIDE / 2);
    w.u16le(ne::ICON_WIDTH, ne::ICON_SIDE);
    w.u16le(ne::ICON_HEIGHT, ne::ICON_SIDE);
    w.u16le(ne::ICON_ROW_BYTES, ne::ICON_MASK_ROW_BYTES);
    w.u16le(ne::ICON_COLOUR, 0);
    uint8_t* and_mask = icon.data() + ne::ICON_AND_MASK;
    uint8_t* xor_mask = icon.data() + ne::ICON_XOR_MASK;
    std::memset(and_mask, 0xFF, ne::ICON_MASK_SIZE);
    // A page with a black frame, white inside, and the letter's code as a band of bars.
    for (int y = 4; y < 60; ++y)
        for (int x = 10; x < 54; ++x) {
            set_pixel(and_mask, x, y, false);
            bool frame = y < 7 || y > 56 || x < 13 || x > 50;
            bool bar = y >= 24 && y < 40 && x >= 18 && x < 46 && ((letter >> ((x - 18) / 4 % 7)) & 1);
            set_pixel(xor_mask, x, y, !frame && !bar);
        }
    return icon;
}

Bytes placeholder_program(const std::string& module, const Bytes& icon) {
    NeModule m;
    m.name = module;
    m.description = "Lorvane placeholder client " + module;
    m.resources.push_back(NeResource{RT_ICON, 1, icon});
    return build_ne(m);
}

Bytes font_file() {
    // One raster font, characters 20h to 7Eh, 8 pixels wide and 12 high, in the font resource
    // layout of version 2.00: a 118-byte header, a table of (width, offset) words with one more
    // entry past the last character, the bitmaps column by column, then the face name.
    constexpr uint8_t first = 0x20, last = 0x7E;
    constexpr int height = lv::gdi::SYSTEM_FONT_HEIGHT, width = lv::gdi::SYSTEM_FONT_WIDTH;
    constexpr size_t header = 118;
    constexpr size_t count = last - first + 1;
    const size_t table = header;
    const size_t bits = table + 4 * (count + 1);
    const size_t face = bits + count * height;
    const std::string face_name = "Lorvane";

    Bytes font(face + face_name.size() + 1, 0);
    ByteWriter w(font);
    w.u16le(0, 0x0200);
    w.u32le(2, static_cast<uint32_t>(font.size()));
    const char copyright[] = "Lorvane bitmap font";
    w.bytes(6, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(copyright), sizeof copyright - 1));
    w.u16le(66, 0);   // raster
    w.u16le(68, 9);   // points
    w.u16le(70, 48);  // vertical resolution
    w.u16le(72, 48);
    w.u16le(74, lv::gdi::SYSTEM_FONT_ASCENT);
    w.u16le(76, lv::gdi::SYSTEM_FONT_INTERNAL_LEADING);
    w.u16le(78, 0);
    w.u16le(83, 400);    // weight
    w.u8(85, 0);         // ANSI character set
    w.u16le(86, width);  // fixed pitch
    w.u16le(88, height);
    w.u8(90, 0x31);  // fixed pitch, modern family
    w.u16le(91, width);
    w.u16le(93, width);
    w.u8(95, first);
    w.u8(96, last);
    w.u8(97, '?' - first);
    w.u8(98, ' ' - first);
    w.u16le(99, 1);  // bytes per row of the whole strike
    w.u32le(101, 0);
    w.u32le(105, static_cast<uint32_t>(face));
    w.u32le(109, 0);
    w.u32le(113, static_cast<uint32_t>(bits));
    for (size_t i = 0; i <= count; ++i) {
        w.u16le(table + 4 * i, static_cast<uint16_t>(i < count ? width : 0));
        w.u16le(table + 4 * i + 2, static_cast<uint16_t>(bits + i * height));
    }
    // The glyphs are those of the system's own bitmap font, which has the same 8 x 12 cells.
    for (size_t i = 0; i < count; ++i)
        for (int row = 0; row < height; ++row)
            w.u8(bits + i * height + row, lv::gdi::system_font_row(static_cast<unsigned char>(first + i), row));
    w.bytes(face, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(face_name.data()), face_name.size()));

    // The font directory: a count, then per font its ordinal, the header up to the face
    // pointer, the device name and the face name.
    ByteBuilder dir;
    dir.u16le(1);
    dir.u16le(1);
    dir.bytes(std::span<const uint8_t>(font.data(), 113));
    dir.u8(0);
    put_text(dir, face_name);
    dir.u8(0);

    NeModule m;
    m.name = "LV";
    m.description = "FONTRES 100,48,48 : Lorvane bitmap font";
    m.library = true;
    m.resources.push_back(NeResource{RT_FONTDIR, 1, dir.data()});
    m.resources.push_back(NeResource{RT_FONT, 1, font});
    return build_ne(m);
}

Bytes testcopy_file() {
    std::string text = "Lorvane test file.\r\nCopy it, move it, rename it: it is yours to try the commands on.\r\n\x1A";
    return Bytes(text.begin(), text.end());
}

std::optional<IconRun> icon_run(std::span<const uint8_t> file) {
    ByteReader r(file);
    if (r.u16le(ne::MZ_SIGNATURE) != ne::MZ_MAGIC || r.u16le(ne::MZ_RELOCATION_TABLE) != ne::MZ_NEW_FORMAT_RELOCATIONS)
        return std::nullopt;
    uint32_t header = r.u32le(ne::MZ_NEW_HEADER_OFFSET);
    if (!r.ok() || r.u16le(header + ne::NE_SIGNATURE) != ne::NE_MAGIC)
        return std::nullopt;
    size_t at = header + r.u16le(header + ne::NE_RESOURCE_TABLE);
    uint16_t shift = r.u16le(at + ne::RSRC_ALIGN_SHIFT);
    if (!r.ok() || shift > ne::RSRC_MAX_SHIFT)
        return std::nullopt;
    at += 2;
    for (;;) {
        uint16_t type = r.u16le(at + ne::RSRC_TYPE_ID);
        uint16_t count = r.u16le(at + ne::RSRC_TYPE_COUNT);
        if (!r.ok() || type == 0)
            return std::nullopt;
        at += ne::RSRC_TYPE_SIZE;
        if (type == (ne::RSRC_INTEGER_ID | ne::TYPE_ICON) && count != 0) {
            uint32_t start = static_cast<uint32_t>(r.u16le(at + ne::RSRC_OFFSET)) << shift, end = start;
            for (uint16_t i = 0; i < count; ++i) {
                const size_t entry = at + ne::RSRC_ENTRY_SIZE * i;
                uint32_t offset = static_cast<uint32_t>(r.u16le(entry + ne::RSRC_OFFSET)) << shift;
                uint32_t length = static_cast<uint32_t>(r.u16le(entry + ne::RSRC_LENGTH)) << shift;
                end = std::max(end, offset + length);
            }
            auto bytes = r.sub(start, end - start);
            if (!r.ok())
                return std::nullopt;
            return IconRun{start, Bytes(bytes.begin(), bytes.end())};
        }
        at += ne::RSRC_ENTRY_SIZE * static_cast<size_t>(count);
    }
}

Bytes icon_design(const Bytes& run, int resolution) {
    Bytes out = run;
    if (resolution == 1)
        return out;
    constexpr int side = ne::ICON_SIDE;
    for (size_t icon = 0; icon + ne::ICON_RESOURCE_SIZE <= out.size(); icon += ne::ICON_RESOURCE_SIZE) {
        uint8_t* pic = out.data() + icon;
        if (ByteReader(std::span<const uint8_t>(pic, ne::ICON_RESOURCE_SIZE)).u16le(ne::ICON_WIDTH) != side)
            continue;
        uint8_t* and_mask = pic + ne::ICON_AND_MASK;
        uint8_t* xor_mask = pic + ne::ICON_XOR_MASK;
        Bytes and_copy(and_mask, and_mask + ne::ICON_MASK_SIZE), xor_copy(xor_mask, xor_mask + ne::ICON_MASK_SIZE);
        for (int y = 0; y < side; ++y)
            for (int x = 0; x < side; ++x) {
                // Black strokes are pixels with AND 0 and XOR 0.
                auto black = [&](int px, int py) {
                    if (px < 0 || px >= side || py < 0 || py >= side)
                        return false;
                    return !pixel(and_copy.data(), px, py) && !pixel(xor_copy.data(), px, py);
                };
                bool opaque = !pixel(and_copy.data(), x, y);
                if (!opaque)
                    continue;
                if (resolution == 0) {
                    // Low resolution: strokes one pixel heavier to the right and below.
                    if (black(x - 1, y) || black(x, y - 1))
                        set_pixel(xor_mask, x, y, false);
                } else if (black(x, y) && black(x + 1, y) && black(x - 1, y) && black(x, y + 1) && black(x, y - 1)) {
                    // High resolution: the inside of solid areas turns white, leaving fine outlines.
                    set_pixel(xor_mask, x, y, true);
                }
            }
    }
    return out;
}

Bytes icon_set_file(const Bytes& payload, const std::string& title) {
    std::string header = "Lorvane icon set: " + title + "\r\n";
    Bytes out(header.begin(), header.end());
    out.push_back(0x1A);
    for (uint32_t i = 0; i < payload.size(); ++i)
        out.push_back(lv::install::scramble_icon_byte(payload[i], i));
    return out;
}

}  // namespace lv::distdisk
