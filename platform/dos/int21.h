#pragma once
// INT 21h: the MS-DOS services of the simulated PC, with the function numbers programs load
// into AH and the layout of the disk transfer area that find first/next fill.
#include "platform/dos/registers.h"

#include <cstddef>
#include <cstdint>

namespace lv::dos {

// AX of a call: the function number in AH and `al` in AL.
constexpr uint16_t dos_ax(uint8_t function, uint8_t al = 0) { return static_cast<uint16_t>(function << 8 | al); }

// Function numbers (AH). The character services first, then the rest.
inline constexpr uint8_t CON_READ_ECHO = 0x01;
inline constexpr uint8_t CON_WRITE = 0x02;
inline constexpr uint8_t CON_DIRECT_IO = 0x06;
inline constexpr uint8_t CON_READ_RAW = 0x07;
inline constexpr uint8_t CON_READ = 0x08;
inline constexpr uint8_t CON_WRITE_STRING = 0x09;
inline constexpr uint8_t CON_READ_LINE = 0x0A;
inline constexpr uint8_t CON_STATUS = 0x0B;
inline constexpr uint8_t CON_FLUSH_THEN = 0x0C;

inline constexpr uint8_t DOS_DISK_RESET = 0x0D;
inline constexpr uint8_t DOS_SELECT_DRIVE = 0x0E;
inline constexpr uint8_t DOS_CURRENT_DRIVE = 0x19;
inline constexpr uint8_t DOS_SET_DTA = 0x1A;
inline constexpr uint8_t DOS_SET_VECTOR = 0x25;
inline constexpr uint8_t DOS_GET_DATE = 0x2A;
inline constexpr uint8_t DOS_GET_TIME = 0x2C;
inline constexpr uint8_t DOS_GET_DTA = 0x2F;
inline constexpr uint8_t DOS_VERSION = 0x30;
inline constexpr uint8_t DOS_DRIVE_PARAMETERS = 0x32;
inline constexpr uint8_t DOS_GET_VECTOR = 0x35;
inline constexpr uint8_t DOS_FREE_SPACE = 0x36;
inline constexpr uint8_t DOS_MAKE_DIR = 0x39;
inline constexpr uint8_t DOS_REMOVE_DIR = 0x3A;
inline constexpr uint8_t DOS_CHANGE_DIR = 0x3B;
inline constexpr uint8_t DOS_CREATE = 0x3C;
inline constexpr uint8_t DOS_OPEN = 0x3D;
inline constexpr uint8_t DOS_CLOSE = 0x3E;
inline constexpr uint8_t DOS_READ = 0x3F;
inline constexpr uint8_t DOS_WRITE = 0x40;
inline constexpr uint8_t DOS_DELETE = 0x41;
inline constexpr uint8_t DOS_SEEK = 0x42;
inline constexpr uint8_t DOS_ATTRIBUTES = 0x43;
inline constexpr uint8_t DOS_IOCTL = 0x44;
inline constexpr uint8_t DOS_DUP_HANDLE = 0x45;
inline constexpr uint8_t DOS_FORCE_DUP = 0x46;
inline constexpr uint8_t DOS_GET_CURRENT_DIR = 0x47;
// The longest folder path DOS makes current, creates or hands out by 47h: the names after the
// root joined by backslashes, without the drive and the first backslash.
inline constexpr size_t MAX_CURRENT_FOLDER = 63;
inline constexpr uint8_t DOS_EXEC = 0x4B;
inline constexpr uint8_t DOS_TERMINATE = 0x4C;
inline constexpr uint8_t DOS_EXIT_CODE = 0x4D;
inline constexpr uint8_t DOS_FIND_FIRST = 0x4E;
inline constexpr uint8_t DOS_FIND_NEXT = 0x4F;
inline constexpr uint8_t DOS_RENAME = 0x56;
inline constexpr uint8_t DOS_FILE_DATETIME = 0x57;
inline constexpr uint8_t DOS_CREATE_NEW = 0x5B;
inline constexpr uint8_t DOS_GET_PSP = 0x62;
inline constexpr uint8_t DOS_COMMIT = 0x68;

// Access modes of an open (AL of 3Dh, as volume.h's Access) and origins of a seek (AL of 42h).
inline constexpr uint8_t OPEN_READ = 0;
inline constexpr uint8_t OPEN_WRITE = 1;
inline constexpr uint8_t OPEN_READ_WRITE = 2;
inline constexpr uint8_t SEEK_ORIGIN_START = 0;
inline constexpr uint8_t SEEK_ORIGIN_CURRENT = 1;
inline constexpr uint8_t SEEK_ORIGIN_END = 2;

// IOCTL subfunctions (AL of 44h).
inline constexpr uint8_t IOCTL_DEVICE_INFO = 0x00;
inline constexpr uint8_t IOCTL_SET_DEVICE_INFO = 0x01;
inline constexpr uint8_t IOCTL_REMOVABLE = 0x08;  // AX 0 removable, 1 fixed
inline constexpr uint8_t IOCTL_REMOTE = 0x09;     // DX bit 1000h: remote (network) drive
inline constexpr uint16_t IOCTL_REMOTE_BIT = 0x1000;

// Disk transfer area after find first/next (43 bytes). Bytes 0-20 are the search state from
// which 4Fh continues: drive + 1 (0 = no search), the 11-byte pattern, the attribute mask, the
// position of the next entry, the folder's key and a check word over the bytes before it.
inline constexpr size_t DTA_BYTES = 43;
inline constexpr size_t DTA_STATE_BYTES = 21;
inline constexpr size_t DTA_STATE_DRIVE = 0;
inline constexpr size_t DTA_STATE_PATTERN = 1;
inline constexpr size_t DTA_STATE_MASK = 12;
inline constexpr size_t DTA_STATE_INDEX = 13;
inline constexpr size_t DTA_STATE_FOLDER = 15;
inline constexpr size_t DTA_STATE_CHECK = 19;
inline constexpr size_t DTA_ATTRIBUTE = 21;
inline constexpr size_t DTA_TIME = 22;
inline constexpr size_t DTA_DATE = 24;
inline constexpr size_t DTA_SIZE = 26;
inline constexpr size_t DTA_NAME = 30;  // 13 bytes, zero-terminated

// Critical-error codes (DI low byte for INT 24h; AL after a failed INT 25h/26h).
inline constexpr uint8_t CRIT_WRITE_PROTECT = 0;
inline constexpr uint8_t CRIT_UNKNOWN_UNIT = 1;
inline constexpr uint8_t CRIT_NOT_READY = 2;
inline constexpr uint8_t CRIT_UNKNOWN_COMMAND = 3;
inline constexpr uint8_t CRIT_DATA_ERROR = 4;
inline constexpr uint8_t CRIT_SEEK = 6;
inline constexpr uint8_t CRIT_UNKNOWN_MEDIA = 7;
inline constexpr uint8_t CRIT_SECTOR_NOT_FOUND = 8;
inline constexpr uint8_t CRIT_WRITE_FAULT = 10;
inline constexpr uint8_t CRIT_READ_FAULT = 11;
inline constexpr uint8_t CRIT_GENERAL_FAILURE = 12;

// The vector of the critical-error handler (INT 24h), set and read through 25h and 35h.
inline constexpr uint8_t CRITICAL_ERROR_VECTOR = 0x24;

// Answers of an INT 24h handler in AL.
inline constexpr uint8_t CRIT_IGNORE = 0;
inline constexpr uint8_t CRIT_RETRY = 1;
inline constexpr uint8_t CRIT_ABORT = 2;
inline constexpr uint8_t CRIT_FAIL = 3;

}  // namespace lv::dos
