#pragma once
// Programs started through MS-DOS load and execute (INT 21h 4B00h) while Windows runs.
//
// Windows takes over the load-and-execute service: a Windows program file (an NE file that is
// an application) is loaded as a module (LoadLibrary of the file; a second start of the same
// file adds to the module's use count) and runs as a task of its own with one overlapped
// top-level window, shown with the show command of the parameter block. AX is the module's
// instance handle. Any other program file (an MS-DOS program) runs under the old-application
// support: a task named WINOLDAP whose top-level window belongs to the module WINOLDAP
// (WINOLDAP.MOD, found as LoadLibrary finds a bare name: the current folder, then the Windows
// directory); AX is that module's instance handle. Without the WINOLDAP module an MS-DOS
// program cannot run and AX is 2 (file not found), below 32 as every load failure.
//
// Every such task has a memory block (task_memory_block) that holds, at its end, the full
// DOS path of the program file it was started from, zero-terminated; for an old application
// that is the MS-DOS program's path, which is how its window is traced back to its file.
//
// The started program runs until its first wait for a message before the load-and-execute
// call returns (as Windows lets a new task set itself up), so its window exists then. Closing
// the window ends the task; the task frees its module and memory block as it ends.
#include <string>
#include <vector>

#include "platform/win_types.h"

namespace lv::user {

// The window class of the started programs' windows and of old applications' windows.
inline constexpr const char* PROGRAM_WINDOW_CLASS = "LvProgram";
inline constexpr const char* OLD_APPLICATION_CLASS = "LvOldApp";
inline constexpr const char* OLD_APPLICATION_MODULE = "WINOLDAP.MOD";

// Hands 4B00h of every PC to the Windows program loader above (once; later calls do nothing).
void install_program_loader();
// Takes the loader away again (tests that run MS-DOS programs without Windows).
void remove_program_loader();

// The global memory block of a task started from a program file (see above); 0 for any other
// task and for a task that has ended.
HGLOBAL task_memory_block(HTASK task);

// A program task that is still running, for tests and tools.
struct ProgramTask {
    HTASK task = 0;
    HWND window = 0;
    std::string path;  // the program file's full DOS path
    bool old_application = false;
    WORD show_command = 0;
};
std::vector<ProgramTask> running_program_tasks();

}  // namespace lv::user
