// Copying one file, removing one and measuring folders, on a FAT16 fixed disk (D:) and a FAT12
// diskette (A:), with the boxes answered by script.
#include <gtest/gtest.h>

#include <string>

#include "controls/wait_box.h"
#include "fileops/file_ops.h"
#include "platform/kernel/global_memory.h"
#include "tests/fileops/fileops_fixture.h"

namespace lv::test {
namespace {

// Test bytes in which a misplaced block shows. i * 7 alone repeats every 26 bytes, and a transfer
// of FFF0h bytes is 2520 * 26, so a transfer written twice or left out would still match; i / 251
// shifts the letters as the offset grows. A shorter pattern is always the beginning of a longer
// one.
std::string pattern(size_t size) {
    std::string s(size, 0);
    for (size_t i = 0; i < size; ++i)
        s[i] = static_cast<char>('A' + (i * 7 + i / 251) % 26);
    return s;
}

class CopyFile : public FileOpsTest {};

TEST_F(CopyFile, CopiesKeepBytesDateTimeAttributesAndInformation) {
    struct Case {
        const char* source;
        const char* destination;
        size_t size;
        WORD attributes;
    };
    const Case cases[] = {
        {"D:\\A.TXT", "D:\\B.TXT", 10, ATTR_ARCHIVE},
        {"D:\\EMPTY.TXT", "A:\\EMPTY.TXT", 0, ATTR_ARCHIVE},
        {"D:\\RO.TXT", "A:\\RO.TXT", 3000, ATTR_READ_ONLY | ATTR_HIDDEN},
        {"D:\\BIG.BIN", "A:\\BIG.BIN", 200000, ATTR_ARCHIVE},  // several transfers of FFF0h
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.source);
        make_file(c.source, pattern(c.size), c.attributes);
        set_info(c.source, std::string("about ") + c.source);
        EXPECT_EQ(LVCOPYFILE(c.source, c.destination, nullptr, 0), FILEOP_DONE);
        // A plain comparison inside EXPECT_TRUE keeps a failure from printing 200000 bytes.
        EXPECT_TRUE(read_file(c.destination) == pattern(c.size));
        FINDRECORD from = find(c.source), to = find(c.destination);
        EXPECT_EQ(to.attribute(), from.attribute());
        EXPECT_EQ(to.date_time(), from.date_time());
        EXPECT_EQ(to.size(), c.size);
        EXPECT_EQ(info(c.destination), std::string("about ") + c.source);
        // Cuts off "A:\" or "D:\", which gives the name because each destination here is in the
        // root.
        std::string name = std::string(c.destination).substr(3);
        std::string listing = mdir(c.destination[0], "/" + name);
        // Source and destination could agree above and both be wrong; the listing pins the date
        // and time themselves.
        EXPECT_NE(listing.find("1991-05-17  10:20"), std::string::npos) << listing;
        EXPECT_NE(listing.find(std::to_string(c.size)), std::string::npos) << listing;
    }
    // Copying a read-only or hidden file to a free name asks the user nothing.
    EXPECT_TRUE(box_texts().empty());
}

TEST_F(CopyFile, AnExistingDestinationIsReplacedOnlyWhenTheUserSaysYes) {
    struct Case {
        int answer;
        bool source_info;
        INT16 result;
        const char* content;
        const char* info;
    };
    const Case cases[] = {
        {IDNO, true, FILEOP_NOT_REPLACED, "old file", "old info"},
        {IDYES, true, FILEOP_REPLACED, "new content", "new info"},
        {IDYES, false, FILEOP_REPLACED, "new content", "<none>"},  // the old information went with the old file
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer);
        make_file("D:\\NEW.TXT", "new content");
        make_file("A:\\OLD.TXT", "old file");
        if (c.source_info)
            set_info("D:\\NEW.TXT", "new info");
        set_info("A:\\OLD.TXT", "old info");
        // Clears the log of the round before, so that the single box expected below is this
        // round's.
        lv::user::reset_message_boxes();
        lv::user::script_message_box_answers({c.answer});
        EXPECT_EQ(LVCOPYFILE("D:\\NEW.TXT", "A:\\OLD.TXT", nullptr, 0), c.result);
        EXPECT_EQ(box_texts(), std::vector<std::string>{"Replace existing file A:\\OLD.TXT."});
        EXPECT_EQ(lv::user::message_box_log()[0].style, MB_YESNO | MB_ICONQUESTION);
        EXPECT_EQ(read_file("A:\\OLD.TXT"), c.content);
        EXPECT_EQ(info("A:\\OLD.TXT"), c.info);
        // The third round needs a NEW.TXT without information, and the second gave it some;
        // removing the file removes its information too.
        ASSERT_EQ(LVREMOVEFILE("D:\\NEW.TXT"), 0);
        ASSERT_EQ(LVREMOVEFILE("A:\\OLD.TXT"), 0);
    }
}

