/*
 * Checks OpenFile and the whole-file helpers against a simulated PC, from name lookup through to
 * the bytes read or written. The fixture makes its PC the current one, builds the folders and sets
 * drive and directory through int21, so relative names have a known starting point. Tests then
 * open files with OpenFile and use the returned handle directly in DOS read, write and close
 * calls. The message box log and its prepared answers are shared between tests, so they are reset
 * before and after each one.
 */
#include "platform/kernel/open_file.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "platform/dos/int21.h"
#include "platform/dos/pc.h"
#include "platform/kernel/profile.h"
#include "platform/user/message_box.h"
#include "tests/support/test_paths.h"
#include "tests/support/tiny_disk.h"

namespace {

using lv::DosError;

// C: is a host folder with C:\WINDOWS and C:\WORK (the current folder), A: an empty
// diskette drive.
class OpenFileTest : public ::testing::Test {
protected:
    // The drives must exist before the current drive and folder are set, because those DOS calls
    // act on them. The folder is named after the running test, so tests running side by side don't
    // share files.
    void SetUp() override {
        m_folder = lv::test::scratch_dir(std::string("kernel_open_file_") +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_folder / "WINDOWS");
        std::filesystem::create_directories(m_folder / "WORK");
        std::ofstream(m_folder / "WINDOWS" / "WIN.INI") << "[windows]\r\n";
        std::ofstream(m_folder / "WORK" / "NOTES.TXT") << "hello";
        m_pc.add_network_drive('C', m_folder);
        m_pc.add_diskette_drive('A');
        lv::kernel::set_windows_directory("C:\\WINDOWS");
        // DOS numbers drives from 0 for A:, so 2 selects C:. The directory change below names its
        // drive but does not select it.
        dos(lv::dos::DOS_SELECT_DRIVE, 2);
        lv::dos::Regs r;
        r.ax = static_cast<uint16_t>(lv::dos::DOS_CHANGE_DIR << 8);
        r.ds_dx = const_cast<char*>("C:\\WORK");
        lv::dos::int21(r);
        // A fatal failure here makes the test framework skip the test body, so no test runs from
        // the wrong folder.
        ASSERT_FALSE(r.carry);
        lv::user::reset_message_boxes();
    }
    void TearDown() override { lv::user::reset_message_boxes(); }

    // The function number belongs in AH, the high byte of AX, hence the shift by 8: 0x3E becomes
    // 0x3E00.
    static lv::dos::Regs dos(uint8_t function, uint16_t dx = 0, uint16_t bx = 0) {
        lv::dos::Regs r;
        r.ax = static_cast<uint16_t>(function << 8);
        r.dx = dx;
        r.bx = bx;
        lv::dos::int21(r);
        return r;
    }
    // One read of at most 63 bytes, enough for the short texts used here. A failed read gives
    // "<error>", which keeps it distinct from the empty string of an empty file.
    static std::string read_all(HFILE h) {
        char buffer[64] = {};
        lv::dos::Regs r;
        r.ax = static_cast<uint16_t>(lv::dos::DOS_READ << 8);
        r.bx = static_cast<uint16_t>(h);
        r.cx = sizeof buffer - 1;
        r.ds_dx = buffer;
        lv::dos::int21(r);
        return r.carry ? "<error>" : std::string(buffer, r.ax);
    }
    static bool write_some(HFILE h, const char* text) {
        lv::dos::Regs r;
        r.ax = static_cast<uint16_t>(lv::dos::DOS_WRITE << 8);
        r.bx = static_cast<uint16_t>(h);
        r.cx = static_cast<uint16_t>(std::strlen(text));
        r.ds_dx = const_cast<char*>(text);
        lv::dos::int21(r);
        // DOS can write fewer bytes than asked without setting carry, so the count in AX is
        // compared too.
        return !r.carry && r.ax == r.cx;
    }
    static void close(HFILE h) { dos(lv::dos::DOS_CLOSE, 0, static_cast<uint16_t>(h)); }

