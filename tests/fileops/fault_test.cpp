// The file operations on two disks, FAT12 diskettes or small FAT16 disks, whose sectors fail on cue: the n-th sector read
// fails, the n-th write fails, every write from the n-th on is lost (the power goes), or the
// destination has room for n clusters only, for every n from 1 until a run meets no fault.
// After each run no byte of any source is lost, each item's extended information is found where
// the item is, fsck.fat finds lost clusters at worst, the store's checker finds no damage, and
// an operation that reports success did all it was asked.
#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "fileops/file_ops.h"
#include "infostore/dos_block_file.h"
#include "infostore/info_file.h"
#include "infostore/store_check.h"
#include "platform/dos/pc.h"
#include "platform/user/message_box.h"
#include "tests/fileops/fileops_fixture.h"
#include "tests/support/test_paths.h"

namespace lv::test {
namespace {

// What a run meets. Reads and writes are counted across both drives, one sector at a time.
struct Schedule {
    enum class Fault { None, Read, Write, CutOff, Room };
    Fault fault = Fault::None;
    uint32_t nth = 0;
    uint32_t reads = 0, writes = 0;

    bool hit() const {
        switch (fault) {
        case Fault::Read: return reads >= nth;
        case Fault::Write:
        case Fault::CutOff: return writes >= nth;
        default: return false;
        }
    }
};

class ScheduledDevice final : public lv::dos::BlockDevice {
public:
    ScheduledDevice(std::shared_ptr<lv::dos::BlockDevice> inner, Schedule& schedule)
        : m_inner(std::move(inner)), m_schedule(schedule) {}
    uint32_t sector_count() const override { return m_inner->sector_count(); }
    Result<void> read(uint32_t sector, std::span<uint8_t> out) override {
        if (++m_schedule.reads == m_schedule.nth && m_schedule.fault == Schedule::Fault::Read)
            return Error(DosError::ReadFault);
        return m_inner->read(sector, out);
    }
    Result<void> write(uint32_t sector, std::span<const uint8_t> in) override {
        ++m_schedule.writes;
        if ((m_schedule.fault == Schedule::Fault::Write && m_schedule.writes == m_schedule.nth) ||
            (m_schedule.fault == Schedule::Fault::CutOff && m_schedule.writes >= m_schedule.nth))
            return Error(DosError::WriteFault);
        return m_inner->write(sector, in);
    }

private:
    std::shared_ptr<lv::dos::BlockDevice> m_inner;
    Schedule& m_schedule;
};

// One file or folder of the source tree, by its path below the moved or copied item.
struct Item {
    std::string below;    // "" for the item itself
    std::string content;  // the bytes of a file; folders have none
    bool folder;
    std::string info;  // its extended information, "" for none
};

std::string pattern(size_t size, char seed) {
    std::string s(size, 0);
    for (size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>('A' + (i * 7 + static_cast<size_t>(seed)) % 26);
    return s;
}

// A:\SRC with a file of two clusters and an empty subfolder, each with its information.
const std::vector<Item>& tree() {
    static const std::vector<Item> items = {
        {"", "", true, "src's info"},
        {"\\ONE.TXT", pattern(1300, 'o'), false, "one's info"},
        {"\\SUB", "", true, "sub's info"},
    };
    return items;
}

struct Operation {
    const char* name;
    const char* source;       // A:\SRC or one file of it
    const char* destination;  // what the source becomes
    bool move;
    std::function<INT16()> run;
};

const Operation operations[] = {
    {"file copy", "A:\\SRC\\ONE.TXT", "B:\\ONE.TXT", false,
     [] { return LVCOPYFILE("A:\\SRC\\ONE.TXT", "B:\\ONE.TXT", nullptr, 0); }},
    {"folder copy", "A:\\SRC", "B:\\SRC", false, [] { return LVCOPYFOLDER(1, "A:\\SRC", "B:\\SRC", 0); }},
    {"cross-drive file move", "A:\\SRC\\ONE.TXT", "B:\\ONE.TXT", true,
     [] { return LVMOVEFILE("A:\\SRC\\ONE.TXT", "B:\\ONE.TXT", nullptr); }},
    {"cross-drive folder move", "A:\\SRC", "B:\\SRC", true, [] { return LVMOVEFOLDER("A:\\SRC", "B:\\SRC"); }},
    {"file move within a drive", "A:\\SRC\\ONE.TXT", "A:\\DST\\ONE.TXT", true,
     [] { return LVMOVEFILE("A:\\SRC\\ONE.TXT", "A:\\DST\\ONE.TXT", nullptr); }},
    {"sector-level folder move", "A:\\SRC", "A:\\DST\\SRC", true,
     [] { return LVMOVEFOLDER("A:\\SRC", "A:\\DST\\SRC"); }},
};

std::string_view as_text(lv::dos::MemoryDevice& disk) {
    return std::string_view(reinterpret_cast<const char*>(disk.bytes().data()), disk.bytes().size());
}

// A path on the drive as fsck.fat names it.
std::string dos_to_fsck(std::string path) {
    for (char& c : path)
        if (c == '\\')
            c = '/';
    return path;
}

void PrintTo(const Operation& op, std::ostream* out) { *out << op.name; }

const char* fault_name(Schedule::Fault fault) {
    const char* names[] = {"none", "read fails", "write fails", "writes cut off", "room for clusters"};
    return names[static_cast<int>(fault)];
}

// The two disks of a run: 360 KB FAT12 diskettes, or 2 MB FAT16 disks of 512-byte clusters.
enum class Medium { Fat12, Fat16 };

using Case = std::tuple<Operation, Schedule::Fault, Medium>;

std::string test_name(const Case& c) {
    std::string name = std::string(std::get<0>(c).name) + " " + fault_name(std::get<1>(c)) +
                       (std::get<2>(c) == Medium::Fat16 ? " FAT16" : " FAT12");
    for (char& ch : name)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return name;
}

class Faults : public FileOpsTest, public ::testing::WithParamInterface<Case> {
protected:
    Faults() { display = lv::user::Display::Cga; }  // many boxes open and close: the smaller screen

    void SetUp() override {
        FileOpsTest::SetUp();
        pc().add_diskette_drive('B');
        // Boxes answer with their default button, a space question with Cancel.
        lv::user::set_message_box_responder([](const lv::user::MessageBoxRecord& box) {
            return (box.style & MB_TYPEMASK) == MB_RETRYCANCEL ? IDCANCEL
                                                               : lv::user::message_box_default_answer(box.style);
        });
        auto blank = [](const char* label) {
            return std::get<2>(GetParam()) == Medium::Fat16 ? TinyDisk::fixed(2100, label)
                                                            : TinyDisk::floppy(360, label);
        };
        auto a = std::make_unique<TinyDisk>(blank("FROM"));
        auto b = std::make_unique<TinyDisk>(blank("TO"));
        ASSERT_EQ(a->fat16(), std::get<2>(GetParam()) == Medium::Fat16);
        pc().insert_diskette('A', a->device());
        pc().insert_diskette('B', b->device());
        make_file("A:\\KEEP.TXT", "keep");
        set_info("A:\\KEEP.TXT", "keep's info");
        make_folder("A:\\DST");
        for (const Item& item : tree()) {
            std::string path = std::string("A:\\SRC") + item.below;
            if (item.folder)
                make_folder(path);
            else
                make_file(path, item.content);
            if (!item.info.empty())
                set_info(path, item.info, item.folder);
        }
        make_file("B:\\OTHER.TXT", "other");
        set_info("B:\\OTHER.TXT", "other's info");
        pristine_a = a->bytes();
        pristine_b = b->bytes();
        scratch = std::move(a);
    }
    void TearDown() override {
        pc().insert_diskette('A', floppy->device());
        pc().eject_diskette('B');
        FileOpsTest::TearDown();
    }

    lv::dos::Pc& pc() { return windows->library().pc(); }

    // Runs the operation on fresh copies of the two diskettes under `schedule`; returns its
    // result, and leaves the plain copies in the drives.
    INT16 run(const Operation& op, Schedule& schedule) {
        disk_a = std::make_shared<lv::dos::MemoryDevice>(pristine_a);
        disk_b = std::make_shared<lv::dos::MemoryDevice>(pristine_b);
        if (schedule.fault == Schedule::Fault::Room)
            leave_room(*(op.destination[0] == 'A' ? disk_a : disk_b), schedule.nth);
        pc().insert_diskette('A', std::make_shared<ScheduledDevice>(disk_a, schedule));
        pc().insert_diskette('B', std::make_shared<ScheduledDevice>(disk_b, schedule));
        lv::user::clear_message_box_log();
        INT16 result = op.run();
        pc().insert_diskette('A', disk_a);
        pc().insert_diskette('B', disk_b);
        return result;
    }

    // Marks every free cluster of the disk bad but the first `room`.
    void leave_room(lv::dos::MemoryDevice& disk, uint32_t room) {
        scratch->bytes() = disk.bytes();
        const auto& b = scratch->bytes();
        uint32_t sectors = static_cast<uint32_t>(b[19] | b[20] << 8), reserved = b[14] | b[15] << 8;
        uint32_t data = reserved + b[16] * static_cast<uint32_t>(b[22] | b[23] << 8) + (b[17] | b[18] << 8) * 32 / 512;
        uint32_t last = (sectors - data) / b[13] + 1;
        const uint16_t bad = scratch->fat16() ? 0xFFF7 : 0xFF7;
        for (uint16_t c = 2; c <= last; ++c)
            if (scratch->fat_entry(c) == 0 && room-- == 0)
                scratch->with_fat_entry(c, bad);
        disk.bytes() = scratch->bytes();
    }

    // Everything a run must keep; `done` when the operation reported success.
    void verify(const Operation& op, INT16 result, bool cut) {
        // The same disks after the same outcome are judged once.
        size_t seen = std::hash<std::string_view>()(as_text(*disk_a)) * 31 +
                      std::hash<std::string_view>()(as_text(*disk_b));
        seen = (seen * 31 + static_cast<size_t>(result)) * 4 + lv::user::message_box_log().empty() * 2 + cut;
        if (!judged.insert(seen).second)
            return;
        bool done = result == FILEOP_DONE || result == FILEOP_REPLACED;
        EXPECT_EQ(read_file("A:\\KEEP.TXT"), "keep");
        EXPECT_EQ(info("A:\\KEEP.TXT"), "keep's info");
        EXPECT_EQ(read_file("B:\\OTHER.TXT"), "other");
        EXPECT_EQ(info("B:\\OTHER.TXT"), "other's info");
        std::string below_source = std::string(op.source).substr(std::strlen("A:\\SRC"));
        for (const Item& item : tree()) {
            if (item.below.compare(0, below_source.size(), below_source) != 0)
                continue;
            std::string rest = item.below.substr(below_source.size());
            std::string places[2] = {op.source + rest, op.destination + rest};
            bool whole[2];
            for (int i = 0; i < 2; ++i)
                whole[i] = item.folder ? exists(places[i], ATTR_FOLDER) : read_file(places[i]) == item.content;
            std::string want = item.info.empty() ? "<none>" : item.info;
            bool info_there[2] = {whole[0] && info(places[0], item.folder) == want,
                                  whole[1] && info(places[1], item.folder) == want};
            if (!op.move) {
                EXPECT_TRUE(whole[0] && info_there[0]) << places[0] << " changed";
            } else {
                EXPECT_TRUE(whole[0] || whole[1]) << places[0] << " lost";
                EXPECT_TRUE(info_there[0] || info_there[1]) << "the information of " << places[0] << " lost";
            }
            if (done) {
                // A copy whose information could not follow says so and is still a copy.
                bool said = !op.move && !lv::user::message_box_log().empty();
                EXPECT_TRUE(whole[1] && (info_there[1] || said))
                    << "reported done, but " << places[1] << (whole[1] ? " has no information" : " is not whole");
                if (op.move) {
                    EXPECT_FALSE(item.folder ? exists(places[0], ATTR_FOLDER) : exists(places[0]))
                        << "reported moved, but " << places[0] << " is still there";
                }
            }
        }
        // -1 and -6 of a move are the caller's to report (the Move/Copy dialog, lvpc).
        if (!done && !(op.move && (result == -1 || result == FILEOP_NO_ROOM))) {
            EXPECT_FALSE(lv::user::message_box_log().empty()) << "a failure (" << result << ") not reported";
        }
        // A folder moved by its entry is named twice, never not at all, when the cut falls
        // between the new entry and the old one's removal; its ".." is rewritten in between, so
        // either name may show the other's parent.
        // A file's second name is then cut to nothing by fsck.fat, which it reports too.
        std::vector<std::string> between;
        if (op.source[0] == op.destination[0]) {
            std::string from = "/" + dos_to_fsck(op.source + 3), to = "/" + dos_to_fsck(op.destination + 3);
            for (const auto& [first, second] : {std::pair(from, to), std::pair(to, from)}) {
                std::string pair = first + "  and\n" + second +
                                   "\n  share clusters.\n  Truncating second to 0 bytes.\n";
                for (const Item& item : tree())
                    if (!item.folder && "A:\\SRC" + item.below == op.source)
                        pair += second + "\n  File size is " + std::to_string(item.content.size()) +
                                " bytes, cluster chain length is 0 bytes.\n  Truncating file to 0 bytes.\n";
                between.push_back(pair);
            }
            between.push_back(from + "\n  Invalid '..' entry in the second slot. Fixing.\n");
            between.push_back(to + "\n  Invalid '..' entry in the second slot. Fixing.\n");
        }
        for (char letter : {'A', 'B'}) {
            SCOPED_TRACE(std::string(1, letter) + ":");
            EXPECT_TRUE(fsck_lost_clusters_at_worst(letter == 'A' ? *disk_a : *disk_b, cut, between));
            HFILE h = LVOPENINFOFILE(static_cast<WORD>(letter), OF_READ);
            if (h != HFILE_ERROR) {
                lv::infostore::DosBlockFile file(h);
                auto report = lv::infostore::check_store(file);
                EXPECT_FALSE(report.damaged()) << report.findings[0].message;
                lv::infostore::close_dos_handle(h);
            }
        }
    }

    // fsck.fat -n finds nothing worse than lost clusters, FAT copies that differ where a write
    // of the second failed, and, when the writes were cut off, a file that the cut caught
    // between its longer chain and its new size (clusters lost at its end) and the blocks of
    // `between`: a folder caught between the writes that move its entry. The report of an image
    // judged once is kept.
    ::testing::AssertionResult fsck_lost_clusters_at_worst(lv::dos::MemoryDevice& disk, bool cut,
                                                           const std::vector<std::string>& between) {
        size_t key = std::hash<std::string_view>()(as_text(disk));
        auto known = reports.find(key);
        if (known == reports.end()) {
            auto image = scratch_dir("fileops_faults") / (test_name(GetParam()) + ".img");
            scratch->bytes() = disk.bytes();
            scratch->save(image);
            std::string report;
            if (run_command("fsck.fat -n " + image.string() + " 2>&1", &report) == 0)
                report.clear();
            known = reports.emplace(key, report).first;
        }
        std::string report = known->second;
        for (const std::string& block : between)
            if (size_t at = report.find(block); cut && at != std::string::npos)
                report.erase(at, block.size());
        std::istringstream lines(report);
        for (std::string line; std::getline(lines, line);) {
            bool lost_end = cut &&
                            (line.rfind("/", 0) == 0 ||
                             (line.find("  File size is ") == 0 && line.find("  File size is 0 ") != 0 &&
                              line.find(", cluster chain length is > ") != std::string::npos) ||
                             (line.find("  Truncating file to ") == 0 && line.find(" to 0 ") == std::string::npos));
            bool expected = lost_end || line.rfind("fsck.fat ", 0) == 0 || line.find("Checking we can access") == 0 ||
                            line.find("FATs differ but appear to be intact") == 0 ||
                            line.find("  Using first FAT") == 0 || line.find("unused clusters") != std::string::npos ||
                            line.find("Reclaimed") != std::string::npos || line.find("files, ") != std::string::npos ||
                            line.find("Leaving filesystem") == 0 || line.find("Perform changes") == 0 || line.empty();
            if (!expected)
                return ::testing::AssertionFailure() << known->second;
        }
        return ::testing::AssertionSuccess();
    }

    std::vector<uint8_t> pristine_a, pristine_b;
    std::shared_ptr<lv::dos::MemoryDevice> disk_a, disk_b;
    std::unique_ptr<TinyDisk> scratch;
    std::map<size_t, std::string> reports;
    std::set<size_t> judged;
};

TEST_P(Faults, NothingIsLostWhereverASectorFails) {
    const auto& [op, fault, medium] = GetParam();
    Schedule counting;
    INT16 result = run(op, counting);
    ASSERT_EQ(result, FILEOP_DONE);
    verify(op, result, false);
    const uint32_t total = fault == Schedule::Fault::Read ? counting.reads : counting.writes;
    ASSERT_GT(counting.writes, 0u);
    bool met = true;
    for (uint32_t n = fault == Schedule::Fault::Room ? 0 : 1; met; ++n) {
        ASSERT_LT(n, 2 * (counting.reads + counting.writes)) << "the operation never completes";
        Schedule schedule{fault, n};
        result = run(op, schedule);
        std::string boxes;
        for (const auto& box : lv::user::message_box_log())
            boxes += "\n  box: " + box.text;
        SCOPED_TRACE(std::string(fault_name(fault)) + " at " + std::to_string(n) + " of " + std::to_string(total) +
                     ": result " + std::to_string(result) + boxes);
        met = fault == Schedule::Fault::Room ? result != FILEOP_DONE : schedule.hit();
        verify(op, result, fault == Schedule::Fault::CutOff);
        if (HasFailure())
            return;
    }
}

INSTANTIATE_TEST_SUITE_P(Operations, Faults,
                         ::testing::Combine(::testing::ValuesIn(operations),
                                            ::testing::Values(Schedule::Fault::Read, Schedule::Fault::Write,
                                                              Schedule::Fault::CutOff, Schedule::Fault::Room),
                                            ::testing::Values(Medium::Fat12, Medium::Fat16)),
                         [](const ::testing::TestParamInfo<Case>& info) { return test_name(info.param); });

}  // namespace
}  // namespace lv::test
