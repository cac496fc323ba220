/*
 * Keeps the client windows as a linked list of small local-heap records, with head, tail and the
 * other start-up state in one static object. Registering on an empty list runs the one-time set-up
 * first, then builds the client's menu, and only then allocates and links its record.
 * Unregistering unlinks the record and, when the list runs empty, takes away the keyboard hook and
 * the menu pictures. An empty list is the sole test for set-up, so a client that comes after the
 * others have left starts it anew. Ending the session is a separate path that sends two messages
 * in turn through one window callback.
 */
#include "core/startup/registration.h"

#include <array>
#include <cstring>

#include "controls/icons.h"
#include "controls/wait_box.h"
#include "core/config/resource_config.h"
#include "core/error_report.h"
#include "core/library_instance.h"
#include "core/message_index.h"
#include "core/texts.h"
#include "keyboard/app_records.h"
#include "keyboard/key_lists.h"
#include "keyboard/key_table.h"
#include "keyboard/menus.h"
#include "keyboard/translate.h"
#include "platform/byte_io.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/local_heap.h"
#include "platform/kernel/module.h"
#include "platform/kernel/resource.h"
#include "platform/user/message_box.h"
#include "platform/user/message_queue.h"
#include "platform/user/window.h"
#include "print/logo.h"

namespace {

// The part of the library's global state that registration keeps.
struct Globals {
    NEARPTR client_head = 0;
    NEARPTR client_tail = 0;
    NEARPTR message_table = 0;  // five 16-bit message numbers in local memory
    int first_registrations = 0;
    HWND logo = 0;
};

Globals& g() {
    static Globals s;
    return s;
}

// The handle is resolved again on each access, so no raw address is kept between calls. When it
// resolves to null the span has length 0, not six bytes at address 0.
lv::ByteWriter entry_writer(NEARPTR entry) {
    auto* p = static_cast<uint8_t*>(lv::kernel::local_ptr(entry));
    return lv::ByteWriter(std::span<uint8_t>(p, p ? CLIENT_ENTRY_SIZE : 0));
}

lv::ByteReader entry_reader(NEARPTR entry) {
    const auto* p = static_cast<const uint8_t*>(lv::kernel::local_ptr(entry));
    return lv::ByteReader(std::span<const uint8_t>(p, p ? CLIENT_ENTRY_SIZE : 0));
}

WORD entry_word(NEARPTR entry, WORD offset) { return entry_reader(entry).u16le(offset); }

void set_entry_word(NEARPTR entry, WORD offset, WORD value) { entry_writer(entry).u16le(offset, value); }

// Step a: the client's icon handler serves the library's icons too.
void share_icon_handler(HWND window) {
    HINSTANCE client = GetWindowWord(window, GWW_HINSTANCE);
    // SetResourceHandler returns the handler it replaces, so the client's current one is read by
    // putting null in its place. The next call must put it back, or the client would be left
    // without its own icon handler.
    FARPROC handler = SetResourceHandler(client, RT_ICON, nullptr);
    SetResourceHandler(client, RT_ICON, handler);
    SetResourceHandler(lv_library_instance(), RT_ICON, handler);
}

// Step d: the five registered messages, into a fresh 10-byte table.
void register_messages() {
    auto& s = g();
    if (s.message_table)
        LocalFree(s.message_table);  // a repeated first registration replaces the old table
    s.message_table = LOCALALLOCCHECKED(LMEM_ZEROINIT, 2 * LORVANE_MESSAGE_COUNT);
    // Stays all zeros when the table cannot be allocated. The numbers are handed on below in
    // either case, so values from an earlier set-up do not linger.
    std::array<WORD, LORVANE_MESSAGE_COUNT> numbers{};
    if (s.message_table) {
        auto* p = static_cast<uint8_t*>(lv::kernel::local_ptr(s.message_table));
        lv::ByteWriter table(std::span<uint8_t>(p, 2 * LORVANE_MESSAGE_COUNT));
        for (int i = 0; i < LORVANE_MESSAGE_COUNT; ++i) {
            char name[LOAD_STRING_MAX + 1];
            LVLOADSTRING(static_cast<WORD>(STR_MESSAGE_NAME_FIRST + i), name, LOAD_STRING_MAX);
            numbers[static_cast<size_t>(i)] = RegisterWindowMessage(name);
            // Message i lies at byte 2 * i: the first at 0, the fifth (i = 4) at 8, which fills
            // the 10 bytes exactly.
            table.u16le(static_cast<size_t>(2 * i), numbers[static_cast<size_t>(i)]);
        }
    }
    lv::core::set_lorvane_messages(numbers);
}

// Step f: the wait box's classes; a class that is still registered is left as it is.
void register_classes() {
    HINSTANCE library = lv_library_instance();
    char wait_name[LOAD_STRING_MAX + 1], icon_name[LOAD_STRING_MAX + 1];
    LVLOADSTRING(STR_WAIT_CLASS, wait_name, LOAD_STRING_MAX);
    LVLOADSTRING(STR_ICON_CLASS, icon_name, LOAD_STRING_MAX);
    WNDCLASS wc;
    wc.style = 0;
    wc.cbWndExtra = WAIT_CLASS_EXTRA;
    wc.hInstance = library;
    wc.hbrBackground = GetStockObject(WHITE_BRUSH);
    wc.lpfnWndProc = DefWindowProc;
    wc.lpszClassName = wait_name;
    RegisterClass(&wc);
    // Only the procedure and the name change for the second class. It shares the style, brush,
    // instance and extra window bytes set above.
    wc.lpfnWndProc = LVICONPROC;
    wc.lpszClassName = icon_name;
    RegisterClass(&wc);
}

// Handed to the keyboard code as a function, not as a list, so each call walks the registry as it
// stands at that moment.
std::vector<lv::keyboard::ClientWindow> client_windows() {
    std::vector<lv::keyboard::ClientWindow> out;
    for (auto& c : lv::core::registered_clients())
        out.push_back({c.number, c.window});
    return out;
}

}  // namespace