TEST_F(CopyFile, RefusesStoreFilesAndCopiesOntoTheSourceItself) {
    make_file("D:\\DOCS\\A.TXT", "keep me");
    set_info("D:\\DOCS\\A.TXT", "a's info");  // D: now has a DISKINFO.LV
    struct Case {
        const char* destination;
        INT16 result;
        const char* box;
    };
    // The result depends on whether the refused destination exists: D: has a DISKINFO.LV, which is
    // "not replaced", while A: has none, so there is "no target". The last path reaches the source
    // through "." and "..", so comparing the strings would miss it; the box still shows the path
    // as it was given.
    const Case cases[] = {
        {"D:\\DISKINFO.LV", FILEOP_NOT_REPLACED,
         "DISKINFO.LV contains extended file information and cannot be overwritten."},
        {"A:\\DISKINFO.LV", FILEOP_NO_TARGET, "DISKINFO.LV contains extended file information and cannot be copied."},
        {"D:\\DOCS\\A.TXT", FILEOP_NOT_REPLACED, "Cannot Move/Copy D:\\DOCS\\A.TXT over itself."},
        {"D:\\DOCS\\..\\DOCS\\.\\A.TXT", FILEOP_NOT_REPLACED,
         "Cannot Move/Copy D:\\DOCS\\..\\DOCS\\.\\A.TXT over itself."},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.destination);
        lv::user::reset_message_boxes();
        EXPECT_EQ(LVCOPYFILE("D:\\DOCS\\A.TXT", c.destination, nullptr, 0), c.result);
        EXPECT_EQ(box_texts(), std::vector<std::string>{c.box});
        // Creating the destination before noticing that it is the source would have emptied this
        // file.
        EXPECT_EQ(read_file("D:\\DOCS\\A.TXT"), "keep me");
    }
    EXPECT_FALSE(exists("A:\\DISKINFO.LV"));
    EXPECT_EQ(info("D:\\DOCS\\A.TXT"), "a's info");
}

TEST_F(CopyFile, NoRoomAsksRetryOrCancel) {
    // The filler must leave less than 300000 bytes free on A:, and its removal must free enough
    // for the copy.
    make_file("D:\\DOCS\\BIG.BIN", pattern(300000));
    make_file("A:\\FILLER.BIN", pattern(1200000));
    // Cancel: nothing is created.
    lv::user::script_message_box_answers({IDCANCEL});
    EXPECT_EQ(LVCOPYFILE("D:\\DOCS\\BIG.BIN", "A:\\SUB\\BIG.BIN", nullptr, 0), FILEOP_NO_SPACE);
    EXPECT_EQ(box_texts(), std::vector<std::string>{"Not enough space for file A:\\SUB\\BIG.BIN."});
    EXPECT_EQ(lv::user::message_box_log()[0].style, MB_RETRYCANCEL | MB_ICONQUESTION);
    EXPECT_FALSE(exists("A:\\SUB\\BIG.BIN"));
    // Retry after the user made room (on what may be another disk): the folders are made first.
    lv::user::reset_message_boxes();
    // A scripted answer could only say Retry; the responder also deletes the filler while the box
    // is open, as a user making room would.
    lv::user::set_message_box_responder([](const lv::user::MessageBoxRecord&) {
        DOSREMOVEFILE("A:\\FILLER.BIN");
        return IDRETRY;
    });
    EXPECT_EQ(LVCOPYFILE("D:\\DOCS\\BIG.BIN", "A:\\SUB\\BIG.BIN", nullptr, 0), FILEOP_DONE);
    // One box means that the space was measured again after Retry and found sufficient.
    EXPECT_EQ(box_texts().size(), 1u);
    EXPECT_TRUE(read_file("A:\\SUB\\BIG.BIN") == pattern(300000));
}

