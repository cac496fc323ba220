// `lvpc diskinfo`: the extended information of a disk image's files and folders, kept in the
// image's \DISKINFO.LV through the library's own store functions.
//   set -i IMAGE ::PATH TEXT    attach TEXT (zero-padded to 128 bytes) to a file or folder
//   get -i IMAGE ::PATH         print it
//   del -i IMAGE ::PATH         remove it (a folder's: with the entries of the folders below)
//   list -i IMAGE               every folder record and entry: path, name, record block, text
//   check -i IMAGE [--repair]   verify the file; with --repair mend what interrupted changes left
#include "tools/lvpc/image_args.h"
#include "tools/lvpc/subcommand.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "infostore/dos_block_file.h"
#include "infostore/info_file.h"
#include "infostore/info_store.h"
#include "infostore/node_tree.h"
#include "infostore/store_check.h"
#include "infostore/store_layout.h"
#include "platform/kernel/ansi_string.h"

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
    "        changes left (unreferenced blocks, unreachable keys), never damage\n"
    "Exit status: 0 done (check: clean), 1 failed (no entry, damage found), 2 usage,\n"
    "3 check found only what interrupted changes left (--repair mends it).";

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

bool find_target(const std::string& arg, Target& target, std::string& error) {
    std::string path = image_dos_path(arg);
    std::vector<char> upper(path.begin(), path.end());
    upper.push_back(0);
    AnsiUpper(upper.data());
    path = upper.data();
    while (path.size() > 2 && path.back() == '\\')
        path.pop_back();
    if (path.size() == 2) {  // "C:" the root folder
        target = Target{true, path, "", path};
        return true;
    }
    uint16_t code = 0;
    auto found = dos_find_all(path, 0x16, &code);  // folders, hidden and system files too
    if (found.empty()) {
        error = arg + ": no such file or folder";
        return false;
    }
    size_t cut = path.rfind('\\');
    std::string parent = path.substr(0, cut);
    if (found[0].attributes & 0x10)
        target = Target{true, path, "", path};
    else
        target = Target{false, parent, path.substr(cut + 1), path};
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

int run_check(const CommandLine& cl) {
    if (!cl.args.empty())
        return usage("diskinfo", USAGE, false);
    bool repair = cl.flags.count("--repair") != 0;
    std::string error;
    auto drive = ImageDrive::open(cl.image, repair ? ImageDrive::Mode::ReadWrite : ImageDrive::Mode::ReadOnly, error);
    if (!drive)
        return fail("diskinfo", error);
    HFILE h = LVOPENINFOFILE('C', repair ? OF_READWRITE : OF_READ);
    if (h == HFILE_ERROR) {
        const uint8_t mode = repair ? 2 : 0;
        if (open_error(mode) != static_cast<uint16_t>(DosError::FileNotFound))
            return fail("diskinfo", open_problem(mode));
        std::printf("the image has no \\DISKINFO.LV: nothing to check\n");
        return EXIT_DONE;
    }
    DosBlockFile file(h);
    CheckReport report = check_store(file);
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
    if (repair && !report.clean()) {
        if (report.damaged()) {
            std::printf("not repaired: the file is damaged\n");
        } else {
            auto after = repair_store(file);
            if (!after) {
                close_dos_handle(h);
                return fail("diskinfo", "repair failed: " + dos_error_text(static_cast<uint16_t>(after.error())));
            }
            std::printf("repaired: %zu finding(s) mended\n", report.findings.size());
            for (const auto& f : after->findings)
                std::printf("after repair: %s\n", f.message.c_str());
            report = *after;
            status = status_of(*after);
        }
    }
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
