#pragma once
// The WIN.INI profile service. WIN.INI lives in the Windows directory of the current PC (a
// setting, "C:\WINDOWS" unless a test or the harness says otherwise) and is read and written
// through the PC's INT 21h file services at every call, so a change made by one program, or by
// the installer before Windows ran, is seen by the next call.
//
// File format: lines ended by CR LF (a lone LF is accepted). "[name]" opens a section; within
// a section, "key=value" lines; anything else (comments starting with ';', blank lines, lines
// without '=') is kept as it is and never matched. Section and key names compare without regard
// to case (ASCII and ANSI letters alike, by AnsiUpper) and without their surrounding blanks;
// values lose their leading and trailing blanks. The first of two equal keys wins. A Ctrl-Z
// (1Ah) ends the file, as DOS editors wrote it.
//
// Writing keeps every other byte of the file as it was: a replaced value rewrites only its own
// line, a new key goes after the last key line of its section, a new section at the end.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "platform/win_types.h"

// Copies the value of `key` in section `app` into `buffer` (at most size - 1 characters and a
// zero, cut when longer), or `def` (null: "") when there is no such key or no WIN.INI. With a
// null `key`, stores the names of every key of the section, each followed by its zero, and one
// more zero after the last; a name that does not fit whole, with its zero and the final one,
// ends the list early. Returns the number of bytes stored before the final zero (a key list of
// "a" and "bc" gives "a\0bc\0\0" and 5). A null `app` lists the section names the same way;
// a missing section gives an empty list. Size 0 stores nothing and returns 0.
INT16 GetProfileString(const char* app, const char* key, const char* def, char* buffer, INT16 size);
// The value of `key` read as a decimal number (optional '-', digits up to the first other
// character, 16-bit wrap-around); `def` when the key is missing or its value holds no digit.
INT16 GetProfileInt(const char* app, const char* key, INT16 def);
// Sets `key` of section `app` to `value`, adding the section and the key as needed. A null
// `value` deletes the key's line; a null `key` deletes the whole section (its header and every
// line up to the next section). Returns TRUE16 when WIN.INI was written (or nothing needed
// changing), FALSE16 when the file could not be read or written or app is null.
BOOL WriteProfileString(const char* app, const char* key, const char* value);

namespace lv::kernel {

// The Windows directory of the simulated system: DEFAULT_WINDOWS_DIRECTORY unless set.
inline constexpr const char* DEFAULT_WINDOWS_DIRECTORY = "C:\\WINDOWS";
void set_windows_directory(std::string path);
const std::string& windows_directory();
// The full DOS path of WIN.INI: the Windows directory + "\WIN.INI".
std::string win_ini_path();

// Whether `s` can stand in a profile line: no CR, LF or Ctrl-Z.
bool fits_profile_line(std::string_view s);

// The pure side of the service, over the bytes of a file: no I/O, so it can be fuzzed.
class ProfileText {
public:
    // Splits `bytes` into lines; never fails (any bytes are a valid, if odd, profile).
    static ProfileText parse(std::span<const uint8_t> bytes);

    // The value of a key, or nothing when the section or key is missing.
    std::optional<std::string> value(std::string_view app, std::string_view key) const;
    // The section names in file order (the first spelling of duplicates only).
    std::vector<std::string> section_names() const;
    // The key names of a section in file order (the first spelling of duplicates only);
    // nothing when the section is missing.
    std::optional<std::vector<std::string>> keys(std::string_view app) const;
    // The edits of WriteProfileString; return true when the text changed.
    bool set(std::string_view app, std::string_view key, std::string_view value);
    bool remove_key(std::string_view app, std::string_view key);
    bool remove_section(std::string_view app);

    // The file's bytes: unchanged lines exactly as they were read.
    std::vector<uint8_t> bytes() const;

private:
    struct Line {
        std::string text;    // without its line end
        std::string ending;  // "\r\n", "\n" or "" for a last line without one
    };
    // Index of the section header line, or npos.
    size_t find_section(std::string_view app) const;
    // One past the last line of the section whose header is at `header`.
    size_t section_end(size_t header) const;
    size_t find_key(size_t header, std::string_view key) const;
    std::string default_ending() const;

    std::vector<Line> m_lines;
    std::vector<uint8_t> m_tail;  // bytes from a Ctrl-Z on, kept as they were
};

}  // namespace lv::kernel
