// The listing sets worked as a person works them: a dialog with one set opens on the current
// drive and folder, and clicks, double clicks and menu picks move it over drives of every kind.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "controls/listings.h"
#include "disk/drives.h"
#include "platform/dos/pc.h"
#include "platform/dos/registers.h"
#include "platform/kernel/local_heap.h"
#include "platform/kernel/module.h"
#include "platform/kernel/resource.h"
#include "platform/user/message_box.h"
#include "platform/user/task.h"
#include "tests/controls/listing_fixture.h"
#include "tests/support/heap_faults.h"

namespace {

using Texts = std::vector<std::string>;

// Shared between the tests and listing_proc, which is a plain callback and cannot reach the
// fixture. A test sets programs_only as input; the procedure fills the two vectors as output.
struct DialogLog {
    WORD programs_only = 0;
    std::vector<WPARAM> commands;  // wParam of every WM_COMMAND
    std::vector<WORD> answers;     // what LVPROCESSDISKINPUT answered
};

// One object serves the whole test process, so entries from an earlier test stay until open() or
// the test itself assigns a fresh DialogLog.
DialogLog& log() {
    static DialogLog l;
    return l;
}

// A control's id is the base of its kind plus the set number, so base + 1 gives set 1. Ids outside
// the three ranges, such as IDOK and IDCANCEL, fall back to set 0, the one set these dialogs use.
WORD set_of(WORD id) {
    for (WORD base : {LISTING_DRIVE_MENU, LISTING_FOLDER_MENU, LISTING_FILE_LIST})
        if (id >= base && id < base + LISTING_SETS)
            return static_cast<WORD>(id - base);
    return 0;
}

// A dialog procedure of the kind the library's own dialogs have: the set is filled at
// WM_INITDIALOG and every WM_COMMAND goes to LVPROCESSDISKINPUT.
BOOL listing_proc(HWND dialog, WORD message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG)
        return LVINITDISKINTERFASE(dialog, log().programs_only, 0, 0) ? 1 : 0;
    if (message != WM_COMMAND)
        return 0;
    // Logged before anything acts on it, so commands raised while this one is handled come after
    // it in the log.
    log().commands.push_back(wParam);
    // There is no return here: Cancel also goes on to LVPROCESSDISKINPUT. EndDialog only marks a
    // modal dialog as finished, so the window still exists for that call.
    if (wParam == IDCANCEL)
        EndDialog(dialog, IDCANCEL);
    // The high word of lParam carries the notification code and the low word the control's handle.
    // Both wParam and the set number derived from it are passed on.
    log().answers.push_back(
        LVPROCESSDISKINPUT(dialog, wParam, HIWORD(static_cast<uint32_t>(lParam)), log().programs_only, set_of(wParam)));
    return 1;
}

class Listings : public lv::test::ListingTest {
protected:
    // The Assign application template: one listing set.
    HWND open(WORD programs_only = 0) {
        // The log must be reset and programs_only stored before CreateDialog, because
        // WM_INITDIALOG arrives during that call and listing_proc reads the value then.
        log() = DialogLog{};
        log().programs_only = programs_only;
        HWND dialog = CreateDialog(library_instance(), MAKEINTRESOURCE(101), 0,
                                   reinterpret_cast<FARPROC>(listing_proc));
        // EXPECT rather than ASSERT, since a fatal assertion can only be used in a function
        // returning void.
        EXPECT_NE(dialog, 0);
        ShowWindow(dialog, SW_SHOW);
        UpdateWindow(dialog);
        m_dialog = dialog;
        return dialog;
    }
    // Simulated clicks and keys only queue messages, so a test calls this before checking their
    // effect. PeekMessage does not wait, so the loop ends once the queue is empty, including
    // messages posted while it ran.
    void pump() {
        MSG msg;
        while (PeekMessage(&msg, 0, 0, 0, PM_REMOVE))
            if (!IsDialogMessage(m_dialog, &msg)) {
                TranslateMessage(&msg);
                DispatchMessage(&msg);
            }
    }
    HWND item(INT16 id) { return GetDlgItem(m_dialog, id); }
    Texts drives() { return texts(m_dialog, LISTING_DRIVE_MENU); }
    Texts folders() { return texts(m_dialog, LISTING_FOLDER_MENU); }
    Texts files() { return texts(m_dialog, LISTING_FILE_LIST); }
    std::string path() { return shown_path(m_dialog, 0); }
    lv::dos::Pc& pc() { return windows().library().pc(); }
    // Joins the folder names DOS keeps for a drive, with 0 for A. One name DOCS gives "\DOCS"; the
    // root has no names and gives an empty string.
    std::string dos_folder(uint8_t drive) {
        std::string s;
        for (const auto& c : pc().current_folder(drive))
            s += "\\" + c;
        return s;
    }

