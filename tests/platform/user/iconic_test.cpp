// Minimised top-level windows show as icons in the icon area along the bottom of the screen:
// their places, what they draw, what a person can do with them and what they give back.
#include <algorithm>
#include <string>
#include <vector>

#include "platform/byte_io.h"
#include "platform/gdi/screen.h"
#include "platform/gdi/system_font.h"
#include "platform/kernel/global_memory.h"
#include "platform/user/system_metrics.h"
#include "tests/platform/user/user_fixture.h"

namespace {

using lv::test::received;
using lv::test::received_of;

constexpr DWORD FRAMED = WS_CAPTION | WS_SYSMENU | WS_VISIBLE;

COLORREF desktop() { return lv::gdi::nearest_display_colour(lv::gdi::DESKTOP_COLOUR); }
constexpr COLORREF BLACK = RGB(0, 0, 0);
constexpr COLORREF WHITE = RGB(0xFF, 0xFF, 0xFF);

RECT window_rect(HWND w) {
    RECT r;
    GetWindowRect(w, &r);
    return r;
}

bool same(RECT a, RECT b) { return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom; }

POINT middle(RECT r) {
    return POINT{static_cast<INT16>((r.left + r.right) / 2), static_cast<INT16>((r.top + r.bottom) / 2)};
}

// How many pixels of a screen rectangle show colour c.
int count_pixels(RECT r, COLORREF c) {
    int n = 0;
    for (INT16 y = r.top; y < r.bottom; ++y)
        for (INT16 x = r.left; x < r.right; ++x)
            n += lv::gdi::screen_pixel(x, y) == c;
    return n;
}

// The row of screen pixels under an icon where its title goes, the width of its slot.
RECT title_band(RECT icon) {
    INT16 cx = static_cast<INT16>(GetSystemMetrics(SM_CXICON));
    return RECT{static_cast<INT16>(icon.left - 8), icon.bottom, static_cast<INT16>(icon.left + cx + 8),
                static_cast<INT16>(icon.bottom + 2 + lv::gdi::system_font().height + 2)};
}

// An icon in memory form, 32 x 32: the top half black (AND 0, XOR 0), the bottom-left quarter
// white (AND 0, XOR 1), the bottom-right quarter transparent (AND 1, XOR 0).
HICON quartered_icon() {
    lv::ByteBuilder b;
    for (WORD v : {0, 0, 32, 32, 4, 0})  // hot spot, width, height, bytes per row, colour word
        b.u16le(v);
    for (int y = 0; y < 32; ++y)  // AND mask: set in the bottom-right quarter
        for (int i = 0; i < 4; ++i)
            b.u8(y >= 16 && i >= 2 ? 0xFF : 0x00);
    for (int y = 0; y < 32; ++y)  // XOR mask: set in the bottom-left quarter
        for (int i = 0; i < 4; ++i)
            b.u8(y >= 16 && i < 2 ? 0xFF : 0x00);
    HGLOBAL icon = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(b.size()));
    if (char* p = GlobalLock(icon)) {
        std::copy(b.data().begin(), b.data().end(), p);
        GlobalUnlock(icon);
    }
    return static_cast<HICON>(icon);
}

LRESULT stays_an_icon_proc(HWND hwnd, WORD message, WPARAM wParam, LPARAM lParam) {
    received().push_back({hwnd, message, wParam, lParam});
    if (message == WM_QUERYOPEN)
        return 0;
    return DefWindowProc(hwnd, message, wParam, lParam);
}

// Whether the window was iconic when it got each WM_PAINT.
std::vector<bool>& paints_while_iconic() {
    static std::vector<bool> v;
    return v;
}

LRESULT painting_proc(HWND hwnd, WORD message, WPARAM wParam, LPARAM lParam) {
    received().push_back({hwnd, message, wParam, lParam});
    if (message == WM_PAINT)
        paints_while_iconic().push_back(IsIconic(hwnd) != 0);
    return DefWindowProc(hwnd, message, wParam, lParam);
}

