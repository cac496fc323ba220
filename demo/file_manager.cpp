// The demo file manager: a window registered as FILE that lists one folder of a drive in the
// library's picture list box, each entry with the icon of its kind, and shows the extended
// information the drive's store holds for the selected entry. Enter or a double click opens a
// folder ("..", the parent); the library's Move/Copy dialog, Tile and Cascade and the
// Applications menu come with the library.
#include <algorithm>
#include <cstring>

#include "controls/icons.h"
#include "controls/picture_controls.h"
#include "core/library_instance.h"
#include "core/message_index.h"
#include "core/startup/registration.h"
#include "demo/client_window.h"
#include "demo/demo_clients.h"
#include "disk/dos_primitives.h"
#include "infostore/info_file.h"
#include "keyboard/file_hooks.h"
#include "keyboard/translate.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/module.h"
#include "platform/user/message_box.h"
#include "platform/user/message_queue.h"
#include "platform/user/paint.h"
#include "platform/user/system_metrics.h"
#include "platform/user/task.h"
#include "platform/user/window.h"

namespace lv::demo {
namespace {

constexpr WORD FILE_APPLICATION = 0;
constexpr const char* MANAGER_CLASS = "LvDemoFile";
constexpr WORD LIST_ID = FIRST_LIST_ID;  // a blistbox is a list only with one of the list ids
constexpr WORD RECORD_SIZE = 128;        // a store entry's client record
constexpr WORD ARRANGE = WM_USER + 20;   // Tile or Cascade chosen in a system menu
constexpr WPARAM ARRANGE_TILE = 0x2810;

// Command numbers of the FILE commands the demo carries out.
enum Command : WORD {
    MOVE_COPY = 6,
    QUIT = 15,
    UPDATE_VIEW = 72,
    EXTENDED_INFORMATION = 73,
};

struct Manager {
    HWND window = 0;
    HWND list = 0;
    std::string folder;  // "C:\\" or "C:\\DOCS\\", always ending in a backslash
    struct Entry {
        std::string name;
        bool is_folder = false;
    };
    std::vector<Entry> entries;
    std::string information;
    INT16 line_height = 12;
};
Manager g_manager;

std::string shown_name(const Manager::Entry& e) { return e.is_folder ? "[" + e.name + "]" : e.name; }

// Reads the folder through the DOS primitives and fills the list: ".." first below the root,
// then folders, then files, each group by name.
void fill_list() {
    Manager& m = g_manager;
    m.entries.clear();
    if (m.folder.size() > 3)
        m.entries.push_back({"..", true});
    std::vector<Manager::Entry> found;
    FINDRECORD record{};
    const std::string pattern = m.folder + "*.*";
    const WORD mask = ATTR_READ_ONLY | ATTR_HIDDEN | ATTR_SYSTEM | ATTR_FOLDER | ATTR_ARCHIVE;
    for (WORD mode = FILES_FIRST; LVFILESDIR(pattern.c_str(), mode, mask, &record) != 0; mode = FILES_NEXT) {
        std::string name = record.name();
        if (name == "." || name == ".." || (record.attribute() & ATTR_VOLUME_LABEL) != 0)
            continue;
        found.push_back({name, (record.attribute() & ATTR_FOLDER) != 0});
    }
    std::sort(found.begin(), found.end(),
              [](const auto& a, const auto& b) { return a.is_folder != b.is_folder ? a.is_folder : a.name < b.name; });
    m.entries.insert(m.entries.end(), found.begin(), found.end());
    SendMessage(m.list, BLM_RESETCONTENT, 0, 0);
    for (const auto& e : m.entries) {
        WORD kind = 0;
        const std::string path = m.folder + e.name;
        WORD icon = e.name == ".." ? KIND_FOLDER
                                   : LVGETICONIDFROMNAME(&kind, path.c_str(), e.is_folder ? ATTR_FOLDER : 0, 3);
        const std::string text = shown_name(e);
        SendMessage(m.list, BLM_ADDITEMBYID, icon, reinterpret_cast<LPARAM>(text.c_str()));
    }
    SendMessage(m.list, BLM_REDRAW, 0, 0);
    SetWindowText(m.window, ("FILE - " + m.folder).c_str());
    m.information.clear();
    InvalidateRect(m.window, nullptr, TRUE16);
}

int selected_index() {
    LRESULT s = SendMessage(g_manager.list, BLM_GETSELECTION, 0, 0);
    return s == 0xFFFF || s < 0 || static_cast<size_t>(s) >= g_manager.entries.size() ? -1 : static_cast<int>(s);
}

// The store's record for the selected entry as text: the record's bytes up to the first zero.
void show_information() {
    Manager& m = g_manager;
    m.information.clear();
    int s = selected_index();
    if (s >= 0 && m.entries[static_cast<size_t>(s)].name != "..") {
        const auto& e = m.entries[static_cast<size_t>(s)];
        BYTE record[RECORD_SIZE] = {};
        std::string folder = m.folder.size() > 3 ? m.folder.substr(0, m.folder.size() - 1) : m.folder;
        WORD found = e.is_folder ? LVSEARCHNODE(1, (m.folder + e.name).c_str(), "", record, 0)
                                 : LVSEARCHNODE(0, folder.c_str(), e.name.c_str(), record, 0);
        std::string text(reinterpret_cast<const char*>(record),
                         strnlen(reinterpret_cast<const char*>(record), RECORD_SIZE));
        m.information = e.name + ": " + (found != 0 ? text : "no extended information");
    }
    RECT r;
    GetClientRect(m.window, &r);
    r.top = static_cast<INT16>(r.bottom - m.line_height - 2);
    InvalidateRect(m.window, &r, TRUE16);
}

void open_selected() {
    Manager& m = g_manager;
    int s = selected_index();
    if (s < 0 || !m.entries[static_cast<size_t>(s)].is_folder)
        return;
    const std::string& name = m.entries[static_cast<size_t>(s)].name;
    if (name == "..") {
        size_t cut = m.folder.find_last_of('\\', m.folder.size() - 2);
        m.folder.erase(cut + 1);
    } else {
        m.folder += name + "\\";
    }
    fill_list();
}

void layout() {
    Manager& m = g_manager;
    RECT r;
    GetClientRect(m.window, &r);
    MoveWindow(m.list, 0, 0, r.right, static_cast<INT16>(std::max(0, r.bottom - m.line_height - 4)), TRUE16);
}

// Tile puts the demo windows one above the other, Cascade back where they started.
void arrange(WPARAM how) {
    const HWND windows[] = {g_manager.window, text_editor_window()};
    for (int slot = 0; slot < 2; ++slot) {
        if (windows[slot] == 0)
            continue;
        RECT r = how == ARRANGE_TILE ? tile_place(slot) : cascade_place(slot);
        MoveWindow(windows[slot], r.left, r.top, static_cast<INT16>(r.right - r.left),
                   static_cast<INT16>(r.bottom - r.top), TRUE16);
    }
}

bool run_command(WORD command) {
    switch (command) {
    case MOVE_COPY:
        // The library's dialog stays open until Cancel; what it moved or copied shows after.
        run_shared_command(FILE_APPLICATION, g_manager.window, command);
        fill_list();
        return true;
    case QUIT: DestroyWindow(g_manager.window); return true;
    case UPDATE_VIEW: fill_list(); return true;
    case EXTENDED_INFORMATION:
        show_information();
        if (!g_manager.information.empty())
            MessageBox(g_manager.window, g_manager.information.c_str(), "FILE", MB_OK);
        return true;
    default: return run_shared_command(FILE_APPLICATION, g_manager.window, command);
    }
}

void paint(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT r;
    GetClientRect(hwnd, &r);
    const std::string& text = g_manager.information;
    TextOut(dc, 2, static_cast<INT16>(r.bottom - g_manager.line_height - 1), text.c_str(),
            static_cast<INT16>(text.size()));
    EndPaint(hwnd, &ps);
}

LRESULT manager_proc(HWND hwnd, WORD message, WPARAM wParam, LPARAM lParam) {
    switch (LVGETLORVANEMESSAGEORINDEX(0, message)) {
    case 1:  // WM_LORVANE_INSTRUCTION
    case 3:  // WM_LORVANE_DIALOG
        if (!run_command(command_number(FILE_APPLICATION, static_cast<WORD>(wParam))) &&
            LVGETLORVANEMESSAGEORINDEX(0, message) == 3)
            MessageBox(hwnd, "This demo has no such dialog.", "FILE", MB_OK | MB_ICONASTERISK);
        return 0;
    case 2:  // WM_LORVANE_CHAR: typing is the list's
        return 0;
    default: break;
    }
    switch (message) {
    case WM_CREATE: g_manager.line_height = text_line_height(hwnd); return 0;
    case WM_SIZE:
        if (g_manager.list)
            layout();
        return 0;
    case WM_PAINT: paint(hwnd); return 0;
    case WM_SETFOCUS:
        if (g_manager.list)
            SetFocus(g_manager.list);
        return 0;
    case WM_COMMAND:
        if (wParam == LIST_ID) {
            if (HIWORD(static_cast<uint32_t>(lParam)) == BLN_CHOOSE)
                open_selected();
            else if (HIWORD(static_cast<uint32_t>(lParam)) == BLN_SELCHANGE)
                show_information();
            return 0;
        }
        LVTRANSLATEMENUCOMMAND(FILE_APPLICATION, hwnd, static_cast<WORD>(wParam));
        return 0;
    case ARRANGE: arrange(wParam); return 0;
    case WM_USER:
        DestroyWindow(static_cast<HWND>(wParam));  // the logo box of the first registration
        return 0;
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_SYSCHAR: return 0;
    case WM_DESTROY:
        LVFILEHOOKS(0, 0);
        LVUNREGISTERWINDOW(hwnd);
        g_manager.window = g_manager.list = 0;
        PostQuitMessage(0);
        return 0;
    default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

int manager_main(const std::string& folder) {
    g_manager = Manager{};
    g_manager.folder = folder.empty() || folder.back() == '\\' ? folder : folder + "\\";
    LVDLGREGISTERCLASS();
    const RECT place = cascade_place(0);
    HWND window = make_client_window(FILE_APPLICATION, MANAGER_CLASS, &manager_proc, "FILE", place.left, place.top,
                                     static_cast<INT16>(place.right - place.left),
                                     static_cast<INT16>(place.bottom - place.top));
    if (window == 0)
        return 1;
    g_manager.window = window;
    g_manager.list = CreateWindow(PICTURE_LIST_CLASS, "", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL, 0, 0, 10, 10,
                                  window, static_cast<HMENU>(LIST_ID), lv_library_instance(), nullptr);
    layout();
    LVFILEHOOKS(1, window);
    fill_list();
    SetFocus(g_manager.list);
    return run_client_loop(FILE_APPLICATION, window);
}

}  // namespace

HTASK start_file_manager(const std::string& folder) {
    return lv::user::start_task("FILE", [folder] { return manager_main(folder); });
}

HWND file_manager_window() { return g_manager.window; }
std::vector<std::string> file_manager_names() {
    std::vector<std::string> names;
    for (const auto& e : g_manager.entries)
        names.push_back(shown_name(e));
    return names;
}
std::string file_manager_selection() {
    int s = selected_index();
    return s < 0 ? std::string() : shown_name(g_manager.entries[static_cast<size_t>(s)]);
}
std::string file_manager_information() { return g_manager.information; }

}  // namespace lv::demo