extern "C" WORD LVREGISTERWINDOW(WORD number, HWND window) {
    auto& s = g();
    // Read once, before anything is linked: by the time the later steps ask, this client's own
    // entry may already have made the list non-empty.
    bool first = s.client_head == 0;
    HWND logo = 0;
    lv::keyboard::set_client_source(client_windows);
    if (first) {
        ++s.first_registrations;
        share_icon_handler(window);
        logo = OPENLOGOBOX(number);
        s.logo = logo;
        LVACCESSLIBRARYOPTIONS(0);
        register_messages();
        LVACCESSDEFAULTKEYTABLE(0);
        register_classes();
    }
    WORD result = 0;
    // The chain stops at the first step that fails, leaving no hook change and no entry. A first
    // registration that fails here has already run the set-up; as the list is still empty, the
    // next call runs it again.
    if (LOADCOMMANDLIST(number) && LOADMENULAYOUT(number) && LVBUILDMENU(number, window)) {
        lv::keyboard::install_keyboard_hook();
        NEARPTR entry = LOCALALLOCCHECKED(LMEM_FIXED, CLIENT_ENTRY_SIZE);
        if (entry) {
            // LMEM_FIXED memory is not cleared, so all three fields are written before the entry
            // is linked. A stray CE_NEXT would send every walk of the list past its end.
            set_entry_word(entry, CE_NUMBER, number);
            set_entry_word(entry, CE_WINDOW, window);
            set_entry_word(entry, CE_NEXT, 0);
            // With A registered and B arriving, B goes into A's CE_NEXT and becomes the tail while
            // the head stays A. On an empty list the entry becomes both head and tail.
            if (s.client_tail)
                set_entry_word(s.client_tail, CE_NEXT, entry);
            else
                s.client_head = entry;
            s.client_tail = entry;
            // The entry is linked by now, so a call to client_windows from these steps includes
            // the new window.
            if (first) {
                LOADKINDTABLE();
                LVACCESSMACROSAPPLICATIONS(number, window, 0, 0, 0);
            } else {
                // The application list is already in memory for later clients, so its entries are
                // only added to this window's menu, one by one.
                for (NEARPTR p = lv::keyboard::application_list_head(); p;
                     p = lv::keyboard::read_key_list_entry(p).next)
                    ADDMENUENTRY(0, number, window, p);
            }
            result = 1;
        } else if (!s.client_head) {
            // No entry, and no client to remove the hook later: take it away again.
            lv::keyboard::remove_keyboard_hook();
        }
    }
    // Posted, not sent: the message waits in the queue until the window's thread fetches it, after
    // registration has returned.
    if (first && logo)
        PostMessage(window, WM_USER, logo, 0);
    return result;
}

