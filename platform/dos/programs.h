#pragma once
// What DOS offers a program besides the INT 21h calls of int21.h: how programs are started
// (the load-and-execute parameter block of 4B00h, and the runners that start each kind of
// program) and what DOS hands the running program at its start, read from the program segment
// prefix that 62h names. The library and the installer reach DOS through these and the
// interrupts alone; the simulated machine behind them is pc.h's, for tools and tests.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace lv::dos {

// Where 4B00h's ES:BX points: the load-and-execute parameter block, with native pointers where
// DOS has far pointers.
struct ExecParamBlock {
    uint16_t environment_segment = 0;       // 0 = a copy of the caller's environment
    const uint8_t* command_tail = nullptr;  // length byte, then the parameters
    const uint16_t* show = nullptr;         // Windows: {2, show command}; may be null
    const void* reserved = nullptr;
};

// What a program runner is handed by 4B00h. The child's PSP is current while it runs.
struct ExecRequest {
    std::string path;           // full canonical DOS path, e.g. "C:\\UTIL\\PROG.EXE"
    std::string command_tail;   // the parameters, without length byte and CR
    uint16_t show_command = 1;  // from the parameter block's second word, 1 when absent
    uint16_t psp_segment = 0;
};

// A program runner returns nullopt when the program is not its kind; otherwise AX of the
// load-and-execute call (for a Windows program the instance handle) and the exit code that
// 4Dh reports afterwards.
struct ExecOutcome {
    uint16_t ax = 0;
    uint8_t exit_code = 0;
};
using ProgramRunner = std::function<std::optional<ExecOutcome>(const ExecRequest&)>;

// Runners for every PC of the process (the NE loader, the installer); tried after the PC's
// own runners, in order of registration. Returns an id for unregister_program_runner.
int register_program_runner(ProgramRunner runner);
void unregister_program_runner(int id);

// Thrown by INT 21h 4Ch inside a program started by 4B00h; the load-and-execute call catches it.
struct ProgramTerminated {
    uint8_t exit_code;
};

// The running program's start-up data: the segment of its environment (the word at its
// PSP's offset 2Ch, what 4B00h's parameter block takes), a variable of that environment
// (empty when absent) and the full path of its own file, which DOS puts after the variables.
uint16_t program_environment_segment();
std::string program_environment_variable(const std::string& name);
std::string program_path();

}  // namespace lv::dos
