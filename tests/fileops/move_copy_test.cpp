// The Move/Copy dialog driven as a person drives it: names typed into the Source and Target
// fields or picked in the lists, Move or Copy pressed, questions answered, Cancel at the end.
// The file operations are recorded, so every pair of kinds shows which call it makes.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "controls/listings.h"
#include "fileops/move_copy.h"
#include "infostore/info_file.h"
#include "infostore/store_layout.h"
#include "platform/user/message_box.h"
#include "platform/user/task.h"
#include "tests/controls/listing_fixture.h"
#include "tests/platform/dos/outside_tools.h"
#include "tests/support/test_paths.h"

namespace {

using Texts = std::vector<std::string>;

// What the recorded operations did and will answer.
struct Recorder {
    // Kept in the order of the calls, so a test also proves that a target is removed before the
    // move.
    std::vector<std::string> calls;
    // Zero lets the dialog go on as after a success; a case puts in another number to play a
    // failure.
    INT16 remove_result = 0, delete_result = 0, move_result = 0, copy_result = 0;
};

// The recording lambdas capture nothing, so they reach their results and their log through this
// one object. It outlives a test, which is why SetUp and run_cases assign a fresh Recorder to it.
Recorder& recorder() {
    static Recorder r;
    return r;
}

void record(const std::string& call) { recorder().calls.push_back(call); }

// The lambdas are matched to the table by position: copy file, copy folder, move file, move
// folder, remove file, delete folder. Each writes one line of text, such as "copy file
// A:\NOTES.TXT A:\README", and touches no disk. The word "found" at the end tells that a directory
// record was handed over, which the cases expect for files matched by a pattern and not for a file
// named outright.
const lv::fileops::FileOperations RECORDING{
    [](const char* s, const char* t, const FINDRECORD* found, HWND) -> INT16 {
        record(std::string("copy file ") + s + " " + t + (found ? " found" : ""));
        return recorder().copy_result;
    },
    [](WORD top, const char* s, const char* t, HWND) -> INT16 {
        // The leading number goes into the text too, so the cases check that the dialog passes 1
        // here.
        record("copy folder " + std::to_string(top) + " " + s + " " + t);
        return recorder().copy_result;
    },
    [](const char* s, const char* t, const FINDRECORD* found) -> INT16 {
        record(std::string("move file ") + s + " " + t + (found ? " found" : ""));
        return recorder().move_result;
    },
    [](const char* s, const char* t) -> INT16 {
        record(std::string("move folder ") + s + " " + t);
        return recorder().move_result;
    },
    [](const char* p) -> INT16 {
        record(std::string("remove file ") + p);
        return recorder().remove_result;
    },
    [](const char* p, HWND) -> INT16 {
        record(std::string("delete folder ") + p);
        return recorder().delete_result;
    },
};

// Replaces the table of file operations for the length of a test and scripts the dialog. The
// helpers then, type_into and press merely queue steps; nothing happens until run() adds Cancel
// and enters the dialog. Results are therefore read after run(), or inside a step while the dialog
// is open.
class MoveCopy : public lv::test::ListingTest {
protected:
    void SetUp() override {
        ListingTest::SetUp();
        // Must be read before the next line replaces the table; TearDown and
        // use_library_operations both put this copy back.
        m_saved = lv::fileops::file_operations();
        lv::fileops::set_file_operations(RECORDING);
        recorder() = Recorder{};
        LVSELECTCURRENTDRIVE(0);
    }
    void TearDown() override {
        // The table is not part of the test object, so without this the next test would find the
        // recording operations in place.
        lv::fileops::set_file_operations(m_saved);
        ListingTest::TearDown();
    }

