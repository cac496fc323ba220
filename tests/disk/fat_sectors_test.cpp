/*
 * Tests the routines that read FAT structures sector by sector: following cluster links, finding
 * entries by path, and stamping a folder's date on the disk. Hand-made volumes give control over
 * single links and damaged layouts, while images from mkfs.fat and mtools, as FAT12 and FAT16, are
 * checked by outside tools. A caller takes the layout from the boot sector, as Geometry does, and
 * passes it on with a sector buffer. Zero serves as the answer for nothing found and for layouts
 * that cannot be right. After direct writes, DOS has to be made to read the disk again.
 */
#include "disk/fat_sectors.h"

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "disk/dos_primitives.h"
#include "disk/drives.h"
#include "platform/byte_io.h"
#include "platform/kernel/local_heap.h"
#include "platform/user/message_box.h"
#include "tests/disk/disk_fixture.h"

namespace lv::test {
namespace {

namespace fat = lv::dos::fat;

constexpr WORD C = 2;  // drive C:, zero-based

std::vector<uint8_t> read_sector(WORD drive, WORD sector) {
    std::vector<uint8_t> buffer(FAT_SECTOR_BUFFER_SIZE);
    // ASSERT cannot be used in a function that returns a value, so a failed read is recorded and
    // the buffer is returned all the same.
    EXPECT_EQ(LVABSDISKREADWRITE(0, sector, drive, buffer.data()), 0) << "sector " << sector;
    return buffer;
}

std::string entry_name(const std::vector<uint8_t>& sector, WORD offset) {
    // A stored name is 8 characters and a 3-character extension, padded with blanks, without a dot
    // or a terminator: C.TXT is "C       TXT".
    return std::string(reinterpret_cast<const char*>(sector.data() + offset), 11);
}

// Loads a whole image, so that a comparison before and after shows that not one byte of the disk
// has changed.
std::vector<uint8_t> file_bytes(const std::filesystem::path& path) {
    std::vector<uint8_t> bytes(std::filesystem::file_size(path));
    std::ifstream in(path, std::ios::binary);
    in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return bytes;
}

// The numbers a caller of the exported routines computes from drive C:'s boot sector.
struct Geometry {
    std::vector<uint8_t> params;
    WORD bytes_per_sector, sectors_per_cluster, first_root, first_data;

