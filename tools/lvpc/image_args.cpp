/*
 * Turns the arguments of an image subcommand into calls on a simulated DOS, and the DOS answers
 * into text. A subcommand parses its command line, opens an ImageDrive, converts each "::" path
 * with image_dos_path and then uses the dos_ functions. Those are given no drive: they go through
 * int21 to the PC that ImageDrive::open put in scope, so the drive object must stay alive while
 * they are used. Inside that PC the image is drive C:, even when its size marks it as a diskette
 * to be shown as A:.
 */
#include "tools/lvpc/image_args.h"

#include "platform/dos/block_device.h"
#include "platform/dos/dos_name.h"
#include "platform/dos/fat_format.h"
#include "platform/dos/int21.h"
#include "platform/dos/volume.h"
#include "tools/lvpc/subcommand.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace lv::lvpc {
using namespace lv::dos;

// The three lists name the words a subcommand adds: options with a value, options without one, and
// words that count as plain arguments whatever they look like. An error stops the parse and leaves
// what was read so far, so callers have to look at error before they use the rest.
CommandLine parse_command_line(const std::vector<std::string>& argv, std::initializer_list<const char*> valued,
                               std::initializer_list<const char*> flags, std::initializer_list<const char*> plain) {
    CommandLine out;
    auto is_in = [](std::initializer_list<const char*> list, const std::string& s) {
        for (const char* item : list)
            if (s == item)
                return true;
        return false;
    };
    for (size_t i = 0; i < argv.size(); ++i) {
        const std::string& a = argv[i];
        // Tested first, so a word listed as plain stays an argument even if it starts with a dash
        // or equals a built-in option.
        if (is_in(plain, a)) {
            out.args.push_back(a);
        } else if (a == "--help" || a == "-h") {
            out.help = true;
        } else if (a == "-i" || a == "--image" || is_in(valued, a)) {
            // The value is the next word as it stands, even if it starts with a dash. When an
            // option is given twice, the last value counts.
            if (i + 1 >= argv.size()) {
                out.error = "option " + a + " needs a value";
                return out;
            }
            if (a == "-i" || a == "--image")
                out.image = argv[++i];
            else
                out.values[a] = argv[++i];
        } else if (is_in(flags, a)) {
            out.flags.insert(a);
        } else if (a.size() > 1 && a[0] == '-' && !on_image(a)) {
            out.error = "unknown option " + a;
            return out;
        } else {
            out.args.push_back(a);
        }
    }
    return out;
}

bool on_image(const std::string& arg) { return arg.rfind("::", 0) == 0; }

// The argument must have passed on_image, as the first two characters are dropped unseen.
// "::DOCS/A.TXT" becomes "C:\DOCS\A.TXT", and a bare "::" becomes the root, "C:\".
std::string image_dos_path(const std::string& arg) {
    std::string rest = arg.substr(2);
    for (char& c : rest)
        if (c == '/')
            c = '\\';
    if (rest.empty() || rest[0] != '\\')
        rest = "\\" + rest;
    return "C:" + rest;
}

// Returns the first part of the path that names a DOS device, spelled as typed, or an empty
// string. Folder parts are tested as well as the last one.
std::string device_in_image_path(const std::string& arg) {
    if (!on_image(arg))
        return {};
    std::string piece;
    // The loop runs one step past the last character, so that the final part is tested like those
    // that end in a slash.
    for (size_t i = 2; i <= arg.size(); ++i) {
        if (i == arg.size() || arg[i] == '\\' || arg[i] == '/') {
            // Wildcards are allowed here so that a part holding a pattern still reaches the device
            // test.
            auto name = canonical_name(piece, Wildcards::Allow);
            if (name && !device_of_name(*name).empty())
                return piece;
            piece.clear();
        } else {
            piece += arg[i];
        }
    }
    return {};
}

