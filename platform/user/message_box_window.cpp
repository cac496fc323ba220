/*
 * Shows a message box as a real window and obtains the button chosen in it. run_message_box
 * creates the window, asks choose_message_box_answer for an answer, and then either posts that
 * button's press itself or runs a modal loop for a person. Both ways watch the BoxData hung on the
 * window, where box_proc stores the pressed button. The window class must be registered before the
 * first box is shown. If no window can be made, the caller still gets an answer.
 */
#include "platform/user/message_box_window.h"

#include <algorithm>
#include <functional>

#include "platform/gdi/gdi.h"
#include "platform/gdi/system_font.h"
#include "platform/user/controls.h"
#include "platform/user/detail/user_state.h"
#include "platform/user/detail/window_manager.h"
#include "platform/user/dialog.h"
#include "platform/user/hooks.h"
#include "platform/user/keyboard_input.h"
#include "platform/user/message_queue.h"
#include "platform/user/paint.h"
#include "platform/user/system_metrics.h"
#include "platform/user/task.h"
#include "platform/user/window.h"

using namespace lv::user::detail;

namespace {

constexpr const char* BOX_CLASS = "#msgbox";
constexpr INT16 ICON_SIZE = 32;
constexpr INT16 MARGIN = 12;
constexpr INT16 BUTTON_W = 64;
constexpr size_t WRAP = 48;  // characters per line

// Called by run_message_box when the box is up and before its answer is chosen; while it is empty,
// nothing is called.
std::function<void(HWND)> g_observer;

// Texts and buttons are measured in the system font of the display; a button is a line of it
// with four pixels above and below.
INT16 line_height() { return static_cast<INT16>(lv::gdi::system_font().height); }
// The layout multiplies this by a character count, so it treats each character as equally wide.
INT16 char_width() { return static_cast<INT16>(lv::gdi::system_font().width); }
INT16 button_height() { return static_cast<INT16>(line_height() + 8); }

// Owned through the window's internal pointer; wait_for_press holds a second reference while it
// loops.
struct BoxData {
    std::vector<std::string> lines;
    WORD style = 0;
    // Zero means no answer yet and keeps both loops running.
    WPARAM pressed = 0;  // the button whose WM_COMMAND reached the box
};

// Splits at newlines first, then breaks each longer paragraph at the last space at or before index
// WRAP. The result has at least one entry: an empty text gives one empty line, and a final newline
// adds an empty line at the end.
std::vector<std::string> wrap(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    // After a final newline start equals text.size(); substr accepts that position and yields the
    // empty last line.
    while (start <= text.size()) {
        size_t nl = text.find('\n', start);
        std::string para = text.substr(start, nl == std::string::npos ? std::string::npos : nl - start);
        while (para.size() > WRAP) {
            size_t cut = para.rfind(' ', WRAP);
            // A space at index 0 would produce an empty line, so it counts as no space and the
            // paragraph is cut hard after 48 characters.
            if (cut == std::string::npos || cut == 0)
                cut = WRAP;
            lines.push_back(para.substr(0, cut));
            // Only a break at a space drops a character: a space at 40 makes the rest start at 41,
            // while a hard cut at 48 keeps everything from 48 on. Reading para[cut] is in range
            // because cut is at most WRAP and the paragraph is longer.
            para = para.substr(cut + (para[cut] == ' ' ? 1 : 0));
        }
        lines.push_back(para);
        if (nl == std::string::npos)
            break;
        start = nl + 1;
    }
    return lines;
}

// The first letter also serves as the button's key in wait_for_press, so a changed text changes
// the key. An unknown id gives an empty string rather than null, which keeps reading its first
// character valid.
const char* button_text(int id) {
    switch (id) {
    case IDOK: return "OK";
    case IDCANCEL: return "Cancel";
    case IDABORT: return "Abort";
    case IDRETRY: return "Retry";
    case IDIGNORE: return "Ignore";
    case IDYES: return "Yes";
    case IDNO: return "No";
    default: return "";
    }
}

// Fills the ICON_SIZE square at (x, y): a black badge with white letters for MB_ICONHAND,
// otherwise a white badge with a black rim and glyph. A style without an icon draws nothing.
void draw_icon(HDC dc, INT16 x, INT16 y, WORD icon) {
    if (!icon)
        return;
    HGDIOBJ old_brush = SelectObject(dc, GetStockObject(icon == MB_ICONHAND ? BLACK_BRUSH : WHITE_BRUSH));
    // A round badge: rows of a circle of diameter ICON_SIZE.
    for (int j = 0; j < ICON_SIZE; ++j)
        for (int i = 0; i < ICON_SIZE; ++i) {
            // Doubled coordinates put the centre between the two middle pixels without fractions:
            // i from 0 to 31 gives dx from -31 to 31. On this scale the diameter, 32, acts as the
            // radius, so r is 1024.
            int dx = 2 * i - ICON_SIZE + 1, dy = 2 * j - ICON_SIZE + 1;
            int d = dx * dx + dy * dy, r = ICON_SIZE * ICON_SIZE;
            // Values of d from 896 to 1024 form the rim. At the left edge dx = -31 and dy = 1 give
            // 962, a black pixel; next to the centre d is 2, inside the badge; a corner gives 1922
            // and is left untouched.
            if (d <= r)
                SetPixel(dc, static_cast<INT16>(x + i), static_cast<INT16>(y + j),
                         d >= r - 4 * ICON_SIZE || icon == MB_ICONHAND ? RGB(0, 0, 0) : RGB(255, 255, 255));
        }
    SelectObject(dc, old_brush);
    const char* glyph = icon == MB_ICONHAND          ? "STOP"
                        : icon == MB_ICONQUESTION    ? "?"
                        : icon == MB_ICONEXCLAMATION ? "!"
                                                     : "i";
    INT16 len = static_cast<INT16>(std::char_traits<char>::length(glyph));
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, icon == MB_ICONHAND ? RGB(255, 255, 255) : RGB(0, 0, 0));
    TextOut(dc, static_cast<INT16>(x + (ICON_SIZE - char_width() * len) / 2),
            static_cast<INT16>(y + (ICON_SIZE - line_height()) / 2), glyph, len);
}

