// libFuzzer target: the input is a DISKINFO.LV. The checker, lookups and every change must end
// without a crash, a hang or a read out of bounds, whatever the bytes; and the quick pass that
// changes rely on must never find sound a file in which the rule-by-rule check finds anything.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "infostore/info_store.h"
#include "infostore/store_check.h"

using namespace lv::infostore;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 64 * 1024)
        return 0;
    MemoryBlockFile file(std::vector<uint8_t>(data, data + size));
    if (quick_check(file.bytes()) && !check_store(file, CheckPass::RuleByRule).clean())
        __builtin_trap();
    (void)check_store(file);
    Record record{};
    (void)search_entry(file, EntryKind::File, "C:\\DOCS", "A.TXT", &record);
    (void)search_entry(file, EntryKind::Folder, "C:", "", &record);
    (void)save_entry(file, EntryKind::File, "C:\\DOCS", "M.TXT", record);
    (void)save_entry(file, EntryKind::Folder, "C:\\NEW", "", record);
    (void)remove_file_entry(file, "C:\\DOCS", "A.TXT");
    (void)copy_folder_entries(file, "C:\\DOCS", "C:\\MOVED", [] {});
    (void)rename_folder_entries(file, "C:\\MOVED", "C:\\R");
    (void)delete_folder_entries(file, "C:\\R");
    (void)repair_store(file);
    return 0;
}