TEST_F(CopyFile, StopInTheCallersBoxLeavesTheWrittenPart) {
    make_file("D:\\BIG.BIN", pattern(200000));
    HWND box = LVBEGINWAIT(owner, 0, 200000, "Copying");
    ASSERT_NE(box, 0);
    press_stop_at_poll(1);
    // Stop is not a failure to LVCOPYFILE: it returns FILEOP_DONE with a short destination, so the
    // result alone does not tell a caller that the file is incomplete.
    EXPECT_EQ(LVCOPYFILE("D:\\BIG.BIN", "A:\\BIG.BIN", nullptr, box), FILEOP_DONE);
    // The box belongs to the caller, who closes it after the copy.
    LVENDWAIT(box);
    // The free memory is measured again below, after the copy, so the sizes agree only if the copy
    // has given its buffer back.
    std::string written = read_file("A:\\BIG.BIN");
    // The buffer is 70 percent of the largest free global block; one buffer went out, then Stop.
    EXPECT_EQ(written.size(), GlobalCompact(0) * 70 / 100);
    EXPECT_TRUE(written == pattern(written.size()));
    // The part that was written still gets the source's date and time.
    EXPECT_EQ(find("A:\\BIG.BIN").date_time(), find("D:\\BIG.BIN").date_time());
    EXPECT_TRUE(read_file("D:\\BIG.BIN") == pattern(200000));
}

TEST_F(CopyFile, RemoveFile) {
    make_file("D:\\DOCS\\RO.TXT", "x", ATTR_READ_ONLY);
    set_info("D:\\DOCS\\RO.TXT", "ro info");
    struct Case {
        const char* path;
        INT16 result;
        const char* box;
    };
    // The order matters: the second case deletes the file that the third then fails to find. DOS
    // refuses to delete a read-only file, so LVREMOVEFILE must clear that attribute first. A DOS
    // error comes back as the result without a box; only the refusal to delete the store shows
    // one.
    const Case cases[] = {
        {"D:\\DISKINFO.LV", 1, "DISKINFO.LV contains extended file information and cannot be deleted."},
        {"D:\\DOCS\\RO.TXT", 0, nullptr},
        {"D:\\DOCS\\RO.TXT", 2, nullptr},  // DOS: file not found
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        lv::user::reset_message_boxes();
        EXPECT_EQ(LVREMOVEFILE(c.path), c.result);
        EXPECT_EQ(box_texts(), c.box ? std::vector<std::string>{c.box} : std::vector<std::string>{});
    }
    EXPECT_TRUE(exists("D:\\DISKINFO.LV"));
    EXPECT_FALSE(exists("D:\\DOCS\\RO.TXT"));
    // The information goes with the file, while the store that held it stays.
    EXPECT_EQ(info("D:\\DOCS\\RO.TXT"), "<none>");
}

// The three files left out differ in size, so a wrong total points to the one that was counted:
// all of them together would make 70 + 5 + 7 + 9 = 91.
TEST_F(CopyFile, SizesOfFoldersLeaveOutReadOnlyHiddenAndSystemFiles) {
    make_file("D:\\TOP\\TEN.TXT", pattern(10));
    make_file("D:\\TOP\\SUB\\TWENTY.TXT", pattern(20));
    make_file("D:\\TOP\\SUB\\DEEP\\FORTY.TXT", pattern(40));
    make_file("D:\\TOP\\HIDDEN.TXT", pattern(5), ATTR_HIDDEN);
    make_file("D:\\TOP\\RO.TXT", pattern(7), ATTR_READ_ONLY);
    make_file("D:\\TOP\\SYS.TXT", pattern(9), ATTR_SYSTEM);
    struct Case {
        WORD mode;
        WORD files_before, folders_before;
        DWORD size;
        WORD files, folders;
    };
    // SIZE_LEVEL counts TEN.TXT and the folder SUB; SIZE_TREE goes down to 10 + 20 + 40 = 70 bytes
    // in 3 files and 2 folders, TOP itself not counted. Both overwrite the 9s passed in.
    // SIZE_CONTINUE adds to the caller's counts, 4 + 3 = 7 files and 1 + 2 = 3 folders, but
    // returns the size of this tree alone.
    const Case cases[] = {
        {SIZE_LEVEL, 9, 9, 10, 1, 1},
        {SIZE_TREE, 9, 9, 70, 3, 2},
        {SIZE_CONTINUE, 4, 1, 70, 7, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mode);
        WORD files = c.files_before, folders = c.folders_before;
        EXPECT_EQ(LVGETFILEORFOLDERSIZE(c.mode, "D:\\TOP", &files, &folders), c.size);
        EXPECT_EQ(files, c.files);
        EXPECT_EQ(folders, c.folders);
    }
    // Both counters may be null when only the size is wanted.
    EXPECT_EQ(LVGETFILEORFOLDERSIZE(SIZE_TREE, "D:\\TOP", nullptr, nullptr), 70u);
}

}  // namespace
}  // namespace lv::test
