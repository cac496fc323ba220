// The layering rules: each kind of include the layers allow and forbid, and the check itself
// failing on a tree with one deliberately wrong include.
#include "tools/layers/layer_rules.h"

#include <gtest/gtest.h>

#include <fstream>

#include "tests/support/test_paths.h"

namespace {

// The rows go straight to include_fault() as pairs of paths; no file is opened for them here.
TEST(LayerRules, AllowOnlyIncludesDownTheLayers) {
    struct Case {
        // The including file, relative to the root of the tree.
        const char* from;
        // The path as it stands between the quotes of the include line.
        const char* to;
        bool allowed;
    };
    // Many rows come in twos, the same include allowed from one folder and refused from another,
    // or one pair of folders in both directions. A detail folder is open to its own parent folder
    // and to tests, not to neighbours. core/config and core/startup rank apart from core: disk may
    // use core but not core/config, which itself uses disk. platform/dos/pc.h is closed to folders
    // that may use int21.h or programs.h beside it. When a rule changes, keep a row on each side
    // of it.
    const Case cases[] = {
        {"platform/kernel/open_file.cpp", "platform/dos/int21.h", true},
        {"platform/kernel/open_file.cpp", "platform/user/message_box.h", false},
        {"platform/gdi/screen.cpp", "platform/user/system_metrics.h", false},
        {"platform/gdi/text.cpp", "platform/kernel/global_memory.h", true},
        {"platform/dos/pc.cpp", "platform/result.h", true},
        {"platform/dos/pc.cpp", "platform/kernel/module.h", false},
        {"platform/result.h", "platform/dos/int21.h", false},
        {"platform/user/menu.cpp", "platform/user/detail/user_state.h", true},
        {"platform/user/detail/modal_loop.h", "platform/user/detail/user_state.h", true},
        {"platform/gdi/drawing.cpp", "platform/user/detail/user_state.h", false},
        {"controls/picture_list.cpp", "platform/user/detail/user_state.h", false},
        {"controls/picture_list.cpp", "controls/detail/picture_items.h", true},
        {"keyboard/menus.cpp", "controls/detail/picture_items.h", false},
        {"platform/user/window.cpp", "core/texts.h", false},
        {"platform/printers/setup_dialog.cpp", "platform/user/dialog.h", true},
        {"platform/user/dialog.cpp", "platform/printers/environment.h", false},
        {"keyboard/menus.cpp", "platform/user/menu.h", true},
        {"keyboard/menus.cpp", "controls/icons.h", true},
        {"core/texts.cpp", "install/dos_calls.h", false},
        {"core/texts.cpp", "tools/rc/rc_source.h", false},
        {"install/copy_files.cpp", "platform/dos/int21.h", true},
        {"install/copy_files.cpp", "platform/byte_io.h", true},
        {"install/copy_files.cpp", "platform/kernel/ne_layout.h", false},
        {"install/copy_files.cpp", "platform/ne_layout.h", true},
        {"install/copy_files.cpp", "core/texts.h", false},
        {"tools/distdisk/dist_files.cpp", "platform/kernel/ne_layout.h", true},
        {"tests/platform/user/handles_test.cpp", "platform/user/detail/user_state.h", true},
        // The library's folders, each over those it uses.
        {"core/texts.cpp", "core/formatter.h", true},
        {"core/texts.cpp", "keyboard/menus.h", false},
        {"core/error_report.h", "core/startup/registration.h", false},
        {"core/formatter.cpp", "core/config/resource_config.h", false},
        {"core/config/resource_config.cpp", "disk/dos_primitives.h", true},
        {"core/config/resource_config.cpp", "core/texts.h", true},
        {"disk/drives.cpp", "core/string_utils.h", true},
        {"disk/drives.cpp", "core/config/resource_config.h", false},
        {"disk/drives.cpp", "infostore/info_file.h", false},
        {"infostore/info_file.cpp", "disk/path_pieces.h", true},
        {"apps/run_programs.cpp", "core/config/resource_config.h", true},
        {"apps/run_programs.cpp", "keyboard/app_records.h", false},
        {"controls/icons.cpp", "apps/program_file.h", true},
        {"controls/stop_box.cpp", "print/logo.h", true},
        {"print/print_job.cpp", "controls/wait_box.h", false},
        {"fileops/copy_delete.cpp", "controls/wait_box.h", true},
        {"controls/listings.cpp", "fileops/file_ops.h", false},
        {"keyboard/translate.cpp", "apps/run_programs.h", true},
        {"keyboard/menus.cpp", "core/startup/registration.h", false},
        {"core/startup/registration.cpp", "keyboard/menus.h", true},
        {"core/startup/registration.cpp", "resources/library_module.h", false},
        {"resources/library_module.cpp", "core/startup/registration.h", true},
        {"apps/run_programs.cpp", "platform/dos/pc.h", false},
        {"apps/run_programs.cpp", "platform/dos/programs.h", true},
        {"install/installer.cpp", "platform/dos/pc.h", false},
        {"install/installer.cpp", "platform/dos/programs.h", true},
        {"platform/user/program_tasks.cpp", "platform/dos/pc.h", false},
        {"platform/kernel/resource.cpp", "platform/dos/pc.h", false},
        {"platform/kernel/resource.cpp", "platform/dos/int21.h", true},
        {"platform/dos/int21.cpp", "platform/dos/pc.h", true},
        {"tools/lvpc/cmd_main.cpp", "platform/dos/pc.h", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.from) + " -> " + c.to);
        // The result is empty for an allowed include and otherwise holds the reason for refusing
        // it.
        auto fault = lv::layers::include_fault(c.from, c.to);
        // A forbidden row that yields no fault fails with nothing to print, so the text is
        // dereferenced only when there is one.
        EXPECT_EQ(!fault.has_value(), c.allowed) << (fault ? *fault : "");
    }
}