    // The dialog that is open (the active window while the modal loop runs).
    static HWND dialog() { return GetActiveWindow(); }
    static HWND control(INT16 id) { return GetDlgItem(dialog(), id); }
    // One thing a person does, when the dialog waits for it.
    static void then(std::function<void(HWND)> action) {
        // The action is copied into the step, and the active window is asked for when the step
        // runs, since nothing is open while the steps are being queued.
        lv::user::queue_script_step([action] { action(dialog()); });
    }
    // A click into a name field, Home, Shift+End and Delete to empty it, then typing.
    static void type_into(INT16 field, const std::string& text) {
        // Field and text are captured by value: the step runs long after this function has
        // returned.
        then([field, text](HWND d) {
            lv::user::click_window(GetDlgItem(d, field));
            // Home and then Shift+End select the whole content wherever the click put the caret.
            // Without the emptying, a second name would be typed into the one left from an earlier
            // press.
            lv::user::press_key(SCAN_HOME_KEY);
            lv::user::press_key(SCAN_END_KEY, lv::user::SHIFT);
            lv::user::press_key(SCAN_DELETE_KEY);
            lv::user::type_text(text);
        });
    }
    static void press(INT16 button) {
        then([button](HWND d) { lv::user::click_window(GetDlgItem(d, button)); });
    }
    // Runs the dialog with the actions queued so far and Cancel after them; its result.
    INT16 run() {
        // Cancel goes in last because a press of Move or Copy does not close the dialog; without
        // it the modal call would not come back.
        press(IDCANCEL);
        return LVMOVECOPY(0);
    }
    static std::vector<std::string> boxes() {
        std::vector<std::string> texts;
        // The log grows over the whole test, so run_cases resets it before each case to get that
        // case's texts alone.
        for (const auto& b : lv::user::message_box_log())
            texts.push_back(b.text);
        return texts;
    }

    // The library's own file operations instead of the recorded ones.
    void use_library_operations() { lv::fileops::set_file_operations(m_saved); }

    // Keyboard scan codes in decimal: 47h, 4Fh and 53h.
    static constexpr BYTE SCAN_HOME_KEY = 71;
    static constexpr BYTE SCAN_END_KEY = 79;
    static constexpr BYTE SCAN_DELETE_KEY = 83;

private:
    lv::fileops::FileOperations m_saved{};
};

TEST_F(MoveCopy, OpensWithBothSidesOnTheCurrentFolderAndCancelEndsItWithOne) {
    Texts from, to, fields;
    // The step fills the locals by reference, which works because run() does not return before the
    // queued steps have had their turn.
    then([&](HWND d) {
        from = texts(d, 912);
        to = texts(d, 913);
        fields = {shown_path(d, 0), shown_path(d, 1), field(d, SOURCE_FIELD), field(d, TARGET_FIELD)};
        EXPECT_EQ(texts(d, 906).front(), "A:WORK");
        EXPECT_EQ(texts(d, 907).front(), "A:WORK");
    });
    EXPECT_EQ(run(), 1);
    // Folders come before files, and the files are not sorted by name: README stands before
    // NOTES.TXT.
    const Texts root{"DOCS", "GAMES", "README", "NOTES.TXT", "RUN.BAT", "TOOL.EXE"};
    EXPECT_EQ(from, root);
    EXPECT_EQ(to, root);
    // A root is shown as the bare drive, without a backslash; deeper folders are shown with one,
    // as in A:\Docs.
    EXPECT_EQ(fields, (Texts{"A:", "A:", "", ""}));
    EXPECT_TRUE(recorder().calls.empty());
    EXPECT_TRUE(boxes().empty());
}

// One press of Move or Copy from a fresh dialog on A:\ (both sides), with the answers given to
// its questions, the boxes it shows and the file operations it calls.
struct PressCase {
    const char* name;
    WORD command;
    const char* source;
    const char* target;
    // Used up in the order in which the questions come.
    std::vector<int> answers;
    Texts boxes;
    Texts calls;
    // Last and with defaults, so a case names them just when it plays a failure. They are filled
    // by position: a case ending in 0, -4 makes the folder deletion fail, one ending in 0, 0, -6
    // the move.
    INT16 remove_result = 0, delete_result = 0, move_result = 0;
};

class MoveCopyPresses : public MoveCopy {
protected:
    // Opens a new dialog for each case and first resets what the cases share: the recorder, the
    // box log, the scripted answers and the current folder. The diskette needs no renewal, because
    // the operations are recorded and not carried out; so NOTES.TXT can be "moved" in one case and
    // used again in the next.
    void run_cases(const std::vector<PressCase>& cases) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            recorder() = Recorder{};
            recorder().remove_result = c.remove_result;
            recorder().delete_result = c.delete_result;
            recorder().move_result = c.move_result;
            lv::user::reset_message_boxes();
            lv::user::script_message_box_answers(c.answers);
            // Both sides open on the current folder, and a bare name counts from there. Back on
            // the root of A:, the typed NOTES.TXT means A:\NOTES.TXT, as the expected texts have
            // it.
            LVSELECTCURRENTDRIVE(0);
            LVCHANGEDIRECTORY("A:\\");
            type_into(SOURCE_FIELD, c.source);
            type_into(TARGET_FIELD, c.target);
            press(c.command);
            // The result is 1 for refused and failed presses as well, since it is Cancel that ends
            // the dialog.
            EXPECT_EQ(run(), 1);
            // The texts are compared as a whole list, so a box too many fails a case just as a
            // missing one does.
            EXPECT_EQ(boxes(), c.boxes);
            EXPECT_EQ(recorder().calls, c.calls);
        }
    }
};

