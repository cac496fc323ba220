/*
 * Checks how WIN.INI text is looked up and edited, first in memory through ProfileText, then
 * through the Windows profile calls on a file. The in-memory tests parse a string, query or change
 * it and compare the resulting bytes. The fixture maps drive C: to a host folder, so a test can
 * write the file directly, work on it through the profile calls and read the host file back. The
 * last test edits a FAT disk image and has outside tools check it. A Pc must be in use and the
 * Windows directory set before the profile calls run.
 */
#include "platform/kernel/profile.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/dos/pc.h"
#include "tests/support/test_paths.h"
#include "tests/support/tiny_disk.h"

using lv::kernel::ProfileText;

namespace {

// The length comes from the string, not from a terminating zero, so control bytes and a last line
// without a line end reach the parser unchanged.
ProfileText text_of(const std::string& s) {
    return ProfileText::parse(std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(s.data()), s.size()));
}
std::string string_of(const ProfileText& t) {
    auto b = t.bytes();
    return std::string(b.begin(), b.end());
}

// Several tests depend on the exact spelling here: blanks around a key and its value, a key given
// twice, a commented-out key, a line without '=' and a missing final line end.
const std::string SAMPLE =
    "; WIN.INI for a test\r\n"
    "[windows]\r\n"
    "device=PCL / HP LaserJet,HPPCL,LPT1:\r\n"
    "  Load = clock.exe  \r\n"
    "\r\n"
    "[intl]\r\n"
    "iDate=1\r\n"
    "iDate=2\r\n"
    "; iTime=1\r\n"
    "not a key line\r\n"
    "[LVIcons]\r\n"
    "Text=TXT DOC\r\n"
    "Pictures=PCX BMP";  // the last line has no line end

TEST(ProfileText, LooksUpWithoutRegardToCaseOrBlanks) {
    ProfileText t = text_of(SAMPLE);
    struct Case {
        const char* app;
        const char* key;
        // nullopt means that no such key was found, which differs from a key with an empty value.
        std::optional<std::string> value;
    };
    const Case cases[] = {
        {"windows", "device", "PCL / HP LaserJet,HPPCL,LPT1:"},
        {"WINDOWS", "load", "clock.exe"},
        {"Intl", "IDATE", "1"},           // the first of two equal keys
        {"intl", "iTime", std::nullopt},  // commented out
        {"intl", "not a key line", std::nullopt},
        {"lvicons", "pictures", "PCX BMP"},
        {"nowhere", "device", std::nullopt},
    };
    for (const auto& c : cases)
        EXPECT_EQ(t.value(c.app, c.key), c.value) << c.app << "/" << c.key;
    // The repeated iDate is listed once, and neither the commented-out iTime nor the line without
    // '=' counts as a key.
    EXPECT_EQ(t.keys("INTL"), (std::vector<std::string>{"iDate"}));
    // Names come back in file order and in the file's own spelling, whatever case the caller used.
    EXPECT_EQ(t.keys("windows"), (std::vector<std::string>{"device", "Load"}));
    // A section that is not there gives nullopt rather than an empty list.
    EXPECT_EQ(t.keys("none"), std::nullopt);
    EXPECT_EQ(t.section_names(), (std::vector<std::string>{"windows", "intl", "LVIcons"}));
    EXPECT_EQ(string_of(t), SAMPLE) << "parsing alone changes no byte";
}