extern "C" WORD LVUNREGISTERWINDOW(HWND window) {
    auto& s = g();
    // Trails one entry behind the search. It is still 0 when the match is the head, and both link
    // repairs below depend on that.
    NEARPTR previous = 0;
    NEARPTR entry = s.client_head;
    while (entry && entry_word(entry, CE_WINDOW) != window) {
        previous = entry;
        entry = entry_word(entry, CE_NEXT);
    }
    if (!entry)
        return 0;
    NEARPTR next = entry_word(entry, CE_NEXT);
    if (previous)
        set_entry_word(previous, CE_NEXT, next);
    else
        s.client_head = next;
    // Removing C from A, B, C sets B's CE_NEXT to 0 and makes B the tail. Removing a lone A leaves
    // head and tail both 0, ready for a new first registration.
    if (s.client_tail == entry)
        s.client_tail = previous;
    if (!s.client_head) {
        lv::keyboard::remove_keyboard_hook();
        for (NEARPTR p = lv::keyboard::application_list_head(); p;) {
            auto e = lv::keyboard::read_key_list_entry(p);
            if (e.picture) {
                DeleteObject(e.picture);
                // The zero is written back because the application list outlives its clients: a
                // later walk must not find, or delete again, a picture handle that is gone.
                e.picture = 0;
                lv::keyboard::write_key_list_entry(p, e);
            }
            p = e.next;
        }
    }
    // Freed last, since the link, the tail test and the unlinking all need the entry.
    LocalFree(entry);
    return 1;
}

extern "C" BOOL LVSENDMESSAGE(HWND window, LPARAM packed) {
    DWORD style = static_cast<DWORD>(GetWindowLong(window, GWL_STYLE));
    if (IsIconic(window) || ((style & WS_VISIBLE) && !(style & WS_POPUP))) {
        auto value = static_cast<uint32_t>(packed);
        LRESULT answer = SendMessage(window, HIWORD(value), LOWORD(value), 0);
        // WM_ENDSESSION answers nothing (0 by custom): taking that 0 as "stop" would leave
        // every later window untold that the session ends.
        if (HIWORD(value) == WM_ENDSESSION)
            return 1;
        // A 0 stops EnumWindows and becomes its result, which is how LVQUIT learns of a refusal.
        // Windows further on are then not asked.
        return static_cast<BOOL>(answer);
    }
    return 1;
}

extern "C" WORD LVQUIT(HWND owner) {
    char text[LOAD_STRING_MAX + 1], caption[LOAD_STRING_MAX + 1];
    LVLOADSTRING(STR_END_SESSION, text, LOAD_STRING_MAX);
    LVLOADSTRING(STR_CAPTION_LORVANE, caption, LOAD_STRING_MAX);
    // Only OK is consent: a box that could not be made answers 0.
    if (MessageBox(owner, text, caption, END_SESSION_STYLE) != IDOK)
        return 0;
    // The callback is called from outside the library, so it goes through an instance thunk that
    // binds it to the library's data.
    FARPROC instance = MakeProcInstance(reinterpret_cast<FARPROC>(LVSENDMESSAGE), lv_library_instance());
    auto callback = reinterpret_cast<WNDENUMPROC>(instance);
    // MAKELONG takes the low word first: wParam 0 here and 1 in the second pass, with the message
    // number in the high word, as LVSENDMESSAGE unpacks them.
    if (EnumWindows(callback, static_cast<LPARAM>(MAKELONG(0, WM_QUERYENDSESSION)))) {
        EnumWindows(callback, static_cast<LPARAM>(MAKELONG(1, WM_ENDSESSION)));
        FatalExit(0);
        return 1;
    }
    FreeProcInstance(instance);
    return 0;
}

namespace lv::core {

std::vector<ClientEntry> registered_clients() {
    // The result is a copy, so a caller may register or unregister clients while going through it.
    std::vector<ClientEntry> out;
    for (NEARPTR p = g().client_head; p; p = entry_word(p, CE_NEXT))
        out.push_back({entry_word(p, CE_NUMBER), entry_word(p, CE_WINDOW)});
    return out;
}

// Counts set-up runs, not successes: it has already gone up when a first registration fails later.
int first_registration_count() { return g().first_registrations; }
HWND last_logo_box() { return g().logo; }
void forget_registrations() { g() = Globals{}; }

}  // namespace lv::core