    static Geometry of(WORD drive) {
        std::vector<uint8_t> boot = read_sector(drive, 0);
        Geometry g;
        // The copy holds boot sector bytes 11 to 27, so an offset in it is the boot sector offset
        // less 11: sectors per cluster, at 13, is at 2 here.
        g.params.assign(boot.begin() + 11, boot.begin() + 28);
        ByteReader in(boot);
        g.bytes_per_sector = in.u16le(11);
        g.sectors_per_cluster = in.u8(13);
        // The root folder follows the reserved sectors and all FAT copies. On a 1440 KB diskette
        // that is 2 * 9 + 1 = 19.
        g.first_root = static_cast<WORD>(in.u8(16) * in.u16le(22) + in.u16le(14));
        // Each root entry takes 32 bytes, so 224 entries fill 224 * 32 / 512 = 14 sectors and the
        // data starts at 19 + 14 = 33.
        g.first_data = static_cast<WORD>(in.u16le(17) * 32 / g.bytes_per_sector + g.first_root);
        return g;
    }
    // Clusters are numbered from 2, so cluster 2 starts at first_data. A cluster below 2 has no
    // sector and must not be passed.
    WORD cluster_sector(WORD cluster) const {
        return static_cast<WORD>((cluster - 2) * sectors_per_cluster + first_data);
    }
};

// ---- FAT entries on hand-made volumes -------------------------------------------------------

class FatEntries : public DiskTest {
protected:
    // Mounts the volume as C: anew for each query, so links set since the last one are seen, and
    // uses a fresh buffer so that no earlier sector can supply the answer.
    WORD next(RawVolume& volume, WORD cluster) {
        pc.add_fixed_disk('C', volume.device());
        std::vector<uint8_t> params = volume.params();
        std::vector<uint8_t> buffer(FAT_SECTOR_BUFFER_SIZE);
        return LVGETNEXTCLUSTER(C, cluster, params.data(), buffer.data());
    }
};

TEST_F(FatEntries, WidthChangesAfter4095Clusters) {
    // The same bytes read as 12-bit and as 16-bit entries give different links, so each
    // volume answers only when the width is chosen by its cluster count.
    for (bool fat16 : {false, true}) {
        SCOPED_TRACE(fat16 ? "4096 clusters" : "4095 clusters");
        RawVolume volume({.clusters = static_cast<uint16_t>(fat16 ? 4096 : 4095), .fat16 = fat16});
        // A 12-bit entry for cluster 5 starts in byte 5 * 3 / 2 = 7, which it shares with cluster
        // 4, while a 16-bit one starts at byte 10. Read with the wrong width, the FAT16 volume
        // would give 0x560 for cluster 5 if entry 3 is zero.
        volume.set_fat(4, 0x456);
        volume.set_fat(5, 0xABC);
        volume.set_fat(6, 0x321);
        EXPECT_EQ(next(volume, 5), 0xABC);
    }
}

TEST_F(FatEntries, TwelveBitLinksAcrossSectorsEndsAndBrokenLinks) {
    RawVolume volume({.clusters = 1000});
    struct Case {
        uint16_t cluster, value, expect;
    };
    // An answer of 0 covers each way a chain can stop. The 1000 clusters are numbered 2 to 1001,
    // so 1002 is the first number outside. Entry 341 starts at byte 341 * 3 / 2 = 511, the last of
    // its sector, and needs the next sector for its other half.
    const Case cases[] = {
        {2, 3, 3},           {3, 0xFFF, 0},       {4, 0xFF8, 0},
        {5, 0xFF0, 0},                                                  // end-of-chain marks
        {340, 0x155, 0x155}, {341, 0x2AB, 0x2AB}, {342, 0x3CD, 0x3CD},  // 341 spans sectors 1 and 2
        {682, 0x123, 0x123}, {683, 0x0EF, 0x0EF},                       // 683 does too (byte 1024)
        {7, 0, 0},           {8, 1, 0},           {9, 1002, 0},
        {10, 0xFEF, 0},  // free, reserved, past the volume
    };
    // All links are set before the first is read, because neighbours share a byte and one write
    // could spoil the other's half.
    for (const Case& c : cases)
        volume.set_fat(c.cluster, c.value);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cluster);
        EXPECT_EQ(next(volume, c.cluster), c.expect);
    }
    // Entries 0 and 1 of a FAT are reserved and belong to no cluster.
    EXPECT_EQ(next(volume, 0), 0);
    EXPECT_EQ(next(volume, 1), 0);
    EXPECT_EQ(next(volume, 1002), 0) << "a cluster past the volume has no entry to read";
}

TEST_F(FatEntries, SixteenBitLinksAndEnds) {
    RawVolume volume({.clusters = 5000, .fat16 = true});
    // With 5000 clusters the highest number is 5001, so 0xFEFF and 0xFF00 lead nowhere even
    // without being end marks. Entry 300 lies at byte 600, in the second FAT sector.
    const uint16_t cases[][3] = {{2, 0xFFFF, 0}, {3, 0xFF00, 0}, {4, 0xFEFF, 0}, {5, 4999, 4999}, {300, 301, 301}};
    for (const auto& c : cases)
        volume.set_fat(c[0], c[1]);
    for (const auto& c : cases) {
        SCOPED_TRACE(c[0]);
        EXPECT_EQ(next(volume, c[0]), c[2]);
    }
}

