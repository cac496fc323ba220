// The help file reader and the Quick Reference dialog: entries read by the offset table and
// damaged files refused, the dialog showing a command's keys and text as its list selection
// changes, and "By KeyStroke" finding a command by its keys.
#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "keyboard/app_records.h"
#include "keyboard/help.h"
#include "keyboard/key_table.h"
#include "keyboard/remap.h"
#include "platform/byte_io.h"
#include "platform/user/controls.h"
#include "platform/user/dialog.h"
#include "platform/user/keyboard_input.h"
#include "platform/user/message_box.h"
#include "platform/user/task.h"
#include "platform/user/window.h"
#include "tests/support/test_clients.h"
#include "tests/support/test_paths.h"

namespace {

using namespace lv::keyboard;
using Lines = std::vector<std::string>;

// A help file of `entries` in the layout the dialog reads.
std::vector<uint8_t> help_file(const std::vector<Lines>& entries) {
    // A count word N, one more than the number of entries, opens the file; N offsets measured from
    // the start of the file follow, then the text. Entry i runs from offset i up to offset i + 1,
    // and a zero byte ends each of its lines.
    lv::ByteBuilder body;
    std::vector<size_t> offsets;
    // The text starts right after the count word and the offsets: with four entries that is 2 + 2
    // * 5 = 12, the same value as table_end in the damaged cases below.
    const size_t base = 2 + 2 * (entries.size() + 1);
    for (const Lines& e : entries) {
        offsets.push_back(base + body.size());
        for (const std::string& line : e) {
            body.bytes({reinterpret_cast<const uint8_t*>(line.data()), line.size()});
            body.u8(0);
        }
    }
    // The closing offset belongs to no entry; it marks where the last one ends. An empty list
    // still gives a four-byte file: the count word 1 and this offset, 4.
    offsets.push_back(base + body.size());
    lv::ByteBuilder out;
    out.u16le(static_cast<uint16_t>(entries.size() + 1));
    for (size_t o : offsets)
        out.u16le(static_cast<uint16_t>(o));
    out.bytes(body.data());
    return std::move(out.data());
}

// The reader holds a reference to the bytes, so the vector has to outlive it. A temporary works
// only while the read is in the same full expression, as in the call with help_file({}).
HelpReader reader_of(const std::vector<uint8_t>& file) {
    return [&file](WORD offset, uint8_t* out, WORD count) -> WORD {
        if (offset >= file.size())
            return 0;
        // A read that crosses the end gives just the bytes that are left; one that starts at or
        // past the end gives 0.
        const WORD n = static_cast<WORD>(std::min<size_t>(count, file.size() - offset));
        std::copy_n(file.begin() + offset, n, out);
        return n;
    };
}

Lines numbered(int count) {
    Lines out;
    for (int i = 1; i <= count; ++i)
        out.push_back("line " + std::to_string(i));
    return out;
}

TEST(HelpFile, EntriesReadByTheTableAndDamagedFilesAreRefused) {
    // The four entries start at 12, 26, 32 and 143, and the closing offset is 144, the file size.
    // The last entry is one empty line, a single zero byte, which has to come back as one line and
    // not as a refusal.
    const auto good = help_file({{"one", "two", "three"}, {"alone"}, numbered(15), {""}});
    EXPECT_EQ(read_help_entry(reader_of(good), 0), (Lines{"one", "two", "three"}));
    EXPECT_EQ(read_help_entry(reader_of(good), 1), (Lines{"alone"}));
    EXPECT_EQ(read_help_entry(reader_of(good), 2), numbered(13)) << "the first 13 of 15";
    EXPECT_EQ(read_help_entry(reader_of(good), 3), (Lines{""}));
    EXPECT_FALSE(read_help_entry(reader_of(good), 4)) << "N - 1 entries";
    EXPECT_FALSE(read_help_entry(reader_of(help_file({})), 0)) << "a file whose first word is 1 has none";

    // Changes one word in a copy, so the cases stay independent. Offset word i sits at 2 + 2 * i:
    // position 4 is where entry 0 ends, position 10 is the closing offset.
    auto patched = [&](size_t at, uint16_t value) {
        auto f = good;
        lv::ByteWriter(f).u16le(at, value);
        return f;
    };
    const uint16_t table_end = 2 + 2 * 5;
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        WORD index;
    };
    std::vector<Case> cases = {
        {"empty", {}, 0},
        {"N 0", {0, 0}, 0},
        {"an entry that ends before it starts", patched(4, table_end - 1), 0},
        {"an entry that starts inside the table", patched(2, table_end - 2), 0},
        {"an entry past the end of the file", patched(10, static_cast<uint16_t>(good.size() + 1)), 3},
        {"an offset above 32 KB", patched(4, 0x8001), 0},
        {"a table longer than the file", patched(0, 900), 0},
    };
    // Entry 3 needs the closing offset 144, so every shorter prefix must be refused, whether the
    // cut falls in the table or in the text.
    for (size_t cut = 1; cut < good.size(); ++cut)
        cases.push_back({"truncated", std::vector<uint8_t>(good.begin(), good.begin() + cut), 3});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name + std::string(", ") + std::to_string(c.file.size()) + " bytes");
        EXPECT_FALSE(read_help_entry(reader_of(c.file), c.index));
    }
}

