/*
 * Turns a text description of a PC into a PcConfig, and a PcConfig into a running machine.
 * parse_pc_config and format_pc_config are the two directions of the same statement format.
 * make_default_pc writes disk images plus two configurations in that format, and BootedPc::boot
 * opens the images and attaches them as drives. The diskette sets that boot records are what
 * change_disk later steps through. run_program takes no machine argument: it works through INT 21h
 * on the current PC.
 */
#include "tools/distdisk/pc_config.h"

#include "platform/dos/int21.h"
#include "platform/dos/registers.h"
#include "tools/distdisk/dist_set.h"

#include <cctype>
#include <fstream>
#include <sstream>

namespace lv::distdisk {

// The first bad line ends the parse. Drives collect in file order, while a later comspec or video
// statement replaces an earlier one. An empty text is valid and gives the defaults of PcConfig
// without drives. `error` is written only on failure.
Result<PcConfig> parse_pc_config(const std::string& text, const std::filesystem::path& base, std::string& error) {
    PcConfig config;
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        // Counted before blank and comment lines are skipped, so the number in a message is the
        // real line in the file.
        ++number;
        // Cuts at the first '#' wherever it stands, so a path in this file cannot contain one.
        if (auto hash = line.find('#'); hash != std::string::npos)
            line.resize(hash);
        std::istringstream words(line);
        std::string word;
        if (!(words >> word))
            continue;
        auto bad = [&](const std::string& why) {
            error = "line " + std::to_string(number) + ": " + why;
            return Error(DosError::InvalidData);
        };
        if (word == "diskette" || word == "fixed" || word == "folder") {
            DriveConfig d;
            d.kind = word == "diskette" ? DriveConfig::Kind::Diskette
                     : word == "fixed"  ? DriveConfig::Kind::Fixed
                                        : DriveConfig::Kind::Folder;
            std::string letter;
            // Exactly one letter is accepted, so "A:" is refused and "a" becomes 'A'. The casts
            // are needed because isalpha and toupper are undefined for negative char values.
            if (!(words >> letter) || letter.size() != 1 || !std::isalpha(static_cast<unsigned char>(letter[0])))
                return bad("a drive letter is needed");
            d.letter = static_cast<char>(std::toupper(static_cast<unsigned char>(letter[0])));
            std::string path;
            // Paths are split at blanks, so a path with a space would be read as two.
            while (words >> path)
                d.images.push_back(std::filesystem::path(path).is_absolute() ? std::filesystem::path(path)
                                                                             : base / path);
            // A diskette drive may have no image or several. The other kinds need exactly one,
            // because boot takes images[0] or devices[0] from them without a check.
            if (d.kind != DriveConfig::Kind::Diskette && d.images.size() != 1)
                return bad("one path is needed");
            config.drives.push_back(d);
        } else if (word == "comspec") {
            if (!(words >> config.comspec))
                return bad("a path is needed");
        } else if (word == "video") {
            int mode = 0;
            if (!(words >> mode) || (mode != 3 && mode != 7))
                return bad("the video mode is 3 or 7");
            config.video_mode = static_cast<uint8_t>(mode);
        } else {
            return bad("unknown statement '" + word + "'");
        }
    }
    return config;
}

std::string format_pc_config(const PcConfig& config) {
    std::string out = "# A PC for lvpc run\n";
    for (const DriveConfig& d : config.drives) {
        out += d.kind == DriveConfig::Kind::Diskette ? "diskette "
               : d.kind == DriveConfig::Kind::Fixed  ? "fixed "
                                                     : "folder ";
        out += d.letter;
        for (const auto& p : d.images)
            out += " " + p.filename().string();
        out += "\n";
    }
    out += "comspec " + config.comspec + "\nvideo " + std::to_string(config.video_mode) + "\n";
    return out;
}