    // Set by open() only after CreateDialog returns, so item(), path() and the list helpers work
    // from then on. Each test that opens a dialog destroys it itself, before TearDown takes the
    // harness away.
    HWND m_dialog = 0;
};

// The icon ids a picture control's cache holds, in order of first use.
std::vector<WORD> cached_icons(HWND control) {
    std::vector<WORD> ids;
    // Follows the chain of cache records from the control's window word through ICE_NEXT until a
    // zero near pointer. A control without cached icons gives an empty vector.
    for (NEARPTR e = GetWindowWord(control, PCW_CACHE); e;
         e = lv::controls::detail::record_word(e, ICONCACHEENTRY_SIZE, ICE_NEXT))
        ids.push_back(lv::controls::detail::record_word(e, ICONCACHEENTRY_SIZE, ICE_ID));
    return ids;
}

TEST_F(Listings, OpensOnTheCurrentDriveWithEveryKindOfDriveAndFoldersBeforeFiles) {
    // The dialog opens on whichever drive is current, so the tests fix that to A before calling
    // open().
    LVSELECTCURRENTDRIVE(0);
    HWND dialog = open();
    EXPECT_EQ(drives(), (Texts{"A:WORK", "B:No disk", "C:", "D:HARD", "E:Unformatted"}));
    // Five drives give only four ids, since items with the same icon share one cache entry. The
    // order is that of first use, so it also depends on the order in which the drives are added.
    EXPECT_EQ(cached_icons(item(LISTING_DRIVE_MENU)), (std::vector<WORD>{23, 10, 11, 4}));
    EXPECT_EQ(folders(), (Texts{"Root"}));
    EXPECT_EQ(files(), (Texts{"DOCS", "GAMES", "README", "NOTES.TXT", "RUN.BAT", "TOOL.EXE"}))
        << "hidden files left out";
    EXPECT_EQ(cached_icons(item(LISTING_FILE_LIST)), (std::vector<WORD>{6, 7, 9}));
    EXPECT_EQ(path(), "A:");
    // 0xFFFF is the answer when no row is selected: filling the list does not select its first
    // item.
    EXPECT_EQ(SendMessage(item(LISTING_FILE_LIST), BLM_GETSELECTION, 0, 0), 0xFFFF);

    // Starting elsewhere wraps to A; diskettes only keeps the diskette drives.
    struct Case {
        WORD first, diskettes_only;
        Texts expect;
    };
    // From D the order runs D, E and then wraps to A, B, C. With diskettes only, a start at C
    // skips C and D, so E comes first, followed by A and B.
    const Case cases[] = {{'D', 0, {"D:HARD", "E:Unformatted", "A:WORK", "B:No disk", "C:"}},
                          {'C', 1, {"E:Unformatted", "A:WORK", "B:No disk"}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.first);
        // The menu still holds the drives from opening, so it is emptied to make the texts read
        // below those of this one call.
        SendDlgItemMessage(dialog, LISTING_DRIVE_MENU, BLM_RESETCONTENT, 0, 0);
        EXPECT_EQ(LVDLGBITMAPDRIVELIST(dialog, c.first, LISTING_DRIVE_MENU, 0, 1, c.diskettes_only), 1);
        EXPECT_EQ(drives(), c.expect);
    }
    DestroyWindow(dialog);
}

