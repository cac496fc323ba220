// Renames and moves: the questions and refusals, the extended information kept in step, a
// folder moved within a drive by its directory entry alone, and moves between drives that never
// remove a source that was not copied completely.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "disk/fat_sectors.h"
#include "fileops/file_ops.h"
#include "platform/dos/int21.h"
#include "platform/dos/registers.h"
#include "tests/fileops/fileops_fixture.h"

namespace lv::test {
namespace {

// The tests work on two emulated disks, D: on the image in hard and A: on the one in floppy. A
// move from one to the other has to copy the data, while one inside D: or A: can do with directory
// changes.
class Moves : public FileOpsTest {};

TEST_F(Moves, RenameAsksOnlyAboutATargetOfTheSameKind) {
    struct Case {
        const char* target;
        // Zero means that no target file is made before the call.
        WORD target_attributes;
        // With 1 an existing target is refused without a box, where 0 would ask.
        WORD no_question;
        int answer;  // 0: no box
        INT16 result;
        bool renamed;
    };
    // The read-only target is refused without a question even though questions are allowed: its
    // attributes differ from those of the source. The last target lies in a folder that does not
    // exist, so the failure comes from DOS itself.
    const Case cases[] = {
        {"D:\\DOCS\\NEW.TXT", 0, 0, 0, FILEOP_DONE, true},
        {"D:\\DOCS\\OLD2.TXT", ATTR_ARCHIVE, 0, IDYES, FILEOP_REPLACED, true},
        {"D:\\DOCS\\OLD2.TXT", ATTR_ARCHIVE, 0, IDNO, -1, false},
        {"D:\\DOCS\\OLD2.TXT", ATTR_ARCHIVE, 1, 0, -1, false},                   // never replaces
        {"D:\\DOCS\\OLD2.TXT", ATTR_ARCHIVE | ATTR_READ_ONLY, 0, 0, -1, false},  // other attributes
        {"D:\\NOWHERE\\A.TXT", 0, 0, 0, -1, false},                              // DOS fails
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.target) + " " + std::to_string(c.answer));
        // Made anew for each case, since a case that renames takes the file away.
        make_file("D:\\DOCS\\A.TXT", "a's bytes");
        set_info("D:\\DOCS\\A.TXT", "a's info");
        if (c.target_attributes != 0)
            make_file(c.target, "the target", c.target_attributes);
        // Cleared so that the count below belongs to this case alone.
        lv::user::reset_message_boxes();
        if (c.answer != 0)
            lv::user::script_message_box_answers({c.answer});
        EXPECT_EQ(LVRENAMEFILE("D:\\DOCS\\A.TXT", c.target, c.no_question), c.result);
        EXPECT_EQ(box_texts().size(), c.answer != 0 ? 1u : 0u);
        EXPECT_EQ(exists("D:\\DOCS\\A.TXT"), !c.renamed);
        // The information is where the file is.
        EXPECT_EQ(info(c.renamed ? c.target : "D:\\DOCS\\A.TXT"), "a's info");
        if (c.renamed) {
            EXPECT_EQ(read_file(c.target), "a's bytes");
        } else if (c.target_attributes != 0) {
            EXPECT_EQ(read_file(c.target), "the target");
        }
        // Deleting the whole folder takes away source and target alike. It is fatal because a
        // leftover OLD2.TXT would change what the next case meets.
        ASSERT_EQ(LVDELETEFOLDER("D:\\DOCS", 0), 0);
    }
}