Result<PcConfig> make_default_pc(const std::filesystem::path& work, std::span<const uint8_t> library, bool fresh,
                                 const IconDesigns& designs) {
    std::error_code ec;
    // The error_code overload reports failure without throwing, and a folder that exists already
    // is no error.
    std::filesystem::create_directories(work, ec);
    if (ec)
        return Error(DosError::PathNotFound);
    // Both sets are built before the first image is written, so a library they cannot be built
    // from leaves the existing images as they were.
    auto one = distribution_disks(DiskSet::OneDisk35, library, 203, designs);
    auto two = distribution_disks(DiskSet::TwoDisk525, library, 203, designs);
    if (!one || !two)
        return Error(DosError::BadFormat);
    if (auto done = write_image(work / "dist35.img", 1440, (*one)[0]); !done)
        return Error(done.error());
    for (size_t i = 0; i < two->size(); ++i)
        if (auto done = write_image(work / ("dist525-" + std::to_string(i + 1) + ".img"), 1200, (*two)[i]); !done)
            return Error(done.error());
    // The diskette images are rewritten on each call, but the hard disk is kept so that what was
    // stored on it survives to the next run.
    if (fresh || !std::filesystem::exists(work / "hd.img"))
        if (auto done = write_image(work / "hd.img", 20 * 1024, default_hard_disk()); !done)
            return Error(done.error());

    PcConfig config;
    config.drives = {{DriveConfig::Kind::Diskette, 'A', {work / "dist35.img"}},
                     {DriveConfig::Kind::Fixed, 'C', {work / "hd.img"}}};
    PcConfig two_disk;
    two_disk.drives = {{DriveConfig::Kind::Diskette, 'A', {work / "dist525-1.img", work / "dist525-2.img"}},
                       {DriveConfig::Kind::Fixed, 'C', {work / "hd.img"}}};
    // Both configurations name the same hd.img, so they share one hard disk.
    for (auto [name, c] : {std::pair{"default.pc", &config}, std::pair{"two-disk.pc", &two_disk}}) {
        std::ofstream out(work / name);
        out << format_pc_config(*c);
    }
    return config;
}

// Any image that cannot be opened ends the boot with its error, and the partly built PC is
// destroyed with `booted`.
Result<std::unique_ptr<BootedPc>> BootedPc::boot(const PcConfig& config) {
    // make_unique cannot be used here, because the constructor is private.
    std::unique_ptr<BootedPc> booted(new BootedPc());
    lv::dos::Pc& pc = booted->m_pc;
    for (const DriveConfig& d : config.drives) {
        if (d.kind == DriveConfig::Kind::Folder) {
            pc.add_network_drive(d.letter, d.images[0]);
            continue;
        }
        // The whole set is opened now, so a missing second disk fails at boot and not at a later
        // disk change.
        std::vector<std::shared_ptr<lv::dos::BlockDevice>> devices;
        for (const auto& path : d.images) {
            auto device = lv::dos::ImageFileDevice::open(path);
            if (!device)
                return Error(device.error());
            devices.push_back(*device);
        }
        if (d.kind == DriveConfig::Kind::Fixed) {
            pc.add_fixed_disk(d.letter, devices[0]);
        } else {
            pc.add_diskette_drive(d.letter);
            // A drive without images still exists but stays empty. No Set is recorded for it, so
            // change_disk has nothing to do there.
            if (!devices.empty()) {
                pc.insert_diskette(d.letter, devices[0]);
                booted->m_sets.push_back(Set{d.letter, d.images, devices, 0});
            }
        }
    }
    pc.set_environment_variable("COMSPEC", config.comspec);
    pc.set_program_path(config.comspec);
    return booted;
}

// Goes round the set: with two disks the index runs 0, 1, 0, and a single disk is inserted again.
// The letter must match in case. Returns an empty string when the drive has no set.
std::string BootedPc::change_disk(char letter) {
    for (Set& s : m_sets) {
        if (s.letter != letter)
            continue;
        // The divisor cannot be zero, because boot records only sets with at least one disk.
        s.inserted = (s.inserted + 1) % s.disks.size();
        m_pc.insert_diskette(letter, s.disks[s.inserted]);
        return s.paths[s.inserted].filename().string();
    }
    return {};
}

std::optional<uint8_t> run_program(const std::string& program, uint16_t& error) {
    lv::dos::ExecParamBlock block;
    // An empty command tail in DOS form: a length byte of 0, then a carriage return that is not
    // counted.
    const uint8_t tail[] = {0, '\r'};
    block.command_tail = tail;
    lv::dos::Regs r;
    r.ax = lv::dos::dos_ax(lv::dos::DOS_EXEC);
    r.ds_dx = const_cast<char*>(program.c_str());
    r.es_bx = &block;
    lv::dos::int21(r);
    // On failure DOS sets carry and leaves the error number in AX. On success `error` is not
    // touched.
    if (r.carry) {
        error = r.ax;
        return std::nullopt;
    }
    lv::dos::Regs code;
    // DOS hands out the exit code of the last ended program once, so it is fetched right after the
    // program returns.
    code.ax = lv::dos::dos_ax(lv::dos::DOS_EXIT_CODE);
    lv::dos::int21(code);
    // A disk reset writes out the DOS buffers. It uses its own registers so that the exit code in
    // `code` is still there to return.
    lv::dos::Regs flush;
    flush.ax = lv::dos::dos_ax(lv::dos::DOS_DISK_RESET);
    lv::dos::int21(flush);
    return code.al();
}

}  // namespace lv::distdisk
