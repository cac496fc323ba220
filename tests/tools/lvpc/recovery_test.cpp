// What an interrupted write leaves on an image, and lvpc recovering from it: a file whose chain
// runs on past its size can be read, deleted and overwritten, the store DISKINFO.LV in that
// state still takes changes, and a store that cannot be opened says why.
#include "infostore/info_file.h"
#include "platform/byte_io.h"
#include "platform/dos/fat_layout.h"
#include "platform/dos/pc.h"
#include "tests/support/tiny_disk.h"
#include "tests/tools/lvpc/lvpc_fixture.h"

#include <array>
#include <fstream>
#include <vector>

namespace lv::dos::test {
namespace {

using lv::test::TinyDisk;

// Builds small FAT12 disks in memory, spoils a directory entry or a cluster chain by hand, and
// saves them as disk.img for lvpc to read and mend. The notes go in through the library's own call
// with the disk attached as drive C, so the store is well formed before a test damages it. Each
// list of commands then runs in order on the one image, so a later step sees what an earlier one
// changed.
void set_info(const char* folder, const char* name, const std::string& text) {
    std::array<BYTE, 128> record{};
    // The text may be at most 128 bytes, because the copy does not look at the end of the array;
    // what it does not fill stays zero.
    std::copy(text.begin(), text.end(), record.begin());
    ASSERT_EQ(LVUPDATEEXTENDEDINFO(name ? INFO_MODE_FILE : INFO_MODE_FOLDER, folder, name, record.data()), 1)
        << folder << " " << name;
}

// Follows the FAT from the file's first cluster until an entry of 0x0FF8 or more, the FAT12 end
// marks, so the last element is the cluster whose entry ends the chain. The cap of 4000 stops the
// walk if the entries form a loop.
std::vector<uint16_t> chain_of(const TinyDisk& disk, const std::string& path) {
    std::vector<uint16_t> chain{disk.first_cluster(path)};
    while (chain.size() < 4000 && disk.fat_entry(chain.back()) < 0x0FF8)
        chain.push_back(disk.fat_entry(chain.back()));
    return chain;
}

uint16_t last_cluster_of(const TinyDisk& disk, const std::string& path) { return chain_of(disk, path).back(); }

// A diskette with files and a store, as lvpc made them.
TinyDisk disk_with_store() {
    TinyDisk disk = TinyDisk::floppy(1440);
    disk.with_file("DOCS\\A.TXT", std::string(3000, 'a')).with_file("README.TXT", std::string(1500, 'r'));
    Pc pc;
    // Drive C is the TinyDisk itself, so notes stored under C: paths end up in the bytes that are
    // returned.
    pc.add_fixed_disk('C', disk.device());
    ScopedPc use(pc);
    set_info("C:\\DOCS", "A.TXT", "alpha");
    set_info("C:", "README.TXT", "read me");
    set_info("C:\\DOCS", nullptr, "the documents");
    return disk;
}

// An lvpc command line (IMG stands for -i and the image), its exit status and words of its output.
struct Step {
    const char* args;
    int rc;
    const char* words;
};

class Recovery : public Lvpc {
protected:
    void run_steps(std::initializer_list<Step> steps) {
        for (const Step& s : steps) {
            SCOPED_TRACE(s.args);
            std::string args = s.args;
            // Each step must contain IMG: without it find gives npos and replace throws. Only the
            // first IMG is replaced.
            args.replace(args.find("IMG"), 3, img());
            Outcome r = lvpc(args);
            EXPECT_EQ(r.rc, s.rc) << r.out;
            EXPECT_NE(r.out.find(s.words), std::string::npos) << r.out;
            EXPECT_EQ(r.out.find("has no"), std::string::npos) << r.out;
        }
    }
};

TEST_F(Recovery, FilesWhoseChainRunsPastTheSizeAreReadDeletedAndOverwritten) {
    TinyDisk disk = disk_with_store();
    // Clusters linked past the size of the store, of A.TXT (into a free cluster) and of README.TXT.
    const uint16_t spare = 2000;
    ASSERT_EQ(disk.fat_entry(spare), 0);
    // The store's old last cluster now leads to 2000, which ends the chain. README.TXT gets the
    // same with 2020, but A.TXT is led to 2010 with no end mark set there. The sizes in the
    // directory stay as they were.
    disk.with_fat_entry(last_cluster_of(disk, "DISKINFO.LV"), spare).with_fat_entry(spare, 0x0FFF);
    disk.with_fat_entry(last_cluster_of(disk, "DOCS\\A.TXT"), spare + 10);
    disk.with_fat_entry(last_cluster_of(disk, "README.TXT"), spare + 20).with_fat_entry(spare + 20, 0x0FFF);
    disk.save(image);
    std::string report;
    ASSERT_FALSE(fsck_clean(image, &report));
    ASSERT_NE(report.find("/DISKINFO.LV\n  File size is"), std::string::npos) << report;

    std::ofstream(dir / "new.txt") << "new";
    // The order matters: reading, checking and setting a note all meet the store while its chain
    // is still too long, and only then does --repair run. The copy and the deletion then deal with
    // the two files, after which fsck must find nothing left over.
    run_steps({
        {"type IMG ::/README.TXT", 0, "rrrr"},
        {"diskinfo get IMG ::/DOCS/A.TXT", 0, "alpha"},
        {"diskinfo check IMG", 3, "clusters run on past its size of"},
        {"diskinfo set IMG ::/README.TXT changed", 0, ""},
        {"diskinfo get IMG ::/README.TXT", 0, "changed"},
        {"diskinfo check IMG --repair", 0, "clean"},
        {"copy -o IMG new.txt ::/DOCS/A.TXT", 0, ""},
        {"del IMG ::/README.TXT", 0, ""},
    });
    EXPECT_TRUE(fsck_clean(image, &report)) << report;
    EXPECT_EQ(mcopy_out(image, "/DOCS/A.TXT"), "new");
}

TEST_F(Recovery, AStoreThatDoesNotOpenSaysWhy) {
    TinyDisk disk = disk_with_store();
    // Read-only still lets the store be opened for reading, so get and a plain check succeed,
    // while repair, set and del need to write and must report the refusal.
    ByteWriter(disk.bytes()).u8(disk.entry_offset("DISKINFO.LV") + fat::DIR_ATTRIBUTES, ATTR_READ_ONLY | ATTR_ARCHIVE);
    disk.save(image);
    run_steps({
        {"diskinfo get IMG ::/DOCS/A.TXT", 0, "alpha"},
        {"diskinfo check IMG", 0, "clean"},
        {"diskinfo check IMG --repair", 1, "\\DISKINFO.LV cannot be opened: access denied"},
        {"diskinfo set IMG ::/README.TXT x", 1, "README.TXT: \\DISKINFO.LV cannot be opened: access denied"},
        {"diskinfo del IMG ::/DOCS/A.TXT", 1, "A.TXT: \\DISKINFO.LV cannot be opened: access denied"},
    });
}

TEST_F(Recovery, AStoreWhoseSizeDisagreesWithItsClustersIsNamedAndMended) {
    struct Case {
        const char* what;
        int64_t size;  // the store's size in its entry; -1 keeps it
        bool extra_cluster;
        int check_rc;
        const char* words;
    };
    const Case cases[] = {
        {"a size past the clusters", 1000000, false, 1, "damage: the directory gives \\DISKINFO.LV 1000000 bytes"},
        {"a size of 0", 0, false, 1, "damage: the directory gives \\DISKINFO.LV 0 bytes"},
        {"a size of 100", 100, false, 1, "damage: the directory gives \\DISKINFO.LV 100 bytes"},
        {"a size of 513", 513, false, 1, "damage: the directory gives \\DISKINFO.LV 513 bytes"},
        {"a cluster past the size", -1, true, 3, "clusters run on past its size"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TinyDisk disk = disk_with_store();
        // Four more notes make the store larger than 1024 bytes, at least three clusters. Every
        // smaller size in the table then disagrees with the chain: even 513 bytes account for only
        // two clusters of 512.
        for (const char* name : {"B.TXT", "C.TXT", "D.TXT", "E.TXT"})
            disk.with_file(std::string("DOCS\\") + name, name);
        {
            // The inner block detaches the disk before its directory entry and FAT are edited
            // directly.
            Pc pc;
            pc.add_fixed_disk('C', disk.device());
            ScopedPc use(pc);
            for (const char* name : {"B.TXT", "C.TXT", "D.TXT", "E.TXT"})
                set_info("C:\\DOCS", name, std::string("note ") + name);
        }
        const size_t entry = disk.entry_offset("DISKINFO.LV");
        ASSERT_GE(chain_of(disk, "DISKINFO.LV").size(), 3u);
        ASSERT_GT(ByteReader(disk.bytes()).u32le(entry + fat::DIR_SIZE), 1024u);
        if (c.size >= 0)
            ByteWriter(disk.bytes()).u32le(entry + fat::DIR_SIZE, static_cast<uint32_t>(c.size));
        // Here the size stays right and one cluster too many is linked on; check reports this with
        // status 3, not the 1 it gives for a wrong size.
        if (c.extra_cluster)
            disk.with_fat_entry(last_cluster_of(disk, "DISKINFO.LV"), 2000).with_fat_entry(2000, 0x0FFF);
        disk.save(image);
        // A clean check alone would not show that the notes survived, so some are read back after
        // the repair. The 7 entries are the three from disk_with_store and the four added here;
        // the 2 folder records are the root and DOCS.
        run_steps({
            {"diskinfo check IMG", c.check_rc, c.words},
            {"diskinfo check IMG --repair", 0, "repaired: \\DISKINFO.LV now has"},
            {"diskinfo check IMG", 0, "2 folder record(s), 7 entries, clean"},
            {"diskinfo get IMG ::/DOCS/E.TXT", 0, "note E.TXT"},
            {"diskinfo get IMG ::/README.TXT", 0, "read me"},
            {"diskinfo get IMG ::/DOCS", 0, "the documents"},
        });
        std::string report;
        EXPECT_TRUE(fsck_clean(image, &report)) << report;
        // Stopping here keeps the failing case's disk.img from being overwritten by the next one.
        if (HasFailure())
            break;
    }
}

}  // namespace
}  // namespace lv::dos::test