TEST_F(Moves, RenameAndMoveRefuseTheStoreAndTheFileItself) {
    make_file("D:\\A.TXT", "a");
    // Writing information also makes sure that D:\DISKINFO.LV exists, so the refusals concern a
    // real file.
    set_info("D:\\A.TXT", "a's info");
    struct Case {
        // A plain function pointer lets one table hold renames and moves; the lambdas supply the
        // third argument that differs between the two calls.
        INT16 (*call)(const char*, const char*);
        const char* source;
        const char* target;
        INT16 result;
        const char* box;
    };
    // The store is refused as a source and, for a rename, also as a target. D:\.\A.TXT is another
    // spelling of D:\A.TXT, so comparing the two strings would not be enough; the box shows the
    // target as it was given.
    const Case cases[] = {
        {[](const char* s, const char* t) { return LVRENAMEFILE(s, t, 0); }, "D:\\DISKINFO.LV", "D:\\X.LV", -1,
         "DISKINFO.LV contains extended file information and cannot be renamed."},
        {[](const char* s, const char* t) { return LVRENAMEFILE(s, t, 0); }, "D:\\A.TXT", "D:\\DISKINFO.LV", -1,
         "DISKINFO.LV contains extended file information and cannot be renamed."},
        {[](const char* s, const char* t) { return LVMOVEFILE(s, t, nullptr); }, "D:\\DISKINFO.LV", "A:\\X.LV", -1,
         "DISKINFO.LV contains extended file information and cannot be moved."},
        {[](const char* s, const char* t) { return LVMOVEFILE(s, t, nullptr); }, "D:\\A.TXT", "D:\\.\\A.TXT", -1,
         "Cannot Move/Copy D:\\.\\A.TXT over itself."},
        {[](const char* s, const char* t) { return LVRENAMEFILE(s, t, 0); }, "D:\\A.TXT", "D:\\A.TXT", -1,
         "Cannot Move/Copy D:\\A.TXT over itself."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.source) + " -> " + c.target);
        lv::user::reset_message_boxes();
        EXPECT_EQ(c.call(c.source, c.target), c.result);
        EXPECT_EQ(box_texts(), std::vector<std::string>{c.box});
    }
    // After five refusals the file, its information and the store must all be as they were.
    EXPECT_EQ(read_file("D:\\A.TXT"), "a");
    EXPECT_EQ(info("D:\\A.TXT"), "a's info");
    EXPECT_TRUE(exists("D:\\DISKINFO.LV"));
}

TEST_F(Moves, FilesMoveWithinAndBetweenDrives) {
    // Read-only on purpose: the second move has to delete such a source from D: and carry the
    // attribute over to A:.
    make_file("D:\\DOCS\\A.TXT", "a's bytes", ATTR_READ_ONLY);
    set_info("D:\\DOCS\\A.TXT", "a's info");
    // Read before the first move, because the entry is gone afterwards; time and attributes are
    // compared with it at the end.
    FINDRECORD before = find("D:\\DOCS\\A.TXT");
    EXPECT_EQ(LVMOVEFILE("D:\\DOCS\\A.TXT", "D:\\B.TXT", nullptr), FILEOP_DONE);
    // The first move stayed on D:, this one changes drives, and both report the same FILEOP_DONE.
    EXPECT_EQ(LVMOVEFILE("D:\\B.TXT", "A:\\C.TXT", nullptr), FILEOP_DONE);
    EXPECT_FALSE(exists("D:\\DOCS\\A.TXT"));
    EXPECT_FALSE(exists("D:\\B.TXT"));
    EXPECT_EQ(read_file("A:\\C.TXT"), "a's bytes");
    EXPECT_EQ(info("A:\\C.TXT"), "a's info");
    EXPECT_EQ(find("A:\\C.TXT").date_time(), before.date_time());
    EXPECT_EQ(find("A:\\C.TXT").attribute(), before.attribute());
    // Not replaced: the source stays.
    make_file("D:\\D.TXT", "d");
    // C.TXT is still on A: from the moves above, so this move meets an existing target. A No gives
    // FILEOP_NOT_REPLACED here, while a rename answered with No gives -1.
    lv::user::script_message_box_answers({IDNO});
    EXPECT_EQ(LVMOVEFILE("D:\\D.TXT", "A:\\C.TXT", nullptr), FILEOP_NOT_REPLACED);
    EXPECT_EQ(read_file("D:\\D.TXT"), "d");
    EXPECT_EQ(read_file("A:\\C.TXT"), "a's bytes");
}

// Which bytes of two images differ.
std::vector<size_t> differences(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    // Offsets come out in ascending order. Bytes beyond the end of the shorter image are not
    // compared.
    std::vector<size_t> out;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (a[i] != b[i])
            out.push_back(i);
    return out;
}

// The byte offset of a cluster's first sector in an image, from its boot sector.
size_t cluster_offset(const std::vector<uint8_t>& image, uint16_t cluster) {
    // Boot sector numbers are stored with the low byte first.
    auto u16 = [&](size_t at) { return static_cast<size_t>(image[at] | image[at + 1] << 8); };
    size_t bytes_per_sector = u16(11), per_cluster = image[13], reserved = u16(14), fats = image[16];
    size_t root_entries = u16(17), per_fat = u16(22);
    // The data area follows the reserved sectors, the FATs and the root directory with its 32
    // bytes per entry. A usual 1440 KB diskette has 1 reserved sector, 2 FATs of 9 sectors and 224
    // root entries: 1 + 18 + 14 = 33.
    size_t first_data = reserved + fats * per_fat + root_entries * 32 / bytes_per_sector;
    // Clusters are numbered from 2, so cluster 2 is the first of the data area; on the diskette
    // above it starts at byte 33 * 512 = 16896.
    return (first_data + (cluster - 2) * per_cluster) * bytes_per_sector;
}

