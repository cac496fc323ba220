// INT 21h load and execute (4B00h) and the drive parameter block (32h).
#include "platform/dos/detail/int21_services.h"

namespace lv::dos {

// 32h: DS:BX the drive parameter block of DL's drive (0 = current); AL FFh for a drive that
// has none (no such drive, a network drive, a disk that cannot be read).
void Int21::drive_parameters(Regs& r) {
    uint8_t drive = r.dl() == 0 ? m_pc.current_drive() : static_cast<uint8_t>(r.dl() - 1);
    auto kind = m_pc.drive_kind(drive);
    if (!kind || *kind == DriveKind::Network) {
        r.set_al(0xFF);
        return ok(r);
    }
    auto vol = volume(drive);
    if (!vol) {
        r.set_al(0xFF);
        return ok(r);
    }
    // Each drive has its own slot in the simulated memory, so a pointer handed out for one drive
    // stays intact when another drive is asked for; a second call for the same drive refills its
    // slot.
    uint8_t* dpb = m_pc.memory().data() + DPB_BASE + DPB_SIZE * drive;
    fill_drive_parameters(m_pc, drive, std::span<uint8_t>(dpb, DPB_SIZE));
    r.ds_bx = dpb;
    r.set_al(0);
    ok(r);
}

// 4B00h: DS:DX the program's path, ES:BX an ExecParamBlock. The program runs as a child:
// its own PSP (handles inherited), environment (with its path after it) and transfer area;
// everything is put back when it ends.
void Int21::exec(Regs& r) {
    if (r.al() != 0)
        return fail(r, DosError::InvalidFunction);
    auto where = resolve(r.ds_dx);
    if (!where)
        return fail(r, where.error());
    // An empty path is the root folder, and a device name has no file behind it to load.
    if (where->path.empty() || where->device != CharDevice::None)
        return fail(r, DosError::FileNotFound);
    auto vol = volume(where->drive);
    if (!vol)
        return fail(r, vol.error());
    auto info = guarded(where->drive, false, [&] { return (*vol)->stat(where->path); });
    if (!info)
        return fail(r, info.error());
    if (info->attributes & (ATTR_DIRECTORY | ATTR_VOLUME))
        return fail(r, DosError::FileNotFound);
    ExecRequest request;
    // Rebuilds the full path from the resolved parts: drive 2 with GAMES and RUN.EXE gives
    // C:\GAMES\RUN.EXE. The runners and the environment both get this form.
    request.path = std::string(1, static_cast<char>('A' + where->drive)) + ":";
    for (auto& part : where->path)
        request.path += "\\" + part;
    const auto* block = static_cast<const ExecParamBlock*>(r.es_bx);
    if (block && block->command_tail) {
        // The first byte counts the characters after it. The cap of 126 leaves room in the PSP's
        // 128-byte tail area for the count byte and the closing carriage return.
        uint8_t length = std::min<uint8_t>(block->command_tail[0], 126);
        request.command_tail.assign(reinterpret_cast<const char*>(block->command_tail + 1), length);
        auto cr = request.command_tail.find('\r');
        if (cr != std::string::npos)
            request.command_tail.resize(cr);
    }
    if (block && block->show && block->show[0] >= 2)
        request.show_command = block->show[1];

    // Environment: the block's or a copy of the caller's, then a count of 1 and the path.
    uint16_t parent_psp = m_pc.psp_segment();
    std::span<uint8_t> memory = m_pc.memory();
    // Segment 0 in the block means the child inherits the caller's environment, found through the
    // caller's PSP.
    uint16_t source_env = block && block->environment_segment
                              ? block->environment_segment
                              : ByteReader(memory).u16le(parent_psp * 16u + PSP_ENVIRONMENT);
    std::vector<uint8_t> env;
    // Copies up to the empty string that ends the list: a zero that comes first or follows another
    // zero. The lower limit keeps space for the terminators, the count and the path.
    for (size_t at = source_env * 16u; at < memory.size() && env.size() < ENV_BYTES - 132; ++at) {
        env.push_back(memory[at]);
        if (memory[at] == 0 && (env.size() == 1 || env[env.size() - 2] == 0))
            break;
    }
    // A copy cut off in the middle of a string still needs two zeros, one for the string and one
    // for the list, or the count would read as another variable.
    if (env.empty() || env.back() != 0)
        env.push_back(0);
    if (env.size() >= 2 && env[env.size() - 2] != 0)
        env.push_back(0);
    env.push_back(1);
    env.push_back(0);
    env.insert(env.end(), request.path.begin(), request.path.end());
    env.push_back(0);
    uint16_t saved_free = m_impl.next_free_segment;
    uint16_t env_seg = m_impl.next_free_segment;
    // The PSP starts at the next whole paragraph after the environment: 40 bytes take (40 + 15) /
    // 16 = 3 paragraphs. The limit is checked before anything is written, so a failure here leaves
    // nothing to undo.
    uint16_t psp_seg = static_cast<uint16_t>(env_seg + (env.size() + 15) / 16);
    if (static_cast<size_t>(psp_seg) * 16 + PSP_BYTES > CONVENTIONAL_BYTES)
        return fail(r, DosError::NotEnoughMemory);
    std::copy(env.begin(), env.end(), memory.begin() + env_seg * 16u);
    std::span<uint8_t> psp = memory.subspan(psp_seg * 16u, PSP_BYTES);
    std::copy(memory.begin() + parent_psp * 16u, memory.begin() + parent_psp * 16u + PSP_BYTES, psp.begin());
    ByteWriter w(psp);
    w.u16le(PSP_PARENT, parent_psp);
    w.u16le(PSP_ENVIRONMENT, env_seg);
    // The PSP began as a copy of the parent's, so the parent's command tail has to be wiped first.
    std::fill(psp.begin() + PSP_COMMAND_TAIL, psp.end(), 0);
    w.u8(PSP_COMMAND_TAIL, static_cast<uint8_t>(request.command_tail.size()));
    w.bytes(PSP_COMMAND_TAIL + 1,
            std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(request.command_tail.data()),
                                     request.command_tail.size()));
    // The carriage return ends the tail but is not included in the count byte.
    w.u8(PSP_COMMAND_TAIL + 1 + request.command_tail.size(), 0x0D);
    // Each inherited handle takes its own reference, so the child closing it does not close the
    // parent's file. Restore drops the references still held at the end.
    for (uint8_t h = 0; h < HANDLES_PER_PROGRAM; ++h) {
        uint8_t index = psp[PSP_HANDLES + h];
        if (index < SYSTEM_FILES && m_impl.files[index].refs > 0)
            ++m_impl.files[index].refs;
        else
            psp[PSP_HANDLES + h] = FREE_HANDLE;
    }
    // Moves past the child's PSP so that a nested exec does not overwrite it or its environment.
    m_impl.next_free_segment = static_cast<uint16_t>(psp_seg + PSP_BYTES / 16);
    request.psp_segment = psp_seg;

