#pragma once
// The wait box: a popup that a long operation opens with a total amount of work, feeds with
// the amounts done and closes at the end. Its progress picture (icon 101) is revealed from its
// centre outwards as the work gets done. The full form (a title and a total above 1) has a
// caption, a text line and a Stop button that every feed polls for; the small form is the
// picture alone and never stops. A box handle of 0 is accepted everywhere and means no box.
//
// Window words of an "LvWait" box (8 bytes): see the WW_ constants. Window longs of its
// "LvIcon" progress child (8 bytes): the total at 0, the amount done at 4 (32-bit signed).
#include "core/resource_ids.h"
#include "platform/win_types.h"

// The two window classes, named by strings STR_WAIT_CLASS and STR_ICON_CLASS, are registered
// at the library's start-up with WAIT_CLASS_EXTRA bytes of window words or longs each.
inline constexpr WORD WAIT_CLASS_EXTRA = 8;

inline constexpr INT16 WW_PROGRESS = 0;
inline constexpr INT16 WW_TEXT = 2;
inline constexpr INT16 WW_STOP = 4;
inline constexpr INT16 WW_STOPPED = 6;
inline constexpr INT16 WL_TOTAL = 0;
inline constexpr INT16 WL_DONE = 4;

inline constexpr INT16 WAIT_PROGRESS_ID = 1;
inline constexpr INT16 WAIT_TEXT_ID = 2;
inline constexpr INT16 WAIT_STOP_ID = 3;
inline constexpr const char* WAIT_STOP_TEXT = "Stop";
inline constexpr const char* WAIT_CANCELED_TEXT = "Canceled ...";
inline constexpr int WAIT_CLASS_NAME_MAX = 16;

extern "C" {
// Opens a wait box owned by `owner` at the top-left of `anchor`'s client area (anchor 0 or the
// owner) or window, moved right by the icon width and down by a box's height + 1 for every wait
// box already there. Shown without taking the focus. 0 when it cannot be made.
HWND LVBEGINWAIT(HWND owner, HWND anchor, LONG total, const char* title);
// Sets the text line (text not null), adds `amount` to the progress and polls the task's queue
// for a press on Stop. 1 = stop the operation (then and on every later call), 0 = go on.
WORD LVADDWAITAMOUNT(HWND box, LONG amount, const char* text);
// Draws the whole picture once more (if any amount was added) and destroys the box.
void LVENDWAIT(HWND box);
// The progress child's window procedure: paints icon 101 once any amount is done.
LRESULT LVICONPROC(HWND hwnd, WORD message, WPARAM wParam, LPARAM lParam);
}

// The reveal half-width for `done` of `total`: 0 at none, CXICON / 2 at all of it.
INT16 reveal_half_width(LONG done, LONG total);