// Turns \r, \e, \b and \t into Enter, Escape, Backspace and Tab. Any other character after a
// backslash stands for itself, so two backslashes give one, and a lone backslash at the end is
// kept.
std::string unescape_keys(const std::string& keys) {
    std::string out;
    for (size_t i = 0; i < keys.size(); ++i) {
        if (keys[i] == '\\' && i + 1 < keys.size()) {
            char c = keys[++i];
            out += c == 'r' ? '\r' : c == 'e' ? '\x1b' : c == 'b' ? '\b' : c == 't' ? '\t' : c;
        } else {
            out += keys[i];
        }
    }
    return out;
}

namespace {

// A static inside a function is built on first use, so the wrap can be set even while other files'
// globals are being initialised.
ImageDeviceWrap& image_device_wrap() {
    static ImageDeviceWrap wrap;
    return wrap;
}

}  // namespace

// Affects only images opened afterwards; an empty wrap leaves the device as it is.
void set_image_device_wrap(ImageDeviceWrap wrap) { image_device_wrap() = std::move(wrap); }

// Returns null with error filled when the image cannot be used. The drive is made on the heap
// because its scope refers to its own m_pc, which therefore must not move.
std::unique_ptr<ImageDrive> ImageDrive::open(const std::string& image, Mode mode, std::string& error) {
    if (image.empty()) {
        error = "no image given (-i IMAGE)";
        return nullptr;
    }
    auto device = ImageFileDevice::open(
        image, mode == Mode::ReadOnly ? ImageFileDevice::Mode::ReadOnly : ImageFileDevice::Mode::ReadWrite);
    if (!device) {
        error = "cannot open image '" + image + "'";
        return nullptr;
    }
    if (mode == Mode::ReadWrite && (*device)->write_protected()) {
        error = "image '" + image + "' is read-only";
        return nullptr;
    }
    std::unique_ptr<ImageDrive> drive(new ImageDrive());
    std::error_code ec;
    uintmax_t bytes = std::filesystem::file_size(image, ec);
    // Only whole kilobytes can match a diskette format. The cast cuts the count to 32 bits, so the
    // next test compares the full size again: 4 TB plus 1440 KB would be cut to 1440 here, but
    // 1440 * 1024 is not the size of that file.
    auto diskette = ec || bytes % 1024 ? std::nullopt : diskette_format(static_cast<uint32_t>(bytes / 1024));
    if (diskette && static_cast<uintmax_t>(diskette->size_kb) * 1024 == bytes)
        drive->m_letter = 'A';
    std::shared_ptr<BlockDevice> disk = *device;
    // The wrap goes around the device before the disk is added, so the volume check below already
    // reads through it.
    if (image_device_wrap())
        disk = image_device_wrap()(disk);
    drive->m_pc.add_fixed_disk('C', disk);
    drive->m_scope = std::make_unique<ScopedPc>(drive->m_pc);
    // Volumes count from 0 for A:, so 2 is C:. The image is rejected here, before a caller can
    // make DOS calls on it.
    if (!drive->m_pc.volume(2)) {
        error = "'" + image + "' is not a FAT12/FAT16 image";
        return nullptr;
    }
    return drive;
}

// Gives a path the letter the user should see: "C:\DOCS" with 'A' becomes "A:\DOCS". Text that
// does not start with a capital "C:" comes back unchanged.
std::string as_drive(const std::string& text, char letter) {
    if (text.size() >= 2 && text[0] == 'C' && text[1] == ':')
        return std::string(1, letter) + text.substr(1);
    return text;
}

// An empty result stands both for a volume that cannot be read and for one without a label.
std::string volume_label(ImageDrive& drive) {
    auto volume = drive.pc().volume(2);
    if (!volume)
        return {};
    auto label = (*volume)->label();
    return label ? *label : std::string();
}