TEST(ProfileText, EditsKeepEveryOtherLineAsItWas) {
    // The edits build on one another and the whole text is compared once after them, so their
    // order matters.
    ProfileText t = text_of(SAMPLE);
    // The line is rewritten as key=value: the blanks around it go, but the file's spelling "Load"
    // stays although the caller passed "LOAD".
    EXPECT_TRUE(t.set("WINDOWS", "LOAD", "calc.exe"));
    EXPECT_FALSE(t.set("windows", "load", "calc.exe")) << "same value: nothing changes";
    EXPECT_TRUE(t.set("windows", "spooler", "yes"));  // after the last key, before the blank line
    EXPECT_TRUE(t.set("LVIcons", "Sound", "WAV"));    // the last line gets its line end first
    // An unknown section is added at the end, with a blank line put before its header.
    EXPECT_TRUE(t.set("LVDossaro", "Path", "C:\\LV"));
    EXPECT_TRUE(t.remove_key("intl", "idate"));  // both copies go
    // The result tells whether the text changed; both copies went in the call above, so nothing is
    // left to remove.
    EXPECT_FALSE(t.remove_key("intl", "idate"));
    EXPECT_EQ(string_of(t),
              "; WIN.INI for a test\r\n"
              "[windows]\r\n"
              "device=PCL / HP LaserJet,HPPCL,LPT1:\r\n"
              "Load=calc.exe\r\n"
              "spooler=yes\r\n"
              "\r\n"
              "[intl]\r\n"
              "; iTime=1\r\n"
              "not a key line\r\n"
              "[LVIcons]\r\n"
              "Text=TXT DOC\r\n"
              "Pictures=PCX BMP\r\n"
              "Sound=WAV\r\n"
              "\r\n"
              "[LVDossaro]\r\n"
              "Path=C:\\LV\r\n");
    EXPECT_TRUE(t.remove_section("Intl"));
    EXPECT_EQ(t.section_names(), (std::vector<std::string>{"windows", "LVIcons", "LVDossaro"}));
    EXPECT_EQ(t.value("lvicons", "text"), "TXT DOC");
}

TEST(ProfileText, OddBytesParseAndKeepLoneLineFeedsAndTheEndOfFileMark) {
    const std::string odd = "[a]\nx=1\n[b\nz = 2\r\n\x1A garbage after the end mark";
    ProfileText t = text_of(odd);
    EXPECT_EQ(t.value("a", "x"), "1");
    EXPECT_EQ(t.value("b", "z"), "2") << "a header without ']' still names its section";
    // The new line takes the lone line feed used by its neighbours, not CR LF, and it lands before
    // the header of the next section.
    EXPECT_TRUE(t.set("a", "y", "3"));
    EXPECT_EQ(string_of(t), "[a]\nx=1\ny=3\n[b\nz = 2\r\n\x1A garbage after the end mark");
    ProfileText empty = text_of("");
    // With no text to separate from, the new section gets no blank line before it, and the line
    // ends are CR LF.
    EXPECT_TRUE(empty.set("new", "k", "v"));
    EXPECT_EQ(string_of(empty), "[new]\r\nk=v\r\n");
}

