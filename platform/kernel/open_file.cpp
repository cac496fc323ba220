// OpenFile and the kernel's whole-file helpers, over the PC's INT 21h services.
#include "platform/kernel/open_file.h"

#include <algorithm>
#include <cstring>
#include <string_view>

#include "platform/dos/int21.h"
#include "platform/dos/registers.h"
#include "platform/kernel/ansi_string.h"
#include "platform/kernel/profile.h"

namespace {

using lv::DosError;
using lv::Error;
using lv::Result;
using lv::dos::Regs;

constexpr uint16_t DOS_READ_ONLY = 0;
// One byte more than this is declared for the buffer, zeroed, so the folder name ends in a zero
// even if DOS fills all 64 bytes.
constexpr size_t CURRENT_FOLDER_BUFFER = 64;
// The byte count travels in CX, which is 16 bits wide, so a chunk must stay below 10000h. A
// 40,000-byte file is written as 16,384, 16,384 and 7,232 bytes.
constexpr size_t IO_CHUNK = 0x4000;

// Valid only after a call that came back with carry set; otherwise AX holds the call's result,
// such as a handle.
DosError error_of(const Regs& r) { return static_cast<DosError>(r.ax); }

// INT 21h takes the function number in AH and a subfunction or mode in AL: 3Dh with 2 gives AX =
// 3D02h.
Regs call(uint8_t function, uint8_t al = 0) {
    Regs r;
    r.ax = static_cast<uint16_t>((function << 8) | al);
    return r;
}

Result<uint16_t> dos_open(const std::string& path, uint8_t access) {
    Regs r = call(lv::dos::DOS_OPEN, access);
    r.ds_dx = const_cast<char*>(path.c_str());
    lv::dos::int21(r);
    if (r.carry)
        return Error(error_of(r));
    return r.ax;
}

Result<uint16_t> dos_create(const std::string& path) {
    Regs r = call(lv::dos::DOS_CREATE);
    r.cx = 0;  // normal attributes
    r.ds_dx = const_cast<char*>(path.c_str());
    lv::dos::int21(r);
    if (r.carry)
        return Error(error_of(r));
    return r.ax;
}

// Drops the result of the close. write_dos_file makes its own close call, because there a failure
// has to reach the caller.
void dos_close(uint16_t handle) {
    Regs r = call(lv::dos::DOS_CLOSE);
    r.bx = handle;
    lv::dos::int21(r);
}

uint8_t current_drive() {
    Regs r = call(lv::dos::DOS_CURRENT_DRIVE);
    lv::dos::int21(r);
    return r.al();
}

// DOS's removable-media answer for the drive (0 = A): 0 removable, 1 fixed; -1 when DOS
// refuses the question (network or unknown drives).
int removable_answer(uint8_t drive) {
    Regs r = call(lv::dos::DOS_IOCTL, lv::dos::IOCTL_REMOVABLE);
    // BL counts drives from 1 = A, as 0 stands for the default drive, while the rest of this code
    // counts from 0.
    r.bx = static_cast<uint16_t>(drive + 1);
    lv::dos::int21(r);
    return r.carry ? -1 : r.ax;
}

// True when DOS says the drive holds removable media; false for fixed, network or unknown drives.
bool is_removable(uint8_t drive) { return removable_answer(drive) == 0; }
// Not the opposite of is_removable: a drive DOS refuses to answer for gives -1 and is neither.
bool is_fixed(uint8_t drive) { return removable_answer(drive) == 1; }

// Errors after which a disk put into the drive may help.
bool disk_may_be_missing(DosError e) {
    return e == DosError::FileNotFound || e == DosError::PathNotFound || e == DosError::NotReady ||
           e == DosError::FailOnInt24;
}

// The path is either empty, when the name could not be qualified, or comes from qualify_dos_path.
// The latter starts with an upper case letter, so path[0] - 'A' is a drive number; an empty one
// records fFixedDisk as 0.
void record(OFSTRUCT* of, const std::string& path, DosError error) {
    of->cBytes = sizeof(OFSTRUCT);
    std::memset(of->reserved, 0, sizeof of->reserved);
    of->nErrCode = static_cast<WORD>(error);
    size_t n = std::min(path.size(), OFS_PATH_SIZE - 1);
    std::memcpy(of->szPathName, path.data(), n);
    of->szPathName[n] = 0;
    of->fFixedDisk = (path.size() >= 2 && path[1] == ':') ? (is_fixed(static_cast<uint8_t>(path[0] - 'A')) ? 1 : 0) : 0;
}

// One attempt at the open the style asks for, on a qualified path.
Result<uint16_t> open_once(const std::string& path, WORD style) {
    auto access = static_cast<uint8_t>(style & OF_ACCESS_MASK);
    // Tested before OF_EXIST, so a style with both bits creates the file and returns an open
    // handle.
    if (style & OF_CREATE) {
        auto created = dos_create(path);
        if (!created)
            return created;
        // The handle from the create call does not carry the access asked for, so it is closed and
        // the new file is opened again with it.
        dos_close(*created);
        return dos_open(path, access);
    }
    if (style & OF_EXIST) {
        // The access bits are ignored here: reading is enough to show that the file exists, and it
        // also works on a file marked read-only.
        auto handle = dos_open(path, DOS_READ_ONLY);
        if (handle)
            dos_close(*handle);
        return handle;
    }
    return dos_open(path, access);
}

// Returns a reference to the one stored hook, so that set_disk_prompt can assign through it. It is
// null until then.
lv::kernel::DiskPrompt& disk_prompt() {
    static lv::kernel::DiskPrompt prompt = nullptr;
    return prompt;
}

// Asks for the disk that holds `path`; true when the user says to try again.
bool prompt_for_disk(const std::string& path, WORD style) {
    // For A:\DATA\LETTER.TXT the text becomes "Cannot find LETTER.TXT. Insert the disk with this
    // file in drive A:."
    std::string text = OPEN_FILE_PROMPT_FORMAT;
    auto put = [&](const char* mark, const std::string& with) {
        auto at = text.find(mark);
        if (at != std::string::npos)
            text.replace(at, 2, with);
    };
    size_t slash = path.find_last_of("\\:");
    put("%s", slash == std::string::npos ? path : path.substr(slash + 1));
    put("%c", std::string(1, path[0]));
    lv::kernel::DiskPrompt prompt = disk_prompt();
    return prompt && prompt(text.c_str(), OPEN_FILE_PROMPT_CAPTION, (style & OF_CANCEL) != 0);
}

bool is_bare_name(const char* name) { return std::strchr(name, ':') == nullptr && std::strchr(name, '\\') == nullptr; }

}  // namespace

