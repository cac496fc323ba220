#pragma once
// The library's picture controls: "blistbox" (a list of pictures with texts, a dotted focus
// line under the caret item and the selected item inverted), "bmenu" (a button showing its
// first item that drops down the others as a picture menu) and "plain" (the invisible pop-up
// that carries a bmenu's menu while the system tracks it).
//
// PICTUREITEM, 10 bytes of fixed local memory, one per item, a doubly linked list in the order
// of addition:
//   0  shared    1 = the picture belongs to the picture cache, 0 = to the item
//   2  picture   bitmap handle
//   4  text      movable global block holding the text and its zero
//   6  next      near pointer, 0 for the last
//   8  previous  near pointer, 0 for the first
// ICONCACHEENTRY, 6 bytes, one per icon id a control has used, singly linked in order of use:
//   0  icon id, 2  picture (owned by the cache), 4  next
//
// Window words of a blistbox (24 bytes) and a bmenu (16 bytes): see the PCW_ constants.
// APPEARANCERECORD (BLM_SETFONT's lParam), 8 bytes: font, size factor, colour (32 bits); a
// zero field keeps the current value.
#include "platform/gdi/gdi_types.h"
#include "platform/win_types.h"

inline constexpr const char* PICTURE_LIST_CLASS = "blistbox";
inline constexpr const char* PICTURE_MENU_CLASS = "bmenu";
inline constexpr const char* PLAIN_MENU_CLASS = "plain";

inline constexpr WORD PICTUREITEM_SIZE = 10;
inline constexpr WORD PI_SHARED = 0;
inline constexpr WORD PI_PICTURE = 2;
inline constexpr WORD PI_TEXT = 4;
inline constexpr WORD PI_NEXT = 6;
inline constexpr WORD PI_PREVIOUS = 8;

inline constexpr WORD ICONCACHEENTRY_SIZE = 6;
inline constexpr WORD ICE_ID = 0;
inline constexpr WORD ICE_PICTURE = 2;
inline constexpr WORD ICE_NEXT = 4;

inline constexpr WORD APPEARANCERECORD_SIZE = 8;
inline constexpr WORD AR_FONT = 0;
inline constexpr WORD AR_FACTOR = 2;
inline constexpr WORD AR_COLOUR = 4;

// Window word byte indexes.
inline constexpr INT16 PCW_FIRST = 0;
inline constexpr INT16 PCW_CACHE = 2;
inline constexpr INT16 PCW_ITEM_HEIGHT = 4;
inline constexpr INT16 PCW_FONT = 6;
inline constexpr INT16 PCW_FACTOR = 8;
inline constexpr INT16 PCW_COLOUR = 10;  // 32 bits
inline constexpr INT16 PCW_TOP = 14;     // blistbox
inline constexpr INT16 PCW_CARET = 16;
inline constexpr INT16 PCW_SELECTED = 18;
inline constexpr INT16 PCW_CARET_OFFSET = 20;
inline constexpr INT16 PCW_CARET_BITMAP = 22;
inline constexpr INT16 PCW_PICKED = 14;  // bmenu
inline constexpr INT16 PICTURE_LIST_EXTRA = 24;
inline constexpr INT16 PICTURE_MENU_EXTRA = 16;
inline constexpr INT16 PLAIN_MENU_EXTRA = 2;

// Only controls with these child ids are lists; every other id makes a menu.
inline constexpr WORD FIRST_LIST_ID = 912;
inline constexpr WORD LAST_LIST_ID = 914;

// Private messages (WM_USER + 3 to 15) and notifications (high word of WM_COMMAND's lParam).
inline constexpr WORD BLM_SETFONT = 1027;
inline constexpr WORD BLM_ADDITEMBYID = 1028;
inline constexpr WORD BLM_ADDITEMBYHANDLE = 1029;
inline constexpr WORD BLN_SELCHANGE = 1030;
inline constexpr WORD BLN_CHOOSE = 1031;
inline constexpr WORD BLM_RESETCONTENT = 1032;
inline constexpr WORD BLM_REDRAW = 1033;
inline constexpr WORD BLM_GETTEXT = 1034;
inline constexpr WORD BLM_GETSELECTION = 1035;
inline constexpr WORD BLM_DELETEITEM = 1036;
inline constexpr WORD BLM_GETPICKED = 1037;
inline constexpr WORD BLN_MENUPICK = 1038;
inline constexpr WORD BLM_GETPATH = 1039;

inline constexpr LRESULT BLM_FAILED = -2;  // an item could not be added; a drop-down failed

extern "C" {
// Registers the three classes with the library's instance on the first call; every later call
// answers 1 at once. 0 when a class failed to register on that first attempt.
WORD LVDLGREGISTERCLASS(void);
LRESULT LVLISTBOXPROC(HWND hwnd, WORD message, WPARAM wParam, LPARAM lParam);
LRESULT LVDLGMENUPROC(HWND hwnd, WORD message, WPARAM wParam, LPARAM lParam);
// Keeps the id of the last WM_COMMAND in window word 0; everything goes on to DefWindowProc.
LRESULT LVPLAINMENUPROC(HWND hwnd, WORD message, WPARAM wParam, LPARAM lParam);
}

namespace lv::controls {

// Forgets that the classes were registered (a fresh session); tests.
void forget_picture_classes();

}  // namespace lv::controls
