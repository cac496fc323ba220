// The DOS 3 drive parameter block that INT 21h 32h hands out.
#include "platform/byte_io.h"
#include "platform/dos/pc_state.h"

namespace lv::dos {

void fill_drive_parameters(Pc&, uint8_t drive, std::span<uint8_t> dpb) {
    ByteWriter w(dpb);
    w.u8(0, drive);
    w.u8(1, drive);
}

}  // namespace lv::dos
