// The demo editor: a window registered as TEXT with a plain text area. Keys come back from the
// library as WM_LORVANE_CHAR (a character to type) and WM_LORVANE_INSTRUCTION (a command such
// as "Cursor left" or "Clear line", under whichever emulation the key table holds); menu
// choices come through LVTRANSLATEMENUCOMMAND the same way. The text is kept as lines and
// drawn with the display's system font; the caret shows the cursor.
#include <algorithm>
#include <cctype>
#include <cstdio>

#include "core/message_index.h"
#include "core/startup/registration.h"
#include "demo/client_window.h"
#include "demo/demo_clients.h"
#include "demo/file_dialog.h"
#include "disk/dos_primitives.h"
#include "keyboard/macros.h"
#include "keyboard/translate.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/file_io.h"
#include "platform/kernel/module.h"
#include "platform/user/menu.h"
#include "platform/user/message_box.h"
#include "platform/user/message_queue.h"
#include "platform/user/paint.h"
#include "platform/user/system_metrics.h"
#include "platform/user/task.h"
#include "platform/user/window.h"
#include "print/print_job.h"
#include "print/print_settings_dialog.h"

namespace lv::demo {
namespace {

constexpr WORD TEXT_APPLICATION = 1;
constexpr const char* EDITOR_CLASS = "LvDemoText";
constexpr size_t MAX_FILE_BYTES = 60000;  // what one read of the demo takes in

// Command numbers of the TEXT commands the editor carries out.
enum Command : WORD {
    // These are numbers as command_number returns them, already one higher than the resource
    // entry; the index carried by a message must be mapped before it is compared with them.
    OPEN = 4,
    PRINT = 11,
    QUIT = 15,
    START_OF_LINE = 54,
    INSERT_OVERTYPE = 61,
    BACKSPACE = 64,
    PREVIOUS_SCREEN = 68,
    NEXT_SCREEN = 69,
    NEW = 74,
    SAVE = 76,
    SAVE_AS = 77,
    CLEAR = 83,
    DATE_STAMP = 102,
    LOAD_ASSIGN_MACRO = 105,
    TIME_STAMP = 103,
    START_OF_FILE = 108,
    END_OF_FILE = 109,
    NEXT_WORD = 110,
    PREVIOUS_WORD = 111,
    END_OF_LINE = 112,
    CURSOR_UP = 113,
    CURSOR_DOWN = 114,
    CURSOR_LEFT = 115,
    CURSOR_RIGHT = 116,
    CLEAR_WORD = 117,
    CLEAR_LINE = 118,
    CLEAR_TO_END_OF_LINE = 119,
    TOP_OF_SCREEN = 120,
    BOTTOM_OF_SCREEN = 121,
    CENTRE_OF_SCREEN = 122,
    CARRIAGE_RETURN = 125,
    TAB = 126,
};

// The document and its cursor. The functions below rely on three rules: lines holds at least one
// string, row is a valid index into it, and column is at most the length of that line.
struct Editor {
    HWND window = 0;
    std::string path;
    // Starts with one empty line, because lines.size() - 1 would wrap round on an empty vector.
    std::vector<std::string> lines{std::string()};
    // All count from 0. column may equal the line's length, which puts the cursor after the last
    // character; top is the first line drawn.
    size_t row = 0, column = 0, top = 0;
    bool overtype = false;
    bool modified = false;
    INT16 char_width = 8, line_height = 12;
};
Editor g_editor;

// Counts whole lines only: a client area 200 high with lines of 12 gives 16. The result is at
// least 1, so paging always moves and place_caret never puts top beyond the cursor row.
size_t visible_lines() {
    RECT r;
    GetClientRect(g_editor.window, &r);
    return std::max<size_t>(1, static_cast<size_t>((r.bottom - r.top) / std::max<INT16>(1, g_editor.line_height)));
}

// Scrolls just far enough to show the cursor row, then moves the caret. With 16 visible lines and
// top 0, row 20 sets top to 20 + 1 - 16 = 5, making it the last line shown.
void place_caret() {
    Editor& e = g_editor;
    if (e.row < e.top)
        e.top = e.row;
    if (e.row >= e.top + visible_lines())
        e.top = e.row + 1 - visible_lines();
    // The caret exists only while the editor has the focus. The offset of 2 is the left margin
    // that paint uses, so the two must change together.
    if (GetFocus() == e.window)
        SetCaretPos(static_cast<INT16>(2 + e.column * e.char_width),
                    static_cast<INT16>((e.row - e.top) * e.line_height));
}

void changed() {
    g_editor.modified = true;
    InvalidateRect(g_editor.window, nullptr, TRUE16);
}

// Overtype replaces a character only inside the line; at its end the character is appended. The
// insert needs column to be no greater than the line's length, or std::string throws. The caret is
// left to the caller, which places it once after a run of characters.
void type_char(char c) {
    Editor& e = g_editor;
    std::string& line = e.lines[e.row];
    if (e.overtype && e.column < line.size())
        line[e.column] = c;
    else
        line.insert(e.column, 1, c);
    ++e.column;
    changed();
}

void type_text(const std::string& text) {
    for (char c : text)
        type_char(c);
}

// The cast matters: std::isalnum is undefined for negative values, which a signed char gives for
// characters above 127.
bool is_word(char c) { return std::isalnum(static_cast<unsigned char>(c)) != 0; }

// Skips the rest of the current word and then the separators: in "one, two" column 1 goes to 3 and
// then 5. With no further word it stops at the line's end, and a call from there goes to the start
// of the next line.
void next_word() {
    Editor& e = g_editor;
    const std::string& line = e.lines[e.row];
    if (e.column >= line.size()) {
        if (e.row + 1 < e.lines.size()) {
            ++e.row;
            e.column = 0;
        }
        return;
    }
    while (e.column < line.size() && is_word(line[e.column]))
        ++e.column;
    while (e.column < line.size() && !is_word(line[e.column]))
        ++e.column;
}

// The mirror of next_word: it passes separators backwards first, then the word, so in "one, two"
// column 5 goes to 3 and then 0. From column 0 it goes to the end of the line above.
void previous_word() {
    Editor& e = g_editor;
    if (e.column == 0) {
        if (e.row > 0) {
            --e.row;
            e.column = e.lines[e.row].size();
        }
        return;
    }
    const std::string& line = e.lines[e.row];
    while (e.column > 0 && !is_word(line[e.column - 1]))
        --e.column;
    while (e.column > 0 && is_word(line[e.column - 1]))
        --e.column;
}

std::string stamp(bool time) {
    DATERECORD d{};
    LVGETSYSTEMDATE(&d);
    char text[16];
    if (time)
        std::snprintf(text, sizeof text, "%02u:%02u", d.hour, d.minute);
    else
        std::snprintf(text, sizeof text, "%02u/%02u/%04u", d.month, d.day, 1900u + d.year_since_1900);
    return text;
}

void load_file() {
    Editor& e = g_editor;
    // The state is reset before the file is opened, so a path that does not exist yet leaves an
    // empty, unmodified text that Save can create.
    e.lines.assign(1, std::string());
    e.row = e.column = e.top = 0;
    e.modified = false;
    OFSTRUCT of{};
    HFILE file = OpenFile(e.path.c_str(), &of, OF_READ);
    if (file == HFILE_ERROR)
        return;
    std::string text;
    char buffer[512];
    // The limit is tested before each read, so the last block may pass it: with full blocks of 512
    // the loop stops after 118 reads, at 60416 bytes.
    for (WORD got; text.size() < MAX_FILE_BYTES && (got = _lread(file, buffer, sizeof buffer)) != 0 && got != 0xFFFF;)
        text.append(buffer, got);
    _lclose(file);
    // Lines break at the line feed; carriage returns and the DOS end-of-file character 0x1A are
    // dropped. A file ending in a line break gets a final empty line, from which save_file writes
    // that break again.
    for (char c : text) {
        if (c == '\n')
            e.lines.emplace_back();
        else if (c != '\r' && c != 0x1A)
            e.lines.back() += c;
    }
}

void save_file() {
    Editor& e = g_editor;
    std::string text;
    // The separator goes between lines and not after the last one, matching how load_file splits.
    for (size_t i = 0; i < e.lines.size(); ++i)
        text += e.lines[i] + (i + 1 < e.lines.size() ? "\r\n" : "");
    WORD handle = LVCREATEFILE(0, e.path.c_str());
    bool saved = handle != LV_IO_FAILED && handle != 0;
    for (size_t at = 0; saved && at < text.size();) {
        // Pieces keep the length within a WORD: 10000 bytes go out as 4096, 4096 and 1808. The
        // first short write ends the loop.
        WORD piece = static_cast<WORD>(std::min<size_t>(text.size() - at, 4096));
        saved = LVWRITE(handle, text.data() + at, piece) == piece;
        at += piece;
    }
    if (handle != LV_IO_FAILED && handle != 0)
        _lclose(static_cast<HFILE>(handle));
    // modified is cleared only on success; keep_changes reads it afterwards to learn whether the
    // save worked.
    if (saved)
        e.modified = false;
    else
        MessageBox(e.window, ("Cannot write " + e.path).c_str(), "TEXT", MB_OK | MB_ICONHAND);
}

// Prints the text through a print job of the library on the printer of its print settings
// (WIN.INI's default until they name one); the job's "Printer Information" box offers Cancel.
void print_text() {
    WORD job = LVINITPRINTFILE(g_editor.window, nullptr);
    if (job == 0)
        return;  // the library has said why
    // The length is clamped rather than just cast, since a cast would turn 65536 into 0.
    for (const std::string& line : g_editor.lines)
        if (LVPRINTLINE(job, line.c_str(), static_cast<WORD>(std::min<size_t>(line.size(), 0xFFFF))) != 0)
            return;  // cancelled or failed: the job is over
    LVPRINTLINE(job, nullptr, 0);
}

// Declared ahead because play_macro uses it for line breaks.
bool run_command(WORD command);

// Plays a macro file: this editor's macros hold, after the library's head (signature, title
// length, title), the text they type.
void play_macro(const char* path) {
    OFSTRUCT of{};
    HFILE file = OpenFile(path, &of, OF_READ);
    if (file == HFILE_ERROR)
        return;
    std::string bytes;
    char buffer[512];
    for (WORD got; bytes.size() < MAX_FILE_BYTES && (got = _lread(file, buffer, sizeof buffer)) != 0 && got != 0xFFFF;)
        bytes.append(buffer, got);
    _lclose(file);
    constexpr size_t HEAD = 14;  // signature (12 bytes) and the title's length
    if (bytes.size() < HEAD)
        return;
    // The title's length is stored low byte first; a title of 5 bytes puts the text at 14 + 5 =
    // 19. The casts stop bytes above 127 from being sign-extended. If the title reaches past the
    // end of the file, the loop below does not run.
    const size_t title = static_cast<uint8_t>(bytes[12]) | static_cast<uint8_t>(bytes[13]) << 8;
    for (size_t i = HEAD + title; i < bytes.size(); ++i) {
        // A line feed must split the line through the command, because type_char would store it as
        // a character inside the line.
        if (bytes[i] == '\n')
            run_command(CARRIAGE_RETURN);
        else if (bytes[i] != '\r')
            type_char(bytes[i]);
    }
    place_caret();
}

// Before the text goes: asks whether to save a changed text. False when the user cancels or
// the save fails.
bool keep_changes() {
    Editor& e = g_editor;
    if (!e.modified)
        return true;
    const std::string question = "Save the changes to " + e.path + "?";
    switch (MessageBox(e.window, question.c_str(), "TEXT", MB_YESNOCANCEL | MB_ICONQUESTION)) {
    // save_file returns nothing, so a flag that is still set means the save failed and the text
    // must not be discarded.
    case IDYES: save_file(); return !e.modified;
    case IDNO: return true;
    default: return false;
    }
}

// Carries out one TEXT command; false for a command the demo does not have.
bool run_command(WORD command) {
    Editor& e = g_editor;
    // A reference into the vector: it is stale once a case changes row or inserts or erases lines.
    // The code after the switch therefore looks the line up again.
    std::string& line = e.lines[e.row];
    const size_t page = visible_lines();
    switch (command) {
    case START_OF_LINE: e.column = 0; break;
    case END_OF_LINE: e.column = line.size(); break;
    case START_OF_FILE: e.row = e.column = 0; break;
    case END_OF_FILE:
        e.row = e.lines.size() - 1;
        e.column = e.lines[e.row].size();
        break;
    case CURSOR_LEFT:
        if (e.column > 0)
            --e.column;
        else if (e.row > 0)
            e.column = e.lines[--e.row].size();
        break;
    case CURSOR_RIGHT:
        if (e.column < line.size())
            ++e.column;
        else if (e.row + 1 < e.lines.size())
            ++e.row, e.column = 0;
        break;
    // Vertical moves leave column alone and the clamp after the switch cuts it to the new line.
    // The earlier column is not remembered, so passing through a short line loses it.
    case CURSOR_UP:
        if (e.row > 0)
            --e.row;
        break;
    case CURSOR_DOWN:
        if (e.row + 1 < e.lines.size())
            ++e.row;
        break;
    // row is unsigned, so it is compared first: row 5 with a page of 16 goes to 0 instead of
    // wrapping.
    case PREVIOUS_SCREEN: e.row = e.row > page ? e.row - page : 0; break;
    case NEXT_SCREEN: e.row = std::min(e.lines.size() - 1, e.row + page); break;
    case TOP_OF_SCREEN: e.row = e.top; break;
    case BOTTOM_OF_SCREEN: e.row = std::min(e.lines.size() - 1, e.top + page - 1); break;
    case CENTRE_OF_SCREEN: e.row = std::min(e.lines.size() - 1, e.top + page / 2); break;
    case NEXT_WORD: next_word(); break;
    case PREVIOUS_WORD: previous_word(); break;
    case INSERT_OVERTYPE: e.overtype = !e.overtype; break;
    case BACKSPACE:
        if (e.column > 0) {
            line.erase(--e.column, 1);
        } else if (e.row > 0) {
            // The old length of the line above is where the two join, so it is taken before the
            // text is appended. The post-decrement below erases the current row and only then
            // steps up to the joined one.
            e.column = e.lines[e.row - 1].size();
            e.lines[e.row - 1] += line;
            e.lines.erase(e.lines.begin() + static_cast<std::ptrdiff_t>(e.row--));
        }
        changed();
        break;
    case CLEAR:
        // Deletes the character at the cursor, or at the line's end pulls the next line up; the
        // cursor does not move.
        if (e.column < line.size()) {
            line.erase(e.column, 1);
        } else if (e.row + 1 < e.lines.size()) {
            line += e.lines[e.row + 1];
            e.lines.erase(e.lines.begin() + static_cast<std::ptrdiff_t>(e.row + 1));
        }
        changed();
        break;
    case CLEAR_WORD: {
        size_t end = e.column;
        while (end < line.size() && is_word(line[end]))
            ++end;
        while (end < line.size() && line[end] == ' ')
            ++end;
        // If neither a word nor blanks follow the cursor, one character goes, so punctuation can
        // be cleared too. From column 0, "one, two" becomes ", two", then " two", then "two". At
        // the line's end the count is 0.
        line.erase(e.column, std::max<size_t>(end - e.column, end == e.column && end < line.size() ? 1 : 0));
        changed();
        break;
    }
    case CLEAR_LINE:
        // The only line is emptied instead of erased, which keeps lines from becoming empty.
        if (e.lines.size() > 1)
            e.lines.erase(e.lines.begin() + static_cast<std::ptrdiff_t>(e.row));
        else
            e.lines[0].clear();
        // Erasing the last line leaves row one past the end, so it is pulled back before the line
        // is looked up again.
        e.row = std::min(e.row, e.lines.size() - 1);
        e.column = 0;
        changed();
        break;
    case CLEAR_TO_END_OF_LINE:
        line.erase(e.column);
        changed();
        break;
    case CARRIAGE_RETURN: {
        // The tail is copied before the insert, which may move the strings in memory. The
        // increment inside the insert makes the new line the current one; at a line's end the tail
        // is simply empty.
        std::string rest = line.substr(e.column);
        line.erase(e.column);
        e.lines.insert(e.lines.begin() + static_cast<std::ptrdiff_t>(++e.row), rest);
        e.column = 0;
        changed();
        break;
    }
    // Fills up to the next multiple of 8: 3 blanks from column 5, a full 8 from column 8. In
    // overtype mode the blanks replace existing characters.
    case TAB: type_text(std::string(8 - e.column % 8, ' ')); break;
    case DATE_STAMP: type_text(stamp(false)); break;
    case TIME_STAMP: type_text(stamp(true)); break;
    case NEW:
        // A cancelled question still returns true, since false would make editor_proc report a
        // missing dialog. OPEN and QUIT do the same.
        if (!keep_changes())
            return true;
        e.lines.assign(1, std::string());
        e.row = e.column = e.top = 0;
        e.modified = false;
        break;
    case SAVE: save_file(); break;
    case PRINT:
        // The library's print settings dialog first: printer, font, header, margins, quality.
        if (LVSETPRINTPARAMETERS(e.window) == 1)
            print_text();
        return true;
    case LOAD_ASSIGN_MACRO: {
        // The macro files of the folder the text lives in.
        std::string folder = e.path.substr(0, e.path.find_last_of('\\') + 1);
        // The folder keeps its last backslash: C:\DOCS\A.TXT gives C:\DOCS\. Without a backslash,
        // npos + 1 is 0 and the folder is empty.
        LVASSIGNMACRODIALOG(TEXT_APPLICATION, e.window, folder.c_str());
        return true;
    }
    case OPEN:
        if (!keep_changes())
            return true;
        if (auto chosen = choose_file(e.window, "Open", FileChoice::Existing)) {
            e.path = *chosen;
            load_file();
            SetWindowText(e.window, ("TEXT - " + e.path).c_str());
        }
        break;
    case SAVE_AS:
        if (auto chosen = choose_file(e.window, "Save as", FileChoice::New)) {
            e.path = *chosen;
            save_file();
            SetWindowText(e.window, ("TEXT - " + e.path).c_str());
        }
        break;
    case QUIT:
        // Returns past the common ending, because WM_DESTROY has by then set g_editor.window to 0.
        if (keep_changes())
            DestroyWindow(e.window);
        return true;
    // Index 0 or one outside the command list arrives as command 0 and ends here as well.
    default: return run_shared_command(TEXT_APPLICATION, e.window, command);
    }
    // Common ending of the editing and cursor commands. The column must be clamped before
    // place_caret uses it, and the whole window is redrawn because place_caret may have scrolled.
    e.column = std::min(e.column, e.lines[e.row].size());
    place_caret();
    InvalidateRect(e.window, nullptr, TRUE16);
    return true;
}

void paint(HWND hwnd) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    const Editor& e = g_editor;
    // Draws from top downwards and stops at the end of the text or of the window; the row spacing
    // must match the caret position in place_caret.
    for (size_t i = 0; i < visible_lines() && e.top + i < e.lines.size(); ++i) {
        const std::string& line = e.lines[e.top + i];
        TextOut(dc, 2, static_cast<INT16>(i * e.line_height), line.c_str(), static_cast<INT16>(line.size()));
    }
    EndPaint(hwnd, &ps);
}

LRESULT editor_proc(HWND hwnd, WORD message, WPARAM wParam, LPARAM lParam) {
    // The library's messages are registered at run time, so their numbers cannot be case labels.
    // The lookup turns them into indices 1 to 4, and other messages go on to the second switch.
    switch (LVGETLORVANEMESSAGEORINDEX(0, message)) {
    case 1:  // WM_LORVANE_INSTRUCTION: a command by its index
        run_command(command_number(TEXT_APPLICATION, static_cast<WORD>(wParam)));
        return 0;
    case 2:  // WM_LORVANE_CHAR
        type_char(static_cast<char>(wParam));
        place_caret();
        return 0;
    case 4:  // WM_LORVANE_MACRO: lParam names the macro file
        play_macro(reinterpret_cast<const char*>(lParam));
        return 0;
    case 3:  // WM_LORVANE_DIALOG: the demo's dialogs are the library's where it has them
        if (!run_command(command_number(TEXT_APPLICATION, static_cast<WORD>(wParam))))
            MessageBox(hwnd, "This demo has no such dialog.", "TEXT", MB_OK | MB_ICONASTERISK);
        return 0;
    default: break;
    }
    switch (message) {
    // Comes while make_client_window is still running, before g_editor.window is set, so the
    // window is taken from hwnd. The caret and paging need these sizes.
    case WM_CREATE: g_editor.line_height = text_line_height(hwnd, &g_editor.char_width); return 0;
    case WM_PAINT: paint(hwnd); return 0;
    case WM_SETFOCUS:
        // Windows has one caret for all windows, so it is created on gaining the focus and
        // destroyed on losing it. It starts hidden and is placed before it is shown.
        CreateCaret(hwnd, 0, 1, g_editor.line_height);
        place_caret();
        ShowCaret(hwnd);
        return 0;
    case WM_KILLFOCUS: DestroyCaret(); return 0;
    case WM_COMMAND: LVTRANSLATEMENUCOMMAND(TEXT_APPLICATION, hwnd, static_cast<WORD>(wParam)); return 0;
    case WM_USER:
        DestroyWindow(static_cast<HWND>(wParam));  // the logo box of the first registration
        return 0;
    // DefWindowProc would act on the Alt key itself, for instance by opening the menu. Typed
    // characters are taken only from WM_LORVANE_CHAR, so WM_CHAR adds nothing to the text.
    case WM_SYSKEYDOWN:
    case WM_SYSKEYUP:
    case WM_SYSCHAR:
    case WM_CHAR: return 0;  // keys are the library's to translate
    case WM_DESTROY:
        LVUNREGISTERWINDOW(hwnd);
        // Makes text_editor_window report that the editor is closed; the quit message then ends
        // run_client_loop.
        g_editor.window = 0;
        PostQuitMessage(0);
        return 0;
    default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

int editor_main(const std::string& path) {
    // The text outlives the window for the accessors below, so each start resets it. Loading comes
    // before the window is made, so its first paint has the text.
    g_editor = Editor{};
    g_editor.path = path;
    load_file();
    const RECT place = cascade_place(1);
    HWND window = make_client_window(TEXT_APPLICATION, EDITOR_CLASS, &editor_proc, "TEXT - " + path, place.left,
                                     place.top, static_cast<INT16>(place.right - place.left),
                                     static_cast<INT16>(place.bottom - place.top));
    if (window == 0)
        return 1;
    // Stored before SetFocus, because the focus message leads to place_caret, which compares the
    // focus window with it.
    g_editor.window = window;
    SetFocus(window);
    return run_client_loop(TEXT_APPLICATION, window);
}

}  // namespace

HTASK start_text_editor(const std::string& path) {
    // The path is captured by value, so the task does not depend on the caller's string staying
    // alive.
    return lv::user::start_task("TEXT", [path] { return editor_main(path); });
}

HWND text_editor_window() { return g_editor.window; }
// Returns a copy, so later typing does not change what the caller holds.
std::vector<std::string> text_editor_lines() { return g_editor.lines; }
TextCursor text_editor_cursor() { return {g_editor.row, g_editor.column}; }
bool text_editor_modified() { return g_editor.modified; }

}  // namespace lv::demo
