// The system-file edits on whole texts: PATH statements, FILES and BUFFERS, the WIN.INI section.
#include "install/text_edits.h"

#include <functional>
#include <span>
#include <string>

#include <gtest/gtest.h>

namespace lv::install {
namespace {

const std::string WIN = "C:\\WINDOWS";
const std::string INST = "C:\\LORVANE";

// A text before an edit, whether the edit says it changed the text, and the text after it.
struct EditCase {
    const char* name;
    std::string before;
    bool changed;
    std::string after;
};

// The returned flag and the text are checked separately, so an edit that changes the text but
// reports nothing fails, as does one that reports a change it did not make. The edit works on a
// copy, which leaves the table as it was.
void expect_edits(std::span<const EditCase> cases, const std::function<bool(std::string&)>& edit) {
    for (const EditCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = c.before;
        EXPECT_EQ(edit(text), c.changed);
        EXPECT_EQ(text, c.after);
    }
}

TEST(PathStatement, AppendsWhatIsMissingAndLeavesTheRest) {
    // The Windows directory goes in before the install directory, each only if the statement lacks
    // it. Ctrl-Z is the DOS end-of-file mark, so new text has to land in front of it to be read. A
    // new PATH line is set off by an empty line when there is text before it, but not in a file
    // that holds only Ctrl-Z.
    const EditCase cases[] = {
        {"lower-case path gains both", "path c:\\dos\r\n", true, "path c:\\dos;C:\\WINDOWS;C:\\LORVANE\r\n"},
        {"a final ; is not doubled", "PATH=C:\\DOS;\r\n", true, "PATH=C:\\DOS;C:\\WINDOWS;C:\\LORVANE\r\n"},
        {"both named in any case", "PATH c:\\windows;C:\\Lorvane\r\n", false, "PATH c:\\windows;C:\\Lorvane\r\n"},
        {"only the missing one", "PATH C:\\WINDOWS\r\n", true, "PATH C:\\WINDOWS;C:\\LORVANE\r\n"},
        {"SET PATH= when no PATH line", "ECHO OFF\r\nSET PATH=C:\\DOS\r\nVER\r\n", true,
         "ECHO OFF\r\nSET PATH=C:\\DOS;C:\\WINDOWS;C:\\LORVANE\r\nVER\r\n"},
        {"the first PATH line only", "  PATH = C:\\DOS\r\nPATH C:\\X\r\n", true,
         "  PATH = C:\\DOS;C:\\WINDOWS;C:\\LORVANE\r\nPATH C:\\X\r\n"},
        {"a directory on another line does not count", "REM C:\\WINDOWS C:\\LORVANE\r\nPATH C:\\DOS\r\n", true,
         "REM C:\\WINDOWS C:\\LORVANE\r\nPATH C:\\DOS;C:\\WINDOWS;C:\\LORVANE\r\n"},
        {"Ctrl-Z after the statement stays", "PATH C:\\DOS\x1A", true, "PATH C:\\DOS;C:\\WINDOWS;C:\\LORVANE\x1A"},
        {"no statement: one is appended", "ECHO OFF\r\n\x1A", true,
         "ECHO OFF\r\n\r\nPATH C:\\WINDOWS;C:\\LORVANE\r\n\x1A"},
        {"new file of one Ctrl-Z", "\x1A", true, "PATH C:\\WINDOWS;C:\\LORVANE\r\n\x1A"},
    };
    expect_edits(cases, [](std::string& text) { return edit_path_statement(text, WIN, INST); });
}

TEST(PathStatement, LongDirectoriesAreAppendedWhole) {
    // Two 64-character directories need more than a fixed 128 bytes of spare room.
    std::string win = "C:\\" + std::string(61, 'W');
    // Each name is 3 + 61 = 64 characters, and with a semicolon before each the statement grows by
    // 130 bytes. The line behind it must move along unharmed.
    std::string inst = "C:\\" + std::string(61, 'L');
    std::string text = "PATH C:\\DOS\r\nECHO DONE\r\n";
    EXPECT_TRUE(edit_path_statement(text, win, inst));
    EXPECT_EQ(text, "PATH C:\\DOS;" + win + ";" + inst + "\r\nECHO DONE\r\n");
}

TEST(FilesBuffers, RaisesNumbersBelowTwentyAndAddsMissingLines) {
    // Twenty is the lowest value left alone, and only the digits are replaced, so spacing and
    // letter case stay. A missing FILES line is added before a missing BUFFERS line. An unfinished
    // last line is first given its CR LF, or the new statement would run on from it, and a text
    // without Ctrl-Z gets one at the end.
    const EditCase cases[] = {
        {"FILES raised, BUFFERS kept", "FILES=10\r\nBUFFERS=30\r\n", true, "FILES=20\r\nBUFFERS=30\r\n"},
        {"spaces around = stay", "files = 08\r\nbuffers =25\r\n", true, "files = 20\r\nbuffers =25\r\n"},
        {"both high enough", "FILES=40\r\nBUFFERS=20\r\n", false, "FILES=40\r\nBUFFERS=20\r\n"},
        {"no number counts as 0", "FILES=\r\nBUFFERS=20\r\n", true, "FILES=20\r\nBUFFERS=20\r\n"},
        {"missing BUFFERS appended", "DEVICE=X.SYS\r\nFILES=30\r\n\x1A", true,
         "DEVICE=X.SYS\r\nFILES=30\r\nBUFFERS=20\r\n\x1A"},
        {"both missing in a new file", "\x1A", true, "FILES=20\r\nBUFFERS=20\r\n\x1A"},
        {"a last line without its line end", "BUFFERS=30", true, "BUFFERS=30\r\nFILES=20\r\n\x1A"},
        {"a bare LF is no line end", "\n", true, "\n\r\nFILES=20\r\nBUFFERS=20\r\n\x1A"},
        {"only the first FILES line", "FILES=5\r\nBUFFERS=30\r\nFILES=5\r\n", true,
         "FILES=20\r\nBUFFERS=30\r\nFILES=5\r\n"},
    };
    expect_edits(cases, [](std::string& text) { return edit_files_buffers(text); });
}

TEST(WinIniSection, HeaderLineIsFoundOnlyAlone) {
    struct Case {
        const char* name;
        std::string text;
        bool present;
    };
    // Blanks and tabs around the header and its letter case do not matter, and either CR LF or
    // Ctrl-Z may end the line. Other text on the line, or a longer name in the brackets, makes it
    // no match.
    const Case cases[] = {
        {"exact", "[windows]\r\n[LVDossaro]\r\nx=1\r\n", true},
        {"other case, trailing spaces, leading blanks", "\t [lvdossaro]   \r\n", true},
        {"last line before Ctrl-Z", "[LVDossaro]\x1A", true},
        {"more text after it", "[LVDossaro] x\r\n", false},
        {"a longer name", "[LVDossaroX]\r\n", false},
        {"absent", "[LVIcons]\r\n", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(has_section_header(c.text, "[LVDossaro]"), c.present);
    }
}

TEST(WinIniSection, SectionsAreAppendedAfterTheText) {
    std::string text = "[windows]\r\nload=\r\n\x1A";
    append_block(text, WIN_INI_SECTIONS);
    // The old text without its Ctrl-Z is 11 + 7 = 18 characters, the empty line adds 2, and "[L"
    // makes 22. This shows that the old end mark was taken out from between the texts.
    EXPECT_EQ(text.substr(0, 22), "[windows]\r\nload=\r\n\r\n[L");
    EXPECT_TRUE(has_section_header(text, "[LVDossaro]"));
    EXPECT_TRUE(has_section_header(text, "[LVIcons]"));
    // The 14 characters are the last setting (11), its CR LF (2) and the Ctrl-Z, which must again
    // be the very end.
    EXPECT_EQ(text.substr(text.size() - 14), "Account=dat\r\n\x1A");
}

}  // namespace
}  // namespace lv::install
