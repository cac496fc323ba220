// `lvpc screen`: a client starting on the simulated Windows, written as a PNG.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/gdi/screen.h"
#include "tests/support/test_paths.h"

namespace {

TEST(ScreenCommand, WritesTheClientAndItsLogoBox) {
    struct Case {
        const char* options;
        INT16 width, height;
    };
    const Case cases[] = {{"", 640, 350}, {"--display vga --app text", 640, 480}, {"--display cga", 640, 200}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options);
        auto out = lv::test::scratch_dir("screen_command") / "screen.png";
        std::string output;
        int status = lv::test::run_command(
            (lv::test::build_dir() / "lvpc").string() + " screen " + out.string() + " " + c.options, &output);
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

// With --dialog the library dialog is open over the client on a PC with the sample diskette:
// each picture is its reference one (all checked by eye); --help names every dialog.
TEST(ScreenCommand, ALibraryDialogOpensOverTheClient) {
    struct Case {
        const char* dialog;
        const char* app;
        const char* says;
    };
    const Case cases[] = {
        {"movecopy", "file", "movecopy dialog open over FILE"},
        {"remap", "text", "remap dialog open over TEXT"},
        {"keystroke", "text", "keystroke dialog open over TEXT"},  // Ctrl+J typed, Shift pending
        {"help", "text", "help dialog open over TEXT"},            // TEHELP.HLP's first entry
        // Both printers listed, PostScript's Courier sizes, the controls inside the group boxes.
        {"printsettings", "file", "printsettings dialog open over FILE"},
    };
    const std::string lvpc = (lv::test::build_dir() / "lvpc").string();
    std::string output;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.dialog);
        auto out = lv::test::scratch_dir("screen_command_dialog") / (std::string(c.dialog) + ".png");
        ASSERT_EQ(lv::test::run_command(lvpc + " screen " + out.string() + " --app " + c.app + " --dialog " + c.dialog,
                                        &output),
                  0)
            << output;
        EXPECT_NE(output.find(c.says), std::string::npos) << output;
        auto reference = lv::test::source_dir() / "tests" / "data" / ("screen_" + std::string(c.dialog) + ".png");
        if (std::getenv("LV_UPDATE_REFERENCES"))
            std::filesystem::copy_file(out, reference, std::filesystem::copy_options::overwrite_existing);
        INT16 w = 0, h = 0, rw = 0, rh = 0;
        auto pixels = lv::gdi::read_png(out, &w, &h);
        auto expected = lv::gdi::read_png(reference, &rw, &rh);
        ASSERT_TRUE(pixels);
        ASSERT_TRUE(expected);
        EXPECT_EQ(w, rw);
        EXPECT_EQ(h, rh);
        EXPECT_TRUE(*pixels == *expected) << "differs from " << reference << "; see " << out;
    }

    ASSERT_EQ(lv::test::run_command(lvpc + " screen --help", &output), 0) << "--help asks for the usage";
    for (const Case& c : cases)
        EXPECT_NE(output.find(c.dialog), std::string::npos) << output;
    EXPECT_EQ(lv::test::run_command(lvpc + " screen x.png --dialog nosuch"), 2);
}

}  // namespace