namespace lv::kernel {

void set_disk_prompt(DiskPrompt prompt) { disk_prompt() = prompt; }

Result<std::string> qualify_dos_path(const char* name) {
    std::string_view text = name;
    uint8_t drive;
    if (text.size() >= 2 && text[1] == ':') {
        // A character below 'A' wraps to a large number: '1' gives 240. The single test against 26
        // therefore refuses both sides of the range.
        drive = static_cast<uint8_t>(ansi_upper_char(static_cast<uint8_t>(text[0])) - 'A');
        text.remove_prefix(2);
    } else {
        drive = current_drive();
    }
    if (drive >= 26)
        return Error(DosError::InvalidDrive);
    std::string relative;  // a path from the current folder, put after it
    if (text.empty() || text[0] != '\\') {
        char folder[CURRENT_FOLDER_BUFFER + 1] = {};
        Regs r = call(dos::DOS_GET_CURRENT_DIR);
        r.dx = static_cast<uint16_t>(drive + 1);
        r.ds_si = folder;
        dos::int21(r);
        if (r.carry)
            return Error(error_of(r));
        // DOS gives the folder without drive or leading backslash, and empty at the root; the
        // empty component this makes is skipped below. `relative` is declared outside the block
        // because `text` stays a view into it.
        relative = std::string(folder) + "\\" + std::string(text);
        text = relative;
    }
    // One pass over the components: "." is dropped, ".." takes the last one back off.
    std::string path;
    constexpr size_t ROOT = 3;
    path.reserve(ROOT + text.size());
    path += static_cast<char>('A' + drive);
    path += ":\\";
    for (size_t at = 0; at <= text.size();) {
        size_t end = text.find('\\', at);
        if (end == std::string_view::npos)
            end = text.size();
        std::string_view part = text.substr(at, end - at);
        at = end + 1;
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            if (path.size() == ROOT)
                return Error(DosError::PathNotFound);
            // C:\FOO\BAR is cut at index 6 to C:\FOO. For C:\FOO the last backslash is at 2, and
            // the lower limit of 3 keeps the root's own backslash.
            path.resize(std::max(path.rfind('\\'), ROOT));
            continue;
        }
        if (path.size() > ROOT)
            path += '\\';
        path += part;
    }
    AnsiUpper(path.data());
    if (path.size() >= OFS_PATH_SIZE)
        return Error(DosError::PathNotFound);
    return path;
}

