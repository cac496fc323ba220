#pragma once
// DOS file names: the canonical 8.3 form ("NAME.EXT", upper case, no dot when the extension
// is empty), the 11-byte blank-padded form stored in directory entries and search states,
// and the wildcard match of find first/next.
#include <array>
#include <optional>
#include <string>
#include <string_view>

namespace lv::dos {

using FcbName = std::array<char, 11>;

enum class Wildcards { Refuse, Allow };

// The canonical form of one path component as a program typed it: letters upper-cased, the
// name cut to 8 and the extension to 3 characters (as DOS cuts them). Empty when the component
// is empty, has a forbidden character (control characters, blank, " * + , / : ; < = > ? [ \ ] |,
// wildcards unless allowed) or more than one dot. "." and ".." are not names: callers treat them.
std::optional<std::string> canonical_name(std::string_view component, Wildcards wildcards = Wildcards::Refuse);

// The 11-byte directory form of a canonical name; a '*' in a pattern fills its field with '?'.
FcbName to_fcb_name(std::string_view canonical);
// The canonical form of an 11-byte directory name (blanks dropped, dot only before an extension).
std::string from_fcb_name(const FcbName& fcb);
// Whether a stored 11-byte name matches an 11-byte pattern in which '?' matches any character.
bool fcb_match(const FcbName& pattern, const FcbName& name);
// Whether a name is a whole 8.3 name exactly as it stands: what canonical_name accepts, with
// nothing to cut (at most 8 characters, or those, one dot and 1 to 3 more). Either case passes,
// so host folders show only such files and the store keys entries only by such names.
bool is_valid_83(std::string_view name);

// Whether a volume label may hold the byte `c`: not a control character, none of
// " * + , . / : ; < = > ? [ \ ] |, and below 80h (what those bytes show depends on a code page,
// and fsck.fat refuses them). A blank may stand anywhere but first.
bool label_character(unsigned char c);
// The 11-byte directory form of a volume label (blank-padded; callers upper-case it first), or
// nullopt when it cannot be one: empty, longer than 11, a blank first, or a byte no label holds.
std::optional<FcbName> label_name(std::string_view label);

// The character device that a canonical name stands for in every folder, whatever its
// extension: "CON", "AUX" (also COM1), "PRN" (also LPT1) or "NUL"; empty for a file name.
std::string_view device_of_name(std::string_view canonical);

}  // namespace lv::dos
