#pragma once
// The installer's way to the machine: each call loads the registers as a DOS program does and
// raises the software interrupt (INT 21h for DOS, INT 10h for the screen, INT 11h for the
// equipment word). Nothing here knows how the PC is simulated.
#include "platform/dos/int21.h"
#include "platform/dos/registers.h"
#include "platform/dos/volume.h"
#include "platform/result.h"

#include <cstdint>
#include <span>
#include <string>
#include <utility>

namespace lv::install {

// Open modes of INT 21h 3Dh and the origins of its seeks are the DOS layer's.
using lv::dos::OPEN_READ;
using lv::dos::OPEN_READ_WRITE;
using lv::dos::OPEN_WRITE;
using lv::dos::SEEK_ORIGIN_CURRENT;
using lv::dos::SEEK_ORIGIN_END;
using lv::dos::SEEK_ORIGIN_START;

// Attribute bits and the disk transfer area of a file search (21 bytes of search state, then
// the entry found) are the DOS layer's.
using lv::dos::ATTR_ALL;
using lv::dos::ATTR_ARCHIVE;
using lv::dos::ATTR_DIRECTORY;
using lv::dos::ATTR_HIDDEN;
using lv::dos::ATTR_READ_ONLY;
using lv::dos::ATTR_SYSTEM;
using lv::dos::DTA_ATTRIBUTE;
using lv::dos::DTA_BYTES;
using lv::dos::DTA_DATE;
using lv::dos::DTA_NAME;
using lv::dos::DTA_SIZE;
using lv::dos::DTA_STATE_BYTES;
using lv::dos::DTA_TIME;

// Screen attributes: normal text and reverse video.
inline constexpr uint8_t ATTR_NORMAL = 0x07;
inline constexpr uint8_t ATTR_REVERSE = 0x70;

inline constexpr uint8_t CTRL_Z = 0x1A;
inline constexpr uint8_t KEY_ENTER = 0x0D;
inline constexpr uint8_t KEY_ESCAPE = 0x1B;
inline constexpr uint8_t KEY_BACKSPACE = 0x08;

struct FoundEntry {
    uint8_t attribute = 0;
    uint16_t time = 0, date = 0;
    uint32_t size = 0;
    std::string name;
};

struct FreeSpace {
    uint16_t sectors_per_cluster = 0, free_clusters = 0, bytes_per_sector = 0, total_clusters = 0;
};

// Every call that DOS can refuse answers a Result: the value, or the DOS error number that the
// call left in AX (FileNotFound, PathNotFound, AccessDenied, ...), so that callers can tell
// the causes apart. A write that DOS cuts short, which is how DOS reports a full disk, answers
// DiskFull.

// --- files ---------------------------------------------------------------------------------
Result<uint16_t> dos_open(const std::string& path, uint8_t mode);
Result<uint16_t> dos_create(const std::string& path, uint8_t attributes);
// The bytes read (0 at the end of the file).
Result<uint16_t> dos_read(uint16_t handle, std::span<uint8_t> out);
// Writes all of `in` (nothing: cuts the file at its pointer); DiskFull when the disk took fewer.
Result<void> dos_write(uint16_t handle, std::span<const uint8_t> in);
Result<void> dos_close(uint16_t handle);
// Moves the file pointer (whence 0 start, 1 current, 2 end); the new position.
Result<uint32_t> dos_seek(uint16_t handle, uint8_t whence, int32_t offset);
Result<void> dos_delete(const std::string& path);
// A file's attributes (INT 21h 4300h) and setting them (4301h).
Result<uint8_t> dos_get_attributes(const std::string& path);
Result<void> dos_set_attributes(const std::string& path, uint8_t attributes);
Result<void> dos_rename(const std::string& from, const std::string& to);
Result<void> dos_make_dir(const std::string& path);
Result<void> dos_change_dir(const std::string& path);
// The packed time and date of an open file (5700h) and setting them (5701h).
Result<std::pair<uint16_t, uint16_t>> dos_file_datetime(uint16_t handle);
Result<void> dos_set_file_datetime(uint16_t handle, uint16_t time, uint16_t date);
// Whether `path` opens for reading (it is closed again at once).
bool dos_file_opens(const std::string& path);
// Reads a whole file.
Result<std::string> dos_read_whole(const std::string& path);

// --- searches ------------------------------------------------------------------------------
// Find first/next into `dta` (made the transfer area first): the entry found, or the error
// (NoMoreFiles, FileNotFound, PathNotFound).
Result<FoundEntry> dos_find_first(const std::string& pattern, uint8_t mask, uint8_t* dta);
Result<FoundEntry> dos_find_next(uint8_t* dta);

// --- drives --------------------------------------------------------------------------------
uint8_t dos_current_drive();              // 0 = A
uint8_t dos_select_drive(uint8_t drive);  // returns the number of logical drives
// InvalidDrive when DOS answers FFFFh.
Result<FreeSpace> dos_free_space(uint8_t drive_1based);
// 0 removable, 1 fixed.
Result<uint16_t> dos_is_fixed(uint8_t drive_1based);
lv::dos::InterruptHandler dos_get_vector(uint8_t number);
void dos_set_vector(uint8_t number, lv::dos::InterruptHandler handler);
uint16_t bios_equipment();

// --- the program's own environment ----------------------------------------------------------
// A variable of the environment DOS gave the program; empty when absent.
std::string environment_variable(const std::string& name);
// The full path of the program's own file, as DOS puts it after the environment.
std::string own_program_path();
void dos_terminate(uint8_t exit_code);

// --- screen and keyboard --------------------------------------------------------------------
uint8_t video_mode();
void set_video_mode(uint8_t mode);
void set_cursor(int row, int column);
// Blanks rows top..bottom, columns left..right with `attr` (INT 10h 06h, AL = 0).
void clear_rect(int top, int left, int bottom, int right, uint8_t attr);
void clear_screen();
// Writes text to standard output (handle 1).
void print(const std::string& text);
// printf-style formatting into a string.
std::string format(const char* pattern, ...) __attribute__((format(printf, 1, 2)));
// Waits for a key without echo (INT 21h 08h) and upper-cases it; an extended key reads as 0.
uint8_t read_key();
// Sounds the bell by writing character 7 through INT 21h 06h.
void beep();

}  // namespace lv::install