class QuickReference : public ::testing::Test {
protected:
    QuickReference()
        : session(std::string("QuickReference.") + ::testing::UnitTest::GetInstance()->current_test_info()->name()) {}
    void SetUp() override { lv::user::reset_message_boxes(); }

    // Steps run in the order they are queued. The active window is looked up when the step runs,
    // not when it is queued, so a step gets the dialog that is open at that moment, the nested
    // keystroke dialog included.
    static void then(std::function<void(HWND)> act) {
        lv::user::queue_script_step([act] { act(GetActiveWindow()); });
    }
    static std::string text_of(HWND d, INT16 id) {
        char text[80] = {};
        GetDlgItemText(d, id, text, sizeof text);
        return text;
    }
    // The keys and the 13 lines the dialog shows.
    static Lines shown(HWND d) {
        // Gives 15 strings, the two key texts first; with_keys builds its expected value in the
        // same order.
        Lines out = {text_of(d, ID_MAIN_TEXT), text_of(d, ID_ALTERNATE_TEXT)};
        for (INT16 id = ID_HELP_FIRST_LINE; id < ID_HELP_FIRST_LINE + HELP_LINES; ++id)
            out.push_back(text_of(d, id));
        return out;
    }
    // Pads the lines with empty strings to 13, so a comparison also fails when text of an earlier
    // command is left in the lower lines.
    static Lines with_keys(const std::string& main, const std::string& alternate, Lines lines) {
        lines.resize(HELP_LINES);
        lines.insert(lines.begin(), {main, alternate});
        return lines;
    }
    void write_file(const std::string& name, const std::vector<uint8_t>& bytes) {
        std::ofstream out(session.library().c_root() / name, std::ios::binary);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

    lv::test::KeyboardSession session;
};

TEST_F(QuickReference, SelectingACommandShowsItsKeysAndTextAndByKeystrokeFindsIt) {
    auto& text = session.start_client(APPLICATION_TEXT);
    // TEXT's first four commands: &File (Alt F), &New (^N), &Open... (^O), &Insert...
    write_file("T.HLP", help_file({{"The File menu", "second", "third"}, {"Starts a new document."}, {"Opens."}}));
    std::vector<Lines> seen;
    // Nothing has been pressed yet, so this records what the dialog shows on opening: the first
    // command. The list needs the focus for the arrow keys to move its selection.
    then([&](HWND d) {
        seen.push_back(shown(d));
        SetFocus(GetDlgItem(d, ID_ITEMS));
        lv::user::press_key(SCAN_DOWN);
    });
    // The result of a key press is read in the step after it. The two presses here go from the
    // second command to the fourth, and only the fourth is recorded, in the next step.
    then([&](HWND d) {
        seen.push_back(shown(d));
        lv::user::press_key(SCAN_DOWN);
        lv::user::press_key(SCAN_DOWN);  // &Insert...: no entry in the file
    });
    then([&](HWND d) {
        seen.push_back(shown(d));
        lv::user::click_dialog_item(d, ID_BY_KEYSTROKE);
    });
    // The key buttons are numbered 15 above the scan code: O is 24, so its button is 39, and J,
    // 36, is 51 in the later step.
    then([](HWND keys) {  // the Define Keystroke dialog: Ctrl+O
        lv::user::click_dialog_item(keys, 44);
        lv::user::click_dialog_item(keys, 24 + 15);
        lv::user::click_dialog_item(keys, IDOK);
    });
    // Recorded twice: what the dialog shows, and the zero-based list position, so that a text
    // update without a moved selection would be noticed.
    then([&](HWND d) {
        seen.push_back(shown(d));
        seen.push_back({std::to_string(SendDlgItemMessage(d, ID_ITEMS, LB_GETCURSEL, 0, 0))});
        lv::user::click_dialog_item(d, ID_BY_KEYSTROKE);
    });
    then([](HWND keys) {  // Ctrl+J belongs to no command
        lv::user::click_dialog_item(keys, 44);
        lv::user::click_dialog_item(keys, 36 + 15);
        lv::user::click_dialog_item(keys, IDOK);
    });
    // The failed search leaves the Quick Reference open, so a last step has to press OK before
    // LVHELPSYSTEM can return.
    then([](HWND d) { lv::user::click_dialog_item(d, IDOK); });
    ASSERT_EQ(LVHELPSYSTEM(APPLICATION_TEXT, text.window(), "C:\\T.HLP"), 1);
    // Fatal on purpose: if a step did not run, the indexing below would go past the end of the
    // vector.
    ASSERT_EQ(seen.size(), 5u);
    EXPECT_EQ(seen[0], with_keys("Alt F", "", {"The File menu", "second", "third"}));
    EXPECT_EQ(seen[1], with_keys("^N", "", {"Starts a new document."})) << "lines 2 to 13 emptied";
    EXPECT_EQ(seen[2], with_keys("", "", {"Opens."})) << "Insert... has no entry: Open's lines stay";
    EXPECT_EQ(seen[3], with_keys("^O", "", {"Opens."}));
    EXPECT_EQ(seen[4], Lines{"2"}) << "Open... is selected in the list";
    ASSERT_EQ(lv::user::message_box_log().size(), 1u);
    EXPECT_EQ(lv::user::message_box_log()[0].text, "Keystroke not defined.");
    EXPECT_EQ(lv::user::message_box_log()[0].caption, "Lorvane");
    EXPECT_EQ(lv::user::message_box_log()[0].style, MB_ICONHAND);
}

TEST_F(QuickReference, TheBuiltHelpFilesHaveAnEntryForEveryCommand) {
    auto& text = session.start_client(APPLICATION_TEXT);
    auto& file = session.start_client(APPLICATION_FILE);
    for (auto [client, name] : {std::pair{&text, "TEHELP.HLP"}, std::pair{&file, "DSHELP.HLP"}}) {
        SCOPED_TRACE(name);
        std::ifstream in(lv::test::build_dir() / "generated" / "help" / name, std::ios::binary);
        const std::vector<uint8_t> built{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
        write_file(name, built);
        const WORD commands = app_record(client->number())->command_count;
        int with_text = 0;
        for (WORD i = 0; i < commands; ++i) {
            auto lines = read_help_entry(reader_of(built), i);
            // Counts an entry only if it was read and its first line has text. The order of the
            // tests matters, since a refused entry has no lines to look at.
            with_text += lines && !lines->empty() && !(*lines)[0].empty();
        }
        EXPECT_EQ(with_text, commands);
        EXPECT_FALSE(read_help_entry(reader_of(built), commands)) << "no entry beyond the commands";
        // Starts false and is set in the second step, so the test also fails if the dialog ends
        // before that step.
        bool last_shown = false;
        then([](HWND d) {
            SetFocus(GetDlgItem(d, ID_ITEMS));
            lv::user::press_key(79);  // End: the last command
        });
        then([&](HWND d) {
            last_shown = !text_of(d, ID_HELP_FIRST_LINE).empty();
            lv::user::click_dialog_item(d, IDOK);
        });
        ASSERT_EQ(LVHELPSYSTEM(client->number(), client->window(), (std::string("C:\\") + name).c_str()), 1);
        EXPECT_TRUE(last_shown);
    }
}

}  // namespace
