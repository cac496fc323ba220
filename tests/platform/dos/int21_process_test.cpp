// The running program as DOS keeps it: PSP, environment, transfer area, vectors, critical
// errors and load-and-execute.
#include "platform/dos/block_device.h"
#include "tests/platform/dos/dos_calls.h"
#include "tests/support/test_paths.h"
#include "tests/support/tiny_disk.h"

#include <gtest/gtest.h>

#include <cstring>

namespace lv::dos::test {
namespace {

// Asks DOS for the PSP in BX, so the answer is that of the running program: the caller's in a test
// body, the child's inside a program runner. A ScopedPc must be alive, since INT 21h takes no
// machine argument.
uint16_t psp_of_current() {
    Regs r;
    r.set_ah(DOS_GET_PSP);
    int21(r);
    return r.bx;
}

TEST(DosProcess, PspPointsAtAnEnvironmentWithComspecAndTheProgramPath) {
    Pc pc;
    pc.set_environment_variable("COMSPEC", "A:\\COMMAND.COM");
    pc.set_program_path("A:\\INSTALL.EXE");
    ScopedPc use(pc);
    uint16_t psp = psp_of_current();
    const uint8_t* p = pc.segment(psp);
    EXPECT_EQ(p[0], 0xCD);
    // The word at PSP:2Ch, low byte first, is the segment of the environment block.
    uint16_t env_seg = static_cast<uint16_t>(p[0x2C] | (p[0x2D] << 8));
    const char* env = reinterpret_cast<const char*>(pc.segment(env_seg));
    bool found = false;
    // The environment is a run of NUL-terminated strings closed by an empty one, so each step
    // skips the text and its NUL, and the loop stops at the first string of length 0.
    for (const char* s = env; *s; s += std::strlen(s) + 1)
        found |= std::string(s) == "COMSPEC=A:\\COMMAND.COM";
    EXPECT_TRUE(found);
    EXPECT_EQ(pc.environment_variable("COMSPEC"), "A:\\COMMAND.COM");
    EXPECT_EQ(pc.program_path(), "A:\\INSTALL.EXE");
    // The default transfer area is PSP:80h.
    Regs r;
    r.set_ah(DOS_GET_DTA);
    int21(r);
    EXPECT_EQ(r.es_bx, pc.segment(psp) + 0x80);
}

// INT 21h 4B00h on `path` with `block`.
Answer load_and_execute(const char* path, ExecParamBlock& block) {
    Regs r;
    r.ax = 0x4B00;
    r.ds_dx = const_cast<char*>(path);
    r.es_bx = &block;
    return dos_call(r);
}

void record_critical(Regs& r);
// The INT 24h vector holds a plain function pointer with no room for captured state, so what the
// handler sees goes into globals. Each count must be set back to 0 before the call it is to
// measure.
int g_critical_calls = 0;
uint16_t g_critical_di = 0xFFFF;
// Answering "fail" makes the DOS call give up at once, which is why each failing call in the test
// below counts exactly one entry here.
void record_critical(Regs& r) {
    ++g_critical_calls;
    g_critical_di = r.di;
    r.set_al(CRIT_FAIL);
}

TEST(DosProcess, EmptyDisketteRaisesNotReadyThroughInt24) {
    Pc pc;
    pc.add_diskette_drive('A');
    pc.add_network_drive('C', lv::test::scratch_dir("crit_c"));
    ScopedPc use(pc);
    // Bit 0 says a diskette drive is present and bits 6-7 hold the number of drives less one, so
    // one drive gives 01h under this mask and two would give 41h.
    EXPECT_EQ(pc.equipment_word() & 0xC1, 0x01) << "one diskette drive";
    Regs r;
    r.set_ah(DOS_SET_VECTOR);
    r.set_al(0x24);
    r.vector = record_critical;
    int21(r);
    // The registers are cleared first, so the vector compared below can only come from the DOS
    // call and not from the value stored before.
    r = Regs{};
    r.set_ah(DOS_GET_VECTOR);
    r.set_al(0x24);
    int21(r);
    EXPECT_EQ(r.vector, &record_critical);

    g_critical_calls = 0;
    r = Regs{};
    r.set_ah(DOS_FREE_SPACE);
    // This function numbers drives from 1 for A:, with 0 for the current drive.
    r.set_dl(1);
    int21(r);
    // FFFFh in AX is how this call reports a bad drive, as it has no carry result to test.
    EXPECT_EQ(r.ax, 0xFFFF);
    EXPECT_EQ(g_critical_calls, 1);
    EXPECT_EQ(g_critical_di & 0xFF, CRIT_NOT_READY);
    Answer open = dos_open("A:\\X.TXT", 0);
    EXPECT_TRUE(open.carry);
    EXPECT_EQ(open.ax, 83) << "failed by the INT 24h handler";
    // B: on a one-diskette machine is the same drive: also not ready, and IOCTL says removable.
    r = Regs{};
    // IOCTL 08h asks whether the drive in BL (2 is B:) has removable media; AX 0 means it does.
    r.ax = 0x4408;
    r.set_bl(2);
    ASSERT_TRUE(dos_call(r).ok());
    EXPECT_EQ(r.ax, 0);
    g_critical_calls = 0;
    EXPECT_EQ(dos_open("B:\\X.TXT", 0).ax, 83);
    EXPECT_EQ(g_critical_calls, 1);
}

int g_retry_calls = 0;
uint16_t g_retry_ax = 0;
// AX is saved before set_al, because the answer overwrites AL, where DOS passed the drive number.
void always_retry(Regs& r) {
    ++g_retry_calls;
    g_retry_ax = r.ax;
    r.set_al(CRIT_RETRY);
}

TEST(DosProcess, WriteFaultsReachInt24AndRetriesAreBounded) {
    auto disk = lv::test::TinyDisk::floppy(360);
    auto cut = std::make_shared<FaultyDevice>(disk.device(), FaultyDevice::Fault::CutOff, 1);
    Pc pc;
    pc.add_fixed_disk('C', cut);
    // Set straight on the machine rather than through function 25h, so the handler is in place
    // before the Pc becomes the current one.
    pc.set_vector(0x24, always_retry);
    ScopedPc use(pc);
    g_retry_calls = 0;
    // The create writes nothing yet: the first write is the data's.
    Answer h = dos_create("C:\\NEW.TXT");
    ASSERT_TRUE(h.ok());
    Answer a = dos_write(h.ax, "data");
    EXPECT_TRUE(a.carry);
    EXPECT_EQ(a.ax, 83);
    // The device keeps failing, so the handler is asked three times; after that DOS treats the
    // error as failed and returns 83, the same code a "fail" answer gives.
    EXPECT_EQ(g_retry_calls, 3) << "a handler that always retries cannot hang the call";
    EXPECT_EQ(g_retry_ax >> 8 & 0x01, 0x01) << "AH says a write failed";
    // INT 24h counts drives from 0 for A:, so C: is 2, unlike the free-space call, where A: is 1.
    EXPECT_EQ(g_retry_ax & 0xFF, 2) << "AL the drive";
    Answer closed = dos_close(h.ax);
    EXPECT_TRUE(closed.carry);
    EXPECT_EQ(closed.ax, 83) << "the entry cannot be written either";
    EXPECT_EQ(dos_list("C:\\*.*"), std::vector<std::string>{}) << "reads still work, and show the disk";
}

TEST(DosProcess, LoadAndExecuteRunsAChildWithItsOwnPspAndPutsTheCallerBack) {
    auto root = lv::test::scratch_dir("exec_c");
    Pc pc;
    pc.add_network_drive('C', root);
    ScopedPc use(pc);
    ASSERT_TRUE(dos_write_file("C:\\PROG.EXE", "MZ"));
    ASSERT_TRUE(dos_write_file("C:\\DATA.TXT", "shared"));
    Answer data = dos_open("C:\\DATA.TXT", 0);
    ASSERT_TRUE(data.ok());
    // The caller's PSP and transfer area are noted before the child runs, to be compared once it
    // has ended.
    uint16_t parent_psp = psp_of_current();
    void* parent_dta = pc.dta();

    ExecRequest seen;
    std::string child_read;
    uint16_t child_psp = 0;
    // A runner returns nullopt for a file it does not know. When no runner takes an existing file,
    // 4B00h fails with error 11, as the DATA.TXT case at the end shows.
    pc.add_program_runner([&](const ExecRequest& req) -> std::optional<ExecOutcome> {
        if (req.path.find("PROG.EXE") == std::string::npos)
            return std::nullopt;
        seen = req;
        child_psp = psp_of_current();
        // The file holds six bytes, so this read of up to 100 leaves the shared position at 6,
        // which the parent sees later.
        dos_read(data.ax, child_read, 100);        // the handle is inherited
        Answer own = dos_open("C:\\DATA.TXT", 0);  // left open: closed when the program ends
        EXPECT_TRUE(own.ok());
        // 4Ch with exit code 7. Control leaves the runner inside int21 and goes back to the caller
        // of 4B00h, so the lines after it run only if that fails.
        Regs end;
        end.ax = 0x4C07;
        int21(end);
        ADD_FAILURE() << "4Ch returns to the caller of 4B00h";
        return ExecOutcome{};
    });
    // A command tail starts with its length, here 5 for " /X Y"; the closing carriage return is
    // not counted.
    uint8_t tail[] = {5, ' ', '/', 'X', ' ', 'Y', 0x0D};
    // The second word is the show command, so the request is expected to carry 7 and not 2.
    uint16_t show[] = {2, 7};
    ExecParamBlock block{0, tail, show, nullptr};
    // The name is in lower case and relative to the drive's current directory; the runner must
    // receive it as a full path in capitals.
    ASSERT_TRUE(load_and_execute("c:prog.exe", block).ok());
    EXPECT_EQ(seen.path, "C:\\PROG.EXE");
    EXPECT_EQ(seen.command_tail, " /X Y");
    EXPECT_EQ(seen.show_command, 7);
    EXPECT_NE(child_psp, parent_psp);
    EXPECT_EQ(child_read, "shared");
    EXPECT_EQ(psp_of_current(), parent_psp);
    EXPECT_EQ(pc.dta(), parent_dta);
    Regs r;
    r.set_ah(DOS_EXIT_CODE);
    int21(r);
    EXPECT_EQ(r.al(), 7);
    // The child's own handle was closed; the inherited one still works for the parent.
    uint32_t pos = 0;
    // Moving by 0 from the current position (origin 1) changes nothing and reports where the
    // handle stands.
    EXPECT_TRUE(dos_seek(data.ax, 1, 0, &pos).ok());
    EXPECT_EQ(pos, 6u) << "the position is shared with the child";
    EXPECT_TRUE(dos_close(data.ax).ok());
    std::vector<uint16_t> handles;
    Answer a{false, 0};
    // Opens until DOS refuses with error 4, too many open files. A program has 20 handles, of
    // which five are the standard ones, so 15 are left; a handle still held by the child or by the
    // test would lower the count.
    while ((a = dos_open("C:\\DATA.TXT", 0)).ok())
        handles.push_back(a.ax);
    EXPECT_EQ(a.ax, 4);
    EXPECT_EQ(handles.size(), 15u) << "no handle leaked by the child";

    EXPECT_EQ(load_and_execute("C:\\DATA.TXT", block).ax, 11) << "no runner knows the file";
    EXPECT_EQ(load_and_execute("C:\\NONE.EXE", block).ax, 2);
}

// What a program reads of its own start-up through programs.h follows the running program:
// a child started by 4B00h sees its own environment copy and path, the caller its own again.
TEST(DosProcess, StartUpDataFollowTheRunningProgram) {
    auto root = lv::test::scratch_dir("exec_env");
    Pc pc;
    pc.add_network_drive('C', root);
    pc.set_environment_variable("COMSPEC", "C:\\COMMAND.COM");
    pc.set_program_path("A:\\INSTALL.EXE");
    ScopedPc use(pc);
    ASSERT_TRUE(dos_write_file("C:\\PROG.EXE", "MZ"));
    // Reads the environment word straight from a PSP, as an independent check on
    // program_environment_segment().
    auto env_word = [&](uint16_t psp) {
        return static_cast<uint16_t>(pc.segment(psp)[0x2C] | pc.segment(psp)[0x2D] << 8);
    };
    const uint16_t parent_env = program_environment_segment();
    EXPECT_EQ(parent_env, env_word(psp_of_current()));
    EXPECT_EQ(program_path(), "A:\\INSTALL.EXE");
    EXPECT_EQ(program_environment_variable("COMSPEC"), "C:\\COMMAND.COM");
    // The start of a variable's name must not match the variable, and an unknown name gives an
    // empty string.
    EXPECT_EQ(program_environment_variable("COMSPE"), "");

    uint16_t child_env = 0;
    std::string child_path, child_comspec;
    pc.add_program_runner([&](const ExecRequest& req) -> std::optional<ExecOutcome> {
        if (req.path.find("PROG.EXE") == std::string::npos)
            return std::nullopt;
        child_env = program_environment_segment();
        EXPECT_EQ(child_env, env_word(psp_of_current()));
        child_path = program_path();
        child_comspec = program_environment_variable("COMSPEC");
        // Returning an outcome ends the child as well; a runner need not call 4Ch.
        return ExecOutcome{};
    });
    uint8_t tail[] = {0, 0x0D};
    // Environment segment 0 asks DOS to give the child a copy of the caller's, hence the different
    // segment with the same COMSPEC below.
    ExecParamBlock block{0, tail, nullptr, nullptr};
    ASSERT_TRUE(load_and_execute("C:\\PROG.EXE", block).ok());
    EXPECT_NE(child_env, 0);
    EXPECT_NE(child_env, parent_env) << "the child runs on a copy of the environment";
    EXPECT_EQ(child_path, "C:\\PROG.EXE");
    EXPECT_EQ(child_comspec, "C:\\COMMAND.COM");
    EXPECT_EQ(program_environment_segment(), parent_env);
    EXPECT_EQ(program_path(), "A:\\INSTALL.EXE");
}

TEST(DosProcess, DateAndTimeComeFromThePcClock) {
    Pc pc;
    pc.set_clock(DosDateTime{2000, 1, 2, 3, 4, 5, 6});
    ScopedPc use(pc);
    Regs r;
    r.set_ah(DOS_GET_DATE);
    int21(r);
    // CX holds the full year, not an offset from 1980 as in directory entries.
    EXPECT_EQ(r.cx, 2000);
    EXPECT_EQ(r.dh(), 1);
    EXPECT_EQ(r.dl(), 2);
    EXPECT_EQ(r.al(), 0) << "2 January 2000 was a Sunday";
    r = Regs{};
    r.set_ah(DOS_GET_TIME);
    int21(r);
    EXPECT_EQ(r.ch(), 3);
    EXPECT_EQ(r.cl(), 4);
    EXPECT_EQ(r.dh(), 5);
}

}  // namespace
}  // namespace lv::dos::test
