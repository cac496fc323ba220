// `lvpc diskinfo`: the extended information of a disk image's files and folders, kept in the
// image's \DISKINFO.LV through the library's own store functions.
//   set -i IMAGE ::PATH TEXT    attach TEXT (zero-padded to 128 bytes) to a file or folder
//   get -i IMAGE ::PATH         print it
//   del -i IMAGE ::PATH         remove it (a folder's: with the entries of the folders below)
//   list -i IMAGE               every folder record and entry: path, name, record block, text
//   check -i IMAGE [--repair]   verify the file and tell entries of files and folders that are
//                               gone; with --repair mend what interrupted changes left, remove
//                               entries keyed by no DOS name and drop the stale ones
#include "tools/lvpc/image_args.h"
#include "tools/lvpc/subcommand.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "infostore/block_alloc.h"
#include "infostore/dos_block_file.h"
#include "infostore/info_file.h"
#include "infostore/info_store.h"
#include "infostore/node_tree.h"
#include "infostore/store_check.h"
#include "infostore/store_layout.h"
#include "infostore/store_names.h"
#include "platform/dos/dos_name.h"
#include "platform/dos/int21.h"
#include "platform/dos/volume.h"

namespace lv::lvpc {
namespace {

using namespace lv::infostore;

// `check`'s status when the file holds leftovers of interrupted changes and no damage.
constexpr int EXIT_LEFTOVERS = 3;

constexpr const char* USAGE =
    "set|get|del -i IMAGE ::PATH [TEXT]  |  list -i IMAGE  |  check -i IMAGE [--repair]\n"
    "  set   attaches TEXT (at most 128 bytes, zero-padded) to the file or folder PATH\n"
    "  get   prints the text attached to PATH\n"
    "  del   removes it; for a folder also the entries of every folder below it\n"
    "  list  prints each folder record and its entries: path, name, record block, text\n"
    "  check verifies \\DISKINFO.LV and names each fault; --repair mends what interrupted\n"
    "        changes left (unreferenced blocks, unreachable keys) and removes entries keyed by\n"
    "        no DOS name, never other damage. Entries of files and folders no longer on the\n"
    "        image are stale: a notice, which leaves the status as it is; --repair drops them\n"
    "PATH is resolved as DOS resolves it (. and .. worked out, names in 8.3 form) to the file\n"
    "or folder there; a pattern (* or ?) is refused.\n"
    "Exit status: 0 done (check: clean, stale entries at most), 1 failed (no entry, damage\n"
    "found, a pattern), 2 usage, 3 check found only what interrupted changes left (--repair\n"
    "mends it).";

// How many findings a check lists after its summary.
constexpr size_t MAX_FINDINGS_SHOWN = 20;

// A path of the image as the store keeps it: a folder path without trailing backslash ("C:",
// "C:\DOCS"), or a file's folder and 8.3 name.
struct Target {
    bool folder = false;
    std::string folder_path;
    std::string name;
    std::string full;  // as the exports take it
};

// Resolves an image path as DOS resolves it ("." skipped, ".." back to the parent, every name
// in its 8.3 form) and finds the file or folder there, so that the entry is keyed by the real
// folder path and name. A pattern names no one entry and is refused.
bool find_target(const std::string& arg, Target& target, std::string& error) {
    std::string path = image_dos_path(arg);
    if (size_t wild = path.find_first_of("*?"); wild != std::string::npos) {
        error = arg + ": '" + path[wild] + "' makes a pattern; diskinfo takes the path of one file or folder";
        return false;
    }
    std::vector<std::string> names;
    std::string rest = path.substr(3);  // after "C:\"
    for (size_t at = 0; at < rest.size();) {
        size_t cut = std::min(rest.find('\\', at), rest.size());
        std::string part = rest.substr(at, cut - at);
        at = cut + 1;
        if (part.empty() && at < rest.size()) {
            error = arg + ": path not found";
            return false;
        }
        if (part.empty() || part == ".")
            continue;
        if (part == "..") {
            if (names.empty()) {
                error = arg + ": '..' leads above the root folder";
                return false;
            }
            names.pop_back();
            continue;
        }
        auto name = lv::dos::canonical_name(part);
        if (!name) {
            std::string bad = bad_character("C:\\" + part);
            error = arg + ": " + (bad.empty() ? "'" + part + "' is not a DOS name" : bad);
            return false;
        }
        names.push_back(*name);
    }
    std::string folder = "C:";
    for (size_t i = 0; i + 1 < names.size(); ++i)
        folder += "\\" + names[i];
    if (names.empty()) {  // the root folder
        target = Target{true, folder, "", folder};
        return true;
    }
    std::string full = folder + "\\" + names.back();
    uint16_t code = 0;
    auto found = dos_find_all(full, 0x16, &code);  // folders, hidden and system files too
    if (found.empty()) {
        error = arg + ": no such file or folder";
        return false;
    }
    full = folder + "\\" + found[0].name;
    if (found[0].attributes & lv::dos::ATTR_DIRECTORY)
        target = Target{true, full, "", full};
    else
        target = Target{false, folder, found[0].name, full};
    return true;
}

std::string record_text(const uint8_t* bytes) {
    return std::string(reinterpret_cast<const char*>(bytes),
                       strnlen(reinterpret_cast<const char*>(bytes), RECORD_SIZE));
}

// The DOS error that refuses to open the store for reading (mode 0) or writing (2), 0 when it opens.
uint16_t open_error(uint8_t mode) {
    DosAnswer opened = dos_open(std::string("C:") + INFO_FILE_NAME, mode);
    if (!opened.ok)
        return opened.ax;
    dos_close(opened.ax);
    return 0;
}

// Why the store does not open: not there, or the DOS error that refuses it (read-only, a
// damaged chain, ...).
std::string open_problem(uint8_t mode) {
    uint16_t code = open_error(mode);
    if (code == static_cast<uint16_t>(DosError::FileNotFound))
        return std::string("the image has no ") + INFO_FILE_NAME;
    if (code == 0)
        return std::string(INFO_FILE_NAME) + " cannot be opened";
    return std::string(INFO_FILE_NAME) + " cannot be opened: " + dos_error_text(code);
}

// Why a change of the store failed: it cannot be opened for writing, or it is damaged.
std::string why_not_changed() {
    HFILE h = LVOPENINFOFILE('C', OF_READWRITE);
    if (h == HFILE_ERROR)
        return open_error(2) == static_cast<uint16_t>(DosError::FileNotFound)
                   ? std::string(INFO_FILE_NAME) + " cannot be made"
                   : open_problem(2);
    DosBlockFile file(h);
    bool damaged = check_store(file).damaged();
    close_dos_handle(h);
    if (damaged)
        return std::string("the store ") + INFO_FILE_NAME + " is damaged ('lvpc diskinfo check' names the damage)";
    return "the disk is full or cannot be written";
}

// Why a lookup found no record: no store on the image, a damaged store, or no entry.
std::string why_nothing_found() {
    HFILE h = LVOPENINFOFILE('C', OF_READ);
    if (h == HFILE_ERROR)
        return "no extended information (" + open_problem(0) + ")";
    DosBlockFile file(h);
    bool damaged = check_store(file).damaged();
    close_dos_handle(h);
    if (damaged)
        return "the store \\DISKINFO.LV is damaged ('lvpc diskinfo check' names the damage)";
    return "has no extended information";
}

int run_entry(const std::string& action, const CommandLine& cl) {
    size_t want = action == "set" ? 2 : 1;
    if (cl.args.size() != want || !on_image(cl.args[0]))
        return usage("diskinfo", USAGE, false);
    std::string error;
    auto drive = ImageDrive::open(cl.image, action == "get" ? ImageDrive::Mode::ReadOnly : ImageDrive::Mode::ReadWrite,
                                  error);
    if (!drive)
        return fail("diskinfo", error);
    Target t;
    if (!find_target(cl.args[0], t, error))
        return fail("diskinfo", error);
    WORD mode = t.folder ? INFO_MODE_FOLDER : INFO_MODE_FILE;
    const char* name = t.folder ? nullptr : t.name.c_str();

    if (action == "set") {
        const std::string& text = cl.args[1];
        if (text.size() > RECORD_SIZE)
            return fail("diskinfo", "the text has " + std::to_string(text.size()) + " bytes; a record holds 128");
        uint8_t record[RECORD_SIZE] = {};
        std::memcpy(record, text.data(), text.size());
        if (LVUPDATEEXTENDEDINFO(mode, t.folder_path.c_str(), name, record) == INFO_UPDATE_FAILED)
            return fail("diskinfo", "unable to save extended information for " + t.full + ": " + why_not_changed());
        return EXIT_DONE;
    }
    if (action == "get") {
        uint8_t record[RECORD_SIZE] = {};
        if (LVSEARCHNODE(mode, t.folder_path.c_str(), name, record, 0) == 0)
            return fail("diskinfo", t.full + ": " + why_nothing_found());
        std::printf("%s\n", record_text(record).c_str());
        return EXIT_DONE;
    }
    INT16 result = LVDELETEINFOENTRY(mode, t.full.c_str());
    if (result == -1)
        return fail("diskinfo", t.full + " has no extended information");
    if (result != 1)
        return fail("diskinfo", "cannot remove the extended information of " + t.full + ": " + why_not_changed());
    return EXIT_DONE;
}

int run_list(const CommandLine& cl) {
    if (!cl.args.empty())
        return usage("diskinfo", USAGE, false);
    std::string error;
    auto drive = ImageDrive::open(cl.image, ImageDrive::Mode::ReadOnly, error);
    if (!drive)
        return fail("diskinfo", error);
    HFILE h = LVOPENINFOFILE('C', OF_READ);
    if (h == HFILE_ERROR)
        return fail("diskinfo", open_problem(0));
    DosBlockFile file(h);
    int status = EXIT_DONE;
    auto folders = folder_list(file);
    if (!folders) {
        close_dos_handle(h);
        return fail("diskinfo", "the folder list cannot be read; run 'lvpc diskinfo check'");
    }
    for (const auto& f : *folders) {
        std::printf("folder %s  (record %u)\n", f.record.path.empty() ? "(blank)" : f.record.path.c_str(), f.block);
        if (f.record.own_record != 0) {
            auto r = read_record(file, f.record.own_record);
            std::printf("  (folder)      %5u  %s\n", f.record.own_record,
                        r ? record_text(r->data()).c_str() : "<unreadable>");
        }
        if (f.record.root == 0)
            continue;
        auto entries = tree_entries(file, f.record.root);
        if (!entries) {
            std::fprintf(stderr, "lvpc diskinfo: the file tree of %s cannot be read\n", f.record.path.c_str());
            status = EXIT_FAILED;
            continue;
        }
        for (const auto& e : *entries) {
            auto r = read_record(file, e.record);
            std::printf("  %-12s  %5u  %s\n", e.name.c_str(), e.record,
                        r ? record_text(r->data()).c_str() : "<unreadable>");
        }
    }
    close_dos_handle(h);
    return status;
}

// An entry whose file or folder is no longer on the volume: a file's entry, or a folder record
// (the folder's own entry and those of its files) whose folder is gone.
struct StaleEntry {
    std::string folder;
    std::string name;    // empty for a folder record
    size_t entries = 0;  // a folder record's own entry and file entries
};

// What DOS says is at `dos_path`: true when it is certainly not there (file or path not found),
// or, with `folder`, when it is not a folder. Any other answer (a disk error) keeps the entry.
bool gone(const std::string& dos_path, bool folder) {
    if (dos_path.size() == 2)
        return false;  // "C:", the root folder
    DosAnswer there = dos_simple(lv::dos::DOS_ATTRIBUTES, dos_path, 0);
    if (!there.ok)
        return there.ax == 2 || there.ax == 3;
    return folder && !(there.ax & lv::dos::ATTR_DIRECTORY);
}

// The stale entries of a store lookups can trust (one without damage); entries keyed by no DOS
// name are damage and not looked at here.
std::vector<StaleEntry> stale_entries(BlockFile& file) {
    std::vector<StaleEntry> stale;
    auto folders = folder_list(file);
    if (!folders)
        return stale;
    for (const auto& f : *folders) {
        if (!is_folder_path(f.record.path))
            continue;
        Result<std::vector<TreeEntry>> entries = std::vector<TreeEntry>{};
        if (f.record.root != 0)
            entries = tree_entries(file, f.record.root);
        if (!entries)
            continue;
        if (gone(f.record.path, true)) {
            stale.push_back({f.record.path, "", entries->size() + (f.record.own_record != 0 ? 1 : 0)});
            continue;
        }
        for (const auto& e : *entries)
            if (is_entry_name(e.name) && gone(f.record.path + "\\" + e.name, false))
                stale.push_back({f.record.path, e.name, 1});
    }
    return stale;
}

std::string stale_text(const StaleEntry& s) {
    if (!s.name.empty())
        return quoted_key(s.folder + "\\" + s.name) + ": the file is gone";
    return quoted_key(s.folder) + ": the folder is gone (" + std::to_string(s.entries) + " entr" +
           (s.entries == 1 ? "y" : "ies") + ")";
}

// Drops stale entries through the store's own removals; a folder's with those of the folders
// below it, which are gone with it.
Result<void> drop_stale(BlockFile& file, const std::vector<StaleEntry>& stale) {
    for (const auto& s : stale) {
        if (s.name.empty()) {
            if (auto r = delete_folder_entries(file, s.folder); !r)
                return r;
        } else if (auto r = remove_file_entry(file, s.folder, s.name); !r) {
            return Error(r.error());
        }
    }
    return {};
}

// \DISKINFO.LV's size in its directory entry against what its clusters hold, when the two
// disagree: a size past the clusters, or one that cuts off blocks the store's map marks in use
// (damage, the store being whole in its clusters), or clusters running on past a size that
// holds the whole store (what an interrupted growth leaves).
struct SizeFinding {
    Finding finding;
    uint32_t mend_to = 0;       // the size repair gives the file
    std::vector<uint8_t> view;  // the file as it is with that size
};

std::optional<SizeFinding> check_store_size(ImageDrive& drive) {
    auto volume = drive.pc().volume(2);
    if (!volume)
        return std::nullopt;
    const lv::dos::VolumePath path{std::string(INFO_FILE_NAME + 1)};
    auto entry = (*volume)->stat(path);
    auto bytes = (*volume)->chain_bytes(path);
    auto space = (*volume)->space();
    if (!entry || !bytes || !space)
        return std::nullopt;
    const uint32_t size = entry->size, held = static_cast<uint32_t>(bytes->size());
    const uint32_t cluster = static_cast<uint32_t>(space->sectors_per_cluster) * space->bytes_per_sector;
    const uint32_t clusters_for_size = size == 0 ? (held == 0 ? 0 : 1) : (size + cluster - 1) / cluster;
    if (cluster == 0 || clusters_for_size * static_cast<uint64_t>(cluster) == held)
        return std::nullopt;
    // How far the store reaches, read from the map in its clusters.
    uint32_t reach = 0;
    MemoryBlockFile whole(*bytes);
    std::array<uint8_t, MAP_SIZE> map{};
    if (read_first_map(whole, map))
        if (auto end = blocks_in_use_end(whole, map))
            reach = std::min<uint32_t>(*end * static_cast<uint32_t>(BLOCK_SIZE), held);
    const std::string name = INFO_FILE_NAME;
    SizeFinding out;
    if (size > held) {
        out.finding = {FindingKind::Damage, "the directory gives " + name + " " + std::to_string(size) +
                                                " bytes, more than its clusters hold (" + std::to_string(held) + ")"};
        out.mend_to = reach != 0 ? reach : held;
    } else if (size < reach) {
        out.finding = {FindingKind::Damage, "the directory gives " + name + " " + std::to_string(size) +
                                                " bytes, which cuts off the store: its clusters hold " +
                                                std::to_string(reach) + " bytes of it"};
        out.mend_to = reach;
    } else {
        out.finding = {FindingKind::Leftover, name + "'s clusters run on past its size of " + std::to_string(size) +
                                                  " bytes (left by an interrupted write)"};
        out.mend_to = size;
    }
    out.view.assign(bytes->begin(), bytes->begin() + out.mend_to);
    return out;
}

int run_check(const CommandLine& cl) {
    if (!cl.args.empty())
        return usage("diskinfo", USAGE, false);
    bool repair = cl.flags.count("--repair") != 0;
    std::string error;
    auto drive = ImageDrive::open(cl.image, repair ? ImageDrive::Mode::ReadWrite : ImageDrive::Mode::ReadOnly, error);
    if (!drive)
        return fail("diskinfo", error);
    std::optional<SizeFinding> sized = check_store_size(*drive);
    if (sized && repair) {
        // The size first, so that the store's own check and repair see all of it.
        auto volume = drive->pc().volume(2);
        auto mended = (*volume)->set_size_over_chain({std::string(INFO_FILE_NAME + 1)}, sized->mend_to);
        if (!mended)
            return fail("diskinfo", "repair failed: " + dos_error_text(static_cast<uint16_t>(mended.error())));
        std::printf("%s: %s\nrepaired: %s now has %u bytes\n",
                    sized->finding.kind == FindingKind::Damage ? "damage" : "left by an interrupted change",
                    sized->finding.message.c_str(), INFO_FILE_NAME, sized->mend_to);
        sized.reset();
    }
    HFILE h = LVOPENINFOFILE('C', repair ? OF_READWRITE : OF_READ);
    if (h == HFILE_ERROR) {
        const uint8_t mode = repair ? 2 : 0;
        if (open_error(mode) != static_cast<uint16_t>(DosError::FileNotFound))
            return fail("diskinfo", open_problem(mode));
        std::printf("the image has no \\DISKINFO.LV: nothing to check\n");
        return EXIT_DONE;
    }
    DosBlockFile file(h);
    // A store whose size is wrong is checked as repair will find it, after the finding about its size.
    std::optional<MemoryBlockFile> view;
    if (sized)
        view.emplace(sized->view);
    BlockFile& store = view ? static_cast<BlockFile&>(*view) : file;
    CheckReport report = check_store(store);
    if (sized)
        report.findings.insert(report.findings.begin(), sized->finding);
    // The summary first; then the findings, damage ahead, at most a screenful of them.
    std::stable_partition(report.findings.begin(), report.findings.end(),
                          [](const auto& f) { return f.kind == FindingKind::Damage; });
    size_t damage = 0;
    for (const auto& f : report.findings)
        damage += f.kind == FindingKind::Damage;
    if (!report.clean()) {
        std::printf("%zu finding(s)", report.findings.size());
        if (damage)
            std::printf(", %zu of them damage", damage);
        if (report.findings.size() > damage)
            std::printf(", %zu left by interrupted changes", report.findings.size() - damage);
        std::printf("\n");
    }
    for (size_t i = 0; i < report.findings.size() && i < MAX_FINDINGS_SHOWN; ++i) {
        const auto& f = report.findings[i];
        std::printf("%s: %s\n", f.kind == FindingKind::Damage ? "damage" : "left by an interrupted change",
                    f.message.c_str());
    }
    if (report.findings.size() > MAX_FINDINGS_SHOWN)
        std::printf("... and %zu more\n", report.findings.size() - MAX_FINDINGS_SHOWN);
    auto status_of = [](const CheckReport& r) {
        return r.clean() ? EXIT_DONE : r.damaged() ? EXIT_FAILED : EXIT_LEFTOVERS;
    };
    int status = status_of(report);
    auto failed = [&](DosError why) {
        close_dos_handle(h);
        return fail("diskinfo", "repair failed: " + dos_error_text(static_cast<uint16_t>(why)));
    };
    if (repair && !report.clean()) {
        if (!report.repairable()) {
            std::printf("not repaired: the file is damaged\n");
        } else {
            auto after = repair_store(file);
            if (!after)
                return failed(after.error());
            std::printf("repaired: %zu finding(s) mended\n", report.findings.size());
            for (const auto& f : after->findings)
                std::printf("after repair: %s\n", f.message.c_str());
            report = *after;
            status = status_of(*after);
        }
    }
    // Entries of files and folders that are gone: a notice, not a fault; --repair drops them.
    std::vector<StaleEntry> stale = report.damaged() ? std::vector<StaleEntry>{} : stale_entries(store);
    if (!stale.empty() && repair) {
        if (auto r = drop_stale(file, stale); !r)
            return failed(r.error());
        std::printf("dropped the entries of %zu file(s) or folder(s) no longer on the image:\n", stale.size());
        report = check_store(file);
        status = status_of(report);
    } else if (!stale.empty()) {
        std::printf(
            "notice: %zu file(s) or folder(s) no longer on the image still have entries (stale; --repair "
            "drops them):\n",
            stale.size());
    }
    for (size_t i = 0; i < stale.size() && i < MAX_FINDINGS_SHOWN; ++i)
        std::printf("stale: %s\n", stale_text(stale[i]).c_str());
    if (stale.size() > MAX_FINDINGS_SHOWN)
        std::printf("... and %zu more\n", stale.size() - MAX_FINDINGS_SHOWN);
    std::printf("%zu folder record(s), %zu entr%s%s\n", report.folders, report.entries,
                report.entries == 1 ? "y" : "ies", report.clean() ? ", clean" : "");
    close_dos_handle(h);
    return status;
}

int run_diskinfo(const std::vector<std::string>& argv) {
    if (argv.empty())
        return usage("diskinfo", USAGE, false);
    std::string action = argv[0];
    CommandLine cl = parse_command_line(std::vector<std::string>(argv.begin() + 1, argv.end()), {}, {"--repair"});
    if (action == "--help" || action == "-h" || cl.help)
        return usage("diskinfo", USAGE, true);
    if (!cl.error.empty() || cl.image.empty())
        return usage("diskinfo", USAGE, false);
    if (action == "set" || action == "get" || action == "del")
        return run_entry(action, cl);
    if (action == "list")
        return run_list(cl);
    if (action == "check")
        return run_check(cl);
    return usage("diskinfo", USAGE, false);
}

const Subcommand reg{"diskinfo", "extended information of files and folders on an image (DISKINFO.LV)", run_diskinfo};

}  // namespace
}  // namespace lv::lvpc