// DOS packs the year since 1980, month and day into 7, 4 and 5 bits, and the hour and minute into
// the top 5 and next 6 bits of the time. Date 1C6Fh and time 6DA0h give "1994-03-15 13:45". The
// low 5 bits of the time, the seconds, are not shown.
std::string format_dos_datetime(uint16_t date, uint16_t time) {
    char text[32];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d", 1980 + (date >> 9), (date >> 5) & 0x0F, date & 0x1F,
                  time >> 11, (time >> 5) & 0x3F);
    return text;
}

// Each letter has a fixed column, so lines stay aligned: a hidden read-only file gives three
// blanks and "HR". The second column is always blank.
std::string format_attributes(uint8_t a) {
    std::string s = "     ";
    if (a & ATTR_ARCHIVE)
        s[0] = 'A';
    if (a & ATTR_SYSTEM)
        s[2] = 'S';
    if (a & ATTR_HIDDEN)
        s[3] = 'H';
    if (a & ATTR_READ_ONLY)
        s[4] = 'R';
    return s;
}

// On success label gets the text in capitals; on failure it is left alone and problem, if given,
// gets the reason. Only a to z are raised, so bytes from 80h keep their value.
bool label_from_text(const std::string& text, std::string& label, std::string* problem) {
    std::string upper;
    for (char c : text)
        upper += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
    if (label_name(upper)) {
        label = upper;
        return true;
    }
    // Stays the answer when the loop finds no fault in any character, which leaves the length as
    // the reason.
    std::string why = "a label has 1 to 11 characters";
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c < 0x20) {
            why = "a control character cannot be in a volume label";
        } else if (!label_character(c)) {
            // The whole character as typed: a byte from 80h and the UTF-8 bytes that follow it.
            size_t end = i + 1;
            while (c >= 0xC0 && end < text.size() && (static_cast<unsigned char>(text[end]) & 0xC0) == 0x80)
                ++end;
            why = "'" + text.substr(i, end - i) + "' cannot be in a volume label";
        } else if (i == 0 && c == ' ') {
            why = "a volume label cannot start with a blank";
        } else {
            // Only an acceptable character gets here; the others fall to the break below, so the
            // first fault is the one reported.
            continue;
        }
        break;
    }
    if (problem)
        *problem = why;
    return false;
}

// Signs, blanks and empty text give no value. A number too long to convert becomes UINT64_MAX, so
// a caller's upper limit still catches it.
std::optional<uint64_t> decimal_from_text(const std::string& text) {
    if (text.empty() || text.find_first_not_of("0123456789") != std::string::npos)
        return std::nullopt;
    // Leading zeros go, so that they do not count as length, but the last digit stays: "007" gives
    // "7" and "000" gives "0".
    std::string digits = text.substr(std::min(text.find_first_not_of('0'), text.size() - 1));
    // The largest number of 19 digits still fits into 64 bits, so stoull cannot overflow below.
    if (digits.size() > 19)
        return UINT64_MAX;
    return std::stoull(digits);
}

std::string dos_error_text(uint16_t code) {
    switch (code) {
    case 2: return "file not found";
    case 3: return "path not found";
    case 4: return "too many open files";
    case 5: return "access denied";
    case 6: return "invalid handle";
    case 15: return "invalid drive";
    case 16: return "cannot remove the current folder";
    case 17: return "not the same drive";
    case 18: return "no more files";
    case 31: return "general failure (a damaged chain of clusters or folder)";
    case 80: return "file exists";
    case 83: return "disk error";
    default: return "DOS error " + std::to_string(code);
    }
}