TEST_F(FatEntries, LayoutsThatCannotBeRightReadNothing) {
    struct Edit {
        size_t offset;  // in the parameter copy
        uint16_t value;
        // Tells whether the field is two bytes wide. Writing a word into a one-byte field would
        // spoil the field after it.
        bool word;
    };
    struct Case {
        const char* name;
        std::vector<Edit> edits;
    };
    // The volume has 1000 clusters of one sector; its root folder (16 entries) is sector 7.
    const Case cases[] = {
        {"no bytes per sector", {{0, 0, true}}},
        {"sectors larger than the buffer", {{0, 4096, true}}},
        {"odd sector size", {{0, 500, true}}},
        {"no sectors per cluster", {{2, 0, false}}},
        {"no FAT", {{5, 0, false}}},
        {"FAT too small for the clusters", {{11, 1, true}}},
        {"root past the volume", {{6, 0xFFF0, true}}},
        {"no root folder", {{6, 0, true}}},
        {"one root entry", {{6, 1, true}}},
        {"root folder ending inside a sector", {{6, 17, true}}},
        {"the volume ends where its data would start", {{8, 8, true}}},
        {"128 sectors a cluster, 100 sectors, one FAT, one root entry",
         {{2, 128, false}, {8, 100, true}, {5, 1, false}, {6, 1, true}}},
    };
    // Every routine answers on the volume as it was made: a folder ANY at cluster 2, linked to 3.
    auto answers = [this](const RawVolume& volume, const std::vector<uint8_t>& params) {
        std::vector<uint8_t> buffer(FAT_SECTOR_BUFFER_SIZE);
        return std::vector<WORD>{
            LVGETNEXTCLUSTER(C, 2, params.data(), buffer.data()),
            LVFINDDIRCLUSTER(C, "ANY        ", volume.first_root_sector(), volume.first_data_sector(),
                             volume.first_data_sector(), params.data(), buffer.data()),
            LVINITIALDIRCLUST("C:\\ANY", C, volume.first_root_sector(), volume.first_data_sector(), params.data(),
                              buffer.data()),
        };
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RawVolume volume({.clusters = 1000});
        // The row that cuts the volume to 8 sectors relies on the data starting at sector 8.
        ASSERT_EQ(volume.first_data_sector(), 8);
        volume.set_fat(2, 3);
        volume.put_entry(volume.first_root_sector(), 0, "ANY", ATTR_FOLDER, 2);
        pc.add_fixed_disk('C', volume.device());
        std::vector<uint8_t> params = volume.params();
        // The unchanged layout has to answer first, with the link to 3 and the folder's cluster 2
        // twice. Otherwise the zeros below could have another cause than the edit.
        ASSERT_EQ(answers(volume, params), (std::vector<WORD>{3, 2, 2}));
        ByteWriter out(params);
        for (const Edit& e : c.edits) {
            if (e.word)
                out.u16le(e.offset, e.value);
            else
                out.u8(e.offset, static_cast<uint8_t>(e.value));
        }
        EXPECT_EQ(answers(volume, params), (std::vector<WORD>{0, 0, 0}));
    }
}

