/*
 * Opens the logo box, centres pop-ups and shows the quit message box inside a simulated Windows
 * session, then checks window positions and screen pixels, partly against reference pictures. Each
 * test calls start before it touches a window, since that builds the session for the chosen
 * display; tests that loop over displays call it again for each one.
 */
#include "print/logo.h"

#include <gtest/gtest.h>

#include "core/library_instance.h"
#include "core/startup/registration.h"
#include "platform/byte_io.h"
#include "platform/gdi/screen.h"
#include "platform/user/dialog.h"
#include "platform/user/message_box.h"
#include "platform/user/message_queue.h"
#include "platform/user/paint.h"
#include "platform/user/window.h"
#include "tests/support/windows_harness.h"

namespace {

constexpr COLORREF BLACK = RGB(0, 0, 0);
constexpr COLORREF WHITE = RGB(255, 255, 255);

class LogoTest : public ::testing::Test {
protected:
    void start(lv::user::Display display = lv::user::Display::Ega) {
        // The old session is destroyed before the new one is built. Assigning straight away would
        // construct the second while the first still exists, and both carry the same name, taken
        // from the running test.
        windows.reset();
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        windows = std::make_unique<lv::test::WindowsHarness>(std::string("logo.") + info->name(), display);
    }
    void TearDown() override { windows.reset(); }

    // A logo-box template of our own size, run by LVLOGOPROC.
    static std::vector<uint8_t> logo_template(WORD cx, WORD cy) {
        // The fields must follow in exactly this order: the style, a count of 0 controls, x and y,
        // the size in dialog units, then three empty strings.
        lv::ByteBuilder b;
        b.u32le(WS_POPUP | WS_DLGFRAME);
        b.u8(0);
        b.u16le(0);
        b.u16le(0);
        b.u16le(cx);
        b.u16le(cy);
        b.u8(0);  // no menu
        b.u8(0);  // the dialog class
        b.u8(0);  // no caption
        return b.data();
    }