// WIN.INI on the PC's C: drive, a host folder.
class WinIni : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder is named after the running test, so tests do not see each other's WIN.INI.
        m_folder = lv::test::scratch_dir(std::string("kernel_profile_") +
                                         ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_folder / "WINDOWS");
        m_pc.add_network_drive('C', m_folder);
        lv::kernel::set_windows_directory("C:\\WINDOWS");
    }
    // Binary mode keeps CR LF as given. The temporary stream closes at the end of the statement,
    // so the bytes are in the file before the next profile call.
    void write(const std::string& s) { std::ofstream(m_folder / "WINDOWS" / "WIN.INI", std::ios::binary) << s; }
    // Reads the host file directly rather than through the profile calls, so a test sees what was
    // really stored. A missing file reads as an empty string.
    std::string read() {
        std::ifstream in(m_folder / "WINDOWS" / "WIN.INI", std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    std::filesystem::path m_folder;
    lv::dos::Pc m_pc;
    // Must stay below m_pc: members are built in order and destroyed in reverse, so the PC exists
    // for as long as it is in use.
    lv::dos::ScopedPc m_use{m_pc};
};

TEST_F(WinIni, GetProfileStringCutsToTheBufferAndListsKeys) {
    write(SAMPLE);
    char buffer[64];
    // The returned count leaves out the terminating zero: "clock.exe" is 9.
    EXPECT_EQ(GetProfileString("windows", "load", "none", buffer, sizeof buffer), 9);
    EXPECT_STREQ(buffer, "clock.exe");
    EXPECT_EQ(GetProfileString("windows", "missing", "none", buffer, sizeof buffer), 4);
    EXPECT_STREQ(buffer, "none");
    // A buffer of 4 holds three characters and the zero, so the value is cut to "PCL" and 3 is
    // returned.
    EXPECT_EQ(GetProfileString("windows", "device", "", buffer, 4), 3);
    EXPECT_STREQ(buffer, "PCL");
    EXPECT_EQ(GetProfileString("windows", "missing", nullptr, buffer, sizeof buffer), 0);

    // A null key lists the section's keys, each with its zero, and one more zero.
    std::memset(buffer, 'X', sizeof buffer);
    // "Text" and "Pictures" with their zeros take 5 + 9 = 14 bytes; the closing extra zero is not
    // counted.
    EXPECT_EQ(GetProfileString("LVICONS", nullptr, "", buffer, sizeof buffer), 14);
    // The explicit length is needed because the text contains zeros. The X in the sixteenth byte
    // shows that nothing was written after the list.
    EXPECT_EQ(std::string(buffer, 16), std::string("Text\0Pictures\0\0X", 16));
    // A name that does not fit whole ends the list; the list still ends with two zeros.
    std::memset(buffer, 'X', sizeof buffer);
    // "Text" takes 5 bytes with its zero; "Pictures" would need 9 more plus the closing zero, 15
    // in all, and only 10 are there.
    EXPECT_EQ(GetProfileString("LVIcons", nullptr, "", buffer, 10), 5);
    EXPECT_EQ(std::string(buffer, 7), std::string("Text\0\0X", 7));
    EXPECT_EQ(GetProfileString("nothing", nullptr, "", buffer, sizeof buffer), 0);
    EXPECT_EQ(std::string(buffer, 2), std::string("\0\0", 2));
}

TEST_F(WinIni, GetProfileIntReadsDecimalOrGivesTheDefault) {
    write("[intl]\r\niDate=2\r\niTime=-1\r\nbad=x1\r\nmix=12ab\r\nbig=70000\r\n");
    struct Case {
        const char* key;
        INT16 expect;
    };
    // Reading stops at the first character that is no digit, so "12ab" gives 12, while "x1" has no
    // leading number and gives the default. 70000 does not fit 16 bits and wraps: 70000 - 65536 =
    // 4464.
    const Case cases[] = {{"iDate", 2}, {"iTime", -1}, {"bad", 99}, {"mix", 12}, {"big", 4464}, {"none", 99}};
    for (const auto& c : cases)
        EXPECT_EQ(GetProfileInt("intl", c.key, 99), c.expect) << c.key;
}

TEST_F(WinIni, WriteProfileStringChangesTheFileOnDiskAndNothingElse) {
    write(SAMPLE);
    EXPECT_EQ(WriteProfileString("Windows", "Load", "calc.exe"), TRUE16);
    char buffer[32];
    GetProfileString("windows", "LOAD", "", buffer, sizeof buffer);
    EXPECT_STREQ(buffer, "calc.exe");
    std::string expect = SAMPLE;
    // 20 is the length of the old line with its blanks but without its line end, which must stay.
    expect.replace(expect.find("  Load = clock.exe  "), 20, "Load=calc.exe");
    EXPECT_EQ(read(), expect);

    // A null value deletes the key; a null key, further down, deletes the whole section.
    EXPECT_EQ(WriteProfileString("windows", "load", nullptr), TRUE16);
    EXPECT_EQ(GetProfileString("windows", "load", "gone", buffer, sizeof buffer), 4);
    EXPECT_EQ(WriteProfileString("intl", nullptr, nullptr), TRUE16);
    EXPECT_EQ(GetProfileInt("intl", "iDate", -5), -5);
    EXPECT_EQ(read().find("[intl]"), std::string::npos);

    // Values and names that would break the file are refused and leave it alone.
    std::string before = read();
    // A line end inside a value would start a new line in the file, and 0x1A is the end-of-file
    // mark.
    const char* bad_values[] = {"two\r\nlines", "a\nb", "end\x1A"};
    for (const char* v : bad_values)
        EXPECT_EQ(WriteProfileString("windows", "x", v), FALSE16);
    // '=' in a key or ']' in a section name would make the line read back as a different name.
    EXPECT_EQ(WriteProfileString("windows", "a=b", "c"), FALSE16);
    EXPECT_EQ(WriteProfileString("win]dows", "a", "c"), FALSE16);
    EXPECT_EQ(WriteProfileString(nullptr, "a", "c"), FALSE16);
    EXPECT_EQ(read(), before);
}

TEST_F(WinIni, AMissingFileGivesDefaultsAndIsMadeByTheFirstWrite) {
    char buffer[16];
    EXPECT_EQ(GetProfileString("windows", "device", "dflt", buffer, sizeof buffer), 4);
    EXPECT_EQ(GetProfileInt("intl", "iDate", 7), 7);
    EXPECT_EQ(WriteProfileString("LVDossaro", "Path", "C:\\LV"), TRUE16);
    EXPECT_EQ(read(), "[LVDossaro]\r\nPath=C:\\LV\r\n");
    // A Windows directory that does not exist cannot be written.
    lv::kernel::set_windows_directory("C:\\NOWHERE");
    EXPECT_EQ(WriteProfileString("a", "b", "c"), FALSE16);
    // The directory is set through a free function and the fixture has no teardown that undoes it,
    // so it is put back here.
    lv::kernel::set_windows_directory("C:\\WINDOWS");
}

// WIN.INI on a FAT fixed disk: the edits go through the FAT driver and the outside tools must
// find a clean volume holding exactly the file we mean.
TEST(WinIniOnFat, EditsLeaveAVolumeThatFsckAndMtoolsAgreeWith) {
    auto disk = lv::test::TinyDisk::fixed(2048).with_file("WINDOWS\\WIN.INI", SAMPLE);
    lv::dos::Pc pc;
    pc.add_fixed_disk('C', disk.device());
    lv::dos::ScopedPc use(pc);
    lv::kernel::set_windows_directory("C:\\WINDOWS");
    ASSERT_EQ(WriteProfileString("intl", "iTime", "1"), TRUE16);
    ASSERT_EQ(WriteProfileString("LVIcons", nullptr, nullptr), TRUE16);
    // Long enough to need more than one cluster.
    ASSERT_EQ(WriteProfileString("LVDossaro", "Long", std::string(3000, 'L').c_str()), TRUE16);

    // The same three edits done by hand: [LVIcons] was last, so the text is cut there; iTime
    // follows the last iDate, ahead of the comment; the new section comes after a blank line.
    std::string expect = SAMPLE.substr(0, SAMPLE.find("[LVIcons]"));
    expect.insert(expect.find("; iTime=1"), "iTime=1\r\n");
    expect += "\r\n[LVDossaro]\r\nLong=" + std::string(3000, 'L') + "\r\n";
    auto image = lv::test::scratch_dir("kernel_profile_fat") / "disk.img";
    disk.save(image);
    std::string fsck, content;
    // With -n the checker changes nothing, and exit status 0 means it found no errors; its output
    // is shown if the check fails.
    EXPECT_EQ(lv::test::run_command(std::string(LV_FSCK_FAT) + " -n " + image.string(), &fsck), 0) << fsck;
    ASSERT_EQ(lv::test::run_command(std::string(LV_MTYPE) + " -i " + image.string() + " ::/WINDOWS/WIN.INI", &content),
              0);
    EXPECT_EQ(content, expect);
}

}  // namespace
