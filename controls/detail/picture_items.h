#pragma once
// Inside the picture controls: the item and cache records in local memory and the routines
// that blistbox and bmenu share (creation, adding, emptying, texts).
#include "controls/picture_controls.h"

namespace lv::controls::detail {

WORD record_word(NEARPTR record, WORD size, WORD offset);
void set_record_word(NEARPTR record, WORD size, WORD offset, WORD value);
inline WORD item_word(NEARPTR item, WORD offset) { return record_word(item, PICTUREITEM_SIZE, offset); }
inline void set_item_word(NEARPTR item, WORD offset, WORD value) {
    set_record_word(item, PICTUREITEM_SIZE, offset, value);
}
inline NEARPTR next_item(NEARPTR item) { return item ? item_word(item, PI_NEXT) : 0; }
inline NEARPTR previous_item(NEARPTR item) { return item ? item_word(item, PI_PREVIOUS) : 0; }

// True for the child ids 912 to 914, whatever the class.
bool is_list_control(HWND hwnd);
// The item at `index` (0 when there is none), the item count, an item's index.
NEARPTR item_at(HWND hwnd, WORD index);
WORD item_count(HWND hwnd);
WORD index_of(HWND hwnd, NEARPTR item);
HBITMAP item_picture(NEARPTR item);
// Copies the item's text into `out` (which must hold it).
void copy_item_text(NEARPTR item, char* out);
WORD item_height(HWND hwnd);
COLORREF background_colour(HWND hwnd);

// WM_CREATE: defaults, row-rounded height, a parent grown to hold the control.
void initialise_control(HWND hwnd);
// Recomputes the row height from the font and the size factor.
void update_item_height(HWND hwnd);
// BLM_ADDITEMBYID (by_id) and BLM_ADDITEMBYHANDLE; 0 added, BLM_FAILED failed.
LRESULT add_item(HWND hwnd, bool by_id, WORD icon, const char* text);
// BLM_RESETCONTENT and WM_DESTROY.
void reset_content(HWND hwnd);
// BLM_GETTEXT: the index, or -1 with "" in `out` when there is no such item.
LRESULT get_item_text(HWND hwnd, WORD index, char* out);

}  // namespace lv::controls::detail