TEST_F(FatEntries, DamagedDirectoriesEndTheSearch) {
    RawVolume volume({.root_entries = 16, .clusters = 50});
    volume.put_entry(volume.first_root_sector(), 0, "LOOP", ATTR_FOLDER, 2);
    volume.put_entry(volume.first_root_sector(), 1, "README", ATTR_ARCHIVE, 0);
    // The volume has 50 clusters, so a folder at cluster 60000 lies far outside it.
    volume.put_entry(volume.first_root_sector(), 2, "OUTSIDE", ATTR_FOLDER, 60000);
    volume.set_fat(2, 3);
    volume.set_fat(3, 2);  // back to the start: the chain never ends
    // Sixteen entries of 32 bytes fill each cluster's only sector. Without an unused entry to stop
    // at, the search has to follow the chain and meet the loop.
    for (uint16_t cluster : {2, 3})
        for (unsigned i = 0; i < 16; ++i)
            volume.put_entry(volume.cluster_sector(cluster), i, "FILLER" + std::to_string(i), ATTR_ARCHIVE, 0);
    auto recording = std::make_shared<RecordingDevice>(volume.device());
    pc.add_fixed_disk('C', recording);
    std::vector<uint8_t> params = volume.params();
    std::vector<uint8_t> buffer(FAT_SECTOR_BUFFER_SIZE);

    // The call has to return at all, which a search that trusts the endless chain would not do.
    EXPECT_EQ(LVFINDDIRCLUSTER(C, "MISSING    ", volume.cluster_sector(2), volume.cluster_sector(3),
                               volume.first_data_sector(), params.data(), buffer.data()),
              0);
    // The marker shows that the offset is set to 0 when nothing is found, and not just left alone.
    WORD offset = 0xFFFF;
    EXPECT_EQ(FINDDIRENTRY("C:\\LOOP\\MISSING", &offset, buffer.data()), 0);
    EXPECT_EQ(offset, 0);
    // A missing parent is not the root: the root's README is not C:\NOPE\README.
    EXPECT_EQ(FINDDIRENTRY("C:\\NOPE\\README", &offset, buffer.data()), 0);
    EXPECT_NE(FINDDIRENTRY("C:\\README", &offset, buffer.data()), 0);
    EXPECT_EQ(FINDDIRENTRY("C:\\README\\X", &offset, buffer.data()), 0) << "a file is no folder";
    EXPECT_EQ(FINDDIRENTRY("C:\\OUTSIDE\\X", &offset, buffer.data()), 0) << "a folder past the volume";
    EXPECT_EQ(LVINITIALDIRCLUST("C:\\OUTSIDE\\X", C, volume.first_root_sector(), volume.first_data_sector(),
                                params.data(), buffer.data()),
              0);
    // The folder at cluster 60000 has to be turned down by its number, before any sector is read
    // for it.
    EXPECT_LT(*recording->reads().rbegin(), volume.numbers().total_sectors);

    // A disk shorter than its boot sector says: the sectors past its end cannot be read.
    std::vector<uint8_t>& bytes = volume.bytes();
    // The cut falls where the data of LOOP begins. The boot sector, the FATs and the root folder
    // remain, so README is still found while the folder's contents cannot be read.
    bytes.resize(static_cast<size_t>(volume.cluster_sector(2)) * 512);
    pc.add_fixed_disk('C', volume.device());
    EXPECT_EQ(FINDDIRENTRY("C:\\LOOP\\MISSING", &offset, buffer.data()), 0);
    EXPECT_NE(FINDDIRENTRY("C:\\README", &offset, buffer.data()), 0);
}

// ---- Directories on volumes made by mkfs.fat and filled by mtools ----------------------------

struct VolumeKind {
    const char* name;
    unsigned kilobytes;
    const char* options;
};

class Directories : public DiskTest, public ::testing::WithParamInterface<VolumeKind> {
protected:
    // Makes the same tree on each kind of volume. The image is filled before it is mounted, and
    // the geometry is read last because it comes through drive C:.
    void SetUp() override {
        image = make_fat_image("c.img", GetParam().kilobytes, GetParam().options);
        ASSERT_TRUE(mtools(LV_MMD, image, "::/DOCS ::/DOCS/SUB ::/EMPTY ::/MANY"));
        ASSERT_TRUE(put_file(image, "::/README", 700));
        ASSERT_TRUE(put_file(image, "::/DOCS/A.TXT", 1000));
        ASSERT_TRUE(put_file(image, "::/DOCS/SUB/C.TXT", 3000));
        std::vector<std::string> names;
        // With "." and ".." the 70 files make 72 entries, or 2304 bytes, so the folder MANY needs
        // several sectors.
        for (int i = 0; i < 70; ++i)
            names.push_back("F" + std::to_string(i) + ".DAT");
        ASSERT_TRUE(put_files(image, "::/MANY", names, 10));
        pc.add_fixed_disk('C', open_image(image));
        g = Geometry::of(C);
        user::reset_message_boxes();
    }

