/*
 * Switches the simulated display and mouse through lv::user and reads the result back with
 * GetSystemMetrics. The settings are shared state that outlives a test, so the fixture resets them
 * after each one.
 */
#include "platform/user/system_metrics.h"

#include <gtest/gtest.h>

namespace {

class SystemMetricsTest : public ::testing::Test {
protected:
    void TearDown() override { lv::user::reset_system_metrics(); }
};

TEST_F(SystemMetricsTest, ScreenAndIconFollowTheDisplay) {
    struct Case {
        lv::user::Display display;
        int cx, cy, cx_icon, cy_icon;
    };
    const Case cases[] = {{lv::user::Display::Cga, 640, 200, 32, 16},
                          {lv::user::Display::Ega, 640, 350, 32, 32},
                          {lv::user::Display::Vga, 640, 480, 32, 32}};
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.display));
        lv::user::set_display(c.display);
        EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), c.cx);
        EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), c.cy);
        EXPECT_EQ(GetSystemMetrics(SM_CXICON), c.cx_icon);
        EXPECT_EQ(GetSystemMetrics(SM_CYICON), c.cy_icon);
    }
}

TEST_F(SystemMetricsTest, MouseCanBeTakenAwayAndResetRestoresStartUp) {
    EXPECT_EQ(GetSystemMetrics(SM_MOUSEPRESENT), 1);
    lv::user::set_mouse(lv::user::Mouse::Absent);
    lv::user::set_display(lv::user::Display::Vga);
    EXPECT_EQ(GetSystemMetrics(SM_MOUSEPRESENT), 0);
    lv::user::reset_system_metrics();
    EXPECT_EQ(GetSystemMetrics(SM_MOUSEPRESENT), 1);
    // 350 is the Ega height in the table above, so the reset also undid the Vga set four lines
    // earlier.
    EXPECT_EQ(GetSystemMetrics(SM_CYSCREEN), 350);
    // An index that names no metric answers 0.
    EXPECT_EQ(GetSystemMetrics(9999), 0);
}

}  // namespace
