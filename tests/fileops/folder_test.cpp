// Copying and deleting folder trees: everything below is copied with its dates, times,
// attributes and extended information; the questions, Stop and the refusals.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "fileops/file_ops.h"
#include "tests/fileops/fileops_fixture.h"

namespace lv::test {
namespace {

// Compares folder trees as maps. One helper builds a varied tree, another flattens whatever lies
// below a folder into text, so a single equality check covers names, attributes, file times,
// contents and information.
class Folders : public FileOpsTest {
protected:
    // A tree of files of every kind and two levels of folders, with extended information on
    // files and folders.
    void make_tree(const std::string& top) {
        make_file(top + "\\A.TXT", "alpha");
        make_file(top + "\\HIDDEN.SYS", "hidden", ATTR_HIDDEN | ATTR_SYSTEM);
        make_file(top + "\\RO.TXT", "read only", ATTR_READ_ONLY);
        // Longer than read_file's buffer of 4096 bytes, so reading it back takes more than one
        // read.
        make_file(top + "\\SUB\\B.TXT", std::string(5000, 'b'));
        make_file(top + "\\SUB\\DEEP\\C.TXT", "");
        // Needs its own call, because make_file creates folders only on the way to a file.
        make_folder(top + "\\EMPTY");
        set_info(top + "\\A.TXT", "info of a");
        set_info(top + "\\SUB\\DEEP\\C.TXT", "info of c");
        set_info(top + "\\SUB", "info of sub", true);
    }
    // Every entry below `top`: relative path -> attributes, date and time, size and bytes.
    std::map<std::string, std::string> tree(const std::string& top) {
        std::map<std::string, std::string> out;
        walk(top, "", out);
        return out;
    }
    // Goes depth first, adding each entry under its path relative to the top, such as
    // SUB\DEEP\C.TXT, so trees with different tops compare directly. A level's search runs to its
    // end before any file is read or subfolder entered.
    void walk(const std::string& folder, const std::string& relative, std::map<std::string, std::string>& out) {
        std::vector<FINDRECORD> entries;
        FINDRECORD r{};
        for (WORD mode = FILES_FIRST; LVFILESDIR((folder + "\\*.*").c_str(), mode, ATTR_ALL, &r) == 1;
             mode = FILES_NEXT)
            if (r.name() != "." && r.name() != "..")
                entries.push_back(r);
        for (const FINDRECORD& e : entries) {
            std::string path = folder + "\\" + e.name();
            bool is_folder = (e.attribute() & ATTR_FOLDER) != 0;
            std::string what = std::to_string(e.attribute()) + " " + std::to_string(is_folder ? 0 : e.date_time()) +
                               " " + std::to_string(e.size()) + " " + (is_folder ? "" : read_file(path)) + " " +
                               (is_folder ? info(path, true) : info(path));
            out[relative + e.name()] = what;
            if (is_folder)
                walk(path, relative + e.name() + "\\", out);
        }
    }
};

TEST_F(Folders, CopyTakesTheWholeTreeWithItsInformation) {
    make_tree("D:\\SRC");
    FINDRECORD source = find("D:\\SRC", ATTR_FOLDER);
    const auto before = tree("D:\\SRC");
    // The second destination passes through D:\OTHER, which is never created, so the path has to
    // be resolved to D:\COPY by its text.
    for (const char* destination : {"A:\\DST", "D:\\OTHER\\..\\COPY"}) {
        SCOPED_TRACE(destination);
        lv::user::reset_message_boxes();
        EXPECT_EQ(LVCOPYFOLDER(1, "D:\\SRC", destination, 0), FILEOP_DONE);
        EXPECT_TRUE(box_texts().empty());
        EXPECT_EQ(tree(destination), before);
        EXPECT_EQ(info(std::string(destination) + "\\SUB", true), "info of sub");
        EXPECT_EQ(find(destination, ATTR_FOLDER).date_time(), source.date_time()) << "the folder's date and time";
    }
    EXPECT_EQ(tree("D:\\SRC"), before);
    std::string listing = mdir('A', "/DST/SUB");
    // Read from the saved image by mtools, independently of the library; the date is the one
    // make_file set.
    EXPECT_NE(listing.find("B        TXT      5000 1991-05-17  10:20"), std::string::npos) << listing;
}

TEST_F(Folders, AnExistingDestinationFolderIsAskedAbout) {
    struct Case {
        int answer;
        INT16 result;
        bool old_kept, new_there;
    };
    const Case cases[] = {
        {IDCANCEL, FILEOP_NO_TARGET, true, false},
        {IDNO, FILEOP_REPLACED, true, true},    // merged
        {IDYES, FILEOP_REPLACED, false, true},  // replaced
    };
    make_file("D:\\SRC\\NEW.TXT", "new");
    // Each round starts from a destination holding only OLD.TXT, which is why the folder is
    // deleted again at the end.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        make_file("A:\\DST\\OLD.TXT", "old");
        lv::user::reset_message_boxes();
        lv::user::script_message_box_answers({c.answer});
        EXPECT_EQ(LVCOPYFOLDER(1, "D:\\SRC", "A:\\DST", 0), c.result);
        EXPECT_EQ(box_texts(), std::vector<std::string>{"Replace existing folder A:\\DST."});
        EXPECT_EQ(exists("A:\\DST\\OLD.TXT"), c.old_kept);
        EXPECT_EQ(exists("A:\\DST\\NEW.TXT"), c.new_there);
        ASSERT_EQ(LVDELETEFOLDER("A:\\DST", 0), 0);
    }
}

TEST_F(Folders, ADeclinedFileEndsOnlyItsOwnFolderLevel) {
    make_file("D:\\SRC\\SUB\\A.TXT", "new a");
    make_file("D:\\SRC\\SUB\\B.TXT", "new b");
    make_file("D:\\SRC\\Z.TXT", "new z");
    make_file("A:\\DST\\SUB\\A.TXT", "old a");
    // No at the folder question (merge), No at the first file of SUB.
    lv::user::script_message_box_answers({IDNO, IDNO});
    EXPECT_EQ(LVCOPYFOLDER(1, "D:\\SRC", "A:\\DST", 0), FILEOP_REPLACED);
    EXPECT_EQ(read_file("A:\\DST\\SUB\\A.TXT"), "old a");
    EXPECT_EQ(read_file("A:\\DST\\Z.TXT"), "new z") << "the parent level went on";
    // Which of A and B DOS finds first decides whether B was reached.
    EXPECT_EQ(box_texts().size(), 2u);
}

TEST_F(Folders, NeverIntoItself) {
    make_tree("D:\\SRC");
    const auto before = tree("D:\\SRC");
    // The folder itself, a place below it, and a place below it that shows only once the .. is
    // resolved.
    for (const char* destination : {"D:\\SRC", "D:\\SRC\\SUB\\NEW", "D:\\OTHER\\..\\SRC\\X"}) {
        SCOPED_TRACE(destination);
        lv::user::reset_message_boxes();
        EXPECT_EQ(LVCOPYFOLDER(1, "D:\\SRC", destination, 0), FILEOP_NO_TARGET);
        // The message quotes the destination as it was passed, with the .. still in it.
        EXPECT_EQ(box_texts(),
                  std::vector<std::string>{"Cannot Move/Copy D:\\SRC to " + std::string(destination) + "."});
        EXPECT_EQ(tree("D:\\SRC"), before);
    }
}

TEST_F(Folders, StopEndsTheWholeCopy) {
    for (int i = 0; i < 6; ++i)
        make_file("D:\\SRC\\S" + std::to_string(i) + "\\F.TXT", "file " + std::to_string(i));
    press_stop_at_poll(4);
    // A stopped copy still reports FILEOP_DONE, while a stopped delete reports FILEOP_STOPPED.
    EXPECT_EQ(LVCOPYFOLDER(1, "D:\\SRC", "A:\\DST", 0), FILEOP_DONE);
    int copied = 0;
    for (int i = 0; i < 6; ++i)
        copied += exists("A:\\DST\\S" + std::to_string(i) + "\\F.TXT");
    // The files are counted and not named, because the order in which DOS finds the folders
    // decides which three were copied.
    EXPECT_EQ(copied, 3) << "three files, then Stop at the fourth";
}

TEST_F(Folders, DeleteRemovesTheTreeAndItsInformation) {
    make_tree("D:\\SRC");
    // The tree includes a read-only file and a hidden system file, so neither attribute may hold
    // up the delete.
    EXPECT_EQ(LVDELETEFOLDER("D:\\SRC", 0), 0);
    EXPECT_FALSE(exists("D:\\SRC", ATTR_FOLDER));
    // The store keeps its entries apart from the directory, so removing the files alone would
    // leave this text behind.
    EXPECT_EQ(info("D:\\SRC\\SUB", true), "<none>");
    EXPECT_EQ(info("D:\\SRC\\A.TXT"), "<none>");
    // A drive's root is left alone; the current folder is left for its parent first.
    make_file("D:\\KEEP.TXT", "keep");
    // The call reports 0 here too, so only the surviving file shows that nothing was deleted.
    EXPECT_EQ(LVDELETEFOLDER("D:\\", 0), 0);
    EXPECT_TRUE(exists("D:\\KEEP.TXT"));
    make_file("D:\\CUR\\IN\\X.TXT", "x");
    ASSERT_EQ(LVCHANGEDIRECTORY("D:\\CUR\\IN"), 0);
    EXPECT_EQ(LVDELETEFOLDER("D:\\CUR\\IN", 0), 0);
    EXPECT_FALSE(exists("D:\\CUR\\IN", ATTR_FOLDER));
    char current[64] = {};
    // DOS numbers drives from 1 for A:, which makes 4 drive D:. The path comes back without drive
    // letter or leading backslash.
    LVGETCURRENTDIR(4, current);
    EXPECT_STREQ(current, "CUR");
}

TEST_F(Folders, StopDuringADeleteKeepsTheRest) {
    for (int i = 0; i < 5; ++i)
        make_file("D:\\SRC\\F" + std::to_string(i) + ".TXT", "x");
    press_stop_at_poll(3);
    EXPECT_EQ(LVDELETEFOLDER("D:\\SRC", 0), FILEOP_STOPPED);
    int left = 0;
    for (int i = 0; i < 5; ++i)
        left += exists("D:\\SRC\\F" + std::to_string(i) + ".TXT");
    // The third poll comes before the third file is deleted, so two of the five are gone. The
    // folder stays, as it still holds files.
    EXPECT_EQ(left, 3);
    EXPECT_TRUE(exists("D:\\SRC", ATTR_FOLDER));
}

}  // namespace
}  // namespace lv::test
