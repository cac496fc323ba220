#include <span>
#include <vector>

#include "platform/byte_io.h"
#include "platform/kernel/global_memory.h"
#include "platform/ne_layout.h"
#include "platform/user/paint.h"
#include "platform/user/system_metrics.h"

// The in-memory icon (ne_layout.h's ICON_MEM_*): its header words, then the AND mask and the
// XOR mask, rows top first, most significant bit leftmost.
BOOL DrawIcon(HDC h, INT16 x, INT16 y, HICON icon) {
    using namespace lv::ne;
    if (!lv::gdi::is_dc(h) || !icon)
        return FALSE16;
    DWORD size = GlobalSize(icon);
    const char* data = GlobalLock(icon);
    if (!data)
        return FALSE16;
    lv::ByteReader in(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(data), size));
    int width = in.u16le(ICON_MEM_WIDTH), height = in.u16le(ICON_MEM_HEIGHT), stride = in.u16le(ICON_MEM_ROW_BYTES);
    size_t mask = static_cast<size_t>(stride) * height;
    bool sound = in.ok() && width > 0 && height > 0 && stride * 8 >= width && ICON_MEM_MASKS + 2 * mask <= size;
    if (sound) {
        int cx = GetSystemMetrics(SM_CXICON), cy = GetSystemMetrics(SM_CYICON);
        auto bit = [&](size_t base, int sx, int sy) {
            return static_cast<uint8_t>((in.u8(base + static_cast<size_t>(sy) * stride + sx / 8) >> (7 - sx % 8)) & 1);
        };
        // Each display pixel takes the mask bits of the icon pixel under its corner.
        std::vector<uint8_t> and_mask, xor_mask;
        and_mask.reserve(static_cast<size_t>(cx) * cy);
        xor_mask.reserve(static_cast<size_t>(cx) * cy);
        for (int j = 0; j < cy; ++j)
            for (int i = 0; i < cx; ++i) {
                int sx = i * width / cx, sy = j * height / cy;
                and_mask.push_back(bit(ICON_MEM_MASKS, sx, sy));
                xor_mask.push_back(bit(ICON_MEM_MASKS + mask, sx, sy));
            }
        lv::gdi::draw_masks(h, x, y, static_cast<INT16>(cx), static_cast<INT16>(cy), and_mask, xor_mask);
    }
    GlobalUnlock(icon);
    return sound ? TRUE16 : FALSE16;
}