// Shows where the questions are asked. A copy onto an existing file or folder goes straight to the
// copy operation without a box from the dialog. A move asks first, then removes the target, then
// moves; a No or a failed removal ends it before the move, so the source is not touched.
TEST_F(MoveCopyPresses, EachPairOfKindsMakesItsCallOrItsRefusal) {
    // A target that is a folder gets the source's own name added: NOTES.TXT to DOCS becomes
    // A:\DOCS\NOTES.TXT. A target pattern with a match stands for its folder and does not change
    // names, so *.BAT to A:\DOCS\*.TXT gives A:\DOCS\RUN.BAT. A source pattern makes one call for
    // each matching file and leaves out folders. The number from a failed move picks the box: -6
    // tells that the copy was made but the source stayed, -1 that nothing was moved.
    run_cases({
        {"a file over itself", COPY_BUTTON, "NOTES.TXT", "", {}, {"Cannot Move/Copy A:\\NOTES.TXT over itself."}, {}},
        {"a folder onto a file", COPY_BUTTON, "DOCS", "NOTES.TXT", {}, {"Cannot Move/Copy a folder into a file."}, {}},
        {"a pattern onto a file",
         MOVE_BUTTON,
         "*.TXT",
         "README",
         {},
         {"Cannot Move/Copy more than one file into a single file."},
         {}},
        {"copy a file onto a file", COPY_BUTTON, "NOTES.TXT", "README", {}, {}, {"copy file A:\\NOTES.TXT A:\\README"}},
        {"move a file onto a file",
         MOVE_BUTTON,
         "notes.txt",
         "README",
         {IDYES},
         {"Replace existing file A:\\README."},
         {"remove file A:\\README", "move file A:\\NOTES.TXT A:\\README"}},
        {"move onto a file, No", MOVE_BUTTON, "NOTES.TXT", "README", {IDNO}, {"Replace existing file A:\\README."}, {}},
        {"move onto a file that cannot go",
         MOVE_BUTTON,
         "NOTES.TXT",
         "README",
         {IDYES},
         {"Replace existing file A:\\README.", "Cannot move A:\\NOTES.TXT."},
         {"remove file A:\\README"},
         5},
        {"a file into a folder",
         COPY_BUTTON,
         "NOTES.TXT",
         "DOCS",
         {},
         {},
         {"copy file A:\\NOTES.TXT A:\\DOCS\\NOTES.TXT"}},
        {"a file to a root",
         COPY_BUTTON,
         "A:\\DOCS\\PLAN.TXT",
         "A:\\",
         {},
         {},
         {"copy file A:\\DOCS\\PLAN.TXT A:\\PLAN.TXT"}},
        {"a file to a new name", MOVE_BUTTON, "RUN.BAT", "GO.BAT", {}, {}, {"move file A:\\RUN.BAT A:\\GO.BAT"}},
        {"a folder to a new name", COPY_BUTTON, "DOCS", "NEWDOCS", {}, {}, {"copy folder 1 A:\\DOCS A:\\NEWDOCS"}},
        {"a folder into itself",
         MOVE_BUTTON,
         "DOCS",
         "DOCS\\OLD",
         {},
         {"Cannot Move/Copy A:\\DOCS to A:\\DOCS\\OLD."},
         {}},
        {"a name repeating the folder",
         MOVE_BUTTON,
         "DOCS",
         "DOCX",
         {},
         {"Cannot Move/Copy A:\\DOCS to A:\\DOCX."},
         {}},
        {"a folder to a root",
         MOVE_BUTTON,
         "A:\\DOCS\\LETTERS",
         "A:\\",
         {},
         {},
         {"move folder A:\\DOCS\\LETTERS A:\\LETTERS"}},
        {"copy a folder onto a folder", COPY_BUTTON, "DOCS", "GAMES", {}, {}, {"copy folder 1 A:\\DOCS A:\\GAMES"}},
        {"move a folder onto a folder",
         MOVE_BUTTON,
         "DOCS",
         "GAMES",
         {IDYES},
         {"Replace existing folder A:\\GAMES."},
         {"delete folder A:\\GAMES", "move folder A:\\DOCS A:\\GAMES"}},
        {"a folder that cannot be deleted",
         MOVE_BUTTON,
         "DOCS",
         "GAMES",
         {IDYES},
         {"Replace existing folder A:\\GAMES.", "Cannot move A:\\DOCS."},
         {"delete folder A:\\GAMES"},
         0,
         -4},
        {"a pattern into a folder, ordinary files only",
         COPY_BUTTON,
         "*.*",
         "GAMES",
         {},
         {},
         {"copy file A:\\README A:\\GAMES\\README found", "copy file A:\\NOTES.TXT A:\\GAMES\\NOTES.TXT found",
          "copy file A:\\RUN.BAT A:\\GAMES\\RUN.BAT found", "copy file A:\\TOOL.EXE A:\\GAMES\\TOOL.EXE found"}},
        {"a pattern to a pattern",
         COPY_BUTTON,
         "A:\\*.BAT",
         "A:\\DOCS\\*.TXT",
         {},
         {},
         {"copy file A:\\RUN.BAT A:\\DOCS\\RUN.BAT found"}},
        {"a target pattern that matches nothing",
         COPY_BUTTON,
         "NOTES.TXT",
         "*.OLD",
         {},
         {"Invalid destination file name."},
         {}},
        {"a pattern whose move leaves its source",
         MOVE_BUTTON,
         "N*.TXT",
         "DOCS",
         {},
         {"Could not erase A:\\NOTES.TXT, copy performed."},
         {"move file A:\\NOTES.TXT A:\\DOCS\\NOTES.TXT found"},
         0,
         0,
         -6},
        {"a move that fails",
         MOVE_BUTTON,
         "DOCS",
         "NEWDOCS",
         {},
         {"Cannot move A:\\DOCS."},
         {"move folder A:\\DOCS A:\\NEWDOCS"},
         0,
         0,
         -1},
    });
}