TEST_F(Listings, ClicksDoubleClicksAndPicksMoveOverFoldersAndDrives) {
    LVSELECTCURRENTDRIVE(0);
    HWND dialog = open();
    HWND list = item(LISTING_FILE_LIST);

    double_click_item(list, "DOCS");
    pump();
    // The folder menu runs from the listed folder outwards, so its first entry is the folder shown
    // and Root is last.
    EXPECT_EQ(folders(), (Texts{"Docs", "Root"}));
    EXPECT_EQ(files(), (Texts{"LETTERS", "PLAN.TXT"}));
    // Folder names are shown with one capital in the path and the folder menu, while the file list
    // and DOS keep them in capitals. That is why "Docs" and "DOCS" both appear in these checks.
    EXPECT_EQ(path(), "A:\\Docs");
    EXPECT_EQ(dos_folder(0), "\\DOCS") << "the listed folder is its drive's current folder";
    // The second release of the double click comes after the listing: it selects the row under
    // the mouse in the new folder.
    EXPECT_EQ(field(dialog, LISTING_NAME_FIELD), "LETTERS");

    double_click_item(list, "LETTERS");
    pump();
    EXPECT_EQ(folders(), (Texts{"Letters", "Docs", "Root"}));
    EXPECT_EQ(path(), "A:\\Docs\\Letters");
    // Cleared here so that the count of IDOK below covers only the click and double click on
    // MOTHER.TXT. The answers are kept for the check at the end.
    log().commands.clear();
    click_item(list, "MOTHER.TXT");
    pump();
    EXPECT_EQ(field(dialog, LISTING_NAME_FIELD), "MOTHER.TXT");
    double_click_item(list, "MOTHER.TXT");
    pump();
    EXPECT_EQ(std::count(log().commands.begin(), log().commands.end(), IDOK), 1) << "choosing a file acts as OK";
    EXPECT_EQ(path(), "A:\\Docs\\Letters");

    // The menu holds Letters, Docs, Root, so "Docs" is entry 1. pick() searches from entry 1 on,
    // so the item already shown cannot be picked.
    pick(item(LISTING_FOLDER_MENU), "Docs");
    pump();
    EXPECT_EQ(path(), "A:\\Docs");
    EXPECT_EQ(field(dialog, LISTING_NAME_FIELD), "") << "a pick empties the name field";

    pick(item(LISTING_DRIVE_MENU), "D:HARD");
    pump();
    EXPECT_EQ(drives(), (Texts{"D:HARD", "E:Unformatted", "A:WORK", "B:No disk", "C:"}));
    EXPECT_EQ(files(), (Texts{"DATA"}));
    EXPECT_EQ(path(), "D:");
    EXPECT_EQ(pc().current_drive(), 3);

    pick(item(LISTING_DRIVE_MENU), "A:WORK");
    pump();
    EXPECT_EQ(path(), "A:\\Docs") << "coming back finds the folder that was listed";
    EXPECT_EQ(pc().current_drive(), 0);

    // A drive without a usable disk shows in the drive menu with nothing listed; the current
    // drive stays.
    for (const char* drive : {"B:No disk", "E:Unformatted"}) {
        SCOPED_TRACE(drive);
        pick(item(LISTING_DRIVE_MENU), drive);
        pump();
        EXPECT_EQ(drives().front(), drive);
        EXPECT_TRUE(folders().empty());
        EXPECT_TRUE(files().empty());
        EXPECT_EQ(pc().current_drive(), 0);
        // Going back to A after each unusable drive brings its folder menu back, which the next
        // pick of "Root" needs: the menu is empty while B or E is shown.
        pick(item(LISTING_DRIVE_MENU), "A:WORK");
        pump();
    }
    pick(item(LISTING_FOLDER_MENU), "Root");
    pump();
    EXPECT_EQ(path(), "A:");
    EXPECT_EQ(folders(), (Texts{"Root"}));
    // The answers were not cleared on the way, so this covers every command since the dialog
    // opened, including the picks of drives without a usable disk.
    for (WORD answer : log().answers)
        EXPECT_EQ(answer, 1);
    DestroyWindow(dialog);
}