void write(const std::filesystem::path& file, const std::string& text) {
    // An output stream does not create folders, so the parents have to exist before the file is
    // opened.
    std::filesystem::create_directories(file.parent_path());
    // The stream is a temporary, closed at the end of the statement. The text is therefore in the
    // file before check_tree() or the separate check program reads it. An existing file is
    // replaced.
    std::ofstream(file) << text;
}

TEST(LayerRules, TheCheckFailsOnAWrongIncludeAndNamesIt) {
    auto root = lv::test::scratch_dir("tree");
    write(root / "platform/dos/int21.h", "#pragma once\n#include \"platform/result.h\"\n");
    // The system include and the blank line must pass without a fault.
    write(root / "platform/kernel/file_io.cpp", "#include <vector>\n\n#include \"platform/dos/int21.h\"\n");
    write(root / "build/platform/dos/wrong.cpp", "#include \"platform/user/window.h\"\n");  // not looked at
    // The file under build/ has platform/dos using platform/user, which would be a fault
    // elsewhere, so an empty result also proves that the folder is skipped.
    EXPECT_TRUE(lv::layers::check_tree(root).empty());
    std::string output;
    // The same tree goes through the command line program too, so that its exit status and printed
    // message are covered as well as the function.
    const std::string command = std::string(LV_LAYER_CHECK) + " " + root.string();
    EXPECT_EQ(lv::test::run_command(command, &output), 0) << output;

    // The wrong include is indented and on the second line, so the check has to accept leading
    // blanks and count lines from 1. The header named on the first line does not exist in this
    // tree and still gives no fault: the path is judged, not the file.
    write(root / "platform/gdi/screen.cpp",
          "#include \"platform/gdi/screen.h\"\n  #include \"platform/user/window.h\"\n");
    auto faults = lv::layers::check_tree(root);
    // The lines below index the first fault, so any other number has to end the test here.
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_EQ(faults[0].file, "platform/gdi/screen.cpp");
    EXPECT_EQ(faults[0].line, 2);
    EXPECT_EQ(faults[0].include, "platform/user/window.h");
    EXPECT_NE(lv::test::run_command(command, &output), 0);
    // The printed form is file, line, include and reason. It is searched for within the output, so
    // other text may stand around it.
    EXPECT_NE(output.find("platform/gdi/screen.cpp:2: #include \"platform/user/window.h\": platform/gdi may not use "
                          "platform/user"),
              std::string::npos)
        << output;
}

TEST(LayerRules, TheCheckFailsOnALibraryFolderUsingOneAboveIt) {
    auto root = lv::test::scratch_dir("library_tree");
    write(root / "core/texts.h", "#pragma once\n#include \"platform/win_types.h\"\n");
    write(root / "keyboard/menus.cpp", "#include \"core/texts.h\"\n#include \"controls/icons.h\"\n");
    // core/startup uses keyboard, which itself uses core. That is no fault, because core/startup
    // counts as a folder above keyboard and not as part of core.
    write(root / "core/startup/registration.cpp", "#include \"keyboard/menus.h\"\n");
    // The tree has to pass first; the single fault found later then comes from the file added
    // below.
    EXPECT_TRUE(lv::layers::check_tree(root).empty());

    // The first include stays within core and is allowed. The second reaches into core/startup,
    // which is refused although that folder lies inside core.
    write(root / "core/formatter.cpp", "#include \"core/texts.h\"\n#include \"core/startup/registration.h\"\n");
    auto faults = lv::layers::check_tree(root);
    ASSERT_EQ(faults.size(), 1u);
    EXPECT_EQ(faults[0].file, "core/formatter.cpp");
    EXPECT_EQ(faults[0].line, 2);
    // The reason is compared whole, so a change to its wording or to the names of the layers has
    // to be made here too.
    EXPECT_EQ(faults[0].reason, "the library (core) may not use the library (core/startup)");
    std::string output;
    EXPECT_NE(lv::test::run_command(std::string(LV_LAYER_CHECK) + " " + root.string(), &output), 0) << output;
}

}  // namespace
