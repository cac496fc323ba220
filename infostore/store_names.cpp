// The store's names, judged by DOS's own rules for a name.
#include "infostore/store_names.h"

#include "infostore/store_layout.h"
#include "platform/dos/dos_name.h"

namespace lv::infostore {

bool is_entry_name(std::string_view name) { return dos::is_valid_83(name); }

bool is_folder_path(std::string_view path) {
    if (path.size() < 2 || path.size() > FOLDER_PATH_MAX || path[0] < 'A' || path[0] > 'Z' || path[1] != ':')
        return false;
    for (size_t at = 2; at < path.size();) {
        if (path[at] != '\\')
            return false;
        size_t end = path.find('\\', at + 1);
        if (end == std::string_view::npos)
            end = path.size();
        // An empty part is no name, so a trailing or doubled backslash fails here: for "C:\" at is
        // 2, find gives npos, end becomes 3 and the part tested has length 0. The bare "C:" never
        // enters the loop.
        if (!is_entry_name(path.substr(at + 1, end - at - 1)))
            return false;
        at = end;
    }
    return true;
}

}  // namespace lv::infostore