TEST_F(Listings, NamesAreClassifiedFromTheListedFolder) {
    diskette.with_folder("A.TXT");  // a folder that a pattern matches first
    LVSELECTCURRENTDRIVE(0);
    HWND dialog = open();
    struct Case {
        const char* name;
        INT16 kind;
    };
    // F: does not exist on this PC and is classed like an empty or unformatted drive. SECRET.SYS
    // counts as a file although the listing hides it. A pattern needs a match: N*.TXT finds
    // NOTES.TXT, while *.ZZZ finds nothing and is invalid, just like A+B with its forbidden
    // character.
    const Case cases[] = {
        {"A:", NAME_FOLDER},
        {"a:\\", NAME_FOLDER},
        {"B:X.TXT", NAME_NO_USABLE_DISK},
        {"E:\\X", NAME_NO_USABLE_DISK},
        {"F:\\X", NAME_NO_USABLE_DISK},
        {"NOTES.TXT", NAME_FILE},
        {"SECRET.SYS", NAME_FILE},
        {"DOCS", NAME_FOLDER},
        {"DOCS\\PLAN.TXT", NAME_FILE},
        {"A:\\DOCS\\LETTERS", NAME_FOLDER},
        {"C:\\LORVANE", NAME_FOLDER},
        {"N*.TXT", NAME_PATTERN},
        {"A:\\N*.TXT", NAME_DRIVE_PATTERN},
        {"A.*", NAME_FOLDER},
        {"NEW-FILE.TXT", NAME_NEW},
        {"A:\\DOCS\\NEW.TXT", NAME_NEW},
        {"A+B", NAME_INVALID},
        {"*.ZZZ", NAME_INVALID},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // A fresh writable copy for each case, so nothing done to the buffer can reach the table
        // or the next case.
        char name[LISTING_NAME_SIZE];
        std::strcpy(name, c.name);
        EXPECT_EQ(CLASSIFYNAME(dialog, name, 0), c.kind);
    }
    DestroyWindow(dialog);
}

TEST(ValidNames, EveryAllowedCharacterAndNoOther) {
    struct Case {
        const char* name;
        WORD valid;
    };
    // The punctuation name has nine characters on each side of its dot and still passes, so the
    // 8.3 form is not part of this check. The refused names mostly hold a single bad character
    // each; 0x7F lies just past the allowed tilde, 0x7E.
    const Case cases[] = {{"NEW-FILE.TXT", 1},
                          {"a_b", 1},
                          {"{X}", 1},
                          {"!#$%&'()-.<>@^_`{}~", 1},
                          {"", 0},
                          {"A B", 0},
                          {"A+B", 0},
                          {"A*B", 0},
                          {"A,B", 0},
                          {"A\"B", 0},
                          {"A/B", 0},
                          {"A:B", 0},
                          {"A;B", 0},
                          {"A=B", 0},
                          {"A?B", 0},
                          {"A[B", 0},
                          {"A\\B", 0},
                          {"A]B", 0},
                          {"A|B", 0},
                          {"A\tB", 0},
                          {"CAF\xC9", 0},
                          {"\x7F", 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LVTESTVALIDNAME(c.name), c.valid);
    }
    EXPECT_EQ(LVTESTVALIDNAME(nullptr), 0);
}