// Looks at the path part by part and describes the first one that canonical_name refuses; an empty
// result means that the names are not the problem.
std::string bad_character(const std::string& dos_path) {
    std::string rest = dos_path.size() > 2 && dos_path[1] == ':' ? dos_path.substr(2) : dos_path;
    size_t at = 0;
    while (at <= rest.size()) {
        size_t cut = rest.find('\\', at);
        std::string part = rest.substr(at, cut == std::string::npos ? std::string::npos : cut - at);
        // Moving past the end after the last part is what stops the loop, as a position equal to
        // the size still counts as one more, empty part.
        at = cut == std::string::npos ? rest.size() + 1 : cut + 1;
        if (part.empty() || part == "." || part == ".." || canonical_name(part))
            continue;
        for (char c : part) {
            // Each character is tried as a name of its own to find the one at fault. Dots are left
            // out, since a dot is judged by its place in the name; "A.B.C" therefore passes this
            // loop and gets the message about dots.
            if (c != '.' && !canonical_name(std::string(1, c))) {
                if (static_cast<unsigned char>(c) < 0x20)
                    return "a control character cannot be in a DOS name";
                return std::string("'") + c + "' cannot be in a DOS name";
            }
        }
        return "'" + part + "' is not a DOS name (more than one dot)";
    }
    return {};
}

// Explains why a file or folder could not be made. DOS gives one code for several causes, so the
// path and the disk are looked at again; call it before anything changes them.
std::string creation_problem(const std::string& dos_path, uint16_t code) {
    std::string bad = bad_character(dos_path);
    if (!bad.empty())
        return bad;
    // The length test comes first because compare throws when the path is shorter than its start
    // position. The 3 stands for the drive, colon and root backslash.
    if (code == 3 && dos_path.size() > 3 + MAX_CURRENT_FOLDER && dos_path.compare(1, 2, ":\\") == 0)
        return "the path is longer than DOS allows (" + std::to_string(MAX_CURRENT_FOLDER) +
               " characters after the root)";
    if (code == 5) {
        // Access denied can mean that the name is taken. Reading its attributes tells, and also
        // whether it is a folder or a file.
        DosAnswer there = dos_simple(DOS_ATTRIBUTES, dos_path, 0);
        if (there.ok)
            return (there.ax & ATTR_DIRECTORY) ? "already exists (a folder)" : "already exists (a file)";
        // The search starts behind "C:\", so finding no backslash means that the new entry belongs
        // in the root, whose size is fixed on FAT12 and FAT16. Other folders grow by clusters.
        if (dos_path.find('\\', 3) == std::string::npos)
            return "the root folder is full";
        return "the folder cannot grow (disk full)";
    }
    return dos_error_text(code);
}

// Depends on the wording in creation_problem, so the two texts must change together. It searches
// inside the message, so text put around it does no harm.
bool root_is_full(const std::string& problem) { return problem.find("the root folder is full") != std::string::npos; }

int fail(const char* command, const std::string& message) {
    std::fprintf(stderr, "lvpc %s: %s\n", command, message.c_str());
    return EXIT_FAILED;
}

int usage(const char* command, const char* text, bool asked) {
    std::fprintf(asked ? stdout : stderr, "usage: lvpc %s %s\n", command, text);
    return asked ? EXIT_DONE : EXIT_USAGE;
}

namespace {
// DOS sets the carry flag on failure. ax then holds the error code, and otherwise the result, such
// as a handle or a byte count, so ok has to be checked before ax is used.
DosAnswer call(Regs& r) {
    int21(r);
    return DosAnswer{!r.carry, r.ax};
}
}  // namespace

DosAnswer dos_open(const std::string& path, uint8_t mode) {
    Regs r;
    r.set_ah(DOS_OPEN);
    r.set_al(mode);
    r.ds_dx = const_cast<char*>(path.c_str());
    return call(r);
}

DosAnswer dos_create(const std::string& path, uint16_t attributes) {
    Regs r;
    r.set_ah(DOS_CREATE);
    r.cx = attributes;
    r.ds_dx = const_cast<char*>(path.c_str());
    return call(r);
}

DosAnswer dos_close(uint16_t handle) {
    Regs r;
    r.set_ah(DOS_CLOSE);
    r.bx = handle;
    return call(r);
}

