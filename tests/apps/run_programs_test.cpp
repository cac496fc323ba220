/*
 * Tests starting programs, finding the copy that already runs, and refusing to delete or move what
 * is running, on a simulated PC whose drive C is a folder on the host. The fixture puts a Windows
 * program, an MS-DOS program and the old-application module on that drive and opens a client
 * window. A test starts a program, calls windows.run() so that the tasks get their turn, and then
 * reads the task list, the windows, the module use counts or the message box log. The run options,
 * the log and the program loader are shared between tests, so the fixture sets or removes them
 * around each one.
 */
#include "apps/run_programs.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "apps/program_file.h"
#include "core/config/resource_config.h"
#include "disk/dos_primitives.h"
#include "disk/path_pieces.h"
#include "platform/gdi/screen.h"
#include "platform/kernel/file_io.h"
#include "platform/kernel/module.h"
#include "platform/kernel/open_file.h"
#include "platform/user/message_box.h"
#include "platform/user/message_queue.h"
#include "platform/user/program_tasks.h"
#include "platform/user/window.h"
#include "tests/support/test_paths.h"
#include "tests/support/windows_harness.h"

namespace {

namespace fs = std::filesystem;
using lv::user::running_program_tasks;

constexpr const char* CLOCK = "C:\\WIN\\CLOCK.EXE";
constexpr const char* DOS_PROGRAM = "C:\\UTIL\\DOSPROG.EXE";
// The action handed to the two in-use checks; the messages expected below say "delete" for the
// first and "move" for the second.
constexpr WORD VERB_DELETE = 4003, VERB_MOVE = 13002;

// The head of an MS-DOS program: "MZ" and a relocation table at 1Eh, not the 40h of NE files.
std::vector<char> dos_program_bytes() {
    std::vector<char> bytes(512, 0);
    bytes[0] = 'M';
    bytes[1] = 'Z';
    // The word at 18h, low byte first, is the relocation table's offset. All bytes after it stay
    // zero, so no new header is pointed to either.
    bytes[0x18] = 0x1E;
    return bytes;
}

class RunProgramsTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The tests count log entries, so messages of an earlier test must be gone.
        lv::user::clear_message_box_log();
        const fs::path programs = LV_TEST_PROGRAMS;
        const fs::path c = windows.library().c_root();
        fs::create_directories(c / "WIN");
        fs::create_directories(c / "UTIL");
        fs::copy_file(programs / "CLOCK.EXE", c / "WIN" / "CLOCK.EXE");
        // copy_file makes no folders: WIN was created above, while WINDOWS must already be there
        // from the harness.
        fs::copy_file(programs / "WINOLDAP.MOD", c / "WINDOWS" / "WINOLDAP.MOD");
        auto dos = dos_program_bytes();
        std::ofstream(c / "UTIL" / "DOSPROG.EXE", std::ios::binary)
            .write(dos.data(), static_cast<std::streamsize>(dos.size()));
        client = windows.make_client_window("FILE");
        set_run_options(0);
    }
    // Keeps the loader that a start installs from serving the next test.
    void TearDown() override { lv::user::remove_program_loader(); }

    static void set_run_options(BYTE options) { lv::core::library_option_bytes()[OPTION_RUN] = options; }
    // The running program tasks started from `path`.
    static std::vector<lv::user::ProgramTask> tasks_of(const std::string& path) {
        // The result is a snapshot: it does not change when tasks start or end, so a test must ask
        // again after each windows.run().
        std::vector<lv::user::ProgramTask> out;
        for (const auto& t : running_program_tasks())
            if (t.path == path)
                out.push_back(t);
        return out;
    }
    static std::string module_file(HWND window, WORD* result) {
        char buffer[MODULE_FILE_NAME_SIZE];
        // Filled with a letter so that an empty answer counts only if the function wrote the
        // ending zero itself.
        std::memset(buffer, 'x', sizeof buffer);
        *result = LVGETMODULEFILENAME(window, buffer);
        return buffer;
    }

    // Built before SetUp runs, so drive C is ready for the copies made there, and while the test
    // is current, so its name can be asked for.
    lv::test::WindowsHarness windows{::testing::UnitTest::GetInstance()->current_test_info()->name()};
    HWND client = 0;
};