TEST_F(MoveCopyPresses, TheSourceFieldIsCheckedBeforeTheTargetField) {
    // Every case ends in one box and no call. A name on the current drive is told with its full
    // path, X.TXT as A:\X.TXT, while one on the drive without a disk stays as typed, B:X.TXT. For
    // a target there, just the drive is named. The last case has two bad fields and still shows
    // one box, the one about the source.
    run_cases({
        {"no source", COPY_BUTTON, "", "DOCS", {}, {"Invalid source file name."}, {}},
        {"a blank in the source", COPY_BUTTON, "A B", "DOCS", {}, {"Invalid source file name."}, {}},
        {"a root as source", COPY_BUTTON, "A:\\", "DOCS", {}, {"Cannot Move/Copy the root folder."}, {}},
        {"a source that is not there", COPY_BUTTON, "X.TXT", "DOCS", {}, {"Cannot find A:\\X.TXT."}, {}},
        {"a source on a drive without a disk", COPY_BUTTON, "B:X.TXT", "DOCS", {}, {"Cannot find B:X.TXT."}, {}},
        {"a bad target", COPY_BUTTON, "NOTES.TXT", "A+B", {}, {"Invalid destination file name."}, {}},
        {"a target on a drive without a disk", COPY_BUTTON, "NOTES.TXT", "B:\\X", {}, {"Cannot find B:."}, {}},
        {"both fields at fault: the source is told", COPY_BUTTON, "X.TXT", "A+B", {}, {"Cannot find A:\\X.TXT."}, {}},
    });
}

