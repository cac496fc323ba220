// Copying the distribution files with disk prompts and free-space checks, and writing the icon
// set for the monitor into the installed library file.
#include "install/dos_calls.h"
#include "install/icon_scramble.h"
#include "install/installer.h"
#include "platform/ne_layout.h"

#include <algorithm>
#include <cctype>
#include <new>
#include <vector>

namespace lv::install {

namespace {

constexpr uint32_t MAX_COPY_BUFFER = 32767;

void reverse_row_message(int row, const std::string& text) {
    clear_rect(row, 0, row, 79, ATTR_REVERSE);
    set_cursor(row, 3);
    print(text);
}

std::string join(const std::string& dir, const std::string& name) {
    if (!dir.empty() && dir.back() != '\\')
        return dir + "\\" + name;
    return dir + name;
}

// A buffer of `size` bytes, or half of it, or `fallback` bytes; empty when none can be had.
std::vector<uint8_t> allocate_buffer(uint32_t size, uint32_t fallback) {
    for (uint32_t want : {size, size / 2, fallback}) {
        try {
            return std::vector<uint8_t>(std::max<uint32_t>(want, 1));
        } catch (const std::bad_alloc&) {
        }
    }
    return {};
}

std::optional<uint16_t> read_u16(uint16_t handle) {
    uint8_t b[2];
    auto n = dos_read(handle, b);
    if (!n || *n != 2)
        return std::nullopt;
    return static_cast<uint16_t>(b[0] | b[1] << 8);
}

std::optional<uint32_t> read_u32_at(uint16_t handle, uint32_t offset) {
    uint8_t b[4];
    if (!dos_seek(handle, SEEK_ORIGIN_START, static_cast<int32_t>(offset)))
        return std::nullopt;
    auto n = dos_read(handle, b);
    if (!n || *n != 4)
        return std::nullopt;
    return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
           static_cast<uint32_t>(b[3]) << 24;
}

// Where the icon data of an NE file lie: from the first icon resource's data to the end of the
// icon type's last data. nullopt when the file is no segmented executable or has no icons.
struct IconRun {
    uint32_t start = 0, end = 0;
};

std::optional<IconRun> find_icon_run(uint16_t handle) {
    auto relocations = read_u32_at(handle, ne::MZ_RELOCATION_TABLE);
    if (!relocations || (*relocations & 0xFFFF) != ne::MZ_NEW_FORMAT_RELOCATIONS)
        return std::nullopt;
    auto header = read_u32_at(handle, ne::MZ_NEW_HEADER_OFFSET);
    if (!header)
        return std::nullopt;
    auto signature = read_u32_at(handle, *header + ne::NE_SIGNATURE);
    if (!signature || (*signature & 0xFFFF) != ne::NE_MAGIC)
        return std::nullopt;
    auto table = read_u32_at(handle, *header + ne::NE_RESOURCE_TABLE);
    if (!table)
        return std::nullopt;
    if (!dos_seek(handle, SEEK_ORIGIN_START, static_cast<int32_t>(*header + (*table & 0xFFFF))))
        return std::nullopt;
    auto shift = read_u16(handle);
    if (!shift || *shift > 16)
        return std::nullopt;
    // The walk ends at the 0 type id; a table that never ends is cut off by the file's end.
    for (;;) {
        auto type = read_u16(handle);
        if (!type || *type == 0)
            return std::nullopt;
        auto count = read_u16(handle);
        uint8_t reserved[ne::RSRC_TYPE_SIZE - ne::RSRC_TYPE_RESERVED];
        auto n = dos_read(handle, reserved);
        if (!count || !n || *n != sizeof reserved)
            return std::nullopt;
        if ((*type & ne::RSRC_INTEGER_ID) && (*type & 0xFF) == ne::TYPE_ICON && *count != 0) {
            IconRun run;
            for (uint16_t i = 0; i < *count; ++i) {
                uint8_t entry[ne::RSRC_ENTRY_SIZE];
                auto got = dos_read(handle, entry);
                if (!got || *got != ne::RSRC_ENTRY_SIZE)
                    return std::nullopt;
                uint32_t offset = static_cast<uint32_t>(entry[ne::RSRC_OFFSET] | entry[ne::RSRC_OFFSET + 1] << 8)
                                  << *shift;
                uint32_t length = static_cast<uint32_t>(entry[ne::RSRC_LENGTH] | entry[ne::RSRC_LENGTH + 1] << 8)
                                  << *shift;
                if (i == 0)
                    run.start = offset;
                run.end = std::max(run.end, offset + length);
            }
            // A cut file whose icons would lie past its end is no library to patch.
            auto size = dos_seek(handle, SEEK_ORIGIN_END, 0);
            if (!size || run.end > *size || run.start > run.end)
                return std::nullopt;
            return run;
        }
        if (!dos_seek(handle, SEEK_ORIGIN_CURRENT, static_cast<int32_t>(*count * ne::RSRC_ENTRY_SIZE)))
            return std::nullopt;
    }
}

// A copy that could not be finished: a cut copy is no copy, so it is removed. The disk may
// fill after all (a folder that needs a cluster of its own for the new entry): that gives the
// space message; any other refusal means the file could not be made.
int cut_copy(const std::string& destination, DosError error) {
    (void)dos_delete(destination);
    if (error == DosError::DiskFull) {
        reverse_row_message(23, format("Not enough disk space in drive %c: to copy file.", destination[0]));
        return -1;
    }
    reverse_row_message(23, format("Unable to create file %s.", destination.c_str()));
    return -4;
}

}  // namespace

int Installer::copy_file(const std::string& source, const std::string& destination) {
    auto in = dos_open(source, OPEN_READ);
    if (!in)
        return -3;
    uint8_t dta[DTA_BYTES] = {};
    auto found = dos_find_first(source, ATTR_ALL, dta);
    FoundEntry info = found.value_or(FoundEntry{});

    uint8_t drive;
    if (destination.size() >= 2 && destination[1] == ':')
        drive = static_cast<uint8_t>(std::toupper(destination[0]) - 'A');
    else if (source.size() >= 2 && source[1] == ':')
        drive = static_cast<uint8_t>(std::toupper(source[0]) - 'A');
    else
        drive = dos_current_drive();

    uint32_t buffer_size = info.size < 32768 ? info.size : MAX_COPY_BUFFER;
    auto space = dos_free_space(static_cast<uint8_t>(drive + 1));
    uint32_t cluster = space ? static_cast<uint32_t>(space->sectors_per_cluster) * space->bytes_per_sector : 0;
    uint32_t needed = cluster ? info.size / cluster + (info.size % cluster ? 1 : 0) : 0;
    if (!space || needed > space->free_clusters) {
        reverse_row_message(23, format("Not enough disk space in drive %c: to copy file.", destination[0]));
        (void)dos_close(*in);
        return -1;
    }
    std::vector<uint8_t> buffer = allocate_buffer(buffer_size, space->bytes_per_sector);
    if (buffer.empty()) {
        (void)dos_close(*in);
        return -2;
    }
    auto out = dos_create(destination, static_cast<uint8_t>(info.attribute & (ATTR_ARCHIVE | ATTR_SYSTEM | ATTR_HIDDEN |
                                                                              ATTR_READ_ONLY)));
    if (!out) {
        reverse_row_message(23, format("Unable to create file %s.", destination.c_str()));
        (void)dos_close(*in);
        return -4;
    }
    (void)dos_seek(*in, SEEK_ORIGIN_START, 0);
    for (;;) {
        auto got = dos_read(*in, buffer);
        if (!got) {
            // A source that cannot be read to its end gives no copy: the part is removed.
            (void)dos_close(*out);
            (void)dos_close(*in);
            (void)dos_delete(destination);
            return -5;
        }
        if (*got == 0)
            break;
        auto put = dos_write(*out, std::span<const uint8_t>(buffer.data(), *got));
        if (!put) {
            (void)dos_close(*out);
            (void)dos_close(*in);
            return cut_copy(destination, put.error());
        }
    }
    (void)dos_set_file_datetime(*out, info.time, info.date);
    (void)dos_close(*in);
    // The close records the file's clusters and size: until it has, the copy is not there.
    if (auto closed = dos_close(*out); !closed)
        return cut_copy(destination, closed.error());
    return 0;
}

bool Installer::copy_all() {
    clear_screen();
    set_cursor(2, 0);
    int last_destination = -1;  // no heading shown yet
    int count = 0;
    for (const DistributionFile& file : DISTRIBUTION_FILES) {
        if (file.destination == STAYS_ON_FLOPPY)
            continue;
        std::string source = m_run.dist_dir + file.name;
        while (!dos_file_opens(source)) {
            disk_prompt(disk_label(file.disk), m_run.dist_dir[0]);
            clear_screen();
            last_destination = -1;
        }
        std::string dest_dir = file.destination == TO_INSTALL_DIR ? m_run.install_dir
                                                                  : std::string(1, m_run.boot_drive) + ":\\";
        if (file.destination != last_destination) {
            clear_rect(0, 0, 3, 79, ATTR_NORMAL);
            set_cursor(2, 0);
            print(format("   INSTALL is copying files from the %s disk to the \n   %s directory.\n",
                         disk_label(file.disk), dest_dir.c_str()));
            last_destination = file.destination;
        }
        ++count;
        clear_rect(21, 16, 21, 79, ATTR_NORMAL);
        set_cursor(21, 3);
        print(format("Copying file %d, %s", count, file.name));
        if (copy_file(source, join(dest_dir, file.name)) != 0) {
            clear_rect(24, 0, 24, 79, ATTR_REVERSE);
            set_cursor(24, 0);
            print(format("Error copying file %s, press any key to finish.", file.name));
            read_key();
            clear_screen();
            print("Lorvane installation Canceled ...\n");
            return false;
        }
    }
    return true;
}

bool Installer::write_icon_set(int resolution) {
    static const char* const SETS[] = {"LOW.RES", "MEDIUM.RES", "HIGH.RES"};
    std::string library = join(m_run.install_dir, "LORVANE.EXE");
    std::string set = m_run.dist_dir + SETS[resolution];

    auto lib = dos_open(library, OPEN_READ_WRITE);
    if (!lib)
        return false;
    uint8_t dta[DTA_BYTES] = {};
    auto stamp = dos_find_first(library, ATTR_ALL, dta);
    auto run = find_icon_run(*lib);
    if (!run || !stamp) {
        (void)dos_close(*lib);
        return false;
    }
    auto in = dos_open(set, OPEN_READ);
    if (!in) {
        (void)dos_close(*lib);
        return false;
    }
    // The text header runs up to and including the first Ctrl-Z.
    uint32_t header = 0;
    for (;;) {
        uint8_t b;
        auto n = dos_read(*in, std::span<uint8_t>(&b, 1));
        if (!n || *n == 0)
            break;
        ++header;
        if (b == CTRL_Z)
            break;
    }
    auto end = dos_seek(*in, SEEK_ORIGIN_END, 0);
    uint32_t payload = end && *end > header ? *end - header : 0;
    // A payload longer than the icon data would overwrite the resources behind them (the
    // library's stored settings): such a set is refused before anything is written.
    if (payload > run->end - run->start) {
        (void)dos_close(*in);
        (void)dos_close(*lib);
        return false;
    }
    std::vector<uint8_t> buffer = allocate_buffer(payload < MAX_COPY_BUFFER ? payload : MAX_COPY_BUFFER, 512);
    if (buffer.empty()) {
        (void)dos_close(*in);
        (void)dos_close(*lib);
        return false;
    }
    // The icons as they are, put back when the set cannot be written whole: a half-written set
    // is worse than the old one.
    std::vector<uint8_t> old_icons;
    try {
        old_icons.resize(payload);
    } catch (const std::bad_alloc&) {
        (void)dos_close(*in);
        (void)dos_close(*lib);
        return false;
    }
    bool ok = dos_seek(*lib, SEEK_ORIGIN_START, static_cast<int32_t>(run->start)).has_value();
    for (uint32_t at = 0; ok && at < payload;) {
        uint32_t piece = std::min<uint32_t>(payload - at, MAX_COPY_BUFFER);
        auto got = dos_read(*lib, std::span<uint8_t>(old_icons.data() + at, piece));
        ok = got && *got == piece;
        at += piece;
    }
    ok = ok && dos_seek(*in, SEEK_ORIGIN_START, static_cast<int32_t>(header)) &&
         dos_seek(*lib, SEEK_ORIGIN_START, static_cast<int32_t>(run->start));
    bool written = false;
    uint32_t index = 0;
    while (ok && index < payload) {
        auto got = dos_read(*in, buffer);
        // A read error, or a file that ends early, leaves the set unfinished.
        if (!got || *got == 0) {
            ok = false;
            break;
        }
        uint16_t count = static_cast<uint16_t>(std::min<uint32_t>(*got, payload - index));
        for (uint16_t i = 0; i < count; ++i)
            buffer[i] = descramble_icon_byte(buffer[i], index + i);
        auto put = dos_write(*lib, std::span<const uint8_t>(buffer.data(), count));
        written = true;
        ok = put.has_value();
        index += count;
    }
    if (!ok && written && dos_seek(*lib, SEEK_ORIGIN_START, static_cast<int32_t>(run->start))) {
        for (uint32_t at = 0; at < payload;) {
            uint32_t piece = std::min<uint32_t>(payload - at, MAX_COPY_BUFFER);
            auto put = dos_write(*lib, std::span<const uint8_t>(old_icons.data() + at, piece));
            if (!put)
                break;
            at += piece;
        }
    }
    (void)dos_close(*in);
    (void)dos_set_file_datetime(*lib, stamp->time, stamp->date);
    (void)dos_close(*lib);
    return ok;
}

void Installer::icon_set_step() {
    int resolution = resolution_choice();
    if (write_icon_set(resolution))
        return;
    clear_rect(22, 0, 24, 79, ATTR_REVERSE);
    set_cursor(22, 0);
    print("The icons where not written.\n");
    print("You may find problems when running the Lorvane Dossaro.\n");
    print("Press any key to continue.");
    read_key();
    clear_rect(22, 0, 24, 79, ATTR_NORMAL);
}

}  // namespace lv::install
