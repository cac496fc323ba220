#pragma once
// OpenFile: opens, creates or tests a file by name through the PC's INT 21h services and
// records what it found in an OFSTRUCT.
//
// OFSTRUCT, 136 bytes, the caller's (often 136 bytes of local memory):
//   offset 0   BYTE  cBytes       length of the record, 136
//   offset 1   BYTE  fFixedDisk   1 when the file's drive is a fixed (non-removable) disk
//   offset 2   WORD  nErrCode     the DOS error of a failed call, 0 after success
//   offset 4   4     reserved     zero
//   offset 8   128   szPathName   the full path: "X:\FOLDER\NAME.EXT", upper case, zero-ended
// The record is native memory shared with C++ code, not a file layout; its fields sit at those
// offsets without packing, which the assertions below pin.
//
// Names: a name with a drive or a backslash is taken relative to that drive's current folder;
// a bare name (no drive, no backslash) is looked for in the current folder, then in the
// Windows directory, unless OF_CREATE asks for a new file (always in the current folder).
// The path built must fit szPathName: a longer one fails with PathNotFound.
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "platform/result.h"
#include "platform/win_types.h"

using HFILE = INT16;  // a DOS file handle; -1 for failure
inline constexpr HFILE HFILE_ERROR = -1;

inline constexpr WORD OF_READ = 0x0000;
inline constexpr WORD OF_WRITE = 0x0001;
inline constexpr WORD OF_READWRITE = 0x0002;
inline constexpr WORD OF_CANCEL = 0x0800;
inline constexpr WORD OF_CREATE = 0x1000;
inline constexpr WORD OF_PROMPT = 0x2000;
inline constexpr WORD OF_EXIST = 0x4000;
inline constexpr WORD OF_ACCESS_MASK = 0x0003;

inline constexpr size_t OFS_PATH_SIZE = 128;

struct OFSTRUCT {
    BYTE cBytes;
    BYTE fFixedDisk;
    WORD nErrCode;
    BYTE reserved[4];
    char szPathName[OFS_PATH_SIZE];
};
static_assert(sizeof(OFSTRUCT) == 136);
static_assert(offsetof(OFSTRUCT, nErrCode) == 2);
static_assert(offsetof(OFSTRUCT, szPathName) == 8);

// Opens `name` with the access of `style`'s low bits (OF_READ, OF_WRITE, OF_READWRITE) and
// returns the DOS handle, or HFILE_ERROR with the DOS error in of->nErrCode.
//   OF_CREATE  creates the file, or empties an existing one, then opens it with the access asked.
//   OF_EXIST   opens and closes the file at once: the result is a non-negative value (the
//              handle it had, now closed) when the file exists; of->szPathName names it.
//   OF_PROMPT  when the file is missing on a removable drive, a box asks for the disk that
//              holds it ("Insert ... in drive X:") and the open is tried again after OK; with
//              OF_CANCEL the box also has Cancel, which ends the call with FileNotFound. After
//              OPEN_FILE_PROMPT_LIMIT boxes the call gives up with FileNotFound.
// `of` is always filled (cBytes, fFixedDisk, szPathName, nErrCode); a null `of` or `name`
// fails at once with HFILE_ERROR.
HFILE OpenFile(const char* name, OFSTRUCT* of, WORD style);

inline constexpr int OPEN_FILE_PROMPT_LIMIT = 3;

// The text of the insert-disk box, for a file and its drive letter.
inline constexpr const char* OPEN_FILE_PROMPT_FORMAT = "Cannot find %s. Insert the disk with this file in drive %c:.";
inline constexpr const char* OPEN_FILE_PROMPT_CAPTION = "File Error";

namespace lv::kernel {

// How OF_PROMPT asks for the disk: a box of `text` under `caption` with OK (and Cancel when
// `cancel` is set); true when the user chose OK. USER installs its message box here; without
// a hook OpenFile asks no one and gives up as after Cancel.
using DiskPrompt = bool (*)(const char* text, const char* caption, bool cancel);
void set_disk_prompt(DiskPrompt prompt);

// The full form of a DOS path as OpenFile records it: drive letter and colon, a backslash and
// the components from the root, "." and ".." resolved, upper case (AnsiUpper); relative parts
// start from the drive's current folder. Fails with InvalidDrive for a drive DOS does not
// have and PathNotFound when ".." climbs above the root or the result would not fit
// szPathName with its zero.
Result<std::string> qualify_dos_path(const char* name);

// Whole-file helpers over INT 21h for the kernel's own files (WIN.INI): read a file at once
// (at most DOS_FILE_MAX bytes, else InvalidData), and create or replace one with `bytes`
// (DiskFull when DOS writes fewer bytes than asked).
inline constexpr size_t DOS_FILE_MAX = 1024 * 1024;
Result<std::vector<uint8_t>> read_dos_file(const std::string& path);
Result<void> write_dos_file(const std::string& path, std::span<const uint8_t> bytes);

}  // namespace lv::kernel
