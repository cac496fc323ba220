#pragma once
// The FAT12/FAT16 file system driver on a block device.
#include "platform/dos/block_device.h"
#include "platform/dos/volume.h"

namespace lv::dos {

// Mounts the volume on `device`: reads and checks its boot sector and loads its FAT. Fails
// with NotDosDisk when the boot sector cannot describe a FAT12/FAT16 volume on this device,
// and with the device's error when it cannot be read.
Result<std::shared_ptr<Volume>> mount_fat(std::shared_ptr<BlockDevice> device);

}  // namespace lv::dos