    // Keeps the root and data sectors of the mounted volume in one place, so that the tests name
    // only the path.
    WORD initial(const char* path) {
        std::vector<uint8_t> buffer(FAT_SECTOR_BUFFER_SIZE);
        return LVINITIALDIRCLUST(path, C, g.first_root, g.first_data, g.params.data(), buffer.data());
    }

    std::filesystem::path image;
    Geometry g;
};

TEST_P(Directories, InitialClusterOfFoldersAndTheRoot) {
    // The root has no cluster, so 0 is its proper answer. A folder that cannot be found gives 0
    // too, and a caller must tell the two apart by the path.
    EXPECT_EQ(initial("C:"), 0);
    EXPECT_EQ(initial("C:\\"), 0);
    WORD docs = initial("C:\\DOCS");
    ASSERT_NE(docs, 0);
    // The folder's own "." entry names the same cluster; its ".." names the root (0).
    std::vector<uint8_t> first = read_sector(C, g.cluster_sector(docs));
    EXPECT_EQ(entry_name(first, 0), ".          ");
    EXPECT_EQ(ByteReader(first).u16le(fat::DIR_FIRST_CLUSTER), docs);
    EXPECT_EQ(entry_name(first, 32), "..         ");
    EXPECT_EQ(ByteReader(first).u16le(32 + fat::DIR_FIRST_CLUSTER), 0);

    WORD sub = initial("C:\\DOCS\\SUB");
    ASSERT_NE(sub, 0);
    std::vector<uint8_t> sub_first = read_sector(C, g.cluster_sector(sub));
    EXPECT_EQ(ByteReader(sub_first).u16le(fat::DIR_FIRST_CLUSTER), sub);
    // Below the top level, ".." holds the parent's real cluster and not 0, which is what a folder
    // move has to rewrite.
    EXPECT_EQ(ByteReader(sub_first).u16le(32 + fat::DIR_FIRST_CLUSTER), docs);
    EXPECT_EQ(initial("C:\\docs\\sub"), sub) << "components are upper-cased";
}

TEST_P(Directories, FindDirClusterGivesAFilesStartingCluster) {
    std::vector<uint8_t> buffer(FAT_SECTOR_BUFFER_SIZE);
    // The name is given in its stored 11-character form. The search runs from the first root
    // sector up to, but not including, the first data sector.
    WORD readme = LVFINDDIRCLUSTER(C, "README     ", g.first_root, g.first_data, g.first_data, g.params.data(),
                                   buffer.data());
    ASSERT_NE(readme, 0);
    std::vector<uint8_t> data = read_sector(C, g.cluster_sector(readme));
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(data.data()), 5), "ABCDE") << "README's first bytes";
    EXPECT_EQ(
        LVFINDDIRCLUSTER(C, "NOTHERE    ", g.first_root, g.first_data, g.first_data, g.params.data(), buffer.data()),
        0);
}

TEST_P(Directories, FindDirEntryAcrossTheClustersOfAFolder) {
    struct Case {
        const char* path;
        const char* stored;  // null: not found
    };
    // F69.DAT is the last file made and F70.DAT the first name that is missing, so the second
    // search has to run to the end of the folder. A path that ends in a backslash names no entry.
    const Case cases[] =
        {
            {"C:\\README", "README     "},
            {"C:\\readme", "README     "},
            {"C:\\DOCS\\SUB\\C.TXT", "C       TXT"},
            {"C:\\DOCS\\SUB", "SUB        "},
            {"C:\\MANY\\F69.DAT", "F69     DAT"},  // the 72nd entry: past the folder's first cluster
            {"C:\\MANY\\F70.DAT", nullptr},
            {"C:\\DOCS\\B.TXT", nullptr},
            {"C:\\NOPE\\A.TXT", nullptr},
            {"C:\\DOCS\\SUB\\", nullptr},
        };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        std::vector<uint8_t> buffer(FAT_SECTOR_BUFFER_SIZE);
        WORD offset = 0xFFFF;
        WORD sector = FINDDIRENTRY(c.path, &offset, buffer.data());
        if (c.stored == nullptr) {
            EXPECT_EQ(sector, 0);
            EXPECT_EQ(offset, 0);
            continue;
        }
        // Sector 0 is the boot sector and can never hold an entry, which is why it can mean not
        // found.
        ASSERT_NE(sector, 0);
        EXPECT_EQ(offset % fat::DIR_ENTRY_BYTES, 0);
        // The sector is read again from the disk, so the returned number itself is tested and not
        // just what the search left in `buffer`.
        EXPECT_EQ(entry_name(read_sector(C, sector), offset), c.stored);
    }
}

