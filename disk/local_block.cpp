/*
 * Holds one local-heap handle for its lifetime: the constructor sets pointer and size after a
 * successful allocation, the destructor frees a nonzero handle.
 */
#include "disk/local_block.h"

#include "core/error_report.h"
#include "platform/kernel/local_heap.h"

namespace lv::disk {

LocalBlock::LocalBlock(WORD bytes) {
    if (bytes == 0)
        return;
    m_handle = LOCALALLOCCHECKED(LMEM_ZEROINIT, bytes);
    if (m_handle != 0) {
        m_data = static_cast<BYTE*>(lv::kernel::local_ptr(m_handle));
        m_size = bytes;
    }
}

LocalBlock::~LocalBlock() {
    if (m_handle != 0)
        LocalFree(m_handle);
}

}  // namespace lv::disk
