/*
 * Holds the state of one simulated PC: a table of drive slots, plus conventional memory in which
 * the first program's environment and PSP are kept as real bytes. The constructor lays out that
 * memory, the configuration calls then fill the slots, and volume() mounts a FAT medium only when
 * it is first needed. Questions about the running program are answered by reading its PSP and
 * environment back from memory, so they follow m_psp. Free functions reach the machine through the
 * current PC, which a ScopedPc must have set beforehand.
 */
#include "platform/dos/pc.h"

#include "platform/byte_io.h"
#include "platform/dos/detail/pc_state.h"
#include "platform/dos/fat_volume.h"
#include "platform/dos/host_volume.h"
#include "platform/dos/int21.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <mutex>
#include <new>

namespace lv::dos {
namespace {

// Not owned. Null until a ScopedPc is made, and again once the current PC is destroyed.
Pc* g_current = nullptr;

struct GlobalRunners {
    std::vector<std::pair<int, ProgramRunner>> list;
    int next_id = 1;
};
// A static inside the function is built on first use, so a runner can be registered from another
// source file's static initialiser whatever the order of initialisation.
GlobalRunners& global_runners() {
    static GlobalRunners runners;
    return runners;
}

// Maps 'c' and 'C' to 2. Other characters give a number of 26 or more, because those below 'A'
// wrap round: '1' is 49 - 65 = -16, stored as 240. That lets valid_letter do with one comparison.
uint8_t drive_index(char letter) {
    if (letter >= 'a' && letter <= 'z')
        letter = static_cast<char>(letter - 'a' + 'A');
    return static_cast<uint8_t>(letter - 'A');
}

bool valid_letter(char letter) { return drive_index(letter) < 26; }

}  // namespace

int register_program_runner(ProgramRunner runner) {
    auto& g = global_runners();
    g.list.emplace_back(g.next_id, std::move(runner));
    return g.next_id++;
}

// An unknown id removes nothing. Ids are not reused after a removal, so a stale one cannot hit a
// later runner.
void unregister_program_runner(int id) {
    auto& list = global_runners().list;
    list.erase(std::remove_if(list.begin(), list.end(), [id](auto& e) { return e.first == id; }), list.end());
}

uint16_t program_environment_segment() { return Pc::current().environment_segment(); }
std::string program_environment_variable(const std::string& name) { return Pc::current().environment_variable(name); }
std::string program_path() { return Pc::current().program_path(); }

// The PC's own runners come first. The result is a copy, so a runner that registers or unregisters
// others does not disturb a caller walking it.
std::vector<ProgramRunner> all_program_runners(const Pc::Impl& impl) {
    std::vector<ProgramRunner> out = impl.runners;
    for (auto& [id, runner] : global_runners().list)
        out.push_back(runner);
    return out;
}

DriveSlot* Pc::Impl::slot(uint8_t drive) {
    if (drive >= drives.size())
        return nullptr;
    if (drives[drive].configured)
        return &drives[drive];
    // B: as second name of a lone A: drive. Once B: has a slot of its own the test above has
    // already returned it, and with a second diskette drive under another letter the count is 2
    // and B: does not exist.
    if (drive == 1 && drives[0].configured && drives[0].kind == DriveKind::Diskette && diskette_drives() == 1)
        return &drives[0];
    return nullptr;
}

// Counts slots, not letters, so the B: that slot() lends to a single drive is not counted.
int Pc::Impl::diskette_drives() const {
    int n = 0;
    for (const auto& d : drives)
        n += d.configured && d.kind == DriveKind::Diskette;
    return n;
}

// Writes the first program's environment block into conventional memory: the variables, an
// empty string, a word count of 1 and the program's full path.
static void write_root_environment(Pc& pc, Pc::Impl& impl) {
    uint8_t* env = pc.segment(ROOT_ENV_SEGMENT);
    // The block is rebuilt as a whole on each change, so what a longer earlier version left behind
    // must go.
    std::fill(env, env + ENV_BYTES, 0);
    size_t at = 0;
    // Strings that do not fit are cut without an error. The last four bytes are held back, so `at`
    // ends at ENV_BYTES - 4 at most and the three bytes written after the variables stay inside
    // the block.
    auto put = [&](const std::string& s) {
        for (char c : s)
            if (at + 4 < ENV_BYTES)
                env[at++] = static_cast<uint8_t>(c);
        if (at + 4 < ENV_BYTES)
            env[at++] = 0;
    };
    for (auto& [name, value] : impl.root_environment)
        put(name + "=" + value);
    env[at++] = 0;  // end of the variables
    env[at++] = 1;  // one string follows: the program's path
    env[at++] = 0;
    put(impl.root_program_path.substr(0, ENV_BYTES - at - 4));
}

// Writes the first program's PSP: no handles open yet.
static void write_root_psp(Pc& pc) {
    std::span<uint8_t> psp(pc.segment(ROOT_PSP_SEGMENT), PSP_BYTES);
    ByteWriter w(psp);
    std::fill(psp.begin(), psp.end(), 0);
    // CD 20 is the instruction INT 20h, with which a PSP begins.
    w.u8(0, 0xCD);
    w.u8(1, 0x20);
    w.u16le(PSP_TOP_OF_MEMORY, TOP_OF_MEMORY_SEGMENT);
    // The first program is its own parent, as no other program started it.
    w.u16le(PSP_PARENT, ROOT_PSP_SEGMENT);
    for (uint8_t h = 0; h < HANDLES_PER_PROGRAM; ++h)
        w.u8(PSP_HANDLES + h, FREE_HANDLE);
    w.u16le(PSP_ENVIRONMENT, ROOT_ENV_SEGMENT);
    w.u16le(PSP_HANDLE_COUNT, HANDLES_PER_PROGRAM);
    // The length byte before this is 0 from the fill, so the carriage return makes an empty
    // command tail.
    w.u8(PSP_COMMAND_TAIL + 1, 0x0D);
}

Pc::Pc() : m_impl(std::make_unique<Impl>()), m_memory(CONVENTIONAL_BYTES) {
    m_impl->root_environment = {{"COMSPEC", "C:\\COMMAND.COM"}, {"PATH", "C:\\"}};
    m_psp = ROOT_PSP_SEGMENT;
    // As in DOS, the transfer area starts out on the command tail, so a service that fills it
    // overwrites the parameters.
    m_dta = segment(ROOT_PSP_SEGMENT) + PSP_COMMAND_TAIL;
    write_root_environment(*this, *m_impl);
    // Marks all handles free, so it has to run before the standard handles are entered below.
    write_root_psp(*this);
    // Standard handles 0-4: CON for input, output and errors, then AUX and PRN.
    auto& f = m_impl->files;
    // The last argument matches the number of handles that the table below points at the entry:
    // three for CON, one each for AUX and PRN.
    f[0] = device_file(CharDevice::Con, Access::ReadWrite, 3);
    f[1] = device_file(CharDevice::Aux, Access::ReadWrite, 1);
    f[2] = device_file(CharDevice::Prn, Access::Write, 1);
    const uint8_t standard[5] = {0, 0, 0, 1, 2};
    for (int h = 0; h < 5; ++h)
        segment(ROOT_PSP_SEGMENT)[PSP_HANDLES + h] = standard[h];
    ByteWriter(memory()).u16le(BIOS_EQUIPMENT_OFFSET, equipment_word());
}

// A later call then stops in current() instead of using a destroyed PC.
Pc::~Pc() {
    if (g_current == this)
        g_current = nullptr;
}

Pc& Pc::current() {
    if (!g_current) {
        // A caller without a PC is a fault of its set-up (a test or tool missing its ScopedPc):
        // acting on some other PC would hide it.
        std::fputs("lv::dos::Pc::current(): no PC is current (a ScopedPc is missing)\n", stderr);
        std::abort();
    }
    return *g_current;
}

// The scopes form a stack through m_previous, so they must end in the reverse order of their
// start.
ScopedPc::ScopedPc(Pc& pc) : m_previous(g_current) { g_current = &pc; }
ScopedPc::~ScopedPc() { g_current = m_previous; }

void Pc::add_network_drive(char letter, const std::filesystem::path& host_folder) {
    if (!valid_letter(letter))
        return;
    auto& d = m_impl->drives[drive_index(letter)];
    // Configuring a letter again drops its former device, volume and current folder.
    d = DriveSlot{};
    d.configured = true;
    d.kind = DriveKind::Network;
    d.host_folder = host_folder;
    d.volume = std::make_shared<HostVolume>(host_folder);
    // The first drive that is not a diskette becomes current. With A: a diskette, adding C: moves
    // the current drive to C:, and adding D: afterwards leaves it there.
    if (!drive_exists(m_current_drive) || drive_kind(m_current_drive) == DriveKind::Diskette)
        m_current_drive = drive_index(letter);
}

// Nothing is mounted here; a volume that cannot be mounted is reported by the first call of
// volume().
void Pc::add_fixed_disk(char letter, std::shared_ptr<BlockDevice> device) {
    if (!valid_letter(letter))
        return;
    auto& d = m_impl->drives[drive_index(letter)];
    d = DriveSlot{};
    d.configured = true;
    d.kind = DriveKind::Fixed;
    // A whole-disk image with a partition table serves its first FAT partition.
    d.device = fat_partition_of(std::move(device));
    if (!drive_exists(m_current_drive) || drive_kind(m_current_drive) == DriveKind::Diskette)
        m_current_drive = drive_index(letter);
}

void Pc::add_diskette_drive(char letter) {
    if (!valid_letter(letter))
        return;
    auto& d = m_impl->drives[drive_index(letter)];
    d = DriveSlot{};
    d.configured = true;
    d.kind = DriveKind::Diskette;
    // A diskette drive becomes current only if the current letter has no drive, so it does not
    // displace a hard disk.
    if (!drive_exists(m_current_drive))
        m_current_drive = drive_index(letter);
    ByteWriter(memory()).u16le(BIOS_EQUIPMENT_OFFSET, equipment_word());
}

void Pc::insert_diskette(char letter, std::shared_ptr<BlockDevice> device) {
    if (!valid_letter(letter))
        return;
    // Going through slot() lets a disk put into B: land in A: when that is the only diskette
    // drive.
    DriveSlot* d = m_impl->slot(drive_index(letter));
    if (!d || d->kind != DriveKind::Diskette)
        return;
    d->device = std::move(device);
    // The old volume describes the disk just removed, and its current folder need not exist on the
    // new one.
    d->volume.reset();
    d->current_folder.clear();
}

// Names are compared with case. The block in memory is rebuilt from the list, so changes a program
// wrote straight into it are lost.
void Pc::set_environment_variable(const std::string& name, const std::string& value) {
    auto& env = m_impl->root_environment;
    auto it = std::find_if(env.begin(), env.end(), [&](auto& e) { return e.first == name; });
    if (it != env.end())
        it->second = value;
    else
        env.emplace_back(name, value);
    write_root_environment(*this, *m_impl);
}

void Pc::set_program_path(const std::string& path) {
    m_impl->root_program_path = path;
    write_root_environment(*this, *m_impl);
}

void Pc::set_clock(const DosDateTime& moment) { m_impl->fixed_clock = moment; }

void Pc::add_program_runner(ProgramRunner runner) { m_impl->runners.push_back(std::move(runner)); }

uint8_t Pc::drive_count() const {
    int highest = -1;
    for (int i = 0; i < 26; ++i)
        if (m_impl->drives[i].configured)
            highest = i;
    // C: alone gives max(5, 2 + 2) = 5, F: gives 7, and Z: would give 27 but is held to 26.
    return static_cast<uint8_t>(std::min(26, std::max(5, highest + 2)));
}

bool Pc::drive_exists(uint8_t drive) const { return m_impl->slot(drive) != nullptr; }

std::optional<DriveKind> Pc::drive_kind(uint8_t drive) const {
    DriveSlot* d = m_impl->slot(drive);
    if (!d)
        return std::nullopt;
    return d->kind;
}

Result<Volume*> Pc::volume(uint8_t drive) {
    DriveSlot* d = m_impl->slot(drive);
    if (!d)
        return Error(DosError::InvalidDrive);
    // The parameter block belongs to the letter asked for, so B: has its own flag even when it
    // shares A:'s slot.
    uint8_t* dpb = m_memory.data() + DPB_BASE + DPB_SIZE * drive;
    if (dpb[23] == 0xFF && d->kind != DriveKind::Network) {
        // The program asked for the medium to be checked again: drop what was read of it.
        medium_changed(*m_impl, *d);
        // Cleared once served; otherwise each further access would treat the medium as changed
        // again.
        dpb[23] = 0;
    }
    if (!d->volume) {
        if (!d->device)
            return Error(DosError::NotReady);
        // The clock is handed over as a callback, so stamps take the time at which it runs, not
        // that of mounting. It captures this PC and must not be called after the PC is gone.
        auto mounted = mount_fat(d->device, [this] {
            DosDateTime t = now();
            return std::make_pair(pack_time(t.hour, t.minute, t.second), pack_date(t.year, t.month, t.day));
        });
        // The slot stays without a volume, so the next call tries to mount again.
        if (!mounted)
            return Error(mounted.error());
        d->volume = *mounted;
    }
    // The slot keeps ownership: do not hold this pointer across a disk change or discard_volume().
    return d->volume.get();
}

uint64_t Pc::medium_stamp(uint8_t drive) {
    DriveSlot* d = m_impl->slot(drive);
    if (!d || !d->volume)
        return 0;
    return d->volume->change_stamp();
}

uint64_t medium_stamp(uint8_t drive) { return Pc::current().medium_stamp(drive); }

std::shared_ptr<BlockDevice> Pc::device(uint8_t drive) const {
    DriveSlot* d = m_impl->slot(drive);
    return d ? d->device : nullptr;
}

// A network volume is made only by add_network_drive and has no device to mount again from;
// dropping it would leave the drive "not ready" for good.
void Pc::discard_volume(uint8_t drive) {
    DriveSlot* d = m_impl->slot(drive);
    if (d && d->kind != DriveKind::Network)
        d->volume.reset();
}

// A missing drive gets a shared empty path, since the result is a reference and must outlive the
// call.
const VolumePath& Pc::current_folder(uint8_t drive) const {
    static const VolumePath root;
    DriveSlot* d = m_impl->slot(drive);
    return d ? d->current_folder : root;
}

DosDateTime Pc::now() const {
    if (m_impl->fixed_clock)
        return *m_impl->fixed_clock;
    auto now = std::chrono::system_clock::now();
    time_t t = std::chrono::system_clock::to_time_t(now);
    // The local time of one second is worked out once: a copy of files asks for it per file.
    static thread_local time_t last = -1;
    static thread_local std::tm tm{};
    if (t != last) {
        localtime_r(&t, &tm);
        last = t;
    }
    // Comes from the same clock reading as the seconds, so both parts belong together; 987 ms
    // become 98 hundredths.
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    return DosDateTime{static_cast<uint16_t>(tm.tm_year + 1900),
                       static_cast<uint8_t>(tm.tm_mon + 1),
                       static_cast<uint8_t>(tm.tm_mday),
                       static_cast<uint8_t>(tm.tm_hour),
                       static_cast<uint8_t>(tm.tm_min),
                       static_cast<uint8_t>(tm.tm_sec),
                       static_cast<uint8_t>(ms / 10)};
}

uint16_t Pc::equipment_word() const {
    int n = std::min(m_impl->diskette_drives(), 4);
    uint16_t word = 0x0020;  // initial video mode: 80x25 colour
    // Bit 0 says that there are diskette drives and bits 6-7 hold their number less one, hence the
    // limit of 4. Two drives give 0020h + 0001h + 0040h = 0061h.
    if (n > 0)
        word |= static_cast<uint16_t>(0x0001 | ((n - 1) << 6));
    return word;
}

uint16_t Pc::environment_segment() {
    return ByteReader(std::span<const uint8_t>(segment(m_psp), PSP_BYTES)).u16le(PSP_ENVIRONMENT);
}

std::string Pc::environment_variable(const std::string& name) {
    size_t base = static_cast<size_t>(environment_segment()) * 16;
    // A segment can point beyond the 640 KB; the minimum then gives an empty span, and the search
    // finds nothing.
    ByteReader env(std::span<const uint8_t>(memory()).subspan(std::min(base, m_memory.size())));
    size_t at = 0;
    while (at < env.size() && env.u8(at) != 0) {
        std::string entry = env.cstring(at, 1024);
        if (!env.ok())
            return {};
        // The '=' must follow directly, so PATH does not match an entry "PATHS=X". The size test
        // comes first to keep that index in range.
        if (entry.size() > name.size() && entry.compare(0, name.size(), name) == 0 && entry[name.size()] == '=')
            return entry.substr(name.size() + 1);
        at += entry.size() + 1;
    }
    return {};
}

std::string Pc::program_path() {
    size_t base = static_cast<size_t>(environment_segment()) * 16;
    ByteReader env(std::span<const uint8_t>(memory()).subspan(std::min(base, m_memory.size())));
    size_t at = 0;
    // Stops at a zero that follows another zero, or at one that opens the block. For "A=1", 0, 0,
    // 1, 0, "C:\X" that is offset 4, with the count at 5 and the path at 7.
    while (at + 1 < env.size() && !(env.u8(at) == 0 && (at == 0 || env.u8(at - 1) == 0)))
        ++at;
    // `at` is the terminating zero of the variables; a word count and the path follow.
    if (env.u16le(at + 1) == 0)
        return {};
    std::string path = env.cstring(at + 3, 128);
    return env.ok() ? path : std::string();
}

uint8_t Pc::raise_critical_error(uint8_t drive, uint8_t code, bool writing) {
    InterruptHandler handler = m_vectors[CRITICAL_ERROR_VECTOR];
    if (!handler)
        return CRIT_FAIL;
    Regs r;
    // AH carries the flags and AL the drive: a failed write on C: (2) gives AX = 3902h.
    r.ax = static_cast<uint16_t>(((writing ? 0x01 : 0x00) | 0x38) << 8 |
                                 drive);  // disk error; fail/retry/ignore allowed
    r.di = code;
    handler(r);
    // The handler answers in AL, which is passed on unchecked.
    return r.al();
}

}  // namespace lv::dos
