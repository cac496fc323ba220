/*
 * Starts programs, finds running copies and reports files or folders that running programs hold. A
 * start by preference first searches the windows for the program; without a match the request goes
 * on to the step that switches drive and folder, and from there to load and execute. The searches
 * and the folder check share one lookup from window to program path, whose return value tells
 * Windows programs from the rest. The folder check hands its data to its window callback through a
 * global pointer, which is set just for the enumeration.
 */
#include "apps/run_programs.h"

#include <cstring>

#include "core/config/resource_config.h"
#include "core/error_report.h"
#include "core/library_instance.h"
#include "core/resource_ids.h"
#include "core/texts.h"
#include "disk/dos_primitives.h"
#include "disk/path_pieces.h"
#include "platform/dos/programs.h"
#include "platform/kernel/ansi_string.h"
#include "platform/kernel/global_memory.h"
#include "platform/kernel/local_heap.h"
#include "platform/kernel/module.h"
#include "platform/user/message_box.h"
#include "platform/user/program_tasks.h"
#include "platform/user/window.h"

namespace {

constexpr WORD COMMAND_LINE_MAX = RUN_COMMAND_LINE_SIZE - 2;  // length byte and CR around it
constexpr WORD WINDOWS_SHOW_WORDS = 2;
constexpr WORD MODULE_PATH_CHARS = 64;  // GetModuleFileName's answer is kept to this
constexpr WORD MODULE_PATH_BUFFER = 128;
constexpr WORD VERB_SIZE = 64;
constexpr const char OLD_APPLICATION_NAME[] = "WINOLDAP";
// sizeof counts the terminating zero, so this is 8; comparing 8 characters lets a file name with
// an extension after WINOLDAP match too.
constexpr size_t OLD_APPLICATION_NAME_LENGTH = sizeof OLD_APPLICATION_NAME - 1;

BYTE run_options() { return lv::core::library_option_bytes()[OPTION_RUN]; }

// The library's enumeration callback of CHECKFOLDERINUSE and what it works on.
struct FolderSearch {
    const char* folder = nullptr;
    bool in_use = false;
};
// Points to a local of CHECKFOLDERINUSE while its enumeration runs, so it must not be kept beyond
// that.
FolderSearch* g_folder_search = nullptr;

BOOL folder_in_use_callback(HWND window, LPARAM) {
    FolderSearch* search = g_folder_search;
    if (search == nullptr)
        return 0;
    const DWORD style = static_cast<DWORD>(GetWindowLong(window, GWL_STYLE));
    // Answering 1 skips this window but keeps the enumeration going.
    if (style & (WS_CHILD | WS_POPUP))
        return 1;
    char program[MODULE_FILE_NAME_SIZE];
    char program_folder[MODULE_FILE_NAME_SIZE];
    // The return value is ignored on purpose of the search: an MS-DOS program gives 0 yet may
    // still have filled in a path, and it counts as a user of the folder as well.
    LVGETMODULEFILENAME(window, program);
    program_folder[0] = 0;
    LVGETPATHFROMFILE(program, program_folder);
    const size_t length = std::strlen(search->folder);
    if (program_folder[0] != 0 && std::strncmp(program_folder, search->folder, length) == 0)
        search->in_use = true;
    return 1;  // the enumeration always runs to its end
}

}  // namespace

extern "C" WORD LVRUNASPREFERENCES(HWND caller, const char* path, const char* parameters, WORD force_new) {
    if (path == nullptr)
        return 0;
    const BYTE options = run_options();
    if (!force_new && !(options & RUN_CREATE_NEW)) {
        FARPROC jump = MakeProcInstance(reinterpret_cast<FARPROC>(LVJUMPTOAPPL), lv_library_instance());
        // EnumWindows answers 0 when the callback stopped it, which here means a running copy was
        // found and activated, so nothing is started. The instance thunk must live until the
        // enumeration has returned.
        const BOOL went_through = EnumWindows(reinterpret_cast<WNDENUMPROC>(jump), reinterpret_cast<LPARAM>(path));
        FreeProcInstance(jump);
        if (!went_through)
            return 1;
    }
    const bool as_icon = (options & RUN_AS_ICON) != 0;
    const WORD started = LVRUNAPPL(path, as_icon ? RUN_SHOW_ICON : RUN_SHOW_WINDOW, parameters);
    // A program started as an icon should not take the focus, so the caller is made active again.
    if (as_icon && caller != 0)
        SetActiveWindow(caller);
    return started;
}