TEST_F(RunProgramsTest, WindowsProgramIsToldFromMsDosProgram) {
    struct Case {
        const char* path;
        bool windows;
    };
    // The library's own file is included because it is a Windows file too, although it cannot be
    // started as a program.
    for (const Case& c : {Case{CLOCK, true}, Case{DOS_PROGRAM, false}, Case{"C:\\LORVANE\\LORVANE.EXE", true}}) {
        SCOPED_TRACE(c.path);
        OFSTRUCT of;
        HFILE file = OpenFile(c.path, &of, OF_READ);
        ASSERT_GE(file, 0);
        DWORD header = LVISWINDOWFILE(static_cast<WORD>(file));
        if (c.windows) {
            ASSERT_NE(header, 0u);
            char sign[2] = {};
            EXPECT_EQ(_lread(file, sign, 2), 2);  // positioned at the new header
            EXPECT_EQ(std::string(sign, 2), "NE");
        } else {
            EXPECT_EQ(header, 0u);
        }
        _lclose(file);
        // The same question asked by path; a null description means that only the answer is
        // wanted.
        EXPECT_EQ(LVGETHEADER(c.path, nullptr), c.windows ? 1 : 0);
    }
}

TEST_F(RunProgramsTest, ReturnToActiveBringsTheRunningCopyForwardAndCreateNewStartsAnother) {
    ASSERT_EQ(LVRUNASPREFERENCES(client, CLOCK, "", 0), 1);
    windows.run();
    auto first = tasks_of(CLOCK);
    ASSERT_EQ(first.size(), 1u);
    HWND clock = first[0].window;
    ASSERT_TRUE(IsWindow(clock));
    // A normal start must take the activation away from the client.
    EXPECT_EQ(GetActiveWindow(), clock);
    EXPECT_EQ(GetWindowTask(clock), first[0].task);
    EXPECT_EQ(GetModuleUsage(GetModuleHandle("CLOCK")), 1);

    // Minimised and in the background: the next start restores it instead of starting one.
    ShowWindow(clock, SW_SHOWMINIMIZED);
    // The client is made active so that the later check on the active window can pass only if the
    // second start brings the clock forward.
    SetActiveWindow(client);
    ASSERT_TRUE(IsIconic(clock));
    ASSERT_EQ(LVRUNASPREFERENCES(client, "D:\\ELSEWHERE\\CLOCK.EXE", "", 0), 1);  // same file name
    windows.run();
    EXPECT_EQ(tasks_of(CLOCK).size(), 1u);
    EXPECT_FALSE(IsIconic(clock));
    EXPECT_EQ(GetActiveWindow(), clock);
    // Looking for the running copy must not leave a procedure instance behind.
    EXPECT_EQ(lv::kernel::proc_instance_stats().live, 0u);

    // "Create new application", and force new under "Return to active application".
    set_run_options(RUN_CREATE_NEW);
    ASSERT_EQ(LVRUNASPREFERENCES(client, CLOCK, "", 0), 1);
    set_run_options(0);
    // The last argument, 1, forces a new copy although the options are back at 0, which alone
    // would bring the running one forward.
    ASSERT_EQ(LVRUNASPREFERENCES(client, CLOCK, "", 1), 1);
    windows.run();
    auto all = tasks_of(CLOCK);
    // The first copy and the two just started. They share one path and one module, so only their
    // windows tell them apart.
    ASSERT_EQ(all.size(), 3u);
    EXPECT_NE(all[1].window, all[2].window);
    EXPECT_EQ(GetModuleUsage(GetModuleHandle("CLOCK")), 3);

    // Closing a copy (here from another task) ends its task and gives back its use of the module.
    DestroyWindow(all[2].window);
    // The task ends and the module's count drops only when the tasks get to run.
    windows.run();
    EXPECT_EQ(tasks_of(CLOCK).size(), 2u);
    EXPECT_EQ(GetModuleUsage(GetModuleHandle("CLOCK")), 2);
}

