// Writes cut off at every point of a workout: what was on the disk before survives, no two
// files ever share a cluster, and the volume still mounts.
#include "tests/platform/dos/dos_calls.h"
#include "tests/platform/dos/outside_tools.h"
#include "tests/support/tiny_disk.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <vector>

namespace lv::dos::test {
namespace {

using lv::test::TinyDisk;

void workout() {
    dos_path_call(DOS_MAKE_DIR, "C:\\NEW");
    dos_write_file("C:\\NEW\\A.TXT", std::string(3000, 'a'));
    Answer h = dos_open("C:\\OLD.TXT", 2);
    if (h.ok()) {
        dos_seek(h.ax, 2, 0);
        dos_write(h.ax, std::string(2500, 'g'));
        dos_close(h.ax);
    }
    dos_rename("C:\\NEW\\A.TXT", "C:\\B.TXT");
    dos_path_call(DOS_DELETE, "C:\\DOOMED.TXT");
    dos_path_call(DOS_REMOVE_DIR, "C:\\NEW");
}

TEST(FatFaults, CutOffAtEveryWriteKeepsTheVolumeSound) {
    TinyDisk pristine = TinyDisk::floppy(360);
    pristine.with_file("KEEP.TXT", std::string(5000, 'k')).with_file("OLD.TXT", "old").with_file("DOOMED.TXT", "d");
    auto dir = lv::test::scratch_dir("fat_faults");
    bool completed = false;
    for (uint32_t n = 1; n < 500 && !completed; ++n) {
        SCOPED_TRACE(n);
        auto copy = std::make_shared<MemoryDevice>(pristine.bytes());
        auto faulty = std::make_shared<FaultyDevice>(copy, FaultyDevice::Fault::CutOff, n);
        {
            Pc pc;
            pc.add_fixed_disk('C', faulty);
            ScopedPc use(pc);
            workout();
        }
        completed = !faulty->fault_hit();
        Pc after;
        after.add_fixed_disk('C', copy);
        ScopedPc use(after);
        EXPECT_EQ(dos_read_file("C:\\KEEP.TXT"), std::string(5000, 'k'));
        auto old = dos_read_file("C:\\OLD.TXT");
        ASSERT_TRUE(old);
        EXPECT_EQ(old->substr(0, 3), "old");
        for (const auto& name : dos_list("C:\\*.*", 0))
            EXPECT_TRUE(dos_read_file(("C:\\" + name).c_str())) << name << " cannot be read";
        auto image = dir / "cut.img";
        {
            std::ofstream out(image, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(copy->bytes().data()),
                      static_cast<std::streamsize>(copy->bytes().size()));
        }
        std::string report;
        fsck_clean(image, &report);
        // A move writes the new entry before it deletes the old one, so a cut in between
        // leaves the one file under both names; no other pair may ever share clusters.
        bool moved_pair = report.find("/B.TXT  and\n/NEW/A.TXT\n  share clusters.") != std::string::npos;
        size_t shares = 0;
        for (size_t at = report.find("share clusters"); at != std::string::npos;
             at = report.find("share clusters", at + 1))
            ++shares;
        EXPECT_EQ(shares, moved_pair ? 1u : 0u) << report;
        EXPECT_EQ(report.find("KEEP.TXT"), std::string::npos) << report;
        if (completed) {
            EXPECT_TRUE(fsck_clean(image, &report)) << report;
        }
    }
    EXPECT_TRUE(completed) << "the workout finished without a fault at some n";
}

// A tree of 100 files in three folders, the first of which outgrows its first cluster.
struct TreeFile {
    std::string path;
    std::string bytes;
};

std::vector<TreeFile> tree_files() {
    std::vector<TreeFile> files;
    const std::pair<const char*, int> folders[] = {{"C:\\T\\A", 40}, {"C:\\T\\B", 30}, {"C:\\T\\C", 30}};
    for (const auto& [folder, count] : folders)
        for (int i = 0; i < count; ++i) {
            std::string name = std::string(folder) + "\\F" + std::to_string(i) + ".DAT";
            // 1 to 3 clusters, each file's bytes its own.
            size_t size = 700 + static_cast<size_t>(i % 5) * 500;
            std::string bytes(size, '\0');
            for (size_t b = 0; b < size; ++b)
                bytes[b] = static_cast<char>('A' + (b + static_cast<size_t>(i) * 7 + name.size()) % 26);
            files.push_back({name, bytes});
        }
    return files;
}

void copy_tree(const std::vector<TreeFile>& files) {
    for (const char* folder : {"C:\\T", "C:\\T\\A", "C:\\T\\B", "C:\\T\\C"})
        dos_path_call(DOS_MAKE_DIR, folder);
    for (const TreeFile& f : files)
        dos_write_file(f.path.c_str(), f.bytes);
}

TEST(FatFaults, TreeCopyCutAfterAnyWriteLeavesLostClustersAtWorst) {
    TinyDisk pristine = TinyDisk::floppy(720);
    pristine.with_file("KEEP.TXT", std::string(3000, 'k'));
    const auto files = tree_files();
    // How many sector writes the whole copy makes.
    uint32_t total = 0;
    {
        auto copy = std::make_shared<MemoryDevice>(pristine.bytes());
        auto counting = std::make_shared<FaultyDevice>(copy, FaultyDevice::Fault::CutOff, 0xFFFFFFFFu);
        Pc pc;
        pc.add_fixed_disk('C', counting);
        ScopedPc use(pc);
        copy_tree(files);
        total = counting->writes();
    }
    ASSERT_GT(total, 300u);
    // Every write of the folders and the first files (each kind of write, in each order), then
    // a sample through the rest that still lands on every residue of a file's writes, and the last.
    std::vector<uint32_t> cuts;
    for (uint32_t n = 1; n <= total; n += n <= 60 ? 1 : 7)
        cuts.push_back(n);
    cuts.push_back(total);
    auto dir = lv::test::scratch_dir("fat_tree_cut");
    for (uint32_t n : cuts) {
        SCOPED_TRACE("cut at write " + std::to_string(n) + " of " + std::to_string(total));
        auto copy = std::make_shared<MemoryDevice>(pristine.bytes());
        auto faulty = std::make_shared<FaultyDevice>(copy, FaultyDevice::Fault::CutOff, n);
        {
            Pc pc;
            pc.add_fixed_disk('C', faulty);
            ScopedPc use(pc);
            copy_tree(files);
        }
        auto image = dir / "cut.img";
        {
            std::ofstream out(image, std::ios::binary | std::ios::trunc);
            out.write(reinterpret_cast<const char*>(copy->bytes().data()),
                      static_cast<std::streamsize>(copy->bytes().size()));
        }
        std::string report;
        if (!fsck_clean(image, &report)) {
            // Clusters taken for a file whose entry was not yet written, and copies of the FAT
            // that differ when the cut fell between them: nothing else.
            std::istringstream lines(report);
            for (std::string line; std::getline(lines, line);) {
                bool expected = line.rfind("fsck.fat ", 0) == 0 || line.find("Checking we can access") == 0 ||
                                line.find("FATs differ but appear to be intact") == 0 ||
                                line.find("  Using first FAT") == 0 ||
                                line.find("unused clusters") != std::string::npos ||
                                line.find("Reclaimed") != std::string::npos ||
                                line.find("files, ") != std::string::npos || line.find("Leaving filesystem") == 0 ||
                                line.find("Perform changes") == 0 || line.empty();
                EXPECT_TRUE(expected) << line << "\n" << report;
            }
        }
        Pc after;
        after.add_fixed_disk('C', copy);
        ScopedPc use(after);
        EXPECT_EQ(dos_read_file("C:\\KEEP.TXT"), std::string(3000, 'k'));
        // A file is there with all its bytes or not there at all: its entry is written once,
        // after its data and the FAT.
        size_t complete = 0;
        for (const TreeFile& f : files) {
            auto got = dos_read_file(f.path.c_str());
            if (!got)
                continue;
            EXPECT_EQ(*got, f.bytes) << f.path << ": " << got->size() << " bytes";
            complete += *got == f.bytes;
        }
        if (n == total) {
            EXPECT_EQ(complete, files.size() - 1) << "all but the file whose last write was cut";
        }
        if (HasFailure())
            break;
    }
}

}  // namespace
}  // namespace lv::dos::test
