#include "platform/dos/fat_volume.h"

namespace lv::dos {

Result<std::shared_ptr<Volume>> mount_fat(std::shared_ptr<BlockDevice>) { return Error(DosError::NotDosDisk); }

}  // namespace lv::dos