    std::unique_ptr<lv::test::WindowsHarness> windows;
};

// On CGA the box is laid out in the 8 x 8 font's dialog units and measured by it, so the
// same template and drawing give a box that fits the 200-line screen.
TEST_F(LogoTest, OpensCentredPaintsOnceAndMatchesTheReference) {
    struct Case {
        const char* name;
        lv::user::Display display;
        INT16 screen_height;
        const char* reference;
    };
    const Case cases[] = {{"EGA", lv::user::Display::Ega, 350, "logo_box_ega.png"},
                          {"CGA", lv::user::Display::Cga, 200, "logo_box_cga.png"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.display);
        HWND box = OPENLOGOBOX(1);
        ASSERT_NE(box, 0);
        EXPECT_TRUE(IsWindowVisible(box));
        EXPECT_EQ(GetActiveWindow(), 0) << "shown without activation";
        EXPECT_EQ(GetWindowWord(box, LOGO_WORD_APPLICATION), 1);
        EXPECT_EQ(GetWindowWord(box, LOGO_WORD_PAINTED), 1) << "painted at once";
        RECT r;
        GetWindowRect(box, &r);
        // The extra 1 enters the centring: a box 300 wide gives w = 301 and a left edge of 339 / 2
        // = 169, where 300 would give 170.
        INT16 w = static_cast<INT16>(r.right - r.left + 1), h = static_cast<INT16>(r.bottom - r.top + 1);
        EXPECT_EQ(r.left, (640 - w) / 2);
        EXPECT_EQ(r.top, (c.screen_height - h) / 2);
        EXPECT_GE(r.top, 0) << "on the screen";
        EXPECT_LE(r.bottom, c.screen_height);
        std::string diff = lv::test::compare_screen_with_reference(r, c.reference);
        EXPECT_TRUE(diff.empty()) << diff;

        // Covered and uncovered: not drawn again, and no paint request stays behind.
        int paints = lv::user::paint_count(box);
        HWND cover = CreateWindow("HarnessClient", "", WS_POPUP | WS_VISIBLE, static_cast<INT16>(r.left + 20),
                                  static_cast<INT16>(r.top + 20), 60, 40, 0, 0, 0, nullptr);
        windows->pump();
        // The cover spans 20 to 80 across and 20 to 60 down from the box's corner, so (50, 40)
        // lies inside it. The colour read here is the cover's, and finding it again after the
        // cover is destroyed shows that the box was not redrawn.
        COLORREF under_cover = lv::gdi::screen_pixel(static_cast<INT16>(r.left + 50), static_cast<INT16>(r.top + 40));
        DestroyWindow(cover);
        windows->pump();
        MSG m;
        EXPECT_FALSE(PeekMessage(&m, 0, 0, 0, PM_NOREMOVE | PM_NOYIELD)) << "nothing left to paint";
        EXPECT_EQ(lv::user::paint_count(box), paints) << "no second BeginPaint: nothing is drawn";
        EXPECT_EQ(lv::gdi::screen_pixel(static_cast<INT16>(r.left + 50), static_cast<INT16>(r.top + 40)), under_cover);
        // A later WM_PAINT sent straight to the box, not through the dispatcher, validates it too.
        InvalidateRect(box, nullptr, FALSE16);
        // The box has to clear its update region here without a BeginPaint, as the unchanged paint
        // count below shows.
        SendMessage(box, WM_PAINT, 0, 0);
        RECT update;
        EXPECT_FALSE(GetUpdateRect(box, &update, FALSE16)) << "the box is valid after its WM_PAINT";
        EXPECT_EQ(lv::user::paint_count(box), paints);
        DestroyWindow(box);
    }
}

TEST_F(LogoTest, TheMiddleColumnOfAnOddWidthIsCopiedAndOfAnEvenOneNot) {
    // On VGA (square pixels) a client 31 pixels high gives H = 13 and W = 11; 30 gives 12 and 10.
    start(lv::user::Display::Vga);
    struct Case {
        WORD cy;
        INT16 H, W;
        COLORREF middle;
    };
    const Case cases[] = {{21, 13, 11, BLACK}, {20, 12, 10, WHITE}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.W);
        auto bytes = logo_template(300, c.cy);
        HWND box = CreateDialogIndirect(lv_library_instance(), bytes, 0, reinterpret_cast<FARPROC>(LVLOGOPROC));
        ASSERT_NE(box, 0);
        ShowWindow(box, SW_SHOWNA);
        // Paints the box at once, so its pixels can be read without pumping messages.
        UpdateWindow(box);
        RECT client;
        GetClientRect(box, &client);
        // A client height of 31 gives (155 + 5) / 12 = 13 and one of 30 gives (150 + 5) / 12 = 12,
        // both rounded down.
        ASSERT_EQ((client.bottom * 5 + 5) / 12, c.H);
        const INT16 l = 14, mx = 14;  // the system font: 12 + 2 + 0; ASPECTY / ASPECTX = 1
        // W / 2 is 5 for 11 and for 10 alike, so x0 is client.right - 36 in both cases and the
        // same two columns are read, five to each side of it. Just the 11-wide picture reaches the
        // right-hand one.
        INT16 x0 = static_cast<INT16>(client.right - c.W / 2 - 2 * mx - 3), half = static_cast<INT16>(c.W / 2);
        POINT p{static_cast<INT16>(x0 + half), static_cast<INT16>(l + c.H - 1)};  // bottom row of the picture
        POINT left{static_cast<INT16>(x0 - half), p.y};
        ClientToScreen(box, &p);
        ClientToScreen(box, &left);
        EXPECT_EQ(lv::gdi::screen_pixel(left.x, left.y), BLACK) << "the picture's first column is drawn";
        EXPECT_EQ(lv::gdi::screen_pixel(p.x, p.y), c.middle);
        DestroyWindow(box);
    }
}