TEST_F(RunProgramsTest, IconStartsMinimisedAndTheClientStaysActive) {
    set_run_options(RUN_AS_ICON);
    // Made active beforehand, so the check below shows that the start left the activation alone.
    SetActiveWindow(client);
    ASSERT_EQ(LVRUNASPREFERENCES(client, CLOCK, "", 0), 1);
    windows.run();
    auto started = tasks_of(CLOCK);
    ASSERT_EQ(started.size(), 1u);
    EXPECT_EQ(started[0].show_command, RUN_SHOW_ICON);
    EXPECT_TRUE(IsIconic(started[0].window));
    EXPECT_EQ(GetActiveWindow(), client);

    // On the screen it is an icon in the bottom-left corner: the program's class has no icon,
    // so a black frame round the white it paints, and its title under it.
    RECT icon;
    GetWindowRect(started[0].window, &icon);
    ASSERT_EQ(icon.right - icon.left, GetSystemMetrics(SM_CXICON));
    ASSERT_EQ(icon.bottom - icon.top, GetSystemMetrics(SM_CYICON));
    EXPECT_LT(icon.left, GetSystemMetrics(SM_CXICON));
    EXPECT_GT(icon.top, GetSystemMetrics(SM_CYSCREEN) - 2 * GetSystemMetrics(SM_CYICON));
    const COLORREF black = RGB(0, 0, 0), white = RGB(0xFF, 0xFF, 0xFF);
    EXPECT_EQ(lv::gdi::screen_pixel(icon.left, icon.top), black);
    // A RECT's right and bottom lie just outside it, so the last pixel of the frame is one less in
    // both directions.
    EXPECT_EQ(lv::gdi::screen_pixel(static_cast<INT16>(icon.right - 1), static_cast<INT16>(icon.bottom - 1)), black);
    EXPECT_EQ(lv::gdi::screen_pixel(static_cast<INT16>(icon.left + 5), static_cast<INT16>(icon.top + 5)), white);
    // Counts black pixels from below the icon to the end of the screen, a little beyond its right
    // edge. A minimum, not an exact number, keeps the test free of the font's shapes.
    int title_pixels = 0;
    for (INT16 y = icon.bottom; y < GetSystemMetrics(SM_CYSCREEN); ++y)
        for (INT16 x = 0; x < icon.right + 8; ++x)
            title_pixels += lv::gdi::screen_pixel(x, y) == black;
    EXPECT_GT(title_pixels, 20);
}

TEST_F(RunProgramsTest, MsDosProgramRunsInTheOldApplicationWindowAndIsNotBroughtForward) {
    // Parameters that look like a path must not be taken for the program's.
    ASSERT_EQ(LVRUNASPREFERENCES(client, DOS_PROGRAM, "D:\\DATA\\IN.TXT", 0), 1);
    windows.run();
    ASSERT_EQ(tasks_of(DOS_PROGRAM).size(), 1u);
    // With the options at 0 a Windows program would be brought forward here; an MS-DOS program
    // gets a second copy.
    ASSERT_EQ(LVRUNASPREFERENCES(client, DOS_PROGRAM, "", 0), 1);
    windows.run();
    auto copies = tasks_of(DOS_PROGRAM);
    ASSERT_EQ(copies.size(), 2u);
    for (const auto& copy : copies) {
        EXPECT_TRUE(copy.old_application);
        // Starts at 9, which is not an expected answer, so the 0 below must have been written by
        // the call.
        WORD result = 9;
        EXPECT_EQ(module_file(copy.window, &result), DOS_PROGRAM);
        EXPECT_EQ(result, 0);
        char module[MODULE_FILE_NAME_SIZE];
        // The window's instance belongs to the old-application module, so asking by instance gives
        // WINOLDAP.MOD; only LVGETMODULEFILENAME gives the MS-DOS program.
        GetModuleFileName(GetWindowWord(copy.window, GWW_HINSTANCE), module, sizeof module);
        EXPECT_STREQ(module, "C:\\WINDOWS\\WINOLDAP.MOD");
    }
    WORD result = 9;
    EXPECT_EQ(module_file(tasks_of(DOS_PROGRAM)[0].window, &result), DOS_PROGRAM);
    EXPECT_EQ(module_file(client, &result), "");  // the harness's window has no module file
    EXPECT_EQ(result, 0);
}