    std::filesystem::path m_folder;
    lv::dos::Pc m_pc;
    // Declared after m_pc so that it is built after the PC it refers to and destroyed before it.
    lv::dos::ScopedPc m_use{m_pc};
};

TEST_F(OpenFileTest, QualifiesNamesAndFillsTheRecord) {
    struct Case {
        const char* name;
        const char* path;
    };
    // All but the last start from or name C:\WORK. In the third, ".." climbs from C:\WORK to C:\,
    // "work" goes back down and "." stays there.
    const Case cases[] = {
        {"notes.txt", "C:\\WORK\\NOTES.TXT"},
        {"c:notes.txt", "C:\\WORK\\NOTES.TXT"},
        {"..\\work\\.\\Notes.Txt", "C:\\WORK\\NOTES.TXT"},
        {"\\WORK\\NOTES.TXT", "C:\\WORK\\NOTES.TXT"},
        {"win.ini", "C:\\WINDOWS\\WIN.INI"},  // a bare name is looked for in the Windows directory too
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OFSTRUCT of;
        // Filling the record with 0xEE first shows that OpenFile itself writes the fields,
        // including the zeros in reserved.
        std::memset(&of, 0xEE, sizeof of);
        HFILE h = OpenFile(c.name, &of, OF_READ);
        ASSERT_GE(h, 0);
        EXPECT_STREQ(of.szPathName, c.path);
        // The full record size: 1 + 1 + 2 + 4 bytes of fields and 128 for the path.
        EXPECT_EQ(of.cBytes, 136);
        EXPECT_EQ(of.nErrCode, 0);
        EXPECT_EQ(of.fFixedDisk, 1) << "a network drive counts as fixed";
        const BYTE zero[4] = {};
        EXPECT_EQ(std::memcmp(of.reserved, zero, 4), 0);
        close(h);
    }
}

TEST_F(OpenFileTest, ModesReadWriteCreateAndExist) {
    OFSTRUCT of;
    HFILE h = OpenFile("NOTES.TXT", &of, OF_READ);
    EXPECT_EQ(read_all(h), "hello");
    EXPECT_FALSE(write_some(h, "x")) << "read-only access";
    close(h);

    h = OpenFile("NOTES.TXT", &of, OF_READWRITE);
    // Overwrites only the first byte, leaving "Jello", so the file still has content for OF_CREATE
    // to empty.
    EXPECT_TRUE(write_some(h, "J"));
    close(h);

    // OF_CREATE empties an existing file and opens it with the access asked for.
    h = OpenFile("NOTES.TXT", &of, OF_CREATE | OF_READWRITE);
    ASSERT_GE(h, 0);
    // An empty string rather than "<error>" proves both that the file was emptied and that the
    // handle may read.
    EXPECT_EQ(read_all(h), "");
    EXPECT_TRUE(write_some(h, "new"));
    close(h);
    EXPECT_EQ(std::filesystem::file_size(m_folder / "WORK" / "NOTES.TXT"), 3u);

    // OF_CREATE makes new files in the current folder, never in the Windows directory.
    h = OpenFile("FRESH.DAT", &of, OF_CREATE | OF_WRITE);
    ASSERT_GE(h, 0);
    EXPECT_STREQ(of.szPathName, "C:\\WORK\\FRESH.DAT");
    close(h);

    // OF_EXIST answers without leaving the file open: its handle number is free again.
    HFILE probe = OpenFile("NOTES.TXT", &of, OF_EXIST);
    EXPECT_GE(probe, 0);
    HFILE again = OpenFile("NOTES.TXT", &of, OF_READ);
    EXPECT_EQ(again, probe);
    close(again);
}

TEST_F(OpenFileTest, FailuresReportTheDosError) {
    struct Case {
        const char* name;
        WORD style;
        DosError error;
    };
    const Case cases[] = {
        {"MISSING.TXT", OF_READ, DosError::FileNotFound},
        {"MISSING.TXT", OF_EXIST, DosError::FileNotFound},
        {"C:\\NODIR\\X.TXT", OF_READ, DosError::PathNotFound},
        {"C:\\NODIR\\X.TXT", OF_CREATE | OF_WRITE, DosError::PathNotFound},
        {"Q:\\X.TXT", OF_READ, DosError::PathNotFound},  // as DOS answers the open
        {"Q:X.TXT", OF_READ, DosError::InvalidDrive},    // no current folder to start from
        {"\\..\\X.TXT", OF_READ, DosError::PathNotFound},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        OFSTRUCT of{};
        EXPECT_EQ(OpenFile(c.name, &of, c.style), HFILE_ERROR);
        EXPECT_EQ(of.nErrCode, static_cast<WORD>(c.error));
    }
    // A path too long for szPathName is refused rather than cut.
    std::string longer = "C:\\" + std::string(60, 'A') + "\\" + std::string(60, 'B') + "\\X.TXT";
    OFSTRUCT of{};
    EXPECT_EQ(OpenFile(longer.c_str(), &of, OF_READ), HFILE_ERROR);
    EXPECT_EQ(of.nErrCode, static_cast<WORD>(DosError::PathNotFound));
    EXPECT_TRUE(lv::user::message_box_log().empty()) << "no prompt without OF_PROMPT";
}

TEST_F(OpenFileTest, PromptAsksForTheDiskOnlyOnRemovableDrives) {
    OFSTRUCT of{};
    // Cancel ends the call.
    lv::user::script_message_box_answers({IDCANCEL});
    EXPECT_EQ(OpenFile("A:\\DATA\\REPORT.TXT", &of, OF_READ | OF_PROMPT | OF_CANCEL), HFILE_ERROR);
    ASSERT_EQ(lv::user::message_box_log().size(), 1u);
    const auto& box = lv::user::message_box_log()[0];
    EXPECT_EQ(box.text, "Cannot find REPORT.TXT. Insert the disk with this file in drive A:.");
    // The mask keeps just the button bits, so an icon or other style bit doesn't affect the
    // comparison.
    EXPECT_EQ(box.style & MB_TYPEMASK, MB_OKCANCEL);
    EXPECT_EQ(of.nErrCode, static_cast<WORD>(DosError::FileNotFound));
    EXPECT_STREQ(of.szPathName, "A:\\DATA\\REPORT.TXT");
    EXPECT_EQ(of.fFixedDisk, 0);

    // Without OF_CANCEL the box has only OK; a disk that never comes ends after the limit.
    lv::user::reset_message_boxes();
    EXPECT_EQ(OpenFile("A:\\REPORT.TXT", &of, OF_READ | OF_PROMPT), HFILE_ERROR);
    EXPECT_EQ(lv::user::message_box_log().size(), static_cast<size_t>(OPEN_FILE_PROMPT_LIMIT));
    EXPECT_EQ(lv::user::message_box_log()[0].style & MB_TYPEMASK, MB_OK);

    // The user puts the disk in and presses OK: the second try opens the file.
    lv::user::reset_message_boxes();
    auto disk = lv::test::TinyDisk::floppy_360k().with_file("REPORT.TXT", "on the diskette");
    // The first try meets an empty drive, and this runs while OpenFile waits for its answer. It
    // captures the local disk by reference, so it must not be called after the test body ends.
    lv::user::set_message_box_responder([&](const lv::user::MessageBoxRecord&) {
        m_pc.insert_diskette('A', disk.device());
        return IDOK;
    });
    HFILE h = OpenFile("A:\\REPORT.TXT", &of, OF_READ | OF_PROMPT | OF_CANCEL);
    ASSERT_GE(h, 0);
    EXPECT_EQ(read_all(h), "on the diskette");
    close(h);
    // One box means that the retry after OK succeeded without asking again.
    EXPECT_EQ(lv::user::message_box_log().size(), 1u);
    EXPECT_EQ(of.nErrCode, 0);
    EXPECT_EQ(of.fFixedDisk, 0);

    // A missing file on a fixed or network drive is simply missing.
    lv::user::reset_message_boxes();
    EXPECT_EQ(OpenFile("C:\\MISSING.TXT", &of, OF_READ | OF_PROMPT | OF_CANCEL), HFILE_ERROR);
    EXPECT_TRUE(lv::user::message_box_log().empty());
}

TEST_F(OpenFileTest, WholeFileHelpersRoundTrip) {
    // 40000 is above 32767 but below 65536, so a byte count handled as a signed 16-bit number
    // would turn negative. The pattern steps by 7 modulo 256 (index 37 gives 259, stored as 3), so
    // neighbouring bytes differ and a lost or shifted byte shows.
    std::vector<uint8_t> bytes(40000);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 7);
    ASSERT_TRUE(lv::kernel::write_dos_file("C:\\WORK\\BIG.BIN", bytes));
    auto back = lv::kernel::read_dos_file("C:\\WORK\\BIG.BIN");
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, bytes);
    EXPECT_EQ(lv::kernel::read_dos_file("C:\\WORK\\NONE.BIN").error(), DosError::FileNotFound);
}

}  // namespace