TEST_P(Directories, WithoutLocalMemoryNothingIsFoundOrWritten) {
    std::vector<uint8_t> buffer(FAT_SECTOR_BUFFER_SIZE);
    WORD offset = 0xFFFF;
    // Probes the drive while memory can still be had. The result is kept for a fixed disk, so the
    // failures set up below fall in the routines under test.
    ASSERT_EQ(LVCANREADABSSECTORS(C), 1);
    std::vector<uint8_t> before = file_bytes(image);
    // Each setting serves for one failure, so it is made again before every call.
    kernel::local_heap_fail_after(1);
    EXPECT_EQ(FINDDIRENTRY("C:\\README", &offset, buffer.data()), 0);
    EXPECT_EQ(offset, 0);
    kernel::local_heap_fail_after(1);
    SETFOLDERDATETIME("C:\\DOCS", 0x2821, 0x6000);
    kernel::local_heap_fail_after(2);  // the sector buffer is had, the search's scratch is not
    SETFOLDERDATETIME("C:\\DOCS", 0x2821, 0x6000);
    EXPECT_EQ(file_bytes(image), before);
    EXPECT_EQ(user::message_box_log().size(), 3u) << "each shortage shows the out-of-memory box";
    user::reset_message_boxes();
}

TEST_P(Directories, SetFolderDateTimeIsSeenByDosAndByTheTools) {
    const WORD date = (19 << 9) | (12 << 5) | 31;  // 1999-12-31
    // The hours start at bit 11 and the minutes at bit 5. The low five bits count seconds in twos
    // and are zero here.
    const WORD time = (23 << 11) | (58 << 5);      // 23:58
    FINDRECORD found;
    ASSERT_EQ(LVFILESDIR("C:\\DOCS\\SUB", FILES_FIRST, ATTR_FOLDER, &found), 1);  // DOS has read the folder
    SETFOLDERDATETIME("C:\\DOCS\\SUB", date, time);
    // The sector was written past DOS, which had read the folder before, so the new stamp shows
    // only if what DOS kept has been discarded.
    ASSERT_EQ(LVFILESDIR("C:\\DOCS\\SUB", FILES_FIRST, ATTR_FOLDER, &found), 1);
    EXPECT_EQ(found.date(), date);
    EXPECT_EQ(found.time(), time);
    EXPECT_EQ(disk::drive_table_byte(C), DISK_FIXED);

    // The image is also checked from outside the emulated PC, so the change must be on the disk
    // and the volume still sound.
    std::string report;
    EXPECT_TRUE(fsck_clean(image, &report)) << report;
    std::string listing = mdir(image, "::/DOCS");
    EXPECT_NE(listing.find("1999-12-31  23:58"), std::string::npos) << listing;

    // Without a drive letter the folder is on the current drive, from its root or its current folder.
    ASSERT_EQ(LVCHANGEDIRECTORY("C:\\DOCS"), 0);
    LVSELECTCURRENTDRIVE(C);
    const WORD new_year = (20 << 9) | (1 << 5) | 1;  // 2000-01-01
    struct Case {
        const char* path;
        WORD date;
    };
    // The two dates differ from each other and the first also from the one set above, so a call
    // that does nothing leaves the old date and fails.
    for (const Case& c : {Case{"\\DOCS\\SUB", new_year}, Case{"SUB", date}}) {
        SCOPED_TRACE(c.path);
        SETFOLDERDATETIME(c.path, c.date, time);
        ASSERT_EQ(LVFILESDIR("C:\\DOCS\\SUB", FILES_FIRST, ATTR_FOLDER, &found), 1);
        EXPECT_EQ(found.date(), c.date);
    }
    ASSERT_EQ(LVCHANGEDIRECTORY("C:\\"), 0);

    // A folder that is not there changes nothing on the disk.
    std::vector<uint8_t> before = file_bytes(image);
    // One path lacks its last folder and the other its parent, and neither may lead to a write.
    SETFOLDERDATETIME("C:\\DOCS\\NOTHERE", date, time);
    SETFOLDERDATETIME("C:\\NOPE\\SUB", date, time);
    EXPECT_EQ(file_bytes(image), before);
}

