// Fuzz target: the input is C:\DISKINFO.LV on a FAT diskette in memory, read and changed through
// DOS handles (seeks, short reads at the end of the file, writes that make it longer) rather
// than the in-memory block file. The checker, lookups, changes and the repair must end without
// a crash, a hang or a read out of bounds, and the diskette must mount again afterwards.
#include "infostore/dos_block_file.h"
#include "infostore/info_store.h"
#include "infostore/store_check.h"
#include "platform/dos/block_device.h"
#include "platform/dos/fat_format.h"
#include "platform/dos/fat_volume.h"
#include "platform/dos/int21.h"
#include "platform/dos/pc.h"

#include <cstdint>
#include <cstdlib>

using namespace lv::infostore;
using namespace lv::dos;

namespace {

uint16_t open_store(uint8_t ah, uint16_t mode_or_attributes) {
    static char path[] = "C:\\DISKINFO.LV";
    Regs r;
    r.set_ah(ah);
    if (ah == DOS_OPEN)
        r.set_al(static_cast<uint8_t>(mode_or_attributes));
    else
        r.cx = mode_or_attributes;
    r.ds_dx = path;
    int21(r);
    if (r.carry)
        std::abort();
    return r.ax;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size > 64 * 1024)
        return 0;
    auto device = std::make_shared<MemoryDevice>(std::vector<uint8_t>(160 * 1024, 0));
    if (!format_volume(*device, *diskette_format(160), "FUZZ"))
        std::abort();
    {
        Pc pc;
        pc.add_fixed_disk('C', device);
        ScopedPc use(pc);
        uint16_t handle = open_store(DOS_CREATE, 0);
        Regs w;
        w.set_ah(DOS_WRITE);
        w.bx = handle;
        w.cx = static_cast<uint16_t>(size);
        w.ds_dx = const_cast<uint8_t*>(data);
        int21(w);
        close_dos_handle(static_cast<HFILE>(handle));

        handle = open_store(DOS_OPEN, 2);
        DosBlockFile file(static_cast<HFILE>(handle));
        (void)check_store(file);
        Record record{};
        (void)search_entry(file, EntryKind::File, "C:\\DOCS", "A.TXT", &record);
        (void)save_entry(file, EntryKind::File, "C:\\DOCS", "K.TXT", record);
        (void)save_entry(file, EntryKind::Folder, "C:\\DOCS\\SUB", "", record);
        (void)remove_file_entry(file, "C:\\DOCS", "B.TXT");
        (void)rename_folder_entries(file, "C:\\DOCS", "C:\\PAPERS");
        (void)repair_store(file);
        close_dos_handle(static_cast<HFILE>(handle));
        Regs reset;
        reset.set_ah(DOS_DISK_RESET);
        int21(reset);
    }
    if (!mount_fat(device))
        std::abort();
    return 0;
}