extern "C" BOOL LVJUMPTOAPPL(HWND window, LPARAM path_word) {
    const char* path = reinterpret_cast<const char*>(path_word);
    char program[MODULE_FILE_NAME_SIZE];
    // A 0 here also covers MS-DOS programs whose path was found, so their windows are passed over.
    if (path == nullptr || LVGETMODULEFILENAME(window, program) == 0)
        return 1;
    if (lstrcmp(LVGETFILEFROMPATH(nullptr, program), LVGETFILEFROMPATH(nullptr, path)) != 0)
        return 1;
    if (IsIconic(window))
        OpenIcon(window);
    SetActiveWindow(window);
    return 0;
}

extern "C" WORD LVRUNAPPL(const char* path, WORD show, const char* parameters) {
    // This bound also protects the copy into program_folder below, which has LV_PATH_SIZE bytes
    // including the zero.
    if (path == nullptr || std::strlen(path) >= LV_PATH_SIZE)
        return 0;
    // Drive and folder are both noted before anything changes, as they are needed for the way
    // back.
    const WORD drive = LVCURRENTDRIVE();
    char folder[LV_CURRENT_DIRECTORY_SIZE];
    LVGETCURRENTDIRECTORY(folder);

    bool drive_changed = false;
    if (path[0] != 0 && path[1] == ':') {
        const char letter = static_cast<char>(path[0] >= 'a' && path[0] <= 'z' ? path[0] - 32 : path[0]);
        // Drives count from 0: "c:" becomes 'C' and gives 2. A first character outside A to Z
        // leaves the drive alone.
        const WORD wanted = static_cast<WORD>(letter - 'A');
        if (letter >= 'A' && letter <= 'Z' && wanted != drive) {
            LVSELECTCURRENTDRIVE(wanted);
            drive_changed = true;
        }
    }
    // The program's folder: the path up to its file name, without the backslash before it
    // unless that backslash is the root's ("C:\PROG.EXE" runs in C:\).
    char program_folder[LV_PATH_SIZE];
    std::strcpy(program_folder, path);
    const char* name = LVGETFILEFROMPATH(nullptr, path);
    // For "C:\APPS\X.EXE" the name starts at 8; dropping the backslash gives 7 and the folder
    // "C:\APPS". A bare file name gives 0, and the folder stays as it is.
    size_t cut = static_cast<size_t>(name - path);
    if (cut > 0 && path[cut - 1] == '\\' && !(cut == 3 && path[1] == ':'))
        --cut;
    program_folder[cut] = 0;
    if (program_folder[0] != 0)
        LVCHANGEDIRECTORY(program_folder);

    const WORD result = LVRUN(path, show, parameters);

    if (drive_changed)
        LVSELECTCURRENTDRIVE(drive);
    // Comes after the drive is back, so that the folder is set with the caller's drive current.
    LVCHANGEDIRECTORY(folder);
    return result >= RUN_FIRST_INSTANCE ? 1 : 0;
}

extern "C" WORD LVRUN(const char* path, WORD show, const char* parameters) {
    if (path == nullptr)
        return 0;
    lv::user::install_program_loader();
    HLOCAL line_block = LOCALALLOCCHECKED(LPTR, RUN_COMMAND_LINE_SIZE);
    if (line_block == 0)
        return 0;
    auto* line = reinterpret_cast<uint8_t*>(LocalLock(line_block));
    const size_t given = parameters ? std::strlen(parameters) : 0;
    // Cut before narrowing to WORD, so a huge length cannot wrap. With 200 characters given,
    // line[0] is 126, the text fills 1 to 126 and the CR lands at 127, the last byte.
    const WORD length = static_cast<WORD>(given > COMMAND_LINE_MAX ? COMMAND_LINE_MAX : given);
    line[0] = static_cast<uint8_t>(length);
    if (length != 0)
        std::memcpy(line + 1, parameters, length);
    line[1 + length] = '\r';
    // The first word is the number of words, the second the show command.
    const WORD show_words[WINDOWS_SHOW_WORDS] = {WINDOWS_SHOW_WORDS, show};

    lv::dos::ExecParamBlock block;
    // The started program gets the caller's own environment, as its program segment prefix names it.
    block.environment_segment = lv::dos::program_environment_segment();
    block.command_tail = line;
    block.show = show_words;
    block.reserved = nullptr;

    // Asking for the largest possible block makes Windows compact global memory, which makes room
    // for the new program.
    GlobalCompact(0xFFFFFFFFu);
    const WORD result = DOSEXECUTE(path, &block);
    // The parameter block points into this memory, so it is released after the call has returned.
    LocalUnlock(line_block);
    LocalFree(line_block);
    return result;
}