TEST_F(LogoTest, CentrePopupKeepsItOnTheScreen) {
    start();
    HWND parent = windows->make_client_window("parent", 100, 50, 300, 200);
    struct Case {
        const char* name;
        HWND parent;
        INT16 cx, cy;
        bool iconic;
        INT16 x, y;
    };
    // The parent's middle is (250, 150), so a 100 by 60 pop-up goes to (200, 120); the screen's
    // middle (320, 175) gives (270, 145). The 700 by 400 one would start at (-100, -50) and is
    // held at 0.
    const Case cases[] = {
        {"middle of the parent", parent, 100, 60, false, 200, 120},
        {"parent minimised: the screen's middle", parent, 100, 60, true, 270, 145},
        {"no parent: the screen's middle", 0, 100, 60, false, 270, 145},
        {"larger than the screen: top-left corner", parent, 700, 400, false, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Set for each case, because the minimised one would otherwise leave the parent an icon
        // for those after it.
        ShowWindow(parent, c.iconic ? SW_SHOWMINIMIZED : SW_SHOWNORMAL);
        HWND popup = CreateWindow("HarnessClient", "", WS_POPUP | WS_BORDER, 0, 0, c.cx, c.cy, c.parent, 0, 0, nullptr);
        // The pop-up is created without WS_VISIBLE; the call both shows it and reports its earlier
        // state, as ShowWindow does.
        EXPECT_FALSE(LVCENTERPOPUP(popup)) << "it was hidden before";
        RECT r;
        GetWindowRect(popup, &r);
        EXPECT_EQ(r.left, c.x);
        EXPECT_EQ(r.top, c.y);
        EXPECT_EQ(r.right - r.left, c.cx);
        EXPECT_TRUE(IsWindowVisible(popup));
        DestroyWindow(popup);
    }
    // Near the right edge the pop-up is pulled back inside.
    MoveWindow(parent, 500, 50, 140, 100, FALSE16);
    ShowWindow(parent, SW_SHOWNORMAL);
    // The parent's middle is now x = 570, so a pop-up 200 wide would span 470 to 670. It has to
    // move 30 to the left to end at 640.
    HWND popup = CreateWindow("HarnessClient", "", WS_POPUP, 0, 0, 200, 60, parent, 0, 0, nullptr);
    LVCENTERPOPUP(popup);
    RECT r;
    GetWindowRect(popup, &r);
    EXPECT_EQ(r.right, 640);
}

// The box measures its text and buttons in the display's system font.
TEST_F(LogoTest, LibraryMessageBoxMatchesTheReference) {
    struct Case {
        const char* name;
        lv::user::Display display;
        const char* reference;
    };
    const Case cases[] = {{"EGA", lv::user::Display::Ega, "message_box_end_session.png"},
                          {"CGA", lv::user::Display::Cga, "message_box_end_session_cga.png"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        start(c.display);
        HWND owner = windows->make_client_window("FILE");
        // Starts as a failure text, so the test fails if the observer is never called.
        std::string diff = "the box was not shown";
        lv::user::set_message_box_observer([&](HWND box) {
            RECT r;
            GetWindowRect(box, &r);
            EXPECT_GE(r.top, 0);
            EXPECT_LE(r.bottom, GetSystemMetrics(SM_CYSCREEN));
            diff = lv::test::compare_screen_with_reference(r, c.reference);
        });
        // The answer is queued beforehand because the box opens and closes inside LVQUIT.
        // Cancelling makes LVQUIT return 0.
        lv::user::script_message_box_answers({IDCANCEL});
        EXPECT_EQ(LVQUIT(owner), 0);
        // The observer refers to diff and c, which end with this pass of the loop, so it is
        // removed before they do.
        lv::user::set_message_box_observer(nullptr);
        EXPECT_TRUE(diff.empty()) << diff;
    }
}

}  // namespace
