// Fuzz target: the library's FAT walks on a fixed disk whose sectors are the fuzzer's bytes.
// Every walk must end without reading past a buffer, whatever the boot sector, FAT and
// directories say.
#include <cstdint>
#include <memory>
#include <vector>

#include "disk/drives.h"
#include "disk/fat_sectors.h"
#include "platform/dos/block_device.h"
#include "platform/dos/pc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<uint8_t> image(data, data + size);
    image.resize((image.size() + 511) / 512 * 512 + 512);
    lv::dos::Pc pc;
    lv::dos::ScopedPc use(pc);
    pc.add_fixed_disk('C', std::make_shared<lv::dos::MemoryDevice>(std::move(image)));
    lv::disk::forget_drive_types();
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