// Compares the disk byte by byte before and after the move. Since neither the FATs nor any file's
// data are among the permitted places, a move that copied the folder would fail even if the result
// looked right.
TEST_F(Moves, AFolderMovesWithinADriveByItsDirectoryEntryAlone) {
    struct Case {
        char drive;
        int files;
    };
    // Five hundred entries of 32 bytes make a directory of about 16000 bytes, so the folder is far
    // from a single sector.
    for (const Case c : {Case{'D', 500}, Case{'A', 40}}) {
        SCOPED_TRACE(c.drive);
        std::string d(1, c.drive);
        for (int i = 0; i < c.files; ++i)
            make_file(d + ":\\ONE\\BIG\\F" + std::to_string(i) + ".TXT", "file " + std::to_string(i));
        make_file(d + ":\\ONE\\BIG\\SUB\\X.TXT", "x");
        make_folder(d + ":\\TWO");
        FINDRECORD folder = find(d + ":\\ONE\\BIG", ATTR_FOLDER);
        // A reference to the live image, which shows the disk after the move, while before is a
        // copy that stays as it was.
        auto& image = (c.drive == 'A' ? floppy : hard)->bytes();
        const std::vector<uint8_t> before = image;
        const std::string old_path = "\\ONE\\BIG", new_path = "\\TWO\\MOVED";
        // Located before the move, while the old path can still be followed; the new entry can be
        // located only afterwards.
        size_t old_entry = (c.drive == 'A' ? floppy : hard)->entry_offset(old_path);
        // The folder gets a new parent and a new name in one call.
        EXPECT_EQ(LVMOVEFOLDER((d + ":" + old_path).c_str(), (d + ":" + new_path).c_str()), FILEOP_DONE);
        size_t new_entry = (c.drive == 'A' ? floppy : hard)->entry_offset(new_path);
        uint16_t cluster = (c.drive == 'A' ? floppy : hard)->first_cluster(new_path);
        uint16_t two = (c.drive == 'A' ? floppy : hard)->first_cluster("\\TWO");
        // Bytes that changed: the old entry's first byte, the new entry, and the ".." cluster.
        std::set<size_t> allowed;
        // DOS deletes an entry by overwriting the first byte of its name, and the rest of the old
        // entry must stay.
        allowed.insert(old_entry);
        for (size_t i = 0; i < 32; ++i)
            allowed.insert(new_entry + i);
        // The moved folder's ".." entry, the second of its first sector, names TWO now.
        size_t dots = cluster_offset(image, cluster) + 32;
        // Bytes 26 and 27 of a directory entry hold the first cluster, low byte first.
        allowed.insert(dots + 26);
        allowed.insert(dots + 27);
        EXPECT_EQ(image[dots + 26] | image[dots + 27] << 8, two);
        // Makes sure that the offset really points at the ".." entry: the name fills 11 bytes,
        // padded with blanks.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(&image[dots]), 11), "..         ");
        auto changed = differences(before, image);
        // Without this, an image that had not changed at all would pass the loop below.
        EXPECT_GT(changed.size(), 3u);
        for (size_t offset : changed) {
            EXPECT_TRUE(allowed.count(offset) != 0) << "byte " << offset << " changed";
            // One stray byte is enough to fail; going on could print thousands.
            if (allowed.count(offset) == 0)
                break;
        }
        EXPECT_EQ(find(d + ":" + new_path, ATTR_FOLDER).date_time(), folder.date_time());
        EXPECT_EQ(read_file(d + ":" + new_path + "\\F7.TXT"), "file 7");
        EXPECT_EQ(read_file(d + ":" + new_path + "\\SUB\\X.TXT"), "x");
        EXPECT_FALSE(exists(d + ":" + old_path, ATTR_FOLDER));
        // A second opinion from outside: mdir reads the image by itself and must find the way down
        // to the file.
        std::string listing = mdir(c.drive, "/TWO/MOVED/SUB");
        EXPECT_NE(listing.find("X        TXT"), std::string::npos) << listing;
    }
}

