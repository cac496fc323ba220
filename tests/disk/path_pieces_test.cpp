/*
 * Checks the calls that split a DOS path into folder and file name, and those that read the
 * current directory and put it in front of a bare name. The splitting tests work on plain strings
 * and need no disk. The CurrentPath tests run on a network drive C: kept in a host scratch folder,
 * and change the current directory before the calls that depend on it.
 */
#include "disk/path_pieces.h"

#include <cstring>
#include <string>

#include "disk/dos_primitives.h"
#include "tests/disk/disk_fixture.h"

namespace lv::test {
namespace {

TEST(PathPieces, SplitsAtTheLastBackslashOrColon) {
    struct Case {
        const char* path;
        const char* file;
        const char* folder;  // null: no separator
    };
    // The separator belongs to neither piece: "C:A.TXT" splits at the colon and leaves "C", while
    // "C:\A.TXT" splits at the backslash and keeps "C:".
    const Case cases[] = {
        {"C:\\DOCS\\A.TXT", "A.TXT", "C:\\DOCS"},
        {"C:\\A.TXT", "A.TXT", "C:"},
        {"C:A.TXT", "A.TXT", "C"},
        {"C:\\DOCS\\", "", "C:\\DOCS"},
        {"A.TXT", "A.TXT", nullptr},
        {"", "", nullptr},
        {"C:\\A\\B\\C\\D.E", "D.E", "C:\\A\\B\\C"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        char file[80] = "untouched";
        const char* file_at = LVGETFILEFROMPATH(file, c.path);
        EXPECT_STREQ(file, c.file);
        EXPECT_STREQ(file_at, c.file);
        EXPECT_GE(file_at, c.path);  // a pointer into the path itself
        EXPECT_LE(file_at, c.path + std::strlen(c.path));

        char folder[80] = "untouched";
        const char* separator = LVGETPATHFROMFILE(c.path, folder);
        if (c.folder == nullptr) {
            EXPECT_EQ(separator, nullptr);
            // Without a separator the destination is not even emptied, so a caller has to look at
            // the returned null before using it.
            EXPECT_STREQ(folder, "untouched");
        } else {
            ASSERT_NE(separator, nullptr);
            // The folder's length is the separator's index: "C:\DOCS" has 7 characters and the
            // backslash after it stands at index 7.
            EXPECT_EQ(separator, c.path + std::strlen(c.folder));
            EXPECT_STREQ(folder, c.folder);
        }
    }
}

TEST(PathPieces, NullDestinationsOnlyPoint) {
    const char* path = "C:\\A\\B.TXT";
    EXPECT_EQ(LVGETFILEFROMPATH(nullptr, path), path + 5);
    EXPECT_EQ(LVGETPATHFROMFILE(path, nullptr), path + 4);
    EXPECT_EQ(LVGETPATHFROMFILE("B.TXT", nullptr), nullptr);
}

TEST(PathPieces, DestinationMayBeThePathItself) {
    // Callers cut a path down to its folder in its own buffer.
    char path[] = "C:\\DOCS\\A.TXT";
    LVGETPATHFROMFILE(path, path);
    EXPECT_STREQ(path, "C:\\DOCS");
    char name[] = "C:\\DOCS\\A.TXT";
    LVGETFILEFROMPATH(name, name);
    EXPECT_STREQ(name, "A.TXT");
}

class CurrentPath : public DiskTest {
protected:
    void SetUp() override {
        auto root = test_scratch() / "c";
        std::filesystem::create_directories(root / "WORK" / "DEEP");
        pc.add_network_drive('C', root);
        // Drive 2 is C:, counting from A: as 0. It must be current because LVGETCURRENTDIRECTORY
        // takes no drive.
        ASSERT_EQ(LVSELECTCURRENTDRIVE(2) & 0xFF, pc.drive_count());
    }
};

TEST_F(CurrentPath, CurrentDirectoryOfTheRootAndOfAFolder) {
    char buffer[LV_CURRENT_DIRECTORY_SIZE];
    LVGETCURRENTDIRECTORY(buffer);
    EXPECT_STREQ(buffer, "C:\\");
    ASSERT_EQ(LVCHANGEDIRECTORY("C:\\WORK\\DEEP"), 0);
    LVGETCURRENTDIRECTORY(buffer);
    EXPECT_STREQ(buffer, "C:\\WORK\\DEEP");
}

TEST_F(CurrentPath, DeepestCurrentFolderFitsItsBuffer) {
    // Six folders of eight letters and one named GGGGGGG.H: 63 characters after "C:\", as deep
    // as DOS goes; one character more is refused.
    std::string folder;
    std::filesystem::path host = test_scratch() / "c";
    for (char c = 'A'; c < 'A' + 7; ++c) {
        std::string part = c == 'G' ? "GGGGGGG.H" : std::string(8, c);
        folder += (folder.empty() ? "" : "\\") + part;
        host /= part;
    }
    ASSERT_EQ(folder.size(), 63u);
    std::filesystem::create_directories(host);
    // The longer folder exists too, so the 3 (path not found) below comes from the length and not
    // from a missing folder.
    std::filesystem::create_directories(host.parent_path() / "GGGGGGG.HH");
    EXPECT_EQ(LVCHANGEDIRECTORY(("C:\\" + folder + "H").c_str()), 3);
    ASSERT_EQ(LVCHANGEDIRECTORY(("C:\\" + folder).c_str()), 0);
    // The result needs 3 + 63 + 1 = 67 bytes with its terminator; the four bytes behind the buffer
    // show a write past its end.
    char buffer[LV_CURRENT_DIRECTORY_SIZE + 4];
    std::memset(buffer, '#', sizeof buffer);
    LVGETCURRENTDIRECTORY(buffer);
    EXPECT_EQ(std::string(buffer), "C:\\" + folder);
    EXPECT_EQ(std::string(buffer + LV_CURRENT_DIRECTORY_SIZE, 4), "####");
}

TEST_F(CurrentPath, InsertsTheCurrentPathWithOneBackslash) {
    char name[LV_PATH_SIZE] = "X.TXT";
    LVINSERTCURRENTPATH(name);
    // The root "C:\" already ends in a backslash, so none is added; "C:\WORK" below needs one.
    EXPECT_STREQ(name, "C:\\X.TXT");

    ASSERT_EQ(LVCHANGEDIRECTORY("C:\\WORK"), 0);
    std::strcpy(name, "X.TXT");
    LVINSERTCURRENTPATH(name);
    EXPECT_STREQ(name, "C:\\WORK\\X.TXT");
}

TEST_F(CurrentPath, RefusesAPathLongerThanItsBuffer) {
    ASSERT_EQ(LVCHANGEDIRECTORY("C:\\WORK\\DEEP"), 0);  // "C:\WORK\DEEP\" is 13 characters
    char name[LV_PATH_SIZE + 8];
    std::memset(name, '#', sizeof name);
    // 13 characters of prefix and one terminator leave this many for the name, so the result fills
    // LV_PATH_SIZE exactly.
    std::string fits(LV_PATH_SIZE - 1 - 13, 'N');
    std::strcpy(name, fits.c_str());
    LVINSERTCURRENTPATH(name);
    EXPECT_EQ(std::string(name), "C:\\WORK\\DEEP\\" + fits);

    std::string too_long(LV_PATH_SIZE - 13, 'N');
    std::memset(name, '#', sizeof name);
    std::strcpy(name, too_long.c_str());
    LVINSERTCURRENTPATH(name);
    EXPECT_EQ(std::string(name), too_long);  // unchanged
    EXPECT_EQ(name[LV_PATH_SIZE], '#');
}

}  // namespace
}  // namespace lv::test