Result<std::vector<uint8_t>> read_dos_file(const std::string& path) {
    auto handle = dos_open(path, DOS_READ_ONLY);
    if (!handle)
        return Error(handle.error());
    std::vector<uint8_t> bytes;
    for (;;) {
        size_t have = bytes.size();
        // DOS reads straight into the new part of the vector, and the resize after the call cuts
        // it to what arrived. A short read does not end the loop, only a read of zero bytes does.
        bytes.resize(have + IO_CHUNK);
        Regs r = call(dos::DOS_READ);
        r.bx = *handle;
        r.cx = static_cast<uint16_t>(IO_CHUNK);
        r.ds_dx = bytes.data() + have;
        dos::int21(r);
        if (r.carry) {
            dos_close(*handle);
            return Error(error_of(r));
        }
        bytes.resize(have + r.ax);
        if (r.ax == 0)
            break;
        // Checked after each chunk, so a file of exactly DOS_FILE_MAX bytes passes and a larger
        // one stops the loop within one chunk of the limit.
        if (bytes.size() > DOS_FILE_MAX) {
            dos_close(*handle);
            return Error(DosError::InvalidData);
        }
    }
    dos_close(*handle);
    return bytes;
}

Result<void> write_dos_file(const std::string& path, std::span<const uint8_t> bytes) {
    auto handle = dos_create(path);
    if (!handle)
        return Error(handle.error());
    // With no bytes the loop does not run and the file is left created and empty.
    for (size_t at = 0; at < bytes.size();) {
        size_t count = std::min(IO_CHUNK, bytes.size() - at);
        Regs r = call(dos::DOS_WRITE);
        r.bx = *handle;
        r.cx = static_cast<uint16_t>(count);
        r.ds_dx = const_cast<uint8_t*>(bytes.data() + at);
        dos::int21(r);
        // DOS reports a full disk without carry, by a count in AX smaller than the one asked for.
        if (r.carry || r.ax != count) {
            dos_close(*handle);
            return Error(r.carry ? error_of(r) : DosError::DiskFull);
        }
        at += count;
    }
    Regs r = call(dos::DOS_CLOSE);
    r.bx = *handle;
    dos::int21(r);
    if (r.carry)
        return Error(error_of(r));
    return {};
}

}  // namespace lv::kernel

HFILE OpenFile(const char* name, OFSTRUCT* of, WORD style) {
    if (name == nullptr || of == nullptr)
        return HFILE_ERROR;
    // Where to look: the name itself, and for a bare name the Windows directory after it.
    auto first = lv::kernel::qualify_dos_path(name);
    if (!first) {
        record(of, "", first.error());
        return HFILE_ERROR;
    }
    std::string places[2] = {std::move(*first), {}};
    size_t count = 1;
    // Tests the name as the caller wrote it, since a qualified path always has a drive and a
    // backslash.
    if (is_bare_name(name) && (style & OF_CREATE) == 0) {
        auto in_windows = lv::kernel::qualify_dos_path((lv::kernel::windows_directory() + "\\" + name).c_str());
        // When the current folder is the Windows directory both paths are equal, and the second is
        // left out. A failure to qualify it is no error: the first place is still tried.
        if (in_windows && *in_windows != places[0])
            places[count++] = std::move(*in_windows);
    }

    // `prompts` counts the boxes already shown. With a limit of 3 the places are searched up to
    // four times, as the search after the third box still takes place.
    for (int prompts = 0;; ++prompts) {
        DosError error = DosError::FileNotFound;
        for (size_t i = 0; i < count; ++i) {
            const std::string& path = places[i];
            auto handle = open_once(path, style);
            if (handle) {
                record(of, path, DosError::None);
                return static_cast<HFILE>(*handle);
            }
            error = handle.error();
            if (!disk_may_be_missing(error))
                break;  // the file is there but cannot be opened: no point looking further
        }
        // A failure is recorded under the first place, even when the error came from the Windows
        // directory, and the box asks for that place's drive.
        const std::string& path = places[0];
        record(of, path, error);
        bool ask = (style & OF_PROMPT) && disk_may_be_missing(error) &&
                   is_removable(static_cast<uint8_t>(path[0] - 'A'));
        if (!ask)
            return HFILE_ERROR;
        if (prompts == OPEN_FILE_PROMPT_LIMIT || !prompt_for_disk(path, style)) {
            // Replaces whatever error was recorded, such as NotReady, once the user or the limit
            // ends the retries.
            of->nErrCode = static_cast<WORD>(DosError::FileNotFound);
            return HFILE_ERROR;
        }
    }
}