TEST_F(Moves, FolderMovesRefuseCyclesAndAskBeforeReplacing) {
    make_file("D:\\SRC\\SUB\\A.TXT", "a");
    make_file("D:\\DST\\B.TXT", "b");
    struct Case {
        const char* destination;
        int answer;
        INT16 result;
        const char* box;
    };
    // The first two targets lie inside the source or are the source, and are refused without a
    // question. The third is an ordinary folder, where the box is a question and the answer No.
    const Case cases[] = {
        {"D:\\SRC\\SUB\\IN", 0, -1, "Cannot Move/Copy D:\\SRC to D:\\SRC\\SUB\\IN."},
        {"D:\\SRC", 0, -1, "Cannot Move/Copy D:\\SRC to D:\\SRC."},
        {"D:\\DST", IDNO, -1, "Replace existing folder D:\\DST."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.destination);
        lv::user::reset_message_boxes();
        if (c.answer != 0)
            lv::user::script_message_box_answers({c.answer});
        EXPECT_EQ(LVMOVEFOLDER("D:\\SRC", c.destination), c.result);
        EXPECT_EQ(box_texts(), std::vector<std::string>{c.box});
        // Checked after each case, so a refusal that had already begun to move or delete something
        // is caught.
        EXPECT_EQ(read_file("D:\\SRC\\SUB\\A.TXT"), "a");
        EXPECT_EQ(read_file("D:\\DST\\B.TXT"), "b");
    }
    // Yes replaces the folder.
    lv::user::script_message_box_answers({IDYES});
    // Within a drive, Yes replaces the whole folder and does not merge: B.TXT is gone below, not
    // kept beside SUB.
    EXPECT_EQ(LVMOVEFOLDER("D:\\SRC", "D:\\DST"), FILEOP_REPLACED);
    EXPECT_EQ(read_file("D:\\DST\\SUB\\A.TXT"), "a");
    EXPECT_FALSE(exists("D:\\DST\\B.TXT"));
}

TEST_F(Moves, AFolderMovedBetweenDrivesTakesItsInformation) {
    make_file("D:\\SRC\\A.TXT", "a");
    make_file("D:\\SRC\\SUB\\B.TXT", "b");
    set_info("D:\\SRC\\SUB\\B.TXT", "b's info");
    // The last argument marks information about a folder itself, as distinct from that of a file.
    set_info("D:\\SRC\\SUB", "sub's info", true);
    EXPECT_EQ(LVMOVEFOLDER("D:\\SRC", "A:\\DST"), FILEOP_DONE);
    EXPECT_FALSE(exists("D:\\SRC", ATTR_FOLDER));
    EXPECT_EQ(read_file("A:\\DST\\SUB\\B.TXT"), "b");
    EXPECT_EQ(info("A:\\DST\\SUB\\B.TXT"), "b's info");
    EXPECT_EQ(info("A:\\DST\\SUB", true), "sub's info");
    // The records must leave the old drive together with the folder.
    EXPECT_EQ(info("D:\\SRC\\SUB", true), "<none>");
}

// Copies first and deletes after: while a single file is missing at the target, nothing may be
// taken from the source, not even the files that did arrive.
TEST_F(Moves, AMoveBetweenDrivesThatIsNotCompleteKeepsTheWholeSource) {
    struct Case {
        const char* name;
        std::vector<int> answers;
        int stop_at;  // 0: no Stop
    };
    const Case cases[] = {
        {"stopped", {}, 3}, {"a file not replaced", {IDNO, IDNO}, 0},  // merge into A:\DST, keep its F2.TXT
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        for (int i = 0; i < 5; ++i)
            make_file("D:\\SRC\\F" + std::to_string(i) + ".TXT", "new " + std::to_string(i));
        set_info("D:\\SRC\\F1.TXT", "f1's info");
        // Only the case that is not stopped finds a target folder, with one file of the same name
        // in it.
        if (c.stop_at == 0)
            make_file("A:\\DST\\F2.TXT", "old 2");
        lv::user::reset_message_boxes();
        lv::user::script_message_box_answers(c.answers);
        // The Stop is set up before the call, because the move does not return until it has ended.
        if (c.stop_at != 0)
            press_stop_at_poll(c.stop_at);
        // Both cases give this result, also the one where nobody pressed Stop and a file was
        // merely kept.
        EXPECT_EQ(LVMOVEFOLDER("D:\\SRC", "A:\\DST"), FILEOP_STOPPED);
        // The notice is looked for at the end of the log, since questions may come before it.
        EXPECT_EQ(box_texts().back(), "D:\\SRC was not moved completely and is kept.");
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(read_file("D:\\SRC\\F" + std::to_string(i) + ".TXT"), "new " + std::to_string(i));
        EXPECT_EQ(info("D:\\SRC\\F1.TXT"), "f1's info");
        ASSERT_EQ(LVDELETEFOLDER("D:\\SRC", 0), 0);
        // Clears the target for the next case; the check is there because a move stopped early
        // need not have made the folder.
        if (exists("A:\\DST", ATTR_FOLDER)) {
            ASSERT_EQ(LVDELETEFOLDER("A:\\DST", 0), 0);
        }
    }
}