TEST_F(RunProgramsTest, WindowsProgramWindowGivesItsModuleFile) {
    // Null parameters are accepted like empty ones.
    ASSERT_EQ(LVRUNAPPL(CLOCK, RUN_SHOW_WINDOW, nullptr), 1);
    windows.run();
    auto started = tasks_of(CLOCK);
    ASSERT_EQ(started.size(), 1u);
    WORD result = 9;
    EXPECT_EQ(module_file(started[0].window, &result), CLOCK);
    // 1 marks a path that came from a Windows program's module; the MS-DOS copies and the
    // harness's window in the test above give 0.
    EXPECT_EQ(result, 1);
}

// The program's drive and folder are current while it starts; the caller's come back after,
// also when the start fails.
TEST_F(RunProgramsTest, ProgramStartsInItsFolderAndTheCallersDriveAndFolderComeBack) {
    const fs::path a = lv::test::scratch_dir("run_programs_drive_a");
    fs::create_directories(a / "DATA");
    auto& pc = windows.library().pc();
    // A second drive is needed to show that both the drive and the folder change for the start and
    // come back.
    pc.add_network_drive('A', a);
    fs::create_directories(windows.library().c_root() / "UTIL");
    // One letter is enough as content: the runner below answers for the program, so the file only
    // has to exist.
    std::ofstream(windows.library().c_root() / "PROG.EXE") << "x";
    std::ofstream(windows.library().c_root() / "UTIL" / "PROG.EXE") << "x";
    struct Seen {
        uint8_t drive = 0xFF;
        std::string folder, tail;
        uint16_t show = 0;
    } seen;
    uint16_t answer = 0;
    // Called at the moment of the start, so it sees the drive and folder the program would see. It
    // holds references to this test's locals and must not be called after the test ends.
    pc.add_program_runner([&](const lv::dos::ExecRequest& request) -> std::optional<lv::dos::ExecOutcome> {
        seen.drive = pc.current_drive();
        seen.folder.clear();
        // The parts UTIL give "\UTIL"; the root has no parts and gives an empty text.
        for (const auto& part : pc.current_folder(pc.current_drive()))
            seen.folder += "\\" + part;
        seen.tail = request.command_tail;
        seen.show = request.show_command;
        return lv::dos::ExecOutcome{answer, 0};
    });
    struct Case {
        const char* path;
        uint16_t answer;
        WORD result;
        uint8_t drive;
        const char* folder;
    };
    // Drives count from 0 for A, so 2 is C. The answer 0x1234 stands for a started program and
    // becomes 1; 2 and 0 become 0.
    const Case cases[] = {
        {"C:\\UTIL\\PROG.EXE", 0x1234, 1, 2, "\\UTIL"},
        {"C:\\PROG.EXE", 0x1234, 1, 2, ""},
        {"C:\\UTIL\\PROG.EXE", 2, 0, 2, "\\UTIL"},  // the service's error number is a failure
        {"C:\\UTIL\\PROG.EXE", 0, 0, 2, "\\UTIL"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + " answered " + std::to_string(c.answer));
        // Set again for each case, so a folder not restored by one case cannot affect the next.
        LVSELECTCURRENTDRIVE(0);
        ASSERT_EQ(LVCHANGEDIRECTORY("A:\\DATA"), 0);
        answer = c.answer;
        // Back to drive 0xFF, so a runner that was not called fails the checks below instead of
        // passing on old values.
        seen = Seen{};
        EXPECT_EQ(LVRUNAPPL(c.path, RUN_SHOW_ICON, "/X file"), c.result);
        EXPECT_EQ(seen.drive, c.drive);
        EXPECT_EQ(seen.folder, c.folder);
        EXPECT_EQ(seen.tail, "/X file");
        EXPECT_EQ(seen.show, RUN_SHOW_ICON);
        char now[LV_CURRENT_DIRECTORY_SIZE];
        LVGETCURRENTDIRECTORY(now);
        EXPECT_EQ(LVCURRENTDRIVE(), 0);
        EXPECT_STREQ(now, "A:\\DATA");
    }
    // Long parameters are cut to what the command line holds.
    answer = 0x1234;
    // LVRUN hands back the runner's answer itself, where LVRUNAPPL above turns it into 1.
    EXPECT_EQ(LVRUN("C:\\PROG.EXE", 1, std::string(300, 'p').c_str()), 0x1234);
    EXPECT_EQ(seen.tail, std::string(RUN_COMMAND_LINE_SIZE - 2, 'p'));
}

