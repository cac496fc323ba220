// The icon area: where minimised top-level windows show, and how an icon is drawn.
#include <algorithm>
#include <string>

#include "platform/gdi/screen.h"
#include "platform/gdi/system_font.h"
#include "platform/gdi/window_dc.h"
#include "platform/user/detail/user_state.h"
#include "platform/user/detail/window_manager.h"
#include "platform/user/paint.h"
#include "platform/user/system_metrics.h"
#include "platform/user/window.h"

namespace lv::user::detail {

namespace {

// The one place that lays out the icon area. A slot is the icon with a margin of 8 pixels
// on each side, 4 above it, and below it a row of 2 pixels, the title line and 2 more.
constexpr int SLOT_MARGIN_X = 8;
constexpr int SLOT_MARGIN_TOP = 4;
constexpr int TITLE_GAP = 2;
constexpr int SLOT_MARGIN_BOTTOM = 2;

int slot_width() { return GetSystemMetrics(SM_CXICON) + 2 * SLOT_MARGIN_X; }
int slot_height() {
    return SLOT_MARGIN_TOP + GetSystemMetrics(SM_CYICON) + TITLE_GAP + lv::gdi::system_font().height +
           SLOT_MARGIN_BOTTOM;
}

// The part of the title that fits the slot's width, whole characters only.
std::string icon_title(const Window& w) {
    size_t fits = static_cast<size_t>(slot_width() / lv::gdi::system_font().width);
    return w.text.substr(0, std::min(w.text.size(), fits));
}

// The title centred under the icon picture.
RECT title_rect(const Window& w) {
    RECT icon = icon_slot_rect(w.icon_slot);
    const auto& font = lv::gdi::system_font();
    int width = static_cast<int>(icon_title(w).size()) * font.width;
    int middle = (icon.left + icon.right) / 2;
    INT16 left = static_cast<INT16>(middle - width / 2);
    INT16 top = static_cast<INT16>(icon.bottom + TITLE_GAP);
    return RECT{left, top, static_cast<INT16>(left + width), static_cast<INT16>(top + font.height)};
}

// Gives a rectangle of the desktop its colour back, on the pixels no window owns.
void clear_on_desktop(RECT r) {
    if (IsRectEmpty(&r))
        return;
    HDC dc = lv::gdi::create_screen_dc(POINT{r.left, r.top}, r, 0);
    if (!dc)
        return;
    HBRUSH desktop = CreateSolidBrush(lv::gdi::DESKTOP_COLOUR);
    RECT all{0, 0, static_cast<INT16>(r.right - r.left), static_cast<INT16>(r.bottom - r.top)};
    FillRect(dc, &all, desktop);
    DeleteObject(desktop);
    lv::gdi::release_screen_dc(dc);
}

void draw_title(Window& w) {
    auto& titles = state().icon_titles;
    RECT r = title_rect(w);
    if (auto it = titles.find(w.handle); it != titles.end()) {
        clear_on_desktop(it->second);
        titles.erase(it);
    }
    std::string text = icon_title(w);
    if (text.empty())
        return;
    clear_on_desktop(r);
    HDC dc = lv::gdi::create_screen_dc(POINT{r.left, r.top}, r, 0);
    if (!dc)
        return;
    SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, RGB(0, 0, 0));
    TextOut(dc, 0, 0, text.c_str(), static_cast<INT16>(text.size()));
    lv::gdi::release_screen_dc(dc);
    titles[w.handle] = r;
}

}  // namespace

INT16 free_icon_slot(HWND for_window) {
    std::vector<INT16> taken;
    for (const auto& [h, w] : state().windows)
        if (h != for_window && !w->destroyed && shows_as_icon(*w))
            taken.push_back(w->icon_slot);
    INT16 slot = 0;
    while (std::find(taken.begin(), taken.end(), slot) != taken.end())
        ++slot;
    return slot;
}

RECT icon_slot_rect(INT16 slot) {
    int per_row = std::max(1, GetSystemMetrics(SM_CXSCREEN) / slot_width());
    int column = slot % per_row, row = slot / per_row;
    int left = column * slot_width() + SLOT_MARGIN_X;
    int top = GetSystemMetrics(SM_CYSCREEN) - (row + 1) * slot_height() + SLOT_MARGIN_TOP;
    return RECT{static_cast<INT16>(left), static_cast<INT16>(top),
                static_cast<INT16>(left + GetSystemMetrics(SM_CXICON)),
                static_cast<INT16>(top + GetSystemMetrics(SM_CYICON))};
}

RECT icon_client_rect(const Window& w) {
    RECT r = icon_slot_rect(w.icon_slot);
    if (w.cls && w.cls->icon)
        return RECT{r.left, r.top, r.left, r.top};
    InflateRect(&r, -1, -1);
    return r;
}

void paint_icon(Window& w) {
    if (!is_visible(w) || !shows_as_icon(w))
        return;
    RECT r = icon_slot_rect(w.icon_slot);
    HDC dc = lv::gdi::create_screen_dc(POINT{r.left, r.top}, r, w.handle);
    if (dc) {
        RECT all{0, 0, static_cast<INT16>(r.right - r.left), static_cast<INT16>(r.bottom - r.top)};
        if (w.cls && w.cls->icon) {
            // The icon's transparent pixels show the desktop under it.
            HBRUSH desktop = CreateSolidBrush(lv::gdi::DESKTOP_COLOUR);
            FillRect(dc, &all, desktop);
            DeleteObject(desktop);
            DrawIcon(dc, 0, 0, w.cls->icon);
        } else {
            FrameRect(dc, &all, GetStockObject(BLACK_BRUSH));
        }
        lv::gdi::release_screen_dc(dc);
    }
    draw_title(w);
}

void refresh_icon_titles() {
    auto& titles = state().icon_titles;
    for (auto it = titles.begin(); it != titles.end();) {
        Window* w = find_window(it->first);
        if (!w || !is_visible(*w) || !shows_as_icon(*w)) {
            clear_on_desktop(it->second);
            it = titles.erase(it);
        } else {
            ++it;
        }
    }
    for (HWND h : state().top_level)
        if (Window* w = find_window(h); w && is_visible(*w) && shows_as_icon(*w))
            draw_title(*w);
}

}  // namespace lv::user::detail