TEST_P(Directories, FolderMovedByRewritingDirectoryEntries) {
    // What a move within a drive does with these routines: the entry of C:\DOCS\SUB goes into a
    // free slot of C:\EMPTY, the old one is marked deleted and SUB's ".." names its new parent.
    std::vector<uint8_t> buffer(FAT_SECTOR_BUFFER_SIZE);
    WORD offset = 0;
    WORD old_sector = FINDDIRENTRY("C:\\DOCS\\SUB", &offset, buffer.data());
    ASSERT_NE(old_sector, 0);
    std::vector<uint8_t> old_dir = read_sector(C, old_sector);
    // The entry is copied before its first byte is overwritten with the deleted mark, since that
    // byte is the first letter of the name.
    std::vector<uint8_t> entry(old_dir.begin() + offset, old_dir.begin() + offset + fat::DIR_ENTRY_BYTES);
    old_dir[offset] = fat::DIR_DELETED;
    ASSERT_EQ(LVABSDISKREADWRITE(1, old_sector, C, old_dir.data()), 0);

    WORD empty = initial("C:\\EMPTY");
    ASSERT_NE(empty, 0);
    std::vector<uint8_t> target = read_sector(C, g.cluster_sector(empty));
    // Slots 0 and 1 hold "." and "..", so slot 2 is the first free one. The end mark proves that
    // no entry is overwritten.
    ASSERT_EQ(target[2 * fat::DIR_ENTRY_BYTES], fat::DIR_END);
    std::copy(entry.begin(), entry.end(), target.begin() + 2 * fat::DIR_ENTRY_BYTES);
    ASSERT_EQ(LVABSDISKREADWRITE(1, g.cluster_sector(empty), C, target.data()), 0);

    // The folder keeps its cluster. Only the entry that points to it moves, so the files inside
    // need no change.
    WORD sub = ByteReader(entry).u16le(fat::DIR_FIRST_CLUSTER);
    std::vector<uint8_t> sub_first = read_sector(C, g.cluster_sector(sub));
    // The ".." entry is the second in the folder, 32 bytes in, and its cluster field must now name
    // EMPTY.
    ByteWriter(sub_first).u16le(fat::DIR_ENTRY_BYTES + fat::DIR_FIRST_CLUSTER, empty);
    ASSERT_EQ(LVABSDISKREADWRITE(1, g.cluster_sector(sub), C, sub_first.data()), 0);
    // This call counts drives from 1, unlike the sector calls, hence C + 1.
    BYTE* block = LVGETDOSDISKBLOCK(C + 1);
    ASSERT_NE(block, nullptr);
    // The byte is cleared first, so the 0xFF seen afterwards must come from LVDISCARDFAT. That
    // call has to follow the direct writes, or DOS could go on using what it read before.
    block[23] = 0;
    EXPECT_EQ(LVDISCARDFAT(C), 1);
    EXPECT_EQ(block[23], 0xFF) << "the not-yet-accessed flag of the drive parameter block";

    FINDRECORD found;
    EXPECT_EQ(LVFILESDIR("C:\\EMPTY\\SUB\\C.TXT", FILES_FIRST, ATTR_ALL, &found), 1);
    EXPECT_EQ(found.size(), 3000u);
    // The old path has to be gone as well, or the folder would be reachable from two places.
    EXPECT_EQ(LVFILESDIR("C:\\DOCS\\SUB\\*.*", FILES_FIRST, ATTR_ALL, &found), 0);
    std::string report;
    EXPECT_TRUE(fsck_clean(image, &report)) << report;
    EXPECT_NE(mdir(image, "::/EMPTY/SUB").find("C        TXT      3000"), std::string::npos);
}

