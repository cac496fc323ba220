// Clusters that a file's chain links on past its size, as an interrupted write leaves them:
// read as DOS and mtools read the file (the size decides), freed when the file is deleted,
// rewritten, cut or extended, and never another file's clusters.
#include "platform/byte_io.h"
#include "platform/dos/fat_layout.h"
#include "tests/platform/dos/dos_calls.h"
#include "tests/platform/dos/outside_tools.h"
#include "tests/support/tiny_disk.h"

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace lv::dos::test {
namespace {

using lv::test::TinyDisk;

// A.TXT has three clusters of 1,024 bytes (2,500 bytes); OTHER.TXT lies behind it.
const std::string A_BYTES = [] {
    std::string s(2500, '\0');
    for (size_t i = 0; i < s.size(); ++i)
        s[i] = static_cast<char>('a' + i % 26);
    return s;
}();
const std::string OTHER_BYTES(3000, 'o');

struct Damage {
    const char* what;
    uint32_t size;          // A.TXT's size in its entry after the damage
    std::string fsck_says;  // what fsck.fat -n reports about A.TXT
    // Changes the FAT: `a` is A.TXT's first cluster, `other` OTHER.TXT's, `spare` the first
    // free one.
    std::function<void(TinyDisk&, uint16_t a, uint16_t other, uint16_t spare)> damage;
    bool into_other = false;  // A.TXT's chain runs on into OTHER.TXT's first cluster
};

struct Action {
    const char* what;
    std::function<void(const TinyDisk&)> run;
    // A.TXT's bytes afterwards from the bytes it read before; none when it is gone.
    std::function<std::optional<std::string>(const std::string&)> a_after;
    bool changes = true;
};

TEST(FatPastSize, ClustersPastTheSizeAreIgnoredWhenReadAndFreedByEveryChange) {
    constexpr uint16_t EOC = 0x0FFF;
    const Damage damages[] = {
        {"one cluster linked past the size", 2500, "cluster chain length is >",
         [](TinyDisk& d, uint16_t a, uint16_t, uint16_t spare) {
             d.with_fat_entry(a + 2, spare).with_fat_entry(spare, EOC);
         }},
        {"three clusters past the size", 2500, "cluster chain length is >",
         [](TinyDisk& d, uint16_t a, uint16_t, uint16_t spare) {
             d.with_fat_entry(a + 2, spare).with_chain(spare, {uint16_t(spare + 1), uint16_t(spare + 2), EOC});
         }},
        {"the last cluster links to a free one", 2500, "free cluster",
         [](TinyDisk& d, uint16_t a, uint16_t, uint16_t spare) { d.with_fat_entry(a + 2, spare); }},
        {"a cluster past the size, then a free one", 2500, "cluster chain length is >",
         [](TinyDisk& d, uint16_t a, uint16_t, uint16_t spare) {
             d.with_fat_entry(a + 2, spare).with_fat_entry(spare, uint16_t(spare + 1));
         }},
        {"a size cut to one cluster", 1000, "cluster chain length is >",
         [](TinyDisk&, uint16_t, uint16_t, uint16_t) {}},
        {"a size of 0 with the chain kept", 0, "cluster chain length is >",
         [](TinyDisk&, uint16_t, uint16_t, uint16_t) {}},
        {"past the size into another file", 2500, "cluster chain length is >",
         [](TinyDisk& d, uint16_t a, uint16_t other, uint16_t) { d.with_fat_entry(a + 2, other); }, true},
    };
    const Action actions[] = {
        {"only read", [](const TinyDisk&) {}, [](const std::string& was) { return std::optional(was); }, false},
        {"deleted", [](const TinyDisk&) { ASSERT_TRUE(dos_path_call(DOS_DELETE, "C:\\DOCS\\A.TXT").ok()); },
         [](const std::string&) { return std::optional<std::string>(); }},
        {"rewritten", [](const TinyDisk&) { ASSERT_TRUE(dos_write_file("C:\\DOCS\\A.TXT", "new")); },
         [](const std::string&) { return std::optional<std::string>("new"); }},
        {"cut to 10 bytes",
         [](const TinyDisk&) {
             Answer h = dos_open("C:\\DOCS\\A.TXT", 2);
             ASSERT_TRUE(h.ok());
             ASSERT_TRUE(dos_seek(h.ax, 0, 10).ok());
             ASSERT_TRUE(dos_write(h.ax, "").ok());
             ASSERT_TRUE(dos_close(h.ax).ok());
         },
         // An empty file grows with zeros, never with what its old tail held.
         [](const std::string& was) {
             return std::optional(was.size() >= 10 ? was.substr(0, 10) : was + std::string(10 - was.size(), '\0'));
         }},
        {"extended",
         [](const TinyDisk&) {
             Answer h = dos_open("C:\\DOCS\\A.TXT", 2);
             ASSERT_TRUE(h.ok());
             ASSERT_TRUE(dos_seek(h.ax, 2, 0).ok());
             ASSERT_EQ(dos_write(h.ax, std::string(3000, 'x')).ax, 3000);
             ASSERT_TRUE(dos_close(h.ax).ok());
         },
         [](const std::string& was) { return std::optional(was + std::string(3000, 'x')); }},
        {"deleted after a new file was written",
         [](const TinyDisk& disk) {
             // The new file's clusters are not ones that A.TXT's chain links to.
             ASSERT_TRUE(dos_write_file("C:\\NEW.TXT", std::string(2000, 'n')));
             {
                 Pc fresh;
                 fresh.add_fixed_disk('C', disk.device());
                 ScopedPc use(fresh);
                 ASSERT_EQ(dos_read_file("C:\\NEW.TXT"), std::string(2000, 'n'));
             }
             ASSERT_TRUE(dos_path_call(DOS_DELETE, "C:\\DOCS\\A.TXT").ok());
             ASSERT_EQ(dos_read_file("C:\\NEW.TXT"), std::string(2000, 'n'));
         },
         [](const std::string&) { return std::optional<std::string>(); }},
    };
    auto dir = lv::test::scratch_dir("fat_past_size");
    for (const Damage& d : damages) {
        const std::string a_read = A_BYTES.substr(0, d.size);
        for (const Action& action : actions) {
            SCOPED_TRACE(std::string(d.what) + ", " + action.what);
            TinyDisk disk = TinyDisk::floppy(360);
            disk.with_file("KEEP.TXT", "keep")
                .with_file("DOCS\\A.TXT", A_BYTES)
                .with_file("DOCS\\OTHER.TXT", OTHER_BYTES);
            const uint16_t a = disk.first_cluster("DOCS\\A.TXT"), other = disk.first_cluster("DOCS\\OTHER.TXT");
            ASSERT_EQ(disk.fat_entry(a + 1), a + 2);
            ASSERT_EQ(disk.fat_entry(a + 2), EOC);
            const uint16_t spare = other + 3;  // the first free cluster, the next one taken
            ASSERT_EQ(disk.fat_entry(spare), 0);
            d.damage(disk, a, other, spare);
            ByteWriter(disk.bytes()).u32le(disk.entry_offset("DOCS\\A.TXT") + fat::DIR_SIZE, d.size);
            auto image = dir / "damaged.img";
            disk.save(image);
            std::string report;
            EXPECT_FALSE(fsck_clean(image, &report));
            EXPECT_NE(report.find(d.fsck_says), std::string::npos) << report;
            const std::string by_mtools = mcopy_out(image, "/DOCS/A.TXT");
            EXPECT_TRUE(by_mtools == a_read) << "mtools reads the size's bytes: " << by_mtools.substr(0, 80);

            Pc pc;
            pc.add_fixed_disk('C', disk.device());
            ScopedPc use(pc);
            EXPECT_EQ(dos_read_file("C:\\DOCS\\A.TXT"), a_read);
            if (d.into_other) {
                // Linked from A.TXT's tail, OTHER.TXT's clusters may be A.TXT's as well as far
                // as its own chain can tell: refused until A.TXT changes and lets go of them.
                Answer h = dos_open("C:\\DOCS\\OTHER.TXT", 0);
                EXPECT_TRUE(h.carry);
                EXPECT_EQ(h.ax, 31);
            }
            const std::vector<uint8_t> before = disk.bytes();
            action.run(disk);
            const std::optional<std::string> expected = action.a_after(a_read);
            EXPECT_EQ(dos_read_file("C:\\DOCS\\A.TXT"), expected);
            EXPECT_EQ(dos_read_file("C:\\KEEP.TXT"), "keep");
            if (!action.changes) {
                EXPECT_TRUE(disk.bytes() == before) << "reading changes nothing";
                continue;
            }
            EXPECT_EQ(dos_read_file("C:\\DOCS\\OTHER.TXT"), OTHER_BYTES);
            disk.save(image);
            // Every change leaves the volume as fsck.fat wants it, and mtools agrees on the bytes.
            EXPECT_TRUE(fsck_clean(image, &report)) << report;
            EXPECT_EQ(mcopy_out(image, "/DOCS/OTHER.TXT"), OTHER_BYTES);
            if (expected) {
                EXPECT_EQ(mcopy_out(image, "/DOCS/A.TXT"), *expected);
            }
            if (HasFailure())
                return;
        }
    }
}

}  // namespace
}  // namespace lv::dos::test