    void* saved_dta = m_pc.dta();
    m_pc.m_psp = psp_seg;
    // The default transfer area overlaps the command tail in the PSP; a search by the child
    // overwrites that tail, while request keeps its own copy.
    m_pc.set_dta(memory.data() + psp_seg * 16u + PSP_COMMAND_TAIL);
    ++m_impl.exec_depth;
    // Puts the caller back however the program ends: its handles closed, PSP and DTA restored.
    struct Restore {
        Int21& self;
        uint16_t parent, child, free;
        void* dta;
        // Walks the child's table as it stands at the end, so files the child opened are released
        // too and handles marked free are skipped.
        ~Restore() {
            for (uint8_t h = 0; h < HANDLES_PER_PROGRAM; ++h) {
                uint8_t index = self.m_pc.segment(child)[PSP_HANDLES + h];
                if (index < SYSTEM_FILES && self.m_impl.files[index].refs > 0)
                    (void)self.release(index);
            }
            --self.m_impl.exec_depth;
            self.m_pc.m_psp = parent;
            self.m_pc.set_dta(dta);
            self.m_impl.next_free_segment = free;
        }
    };
    // Declared outside the block so that it outlives Restore, which has put the caller back before
    // the registers get their result.
    std::optional<ExecOutcome> outcome;
    {
        Restore restore{*this, parent_psp, psp_seg, saved_free, saved_dta};
        try {
            // The first runner to return an outcome wins; an empty one passes the program on to
            // the next.
            for (auto& runner : all_program_runners(m_impl)) {
                outcome = runner(request);
                if (outcome)
                    break;
            }
        } catch (const ProgramTerminated& end) {
            outcome = ExecOutcome{0, end.exit_code};
        }
    }
    // No runner took the program; last_exit_code keeps its earlier value.
    if (!outcome)
        return fail(r, DosError::BadFormat);
    m_impl.last_exit_code = outcome->exit_code;
    r.ax = outcome->ax;
    ok(r);
}

}  // namespace lv::dos
