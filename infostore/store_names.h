#pragma once
// The names the store keys its entries by. A file's entry is keyed by a DOS name in the 8.3
// form, a folder's record by a folder path made of such names; a key that is neither names no
// file or folder a lookup can come from, so the store never adds one and the checker calls one
// damage. Letters of either case are names: paths are stored and compared as callers pass them.
#include <string_view>

namespace lv::infostore {

// Whether `name` is a DOS name: 1 to 8 characters, or those, a dot and 1 to 3 more, none of them
// one that DOS refuses in a name (control characters, blank, " * + , / : ; < = > ? [ \ ] |, so
// no pattern). "." and ".." are not names.
bool is_entry_name(std::string_view name);

// Whether `path` is a folder path: an upper-case drive letter and a colon ("C:", the root),
// then a backslash and an entry name any number of times ("C:\DOCS\SUB"); at most 121
// characters, no trailing backslash, no "." or "..".
bool is_folder_path(std::string_view path);

}  // namespace lv::infostore
