// INT 21h find first (4Eh) and find next (4Fh) through the disk transfer area.
#include "platform/dos/detail/int21_services.h"

namespace lv::dos {

// 4Eh: DS:DX the path with wildcards in its last component, CX the attribute mask.
void Int21::find_first(Regs& r) {
    uint8_t* dta = static_cast<uint8_t*>(m_pc.dta());
    if (!dta)
        return fail(r, DosError::InvalidAccess);
    auto where = resolve(r.ds_dx, Wildcards::Allow);
    if (!where)
        return fail(r, where.error());
    if (where->path.empty())
        return fail(r, DosError::NoMoreFiles);
    const FcbName fcb = to_fcb_name(where->path.back());
    where->path.pop_back();  // the folder searched
    auto vol = volume(where->drive);
    if (!vol)
        return fail(r, vol.error());
    auto key = guarded(where->drive, false, [&] { return (*vol)->folder_key(where->path); });
    if (!key)
        return fail(r, key.error() == DosError::FileNotFound ? DosError::PathNotFound : key.error());
    std::span<uint8_t> state(dta, DTA_STATE_BYTES);
    ByteWriter w(state);
    w.u8(DTA_STATE_DRIVE, static_cast<uint8_t>(where->drive + 1));
    w.bytes(DTA_STATE_PATTERN, std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(fcb.data()), fcb.size()));
    w.u8(DTA_STATE_MASK, static_cast<uint8_t>(r.cx));
    w.u16le(DTA_STATE_INDEX, 0);
    w.u32le(DTA_STATE_FOLDER, *key);
    w.u16le(DTA_STATE_CHECK, state_check(state));
    find_from(r, dta, **vol);
    if (r.carry && r.ax == static_cast<uint16_t>(DosError::NoMoreFiles))
        r.ax = static_cast<uint16_t>(DosError::FileNotFound);
}

void Int21::find_next(Regs& r) {
    uint8_t* dta = static_cast<uint8_t*>(m_pc.dta());
    if (!dta)
        return fail(r, DosError::NoMoreFiles);
    ByteReader in(std::span<const uint8_t>(dta, DTA_STATE_BYTES));
    uint8_t drive = in.u8(DTA_STATE_DRIVE);
    if (drive == 0 || in.u16le(DTA_STATE_CHECK) != state_check(std::span<const uint8_t>(dta, DTA_STATE_BYTES)))
        return fail(r, DosError::NoMoreFiles);
    if (!m_pc.drive_exists(static_cast<uint8_t>(drive - 1)))
        return fail(r, DosError::NoMoreFiles);
    auto vol = volume(static_cast<uint8_t>(drive - 1));
    if (!vol)
        return fail(r, vol.error());
    find_from(r, dta, **vol);
}

// Continues the search held in the first 21 bytes of `dta`: fills the entry fields and moves
// the position past the entry found, or fails with NoMoreFiles.
void Int21::find_from(Regs& r, uint8_t* dta, Volume& vol) {
    std::span<uint8_t> state(dta, DTA_STATE_BYTES);
    ByteReader in(state);
    uint8_t drive = static_cast<uint8_t>(in.u8(DTA_STATE_DRIVE) - 1);
    FcbName pattern;
    for (size_t i = 0; i < pattern.size(); ++i)
        pattern[i] = static_cast<char>(in.u8(DTA_STATE_PATTERN + i));
    uint8_t mask = in.u8(DTA_STATE_MASK);
    uint16_t index = in.u16le(DTA_STATE_INDEX);
    uint32_t key = in.u32le(DTA_STATE_FOLDER);
    // A name without wildcards is looked up, not searched for (labels are searched for).
    const bool exact = std::find(pattern.begin(), pattern.end(), '?') == pattern.end() && !(mask & ATTR_VOLUME);
    bool ended = false;
    while (!ended) {
        uint16_t at = index;
        auto entry = guarded(drive, false,
                             [&] { return exact ? vol.entry_named(key, pattern, at) : vol.entry_at(key, at); });
        if (!entry)
            return fail(r, entry.error() == DosError::FailOnInt24 ? entry.error() : DosError::NoMoreFiles);
        if (!*entry)
            break;
        // Positions only grow, so the walk ends; after position FFFFh nothing can follow.
        ended = at == 0xFFFF;
        index = static_cast<uint16_t>(at + 1);
        const DirEntryInfo& e = **entry;
        if (!attributes_match(mask, e.attributes) || !fcb_match(pattern, fcb_of(e.name)))
            continue;
        ByteWriter w(std::span<uint8_t>(dta, DTA_BYTES));
        if (ended)
            w.u8(DTA_STATE_DRIVE, 0);
        w.u16le(DTA_STATE_INDEX, index);
        w.u16le(DTA_STATE_CHECK, state_check(state));
        w.u8(DTA_ATTRIBUTE, e.attributes);
        w.u16le(DTA_TIME, e.time);
        w.u16le(DTA_DATE, e.date);
        w.u32le(DTA_SIZE, e.size);
        uint8_t name[13] = {};
        std::memcpy(name, e.name.data(), std::min<size_t>(e.name.size(), 12));
        w.bytes(DTA_NAME, name);
        r.ax = 0;
        return ok(r);
    }
    ByteWriter w(state);
    w.u16le(DTA_STATE_INDEX, index);
    w.u16le(DTA_STATE_CHECK, state_check(state));
    fail(r, DosError::NoMoreFiles);
}

}  // namespace lv::dos
