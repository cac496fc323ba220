#pragma once
// Client registration and the library's start-up: the registry of client windows (CLIENTENTRY
// records in the local heap, in registration order), the first-registration steps, the
// registered window messages, the window classes of the wait box, and the end of the session.
#include <vector>

#include "core/resource_ids.h"
#include "platform/win_types.h"

// CLIENTENTRY: 6 bytes of fixed local memory.
inline constexpr WORD CLIENT_ENTRY_SIZE = 6;
inline constexpr WORD CE_NUMBER = 0;  // application number (0 FILE, 1 TEXT)
inline constexpr WORD CE_WINDOW = 2;  // the client's main window
inline constexpr WORD CE_NEXT = 4;    // next entry, 0 at the end

inline constexpr WORD END_SESSION_STYLE = 0x1031;  // MB_SYSTEMMODAL | MB_ICONEXCLAMATION | MB_OKCANCEL

extern "C" {
// Registers `window` as the main window of client `number`. The first registration (no client
// registered at entry) first sets up the library: icon resource handler, logo box, options,
// messages, key table, classes. Every registration loads the client's command list and menu
// layout and builds its menu bar; then the keystroke hook is installed if needed, the client
// is appended to the list, and the application list is read (first registration) or added to
// the client's menu. The first registration posts WM_USER with the logo box to `window`, even
// when it failed. Returns 1 registered, 0 failed (no entry made).
WORD LVREGISTERWINDOW(WORD number, HWND window);
// Removes the first entry of `window`; the last one removes the keystroke hook and deletes the
// menu pictures of the application list. Returns 1 removed, 0 when it was not registered.
WORD LVUNREGISTERWINDOW(HWND window);
// Asks whether the session may end (message 17001, system-modal, OK/Cancel), then asks every
// shown, non-pop-up or minimised top-level window with WM_QUERYENDSESSION; when none refuses,
// tells them WM_ENDSESSION and ends Windows with FatalExit(0). Returns 0 when the user or a
// window refused; after FatalExit (which here records the end and returns) it returns 1 and
// the caller must go no further.
WORD LVQUIT(HWND owner);
// EnumWindows callback of LVQUIT: `packed` holds the message number in its high word and the
// wParam in its low word. Windows that are neither minimised nor visible non-pop-ups are
// skipped with 1; the others answer SendMessage(window, message, wParam, 0), except that
// WM_ENDSESSION always answers 1 so that every window hears it.
BOOL LVSENDMESSAGE(HWND window, LPARAM packed);
}

namespace lv::core {

struct ClientEntry {
    WORD number;
    HWND window;
};
// The registered clients in registration order.
std::vector<ClientEntry> registered_clients();
// How many times the first-registration steps have run (tests).
int first_registration_count();
// The logo box handle of the last first registration (0 when it could not be made).
HWND last_logo_box();
// Forgets the client list and the counters without freeing (the heaps were reset); tests.
void forget_registrations();

}  // namespace lv::core
