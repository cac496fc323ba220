#include "platform/user/program_tasks.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <memory>
#include <optional>

#include "platform/dos/programs.h"
#include "platform/gdi/gdi.h"
#include "platform/kernel/global_memory.h"
#include "platform/kernel/module.h"
#include "platform/ne_layout.h"
#include "platform/user/message_queue.h"
#include "platform/user/task.h"
#include "platform/user/window.h"

namespace lv::user {
namespace {

// What 4B00h answers in AX when a program cannot be started: DOS error numbers.
constexpr uint16_t EXEC_FILE_NOT_FOUND = static_cast<uint16_t>(DosError::FileNotFound);
constexpr uint16_t EXEC_OUT_OF_MEMORY = static_cast<uint16_t>(DosError::NotEnoughMemory);
constexpr uint16_t EXEC_BAD_FORMAT = static_cast<uint16_t>(DosError::BadFormat);

// The task memory block: 256 bytes of task data with the command tail where a program segment
// prefix keeps it (length byte at 80h, the text, CR), then the program's path and its zero.
constexpr size_t TASK_BLOCK_TAIL = 0x80;
constexpr size_t TASK_BLOCK_PATH = 0x100;

int g_runner_id = 0;
bool g_installed = false;
std::map<HTASK, ProgramTask> g_tasks;
std::map<HTASK, HGLOBAL> g_blocks;

LRESULT program_window_proc(HWND hwnd, WORD message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_DESTROY) {
        // The program ends with its window, also when another task destroyed it.
        HTASK owner = GetWindowTask(hwnd);
        if (owner == GetCurrentTask())
            PostQuitMessage(0);
        else
            PostAppMessage(owner, WM_QUIT, 0, 0);
        return 0;
    }
    return DefWindowProc(hwnd, message, wParam, lParam);
}

void ensure_class(const char* name) {
    WNDCLASS existing;
    if (GetClassInfo(0, name, &existing))
        return;
    WNDCLASS wc;
    wc.style = CS_HREDRAW | CS_VREDRAW;
    wc.lpfnWndProc = program_window_proc;
    wc.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    wc.lpszClassName = name;
    RegisterClass(&wc);
}

HGLOBAL make_task_block(const dos::ExecRequest& request) {
    const size_t tail = std::min<size_t>(request.command_tail.size(), 126);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, TASK_BLOCK_PATH + request.path.size() + 1);
    if (block == 0)
        return 0;
    char* data = GlobalLock(block);
    data[TASK_BLOCK_TAIL] = static_cast<char>(tail);
    std::memcpy(data + TASK_BLOCK_TAIL + 1, request.command_tail.data(), tail);
    data[TASK_BLOCK_TAIL + 1 + tail] = '\r';
    std::memcpy(data + TASK_BLOCK_PATH, request.path.c_str(), request.path.size() + 1);
    GlobalUnlock(block);
    return block;
}

// The file name part of a DOS path, for window titles.
std::string file_name_of(const std::string& path) {
    auto cut = path.find_last_of("\\:");
    return cut == std::string::npos ? path : path.substr(cut + 1);
}

// Starts the task of a program whose module `instance` is loaded (one use count is the task's
// and is given back when it ends). Returns false, freeing nothing of the module, when there is
// no memory for the task's block.
bool start_program_task(const dos::ExecRequest& request, HINSTANCE instance, bool old_application) {
    HGLOBAL block = make_task_block(request);
    if (block == 0)
        return false;
    const std::string title = file_name_of(request.path);
    const char* class_name = old_application ? OLD_APPLICATION_CLASS : PROGRAM_WINDOW_CLASS;
    const WORD show = request.show_command;
    const std::string task_label = old_application ? "WINOLDAP" : title;
    auto info = std::make_shared<ProgramTask>();
    info->path = request.path;
    info->old_application = old_application;
    info->show_command = show;
    HTASK task = start_task(task_label, [=]() -> int {
        // Whatever way the task ends (its window closed, the session reset), it gives back
        // its block and its use of the module.
        struct Cleanup {
            HTASK self;
            HGLOBAL block;
            HINSTANCE instance;
            ~Cleanup() {
                g_tasks.erase(self);
                g_blocks.erase(self);
                GlobalFree(block);
                FreeLibrary(instance);
            }
        } cleanup{GetCurrentTask(), block, instance};
        ensure_class(class_name);
        HWND window = CreateWindow(class_name, title.c_str(), WS_OVERLAPPEDWINDOW, CW_USEDEFAULT, CW_USEDEFAULT,
                                   CW_USEDEFAULT, CW_USEDEFAULT, 0, 0, instance, nullptr);
        if (window == 0)
            return 1;
        info->window = window;
        if (auto it = g_tasks.find(cleanup.self); it != g_tasks.end())
            it->second.window = window;
        ShowWindow(window, static_cast<INT16>(show));
        MSG msg;
        while (GetMessage(&msg, 0, 0, 0)) {
            TranslateMessage(&msg);
            DispatchMessage(&msg);
        }
        return msg.wParam;
    });
    info->task = task;
    g_tasks[task] = *info;
    g_blocks[task] = block;
    // Let the new program set itself up (make and show its window) before the caller goes on.
    Yield();
    return true;
}

std::optional<dos::ExecOutcome> run_program(const dos::ExecRequest& request) {
    auto tables = kernel::read_ne_tables(request.path);
    if (tables) {
        // A library module is loaded by programs, never started.
        if (tables->flags & ne::NE_FLAG_LIBRARY)
            return dos::ExecOutcome{EXEC_BAD_FORMAT, 0};
        HINSTANCE instance = LoadLibrary(request.path.c_str());
        if (instance < kernel::LOAD_FIRST_HANDLE)
            return dos::ExecOutcome{instance, 0};
        if (!start_program_task(request, instance, false)) {
            FreeLibrary(instance);
            return dos::ExecOutcome{EXEC_OUT_OF_MEMORY, 0};
        }
        return dos::ExecOutcome{instance, 0};
    }
    if (tables.error() != DosError::BadFormat)
        return dos::ExecOutcome{static_cast<uint16_t>(tables.error()), 0};
    // An MS-DOS program: it runs in the old-application support's window.
    HINSTANCE support = LoadLibrary(OLD_APPLICATION_MODULE);
    if (support < kernel::LOAD_FIRST_HANDLE)
        return dos::ExecOutcome{EXEC_FILE_NOT_FOUND, 0};
    if (!start_program_task(request, support, true)) {
        FreeLibrary(support);
        return dos::ExecOutcome{EXEC_OUT_OF_MEMORY, 0};
    }
    return dos::ExecOutcome{support, 0};
}

}  // namespace

void install_program_loader() {
    if (g_installed)
        return;
    g_runner_id = dos::register_program_runner(run_program);
    g_installed = true;
}

void remove_program_loader() {
    if (!g_installed)
        return;
    dos::unregister_program_runner(g_runner_id);
    g_installed = false;
}

HGLOBAL task_memory_block(HTASK task) {
    auto it = g_blocks.find(task);
    return it == g_blocks.end() || !task_running(task) ? 0 : it->second;
}

std::vector<ProgramTask> running_program_tasks() {
    std::vector<ProgramTask> out;
    for (const auto& [task, info] : g_tasks)
        if (task_running(task))
            out.push_back(info);
    return out;
}

}  // namespace lv::user
