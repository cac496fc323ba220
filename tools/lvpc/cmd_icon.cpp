// `lvpc icon PROGRAM.EXE -o icon.png` (or `-i IMAGE ::\PATH`): whether a program file is a
// Windows program and its first icon as a PNG, as the library's LVGETICON finds it (at the
// display's icon size). `--id N` on the library's LORVANE.EXE writes that library icon
// through LVLOADICON (64 x 64), `--all` a contact sheet of every icon of the library file.
//
// Pixels: the AND mask's transparent pixels are transparent in the PNG (alpha 0), black and
// white ones are opaque, and pixels that invert the background are drawn as they show over
// white: black.
#include "tools/lvpc/image_args.h"
#include "tools/lvpc/subcommand.h"

#include <png.h>

#include <unistd.h>
#include <csetjmp>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "apps/program_file.h"
#include "controls/icons.h"
#include "platform/byte_io.h"
#include "platform/kernel/file_io.h"
#include "platform/kernel/global_memory.h"
#include "platform/kernel/module.h"
#include "platform/kernel/open_file.h"
#include "platform/kernel/resource.h"
#include "resources/library_module.h"

namespace lv::lvpc {
namespace {

namespace fs = std::filesystem;

constexpr const char* USAGE =
    "PROGRAM.EXE -o ICON.PNG [--id N | --all]\n"
    "       lvpc icon -i IMAGE ::\\PATH -o ICON.PNG [--id N | --all]\n"
    "  Tells whether the program file is a Windows program and writes its first icon as a PNG,\n"
    "  at the display's icon size. With the library's LORVANE.EXE, --id N writes library icon N\n"
    "  (64 x 64) and --all a contact sheet of all its icons.\n"
    "  Exit status: 0 icon written, 1 not a Windows program or no icon, 2 usage, 3 file errors.";

// Kept apart from EXIT_FAILED so that a script can tell a file that could not be reached or
// written from a program that simply has no icon.
constexpr int EXIT_FILE_ERROR = 3;
constexpr const char* COMMAND = "icon";

// The in-memory form of an icon: hot spot x, y, width, height, bytes per row, colour word,
// then the AND mask and the XOR mask, each height rows of bytes-per-row bytes.
constexpr size_t ICON_WIDTH = 4, ICON_HEIGHT = 6, ICON_ROW_BYTES = 8, ICON_HEADER = 12;
// Width and height come from the icon's own header, so this limit also bounds the pixel buffer: at
// most 256 * 256 pixels of 4 bytes, 262144 bytes.
constexpr int ICON_MAX_SIDE = 256;

// write_png hands rows of this struct to libpng as raw bytes, so the members must stay four single
// bytes in the order red, green, blue, alpha.
struct Rgba {
    uint8_t r = 0, g = 0, b = 0, a = 0;
};

// Pixels lie row by row from the top with no gap between rows, which write_png relies on when it
// passes the address of a row's first pixel. `at` checks no bounds: x and y must lie inside the
// picture, and `pixels` must hold width * height entries.
struct Picture {
    int width = 0, height = 0;
    std::vector<Rgba> pixels;
    Rgba& at(int x, int y) { return pixels[static_cast<size_t>(y) * width + x]; }
};

int file_error(const std::string& message) {
    std::fprintf(stderr, "lvpc %s: %s\n", COMMAND, message.c_str());
    return EXIT_FILE_ERROR;
}

// For a file that could be read but yields no icon; file_error is for those that cannot be
// reached, loaded or written.
int no_result(const std::string& what, const std::string& message) {
    std::fprintf(stderr, "lvpc %s: %s: %s\n", COMMAND, what.c_str(), message.c_str());
    return EXIT_FAILED;
}

// Decodes an icon block in the in-memory form; nullopt when its header does not fit its size.
std::optional<Picture> decode_icon(HGLOBAL icon) {
    const DWORD size = GlobalSize(icon);
    const auto* data = reinterpret_cast<const uint8_t*>(GlobalLock(icon));
    // Nothing was locked in this case, so there is no unlock to match.
    if (data == nullptr)
        return std::nullopt;
    ByteReader in(std::span<const uint8_t>(data, size));
    const int width = in.u16le(ICON_WIDTH), height = in.u16le(ICON_HEIGHT);
    const size_t row = in.u16le(ICON_ROW_BYTES);
    std::optional<Picture> out;
    // These tests make every mask access below stay inside the block: a row must have a bit for
    // each pixel, and both masks must fit behind the header. A 32 x 32 icon with 4 bytes per row
    // needs 12 + 2 * 4 * 32 = 268 bytes; a smaller block is refused.
    if (in.ok() && width > 0 && height > 0 && width <= ICON_MAX_SIDE && height <= ICON_MAX_SIDE &&
        row * 8 >= static_cast<size_t>(width) && ICON_HEADER + 2 * row * height <= size) {
        Picture p{width, height, std::vector<Rgba>(static_cast<size_t>(width) * height)};
        const uint8_t* and_mask = data + ICON_HEADER;
        const uint8_t* xor_mask = and_mask + row * height;
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) {
                // The leftmost pixel is the highest bit of its byte: x = 10 is found in byte 1 of
                // the row, at bit 7 - 2 = 5. The same position serves both masks, since they share
                // one row length.
                const size_t byte = static_cast<size_t>(y) * row + x / 8;
                const int bit = 7 - x % 8;
                // The last branch below takes two combinations: both bits clear, which is plain
                // black, and both bits set, which inverts the background.
                const bool keep = (and_mask[byte] >> bit) & 1, flip = (xor_mask[byte] >> bit) & 1;
                if (keep && !flip)
                    p.at(x, y) = Rgba{255, 255, 255, 0};
                else if (!keep && flip)
                    p.at(x, y) = Rgba{255, 255, 255, 255};
                else
                    p.at(x, y) = Rgba{0, 0, 0, 255};
            }
        out = std::move(p);
    }
    // Reached for a refused header as well, so the lock is released on both paths. The picture
    // holds its own pixels, and the caller may free the block afterwards.
    GlobalUnlock(icon);
    return out;
}

bool write_png(const fs::path& path, Picture& picture) {
    std::FILE* file = std::fopen(path.string().c_str(), "wb");
    if (!file)
        return false;
    // No error handlers are given, so libpng uses its own: it prints the message and jumps to the
    // setjmp point below.
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png ? png_create_info_struct(png) : nullptr;
    // Covers both failed allocations: when `png` itself is null, the destroy call has nothing to
    // do.
    if (!info) {
        png_destroy_write_struct(&png, nullptr);
        std::fclose(file);
        return false;
    }
    // Errors in the libpng calls below land here a second time, through longjmp. The jump runs no
    // destructors, so no object that needs one may be created between here and the end of the
    // writing. `png`, `info` and `file` are not changed after this point until the cleanup, so
    // they still hold their values here.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(file);
        return false;
    }
    png_init_io(png, file);
    png_set_IHDR(png, info, static_cast<png_uint_32>(picture.width), static_cast<png_uint_32>(picture.height), 8,
                 PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    for (int y = 0; y < picture.height; ++y)
        png_write_row(png, reinterpret_cast<png_bytep>(&picture.at(0, y)));
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    // Buffered data may reach the disk only at the close, so a full disk can show up here first;
    // the result of fclose therefore decides about success.
    return std::fclose(file) == 0;
}

// The program file on a drive C: of a fresh PC: the image's, or a scratch copy of a host file.
class ProgramDrive {
public:
    // The modules go first, while the drive they were loaded from is still in place, then the
    // scope, and then the scratch directory. This also runs when `open` gives up halfway, because
    // the half-built object is owned by a unique_ptr; a failed copy thus leaves no directory
    // behind.
    ~ProgramDrive() {
        lv::kernel::reset_modules();
        m_scope.reset();
        if (!m_scratch.empty()) {
            std::error_code ec;
            fs::remove_all(m_scratch, ec);
        }
    }
    // Null with `error` set when the file or image cannot be reached.
    static std::unique_ptr<ProgramDrive> open(const CommandLine& cl, std::string& error) {
        // The constructor is private, which make_unique could not call, hence the plain `new`.
        auto drive = std::unique_ptr<ProgramDrive>(new ProgramDrive());
        const std::string& arg = cl.args[0];
        if (!cl.image.empty()) {
            drive->m_image = ImageDrive::open(cl.image, ImageDrive::Mode::ReadOnly, error);
            if (!drive->m_image)
                return nullptr;
            drive->m_path = image_dos_path(arg);
            return drive;
        }
        std::error_code ec;
        if (!fs::is_regular_file(arg, ec)) {
            error = arg + ": no such file";
            return nullptr;
        }
        // The process id keeps simultaneous runs apart, and whatever an earlier process with the
        // same id left there is removed first. Each call sets `ec` anew, so the test below sees
        // the result of the copy alone; a directory that could not be created makes the copy fail
        // too.
        drive->m_scratch = fs::temp_directory_path(ec) / ("lvpc-icon-" + std::to_string(::getpid()));
        fs::remove_all(drive->m_scratch, ec);
        fs::create_directories(drive->m_scratch, ec);
        // The fixed name is a valid DOS 8.3 name, so the length and letters of the host file's
        // name do not matter on drive C:.
        fs::copy_file(arg, drive->m_scratch / "PROGRAM.EXE", ec);
        if (ec) {
            error = arg + ": " + ec.message();
            return nullptr;
        }
        drive->m_pc = std::make_unique<lv::dos::Pc>();
        drive->m_pc->add_network_drive('C', drive->m_scratch);
        drive->m_scope = std::make_unique<lv::dos::ScopedPc>(*drive->m_pc);
        drive->m_path = "C:\\PROGRAM.EXE";
        return drive;
    }
    const std::string& dos_path() const { return m_path; }

private:
    ProgramDrive() = default;
    std::unique_ptr<ImageDrive> m_image;
    std::unique_ptr<lv::dos::Pc> m_pc;
    // Refers to the object in `m_pc` when a host file is used, and so is declared after it and
    // destroyed before it.
    std::unique_ptr<lv::dos::ScopedPc> m_scope;
    // Empty when the program comes from an image, which tells the destructor that there is nothing
    // to delete.
    fs::path m_scratch;
    std::string m_path;
};

// Whether the file is a Windows program, told through LVISWINDOWFILE; nullopt when it
// cannot be opened.
std::optional<bool> is_windows_program(const std::string& dos_path) {
    OFSTRUCT of;
    HFILE file = OpenFile(dos_path.c_str(), &of, OF_READ);
    // OpenFile reports failure with a negative handle. It is kept apart from "not a Windows
    // program", because run_icon answers the two with different exit statuses.
    if (file < 0)
        return std::nullopt;
    const bool windows = LVISWINDOWFILE(static_cast<WORD>(file)) != 0;
    _lclose(file);
    return windows;
}

int write_first_icon(const std::string& dos_path, const std::string& shown, const fs::path& output) {
    WORD windows = 0;
    // The call also reports through `windows` whether the file is a Windows program, which selects
    // the message when no icon comes back.
    HGLOBAL icon = LVGETICON(dos_path.c_str(), &windows);
    if (icon == 0)
        return no_result(shown, windows ? "no icon" : "not a Windows program");
    auto picture = decode_icon(icon);
    // This block belongs to the caller, unlike the icons from LVLOADICON, and decoding has already
    // copied its pixels. Freeing it before the test covers the failure path as well.
    GlobalFree(icon);
    if (!picture)
        return no_result(shown, "no icon");
    if (!write_png(output, *picture))
        return file_error(output.string() + ": cannot write");
    std::printf("%s: the first icon of %s (a Windows program), %d x %d\n", output.string().c_str(), shown.c_str(),
                picture->width, picture->height);
    return EXIT_DONE;
}

// The integer ids of the file's icon resources, in the order of its resource table.
std::vector<WORD> icon_ids(const std::string& dos_path) {
    std::vector<WORD> ids;
    auto tables = lv::kernel::read_ne_tables(dos_path);
    // Unreadable tables give an empty list, which write_library_icons reports as "no icon".
    if (!tables)
        return ids;
    for (const auto& r : tables->resources)
        if (r.type.id == RT_ICON_ID && r.name.is_integer())
            ids.push_back(r.name.id);
    return ids;
}

// With `only` set, that single icon is written in its own size; without it, all icons go on one
// sheet.
int write_library_icons(const std::string& dos_path, const std::string& shown, const fs::path& output,
                        std::optional<WORD> only) {
    const HINSTANCE library = lv::resources::load_library_module(dos_path.c_str());
    // A value below LOAD_FIRST_HANDLE is no module handle, so it is never looked up. The name is
    // compared as well, because another module may load without error and still not be the
    // library.
    const auto* module = library >= lv::kernel::LOAD_FIRST_HANDLE ? lv::kernel::find_module(library) : nullptr;
    if (module == nullptr || module->name != lv::resources::LIBRARY_MODULE_NAME)
        return file_error(shown + ": not the library's LORVANE.EXE");
    std::vector<WORD> ids = only ? std::vector<WORD>{*only} : icon_ids(dos_path);
    std::vector<Picture> pictures;
    // Everything is decoded before the output is opened, so a single icon that cannot be loaded
    // ends the command without touching the output file.
    for (WORD id : ids) {
        HICON icon = LVLOADICON(MAKEINTRESOURCE(id));
        auto picture = icon ? decode_icon(icon) : std::nullopt;  // library icons are not freed
        if (!picture)
            return no_result(shown, "no icon" + (only ? " " + std::to_string(id) : std::string()));
        pictures.push_back(std::move(*picture));
    }
    if (pictures.empty())
        return no_result(shown, "no icon");
    Picture sheet = pictures[0];
    if (!only) {
        // A contact sheet: eleven icons a row on white, 4 pixels apart.
        constexpr int columns = 11, gap = 4, cell = 64 + gap;
        const int count = static_cast<int>(pictures.size());
        // Rounds up to whole rows: 23 icons give (23 + 10) / 11 = 3.
        const int rows = (count + columns - 1) / columns;
        // The gap on the left and top is added once, and each cell brings the gap to its right and
        // below. 23 icons make a sheet of 4 + 11 * 68 = 752 by 4 + 3 * 68 = 208; with fewer than
        // eleven icons the sheet is only as wide as they need.
        sheet = Picture{gap + std::min(count, columns) * cell, gap + rows * cell, {}};
        sheet.pixels.assign(static_cast<size_t>(sheet.width) * sheet.height, Rgba{255, 255, 255, 255});
        for (int i = 0; i < count; ++i) {
            Picture& p = pictures[static_cast<size_t>(i)];
            // Index 12 falls in column 1 of row 1, so its corner is at 4 + 68 = 72 both ways.
            const int left = gap + (i % columns) * cell, top = gap + (i / columns) * cell;
            // Larger icons are cut at 64 pixels so that they cannot run into the next cell or past
            // the sheet. Transparent pixels are skipped, which leaves the opaque white of the
            // sheet there.
            for (int y = 0; y < std::min(p.height, 64); ++y)
                for (int x = 0; x < std::min(p.width, 64); ++x)
                    if (p.at(x, y).a != 0)
                        sheet.at(left + x, top + y) = p.at(x, y);
        }
    }
    if (!write_png(output, sheet))
        return file_error(output.string() + ": cannot write");
    if (only)
        std::printf("%s: icon %u of %s (the library, a Windows program), %d x %d\n", output.string().c_str(), *only,
                    shown.c_str(), sheet.width, sheet.height);
    else
        std::printf("%s: all %zu icons of %s (the library, a Windows program) on one sheet\n", output.string().c_str(),
                    pictures.size(), shown.c_str());
    return EXIT_DONE;
}

int run_icon(const std::vector<std::string>& argv) {
    CommandLine cl = parse_command_line(argv, {"-o", "--output", "--id"}, {"--all"});
    if (cl.help)
        return usage(COMMAND, USAGE, true);
    // -o wins when both spellings are given. With neither, the text is empty and is refused below.
    std::string output = cl.values.count("-o") ? cl.values["-o"] : cl.values["--output"];
    const bool all = cl.flags.count("--all") != 0;
    const bool by_id = cl.values.count("--id") != 0;
    // The last condition is true on a mismatch: an image path without -i, or a host path with it.
    // The argument count is tested earlier in the chain, so `args[0]` exists by then.
    if (!cl.error.empty() || cl.args.size() != 1 || output.empty() || (all && by_id) ||
        cl.image.empty() == on_image(cl.args[0]))
        return usage(COMMAND, USAGE, false);
    std::optional<WORD> id;
    if (by_id) {
        // Resource ids have 16 bits; without the upper limit the cast would turn 65537 into icon
        // 1.
        const auto value = decimal_from_text(cl.values["--id"]);
        if (!value || *value == 0 || *value > 0xFFFF)
            return usage(COMMAND, USAGE, false);
        id = static_cast<WORD>(*value);
    }
    std::string error;
    // The drive has to live until the icon is written, since the functions below read the program
    // through its DOS path.
    auto drive = ProgramDrive::open(cl, error);
    if (!drive)
        return file_error(error);
    const std::string& shown = cl.args[0];
    auto windows = is_windows_program(drive->dos_path());
    if (!windows)
        return file_error(shown + ": cannot be opened");
    if (!*windows)
        return no_result(shown, "not a Windows program");
    // An empty `id` gets this far only with --all, and write_library_icons takes it to mean every
    // icon.
    if (all || id)
        return write_library_icons(drive->dos_path(), shown, output, id);
    return write_first_icon(drive->dos_path(), shown, output);
}

const Subcommand reg{"icon", "write the icon of a program file as a PNG", run_icon};

}  // namespace
}  // namespace lv::lvpc