extern "C" WORD LVGETMODULEFILENAME(HWND window, char* buffer) {
    if (buffer == nullptr)
        return 0;
    buffer[0] = 0;
    const HINSTANCE instance = GetWindowWord(window, GWW_HINSTANCE);
    if (GetModuleFileName(instance, buffer, MODULE_FILE_NAME_SIZE) > 0) {
        const char* name = LVGETFILEFROMPATH(nullptr, buffer);
        if (std::strncmp(name, OLD_APPLICATION_NAME, OLD_APPLICATION_NAME_LENGTH) != 0)
            return 1;
    }
    // An old application: its task's memory holds the MS-DOS program's path last.
    buffer[0] = 0;
    const HGLOBAL memory = lv::user::task_memory_block(GetWindowTask(window));
    const DWORD size = GlobalSize(memory);
    // At least 3 bytes are needed: size - 2 must not wrap below zero, and the scan needs a byte
    // before the colon and one after it.
    const char* data = size >= 3 ? GlobalLock(memory) : nullptr;
    if (data == nullptr)
        return 0;
    // Runs backwards so that the last ":\" wins. The copy starts one byte earlier, at the drive
    // letter, and stops at a zero, at the block's end or after 79 characters.
    for (DWORD at = size - 2; at >= 1; --at) {
        if (data[at] == ':' && data[at + 1] == '\\') {
            DWORD from = at - 1, stored = 0;
            while (from < size && data[from] != 0 && stored + 1 < MODULE_FILE_NAME_SIZE)
                buffer[stored++] = data[from++];
            buffer[stored] = 0;
            break;
        }
    }
    GlobalUnlock(memory);
    return 0;
}

WORD CHECKPROGRAMRUNNING(const char* path, WORD verb) {
    if (path == nullptr)
        return 0;
    char module[MODULE_FILE_NAME_SIZE];
    const char* name = LVGETFILEFROMPATH(nullptr, path);
    size_t length = 0;
    while (name[length] != 0 && name[length] != '.' && length + 1 < sizeof module) {
        module[length] = name[length];
        ++length;
    }
    module[length] = 0;
    // Nothing before the first dot, as in ".EXE", leaves no module name to look up.
    if (length == 0)
        return 0;
    const HMODULE handle = GetModuleHandle(module);
    if (handle == 0)
        return 0;
    char loaded[MODULE_PATH_BUFFER] = {};
    GetModuleFileName(handle, loaded, MODULE_PATH_CHARS + 1);
    // The module name alone is not enough, since a program of the same name may be loaded from
    // another folder.
    if (lstrcmp(loaded, path) != 0)
        return 0;
    char verb_text[VERB_SIZE];
    LVLOADSTRING(verb, verb_text, sizeof verb_text);
    REPORTMESSAGE(0, STR_PROGRAM_RUNNING, MessageCaption::Lorvane, MB_OK, static_cast<const char*>(module),
                  static_cast<const char*>(verb_text));
    return 1;
}

WORD CHECKFOLDERINUSE(const char* folder, WORD verb) {
    if (folder == nullptr)
        return 0;
    FolderSearch search;
    search.folder = folder;
    // The previous pointer is put back afterwards, so a call made during another search leaves
    // that search intact.
    FolderSearch* outer = g_folder_search;
    g_folder_search = &search;
    FARPROC callback = MakeProcInstance(reinterpret_cast<FARPROC>(folder_in_use_callback), lv_library_instance());
    EnumWindows(reinterpret_cast<WNDENUMPROC>(callback), 0);
    FreeProcInstance(callback);
    g_folder_search = outer;
    if (!search.in_use)
        return 0;
    char verb_text[VERB_SIZE];
    LVLOADSTRING(verb, verb_text, sizeof verb_text);
    // The verb comes before the folder here, while the running-program message takes the name
    // first; each follows the order of the places in its string.
    REPORTMESSAGE(0, STR_FOLDER_IN_USE, MessageCaption::Lorvane, MB_ICONHAND, static_cast<const char*>(verb_text),
                  folder);
    return 1;
}