// Field errors give the field at fault the focus; questions and errors have their styles.
TEST_F(MoveCopy, AFieldAtFaultGetsTheFocusAndBoxesHaveTheirStyles) {
    // Zero stands for "focus elsewhere", so the checks after run() need no second flag.
    HWND focus_after_source = 0, focus_after_target = 0;
    type_into(SOURCE_FIELD, "X.TXT");
    press(COPY_BUTTON);
    // The field is looked up in the active window, so this holds only when the box is gone and the
    // dialog is active again with its focus on the field.
    then([&](HWND d) { focus_after_source = GetFocus() == GetDlgItem(d, SOURCE_FIELD) ? GetFocus() : 0; });
    // A good source is needed from here on, or the source check would stop each press before the
    // target is looked at.
    type_into(SOURCE_FIELD, "NOTES.TXT");
    type_into(TARGET_FIELD, "B:\\X");
    press(COPY_BUTTON);
    then([&](HWND d) { focus_after_target = GetFocus() == GetDlgItem(d, TARGET_FIELD) ? GetFocus() : 0; });
    type_into(TARGET_FIELD, "README");
    // Queued as a step of its own so that the answer is set after the two error boxes and is there
    // for the replace question.
    then([](HWND) { lv::user::script_message_box_answers({IDNO}); });
    press(MOVE_BUTTON);
    EXPECT_EQ(run(), 1);
    EXPECT_NE(focus_after_source, 0);
    EXPECT_NE(focus_after_target, 0);
    const auto& log = lv::user::message_box_log();
    // One box for the missing X.TXT, one for drive B:, one asking about README.
    ASSERT_EQ(log.size(), 3u);
    for (const auto& box : log) {
        EXPECT_EQ(box.caption, "Lorvane");
        EXPECT_NE(box.owner, 0) << "owned by the dialog";
    }
    // An error carries the hand icon and no button flags, which leaves the single OK button.
    EXPECT_EQ(log[0].style, MB_ICONHAND);
    EXPECT_EQ(log[2].style, MB_YESNO | MB_ICONQUESTION);
}

// The usual way: pick the source on the left, go to the destination on the right, press Copy,
// then Move; the lists and fields follow each operation and the dialog stays open.
TEST_F(MoveCopy, PickedInTheListsTheEntriesFollowEachOperation) {
    Texts after_copy_to, after_move_from, fields_after_copy, fields_after_move;
    // The double click opens the folder on the From side; the single click in the next step then
    // puts the file's name into the Source field.
    then([](HWND d) { double_click_item(GetDlgItem(d, 912), "DOCS"); });
    then([](HWND d) { click_item(GetDlgItem(d, 912), "PLAN.TXT"); });
    then([](HWND d) { double_click_item(GetDlgItem(d, 913), "GAMES"); });
    then([](HWND d) {
        // The shown path is in mixed case, while the calls recorded below carry A:\DOCS in
        // capitals.
        EXPECT_EQ(shown_path(d, 0), "A:\\Docs");
        EXPECT_EQ(shown_path(d, 1), "A:\\Games");
        EXPECT_EQ(field(d, SOURCE_FIELD), "PLAN.TXT");
        EXPECT_EQ(field(d, TARGET_FIELD), "GAMES") << "the first click of the double click";
        // GAMES holds no files, so whatever shows up in this list later was put there by the copy.
        EXPECT_TRUE(texts(d, 913).empty());
    });
    // The double click left GAMES in the field, where it would count from the listed A:\Games.
    // With the field emptied, the listed folder itself is the target.
    type_into(TARGET_FIELD, "");
    press(COPY_BUTTON);
    then([&](HWND d) {
        // The recorded copy wrote nothing to the diskette, so PLAN.TXT can be in this list only
        // because the dialog added the entry itself.
        after_copy_to = texts(d, 913);
        fields_after_copy = {field(d, SOURCE_FIELD), field(d, TARGET_FIELD)};
    });
    // Nothing is typed again: the press relies on the Source field keeping its name after the
    // copy. It brings no replace question, as the recorded copy left no file in GAMES.
    press(MOVE_BUTTON);
    then([&](HWND d) {
        // Here too the file is still on the diskette, and the dialog has dropped the entry from
        // its list by itself.
        after_move_from = texts(d, 912);
        fields_after_move = {field(d, SOURCE_FIELD), field(d, TARGET_FIELD)};
    });
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(recorder().calls, (Texts{"copy file A:\\DOCS\\PLAN.TXT A:\\GAMES\\PLAN.TXT",
                                       "move file A:\\DOCS\\PLAN.TXT A:\\GAMES\\PLAN.TXT"}));
    EXPECT_EQ(after_copy_to, (Texts{"PLAN.TXT"})) << "the copy shows in the To list";
    EXPECT_EQ(fields_after_copy, (Texts{"PLAN.TXT", ""})) << "a copy keeps the Source field";
    EXPECT_EQ(after_move_from, (Texts{"LETTERS"})) << "the moved file left the From list";
    EXPECT_EQ(fields_after_move, (Texts{"", ""}));
    EXPECT_TRUE(boxes().empty());
}