// A folder moved within a drive whose information cannot follow it (the store cannot be written,
// or has no room to grow) stays where it is, with all its information, and says so.
TEST_F(Moves, AFolderWhoseInformationCannotFollowStaysWithIt) {
    enum class Block { ReadOnlyStore, NoRoomToGrow };
    for (Block block : {Block::ReadOnlyStore, Block::NoRoomToGrow}) {
        SCOPED_TRACE(block == Block::ReadOnlyStore ? "read-only store" : "no room to grow");
        // A new diskette for each round, so neither the read-only store nor the full disk of one
        // round reaches the next.
        floppy = std::make_unique<TinyDisk>(TinyDisk::floppy(1440, "FLOPPY"));
        windows->library().pc().insert_diskette('A', floppy->device());
        make_file("A:\\SRC\\SUB\\A.TXT", "a");
        // Information on a file, on the moved folder and on its subfolder: the three must stay
        // together under the old path.
        set_info("A:\\SRC\\SUB\\A.TXT", "a's info");
        set_info("A:\\SRC", "src's info", true);
        set_info("A:\\SRC\\SUB", "sub's info", true);
        make_folder("A:\\DST");
        if (block == Block::ReadOnlyStore) {
            lv::dos::Regs r;
            // DOS function number in AH and 1 in AL, which sets the attributes given in CX; a
            // carry on return would mean failure.
            r.ax = static_cast<uint16_t>(lv::dos::DOS_ATTRIBUTES << 8 | 1);
            r.cx = ATTR_READ_ONLY | ATTR_ARCHIVE;
            r.ds_dx = const_cast<char*>("A:\\DISKINFO.LV");
            lv::dos::int21(r);
            ASSERT_FALSE(r.carry);
        } else {
            // The store ends on a cluster's end, and the disk has no cluster left.
            for (int i = 0; find("A:\\DISKINFO.LV").size() % 512 != 0; ++i) {
                // Each round adds a record to the store until its size is a multiple of 512. The
                // limit keeps the loop from running on if the size never gets there.
                ASSERT_LT(i, 12);
                std::string pad = "A:\\PAD\\P" + std::to_string(i) + ".TXT";
                // An empty file takes no cluster of its own, so it is the record that makes the
                // store grow.
                make_file(pad, "");
                set_info(pad, "pad");
            }
            WORD available = 0, bytes = 0, total = 0;
            // Drives are counted from 1 here, so 1 is A:, whereas LVSELECTCURRENTDRIVE takes 0 for
            // it.
            WORD per_cluster = LVDISKSPACE(1, &available, &bytes, &total);
            // Free clusters times sectors per cluster times bytes per sector: 100 free clusters of
            // one 512-byte sector would need 51200 bytes. The cast makes the product a size_t, as
            // it can be more than 16 bits hold.
            make_file("A:\\FILL.BIN", std::string(static_cast<size_t>(available) * per_cluster * bytes, 'f'));
            LVDISKSPACE(1, &available, &bytes, &total);
            // With one cluster left the store could still grow, and the round would not test what
            // it is meant to.
            ASSERT_EQ(available, 0);
        }
        lv::user::reset_message_boxes();
        EXPECT_EQ(LVMOVEFOLDER("A:\\SRC", "A:\\DST\\SRC"), -1);
        ASSERT_FALSE(box_texts().empty());
        EXPECT_EQ(box_texts().back(), "The extended info for A:\\SRC couldn't be moved.");
        EXPECT_EQ(read_file("A:\\SRC\\SUB\\A.TXT"), "a");
        // The folder must not be found in the new place, neither moved nor half made.
        EXPECT_FALSE(exists("A:\\DST\\SRC", ATTR_FOLDER));
        EXPECT_EQ(info("A:\\SRC\\SUB\\A.TXT"), "a's info");
        EXPECT_EQ(info("A:\\SRC", true), "src's info");
        EXPECT_EQ(info("A:\\SRC\\SUB", true), "sub's info");
        // No record may remain under the new path either, or the store would describe a folder
        // that is not there.
        EXPECT_EQ(info("A:\\DST\\SRC\\SUB", true), "<none>");
        // The refusal has to leave a sound file system too, not just the right files.
        EXPECT_TRUE(drive_clean('A'));
    }
}

}  // namespace
}  // namespace lv::test