// The volumes have 4096 and 40960 sectors, both few enough for a 16-bit sector number, so absolute
// access is allowed on each.
INSTANTIATE_TEST_SUITE_P(Fat, Directories,
                         ::testing::Values(VolumeKind{"Fat12", 2048, "-F 12 -n TWELVE"},
                                           VolumeKind{"Fat16", 20 * 1024, "-F 16 -n SIXTEEN"}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- The root directory and drives without absolute access -----------------------------------

TEST_F(DiskTest, FullRootDirectoryIsSearchedNoFurther) {
    auto image = make_fat_image("a.img", 1440);  // 224 root entries
    std::vector<std::string> names;
    // The names R0 to R223 take all 224 slots. No unused entry is left to end the search, so only
    // the size of the root folder can.
    for (int i = 0; i < 224; ++i)
        names.push_back("R" + std::to_string(i));
    ASSERT_TRUE(put_files(image, "::/", names, 1));
    auto disk = std::make_shared<RecordingDevice>(open_image(image));
    pc.add_diskette_drive('A');
    pc.insert_diskette('A', disk);
    Geometry g = Geometry::of(0);
    ASSERT_EQ(g.first_data, 33);

    // Drops the read of the boot sector made for the geometry, so that only the searches are
    // recorded.
    disk->forget();
    std::vector<uint8_t> buffer(FAT_SECTOR_BUFFER_SIZE);
    WORD offset = 0;
    EXPECT_EQ(FINDDIRENTRY("A:\\MISSING", &offset, buffer.data()), 0);
    EXPECT_EQ(
        LVFINDDIRCLUSTER(0, "MISSING    ", g.first_root, g.first_data, g.first_data, g.params.data(), buffer.data()),
        0);
    ASSERT_FALSE(disk->reads().empty());
    EXPECT_LT(*disk->reads().rbegin(), g.first_data) << "nothing past the root directory was read";
    // The last slot is still found, so the limit is not one entry short.
    EXPECT_NE(FINDDIRENTRY("A:\\R223", &offset, buffer.data()), 0);
}

TEST_F(DiskTest, DriveWithoutAbsoluteAccessIsLeftAlone) {
    auto host = test_scratch() / "net";
    std::filesystem::create_directories(host / "DOCS");
    auto stamp = std::filesystem::last_write_time(host / "DOCS");
    pc.add_network_drive('E', host);
    // 40 MB is 81920 sectors, too many for a 16-bit sector number, so this fixed disk is refused
    // absolute access just like the network drive.
    auto big = make_fat_image("big.img", 40 * 1024, "-F 16");
    ASSERT_TRUE(mtools(LV_MMD, big, "::/DOCS"));
    pc.add_fixed_disk('F', open_image(big));
    std::vector<uint8_t> before = file_bytes(big);

    SETFOLDERDATETIME("E:\\DOCS", 0x2821, 0x6000);
    SETFOLDERDATETIME("F:\\DOCS", 0x2821, 0x6000);
    // The calls return nothing, so the unchanged folder time and image bytes are the only proof
    // that nothing was written.
    EXPECT_EQ(std::filesystem::last_write_time(host / "DOCS"), stamp);
    EXPECT_EQ(file_bytes(big), before);
    EXPECT_EQ(LVDISCARDFAT(4), 0) << "a network drive has no drive parameter block";
    EXPECT_EQ(LVDISCARDFAT(20), 0);
}

}  // namespace
}  // namespace lv::test
