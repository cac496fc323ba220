// The installer's screens: the choice box, the line editor, the directory prompt, the
// resolution choice, the disk prompt, and the welcome and final screens.
#include "install/dos_calls.h"
#include "install/installer.h"

#include <cctype>

namespace lv::install {

namespace {

// The Enter key as the screens draw it: a left arrow, a line and a corner (code page 437).
const std::string ENTER_GLYPH = "\x11\xC4\xD9";
// Built from ENTER_GLYPH during static initialization, so it must stay below it in this file.
const std::string ENTER_LINE = "        - Press the " + ENTER_GLYPH + " Key.\n\n";

// Double-line box characters of code page 437.
constexpr char BOX_TOP_LEFT = '\xC9', BOX_TOP_RIGHT = '\xBB', BOX_BOTTOM_LEFT = '\xC8', BOX_BOTTOM_RIGHT = '\xBC';
constexpr char BOX_HORIZONTAL = '\xCD', BOX_VERTICAL = '\xBA';

// With its two edges a box is 52 characters wide and covers columns 17 to 68.
constexpr int BOX_COLUMN = 17;
constexpr int BOX_INNER = 50;

void print_at(int row, int column, const std::string& text) {
    set_cursor(row, column);
    print(text);
}

std::string box_edge(char left, char right) { return left + std::string(BOX_INNER, BOX_HORIZONTAL) + right; }

// One line inside a box: the text on the left, the key on the right. The box is wide enough
// for the longest text; a longer one would widen its line rather than lose characters.
std::string box_line(const std::string& text, const std::string& key) {
    std::string inner = "  " + text;
    // Pads the text so that the keys line up: the key starts at offset 42 inside the box, which is
    // screen column 17 + 1 + 42 = 60. With the two leading spaces, a text of up to 40 characters
    // keeps that alignment.
    if (inner.size() < BOX_INNER - 8)
        inner.resize(BOX_INNER - 8, ' ');
    inner += key;
    if (inner.size() < BOX_INNER)
        inner.resize(BOX_INNER, ' ');
    return BOX_VERTICAL + inner + BOX_VERTICAL;
}

struct BoxChoice {
    const char* text;
    const char* key;
};

// Draws a box from `row` with the head line and the choices; returns the row after it.
int draw_box(int row, std::initializer_list<BoxChoice> choices) {
    print_at(row, BOX_COLUMN, box_edge(BOX_TOP_LEFT, BOX_TOP_RIGHT));
    print_at(row + 1, BOX_COLUMN, box_line(" TO", "PRESS"));
    // A box takes three rows more than it has choices. From row 16 with three choices, the heading
    // is on row 17, the choices on 18 to 20 and the lower edge on 21, and 22 is returned.
    int r = row + 2;
    for (const BoxChoice& c : choices)
        print_at(r++, BOX_COLUMN, box_line(c.text, c.key));
    print_at(r, BOX_COLUMN, box_edge(BOX_BOTTOM_LEFT, BOX_BOTTOM_RIGHT));
    return r + 1;
}

// Does not return, so the loops that call it need no branch for a cancel; the exception ends in
// Installer::run.
void cancel() { throw InstallCanceled{}; }

}  // namespace

// The tests name capitals only because read_key upper-cases its answer. A key that is not offered,
// W included, is ignored and the loop waits again.
int Installer::choice_box(int row, bool offer_without) {
    print_at(row, 3, "When you're");
    print_at(row + 1, 3, "ready:");
    if (offer_without)
        draw_box(row, {{"Continue", "C"}, {"continue Without changes", "W"}, {"Quit", "Q"}});
    else
        draw_box(row, {{"Continue", "C"}, {"Quit", "Q"}});
    for (;;) {
        // Column 17 + 50 - 2 = 65 on the heading row is the cell just after the word PRESS, which
        // fills columns 60 to 64.
        set_cursor(row + 1, BOX_COLUMN + BOX_INNER - 2);
        uint8_t key = read_key();
        if (key == 'C' || key == KEY_ENTER)
            return 1;
        if (key == 'W' && offer_without)
            return 2;
        if (key == 'Q')
            cancel();
    }
}

// Edits the caller's string in place, so after Esc it holds what was typed so far. The field runs
// from column c0 of row r0 to column c1 of row r1, and row and column follow the end of the text.
bool Installer::line_editor(std::string& text, int c0, int r0, int c1, int r1, size_t max, bool upper) {
    int row = r0, column = c0;
    auto echo = [&](char ch) {
        set_cursor(row, column);
        print(std::string(1, ch));
        // The field wraps at c1 and not at the screen edge, so the position is tracked here and
        // the cursor is set again after each character.
        if (column == c1) {
            column = c0;
            ++row;
        } else {
            ++column;
        }
        set_cursor(row, column);
    };
    if (text.size() > max)
        text.resize(max);
    // The initial text goes through the same echo as typed keys, which leaves row and column at
    // its end, ready for Backspace.
    for (char ch : text)
        echo(ch);
    set_cursor(row, column);
    for (;;) {
        uint8_t key = read_key();
        if (key == KEY_ENTER)
            return true;
        if (key == KEY_ESCAPE)
            return false;
        if (key == KEY_BACKSPACE) {
            if (text.empty()) {
                beep();
                continue;
            }
            text.pop_back();
            // The reverse of the wrap in echo: from the first column the previous character is at
            // c1, one row up.
            if (column == c0) {
                column = c1;
                --row;
            } else {
                --column;
            }
            set_cursor(row, column);
            // The blank erases the character but moves the cursor on, hence the second set_cursor.
            print(" ");
            set_cursor(row, column);
            continue;
        }
        // Space, hyphen and underscore are among the keys refused with a beep, as is an extended
        // key, which reads as 0.
        bool allowed = std::isalnum(key) || key == '.' || key == ':' || key == '\\';
        // Nothing is typed into the last cell of the field, because echo would then wrap to a row
        // below r1.
        if (allowed && text.size() < max && !(column == c1 && row == r1)) {
            char ch = static_cast<char>(upper ? std::toupper(key) : key);
            text += ch;
            echo(ch);
            continue;
        }
        beep();
    }
}

// The row is painted in reverse video first because print takes no attribute of its own. Whatever
// the row held before is lost: it is left blank in normal video.
void Installer::show_error_row(int row, int column, const std::string& text) {
    clear_rect(row, 0, row, 79, ATTR_REVERSE);
    print_at(row, column, text);
    read_key();
    clear_rect(row, 0, row, 79, ATTR_NORMAL);
}

void Installer::directory_prompt(DirMode mode) {
    // A reference into the run record. It is assigned only once a path has passed every test, so a
    // canceled prompt leaves the old value.
    std::string& target = mode == DirMode::Install ? m_run.install_dir : m_run.windows_dir;
    // Taken once from the default, not from later entries: with D:\WINDOWS as the default, typing
    // \WIN means D:\WIN.
    const char default_drive = target.empty() ? 'C' : target[0];
    clear_screen();
    set_cursor(2, 0);
    if (mode == DirMode::Install) {
        print("   The INSTALL program needs to know in which drive and/or directory it\n");
        print("   should put the Lorvane DOSSARO and TEXT EDITOR program files.\n\n");
    } else {
        print("   Please type the full pathname of the drive and/or directory where your\n");
        print("   Microsoft Windows files are located.\n\n");
    }
    print(format("   To accept %s as the directory:\n", target.c_str()));
    print(ENTER_LINE);
    print("   To specify a different directory:\n");
    print("        - Use the backspace key to delete the default characters.\n");
    print("        - Type the new drive and/or directory name (for example: C:\\PROGRAMS).\n");
    print(ENTER_LINE);
    print("   To cancel the installation:\n");
    print("        - Press the ESC Key.");

    // Declared outside the loop so that a refused entry comes back for correction instead of being
    // typed anew.
    std::string entry = target;
    for (;;) {
        // The brackets are at columns 4 and 70, with 65 blanks between them. A full entry leaves
        // the cursor on the closing bracket, the cell that the editor does not type into.
        clear_rect(18, 4, 18, 70, ATTR_REVERSE);
        print_at(18, 4, "[" + std::string(DIR_INPUT_CHARS, ' ') + "]");
        if (!line_editor(entry, 5, 18, 70, 18, DIR_INPUT_CHARS, true))
            cancel();
        // The changes below are made to a copy; the entry keeps the user's own spelling for the
        // next round.
        std::string path = entry;
        if (path.size() < 2 || path[1] != ':')
            path = std::string(1, default_drive) + ":" + path;
        // A final backslash names the same directory; without it the file names joined to
        // the directory later get exactly one ("C:\" is the drive "C:").
        while (path.size() > 2 && path.back() == '\\')
            path.pop_back();
        // The length is tested after the drive has been added and final backslashes removed: 63
        // characters typed without a drive become 65 and are refused. A first character that is no
        // letter gives a number outside the drive letters; for 1: it is 49 - 65, which wraps to
        // 240.
        bool good = path.size() <= DIR_CHARS &&
                    classify_drive(static_cast<uint8_t>(std::toupper(path[0]) - 'A')) == DriveClass::FixedDisk;
        if (good) {
            bool drive_only = path.size() == 2;
            // The order matters: make_path runs only for a directory that does not exist yet, and
            // only for the installation. The Windows directory must already be there.
            good = drive_only || is_directory(path) || (mode == DirMode::Install && make_path(path));
        }
        if (!good) {
            show_error_row(23, 10, "Invalid directory name, please press any key to try again.");
            continue;
        }
        // For a Windows kind missing from the table has_proof_files answers true, so the question
        // is never asked.
        if (mode == DirMode::Windows && !has_proof_files(path)) {
            char drive = path[0];
            clear_rect(22, 0, 23, 79, ATTR_REVERSE);
            print_at(22, 0, "Windows is not installed in this directory.\n");
            print(format("Do you want to search for the Windows directory in drive %c:? [Y/N]", drive));
            uint8_t key;
            // Only Y and N leave this loop; Esc does not cancel here.
            do
                key = read_key();
            while (key != 'Y' && key != 'N');
            clear_rect(22, 0, 23, 79, ATTR_NORMAL);
            if (key == 'N')
                continue;
            // Searches the whole drive from its root, not just below the directory entered.
            std::string found = search_windows(drive);
            if (found.empty()) {
                show_error_row(
                    22, 0, format("Windows is not installed in drive %c, please press any key to try again.", drive));
                continue;
            }
            // The directory found goes into the entry for the user to confirm.
            entry = found.substr(0, DIR_INPUT_CHARS);
            // The found directory passes through the editor and all the tests again, so it too
            // must fit in 64 characters.
            continue;
        }
        target = path;
        return;
    }
}

// Drawn row by row instead of with draw_box, since this box has blank lines around the three
// resolutions. Enter counts as medium.
int Installer::resolution_choice() {
    clear_screen();
    set_cursor(2, 0);
    print("   Now, the INSTALL program needs to know your monitor's resolution\n");
    print("   in order to select the appropriate icon designs.");
    print_at(6, BOX_COLUMN, box_edge(BOX_TOP_LEFT, BOX_TOP_RIGHT));
    print_at(7, BOX_COLUMN, box_line(" TO", "PRESS"));
    print_at(8, BOX_COLUMN, box_line("", ""));
    print_at(9, BOX_COLUMN, box_line("Low resolution ( CGA )", "L"));
    print_at(10, BOX_COLUMN, box_line("Medium resolution (EGA, HERCULES, VGA)", "M"));
    print_at(11, BOX_COLUMN, box_line("High resolution ( Full page monitor )", "H"));
    print_at(12, BOX_COLUMN, box_line("", ""));
    print_at(13, BOX_COLUMN, box_line("Quit", "Q"));
    print_at(14, BOX_COLUMN, box_edge(BOX_BOTTOM_LEFT, BOX_BOTTOM_RIGHT));
    for (;;) {
        set_cursor(7, BOX_COLUMN + BOX_INNER - 2);
        uint8_t key = read_key();
        if (key == 'L')
            return 0;
        if (key == 'M' || key == KEY_ENTER)
            return 1;
        if (key == 'H')
            return 2;
        if (key == 'Q')
            cancel();
    }
}

// Returns only after C or Enter, as Q throws. Whether the requested disk is really in the drive is
// not tested here.
void Installer::disk_prompt(const char* label, char drive) {
    clear_screen();
    set_cursor(2, 0);
    print(format("   INSTALL needs to read the %s disk\n", label));
    print("\n\n\n");
    // A diskette: its shutter at the top, the label below.
    print("                                 \xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF\n");
    // A hex escape swallows every hex digit that follows it, so a digit or a letter from A to F
    // must not be put directly after one in these strings.
    print("                                 \xB3   \xDA\xC4\xC4\xC4\xC4\xBF   \xB3\n");
    print("                                 \xB3   \xC0\xC4\xC4\xC4\xC4\xD9   \xB3\n");
    print("                                 \xB3 \xDA\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xBF \xB3\n");
    print("                                 \xC0\xC4\xC1\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC4\xC1\xC4\xD9\n");
    print(format("                            Please insert the %s disk\n", label));
    print(format("                                     into drive %c:\n\n", drive));
    choice_box(16, false);
}

void Installer::welcome_screen() const {
    // Mode 7 is the monochrome 80-column text mode and is kept; any other mode is replaced by mode
    // 3, the 80-column color text mode, because the screens use columns up to 79.
    if (video_mode() != 7)
        set_video_mode(3);
    clear_screen();
    set_cursor(2, 0);
    print("   To install the Lorvane DOSSARO and TEXT EDITOR on your computer's\n");
    print("   hard disk, you need:\n");
    // check_distribution must have set this before. It is true only when the program started from
    // a diskette that lacks the first HELP file.
    if (m_run.two_disk_set)
        print("      - The 5.25\" Lorvane INSTALL and HELP diskettes.\n\n\n");
    else
        print("      - The 3.5\" Lorvane INSTALL/HELP diskette.\n\n\n");
    print("   You need to know the following:\n");
    print("      - In which directory you would like to install the Lorvane files.\n");
    print("      - In which directory Microsoft Windows is installed.\n");
    print("      - The type of monitor your computer has.\n");
    choice_box(16, false);
}

void Installer::final_screen() const {
    clear_screen();
    print("   The Lorvane DOSSARO and TEXT EDITOR applications are ready to run on\n");
    print("   your system.\n\n");
    const std::string enter = "      - press the " + ENTER_GLYPH + " key.\n\n";
    if (m_run.changes & CHANGED_BATCH_FILES) {
        // DOS keeps a current directory for each drive, and changing it does not select the drive,
        // so both calls are needed to leave the user where FILE and TEXT can be typed. The boot
        // letter was upper-cased when it was stored.
        dos_select_drive(static_cast<uint8_t>(m_run.boot_drive - 'A'));
        (void)dos_change_dir(std::string(1, m_run.boot_drive) + ":\\");
        // DOS reads these two files only when it starts, so their changes need a reboot.
        if (m_run.changes & (CHANGED_AUTOEXEC | CHANGED_CONFIG)) {
            print("   Before running the Lorvane DOSSARO or TEXT EDITOR, reboot your\n");
            print("   computer.\n\n");
        }
        print("   To start the DOSSARO:\n");
        print("      - type FILE.\n");
        print(enter);
        print("   To start the TEXT EDITOR:\n");
        print("      - type TEXT.\n");
        print(enter);
    } else {
        // Without batch files the programs are started through Windows from the installation
        // directory, which therefore becomes the current one.
        dos_select_drive(static_cast<uint8_t>(std::toupper(m_run.install_dir[0]) - 'A'));
        (void)dos_change_dir(m_run.install_dir);
        const char* win = m_run.windows_kind == WINDOWS_386 ? "WIN386" : "WIN";
        print("   To start the DOSSARO:\n");
        print(format("      - type %s FILE.\n", win));
        print(enter);
        print("   To start the TEXT EDITOR:\n");
        print(format("      - type %s TEXT.\n", win));
        print(enter);
    }
    if (m_run.changes & (CHANGED_AUTOEXEC | CHANGED_CONFIG | CHANGED_BATCH_FILES | CHANGED_WIN_INI)) {
        char b = m_run.boot_drive;
        print("   The INSTALLATION program has modified or created the following files:\n");
        if (m_run.changes & CHANGED_AUTOEXEC)
            print(format("         %c:\\AUTOEXEC.BAT\n", b));
        if (m_run.changes & CHANGED_CONFIG)
            print(format("         %c:\\CONFIG.SYS\n", b));
        // One flag stands for both batch files.
        if (m_run.changes & CHANGED_BATCH_FILES) {
            print(format("         %c:\\FILE.BAT\n", b));
            print(format("         %c:\\TEXT.BAT\n", b));
        }
        // WIN.INI is listed under the Windows directory, while the other files are in the root of
        // the boot drive.
        if (m_run.changes & CHANGED_WIN_INI)
            print(format("         %s\\WIN.INI\n", m_run.windows_dir.c_str()));
    }
}

}  // namespace lv::install