DosAnswer dos_read(uint16_t handle, void* buffer, uint16_t count) {
    Regs r;
    r.set_ah(DOS_READ);
    r.bx = handle;
    r.cx = count;
    r.ds_dx = buffer;
    return call(r);
}

// In DOS a full disk is not an error here: the call succeeds with fewer bytes in ax than were
// asked for, so callers need to compare ax with count.
DosAnswer dos_write(uint16_t handle, const void* buffer, uint16_t count) {
    Regs r;
    r.set_ah(DOS_WRITE);
    r.bx = handle;
    r.cx = count;
    r.ds_dx = const_cast<void*>(buffer);
    return call(r);
}

DosAnswer dos_simple(uint8_t ah, const std::string& path, uint8_t al, uint16_t cx) {
    Regs r;
    r.set_ah(ah);
    r.set_al(al);
    r.cx = cx;
    r.ds_dx = const_cast<char*>(path.c_str());
    return call(r);
}

// time and date are filled from the registers even when the call fails, so they mean something
// only if ok is set.
DosAnswer dos_get_datetime(uint16_t handle, uint16_t& time, uint16_t& date) {
    Regs r;
    r.ax = dos_ax(DOS_FILE_DATETIME, 0);
    r.bx = handle;
    DosAnswer a = call(r);
    time = r.cx;
    date = r.dx;
    return a;
}

DosAnswer dos_set_datetime(uint16_t handle, uint16_t time, uint16_t date) {
    Regs r;
    r.ax = dos_ax(DOS_FILE_DATETIME, 1);
    r.bx = handle;
    r.cx = time;
    r.dx = date;
    return call(r);
}

// Collects all matches of a pattern. error is written only when the first search fails, which
// includes finding nothing, so callers should set it to 0 beforehand.
std::vector<FoundEntry> dos_find_all(const std::string& pattern, uint16_t mask, uint16_t* error) {
    std::vector<FoundEntry> out;
    uint8_t dta[DTA_BYTES] = {};
    Regs r;
    r.set_ah(DOS_GET_DTA);
    int21(r);
    // The caller's transfer area is kept and put back at the end. Otherwise DOS would go on
    // pointing at dta, which is gone once this function returns.
    void* saved = r.es_bx;
    r = Regs{};
    r.set_ah(DOS_SET_DTA);
    r.ds_dx = dta;
    int21(r);
    DosAnswer a = dos_simple(DOS_FIND_FIRST, pattern, 0, mask);
    if (!a.ok && error)
        *error = a.ax;
    while (a.ok) {
        FoundEntry e;
        e.name = reinterpret_cast<const char*>(dta + DTA_NAME);
        e.attributes = dta[DTA_ATTRIBUTE];
        e.time = static_cast<uint16_t>(dta[DTA_TIME] | (dta[DTA_TIME + 1] << 8));
        e.date = static_cast<uint16_t>(dta[DTA_DATE] | (dta[DTA_DATE + 1] << 8));
        // The size is stored low byte first: 00 C8 00 00 gives C800h, or 51200 bytes. The casts
        // come before the shifts because a byte of 80h or more shifted by 24 would not fit a
        // signed int.
        e.size = static_cast<uint32_t>(dta[DTA_SIZE]) | (static_cast<uint32_t>(dta[DTA_SIZE + 1]) << 8) |
                 (static_cast<uint32_t>(dta[DTA_SIZE + 2]) << 16) | (static_cast<uint32_t>(dta[DTA_SIZE + 3]) << 24);
        out.push_back(e);
        Regs next;
        // The search continues from the state DOS keeps in dta, so nothing may write to that
        // buffer or switch to another one between two steps.
        next.set_ah(DOS_FIND_NEXT);
        a = call(next);
    }
    r = Regs{};
    r.set_ah(DOS_SET_DTA);
    r.ds_dx = saved;
    int21(r);
    return out;
}

}  // namespace lv::lvpc
