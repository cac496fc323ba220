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
        // Each display pixel takes the mask bits of the icon pixel under its corner: the
        // byte and bit of each column's icon pixel are worked out once for every row.
        std::vector<size_t> column_byte(static_cast<size_t>(cx));
        std::vector<uint8_t> column_shift(static_cast<size_t>(cx));
        for (int i = 0; i < cx; ++i) {
            const int sx = i * width / cx;
            column_byte[i] = static_cast<size_t>(sx / 8);
            column_shift[i] = static_cast<uint8_t>(7 - sx % 8);
        }
        std::vector<uint8_t> and_mask(static_cast<size_t>(cx) * cy), xor_mask(static_cast<size_t>(cx) * cy);
        for (int j = 0; j < cy; ++j) {
            const size_t row = ICON_MEM_MASKS + static_cast<size_t>(j * height / cy) * stride;
            for (int i = 0; i < cx; ++i) {
                const size_t at = static_cast<size_t>(j) * cx + i;
                and_mask[at] = (in.u8(row + column_byte[i]) >> column_shift[i]) & 1;
                xor_mask[at] = (in.u8(row + mask + column_byte[i]) >> column_shift[i]) & 1;
            }
        }
        lv::gdi::draw_masks(h, x, y, static_cast<INT16>(cx), static_cast<INT16>(cy), and_mask, xor_mask);
    }
    GlobalUnlock(icon);
    return sound ? TRUE16 : FALSE16;
}