TEST_F(Listings, TypedNamesListFoldersFilesAnswerAndUselessNamesChangeNothing) {
    diskette.with_folder("AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\GGGGGGGG\\HHHHHHHH");
    LVSELECTCURRENTDRIVE(0);
    HWND dialog = open();
    struct Case {
        const char* name;
        WORD result;
        const char* path;  // shown afterwards
        Texts files;       // empty: not checked
    };
    // The cases run in order on one dialog, each starting from the folder the last one left: *.TXT
    // finds PLAN.TXT only because DOCS was listed just before. Patterns filter files but keep
    // folders. LISTING_MOVED alone does not prove a move, as A+B and B:\X leave the path at A:.
    // Seven nested folders make 2 + 7 * 9 = 65 characters and are listed; the eighth makes 74, or
    // 75 with the terminating zero, and is refused.
    const Case cases[] = {
        {"NOTES.TXT", LISTING_IS_FILE, "A:", {}},
        {"NEW.TXT", LISTING_NEW_NAME, "A:", {}},
        {"A+B", LISTING_MOVED, "A:", {}},
        {"B:\\X", LISTING_MOVED, "A:", {}},
        {"DOCS", LISTING_MOVED, "A:\\Docs", {"LETTERS", "PLAN.TXT"}},
        {"*.TXT", LISTING_MOVED, "A:\\Docs", {"LETTERS", "PLAN.TXT"}},
        {"A:\\N*.TXT", LISTING_MOVED, "A:", {"DOCS", "GAMES", "AAAAAAAA", "NOTES.TXT"}},
        {"D:\\DATA", LISTING_MOVED, "D:\\Data", {}},
        {"A:\\AAAAAAAA\\BBBBBBBB\\CCCCCCCC\\DDDDDDDD\\EEEEEEEE\\FFFFFFFF\\GGGGGGGG",
         LISTING_MOVED,
         "A:\\Aaaaaaaa\\Bbbbbbbb\\Cccccccc\\Dddddddd\\Eeeeeeee\\Ffffffff\\Gggggggg",
         {"HHHHHHHH"}},
        {"HHHHHHHH",
         LISTING_IS_FILE,
         "A:\\Aaaaaaaa\\Bbbbbbbb\\Cccccccc\\Dddddddd\\Eeeeeeee\\Ffffffff\\Gggggggg",
         {"HHHHHHHH"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Emptied before every case, so the check after the loop sees only the box raised by the
        // last one.
        lv::user::clear_message_box_log();
        char name[LISTING_NAME_SIZE];
        std::strcpy(name, c.name);
        EXPECT_EQ(LVDLGUPDATELISTINGS(dialog, name, 0, nullptr, 0), c.result);
        EXPECT_EQ(path(), c.path);
        if (!c.files.empty()) {
            EXPECT_EQ(files(), c.files);
        }
        if (c.path[0] == 'D') {
            EXPECT_EQ(drives().front(), "D:HARD") << "the drive menu follows a folder of another drive";
        }
    }
    // The last case: 75 characters are too long to list.
    const auto& box = lv::user::message_box_log();
    ASSERT_EQ(box.size(), 1u);
    EXPECT_EQ(box[0].text, "Unable to open folder pathname too long.");
    EXPECT_EQ(box[0].caption, "Lorvane");
    EXPECT_EQ(box[0].style, MB_SYSTEMMODAL | MB_ICONHAND);
    EXPECT_EQ(box[0].owner, 0);
    DestroyWindow(dialog);
}

TEST_F(Listings, ProgramsOnlyKeepsFoldersProgramsAndNamesWithoutExtension) {
    LVSELECTCURRENTDRIVE(0);
    HWND dialog = open(1);
    // Compared with the full listing only NOTES.TXT is gone: README stays because it has no
    // extension.
    EXPECT_EQ(files(), (Texts{"DOCS", "GAMES", "README", "RUN.BAT", "TOOL.EXE"}));
    // A Windows program with an icon of its own gets that icon as a picture of its item.
    HWND list = item(LISTING_FILE_LIST);
    SendMessage(list, BLM_RESETCONTENT, 0, 0);
    ASSERT_EQ(FILLFILELIST(dialog, "C:\\LORVANE", 1, nullptr, LISTING_FILE_LIST, 0, 1), 1);
    EXPECT_EQ(texts(list), (Texts{"LORVANE.EXE"}));
    // The list now holds a single item, so the first record of the chain is LORVANE.EXE. A zero
    // PI_SHARED means its picture is not taken from the cache, which therefore stays empty.
    NEARPTR first = GetWindowWord(list, PCW_FIRST);
    EXPECT_EQ(lv::controls::detail::item_word(first, PI_SHARED), 0) << "its own picture, not a cached kind";
    EXPECT_TRUE(cached_icons(list).empty());
    DestroyWindow(dialog);
}

TEST_F(Listings, AnEjectedDisketteIsAnsweredThroughTheCriticalErrorPathWithoutHanging) {
    LVSELECTCURRENTDRIVE(0);
    HWND dialog = open();
    double_click_item(item(LISTING_FILE_LIST), "DOCS");
    pump();
    ASSERT_EQ(path(), "A:\\Docs");
    // A handler that always asks DOS to try again, as a careless program might install.
    static int calls;
    // A static variable lets the handler below count without a capture. It keeps its value if the
    // test is run again in one process, hence the reset.
    calls = 0;
    // Interrupt 24h is the DOS critical error handler, and 1 in AL asks for a retry. Answering
    // that every time would loop forever if DOS set no limit of its own.
    pc().set_vector(0x24, [](lv::dos::Regs& r) {
        ++calls;
        r.set_al(1);
    });
    pc().eject_diskette('A');
    double_click_item(item(LISTING_FILE_LIST), "LETTERS");
    pump();
    EXPECT_EQ(path(), "A:\\Docs") << "nothing could be listed, nothing changed";
    EXPECT_GT(calls, 0);
    EXPECT_LT(calls, 10) << "DOS gives up after a few retries";

    // Unlike the double click above, which leaves the old listing in place, a folder pick
    // refreshes the drive menu and empties both listings when the disk is gone.
    pick(item(LISTING_FOLDER_MENU), "Root");
    pump();
    EXPECT_EQ(drives().front(), "A:No disk") << "the drive menu shows what the drive holds now";
    EXPECT_TRUE(folders().empty());
    EXPECT_TRUE(files().empty());
    pc().set_vector(0x24, nullptr);
    DestroyWindow(dialog);
}

TEST_F(Listings, ARefusedItemStopsTheFillingAndTheAnswerIsZero) {
    LVSELECTCURRENTDRIVE(0);
    HWND dialog = open();
    // The callback runs for one failing allocation after another, so each round has to rebuild the
    // same starting state itself.
    lv::test::run_each_local_fault(
        [&](unsigned n) {
            // Back to the root listing with faults off, then the listing of A:\DOCS with the n-th
            // allocation failing.
            lv::kernel::local_heap_fail_after(0);
            SendDlgItemMessage(dialog, LISTING_FOLDER_MENU, BLM_RESETCONTENT, 0, 0);
            SendDlgItemMessage(dialog, LISTING_FILE_LIST, BLM_RESETCONTENT, 0, 0);
            ASSERT_EQ(FILLFOLDERMENU(dialog, LISTING_FOLDER_MENU, 0, "A:", 0), 1);
            ASSERT_EQ(FILLFILELIST(dialog, "A:", 0, nullptr, LISTING_FILE_LIST, 0, 0), 1);
            lv::kernel::local_heap_fail_after(n);
            char name[LISTING_NAME_SIZE] = "A:\\DOCS";
            const WORD listed = LVDLGUPDATELISTINGS(dialog, name, 0, nullptr, 0);
            // Success means the whole listing, or nothing changed at all; never a part of it.
            if (listed == LISTING_MOVED && path() != "A:") {
                EXPECT_EQ(path(), "A:\\Docs");
                EXPECT_EQ(files(), (Texts{"LETTERS", "PLAN.TXT"}));
            } else if (listed == LISTING_MOVED) {
                EXPECT_EQ(files().size(), 6u);
            } else {
                EXPECT_EQ(listed, LISTING_IS_FILE);
                EXPECT_TRUE(lv::kernel::local_heap_fault_fired());
            }
        },
        lv::kernel::HeapFault::Once, lv::test::HeapLeaks::Allow);
    EXPECT_EQ(LVPROCESSDISKINPUT(dialog, 912, BLN_SELCHANGE, 0, 3), 0) << "no set 3";
    DestroyWindow(dialog);
}

}  // namespace

namespace {

TEST_F(Listings, ALibraryDialogRunsModallyAndOneThatCannotRunAnswersMinusOne) {
    LVSELECTCURRENTDRIVE(0);
    // RUNLIBRARYDIALOG creates the dialog itself and open() is not used, so the log is reset by
    // hand.
    log() = DialogLog{};
    const auto before = lv::kernel::proc_instance_stats();
    // The dialog ends with Cancel; its result comes back and the procedure instance is released.
    lv::user::queue_script_step([] { lv::user::press_key(SCAN_ESCAPE); });
    EXPECT_EQ(RUNLIBRARYDIALOG(0, 101, reinterpret_cast<FARPROC>(listing_proc)), IDCANCEL);
    EXPECT_EQ(log().commands, (std::vector<WPARAM>{IDCANCEL}));
    EXPECT_TRUE(lv::user::message_box_log().empty());
    EXPECT_EQ(RUNLIBRARYDIALOG(0, 999, reinterpret_cast<FARPROC>(listing_proc)), -1);
    ASSERT_EQ(lv::user::message_box_log().size(), 1u);
    EXPECT_EQ(lv::user::message_box_log()[0].text, "Canceled. Not enough memory");
    // Compared with the counts taken at the start, since other instances may be live. Equal
    // numbers show that both the completed and the failed run released what they made, and
    // released it only once.
    EXPECT_EQ(lv::kernel::proc_instance_stats().live, before.live);
    EXPECT_EQ(lv::kernel::proc_instance_stats().stray_frees, before.stray_frees);
}

}  // namespace
