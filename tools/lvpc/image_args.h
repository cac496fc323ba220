#pragma once
// The conventions the lvpc disk commands share, after mtools: `-i IMAGE` names a disk image,
// an argument starting with "::" ("::\DOCS\A.TXT" or "::/DOCS/A.TXT") is a path on that image,
// and any other path is a host file. The image is served as drive C: of a fresh simulated PC,
// so every command works through the same INT 21h services as the programs do.
#include "platform/dos/pc.h"

#include <cstdint>
#include <functional>
#include <initializer_list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace lv::lvpc {

struct CommandLine {
    std::string image;                          // from -i / --image
    std::vector<std::string> args;              // everything else, in order
    std::set<std::string> flags;                // e.g. "-s", "--clear"
    std::map<std::string, std::string> values;  // e.g. "--size" -> "1440"
    bool help = false;
    std::string error;  // set when the command line cannot be read
};

// Reads `argv`: -i/--image take a value, so do the names in `valued` ("--size"); the names in
// `flags` stand alone; "+r"-style arguments and "::" paths are plain arguments, and so are the
// names in `plain`, although they start with '-' ("-r" for attrib). --help always asks for the
// usage; -h does too unless `plain` names it.
CommandLine parse_command_line(const std::vector<std::string>& argv, std::initializer_list<const char*> valued = {},
                               std::initializer_list<const char*> flags = {},
                               std::initializer_list<const char*> plain = {});

// Whether an argument names a path on the image.
bool on_image(const std::string& arg);
// "::\A\B" or "::/A/B" as the DOS path "C:\A\B" ("::" alone is "C:\").
std::string image_dos_path(const std::string& arg);
// The first component of an image path ("::\DOCS\CON.TXT") that DOS would take for a
// character device rather than a file or folder on the image; empty when there is none.
std::string device_in_image_path(const std::string& arg);
// `lvpc run --keys` text as keys: "\r" Enter, "\e" Esc, "\b" Backspace, "\t" the next
// diskette, a backslash before any other character that character.
std::string unescape_keys(const std::string& keys);

// What the commands reach an image file through: the file itself, unless a test puts a device
// of its own in between (one that cuts the writes off after the n-th, say); an empty function
// takes it away again.
using ImageDeviceWrap =
    std::function<std::shared_ptr<lv::dos::BlockDevice>(std::shared_ptr<lv::dos::BlockDevice> image_file)>;
void set_image_device_wrap(ImageDeviceWrap wrap);

// A disk image mounted as drive C: of its own PC, current for the object's lifetime.
class ImageDrive {
public:
    enum class Mode { ReadOnly, ReadWrite };
    // Null, with `error` set, when the image is missing, unreadable or not a FAT volume.
    static std::unique_ptr<ImageDrive> open(const std::string& image, Mode mode, std::string& error);
    lv::dos::Pc& pc() { return m_pc; }
    // The letter DOS would give the disk: A for an image of a diskette's size, C otherwise.
    // (Every command serves the image as C:, and says the letter of its kind.)
    char letter() const { return m_letter; }

private:
    ImageDrive() = default;
    char m_letter = 'C';
    lv::dos::Pc m_pc;
    std::unique_ptr<lv::dos::ScopedPc> m_scope;
};

// "1999-12-31 23:58" for a packed date and time.
std::string format_dos_datetime(uint16_t date, uint16_t time);
// Attribute letters in fixed columns, as mattrib shows them: "A  HR" etc.
std::string format_attributes(uint8_t attributes);
// `text` with the C: the commands serve the image under said as `letter` ("C:\\A" -> "A:\\A").
std::string as_drive(const std::string& text, char letter);
// The volume label of the image in DOS's form (up to 11 characters, no dot), empty for none.
std::string volume_label(ImageDrive& drive);
// A volume label as typed, upper-cased and checked against what a label holds (label_name:
// at most 11 characters, no blank first, none of * ? . , ; : / \ " + = < > [ ] |, no control
// characters and nothing beyond ASCII); when refused, `problem` gets the reason in words.
bool label_from_text(const std::string& text, std::string& label, std::string* problem = nullptr);

// A number given as decimal digits alone (no sign, blank or prefix), or nullopt; one too large
// for 64 bits comes back as UINT64_MAX, so that a range check refuses it (never cut to fit).
std::optional<uint64_t> decimal_from_text(const std::string& text);

// The text for a DOS error number, as the commands print it ("file not found").
std::string dos_error_text(uint16_t code);
// The first character of a DOS path (C:\...) that no DOS name may hold, as words
// ("'\"' cannot be in a DOS name"); empty when every name of the path is good.
std::string bad_character(const std::string& dos_path);
// Words for a failed making of a file or folder at `dos_path` with DOS error `code`: what is
// in the way ("already exists", "the root folder is full", a bad character), or the error's text.
std::string creation_problem(const std::string& dos_path, uint16_t code);
// Whether a creation problem is a full root folder, after which nothing more fits there.
bool root_is_full(const std::string& problem);

// Prints "lvpc COMMAND: message" to stderr and returns EXIT_FAILED.
int fail(const char* command, const std::string& message);
// Prints the command's usage to stderr (an error) or stdout (--help) and returns 2 or 0.
int usage(const char* command, const char* text, bool asked);

// One-call INT 21h helpers on the current PC (set carry on failure, return AX).
struct DosAnswer {
    bool ok;
    uint16_t ax;
};
DosAnswer dos_open(const std::string& path, uint8_t mode);
DosAnswer dos_create(const std::string& path, uint16_t attributes);
DosAnswer dos_close(uint16_t handle);
DosAnswer dos_read(uint16_t handle, void* buffer, uint16_t count);
DosAnswer dos_write(uint16_t handle, const void* buffer, uint16_t count);
DosAnswer dos_simple(uint8_t ah, const std::string& path, uint8_t al = 0, uint16_t cx = 0);
DosAnswer dos_get_datetime(uint16_t handle, uint16_t& time, uint16_t& date);
DosAnswer dos_set_datetime(uint16_t handle, uint16_t time, uint16_t date);

struct FoundEntry {
    std::string name;
    uint8_t attributes;
    uint16_t time, date;
    uint32_t size;
};
// Every entry that find first/next return for `pattern` and `mask`; empty, with `*error` set to
// the DOS error, when the first search fails (no match, or the folder is not there).
std::vector<FoundEntry> dos_find_all(const std::string& pattern, uint16_t mask, uint16_t* error = nullptr);

}  // namespace lv::lvpc
