// lvpc copy and lvpc diskinfo set stopped after each of their writes in turn, as when the
// process is killed: on the image as it was left, fsck.fat finds lost clusters or an over-long
// chain at worst, `diskinfo check --repair` leaves a clean store with every entry that was
// complete before, and every file can be overwritten and deleted.
//
// The commands run in this process (their sources are compiled into the test), on the image
// file through a device that lets the first n - 1 writes through and drops the rest.
#include "infostore/dos_block_file.h"
#include "infostore/info_file.h"
#include "infostore/store_check.h"
#include "platform/byte_io.h"
#include "platform/dos/block_device.h"
#include "platform/dos/fat_layout.h"
#include "platform/dos/fat_volume.h"
#include "tests/support/tiny_disk.h"
#include "tests/tools/lvpc/lvpc_fixture.h"
#include "tools/lvpc/image_args.h"
#include "tools/lvpc/subcommand.h"

#include <fcntl.h>
#include <unistd.h>
#include <array>
#include <fstream>
#include <map>
#include <sstream>

namespace lv::lvpc {

// The registry of the commands compiled in (lvpc's own lives beside its main()).
std::map<std::string, SubcommandMain>& commands() {
    static std::map<std::string, SubcommandMain> all;
    return all;
}

Subcommand::Subcommand(const char* name, const char*, SubcommandMain run) { commands()[name] = run; }

}  // namespace lv::lvpc