// Copy is the default button: Enter in a name field copies.
TEST_F(MoveCopy, EnterInANameFieldCopies) {
    type_into(SOURCE_FIELD, "NOTES.TXT");
    type_into(TARGET_FIELD, "DOCS");
    // The focus is still in the Target field from the typing; no button is clicked.
    then([](HWND) { lv::user::press_key(SCAN_ENTER); });
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(recorder().calls, (Texts{"copy file A:\\NOTES.TXT A:\\DOCS\\NOTES.TXT"}));
}

// A typed source with a backslash but no drive counts from the root of the current drive,
// not from the listed folder.
TEST_F(MoveCopy, ATypedPathWithoutDriveCountsFromTheRoot) {
    then([](HWND d) { double_click_item(GetDlgItem(d, 912), "DOCS"); });
    // Counted from the listed folder, this would be A:\DOCS\LETTERS\MOTHER.TXT, a file that
    // exists. Counted from the root it is A:\LETTERS\MOTHER.TXT, which does not, so the box tells
    // the two readings apart.
    type_into(SOURCE_FIELD, "LETTERS\\MOTHER.TXT");
    type_into(TARGET_FIELD, "A:\\GAMES");
    press(COPY_BUTTON);
    // The target is not typed again; the refused press left A:\GAMES in its field.
    type_into(SOURCE_FIELD, "DOCS\\LETTERS\\MOTHER.TXT");
    press(COPY_BUTTON);
    EXPECT_EQ(run(), 1);
    EXPECT_EQ(boxes(), (Texts{"Cannot find A:\\LETTERS\\MOTHER.TXT."}));
    EXPECT_EQ(recorder().calls, (Texts{"copy file A:\\DOCS\\LETTERS\\MOTHER.TXT A:\\GAMES\\MOTHER.TXT"}));
}

