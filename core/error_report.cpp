// The out-of-memory box and checked local allocation. They need no string resources, so
// code that only allocates does not pull in the text machinery.
#include "core/error_report.h"

#include "platform/kernel/local_heap.h"

extern "C" void LVOUTOFMEMORYMESSAGE(HWND owner) {
    MessageBox(owner, OUT_OF_MEMORY_TEXT, nullptr, OUT_OF_MEMORY_STYLE);
}

HLOCAL LOCALALLOCCHECKED(WORD flags, WORD size) {
    HLOCAL block = LocalAlloc(flags, size);
    if (block == 0)
        LVOUTOFMEMORYMESSAGE(0);
    return block;
}