namespace lv::dos::test {
namespace {

using lv::test::TinyDisk;
namespace fs = std::filesystem;

// (folder, name) -> text; no name: the folder's own entry.
using Entries = std::map<std::pair<std::string, std::string>, std::string>;

const Entries STORE = {
    {{"C:", "KEEP.TXT"}, "kept"},
    {{"C:\\DOCS", ""}, "the documents"},
    {{"C:\\DOCS", "OLD.TXT"}, "an old file"},
};

class CutCommands : public Lvpc {
protected:
    // Runs an lvpc command in this process, its output kept in out.txt; returns its status.
    int run(const std::string& line) {
        std::vector<std::string> args;
        std::istringstream words(line);
        for (std::string w; words >> w;)
            args.push_back(w == "IMG" ? image.string() : w);
        std::string name = args.front();
        args.erase(args.begin());
        std::fflush(stdout);
        std::fflush(stderr);
        int saved_out = dup(1), saved_err = dup(2);
        int log = ::open((dir / "out.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(log, 1);
        dup2(log, 2);
        ::close(log);
        int status = lv::lvpc::commands().at(name)(args);
        std::fflush(stdout);
        std::fflush(stderr);
        dup2(saved_out, 1);
        dup2(saved_err, 2);
        ::close(saved_out);
        ::close(saved_err);
        return status;
    }
    std::string last_output() const {
        std::ifstream in(dir / "out.txt");
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    void put(const std::vector<uint8_t>& bytes) {
        std::ofstream(image, std::ios::binary | std::ios::trunc)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    // A diskette with files in the root and in DOCS, and a store with entries of some. With
    // `full_cluster`, entries of N1.TXT, N2.TXT, ... are added until the store's last cluster is
    // full, so that the next entry takes a new one.
    std::vector<uint8_t> pristine(Entries& entries, bool full_cluster) {
        TinyDisk disk = TinyDisk::floppy(1440);
        disk.with_file("KEEP.TXT", std::string(700, 'k')).with_file("DOCS\\OLD.TXT", std::string(1500, 'o'));
        for (int i = 1; i <= 12; ++i)
            disk.with_file("DOCS\\N" + std::to_string(i) + ".TXT", "n");
        disk.with_file("DOCS\\NEW.TXT", "new");
        Pc pc;
        pc.add_fixed_disk('C', disk.device());
        ScopedPc use(pc);
        entries = STORE;
        auto store_size = [&] {
            return ByteReader(disk.bytes()).u32le(disk.entry_offset("DISKINFO.LV") + fat::DIR_SIZE);
        };
        auto set = [](const std::pair<std::string, std::string>& key, const std::string& text) {
            std::array<BYTE, 128> record{};
            std::copy(text.begin(), text.end(), record.begin());
            EXPECT_EQ(LVUPDATEEXTENDEDINFO(key.second.empty() ? INFO_MODE_FOLDER : INFO_MODE_FILE, key.first.c_str(),
                                           key.second.empty() ? nullptr : key.second.c_str(), record.data()),
                      1)
                << key.first << " " << key.second;
        };
        for (const auto& [key, text] : entries)
            set(key, text);
        for (int i = 1; full_cluster && i <= 12; ++i) {
            // Until the store's next block would not fit in its last cluster.
            const uint32_t size = store_size(), next_block_end = ((size + 127) / 128 + 1) * 128;
            if (next_block_end > (size + 511) / 512 * 512)
                break;
            std::pair<std::string, std::string> key{"C:\\DOCS", "N" + std::to_string(i) + ".TXT"};
            entries[key] = "number " + std::to_string(i);
            set(key, entries[key]);
        }
        return disk.bytes();
    }

    // How many sector writes `command` makes on `image`.
    uint32_t writes_of(const std::vector<uint8_t>& image_bytes, const std::string& command) {
        put(image_bytes);
        std::shared_ptr<FaultyDevice> counting;
        lv::lvpc::set_image_device_wrap([&](std::shared_ptr<BlockDevice> file) {
            counting = std::make_shared<FaultyDevice>(file, FaultyDevice::Fault::CutOff, 0xFFFFFFFFu);
            return counting;
        });
        EXPECT_EQ(run(command), 0) << last_output();
        lv::lvpc::set_image_device_wrap({});
        return counting ? counting->writes() : 0;
    }

    // Runs `command` on a fresh copy of `image_bytes` with every write from the n-th on lost.
    void cut(const std::vector<uint8_t>& image_bytes, const std::string& command, uint32_t n) {
        put(image_bytes);
        lv::lvpc::set_image_device_wrap([n](std::shared_ptr<BlockDevice> file) {
            return std::make_shared<FaultyDevice>(file, FaultyDevice::Fault::CutOff, n);
        });
        (void)run(command);
        lv::lvpc::set_image_device_wrap({});
    }

    // What fsck.fat may find on a cut image: clusters taken for a file whose entry was not
    // written (lost), a chain past its file's size (when `overlong`), FAT copies that differ
    // when the cut fell between them. Nothing else.
    // Returns what fsck.fat said.
    std::string expect_at_worst_lost_clusters(bool overlong) {
        std::string report;
        if (fsck_clean(image, &report))
            return report;
        std::istringstream lines(report);
        for (std::string line; std::getline(lines, line);) {
            bool allowed = line.empty() || line.rfind("fsck.fat ", 0) == 0 ||
                           line.find("FATs differ but appear to be intact") == 0 ||
                           line.find("  Using first FAT") == 0 || line.find("unused clusters") != std::string::npos ||
                           line.find("Reclaimed") != std::string::npos || line.find("files, ") != std::string::npos ||
                           line.find("Leaving filesystem unchanged") == 0 ||
                           (overlong && (line.find(", cluster chain length is > ") != std::string::npos ||
                                         line.find("  Truncating file to ") == 0 || line.rfind("/", 0) == 0));
            EXPECT_TRUE(allowed) << line << "\n" << report;
        }
        return report;
    }

    // `diskinfo check --repair` leaves a clean store with all of `before`; `added`, the entry
    // being made, is there with its text or not at all.
    void expect_store_repaired(const Entries& before, const Entries& added) {
        EXPECT_EQ(run("diskinfo check -i IMG --repair"), 0) << last_output();
        auto device = ImageFileDevice::open(image);
        ASSERT_TRUE(device);
        Pc pc;
        pc.add_fixed_disk('C', *device);
        ScopedPc use(pc);
        HFILE h = LVOPENINFOFILE('C', OF_READ);
        ASSERT_NE(h, HFILE_ERROR);
        {
            lv::infostore::DosBlockFile file(h);
            lv::infostore::CheckReport report = lv::infostore::check_store(file);
            EXPECT_TRUE(report.clean()) << (report.findings.empty() ? "" : report.findings[0].message);
        }
        lv::infostore::close_dos_handle(h);
        auto text_of = [](const std::pair<std::string, std::string>& key) -> std::optional<std::string> {
            std::array<BYTE, 128> record{};
            WORD mode = key.second.empty() ? INFO_MODE_FOLDER : INFO_MODE_FILE;
            if (!LVSEARCHNODE(mode, key.first.c_str(), key.second.empty() ? nullptr : key.second.c_str(), record.data(),
                              0))
                return std::nullopt;
            return std::string(reinterpret_cast<const char*>(record.data()));
        };
        for (const auto& [key, text] : before)
            EXPECT_EQ(text_of(key), text) << key.first << " " << key.second;
        for (const auto& [key, text] : added) {
            auto got = text_of(key);
            EXPECT_TRUE(!got || *got == text) << key.first << " " << key.second << ": " << *got;
        }
    }

    // The files of the root and of DOCS, with their sizes.
    std::map<std::string, uint32_t> files_on_image() {
        std::map<std::string, uint32_t> files;
        std::string error;
        auto drive = lv::lvpc::ImageDrive::open(image.string(), lv::lvpc::ImageDrive::Mode::ReadOnly, error);
        EXPECT_TRUE(drive) << error;
        for (const char* folder : {"", "DOCS/"})
            for (const auto& f : lv::lvpc::dos_find_all(std::string("C:\\") + (*folder ? "DOCS\\" : "") + "*.*", 0x06))
                files[std::string(folder) + f.name] = f.size;
        return files;
    }

    // Every file of the root and of DOCS is overwritten (one copy -o a folder), then deleted
    // (one del *.* a folder).
    void expect_every_file_overwritten_and_deleted() {
        const auto files = files_on_image();
        EXPECT_GE(files.size(), 3u);
        fs::path over = dir / "over";
        fs::remove_all(over);
        std::map<std::string, std::string> sources;
        for (const auto& [path, size] : files) {
            std::string folder = path.find('/') == std::string::npos ? "::/" : "::/DOCS";
            std::string name = path.substr(path.find('/') + 1);
            fs::create_directories(over / folder.substr(3));
            std::ofstream(over / folder.substr(3) / name) << "over";
            sources[folder] += " " + (over / folder.substr(3) / name).string();
        }
        for (const auto& [folder, list] : sources)
            EXPECT_EQ(run("copy -i IMG -o" + list + " " + folder), 0) << last_output();
        for (const auto& [path, size] : files_on_image())
            EXPECT_EQ(size, 4u) << path << " was not overwritten";
        for (const char* pattern : {"::/*.*", "::/DOCS/*.*"})
            EXPECT_EQ(run(std::string("del -i IMG ") + pattern), 0) << last_output();
        EXPECT_TRUE(files_on_image().empty());
        expect_at_worst_lost_clusters(false);
    }
};

TEST_F(CutCommands, CopyStoppedAfterAnyWriteLeavesLostClustersAtWorst) {
    Entries entries;
    const std::vector<uint8_t> base = pristine(entries, false);
    // Three files, one of them of 11 clusters.
    std::ofstream(dir / "a.txt") << "alpha";
    std::string big(5500, '\0');
    for (size_t i = 0; i < big.size(); ++i)
        big[i] = static_cast<char>('A' + i % 26);
    std::ofstream(dir / "big.bin") << big;
    std::ofstream(dir / "c.txt") << std::string(600, 'c');
    const std::string command = "copy -i IMG " + (dir / "a.txt").string() + " " + (dir / "big.bin").string() + " " +
                                (dir / "c.txt").string() + " ::/DOCS";
    const uint32_t total = writes_of(base, command);
    ASSERT_GT(total, 12u);
    size_t lost = 0;  // cuts after which fsck.fat found lost clusters
    for (uint32_t n = 1; n <= total; ++n) {
        SCOPED_TRACE("stopped before write " + std::to_string(n) + " of " + std::to_string(total));
        cut(base, command, n);
        lost += expect_at_worst_lost_clusters(false).find("unused clusters") != std::string::npos;
        expect_store_repaired(entries, {});
        expect_every_file_overwritten_and_deleted();
        if (HasFailure())
            break;
    }
    EXPECT_GT(lost, 0u) << "some cut leaves clusters taken for a file whose entry was not written";
    std::printf("%u writes, %zu cuts left lost clusters\n", total, lost);
}

TEST_F(CutCommands, DiskinfoSetStoppedAfterAnyWriteLeavesAStoreThatRepairMends) {
    Entries entries;
    const std::vector<uint8_t> base = pristine(entries, true);
    const std::string command = "diskinfo set -i IMG ::/DOCS/NEW.TXT added";
    const uint32_t total = writes_of(base, command);
    // The change grows the store by a cluster.
    auto store_size = [](std::shared_ptr<BlockDevice> device) {
        auto volume = mount_fat(device);
        auto entry = volume ? (*volume)->stat({"DISKINFO.LV"}) : Result<DirEntryInfo>(Error(DosError::NotReady));
        return entry ? entry->size : 0u;
    };
    const uint32_t before = store_size(std::make_shared<MemoryDevice>(base));
    const uint32_t after = store_size(*ImageFileDevice::open(image));
    ASSERT_GT((after + 511) / 512, (before + 511) / 512) << before << " -> " << after;
    ASSERT_GT(total, 4u);
    size_t overlong = 0;  // cuts after which fsck.fat found the store's chain past its size
    for (uint32_t n = 1; n <= total; ++n) {
        SCOPED_TRACE("stopped before write " + std::to_string(n) + " of " + std::to_string(total));
        cut(base, command, n);
        overlong += expect_at_worst_lost_clusters(true).find("cluster chain length is >") != std::string::npos;
        expect_store_repaired(entries, {{{"C:\\DOCS", "NEW.TXT"}, "added"}});
        expect_every_file_overwritten_and_deleted();
        if (HasFailure())
            break;
    }
    EXPECT_GT(overlong, 0u) << "some cut leaves the store's chain running past its size";
    std::printf("%u writes, %zu cuts left an over-long chain\n", total, overlong);
}

}  // namespace
}  // namespace lv::dos::test