class IconicTest : public lv::test::UserTest {
protected:
    void SetUp() override {
        UserTest::SetUp();
        paints_while_iconic().clear();
    }
    static HWND framed(INT16 x, INT16 y, const char* title = "test", const char* cls = "Recorder") {
        return CreateWindow(cls, title, FRAMED, x, y, 200, 120, 0, 0, 0, nullptr);
    }
};

TEST_F(IconicTest, EachNewlyMinimisedWindowTakesTheNextFreeSlotFromTheBottomLeft) {
    std::vector<HWND> windows;
    for (int i = 0; i < 14; ++i)
        windows.push_back(framed(static_cast<INT16>(10 + i * 5), 20));
    std::vector<RECT> slots;
    for (HWND w : windows) {
        ShowWindow(w, SW_SHOWMINNOACTIVE);
        slots.push_back(window_rect(w));
    }
    const INT16 cx = static_cast<INT16>(GetSystemMetrics(SM_CXICON)),
                cy = static_cast<INT16>(GetSystemMetrics(SM_CYICON));
    EXPECT_TRUE(same(slots[0], RECT{8, 302, 40, 334})) << "bottom-left, room for the title below";
    for (size_t i = 0; i < slots.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(slots[i].right - slots[i].left, cx);
        EXPECT_EQ(slots[i].bottom - slots[i].top, cy);
    }
    // Two and three icons: left to right on one row, one spacing apart.
    const INT16 spacing = static_cast<INT16>(slots[1].left - slots[0].left);
    EXPECT_GE(spacing, cx);
    EXPECT_EQ(slots[2].left - slots[1].left, spacing);
    EXPECT_EQ(slots[1].top, slots[0].top);
    EXPECT_EQ(slots[2].top, slots[0].top);
    // The row full (13 slots of 48 pixels on 640), the next one starts a row higher.
    EXPECT_EQ(slots[12].top, slots[0].top);
    EXPECT_LE(slots[12].right, GetSystemMetrics(SM_CXSCREEN));
    EXPECT_EQ(slots[13].left, slots[0].left);
    EXPECT_LT(slots[13].bottom, slots[0].top);

    // A restored window frees its slot: the others keep theirs, the next icon takes it.
    ASSERT_TRUE(OpenIcon(windows[1]));
    ShowWindow(windows[2], SW_SHOWMINNOACTIVE);  // already an icon: stays in place
    EXPECT_TRUE(same(window_rect(windows[2]), slots[2]));
    HWND late = framed(300, 30);
    ShowWindow(late, SW_MINIMIZE);
    EXPECT_TRUE(same(window_rect(late), slots[1]));
    EXPECT_TRUE(same(window_rect(windows[0]), slots[0]));
    // A window made minimised is an icon from the start, in the first slot still free.
    HWND born = CreateWindow("Recorder", "born", FRAMED | WS_MINIMIZE, 40, 40, 200, 120, 0, 0, 0, nullptr);
    EXPECT_TRUE(IsIconic(born));
    EXPECT_TRUE(same(window_rect(born), RECT{slots[1].left, slots[13].top, slots[1].right, slots[13].bottom}));
}