// With the library's file operations on a FAT12 diskette: a file into a folder, a folder to a
// new name, a pattern into a folder, a file over a file (the copy asks); the volume is judged by
// fsck.fat and mtools, the extended information store by lvpc diskinfo check.
TEST_F(MoveCopy, CopiesReachTheDiskAndLeaveItClean) {
    // Has to come before run(), as SetUp has put the recording table in place.
    use_library_operations();
    // Extended information on two sources, through the library's store.
    auto image = lv::test::scratch_dir("move_copy_disk") / "a.img";
    const std::string lvpc = lv::dos::test::quoted(lv::test::build_dir() / "lvpc");
    // Runs the command line tool on the saved image and returns its exit status, with the output
    // in out when one is given. It sees nothing until diskette.save has written the image.
    auto diskinfo = [&](const std::string& args, std::string* out = nullptr) {
        return lv::test::run_command(lvpc + " diskinfo " + args + " -i " + lv::dos::test::quoted(image), out);
    };
    // Full records: the text is followed by zeros up to the record size, so it can be compared as
    // a string when it is read back.
    BYTE notes[lv::infostore::RECORD_SIZE] = "about notes", plan[lv::infostore::RECORD_SIZE] = "about the plan";
    ASSERT_EQ(LVSAVEANDINDEXRECORD(INFO_MODE_FILE, "A:", "NOTES.TXT", notes, 0), 1);
    ASSERT_EQ(LVSAVEANDINDEXRECORD(INFO_MODE_FILE, "A:\\DOCS", "PLAN.TXT", plan, 0), 1);
    Texts to_after_folder;
    // The order of the four copies matters. NOTES.TXT goes into DOCS before DOCS is copied to
    // NEWDOCS, and README replaces the root's NOTES.TXT last. In the end A:\DOCS\NOTES.TXT still
    // holds the first text and A:\NOTES.TXT that of README.
    type_into(SOURCE_FIELD, "NOTES.TXT");
    type_into(TARGET_FIELD, "DOCS");
    press(COPY_BUTTON);
    type_into(SOURCE_FIELD, "DOCS");
    type_into(TARGET_FIELD, "NEWDOCS");
    press(COPY_BUTTON);
    // Taken right after the folder copy, before later operations can change the list.
    then([&](HWND d) { to_after_folder = texts(d, 913); });
    type_into(SOURCE_FIELD, "*.BAT");
    type_into(TARGET_FIELD, "GAMES");
    press(COPY_BUTTON);
    type_into(SOURCE_FIELD, "README");
    type_into(TARGET_FIELD, "NOTES.TXT");
    // This time a copy does ask: the question comes from the library's own operation, which the
    // recorded one replaced in the other tests.
    then([](HWND) { lv::user::script_message_box_answers({IDYES}); });
    press(COPY_BUTTON);
    EXPECT_EQ(run(), 1);
    // Fatal, because back() on an empty list is undefined.
    ASSERT_FALSE(to_after_folder.empty());
    EXPECT_EQ(to_after_folder.back(), "NEWDOCS") << "the new folder shows at the end of the To list";

    // The outside tools read this file and not the emulated drive, so it is written after the
    // dialog has finished its last copy.
    diskette.save(image);
    {
        // The store names its folders with the drive they were written in.
        std::string out;
        EXPECT_EQ(diskinfo("list", &out), 0) << out;
        EXPECT_NE(out.find("folder A:\\NEWDOCS"), std::string::npos) << out;
    }
    std::string report;
    EXPECT_TRUE(lv::dos::test::fsck_clean(image, &report)) << report;
    // The file under LETTERS proves that a folder is copied with its subfolders, and the last one
    // that the Yes answer replaced the content.
    const std::pair<const char*, const char*> files[] = {{"/DOCS/NOTES.TXT", "notes"},
                                                         {"/NEWDOCS/PLAN.TXT", "plan"},
                                                         {"/NEWDOCS/LETTERS/MOTHER.TXT", "dear"},
                                                         {"/GAMES/RUN.BAT", "@echo off"},
                                                         {"/NOTES.TXT", "read me"}};
    for (const auto& [path, content] : files) {
        SCOPED_TRACE(path);
        std::string out;
        // In mtools, two colons name the image given on the command line, the single dash sends
        // the file to standard output, and -n suppresses the question about overwriting.
        EXPECT_EQ(lv::dos::test::mtools(LV_MCOPY, image, std::string("-n '::") + path + "' -", &out), 0);
        EXPECT_EQ(out, content);
    }
    struct Info {
        const char *folder, *name, *text;
    };
    // The third entry is the source of the folder copy: copying must leave the original's
    // information where it was.
    const Info infos[] = {{"A:\\DOCS", "NOTES.TXT", "about notes"},
                          {"A:\\NEWDOCS", "PLAN.TXT", "about the plan"},
                          {"A:\\DOCS", "PLAN.TXT", "about the plan"}};
    for (const auto& info : infos) {
        SCOPED_TRACE(std::string(info.folder) + "\\" + info.name);
        // Cleared for each search, so a record left from the round before cannot pass for a find.
        BYTE record[lv::infostore::RECORD_SIZE] = {};
        EXPECT_NE(LVSEARCHNODE(INFO_MODE_FILE, info.folder, info.name, record, 0), 0) << "the information went along";
        EXPECT_STREQ(reinterpret_cast<const char*>(record), info.text);
    }
    std::string check;
    EXPECT_EQ(diskinfo("check", &check), 0) << check;
}

}  // namespace
