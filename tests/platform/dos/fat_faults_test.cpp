// Writes cut off at every point of a workout: what was on the disk before survives, no two
// files ever share a cluster, and the volume still mounts.
#include "tests/platform/dos/dos_calls.h"
#include "tests/platform/dos/outside_tools.h"
#include "tests/support/tiny_disk.h"

#include <gtest/gtest.h>

#include <fstream>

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
            out.write(reinterpret_cast<const char*>(copy->bytes().data()), static_cast<std::streamsize>(copy->bytes().size()));
        }
        std::string report;
        fsck_clean(image, &report);
        // A move writes the new entry before it deletes the old one, so a cut in between
        // leaves the one file under both names; no other pair may ever share clusters.
        bool moved_pair = report.find("/B.TXT  and\n/NEW/A.TXT\n  share clusters.") != std::string::npos;
        size_t shares = 0;
        for (size_t at = report.find("share clusters"); at != std::string::npos; at = report.find("share clusters", at + 1))
            ++shares;
        EXPECT_EQ(shares, moved_pair ? 1u : 0u) << report;
        EXPECT_EQ(report.find("KEEP.TXT"), std::string::npos) << report;
        if (completed) {
            EXPECT_TRUE(fsck_clean(image, &report)) << report;
        }
    }
    EXPECT_TRUE(completed) << "the workout finished without a fault at some n";
}

}  // namespace
}  // namespace lv::dos::test
