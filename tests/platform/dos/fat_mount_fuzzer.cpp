// Fuzz target: any bytes as a disk image. Mounting, listing every folder, reading every file
// and writing one must fail cleanly or work, never crash, hang or read out of bounds.
#include "platform/dos/fat_volume.h"
#include "tests/support/fuzz_image.h"

#include <cstddef>
#include <cstdint>
#include <functional>

using namespace lv::dos;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto volume = mount_fat(std::make_shared<MemoryDevice>(lv::test::fuzz_disk_image(data, size)));
    if (!volume)
        return 0;
    std::function<void(const VolumePath&, int)> walk = [&](const VolumePath& folder, int depth) {
        auto key = (*volume)->folder_key(folder);
        if (!key || depth > 3)
            return;
        uint16_t index = 0;
        for (int n = 0; n < 256; ++n, ++index) {
            auto entry = (*volume)->entry_at(*key, index);
            if (!entry || !*entry || index == 0xFFFF)
                return;
            VolumePath path = folder;
            path.push_back((*entry)->name);
            if ((*entry)->name == "." || (*entry)->name == "..")
                continue;
            if ((*entry)->attributes & ATTR_DIRECTORY) {
                walk(path, depth + 1);
            } else if (auto file = (*volume)->open(path, Access::Read)) {
                std::vector<uint8_t> buffer(4096);
                (void)(*file)->read(0, buffer);
            }
        }
    };
    walk({}, 0);
    if (auto file = (*volume)->create({"FUZZ.TXT"}, 0)) {
        std::vector<uint8_t> text(3000, 'z');
        (void)(*file)->write(100, text);
        (void)(*file)->commit();
    }
    return 0;
}
