// Fuzz target: the library's FAT walks and drive probe on disks whose sectors are the fuzzer's bytes.
// Every walk must end without reading past a buffer, whatever the boot sector, FAT and
// directories say.
#include <cstdint>
#include <memory>
#include <vector>

#include "disk/drives.h"
#include "disk/fat_sectors.h"
#include "platform/dos/block_device.h"
#include "platform/dos/pc.h"
#include "tests/support/fuzz_image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> image = lv::test::fuzz_disk_image(data, size);
    image.resize(image.size() + 512);
    lv::dos::Pc pc;
    lv::dos::ScopedPc use(pc);
    auto device = std::make_shared<lv::dos::MemoryDevice>(std::move(image));
    pc.add_fixed_disk('C', device);
    pc.add_diskette_drive('A');
    pc.add_diskette_drive('B');
    pc.insert_diskette('A', std::make_shared<lv::dos::MemoryDevice>(device->bytes()));
    lv::disk::forget_drive_types();
    char text[DRIVE_TEXT_SIZE];
    LVGETIDANDTEXTFORDRIVE(0, text);  // the boot sector as a diskette: format, backup set, label
    std::vector<uint8_t> buffer(FAT_SECTOR_BUFFER_SIZE);
    WORD offset = 0;
    FINDDIRENTRY("C:\\A\\B\\C.TXT", &offset, buffer.data());
    SETFOLDERDATETIME("C:\\A\\B", 0x2821, 0x6000);
    const uint8_t* params = data + 11;
    if (size >= 28) {
        std::vector<uint8_t> copy(params, params + FAT_PARAMS_SIZE);
        for (WORD cluster = 0; cluster < 8; ++cluster)
            LVGETNEXTCLUSTER(2, cluster, copy.data(), buffer.data());
        LVINITIALDIRCLUST("C:\\A\\B", 2, 1, 20, copy.data(), buffer.data());
    }
    return 0;
}
