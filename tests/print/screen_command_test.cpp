// `lvpc screen`: a client starting on the simulated Windows, written as a PNG.
#include <gtest/gtest.h>

#include "platform/gdi/screen.h"
#include "tests/support/test_paths.h"

namespace {

TEST(ScreenCommand, WritesTheClientAndItsLogoBox) {
    struct Case { const char* options; INT16 width, height; };
    const Case cases[] = {{"", 640, 350}, {"--display vga --app text", 640, 480}, {"--display cga", 640, 200}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        auto out = lv::test::scratch_dir("screen_command") / "screen.png";
        std::string output;
        int status = lv::test::run_command((lv::test::build_dir() / "lvpc").string() + " screen " + out.string() + " " +
                                               c.options,
                                           &output);
        ASSERT_EQ(status, 0) << output;
        INT16 w = 0, h = 0;
        auto pixels = lv::gdi::read_png(out, &w, &h);
        ASSERT_TRUE(pixels);
        EXPECT_EQ(w, c.width);
        EXPECT_EQ(h, c.height);
        // The middle of the screen is the logo box: mostly white paper; the corner is the desktop.
        int white = 0, all = 0;
        for (int y = h / 2 - 50; y < h / 2 + 50; ++y)
            for (int x = w / 2 - 100; x < w / 2 + 100; ++x, ++all)
                white += (*pixels)[static_cast<size_t>(y) * w + x] == RGB(255, 255, 255);
        EXPECT_GT(white * 2, all);
        EXPECT_EQ((*pixels)[0], lv::gdi::DESKTOP_COLOUR);
    }
    EXPECT_EQ(lv::test::run_command((lv::test::build_dir() / "lvpc").string() + " screen --display mda x.png"), 2);
}

}  // namespace
