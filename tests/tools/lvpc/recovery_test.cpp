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

namespace lv::dos::test {
namespace {

using lv::test::TinyDisk;

void set_info(const char* folder, const char* name, const std::string& text) {
    std::array<BYTE, 128> record{};
    std::copy(text.begin(), text.end(), record.begin());
    ASSERT_EQ(LVUPDATEEXTENDEDINFO(name ? INFO_MODE_FILE : INFO_MODE_FOLDER, folder, name, record.data()), 1)
        << folder << " " << name;
}

uint16_t last_cluster_of(const TinyDisk& disk, const std::string& path) {
    uint16_t c = disk.first_cluster(path);
    for (int guard = 0; guard < 4000 && disk.fat_entry(c) < 0x0FF8; ++guard)
        c = disk.fat_entry(c);
    return c;
}

// A diskette with files and a store, as lvpc made them.
TinyDisk disk_with_store() {
    TinyDisk disk = TinyDisk::floppy(1440);
    disk.with_file("DOCS\\A.TXT", std::string(3000, 'a')).with_file("README.TXT", std::string(1500, 'r'));
    Pc pc;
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
    disk.with_fat_entry(last_cluster_of(disk, "DISKINFO.LV"), spare).with_fat_entry(spare, 0x0FFF);
    disk.with_fat_entry(last_cluster_of(disk, "DOCS\\A.TXT"), spare + 10);
    disk.with_fat_entry(last_cluster_of(disk, "README.TXT"), spare + 20).with_fat_entry(spare + 20, 0x0FFF);
    disk.save(image);
    std::string report;
    ASSERT_FALSE(fsck_clean(image, &report));
    ASSERT_NE(report.find("/DISKINFO.LV\n  File size is"), std::string::npos) << report;

    std::ofstream(dir / "new.txt") << "new";
    run_steps({
        {"type IMG ::/README.TXT", 0, "rrrr"},
        {"diskinfo get IMG ::/DOCS/A.TXT", 0, "alpha"},
        {"diskinfo check IMG", 0, "clean"},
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

}  // namespace
}  // namespace lv::dos::test