TEST_F(IconicTest, RestoringByDoubleClickOrOpenIconGivesBackTheRectangleAndRepaints) {
    struct Case {
        const char* name;
        void (*restore)(HWND, RECT icon);
    };
    const Case cases[] = {
        {"double click", [](HWND, RECT icon) { lv::user::double_click_at(middle(icon)); }},
        {"OpenIcon", [](HWND w, RECT) { EXPECT_TRUE(OpenIcon(w)); }},
        {"Restore of the system menu", [](HWND w, RECT) { SendMessage(w, WM_SYSCOMMAND, SC_RESTORE, 0); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        HWND w = framed(100, 40, "Notes");
        pump();
        const RECT normal = window_rect(w);
        ShowWindow(w, SW_SHOWMINIMIZED);
        pump();
        const RECT icon = window_rect(w);
        ASSERT_FALSE(same(icon, normal));
        EXPECT_GT(count_pixels(title_band(icon), BLACK), 0) << "its title under it";
        received().clear();
        c.restore(w, icon);
        pump();
        EXPECT_FALSE(IsIconic(w));
        EXPECT_TRUE(same(window_rect(w), normal));
        EXPECT_EQ(received_of(WM_QUERYOPEN).size(), 1u);
        EXPECT_FALSE(received_of(WM_PAINT).empty());
        RECT client;
        GetClientRect(w, &client);
        EXPECT_EQ(client.right, 198);
        POINT inside{20, 20};
        ClientToScreen(w, &inside);
        EXPECT_EQ(lv::gdi::screen_pixel(inside.x, inside.y), WHITE) << "its background painted again";
        EXPECT_EQ(count_pixels(icon, desktop()), (icon.right - icon.left) * (icon.bottom - icon.top))
            << "the icon gone";
        EXPECT_EQ(count_pixels(title_band(icon), BLACK), 0) << "and its title";
        DestroyWindow(w);
    }
}

TEST_F(IconicTest, AWindowAnsweringQueryOpenWithZeroStaysAnIcon) {
    register_class("Stubborn", stays_an_icon_proc);
    HWND w = framed(100, 40, "Stubborn", "Stubborn");
    ShowWindow(w, SW_SHOWMINIMIZED);
    const RECT icon = window_rect(w);
    lv::user::double_click_at(middle(icon));
    pump();
    EXPECT_FALSE(OpenIcon(w));
    SendMessage(w, WM_SYSCOMMAND, SC_RESTORE, 0);
    EXPECT_EQ(received_of(WM_QUERYOPEN).size(), 3u) << "asked by the double click, OpenIcon and Restore";
    EXPECT_TRUE(IsIconic(w));
    EXPECT_TRUE(same(window_rect(w), icon));
}

TEST_F(IconicTest, TheAreaTheFullWindowCoveredIsExposedAndTheIconIsFoundWhereItShows) {
    HWND below = CreateWindow("Recorder", "below", WS_POPUP | WS_VISIBLE, 0, 0, 400, 200, 0, 0, 0, nullptr);
    HWND w = framed(50, 30);
    HWND child = CreateWindow("Recorder", "child", WS_CHILD | WS_VISIBLE, 0, 0, 100, 60, w, 0, 0, nullptr);
    pump();
    const RECT normal = window_rect(w);
    const POINT covered{static_cast<INT16>(normal.left + 40), static_cast<INT16>(normal.top + 40)};
    ASSERT_EQ(WindowFromPoint(covered), child);
    HBRUSH black = GetStockObject(BLACK_BRUSH);
    HDC dc = GetDC(child);
    RECT all{0, 0, 100, 60};
    FillRect(dc, &all, black);  // something that is not the background below
    ReleaseDC(child, dc);
    ASSERT_EQ(lv::gdi::screen_pixel(covered.x, covered.y), BLACK);

    received().clear();
    ShowWindow(w, SW_SHOWMINIMIZED);
    RECT invalid;
    EXPECT_TRUE(GetUpdateRect(below, &invalid, FALSE16)) << "the window below has the exposed area to paint";
    pump();
    EXPECT_EQ(lv::gdi::screen_pixel(covered.x, covered.y), WHITE) << "repainted by the window below";
    EXPECT_EQ(WindowFromPoint(covered), below);

    const RECT icon = window_rect(w);
    EXPECT_EQ(WindowFromPoint(middle(icon)), w) << "not its child, which an icon does not show";
    EXPECT_EQ(WindowFromPoint(POINT{static_cast<INT16>(icon.right + 2), middle(icon).y}), 0) << "beside it";
    EXPECT_EQ(ChildWindowFromPoint(w, POINT{2, 2}), w);
    const auto& owners = lv::gdi::screen_owners();
    EXPECT_EQ(std::count(owners.begin(), owners.end(), child), 0) << "the child owns no pixel of the screen";

    ASSERT_TRUE(OpenIcon(w));
    pump();
    EXPECT_EQ(WindowFromPoint(covered), child) << "shown again with its window";
    EXPECT_GT(std::count(owners.begin(), owners.end(), child), 0);
}

TEST_F(IconicTest, AnIconShowsTheClassIconOrAFrameTheWindowPaintsInsideAndItsTitleBelow) {
    WNDCLASS wc;
    wc.lpfnWndProc = painting_proc;
    wc.hbrBackground = GetStockObject(WHITE_BRUSH);
    wc.lpszClassName = "WithIcon";
    wc.hIcon = quartered_icon();
    ASSERT_NE(wc.hIcon, 0);
    ASSERT_TRUE(RegisterClass(&wc));
    register_class("WithoutIcon", painting_proc);

    HWND pictured = framed(20, 20, "Clock", "WithIcon");
    HWND painted = framed(60, 40, "Notes", "WithoutIcon");
    ShowWindow(pictured, SW_SHOWMINNOACTIVE);
    ShowWindow(painted, SW_SHOWMINNOACTIVE);
    paints_while_iconic().clear();
    pump();

    // The class icon, pixel for pixel: black top, white bottom-left, the desktop through the
    // transparent bottom-right.
    const RECT a = window_rect(pictured);
    const int half = (a.right - a.left) / 2 * (a.bottom - a.top) / 2;
    EXPECT_EQ(count_pixels(RECT{a.left, a.top, a.right, static_cast<INT16>(a.top + 16)}, BLACK), 2 * half);
    EXPECT_EQ(
        count_pixels(RECT{a.left, static_cast<INT16>(a.top + 16), static_cast<INT16>(a.left + 16), a.bottom}, WHITE),
        half);
    EXPECT_EQ(count_pixels(RECT{static_cast<INT16>(a.left + 16), static_cast<INT16>(a.top + 16), a.right, a.bottom},
                           desktop()),
              half);

    // Without a class icon: a black frame around what the window paints, here its white background.
    const RECT b = window_rect(painted);
    const int w = b.right - b.left, h = b.bottom - b.top;
    EXPECT_EQ(count_pixels(b, BLACK), 2 * w + 2 * h - 4);
    EXPECT_EQ(count_pixels(b, WHITE), (w - 2) * (h - 2));
    EXPECT_EQ(paints_while_iconic(), std::vector<bool>{true})
        << "only the window without a class icon paints, as an icon";
    RECT client;
    GetClientRect(painted, &client);
    EXPECT_TRUE(same(client, RECT{0, 0, static_cast<INT16>(w - 2), static_cast<INT16>(h - 2)}));

    // Each title in the system font under its icon, nowhere else in the slot's band.
    for (HWND icon : {pictured, painted}) {
        const RECT band = title_band(window_rect(icon));
        EXPECT_GT(count_pixels(band, BLACK), 10);
        EXPECT_EQ(count_pixels(band, BLACK) + count_pixels(band, desktop()),
                  (band.right - band.left) * (band.bottom - band.top));
    }
    // A new title shows at once.
    const RECT band = title_band(b);
    const int before = count_pixels(band, BLACK);
    SetWindowText(painted, "N");
    EXPECT_LT(count_pixels(band, BLACK), before);
    EXPECT_GT(count_pixels(band, BLACK), 0);
}

TEST_F(IconicTest, ATitleLongerThanTheSlotIsCutToWholeCharactersThatFit) {
    // Six characters of 8 pixels fit a 48-pixel slot: a longer title shows as its first six.
    HWND cut = framed(20, 20, "ABCDEFGHIJ");
    HWND six = framed(40, 40, "ABCDEF");
    HWND two = framed(60, 60, "AB");
    for (HWND w : {cut, six, two})
        ShowWindow(w, SW_SHOWMINNOACTIVE);
    auto band_pixels = [](HWND w) {
        std::vector<COLORREF> out;
        RECT band = title_band(window_rect(w));
        for (INT16 y = band.top; y < band.bottom; ++y)
            for (INT16 x = band.left; x < band.right; ++x)
                out.push_back(lv::gdi::screen_pixel(x, y));
        return out;
    };
    EXPECT_EQ(band_pixels(cut), band_pixels(six));
    EXPECT_NE(band_pixels(two), band_pixels(six));
    // "AB" sits in the middle under its icon: nothing drawn in the outer 16 pixels each side.
    RECT band = title_band(window_rect(two));
    EXPECT_EQ(count_pixels(RECT{band.left, band.top, static_cast<INT16>(band.left + 16), band.bottom}, BLACK), 0);
    EXPECT_EQ(count_pixels(RECT{static_cast<INT16>(band.right - 16), band.top, band.right, band.bottom}, BLACK), 0);
    EXPECT_GT(count_pixels(
                  RECT{static_cast<INT16>(band.left + 16), band.top, static_cast<INT16>(band.right - 16), band.bottom},
                  BLACK),
              0);
    // A window that covers a title and goes away leaves it drawn again.
    const std::vector<COLORREF> shown = band_pixels(six);
    HWND over = CreateWindow("Recorder", "over", WS_POPUP | WS_VISIBLE, 0, 280, 300, 70, 0, 0, 0, nullptr);
    pump();
    EXPECT_NE(band_pixels(six), shown);
    DestroyWindow(over);
    pump();
    EXPECT_EQ(band_pixels(six), shown);
}

TEST_F(IconicTest, AClickActivatesAnIconWhichStaysOneAndTakesKeysAsSystemKeys) {
    HWND other = framed(300, 20, "other");
    HWND w = framed(20, 20, "icon");
    ShowWindow(w, SW_SHOWMINNOACTIVE);
    SetActiveWindow(other);
    ASSERT_EQ(GetActiveWindow(), other);
    const RECT icon = window_rect(w);
    received().clear();
    lv::user::click_at(middle(icon));
    pump();
    EXPECT_EQ(GetActiveWindow(), w);
    EXPECT_TRUE(IsIconic(w));
    EXPECT_TRUE(same(window_rect(w), icon));
    EXPECT_EQ(GetFocus(), 0);
    EXPECT_TRUE(received_of(WM_QUERYOPEN).empty());
    EXPECT_TRUE(received_of(WM_LBUTTONDOWN).empty()) << "a press on an icon is no client press";

    received().clear();
    lv::user::type_text("a");
    pump();
    auto keys = received_of(WM_SYSKEYDOWN);
    auto chars = received_of(WM_SYSCHAR);
    ASSERT_EQ(keys.size(), 1u);
    ASSERT_EQ(chars.size(), 1u);
    EXPECT_EQ(keys[0].hwnd, w);
    EXPECT_EQ(chars[0].hwnd, w);
    EXPECT_EQ(chars[0].wParam, 'a');
    EXPECT_TRUE(received_of(WM_KEYDOWN).empty());
    EXPECT_TRUE(IsIconic(w)) << "a letter without Alt neither restores nor opens a menu";
}

TEST_F(IconicTest, TheKeyboardReachesOnlyTheSystemMenuOfAnIconWhichRestoresAndMinimises) {
    constexpr BYTE SCAN_F = 33, SCAN_N = 49;
    HWND w = framed(60, 40, "Keys");
    HMENU bar = CreateMenu();
    HMENU file = CreatePopupMenu();
    ChangeMenu(file, 0, "&Open", 100, MF_APPEND);
    ChangeMenu(bar, 0, "&File", file, MF_APPEND | MF_POPUP);
    ASSERT_TRUE(SetMenu(w, bar));
    const RECT normal = window_rect(w);
    ShowWindow(w, SW_SHOWMINIMIZED);
    const RECT icon = window_rect(w);
    pump();
    HMENU sys = GetSystemMenu(w, FALSE16);

    // Alt+F finds no menu bar on an icon; Alt+Space opens the system menu, where Restore is
    // offered and Minimize is not.
    received().clear();
    lv::user::press_key(SCAN_F, lv::user::ALT);
    lv::user::press_key(SCAN_SPACE, lv::user::ALT);
    lv::user::press_key(SCAN_ESCAPE);
    lv::user::press_key(SCAN_ESCAPE);
    pump();
    std::vector<WPARAM> initialised;
    for (const auto& r : received_of(WM_INITMENU))
        initialised.push_back(r.wParam);
    EXPECT_EQ(initialised, std::vector<WPARAM>{sys});
    EXPECT_EQ(GetMenuState(sys, SC_RESTORE, MF_BYCOMMAND) & MF_GRAYED, 0);
    EXPECT_EQ(GetMenuState(sys, SC_MINIMIZE, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED);
    EXPECT_TRUE(IsIconic(w));

    // Restore, the first item, with Enter: the window is back where it was.
    received().clear();
    lv::user::press_key(SCAN_SPACE, lv::user::ALT);
    lv::user::press_key(SCAN_ENTER);
    pump();
    EXPECT_FALSE(IsIconic(w));
    EXPECT_EQ(received_of(WM_QUERYOPEN).size(), 1u);
    EXPECT_TRUE(same(window_rect(w), normal));
    EXPECT_EQ(GetFocus(), w);

    // Minimize from the system menu of the restored window makes it the icon again.
    lv::user::press_key(SCAN_SPACE, lv::user::ALT);
    lv::user::press_key(SCAN_N);
    pump();
    EXPECT_TRUE(IsIconic(w));
    EXPECT_TRUE(same(window_rect(w), icon));
    EXPECT_EQ(GetMenuState(sys, SC_RESTORE, MF_BYCOMMAND) & MF_GRAYED, MF_GRAYED) << "as it was opened, not iconic";
}

TEST_F(IconicTest, HidingOrDestroyingAnIconClearsItAndItsTitleFromTheDesktop) {
    HWND w = framed(20, 20, "Gone");
    ShowWindow(w, SW_SHOWMINNOACTIVE);
    pump();
    const RECT icon = window_rect(w);
    const RECT band = title_band(icon);
    const int all = (icon.right - icon.left) * (icon.bottom - icon.top);
    ASSERT_GT(count_pixels(band, BLACK), 0);

    ShowWindow(w, SW_HIDE);
    EXPECT_EQ(count_pixels(icon, desktop()), all);
    EXPECT_EQ(count_pixels(band, BLACK), 0);
    EXPECT_TRUE(IsIconic(w));
    ShowWindow(w, SW_SHOWNA);  // shown again, in the slot it kept
    pump();
    EXPECT_TRUE(same(window_rect(w), icon));
    EXPECT_GT(count_pixels(band, BLACK), 0);

    DestroyWindow(w);
    EXPECT_EQ(count_pixels(icon, desktop()), all);
    EXPECT_EQ(count_pixels(band, BLACK), 0);
    HWND next = framed(40, 40, "Next");
    ShowWindow(next, SW_SHOWMINNOACTIVE);
    EXPECT_TRUE(same(window_rect(next), icon)) << "the slot is free again";
}

TEST_F(IconicTest, OnEveryDisplayTheIconAndItsTitleFitTheBottomOfTheScreen) {
    using lv::user::Display;
    for (Display d : {Display::Cga, Display::Ega, Display::Vga}) {
        SCOPED_TRACE(static_cast<int>(d));
        lv::user::reset_session(d);
        register_class("Plain", lv::test::recorder_proc);
        HWND w = CreateWindow("Plain", "Title", FRAMED, 20, 20, 200, 100, 0, 0, 0, nullptr);
        ShowWindow(w, SW_SHOWMINNOACTIVE);
        pump();
        const RECT icon = window_rect(w);
        EXPECT_EQ(icon.right - icon.left, GetSystemMetrics(SM_CXICON));
        EXPECT_EQ(icon.bottom - icon.top, GetSystemMetrics(SM_CYICON));
        const RECT band = title_band(icon);
        EXPECT_LE(band.bottom, GetSystemMetrics(SM_CYSCREEN));
        EXPECT_GT(band.bottom, GetSystemMetrics(SM_CYSCREEN) - 8) << "at the very bottom";
        EXPECT_GT(count_pixels(band, BLACK), 10);
        EXPECT_EQ(lv::gdi::screen_pixel(icon.left, static_cast<INT16>(icon.bottom - 1)), BLACK) << "the frame's corner";
    }
}

}  // namespace