TEST_F(RunProgramsTest, ProgramsThatCannotStartFail) {
    struct Case {
        const char* path;
    };
    // A missing file, a library that is not a program, and a file on a drive the fixture does not
    // set up.
    for (const Case& c : {Case{"C:\\WIN\\NOSUCH.EXE"}, Case{"C:\\LORVANE\\LORVANE.EXE"}, Case{"Q:\\X.EXE"}}) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(LVRUNASPREFERENCES(client, c.path, "", 0), 0);
    }
    EXPECT_EQ(LVRUNAPPL(std::string(90, 'A').c_str(), 1, ""), 0);
    // Without the old-application support an MS-DOS program cannot run.
    fs::remove(windows.library().c_root() / "WINDOWS" / "WINOLDAP.MOD");
    // Comes last because removing the module changes the drive for every later start of an MS-DOS
    // program.
    EXPECT_EQ(LVRUNAPPL(DOS_PROGRAM, 1, ""), 0);
    windows.run();
    // A failed start must not leave a half-made task behind.
    EXPECT_TRUE(running_program_tasks().empty());
}

TEST_F(RunProgramsTest, RunningProgramFileIsRefusedWith4007) {
    ASSERT_EQ(LVRUNAPPL(CLOCK, RUN_SHOW_WINDOW, ""), 1);
    windows.run();
    EXPECT_EQ(CHECKPROGRAMRUNNING(CLOCK, VERB_DELETE), 1);
    // A reference to the live log, so the size check at the end also covers the two calls that
    // must stay silent.
    const auto& log = lv::user::message_box_log();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].text, "Program CLOCK running, can't delete it.");
    EXPECT_EQ(log[0].caption, "Lorvane");
    EXPECT_EQ(log[0].style, MB_OK);
    // A module of that name from another file, or another name: not in use.
    EXPECT_EQ(CHECKPROGRAMRUNNING("C:\\OTHER\\CLOCK.EXE", VERB_DELETE), 0);
    EXPECT_EQ(CHECKPROGRAMRUNNING("C:\\WIN\\CALC.EXE", VERB_DELETE), 0);
    EXPECT_EQ(log.size(), 1u);
}

TEST_F(RunProgramsTest, FolderOfARunningProgramIsRefusedWith4008) {
    ASSERT_EQ(LVRUNAPPL(CLOCK, RUN_SHOW_WINDOW, ""), 1);
    ASSERT_EQ(LVRUNAPPL(DOS_PROGRAM, RUN_SHOW_WINDOW, ""), 1);
    windows.run();
    struct Case {
        const char* folder;
        WORD in_use;
    };
    // A folder counts as in use when a running program lies in it or below it, hence "C:". The
    // same folder name on drive D does not count.
    const Case cases[] = {{"C:\\WIN", 1}, {"C:", 1}, {"C:\\UTIL", 1}, {"C:\\DATA", 0}, {"D:\\WIN", 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        lv::user::clear_message_box_log();
        EXPECT_EQ(CHECKFOLDERINUSE(c.folder, VERB_MOVE), c.in_use);
        const auto& log = lv::user::message_box_log();
        // The expected answer is also the expected number of messages: one for a refusal, none
        // otherwise.
        ASSERT_EQ(log.size(), c.in_use);
        if (c.in_use) {
            EXPECT_EQ(log[0].text, std::string("Can not move folder ") + c.folder + " in use by active application.");
            EXPECT_EQ(log[0].style, MB_ICONHAND);
        }
    }
    EXPECT_EQ(lv::kernel::proc_instance_stats().live, 0u);
    // Once the programs have ended their folders are free.
    for (const auto& t : running_program_tasks())
        PostMessage(t.window, WM_CLOSE, 0, 0);
    // The close messages are only queued until now, so no task ends while the loop goes through
    // the list.
    windows.run();
    EXPECT_TRUE(running_program_tasks().empty());
    EXPECT_EQ(CHECKFOLDERINUSE("C:\\WIN", VERB_MOVE), 0);
    // The MS-DOS program's folder is checked as well, since it was found through the
    // old-application window rather than a module of its own.
    EXPECT_EQ(CHECKFOLDERINUSE("C:\\UTIL", VERB_MOVE), 0);
}

}  // namespace
