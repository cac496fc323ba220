/*
 * Builds the contents of the diskettes and of the default hard disk in memory, then writes them
 * out as a FAT image or as a host folder. The library file drives the diskette path: its icon run
 * is cut out once and serves as the source for each icon set that has no ready design. The
 * resulting Disk values hold full file contents, so both writers work from the same description
 * and neither needs the library again. Failures travel back as DosError values, and a writer stops
 * at the first one it returns, leaving what it had already written.
 */
#include "tools/distdisk/dist_set.h"

#include "core/resource_ids.h"
#include "install/installer.h"
#include "platform/dos/block_device.h"
#include "platform/dos/fat_format.h"
#include "platform/dos/fat_volume.h"
#include "platform/dos/volume.h"
#include "tools/distdisk/ne_builder.h"

#include <fstream>
#include <iterator>

namespace lv::distdisk {

namespace {

// Every file of the set carries the date of the release.
const uint16_t RELEASE_DATE = lv::dos::pack_date(1990, 6, 1);
const uint16_t RELEASE_TIME = lv::dos::pack_time(12, 0, 0);

// The parameter is a std::string, so a literal passed here ends at its first zero byte.
Bytes text(const std::string& s) { return Bytes(s.begin(), s.end()); }

// A help file as the build compiled it from resources/help/; empty when it cannot be read.
Bytes built_help_file(const char* name) {
    // A failed open is not reported here: the iterators meet at once and give an empty vector,
    // which distribution_disks turns into FileNotFound.
    std::ifstream in(std::filesystem::path(LV_HELP_DIR) / name, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The resolution is also the index into the designs, so it must be 0, 1 or 2. With 1 and no
// design, icon_design hands back the library's run unchanged.
Bytes design_or_derived(const IconDesigns& designs, const IconRun& icons, int resolution) {
    return designs[resolution].empty() ? icon_design(icons.data, resolution) : designs[resolution];
}

// The last return takes every name not matched above it, so a new file in the distribution table
// needs its own branch, or it would be filled with the high resolution icon set.
Bytes file_bytes(const std::string& name, std::span<const uint8_t> library, uint16_t kind, const IconRun& icons,
                 const IconDesigns& designs) {
    if (name == "INSTALL.LBL")
        return install_label(kind);
    if (name == "FILE.EXE")
        return placeholder_program("FILE", simple_icon('F'));
    if (name == "TEXT.EXE")
        return placeholder_program("TEXT", simple_icon('T'));
    if (name == "TESTCOPY.LV")
        return testcopy_file();
    if (name == "LV.FON")
        return font_file();
    if (name == "LORVANE.EXE")
        return Bytes(library.begin(), library.end());
    if (name == "DSHELP.HLP" || name == "TEHELP.HLP")
        return built_help_file(name.c_str());
    if (name == "LOW.RES")
        return icon_set_file(design_or_derived(designs, icons, 0), "low resolution (CGA)");
    if (name == "MEDIUM.RES")
        return icon_set_file(design_or_derived(designs, icons, 1), "medium resolution (EGA, Hercules, VGA)");
    return icon_set_file(design_or_derived(designs, icons, 2), "high resolution (full page monitor)");
}

}  // namespace

// The library's own run sets the required size, because the installer overwrites that run in place
// and a design of another length would not match it. Without a run in the library the loop never
// starts and all three designs stay empty.
IconDesigns load_icon_designs(const std::filesystem::path& folder, std::span<const uint8_t> library) {
    IconDesigns designs;
    auto own = icon_run(library);
    const char* names[] = {"LOW.EXE", "MEDIUM.EXE", "HIGH.EXE"};
    for (int i = 0; i < 3 && own; ++i) {
        std::ifstream in(folder / names[i], std::ios::binary);
        Bytes file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        auto run = icon_run(file);
        if (run && run->data.size() == own->data.size())
            designs[i] = run->data;
    }
    return designs;
}

Result<std::vector<Disk>> distribution_disks(DiskSet set, std::span<const uint8_t> library, uint16_t kind,
                                             const IconDesigns& designs) {
    auto icons = icon_run(library);
    if (!icons)
        return Error(DosError::BadFormat);
    std::vector<Disk> disks;
    if (set == DiskSet::OneDisk35) {
        disks.push_back(Disk{"LV INSTALL", {}, {}});
    } else {
        disks.push_back(Disk{"LV INSTALL", {}, {}});
        disks.push_back(Disk{"LV HELP", {}, {}});
    }
    // INSTALL.EXE goes first on the first diskette in both sets, ahead of the files from the
    // table.
    disks[0].files.push_back(DiskFile{{"INSTALL.EXE"}, installer_program()});
    for (const auto& f : lv::install::DISTRIBUTION_FILES) {
        // The table counts diskettes from 1, so disk 2 becomes index 1. The one-diskette set
        // ignores that number and puts everything at index 0.
        Disk& disk = disks[set == DiskSet::OneDisk35 ? 0 : f.disk - 1];
        disk.files.push_back(DiskFile{{f.name}, file_bytes(f.name, library, kind, *icons, designs)});
        if (disk.files.back().bytes.empty())
            return Error(DosError::FileNotFound);  // a help file the build did not make
    }
    return disks;
}

std::filesystem::path program_folder() {
    std::error_code ec;
    // This link exists on Linux. The error_code form does not throw, so elsewhere the current
    // folder is used.
    auto self = std::filesystem::read_symlink("/proc/self/exe", ec);
    return ec ? std::filesystem::current_path() : self.parent_path();
}

Bytes standin_library() {
    NeModule m;
    m.name = "LORVANE";
    m.description = "Lorvane run-time library (stand-in)";
    m.library = true;
    const uint16_t ids[] = {ICON_PROGRESS, ICON_HOURGLASS, ICON_STOP_SIGN, ICON_MARK};  // the first four
    const char letters[] = {'W', 'X', 'Y', 'Z'};
    for (int i = 0; i < 4; ++i)
        m.resources.push_back(NeResource{RT_ICON, ids[i], simple_icon(letters[i])});
    return build_ne(m);
}

Disk default_hard_disk() {
    Disk d;
    d.volume_label = "HARD DISK";
    d.folders = {{"DOS"}, {"WINDOWS"}};
    // The first literal is split after \xFE because a hex escape takes every hex digit that
    // follows, and the C of COMMAND would be read as part of it.
    d.files = {
        {{"COMMAND.COM"},
         text("\xEB\xFE"
              "COMMAND stand-in of the simulated PC")},
        {{"AUTOEXEC.BAT"}, text("PATH C:\\DOS\r\n")},
        {{"CONFIG.SYS"}, text("FILES=10\r\nBUFFERS=30\r\n")},
        {{"WINDOWS", "WIN200.OVL"}, text("Windows 2 overlay stand-in")},
        {{"WINDOWS", "WIN.INI"}, text("[windows]\r\nload=\r\nrun=\r\n\r\n[intl]\r\niDate=0\r\n")},
    };
    return d;
}

Result<void> write_image(const std::filesystem::path& image, uint32_t size_kb, const Disk& disk) {
    // An unsupported size is refused before the image file is touched. After that the order is
    // fixed: format, open, mount, since each step needs the result of the one before.
    auto format = lv::dos::format_for_size(size_kb);
    if (!format)
        return Error(DosError::InvalidData);
    if (auto done = lv::dos::format_image_file(image, *format, disk.volume_label); !done)
        return Error(done.error());
    auto device = lv::dos::ImageFileDevice::open(image);
    if (!device)
        return Error(device.error());
    auto volume = lv::dos::mount_fat(*device);
    if (!volume)
        return Error(volume.error());
    // Folders are made before files so that, for example, WINDOWS exists when WINDOWS\WIN.INI is
    // created. List a parent folder ahead of its subfolders.
    for (const auto& folder : disk.folders)
        if (auto made = (*volume)->make_directory(folder); !made)
            return Error(made.error());
    for (const DiskFile& f : disk.files) {
        auto file = (*volume)->create(f.path, lv::dos::ATTR_ARCHIVE);
        if (!file)
            return Error(file.error());
        // An empty file skips the write but is still created, stamped and committed.
        if (!f.bytes.empty()) {
            auto n = (*file)->write(0, f.bytes);
            if (!n)
                return Error(n.error());
            // A write can succeed with fewer bytes than asked for, and that short count is
            // reported as a full disk.
            if (*n != f.bytes.size())
                return Error(DosError::DiskFull);
        }
        // The time comes before the date here. Both are 16-bit words, so swapping them would still
        // compile.
        if (auto stamped = (*file)->set_datetime(RELEASE_TIME, RELEASE_DATE); !stamped)
            return Error(stamped.error());
        if (auto committed = (*file)->commit(); !committed)
            return Error(committed.error());
    }
    // The volume is flushed before the device beneath it, so that what the volume still holds
    // reaches the device first.
    if (auto flushed = (*volume)->flush(); !flushed)
        return Error(flushed.error());
    return (*device)->flush();
}

// Everything already in the target folder is deleted, so it must not hold anything worth keeping.
// The volume label and the release date are not carried over to host folders.
Result<void> write_folder(const std::filesystem::path& folder, const Disk& disk) {
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    std::filesystem::create_directories(folder, ec);
    if (ec)
        return Error(DosError::PathNotFound);
    for (const auto& sub : disk.folders) {
        std::filesystem::path p = folder;
        for (const auto& part : sub)
            p /= part;
        std::filesystem::create_directories(p, ec);
    }
    for (const DiskFile& f : disk.files) {
        std::filesystem::path p = folder;
        for (const auto& part : f.path)
            p /= part;
        std::ofstream out(p, std::ios::binary);
        out.write(reinterpret_cast<const char*>(f.bytes.data()), static_cast<std::streamsize>(f.bytes.size()));
        // A failed open also leaves the stream in a failed state, so this test catches a file
        // whose folder does not exist as well as a write that failed.
        if (!out)
            return Error(DosError::WriteFault);
    }
    return {};
}

}  // namespace lv::distdisk