// show_box attaches the data only after CreateWindow returns, so messages sent during creation
// find internal empty and fall through to the default procedure.
LRESULT box_proc(HWND hwnd, WORD message, WPARAM wParam, LPARAM lParam) {
    Window* w = find_window(hwnd);
    if (message == WM_PAINT && w && w->internal) {
        auto* d = static_cast<BoxData*>(w->internal.get());
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        WORD icon = d->style & MB_ICONMASK;
        draw_icon(dc, MARGIN, MARGIN, icon);
        // Has to agree with the width computed in show_box: with an icon the text starts at 12 * 2
        // + 32 = 56, without one at 12.
        INT16 tx = static_cast<INT16>(icon ? MARGIN * 2 + ICON_SIZE : MARGIN);
        SetBkMode(dc, TRANSPARENT);
        SetTextColor(dc, RGB(0, 0, 0));
        for (size_t i = 0; i < d->lines.size(); ++i)
            TextOut(dc, tx, static_cast<INT16>(MARGIN + line_height() * static_cast<int>(i)), d->lines[i].c_str(),
                    static_cast<INT16>(d->lines[i].size()));
        EndPaint(hwnd, &ps);
        return 0;
    }
    if (message == WM_COMMAND && w && w->internal) {
        // wParam holds the button id alone, while the button's handle and notification code travel
        // in lParam, so the value can be returned as the answer unchanged.
        static_cast<BoxData*>(w->internal.get())->pressed = wParam;
        return 0;
    }
    if (message == WM_ERASEBKGND) {
        RECT r;
        GetClientRect(hwnd, &r);
        FillRect(static_cast<HDC>(wParam), &r, GetStockObject(WHITE_BRUSH));
        return 1;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// Makes the box's window, centred on the screen, with its buttons; shown and painted.
HWND show_box(const lv::user::MessageBoxRecord& box) {
    auto data = std::make_shared<BoxData>();
    data->lines = wrap(box.text);
    data->style = box.style;
    auto buttons = lv::user::message_box_buttons(box.style);
    size_t widest = 0;
    for (auto& l : data->lines)
        widest = std::max(widest, l.size());
    bool icon = (box.style & MB_ICONMASK) != 0;
    INT16 text_w = static_cast<INT16>(widest * static_cast<size_t>(char_width()));
    INT16 text_h = static_cast<INT16>(data->lines.size() * static_cast<size_t>(line_height()));
    // Gaps lie only between buttons: three need 3 * 64 + 2 * 12 = 216 pixels. The subtraction is
    // unsigned and relies on at least one button.
    INT16 buttons_w = static_cast<INT16>(buttons.size() * BUTTON_W + (buttons.size() - 1) * MARGIN);
    // The wider of the content and the button row decides, and the next line widens the box
    // further for a long caption. Without an icon, 80 pixels of text over one 64-pixel button give
    // 80 + 24 = 104.
    INT16 cw = static_cast<INT16>(std::max<int>(icon ? ICON_SIZE + MARGIN + text_w : text_w, buttons_w) + 2 * MARGIN);
    cw = std::max<INT16>(cw, static_cast<INT16>(static_cast<size_t>(char_width()) * box.caption.size() + 2 * MARGIN));
    const INT16 button_h = button_height();
    // The icon and the text share one band as high as the taller of them. With 16-pixel lines, two
    // lines beside an icon give 12 + 32 + 12 + 24 + 12 = 92.
    INT16 ch = static_cast<INT16>(MARGIN + std::max<INT16>(icon ? ICON_SIZE : 0, text_h) + MARGIN + button_h + MARGIN);
    RECT r{0, 0, cw, ch};
    DWORD style = WS_POPUP | WS_CAPTION;
    // So far r is the client area; this grows it by the frame and caption and can move left and
    // top below zero, hence the differences taken next.
    AdjustWindowRect(&r, style, FALSE16);
    INT16 ww = static_cast<INT16>(r.right - r.left), wh = static_cast<INT16>(r.bottom - r.top);
    INT16 x = static_cast<INT16>((GetSystemMetrics(SM_CXSCREEN) - ww) / 2);
    INT16 y = static_cast<INT16>((GetSystemMetrics(SM_CYSCREEN) - wh) / 2);
    HWND hwnd = CreateWindow(BOX_CLASS, box.caption.c_str(), style, x, y, ww, wh, box.owner, 0, 0, nullptr);
    if (!hwnd)
        return 0;
    // Must come before the window is shown, because box_proc paints the texts and records presses
    // only when the data is there.
    find_window(hwnd)->internal = data;
    INT16 bx = static_cast<INT16>((cw - buttons_w) / 2), by = static_cast<INT16>(ch - MARGIN - button_h);
    int def = lv::user::message_box_default_answer(box.style);
    for (int id : buttons) {
        // The id goes in the menu parameter, as for other child controls, which lets GetDlgItem
        // find a button by its answer.
        CreateWindow("button", button_text(id),
                     WS_CHILD | WS_VISIBLE | WS_TABSTOP | (id == def ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON), bx, by,
                     BUTTON_W, button_h, hwnd, static_cast<HMENU>(id), 0, nullptr);
        bx = static_cast<INT16>(bx + BUTTON_W + MARGIN);
    }
    ShowWindow(hwnd, SW_SHOWNORMAL);
    UpdateWindow(hwnd);
    return hwnd;
}

// The chosen button's press reaches the box as a message of the box's own modal loop: every
// message for the box passes the WH_SYSMSGFILTER hooks (code MSGF_MESSAGEBOX) before it is
// dispatched, as it does in the system's message boxes. The loop ends when the press arrives,
// or when the box's queue is empty because a hook kept the press back.
void press_button(HWND hwnd, int answer) {
    Window* w = find_window(hwnd);
    if (!w || !w->internal)
        return;
    auto* data = static_cast<BoxData*>(w->internal.get());
    PostMessage(hwnd, WM_COMMAND, static_cast<WPARAM>(answer), MAKELPARAM(GetDlgItem(hwnd, answer), BN_CLICKED));
    MSG m;
    // The window filter admits messages of the box and its children. It also leaves a pending
    // WM_QUIT in place, since find_message reports that only when no window is given.
    while (!data->pressed && PeekMessage(&m, hwnd, 0, 0, PM_REMOVE)) {
        if (lv::user::call_hooks(WH_SYSMSGFILTER, MSGF_MESSAGEBOX, 0, reinterpret_cast<LPARAM>(&m)))
            continue;
        DispatchMessage(&m);
    }
}

// A person answers: the box's modal loop runs until one of its buttons is pressed. Messages of
// the task's other windows are dispatched meanwhile (they repaint); the owner takes no input.
int wait_for_press(HWND hwnd, const lv::user::MessageBoxRecord& box) {
    Window* w = find_window(hwnd);
    if (!w || !w->internal)
        return lv::user::message_box_default_answer(box.style);
    // Shared ownership keeps pressed readable even if a dispatched message destroys the window.
    auto data = std::static_pointer_cast<BoxData>(w->internal);
    const std::vector<int> buttons = lv::user::message_box_buttons(box.style);
    const int def = lv::user::message_box_default_answer(box.style);
    // EnableWindow returns non-zero when the window was already disabled. Such an owner, or none
    // at all, is left alone at the end.
    const bool owner_was_disabled = box.owner == 0 || EnableWindow(box.owner, FALSE16);
    SetFocus(GetDlgItem(hwnd, static_cast<INT16>(def)));
    // Gives buttons.size() when no button has the focus, so the result must be checked before it
    // is used as an index.
    auto focused = [&] {
        for (size_t i = 0; i < buttons.size(); ++i)
            if (GetFocus() == GetDlgItem(hwnd, static_cast<INT16>(buttons[i])))
                return i;
        return buttons.size();
    };
    MSG m;
    while (!data->pressed) {
        if (!GetMessage(&m, 0, 0, 0)) {
            // Retrieving WM_QUIT cleared the task's quit flag, so it is set again with the same
            // code. Since pressed is still zero, the box then returns its default answer.
            PostQuitMessage(static_cast<INT16>(m.wParam));  // for the loop that waits outside
            break;
        }
        const bool for_box = m.hwnd == hwnd || IsChild(hwnd, m.hwnd);
        if (for_box && lv::user::call_hooks(WH_SYSMSGFILTER, MSGF_MESSAGEBOX, 0, reinterpret_cast<LPARAM>(&m)))
            continue;
        // Within this switch, continue goes on with the while loop, so a handled key is never
        // dispatched; break lets the key pass on to the window.
        if (for_box && m.message == WM_KEYDOWN) {
            const size_t at = focused();
            switch (m.wParam) {
            case VK_RETURN: data->pressed = static_cast<WPARAM>(at < buttons.size() ? buttons[at] : def); continue;
            case VK_SPACE:
                if (at < buttons.size())
                    data->pressed = static_cast<WPARAM>(buttons[at]);
                continue;
            // Escape needs a Cancel button or a box with a single button; in a Yes/No box it does
            // nothing.
            case VK_ESCAPE:
                if (std::find(buttons.begin(), buttons.end(), IDCANCEL) != buttons.end())
                    data->pressed = IDCANCEL;
                else if (buttons.size() == 1)
                    data->pressed = static_cast<WPARAM>(buttons[0]);
                continue;
            case VK_TAB: {
                const size_t n = buttons.size();
                const size_t from = at < n ? at : 0;
                // Adding n - 1 steps back without going below zero: with three buttons, Shift+Tab
                // from 0 gives 2, and Tab from 2 gives 0.
                const size_t next = GetKeyState(VK_SHIFT) < 0 ? (from + n - 1) % n : (from + 1) % n;
                SetFocus(GetDlgItem(hwnd, static_cast<INT16>(buttons[next])));
                continue;
            }
            default:
                // The virtual key code of a letter is its upper-case ASCII code, so Y matches the
                // first letter of "Yes" directly.
                for (int id : buttons)
                    if (static_cast<WPARAM>(button_text(id)[0]) == m.wParam)
                        data->pressed = static_cast<WPARAM>(id);
                if (data->pressed)
                    continue;
                break;
            }
        }
        // Keys took effect at WM_KEYDOWN, so the rest of the keystroke is kept from the buttons.
        if (for_box && (m.message == WM_CHAR || m.message == WM_KEYUP))
            continue;
        TranslateMessage(&m);
        DispatchMessage(&m);
    }
    // Done before run_message_box destroys the box, so that the owner can take input again by the
    // time the box goes.
    if (!owner_was_disabled)
        EnableWindow(box.owner, TRUE16);
    return data->pressed ? static_cast<int>(data->pressed) : def;
}

}  // namespace

namespace lv::user {

void set_message_box_observer(std::function<void(HWND)> observer) { g_observer = std::move(observer); }

// The answer is chosen while the box is already visible. A chosen answer is returned even when a
// hook swallows its press, because press_button does not change it.
int run_message_box(const MessageBoxRecord& box) {
    HWND hwnd = show_box(box);
    HWND previous_modal = 0;
    // The earlier system-modal window is remembered, so that a box opened over it hands that role
    // back on closing.
    if (hwnd && (box.style & MB_SYSTEMMODAL))
        previous_modal = SetSysModalWindow(hwnd);
    int answer;
    // A message box is a modal loop: the other tasks run while it is up.
    Yield();
    try {
        if (hwnd && g_observer)
            g_observer(hwnd);
        answer = choose_message_box_answer(box);
    } catch (...) {
        if (hwnd)
            DestroyWindow(hwnd);
        throw;
    }
    if (hwnd) {
        if (answer == PERSON_ANSWERS)
            answer = wait_for_press(hwnd, box);
        else
            press_button(hwnd, answer);
        if (box.style & MB_SYSTEMMODAL)
            SetSysModalWindow(previous_modal);
        DestroyWindow(hwnd);
    }
    // Without a window nobody can press a button, so PERSON_ANSWERS is replaced by the default
    // here.
    return answer != PERSON_ANSWERS ? answer : message_box_default_answer(box.style);
}

}  // namespace lv::user

namespace lv::user::detail {

void register_message_box_class() {
    WNDCLASS wc;
    wc.lpfnWndProc = box_proc;
    wc.lpszClassName = BOX_CLASS;
    RegisterClass(&wc);
    // The flag is set on the registered class, since the WNDCLASS filled above does not carry it.
    if (auto* c = find_class(BOX_CLASS))
        c->system = true;
}

}  // namespace lv::user::detail
